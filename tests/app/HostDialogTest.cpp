// The two host dialogs, driven like a user would: choosing the server for the next login,
// adding a host in the editor and taking it back, the proxy block and its settings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DlgHostInfo.h"
#include "common/ScratchDir.h"
#include "foundation/Config.h"
#include "net/HostInfo.h"
#include "net/ProxyHandshake.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Gdi.h"
#include "platform/Input.h"
#include "platform/Services.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinControls.h"

namespace {

namespace fs = std::filesystem;

stHostDesc Host(const char* name, const char* ip, uint16_t port) {
    stHostDesc h;
    h.name = name;
    h.ip = ip;
    h.port = port;
    return h;
}

// Each test gets a scratch home, the dialog looks from DlgConfig.xml, a config holding only an
// empty system node, default proxy settings, and a message-box hook that records every box and
// answers IDOK so no box waits for a user.
struct HostDialogTest : ::testing::Test {
    ScratchDir home;
    std::vector<std::string> boxes;
    void SetUp() override {
        ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_RESOURCES) + "/DlgConfig.xml"));
        const std::string config = (home.Path() / "appconfig.xml").string();
        // The config is written fresh so nothing an earlier test stored can be read back; the
        // tests then check config keys against their defaults.
        std::ofstream(config) << "<config><system/></config>";
        ASSERT_TRUE(LoadConfig(config));
        // Reset here and again in TearDown, since the proxy test stores settings that any later
        // test would otherwise open on.
        SetProxySettings(ProxySettings{});
        // Each box is kept as "caption:text", so a test can count them and read them, e.g. the add
        // case expects exactly "提示:添加的主机信息不能为空！".
        SetMessageBoxHook([this](const std::string& text, const std::string& caption, UINT) {
            boxes.push_back(caption + ":" + text);
            return IDOK;
        });
    }
    void TearDown() override {
        // The hook captures this, so it is removed before the fixture goes.
        SetMessageBoxHook(nullptr);
        SetProxySettings(ProxySettings{});
        ResetConfig();
    }
};

// Runs fn once the dialog's controls exist, inside its modal loop.
template <class Dlg>
void WhenShown(Dlg* dlg, std::shared_ptr<bool> running, std::function<void(Dlg*)> fn) {
    platform::PostTask([dlg, running, fn] {
        // Once RunModal has returned, running is false and a copy still in the queue drops out
        // instead of reaching a dialog that may be gone.
        if (!*running) return;
        // The task reposts itself until the window, its layout and the grid's host exist, so fn
        // never runs on half-built controls.
        if (dlg->m_hWnd && dlg->m_pLayout && dlg->m_grid.m_pHost)
            fn(dlg);
        else
            WhenShown(dlg, running, fn);
    });
}

// The driver is queued before DoModal, which blocks until the dialog ends; fn must end the dialog
// itself, by clicking OK or by EndDialog, and DoModal's result is returned.
template <class Dlg>
int RunModal(Dlg& dlg, std::function<void(Dlg*)> fn) {
    // Held by shared_ptr so the flag outlives this call for any task still queued.
    auto running = std::make_shared<bool>(true);
    WhenShown<Dlg>(&dlg, running, std::move(fn));
    const int result = int(dlg.DoModal());
    *running = false;
    return result;
}

void Click(CWnd* w) {
    // ASSERT in a void helper returns from Click only; the test goes on but is marked failed.
    ASSERT_NE(w, nullptr);
    platform::InjectMouse(w, WM_LBUTTONDOWN, 5, 5);
    platform::InjectMouse(w, WM_LBUTTONUP, 5, 5);
}

// A release at a point of the dialog (rows and painted labels are not windows).
void ClickAt(CWnd* dlg, CPoint p) {
    // Both press and release go to the dialog itself, so its own hit testing decides which row or
    // label was hit.
    platform::InjectMouse(dlg, WM_LBUTTONDOWN, p.x, p.y);
    platform::InjectMouse(dlg, WM_LBUTTONUP, p.x, p.y);
}

// The middle of a visible row's rectangle, rounded down: left 0, right 201, top 20, bottom 40
// gives (100, 30); at() throws for a row past those laid out.
CPoint RowCentre(CGridUI& grid, int visibleRow) {
    const GridLine& l = *grid.m_rows.at(size_t(visibleRow));
    return CPoint((l.left + l.right) / 2, (l.top + l.bottom) / 2);
}

// The grid opens on row 0 showing its name and "很快" in column 1; a click on row 1 and OK store
// that host's address and port under system/host; a dialog with no hosts writes nothing.
TEST_F(HostDialogTest, ChosenServerIsStoredForTheNextLogin) {
    CDlgHostInfo dlg;
    dlg.SetHosts({Host("主站一", "10.0.0.1", 7709), Host("主站二", "127.0.0.1", 7710)});
    std::string firstName, speed;
    int selectedAtStart = -2;
    const int result = RunModal<CDlgHostInfo>(dlg, [&](CDlgHostInfo* d) {
        selectedAtStart = d->m_grid.m_nSelectedRow;
        firstName = static_cast<CHostGridField&>(*d->m_grid.m_rows.at(0)->m_cells.at(0)).m_strText;
        speed = static_cast<CHostGridField&>(*d->m_grid.m_rows.at(0)->m_cells.at(1)).m_strText;
        ClickAt(d, RowCentre(d->m_grid, 1));
        Click(d->m_pLayout->GetControl(IDOK).get());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(selectedAtStart, 0);
    EXPECT_EQ(firstName, "主站一");
    EXPECT_EQ(speed, "很快");
    EXPECT_EQ(GetConfigString("system", "host", "address", ""), "127.0.0.1");
    EXPECT_EQ(GetConfigInt("system", "host", "port", 0), 7710);

    CDlgHostInfo empty;  // nothing to choose: nothing written
    // Reset and reloaded from the bare file so the host stored above is gone; the "none" default
    // then shows nothing was written.
    ResetConfig();
    const std::string config = (home.Path() / "appconfig.xml").string();
    std::ofstream(config) << "<config><system/></config>";
    ASSERT_TRUE(LoadConfig(config));
    RunModal<CDlgHostInfo>(empty, [](CDlgHostInfo* d) { Click(d->m_pLayout->GetControl(IDOK).get()); });
    EXPECT_EQ(GetConfigString("system", "host", "address", "none"), "none");
}

// The login dialog's 主站设置 opens on the server the next login connects to, and confirmed
// as it opened it changes nothing: the file is not written (not even written over with the
// same text), and a file held for the user's word (unreadable at start) has nothing waiting
// for 重试. Another row confirmed is written.
TEST_F(HostDialogTest, TheServerListOpensOnTheServerInUseAndConfirmedAsItOpenedChangesNothing) {
    const std::vector<stHostDesc> list{Host("主站一", "10.0.0.1", 7709), Host("主站二", "10.0.0.2", 7710),
                                       Host("主站三", "10.0.0.3", 7711)};
    const std::string mine = "<config><system><host address=\"10.0.0.2\" port=\"7710\"/></system></config>";
    const struct {
        const char* kind;
        bool held;
        int click;  // the row clicked before OK, -1 for none
        bool back;  // then the row it opened on again
        int opensOn;
        bool written;
    } cases[] = {
        {"as it opened", false, -1, false, 1, false},
        {"another row, then back", false, 2, true, 1, false},
        {"another row", false, 2, false, 1, true},
        {"held: as it opened", true, -1, false, 2, false},
        {"held: another row", true, 0, false, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case starts from a reset config and the user's file rewritten, so no case sees
        // another's save.
        ResetConfig();
        const fs::path file = home.Path() / "appconfig.xml";
        std::ofstream(file) << mine;
        if (c.held) {
            // The user's file could not be read at start: the run stands on the shipped
            // settings (which name the third server), and waits for the user's word.
            const fs::path shipped = home.Path() / "shipped.xml";
            std::ofstream(shipped) << "<config><system><host address=\"10.0.0.3\" port=\"7711\"/></system></config>";
            ASSERT_TRUE(LoadConfigInstead(shipped.string(), file.string(), true, EIO));
            ASSERT_TRUE(ConfigSaveHeld());
        } else {
            ASSERT_TRUE(LoadConfig(file.string()));
        }
        // The inode taken here is compared after the dialog, so the check sees a save only if
        // saving puts a new file in place.
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        CHostInfo hosts;
        hosts.m_hosts = list;
        int opensOn = -2;
        auto stop = std::make_shared<bool>(false);
        // The driver reposts itself through this pointer and finds the dialog as the active
        // window, since OpenHostDialogs creates it; the pointer is cleared afterwards because the
        // lambda holds itself.
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [&, stop, poll] {
            // stop makes a copy still queued do nothing once OpenHostDialogs has returned.
            if (*stop) return;
            auto* d = dynamic_cast<CDlgHostInfo*>(CWnd::GetActiveWindow());
            if (!d || !d->m_pLayout || !d->m_grid.m_pHost) {
                platform::PostTask(*poll);
                return;
            }
            opensOn = d->m_grid.m_nSelectedRow;
            if (c.click >= 0) {
                ClickAt(d, RowCentre(d->m_grid, c.click));
                // Clicking the opening row again puts the selection back where it started, so
                // nothing should be written.
                if (c.back) ClickAt(d, RowCentre(d->m_grid, opensOn));
            }
            Click(d->m_pLayout->GetControl(IDOK).get());
        };
        platform::PostTask(*poll);
        const int result = OpenHostDialogs(nullptr, hosts);
        *stop = true;
        *poll = nullptr;
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(opensOn, c.opensOn);
        // In every case the host list itself must come back unchanged.
        EXPECT_EQ(hosts.m_hosts, list);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        // While the save is held the file keeps the user's text; a change only waits as pending.
        if (c.held) {
            EXPECT_EQ(ConfigSavePending(), c.written);  // a change waits for 重试
            EXPECT_EQ(ReadFile(file), mine);
        } else if (c.written) {
            EXPECT_NE(ReadFile(file), mine);
            EXPECT_EQ(GetConfigInt("system", "host", "port", 0), 7711);
        } else {
            EXPECT_EQ(after.st_ino, before.st_ino) << "the file was written again";
            EXPECT_EQ(ReadFile(file), mine);
        }
    }
}

// The list's editor is run through m_runModal, replaced here to drive it: the first add click
// enters add mode, an add without address and port is refused with a box and stays adding, a
// complete one is appended and the label turns back.
TEST_F(HostDialogTest, AHostAddedInTheEditorComesBackSelected) {
    CDlgHostInfo dlg;
    dlg.SetHosts({Host("主站一", "10.0.0.1", 7709)});
    std::vector<std::string> editsAtStart;
    bool addingAfterIncomplete = false;
    dlg.m_runModal = [&](CDlgTemplate& d) {
        auto& editor = dynamic_cast<CDlgConfigHost&>(d);
        return RunModal<CDlgConfigHost>(editor, [&](CDlgConfigHost* e) {
            for (int id : {100, 102, 101}) editsAtStart.push_back(e->m_pEdits[id - 100]->GetWindowText());
            const CPoint add = e->m_pAddLabel->m_rect.CenterPoint();
            ClickAt(e, add);  // add mode: the host edits empty, a cancel label
            EXPECT_EQ(e->m_pAddLabel->m_strText, "确定添加");
            EXPECT_EQ(e->m_pCancelLabel->m_bHidden, 0);
            EXPECT_EQ(e->m_pEdits[0]->GetWindowText(), "");
            e->m_pEdits[0]->SetWindowText("本地");
            ClickAt(e, add);  // no address, no port
            addingAfterIncomplete = e->m_model.IsAdding();
            e->m_pEdits[2]->SetWindowText("127.0.0.1");
            e->m_pEdits[1]->SetWindowText("7711");
            ClickAt(e, add);
            EXPECT_EQ(e->m_pAddLabel->m_strText, "新增主站");
            EXPECT_EQ(e->m_pCancelLabel->m_bHidden, 1);
            Click(e->m_pLayout->GetControl(IDOK).get());
        });
    };
    // kEditHostsId opens the editor, so the replaced m_runModal runs inside this click; OK then
    // stores the host selected on return.
    const int result = RunModal<CDlgHostInfo>(dlg, [](CDlgHostInfo* d) {
        Click(d->m_pLayout->GetControl(CDlgHostInfo::kEditHostsId).get());
        Click(d->m_pLayout->GetControl(IDOK).get());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(editsAtStart, (std::vector<std::string>{"主站一", "10.0.0.1", "7709"}));
    EXPECT_TRUE(addingAfterIncomplete);
    ASSERT_EQ(boxes, (std::vector<std::string>{"提示:添加的主机信息不能为空！"}));
    ASSERT_EQ(dlg.GetHosts().size(), 2u);
    // The new host is appended after the existing one, at index 1.
    EXPECT_EQ(dlg.GetHosts()[1], Host("本地", "127.0.0.1", 7711));
    EXPECT_EQ(GetConfigInt("system", "host", "port", 0), 7711);  // the new host, selected
}

// The proxy controls stay disabled until m_pUseProxy is ticked; port 70000 is refused with one box
// and the editor stays open; 1080 is accepted and stored in ProxySettings and under system/Socket.
TEST_F(HostDialogTest, ProxyBlockFollowsTheBoxAndItsSettingsAreStored) {
    CDlgConfigHost editor;
    editor.SetHosts({Host("主站一", "10.0.0.1", 7709)});
    bool disabledAtStart = false, enabledAfterTick = false, openAfterBadPort = false;
    const int result = RunModal<CDlgConfigHost>(editor, [&](CDlgConfigHost* e) {
        disabledAtStart = !e->m_pRadios[1]->IsWindowEnabled() && !e->m_pEdits[6]->IsWindowEnabled();
        Click(e->m_pUseProxy);
        enabledAfterTick = e->m_pRadios[0]->IsWindowEnabled() && e->m_pRadios[2]->IsWindowEnabled();
        // Edits 3 to 6 belong to ids 103 to 106.
        for (int id = 103; id <= 106; ++id) enabledAfterTick = enabledAfterTick && e->m_pEdits[id - 100]->IsWindowEnabled();
        Click(e->m_pRadios[1]);  // SOCKS5
        e->m_pEdits[3]->SetWindowText("127.0.0.1");
        e->m_pEdits[4]->SetWindowText("trader");  // a user without a password
        // 70000 is above 65535, the largest port, so OK must not close the editor.
        e->m_pEdits[5]->SetWindowText("70000");
        Click(e->m_pLayout->GetControl(IDOK).get());
        openAfterBadPort = e->m_hWnd && e->IsWindowVisible();
        e->m_pEdits[5]->SetWindowText("1080");
        Click(e->m_pLayout->GetControl(IDOK).get());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(disabledAtStart);
    EXPECT_TRUE(enabledAfterTick);
    EXPECT_TRUE(openAfterBadPort);
    ASSERT_EQ(boxes.size(), 1u);
    const ProxySettings p = GetProxySettings();
    EXPECT_TRUE(p.m_bUseProxy);
    // Choosing m_pRadios[1] stores type 102.
    EXPECT_EQ(p.m_nType, 102);
    EXPECT_EQ(p.m_strAddress, "127.0.0.1");
    EXPECT_EQ(p.m_nPort, 1080);
    EXPECT_EQ(p.m_strUser, "trader");
    EXPECT_EQ(GetConfigInt("system", "Socket", "ProxyType", 0), 102);
    EXPECT_EQ(GetConfigInt("system", "Socket", "UseProxy", 0), 1);

    // Opened again, the editor shows what was stored.
    CDlgConfigHost again;
    std::string address, port;
    int socks5 = -1, box = -1;
    RunModal<CDlgConfigHost>(again, [&](CDlgConfigHost* e) {
        address = e->m_pEdits[3]->GetWindowText();
        port = e->m_pEdits[5]->GetWindowText();
        socks5 = e->m_pRadios[1]->GetCheck();
        box = e->m_pUseProxy->GetCheck();
        e->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, "1080");
    EXPECT_EQ(socks5, 1);
    EXPECT_EQ(box, 1);
}

TEST_F(HostDialogTest, BothDialogsLookRightOnTheDarkSkin) {
    CDlgHostInfo select;
    select.SetHosts({Host("主站一", "10.0.0.1", 7709)});
    ASSERT_TRUE(select.Create(CDlgTemplate::kTemplateId, nullptr));
    CDlgConfigHost editor;
    editor.SetHosts({Host("主站一", "10.0.0.1", 7709)});
    ASSERT_TRUE(editor.Create(CDlgTemplate::kTemplateId, nullptr));
    // The cast shows CDlgConfigHost derives from CDlgHostInfo, so both go through the same show
    // and paint calls.
    for (CDlgHostInfo* d : {&select, static_cast<CDlgHostInfo*>(&editor)}) {
        d->ShowWindow(SW_SHOW);
        d->Invalidate();
        d->UpdateWindow();
    }
    platform::ProcessPendingEvents();
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(&select, shot));
    // Set TARROW_TEST_SHOTS to a directory to keep the captures as PNG files.
    if (const char* dir = std::getenv("TARROW_TEST_SHOTS")) shot.SavePng(std::string(dir) + "/host_select.png");
    // The selected first row in the highlight colour, its name drawn on it.
    const CPoint row = RowCentre(select.m_grid, 0);
    // Three pixels right of row 0's left edge, at its middle height, must be the grid's highlight
    // background.
    EXPECT_EQ(shot.GetPixel(select.m_grid.m_rows[0]->left + 3, row.y), select.m_grid.m_gridhighbk);
    EXPECT_TRUE(select.m_grid.IsColumnVisible(2));  // all three columns fit
    ASSERT_TRUE(platform::CaptureWindow(&editor, shot));
    if (const char* dir = std::getenv("TARROW_TEST_SHOTS")) shot.SavePng(std::string(dir) + "/host_editor.png");
    EXPECT_EQ(shot.GetSize().cy, 480);
    // Five pixels in and 80 down from the proxy block's top-left must be the separator colour.
    EXPECT_EQ(shot.GetPixel(editor.m_rcProxy.left + 5, editor.m_rcProxy.top + 80), editor.m_clrSeparator);
    CWnd* ok = editor.m_pLayout->GetControl(IDOK).get();
    CRect okRect;
    ok->GetWindowRect(&okRect);
    // Converted to the editor's client coordinates to compare with m_rcGrid.
    editor.ScreenToClient(&okRect);
    EXPECT_GE(okRect.top, editor.m_rcGrid.bottom);  // the buttons below the list
    select.DestroyWindow();
    editor.DestroyWindow();
}

}  // namespace
