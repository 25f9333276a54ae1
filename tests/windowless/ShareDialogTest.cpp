// The share dialog driven headless: clicks through the paint manager's mouse handling,
// a fake clipboard reader and a hooked URL opener.
#include <gtest/gtest.h>

#include "platform/App.h"
#include "platform/Input.h"
#include "platform/Services.h"
#include "windowless/ShareDialog.h"

using namespace WinlessUI;

namespace {

// A plain CWnd used only as the dialog's owner window.
class OwnerWnd : public CWnd {};

// Creates a visible top-level owner at 100,100–900,700. It is destroyed on scope exit, but only if
// it still has a handle.
struct Host {
    OwnerWnd owner;
    Host() {
        RECT rc{100, 100, 900, 700};
        owner.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, rc, nullptr, 0);
    }
    ~Host() {
        if (owner.GetSafeHwnd()) owner.DestroyWindow();
    }
};

// The midpoint of the control's rectangle, rounded toward zero by integer division.
POINT Centre(CControlUI* c) {
    const RECT& r = c->GetPos();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Sent synchronously in this order: a move first, as a real pointer would, then press and release
// at the same point.
void Click(HWND hwnd, POINT pt) {
    ::SendMessage(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    ::SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    ::SendMessage(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
}

}  // namespace

TEST(ShareDialog, CopyOpenAndCloseThroughTheModalLoop) {
    Host host;
    std::vector<std::string> opened;
    // The hook replaces opening URLs in the shell, so every URL is recorded in `opened`. It is
    // removed at the end of the test.
    platform::SetShellOpenHook([&](const std::string& url) { opened.push_back(url); });
    CShareProductDlg dlg;
    std::string link = MakeShareLink("trader01");
    ASSERT_EQ(dlg.ShowLink(&host.owner, link.c_str()), 1);
    HWND hwnd = dlg.GetHWND();
    ASSERT_NE(hwnd, nullptr);
    CUIPaintManager& pm = dlg.GetPaintManager();
    // Pumps events until the first layout has run, for at most 3000 ms. Controls and their
    // positions are read only after that.
    platform::PumpUntil([&] { return !pm.IsFirstLayoutPending(); }, 3000);
    ASSERT_FALSE(pm.IsFirstLayoutPending());
    ASSERT_NE(dlg.GetLinkEdit(), nullptr);
    EXPECT_EQ(dlg.GetLinkEdit()->GetText().ToStd(), link);
    CControlUI* copy = pm.FindControlByName("CopyLink");
    CControlUI* open = pm.FindControlByName("OpenLink");
    CControlUI* close = pm.FindControlByName("CloseButton");
    ASSERT_TRUE(copy && open && close);
    EXPECT_EQ(copy->GetPos().left, 230);
    EXPECT_EQ(close->GetPos().right, 628);

    int result = -1;
    // The clicks are posted as a task, so they run inside RunModalLoop below. The close button's
    // click ends the loop with 1.
    platform::PostTask([&] {
        Click(hwnd, Centre(copy));
        Click(hwnd, Centre(open));
        Click(hwnd, Centre(close));
    });
    result = (int)dlg.RunModalLoop();
    EXPECT_EQ(result, 1);
    // The copy button put the link on the clipboard. The open button opened kSharePromotionUrl
    // once, not the link itself.
    EXPECT_EQ(platform::GetClipboardText(), link);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], kSharePromotionUrl);
    // The owner must be enabled again once the modal loop has ended.
    EXPECT_TRUE(host.owner.IsWindowEnabled());
    platform::SetShellOpenHook(nullptr);
}

// Escape closes the dialog as its close button does: with the dialog focused, and with the
// link's edit box open for typing.
TEST(ShareDialog, EscapeClosesItWhereverTheFocusIs) {
    for (bool inEdit : {false, true}) {
        SCOPED_TRACE(inEdit ? "in the link's box" : "on the dialog");
        Host host;
        CShareProductDlg dlg;
        ASSERT_EQ(dlg.ShowLink(&host.owner, MakeShareLink("trader01").c_str()), 1);
        HWND hwnd = dlg.GetHWND();
        CUIPaintManager& pm = dlg.GetPaintManager();
        platform::PumpUntil([&] { return !pm.IsFirstLayoutPending(); }, 3000);
        ASSERT_NE(dlg.GetLinkEdit(), nullptr);
        bool editFocused = false;
        // Posted so that it runs inside RunModalLoop, after the dialog is shown.
        platform::PostTask([&] {
            if (inEdit) {
                Click(hwnd, Centre(dlg.GetLinkEdit()));
                platform::ProcessPendingEvents();
                // True when the native focus is on some window other than the dialog, that is, the
                // link's own edit window.
                editFocused = ::GetFocus() != hwnd && ::GetFocus() != nullptr;
            } else {
                dlg.GetWnd()->SetFocus();
            }
            platform::InjectKey(VK_ESCAPE, "\x1b");
            // a key that did nothing would leave the dialog open
            platform::PostTask([&] {
                if (dlg.GetHWND()) dlg.PostClose(2);
            });
        });
        EXPECT_EQ((int)dlg.RunModalLoop(), 1);
        if (inEdit) { EXPECT_TRUE(editFocused); }
        // Finish and the pending events are handled before this iteration's dialog and owner go
        // out of scope.
        dlg.Finish();
        platform::ProcessPendingEvents();
    }
}

TEST(ShareDialog, ScreenshotShowsTheSkin) {
    Host host;
    CShareProductDlg dlg;
    ASSERT_EQ(dlg.ShowLink(&host.owner, MakeShareLink("trader01").c_str()), 1);
    CUIPaintManager& pm = dlg.GetPaintManager();
    platform::PumpUntil([&] { return !pm.IsFirstLayoutPending(); }, 3000);
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(dlg.GetWnd(), shot));
    // The capture is saved as share-dialog.png in TARROW_BINARY_DIR. The checks below expect
    // 630x540.
    std::string path = std::string(TARROW_BINARY_DIR) + "/share-dialog.png";
    shot.SavePng(path);
    EXPECT_EQ(shot.GetSize().cx, 630);
    EXPECT_EQ(shot.GetSize().cy, 540);
    // Title bar blue, body from the background image, the copy button's blue.
    EXPECT_EQ(shot.GetPixel(100, 10), RGB(0x1E, 0x5C, 0xFF));
    EXPECT_EQ(shot.GetPixel(232, 185), RGB(0x1E, 0x5C, 0xFF));
    EXPECT_EQ(shot.GetPixel(0, 300), RGB(0, 0, 0));  // the one-pixel border
    dlg.GetWnd()->DestroyWindow();
}

TEST(ShareDialog, TitleDragsTheWindowAndButtonsDoNot) {
    Host host;
    CShareProductDlg dlg;
    ASSERT_EQ(dlg.ShowLink(&host.owner, MakeShareLink("").c_str()), 1);
    CUIPaintManager& pm = dlg.GetPaintManager();
    platform::PumpUntil([&] { return !pm.IsFirstLayoutPending(); }, 3000);
    std::vector<LRESULT> ncDowns;
    // Records the wParam of every WM_NCLBUTTONDOWN and swallows that message. All other messages
    // go on to the previous procedure.
    dlg.GetWnd()->SubclassWindowProc([&](UINT msg, WPARAM w, LPARAM l, const CWnd::WndProcPrevious& prev) {
        if (msg == WM_NCLBUTTONDOWN) {
            ncDowns.push_back((LRESULT)w);
            return (LRESULT)0;  // the system move itself is the toolkit's
        }
        return prev(msg, w, l);
    });
    // A press on the title at (100,10) and one on the close button at (619,14). Only the title may
    // turn into a caption drag, so exactly one HTCAPTION is expected.
    platform::InjectMouse(dlg.GetWnd(), WM_LBUTTONDOWN, 100, 10, MK_LBUTTON);   // the title label
    platform::InjectMouse(dlg.GetWnd(), WM_LBUTTONUP, 100, 10);
    platform::InjectMouse(dlg.GetWnd(), WM_LBUTTONDOWN, 619, 14, MK_LBUTTON);  // the close button
    platform::InjectMouse(dlg.GetWnd(), WM_LBUTTONUP, 619, 14);
    platform::ProcessPendingEvents();
    EXPECT_EQ(ncDowns, (std::vector<LRESULT>{HTCAPTION}));
    // An empty user name gives the promotion URL itself as the share link.
    EXPECT_EQ(MakeShareLink(""), kSharePromotionUrl);
    // Destroyed only if a handle is left, because the close button was clicked above.
    if (dlg.GetWnd()->GetSafeHwnd()) dlg.GetWnd()->DestroyWindow();
}
