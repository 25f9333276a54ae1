// The dialog's keyboard interface: Tab order over tab stops, Return to the default button,
// Escape to IDCANCEL, and controls that ask for keys themselves.
#include <gtest/gtest.h>

#include <vector>

#include "platform/App.h"
#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "platform/Input.h"
#include "platform/Wnd.h"

namespace {

class Commands : public CDialog {
public:
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
        if (HIWORD(wp) == 0) commands.emplace_back(wp, lp);  // clicks, not edit notifications
        return TRUE;
    }
};

// A control of the layer's own that may ask for Tab.
class Field : public CWnd {
public:
    LRESULT dlgCode = 0;
    int tabs = 0;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == WM_GETDLGCODE) return dlgCode;
        if (msg == WM_KEYDOWN && wp == VK_TAB) ++tabs;
        return CWnd::WindowProc(msg, wp, lp);
    }
};

// A visible top-level window that owns the modal dialogs of a test.
struct HostWndForDialog : CWnd {
    HostWndForDialog() {
        CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0);
    }
    ~HostWndForDialog() override {
        if (m_hWnd) DestroyWindow();
    }
};

struct DialogKeys : ::testing::Test {
    Commands dlg;
    Field a, b, c, noStop, disabled;
    void SetUp() override {
        dlg.SetDialogStyle(WS_POPUP | WS_CAPTION | WS_VISIBLE);
        ASSERT_TRUE(dlg.Create(0, nullptr));
        const DWORD s = WS_CHILD | WS_VISIBLE;
        ASSERT_TRUE(a.CreateEx(0, nullptr, "", s | WS_TABSTOP, CRect(0, 0, 20, 20), &dlg, 10));
        ASSERT_TRUE(noStop.CreateEx(0, nullptr, "", s, CRect(0, 20, 20, 40), &dlg, 11));
        ASSERT_TRUE(b.CreateEx(0, nullptr, "", s | WS_TABSTOP, CRect(0, 40, 20, 60), &dlg, 12));
        ASSERT_TRUE(disabled.CreateEx(0, nullptr, "", s | WS_TABSTOP | WS_DISABLED,
                                      CRect(0, 60, 20, 80), &dlg, 13));
        ASSERT_TRUE(c.CreateEx(0, nullptr, "", s | WS_TABSTOP, CRect(0, 80, 20, 100), &dlg, 14));
        platform::ProcessPendingEvents();
    }
    void Key(UINT vk, UINT mods = 0) { platform::InjectKey(vk, "", mods); }
};

TEST_F(DialogKeys, TabAndShiftTabWalkTheTabStopsAndWrap) {
    EXPECT_EQ(dlg.GetNextDlgTabItem(nullptr), &a);
    EXPECT_EQ(dlg.GetNextDlgTabItem(nullptr, TRUE), &c);
    a.SetFocus();
    Key(VK_TAB);
    EXPECT_EQ(CWnd::GetFocus(), &b);  // skips the child without WS_TABSTOP
    Key(VK_TAB);
    EXPECT_EQ(CWnd::GetFocus(), &c);  // skips the disabled one
    Key(VK_TAB);
    EXPECT_EQ(CWnd::GetFocus(), &a);  // wraps
    Key(VK_TAB, MK_SHIFT);
    EXPECT_EQ(CWnd::GetFocus(), &c);
    Key(VK_TAB, MK_SHIFT);
    EXPECT_EQ(CWnd::GetFocus(), &b);
    c.ShowWindow(SW_HIDE);
    Key(VK_TAB);
    EXPECT_EQ(CWnd::GetFocus(), &a);  // hidden ones are skipped too
    EXPECT_EQ(a.tabs + b.tabs + c.tabs, 0);  // the dialog took every Tab

    // a control that wants Tab keeps it
    a.dlgCode = DLGC_WANTTAB;
    Key(VK_TAB);
    EXPECT_EQ(CWnd::GetFocus(), &a);
    EXPECT_EQ(a.tabs, 1);
    EXPECT_TRUE(dlg.commands.empty());
}

TEST_F(DialogKeys, ReturnClicksTheDefaultButtonAndEscapeCancels) {
    b.SetFocus();
    Key(VK_RETURN);
    ASSERT_EQ(dlg.commands.size(), 1u);
    EXPECT_EQ(dlg.commands[0].first, (WPARAM)MAKEWPARAM(IDOK, 0));  // IDOK at first
    EXPECT_EQ(dlg.commands[0].second, 0);  // no IDOK button: no handle
    EXPECT_EQ(HIWORD(dlg.SendMessage(DM_GETDEFID)), DC_HASDEFID);

    dlg.SendMessage(DM_SETDEFID, 14);
    EXPECT_EQ(LOWORD(dlg.SendMessage(DM_GETDEFID)), 14);
    Key(VK_RETURN);
    ASSERT_EQ(dlg.commands.size(), 2u);
    EXPECT_EQ(dlg.commands[1].first, (WPARAM)MAKEWPARAM(14, 0));
    EXPECT_EQ(dlg.commands[1].second, (LPARAM)c.m_hWnd);

    // a disabled default button does nothing
    c.EnableWindow(FALSE);
    Key(VK_RETURN);
    EXPECT_EQ(dlg.commands.size(), 2u);

    Key(VK_ESCAPE);
    ASSERT_EQ(dlg.commands.size(), 3u);
    EXPECT_EQ(dlg.commands[2].first, (WPARAM)IDCANCEL);

    // a control that wants every key keeps Return and Escape
    b.dlgCode = DLGC_WANTALLKEYS;
    Key(VK_RETURN);
    Key(VK_ESCAPE);
    EXPECT_EQ(dlg.commands.size(), 3u);
}

TEST(DialogKeysNative, AMultiLineEditKeepsReturnAndTabLeavesIt) {
    Commands dlg;
    dlg.SetDialogStyle(WS_POPUP | WS_CAPTION | WS_VISIBLE);
    ASSERT_TRUE(dlg.Create(0, nullptr));
    CEdit single, multi;
    ASSERT_TRUE(single.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 80, 20), &dlg, 1));
    ASSERT_TRUE(multi.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN,
                             CRect(0, 30, 80, 80), &dlg, 2));
    multi.SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), &multi);
    platform::InjectKey(VK_RETURN, "\r");
    EXPECT_TRUE(dlg.commands.empty());
    platform::InjectKey(VK_TAB);
    EXPECT_EQ(CWnd::GetFocus(), &single);
    platform::InjectKey(VK_RETURN, "\r");
    ASSERT_EQ(dlg.commands.size(), 1u);
    EXPECT_EQ(LOWORD(dlg.commands[0].first), IDOK);
}
// Without ES_WANTRETURN a multi-line edit leaves Return to the dialog, and Escape and Tab
// are the dialog's in every edit (a multi-line one too), as the system's edits answer them.
TEST(DialogKeysNative, EditsLeaveReturnEscapeAndTabToTheDialog) {
    struct Case {
        const char* name;
        DWORD style;
    };
    const Case cases[] = {{"single line", 0},
                          {"multi-line", ES_MULTILINE | ES_AUTOVSCROLL},
                          {"password", ES_MULTILINE | ES_PASSWORD}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Commands dlg;
        dlg.SetDialogStyle(WS_POPUP | WS_CAPTION | WS_VISIBLE);
        ASSERT_TRUE(dlg.Create(0, nullptr));
        CEdit edit, next;
        ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | c.style, CRect(0, 0, 80, 40), &dlg, 1));
        ASSERT_TRUE(next.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 50, 80, 70), &dlg, 2));
        edit.SetFocus();
        platform::InjectText("ab", &edit);
        platform::InjectKey(VK_RETURN, "\r");
        ASSERT_EQ(dlg.commands.size(), 1u);
        EXPECT_EQ(LOWORD(dlg.commands[0].first), IDOK);
        EXPECT_EQ(edit.GetWindowText(), "ab");  // no line break typed
        platform::InjectKey(VK_ESCAPE, "\x1b");
        ASSERT_EQ(dlg.commands.size(), 2u);
        EXPECT_EQ(LOWORD(dlg.commands[1].first), IDCANCEL);
        platform::InjectKey(VK_TAB, "\t");
        EXPECT_EQ(CWnd::GetFocus(), &next);
        EXPECT_EQ(edit.GetWindowText(), "ab");
    }
}

// A modal dialog takes the keyboard when it shows: it is the active window, and its first
// tab stop has the focus unless the dialog put the focus on a control itself.
TEST(DialogKeysNative, AModalDialogIsActiveWithTheFocusOnItsFirstTabStop) {
    struct Modal : CDialog {
        CEdit label, first, second;
        bool chooseSecond = false;
        CWnd* active = nullptr;
        CWnd* focus = nullptr;
        BOOL OnInitDialog() override {
            SetDialogSize(200, 120);
            label.Create(WS_CHILD | WS_VISIBLE | ES_READONLY, CRect(0, 0, 80, 20), this, 1);
            first.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 30, 80, 50), this, 2);
            second.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 60, 80, 80), this, 3);
            if (chooseSecond) second.SetFocus();
            platform::PostTask([this] {
                platform::ProcessPendingEvents();
                active = CWnd::GetActiveWindow();
                focus = CWnd::GetFocus();
                EndDialog(IDOK);
            });
            return TRUE;
        }
    };
    HostWndForDialog owner;
    for (bool chooseSecond : {false, true}) {
        Modal dlg;
        dlg.m_pParentWnd = &owner;
        dlg.chooseSecond = chooseSecond;
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(dlg.active, &dlg);
        EXPECT_EQ(dlg.focus, chooseSecond ? static_cast<CWnd*>(&dlg.second) : &dlg.first);
    }
}
// When a modal dialog ends its owner has the keyboard again: the active window, with the
// focus where it was before the dialog, or on the owner when that window is gone.
TEST(DialogKeysNative, AModalDialogGivesTheKeyboardBackToItsOwner) {
    struct Quick : CDialog {
        CWnd* goes = nullptr;  // destroyed while the dialog runs
        BOOL OnInitDialog() override {
            platform::PostTask([this] {
                if (goes) goes->DestroyWindow();
                EndDialog(IDOK);
            });
            return TRUE;
        }
    };
    HostWndForDialog owner;
    CEdit field;
    ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 100, 30), &owner, 1));
    for (bool fieldGoes : {false, true}) {
        SCOPED_TRACE(fieldGoes ? "the focused window goes meanwhile" : "the focused window stays");
        field.SetFocus();
        Quick dlg;
        dlg.m_pParentWnd = &owner;
        if (fieldGoes) dlg.goes = &field;
        EXPECT_EQ(dlg.DoModal(), IDOK);
        platform::ProcessPendingEvents();
        EXPECT_EQ(CWnd::GetActiveWindow(), &owner);
        EXPECT_EQ(CWnd::GetFocus(), fieldGoes ? static_cast<CWnd*>(&owner) : &field);
        // what is typed now reaches the owner's window
        platform::InjectText("7");
        if (!fieldGoes) { EXPECT_EQ(field.GetWindowText().back(), '7'); }
    }
}
}  // namespace
