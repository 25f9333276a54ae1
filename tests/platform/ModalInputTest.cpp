// Input while something runs modally: a click, key or wheel the window system hands to a
// window that a running modal dialog (ours, or a message box of the toolkit's) covers never
// reaches it - the owner, its children, the windows it owns - and the program's own
// injection is held the same way. The dialog, what it owns, what comes up while it runs and
// a nested dialog take input; a popup menu of the dialog works; timers run on; once the
// dialog has ended, the windows under it take input again. The window system's request to
// close a covered window is held the same way, under every kind of modal run.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ModalRunGuard.h"
#include "common/TestPlatform.h"
#include "platform/App.h"
#include "platform/Button.h"
#include "platform/CommonDialogs.h"
#include "platform/Dialog.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "platform/Print.h"

namespace {

// What reaches a window: the commands of its buttons, keys, wheel turns and presses.
struct Recorder : CWnd {
    std::vector<UINT> commands;
    int keys = 0, wheels = 0, presses = 0, timers = 0, closes = 0;
    std::function<void()> onTimer;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_CLOSE:  // counted; the window stays
                ++closes;
                return 0;
            case WM_COMMAND:
                commands.push_back(LOWORD(wp));
                return 0;
            case WM_KEYDOWN:
                ++keys;
                return 0;
            case WM_MOUSEWHEEL:
                ++wheels;
                return 0;
            case WM_LBUTTONDOWN:
                ++presses;
                break;
            case WM_TIMER:
                ++timers;
                if (onTimer) onTimer();
                return 0;
            default:
                break;
        }
        return CWnd::WindowProc(msg, wp, lp);
    }
};

// A dialog with a button, running `script` from a timer once it is up; a guard ends a run
// the script leaves going, so a fault fails instead of hanging.
struct ScriptedDialog : CDialog {
    CButton button;
    std::vector<UINT> commands;
    std::function<void(ScriptedDialog&)> script;
    BOOL OnInitDialog() override {
        button.Create("按钮", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 40), this,
                      3);
        SetTimer(1, 1);
        SetTimer(2, 10000);
        return TRUE;
    }
    void OnTimer(UINT_PTR id) override {
        KillTimer(id);
        if (id == 2) {
            ADD_FAILURE() << "the dialog was left running";
            EndDialog(IDABORT);
            return;
        }
        if (script) script(*this);
        if (m_hWnd && !m_bEnded) EndDialog(IDOK);
    }
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
        if (HIWORD(wp) == BN_CLICKED && LOWORD(wp) != IDOK && LOWORD(wp) != IDCANCEL) {
            commands.push_back(LOWORD(wp));
            return TRUE;
        }
        return CDialog::OnCommand(wp, lp);
    }
};

// A click as the window system delivers it, or as the program injects it.
void SystemClick(CWnd& wnd, int x, int y) {
    platform::DeliverSystemMouse(&wnd, WM_MOUSEMOVE, x, y);
    platform::DeliverSystemMouse(&wnd, WM_LBUTTONDOWN, x, y);
    platform::DeliverSystemMouse(&wnd, WM_LBUTTONUP, x, y);
}
void InjectedClick(CWnd& wnd, int x, int y) {
    platform::InjectMouse(&wnd, WM_LBUTTONDOWN, x, y);
    platform::InjectMouse(&wnd, WM_LBUTTONUP, x, y);
}

// An owner with a button and a focused pane, and a tool window it owns with a button of its
// own: the windows a dialog of the owner covers. The dialog (200 x 100) comes up in the
// owner's middle, clear of the buttons and the pane.
struct Scene {
    Recorder owner, pane, tool;
    CButton ownerButton, toolButton;
    Scene() {
        EnsurePlatform();
        EXPECT_TRUE(owner.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 600, 400),
                                   nullptr, 0));
        EXPECT_TRUE(ownerButton.Create("下一根", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                       CRect(10, 10, 110, 40), &owner, 1));
        EXPECT_TRUE(pane.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 300, 200, 390),
                                  &owner, 5));
        EXPECT_TRUE(tool.CreateEx(WS_EX_TOOLWINDOW, nullptr, "", WS_POPUP | WS_VISIBLE,
                                  CRect(450, 10, 590, 100), &owner, 0));
        EXPECT_TRUE(toolButton.Create("工具", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                      CRect(10, 10, 110, 40), &tool, 2));
        owner.SetForegroundWindow();
        pane.SetFocus();
        platform::ProcessPendingEvents();
    }
    ~Scene() {
        if (tool.m_hWnd) tool.DestroyWindow();
        if (owner.m_hWnd) owner.DestroyWindow();
    }
    // Whether anything at all reached the owner, its pane or the tool window.
    bool AnyInput() const {
        return !owner.commands.empty() || !tool.commands.empty() ||
               owner.keys + pane.keys + tool.keys > 0 || owner.wheels + pane.wheels > 0 ||
               owner.presses + pane.presses + tool.presses > 0;
    }
    void Clear() {
        owner.commands.clear();
        tool.commands.clear();
        owner.keys = pane.keys = tool.keys = 0;
        owner.wheels = pane.wheels = 0;
        owner.presses = pane.presses = tool.presses = 0;
    }
};

// One way of reaching a window under the dialog, and whether it did.
struct Reach {
    const char* what;
    std::function<void(Scene&)> deliver;
    std::function<bool(Scene&)> reached;
};

const std::vector<Reach>& Reaches() {
    static const std::vector<Reach> reaches = {
        {"the window system's click on the owner's button",
         [](Scene& s) { SystemClick(s.ownerButton, 20, 15); },
         [](Scene& s) { return s.owner.commands == std::vector<UINT>{1}; }},
        {"the window system's double-click on the owner's pane",
         [](Scene& s) {
             SystemClick(s.pane, 30, 30);
             platform::DeliverSystemMouse(&s.pane, WM_LBUTTONDBLCLK, 30, 30);
             platform::DeliverSystemMouse(&s.pane, WM_LBUTTONUP, 30, 30);
         },
         [](Scene& s) { return s.pane.presses > 0; }},
        {"the window system's click on the owned tool window's button",
         [](Scene& s) { SystemClick(s.toolButton, 20, 15); },
         [](Scene& s) { return s.tool.commands == std::vector<UINT>{2}; }},
        {"a key the window system hands to the owner's window",
         [](Scene& s) { platform::DeliverSystemKey(&s.owner, 'A', "a"); },
         [](Scene& s) { return s.pane.keys > 0; }},
        {"a key the window system hands to the tool window",
         [](Scene& s) {
             s.tool.SetFocus();  // the window's own focus, before the dialog: see Run
             platform::DeliverSystemKey(&s.tool, 'A', "a");
         },
         [](Scene& s) { return s.tool.keys > 0; }},
        {"the window system's wheel over the owner's pane",
         [](Scene& s) { platform::DeliverSystemMouse(&s.pane, WM_MOUSEWHEEL, 30, 30, 0, 120); },
         [](Scene& s) { return s.pane.wheels > 0; }},
        {"the program's injected click on the owner's button",
         [](Scene& s) { InjectedClick(s.ownerButton, 20, 15); },
         [](Scene& s) { return s.owner.commands == std::vector<UINT>{1}; }},
        {"the program's injected wheel over the pane",
         [](Scene& s) { platform::InjectMouse(&s.pane, WM_MOUSEWHEEL, 30, 30, 0, 120); },
         [](Scene& s) { return s.pane.wheels > 0; }},
        {"the program's injected key to the pane",
         [](Scene& s) { platform::InjectKey('A', "a", 0, false, &s.pane); },
         [](Scene& s) { return s.pane.keys > 0; }},
    };
    return reaches;
}

// Before the dialog, while it runs (and its own button still works), and after it.
TEST(ModalInput, NothingReachesTheWindowsARunningDialogCoversAndAllOfThemOnceItEnds) {
    for (const Reach& r : Reaches()) {
        SCOPED_TRACE(r.what);
        Scene s;
        r.deliver(s);
        EXPECT_TRUE(r.reached(s)) << "before the dialog";
        s.pane.SetFocus();
        s.Clear();
        bool reachedUnder = true, dialogClicked = false;
        ScriptedDialog dlg;
        dlg.m_pParentWnd = &s.owner;
        dlg.SetDialogSize(200, 100);
        dlg.script = [&](ScriptedDialog& d) {
            r.deliver(s);
            reachedUnder = r.reached(s) || s.AnyInput();
            SystemClick(d.button, 20, 15);
            dialogClicked = d.commands == std::vector<UINT>{3};
        };
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_FALSE(reachedUnder) << "under the dialog";
        EXPECT_TRUE(dialogClicked);
        s.pane.SetFocus();
        s.Clear();
        r.deliver(s);
        EXPECT_TRUE(r.reached(s)) << "after the dialog";
    }
}

// The innermost of nested dialogs takes input; the one under it, which ran before, does
// not, and takes it again once the inner one has ended.
TEST(ModalInput, TheInnermostOfNestedDialogsWins) {
    Scene s;
    ScriptedDialog outer, inner;
    outer.m_pParentWnd = &s.owner;
    outer.SetDialogSize(200, 100);
    inner.m_pParentWnd = &outer;
    inner.SetDialogSize(60, 60);
    std::vector<UINT> outerDuringInner, innerClicks, outerAfter;
    inner.script = [&](ScriptedDialog& d) {
        SystemClick(outer.button, 20, 15);
        outerDuringInner = outer.commands;
        SystemClick(d.button, 20, 15);
        innerClicks = d.commands;
    };
    outer.script = [&](ScriptedDialog& d) {
        EXPECT_EQ(inner.DoModal(), IDOK);
        SystemClick(d.button, 20, 15);
        outerAfter = d.commands;
        SystemClick(s.ownerButton, 20, 15);
    };
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_TRUE(outerDuringInner.empty());
    EXPECT_EQ(innerClicks, std::vector<UINT>{3});
    EXPECT_EQ(outerAfter, std::vector<UINT>{3});
    EXPECT_TRUE(s.owner.commands.empty());
}

// What belongs to the run takes input: a window the dialog owns, a window that comes up
// while the dialog runs (a calendar its field opens, owned by the main window), and the
// dialog's popup menu. Timers of the covered windows run on (the clock).
TEST(ModalInput, TheDialogsOwnWindowsItsPopupsAndTimersStayAlive) {
    Scene s;
    int clockTicks = 0;
    s.owner.onTimer = [&] { ++clockTicks; };
    s.owner.SetTimer(7, 1);
    ScriptedDialog dlg;
    dlg.m_pParentWnd = &s.owner;
    dlg.SetDialogSize(200, 100);
    Recorder owned, later;
    CButton ownedButton, laterButton;
    UINT chosen = 0;
    bool ticked = false;
    dlg.script = [&](ScriptedDialog& d) {
        ASSERT_TRUE(
            owned.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 300, 120, 360), &d, 0));
        ASSERT_TRUE(ownedButton.Create("选", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                       CRect(5, 5, 100, 35), &owned, 8));
        ASSERT_TRUE(later.CreateEx(WS_EX_TOOLWINDOW, nullptr, "", WS_POPUP | WS_VISIBLE,
                                   CRect(300, 300, 420, 360), &s.owner, 0));
        ASSERT_TRUE(laterButton.Create("日", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                       CRect(5, 5, 100, 35), &later, 9));
        SystemClick(ownedButton, 20, 15);
        SystemClick(laterButton, 20, 15);
        // the popup menu of the dialog, its item clicked by the window system
        CMenu menu;
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, 100, "买入");
        menu.AppendMenu(MF_STRING, 101, "卖出");
        platform::PostTask([] {
            CWnd* open = GetOpenPopupMenuWindow();
            if (!open) return;
            CRect rc;
            open->GetClientRect(&rc);
            SystemClick(*open, rc.Width() / 2, rc.Height() * 3 / 4);  // the second item
        });
        chosen = UINT(menu.TrackPopupMenu(TPM_RETURNCMD, 220, 170, &d));
        // the clock ticks on under the dialog
        const int before = clockTicks;
        ticked = platform::PumpUntil([&] { return clockTicks >= before + 3; }, 5000);
        owned.DestroyWindow();
        later.DestroyWindow();
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    s.owner.KillTimer(7);
    EXPECT_EQ(owned.commands, std::vector<UINT>{8});
    EXPECT_EQ(later.commands, std::vector<UINT>{9});
    EXPECT_EQ(chosen, 101u);
    EXPECT_TRUE(ticked);
    EXPECT_TRUE(s.owner.commands.empty());
}

// A press on a window the dialog covers (the window manager made it the active one) brings
// the dialog back: it is active again, and the keys go to it.
TEST(ModalInput, APressOnACoveredWindowMakesTheDialogActiveAgain) {
    Scene s;
    ScriptedDialog dlg;
    dlg.m_pParentWnd = &s.owner;
    dlg.SetDialogSize(200, 100);
    CWnd* activeBefore = nullptr;
    CWnd* activeAfter = nullptr;
    dlg.script = [&](ScriptedDialog&) {
        s.owner.SetForegroundWindow();
        platform::ProcessPendingEvents();
        activeBefore = CWnd::GetActiveWindow();
        SystemClick(s.ownerButton, 20, 15);
        platform::ProcessPendingEvents();
        activeAfter = CWnd::GetActiveWindow();
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(activeBefore, &s.owner);
    EXPECT_EQ(activeAfter, &dlg);
    EXPECT_TRUE(s.owner.commands.empty());
}

// A mouse filter sees the press on a covered window; one that ends the run there (an editor
// that closes on a press outside it and enables its owner) lets the press go on to its
// target, as the window system delivers it.
TEST(ModalInput, AMouseFilterThatEndsTheRunLetsThePressThrough) {
    Scene s;
    ScriptedDialog dlg;
    dlg.m_pParentWnd = &s.owner;
    dlg.SetDialogSize(200, 100);
    std::vector<HWND> seen;
    const int cookie = platform::AddMouseFilter([&](MSG& press) {
        seen.push_back(press.hwnd);
        if (press.hwnd == s.ownerButton.m_hWnd && dlg.m_hWnd) {
            s.owner.EnableWindow(TRUE);
            dlg.EndDialog(IDCANCEL);
        }
        return false;
    });
    dlg.script = [&](ScriptedDialog&) { SystemClick(s.ownerButton, 20, 15); };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    platform::RemoveMouseFilter(cookie);
    EXPECT_EQ(seen, std::vector<HWND>{s.ownerButton.m_hWnd});
    EXPECT_EQ(s.owner.commands, std::vector<UINT>{1});
}

// A message box of the toolkit's holds the windows under it the same way, the window that
// asked for it included.
TEST(ModalInput, AMessageBoxHoldsTheWindowsUnderIt) {
    SetMessageBoxHook(nullptr);
    SetMessageBoxRequestHook(nullptr);
    for (const Reach& r : Reaches()) {
        SCOPED_TRACE(r.what);
        Scene s;
        bool reachedUnder = true, ran = false;
        platform::PostTask([&] {
            ran = true;
            r.deliver(s);
            reachedUnder = r.reached(s) || s.AnyInput();
            platform::CancelModalLoops();
        });
        EXPECT_EQ(::MessageBox(s.owner.m_hWnd, "内容", "提示", MB_OKCANCEL), IDCANCEL);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(reachedUnder);
    }
}

// A window whose loop runs over its disabled owner, as the windowless dialogs run theirs.
struct LoopWindow : CWnd {};

// Every kind of modal run the layer has, over the scene's owner, run until it ends; true
// when it ended as closed without an answer.
struct ModalKind {
    const char* what;
    std::function<bool(Scene&)> run;
};

const std::vector<ModalKind>& ModalKinds() {
    static const std::vector<ModalKind> kinds = {
        {"a dialog's DoModal",
         [](Scene& s) {
             CDialog dlg(0, &s.owner);
             dlg.SetDialogSize(200, 100);
             return dlg.DoModal() == IDCANCEL;
         }},
        {"a window's loop over its disabled owner",
         [](Scene& s) {
             LoopWindow popup;
             EXPECT_TRUE(popup.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE,
                                        CRect(200, 150, 400, 250), &s.owner, 0));
             s.owner.EnableWindow(FALSE);
             popup.SetForegroundWindow();
             const int result = popup.RunModalLoop();
             s.owner.EnableWindow(TRUE);
             return result == -1 && !popup.m_hWnd;  // its close destroyed it
         }},
        {"a message box",
         [](Scene& s) {
             return ::MessageBox(s.owner.m_hWnd, "内容", "提示", MB_OKCANCEL) == IDCANCEL;
         }},
        {"the colour dialog",
         [](Scene& s) {
             CColorDialog dlg(RGB(10, 20, 30), CC_FULLOPEN, &s.owner);
             return dlg.DoModal() == IDCANCEL;
         }},
        {"the file dialog",
         [](Scene& s) {
             CFileDialog dlg(TRUE, nullptr, nullptr, 0, "文本 (*.txt)|*.txt||", &s.owner);
             return dlg.DoModal() == IDCANCEL;
         }},
        {"the print dialog",
         [](Scene& s) { return !platform::PrintWithDialog(&s.owner, "分析走势"); }},
        {"the print preview",
         [](Scene& s) { return platform::ShowPrintPreview(&s.owner, "分析走势") == TRUE; }},
    };
    return kinds;
}

// The window system's request to close a window that a modal run covers (the window
// manager's close button or Alt+F4 on the owner, or on a tool window it owns) is held like a
// click there: neither gets WM_CLOSE, the run goes on and its window comes forward, so that
// the next request, for the active window, is the dialog's own and closes it as closed
// without an answer. Before the run and after it, the owner gets the request.
TEST(ModalInput, TheWindowSystemsCloseRequestUnderAnyModalRunBringsTheDialogForward) {
    SetMessageBoxHook(nullptr);
    SetMessageBoxRequestHook(nullptr);
    CColorDialog::SetHook(nullptr);
    CFileDialog::SetHook(nullptr);
    platform::SetPrintHook(nullptr);
    for (const ModalKind& kind : ModalKinds()) {
        SCOPED_TRACE(kind.what);
        Scene s;
        ASSERT_TRUE(platform::DeliverSystemClose(&s.owner));
        EXPECT_EQ(s.owner.closes, 1) << "before the run";
        s.owner.closes = 0;
        int closesUnder = -1;
        platform::PostTask([&] {
            // the window manager made the owner the active window (its task bar entry)
            s.owner.SetForegroundWindow();
            platform::ProcessPendingEvents();
            platform::DeliverSystemClose(&s.owner);
            platform::DeliverSystemClose(&s.tool);
            platform::ProcessPendingEvents();
            closesUnder = s.owner.closes + s.tool.closes;
            platform::DeliverSystemClose(nullptr);
        });
        ModalRunGuard guard;
        EXPECT_TRUE(kind.run(s));
        EXPECT_FALSE(guard.Fired()) << "the request for the active window did not close the dialog";
        EXPECT_EQ(closesUnder, 0);
        EXPECT_TRUE(s.owner.m_hWnd && s.tool.m_hWnd);
        ASSERT_TRUE(platform::DeliverSystemClose(&s.owner));
        EXPECT_EQ(s.owner.closes, 1) << "after the run";
    }
}

}  // namespace
