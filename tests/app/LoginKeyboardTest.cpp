// The login dialog with the keyboard alone, and the password boxes of the login and host
// dialogs: masked on screen (also a remembered password at the next start), read back as
// typed.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DlgHostInfo.h"
#include "app/DlgLogin.h"
#include "common/ScratchDir.h"
#include "foundation/Config.h"
#include "net/ProxyHandshake.h"
#include "platform/App.h"
#include "platform/Gdi.h"
#include "platform/Input.h"
#include "platform/Services.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinControls.h"

namespace {

struct LoginKeys : ::testing::Test {
    ScratchDir home;
    void SetUp() override {
        ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_RESOURCES) + "/DlgConfig.xml"));
        UseConfig("<config><system/></config>");
    }
    void TearDown() override { ResetConfig(); }
    void UseConfig(const std::string& xml) {
        ResetConfig();
        const std::string path = (home.Path() / "appconfig.xml").string();
        std::ofstream(path) << xml;
        ASSERT_TRUE(LoadConfig(path));
    }
};

// Runs the dialog modally; fn runs once its controls exist, inside its loop.
template <class Dlg>
int RunModal(Dlg& dlg, std::function<bool(Dlg*)> ready, std::function<void(Dlg*)> fn) {
    auto running = std::make_shared<bool>(true);
    auto step = std::make_shared<std::function<void()>>();
    *step = [&dlg, running, ready, fn, step] {
        if (!*running) return;
        if (dlg.m_hWnd && ready(&dlg))
            fn(&dlg);
        else
            platform::PostTask(*step);
    };
    platform::PostTask(*step);
    const int result = int(dlg.DoModal());
    *running = false;
    *step = nullptr;
    platform::ProcessPendingEvents();  // what fn left posted meets the closed dialog
    return result;
}

// A dialog that tells whether it has ended.
template <class D>
struct Watched : D {
    bool Ended() const { return this->m_bEnded; }
};

// Ends the dialog with -2 unless what the test did ended it already (a key that does
// nothing would leave it open).
template <class D>
void EndIfStillOpen(D* d) {
    platform::PostTask([d] {
        if (d->m_hWnd && !static_cast<Watched<D>*>(d)->Ended()) d->EndDialog(-2);
    });
}

int RunLogin(std::function<void(CDlgLogin*)> fn) {
    Watched<CDlgLogin> dlg;
    return RunModal<CDlgLogin>(
        dlg, [](CDlgLogin* d) { return d->m_pUserEdit && d->m_pPasswordEdit && d->m_pRemember; }, fn);
}

// What the control shows: its rectangle in a capture of its dialog.
std::vector<COLORREF> Shown(CWnd* dlg, CWnd* ctl) {
    platform::ProcessPendingEvents();
    CBitmap shot;
    EXPECT_TRUE(platform::CaptureWindow(dlg, shot));
    CRect rc;
    ctl->GetWindowRect(&rc);
    dlg->ScreenToClient(&rc);
    std::vector<COLORREF> px;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) px.push_back(shot.GetPixel(x, y));
    return px;
}

// True when the box shows the same whatever password of that length it holds, while it
// still gives the program the password.
bool ShowsOnlyTheLength(CWnd* dlg, CEdit* box, const std::string& password) {
    EXPECT_EQ(box->GetWindowText(), password);
    const std::vector<COLORREF> real = Shown(dlg, box);
    box->SetWindowText(std::string(password.size(), 'W'));
    const bool same = Shown(dlg, box) == real;
    box->SetWindowText(password);
    return same;
}

int FocusId() {
    CWnd* f = CWnd::GetFocus();
    return f ? int(f->GetDlgCtrlID()) : -1;
}

TEST_F(LoginKeys, TheRememberedPasswordShowsMasked) {
    // "trader" and "hunter2", remembered from the last login
    UseConfig("<config><system><host username=\"dHJhZGVy\" rempwd=\"1\" userpwd=\"aHVudGVyMg==\"/>"
              "</system></config>");
    bool masked = false, userShown = true;
    RunLogin([&](CDlgLogin* d) {
        masked = ShowsOnlyTheLength(d, d->m_pPasswordEdit, "hunter2");
        // the account is no secret: its box shows what it holds
        d->m_pUserEdit->SetWindowText("hunter2");
        userShown = !ShowsOnlyTheLength(d, d->m_pUserEdit, "hunter2");
        d->EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(masked);
    EXPECT_TRUE(userShown);
}

// From the first key to the login, nothing but the keyboard: the dialog has the keyboard
// with the account box focused; Tab goes account, password, remember, login, register and
// round again, Shift+Tab back; Space ticks the box; Return in the password box logs in.
TEST_F(LoginKeys, KeyboardAloneFillsTheDialogAndLogsIn) {
    std::vector<int> forward, backward;
    bool active = false, typedMasked = false;
    const int result = RunLogin([&](CDlgLogin* d) {
        platform::ProcessPendingEvents();  // the activation is told by the window system
        active = CWnd::GetActiveWindow() == d;
        forward.push_back(FocusId());
        platform::InjectText("trader");
        platform::InjectKey(VK_TAB, "\t");
        forward.push_back(FocusId());
        platform::InjectText("secret");
        typedMasked = ShowsOnlyTheLength(d, d->m_pPasswordEdit, "secret");
        for (int i = 0; i < 4; ++i) {
            platform::InjectKey(VK_TAB, "\t");
            forward.push_back(FocusId());
        }
        for (int i = 0; i < 5; ++i) {
            platform::InjectKey(VK_TAB, "\t", MK_SHIFT);
            backward.push_back(FocusId());
        }
        // to the remember box and tick it, then back to the password and Return
        platform::InjectKey(VK_TAB, "\t");
        platform::InjectKey(VK_TAB, "\t");
        platform::InjectKey(VK_SPACE, " ");
        platform::InjectKey(VK_TAB, "\t", MK_SHIFT);
        platform::InjectKey(VK_RETURN, "\r");
        EndIfStillOpen(d);
    });
    EXPECT_TRUE(active);
    EXPECT_TRUE(typedMasked);
    EXPECT_EQ(forward, (std::vector<int>{100, 101, 102, 103, 104, 100}));
    EXPECT_EQ(backward, (std::vector<int>{104, 103, 102, 101, 100}));
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(GetConfigString("system", "host", "username", ""), "dHJhZGVy");  // "trader"
    EXPECT_EQ(GetConfigInt("system", "host", "rempwd", 0), 1);
    EXPECT_EQ(GetConfigString("system", "host", "userpwd", ""), "c2VjcmV0");  // "secret"
}

// Return logs in from either box; Escape there leaves the box and keeps the dialog (what
// was typed is not lost), and a second Escape cancels. Return on the register button is
// that button's.
TEST_F(LoginKeys, ReturnLogsInAndEscapeCancelsFromEitherBox) {
    struct Case {
        const char* name;
        int box;
        UINT key;
        int result;
    };
    const Case cases[] = {{"Return in the account", CDlgLogin::kUserId, VK_RETURN, IDOK},
                          {"Return in the password", CDlgLogin::kPasswordId, VK_RETURN, IDOK},
                          {"Escape in the account", CDlgLogin::kUserId, VK_ESCAPE, IDCANCEL},
                          {"Escape in the password", CDlgLogin::kPasswordId, VK_ESCAPE, IDCANCEL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseConfig("<config><system/></config>");
        const int result = RunLogin([&](CDlgLogin* d) {
            CMyEditCtrl* box = c.box == CDlgLogin::kUserId ? d->m_pUserEdit : d->m_pPasswordEdit;
            box->SetFocus();
            platform::InjectText("ann");
            if (c.key == VK_ESCAPE) {
                // as the system hands keys over: to the widget that has the toolkit's focus
                platform::ProcessPendingEvents();
                EXPECT_TRUE(platform::InjectSystemKey(VK_ESCAPE, "\x1b"));
                EXPECT_FALSE(static_cast<Watched<CDlgLogin>*>(d)->Ended()) << "the first Escape";
                EXPECT_EQ(CWnd::GetFocus(), d);
                EXPECT_EQ(box->GetWindowText(), "ann");
                EXPECT_TRUE(platform::InjectSystemKey(VK_ESCAPE, "\x1b"));
            } else {
                platform::InjectKey(VK_RETURN, "\r");
            }
            EndIfStillOpen(d);
        });
        EXPECT_EQ(result, c.result);
        // the login reads the boxes: what was typed is the account or the password
        const std::string user = GetConfigString("system", "host", "username", "");
        if (c.result == IDOK)
            EXPECT_EQ(user, c.box == CDlgLogin::kUserId ? "YW5u" : "");  // "ann"
        else
            EXPECT_EQ(user, "");
    }
}

// The dialog offers trader01 with its remembered password; the trader types trader02 over
// the account, empties the password box, keeps 记住密码 and logs in: trader02 goes into the
// file without a password (not with trader01's), and the next start offers it so.
TEST_F(LoginKeys, AnotherAccountWithAnEmptyPasswordBoxGetsNoRememberedPassword) {
    // "trader01" and "pw01", remembered
    UseConfig("<config><system><host username=\"dHJhZGVyMDE=\" rempwd=\"1\" userpwd=\"cHcwMQ==\"/>"
              "</system></config>");
    std::string offered;
    const int result = RunLogin([&](CDlgLogin* d) {
        offered = d->m_pPasswordEdit->GetWindowText();
        d->m_pUserEdit->SetFocus();
        d->m_pUserEdit->SetSel(0, -1);
        platform::InjectText("trader02");
        d->m_pPasswordEdit->SetFocus();
        d->m_pPasswordEdit->SetSel(0, -1);
        platform::InjectKey(VK_DELETE, "");
        EXPECT_EQ(d->m_pPasswordEdit->GetWindowText(), "");
        EXPECT_EQ(d->m_pRemember->GetCheck(), 1);
        CWnd* login = d->m_pLayout->GetControl(CDlgLogin::kLoginId).get();
        ASSERT_NE(login, nullptr);
        platform::InjectMouse(login, WM_LBUTTONDOWN, 5, 5);
        platform::InjectMouse(login, WM_LBUTTONUP, 5, 5);
        EndIfStillOpen(d);
    });
    EXPECT_EQ(offered, "pw01");
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(GetConfigString("system", "host", "username", ""), "dHJhZGVyMDI=");  // "trader02"
    EXPECT_EQ(GetConfigInt("system", "host", "rempwd", 0), 1);
    EXPECT_EQ(GetConfigString("system", "host", "userpwd", "?"), "");
    std::string next = "?";
    RunLogin([&](CDlgLogin* d) {
        next = d->m_pPasswordEdit->GetWindowText();
        d->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(next, "");
}

TEST_F(LoginKeys, TheHostEditorsProxyPasswordShowsMaskedAndEscapeCloses) {
    SetProxySettings(ProxySettings{});
    Watched<CDlgConfigHost> editor;
    bool masked = false, userShown = true;
    const int result = RunModal<CDlgConfigHost>(
        editor, [](CDlgConfigHost* e) { return e->m_pUseProxy && e->m_pEdits[6]; },
        [&](CDlgConfigHost* e) {
            if (!e->m_pUseProxy->GetCheck()) e->m_pUseProxy->SendMessage(BM_CLICK);
            e->m_pEdits[6]->SetWindowText("hunter2");
            masked = ShowsOnlyTheLength(e, e->m_pEdits[6], "hunter2");
            e->m_pEdits[4]->SetWindowText("hunter2");
            userShown = !ShowsOnlyTheLength(e, e->m_pEdits[4], "hunter2");
            e->m_pEdits[6]->SetFocus();
            platform::InjectKey(VK_ESCAPE, "\x1b");  // leaves the box
            platform::InjectKey(VK_ESCAPE, "\x1b");  // closes
            EndIfStillOpen(e);
        });
    EXPECT_TRUE(masked);
    EXPECT_TRUE(userShown);
    EXPECT_EQ(result, IDCANCEL);
    SetProxySettings(ProxySettings{});
}

}  // namespace
