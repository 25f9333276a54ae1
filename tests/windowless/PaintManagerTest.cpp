// The paint manager: archives and images, timers, groups, focus, and the events it
// makes out of window messages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <fstream>

#include "WinlessHost.h"
#include "ZipFixture.h"
#include "common/OpenWatch.h"
#include "common/PipeUnblocker.h"
#include "common/ScratchDir.h"
#include "platform/Graphics.h"
#include "platform/Services.h"
#include "platform/ToolTip.h"
#include "windowless/Button.h"
#include "windowless/Container.h"
#include "windowless/Render.h"

using namespace WinlessUI;
using wltest::Host;

namespace {

// A control that logs the events it gets.
class Probe : public CControlUI {
public:
    // When null, events are passed on without being logged.
    std::vector<int>* log = nullptr;
    // Returned as the behaviour flags; 0 means no flag such as a tab stop.
    UINT flags = 0;
    UINT GetBehaviourFlags() const override { return flags; }
    void HandleEvent(UIEvent& e) override {
        // Logs Type * 100 + the low byte of wParam. For example, an event of type 11 with wParam 0
        // logs 1100, and a timer event for key 7 logs UIEVENT_TIMER * 100 + 7.
        if (log) log->push_back(e.Type * 100 + int(e.wParam & 0xFF));
        // Forwarding keeps the base class's own handling running after the log entry.
        CControlUI::HandleEvent(e);
    }
};

}  // namespace

// The second UseArchiveInMemory is ignored, so "first" is served. The lookup also matches
// "skin\A.TXT" against "Skin/a.txt", ignoring case and slash direction.
TEST(PaintManager, SharedArchiveIsSetOnceAndReadByName) {
    CUIPaintManager::ResetSharedArchiveForTests();
    // Static, so the bytes passed by pointer outlive this function.
    static std::string first = ziptest::Build({{"Skin/a.txt", "first"}});
    static std::string second = ziptest::Build({{"Skin/a.txt", "second"}});
    CUIPaintManager::UseArchiveInMemory((const unsigned char*)first.data(), (unsigned)first.size());
    CUIPaintManager::UseArchiveInMemory((const unsigned char*)second.data(), (unsigned)second.size());
    std::string out;
    ASSERT_TRUE(CUIPaintManager::ReadResourceFile("skin\\A.TXT", nullptr, &out));
    EXPECT_EQ(out, "first");
    // Reading the same entry a second time still returns its full contents.
    ASSERT_TRUE(CUIPaintManager::ReadResourceFile("Skin/a.txt", nullptr, &out));  // again, whole
    EXPECT_EQ(out, "first");
    EXPECT_FALSE(CUIPaintManager::ReadResourceFile("Skin/none", nullptr, &out));
    // Reset so later tests start with no shared archive.
    CUIPaintManager::ResetSharedArchiveForTests();
}

// Skin files on disk are read as every file of the home is: a pipe named like a skin file,
// a skin archive or an image is looked at, never opened nor waited for, and gives nothing.
// (It was opened with a blocking read, and the window waited for a writer.)
TEST(PaintManager, APipeNamedLikeASkinFileIsNeverOpened) {
    const struct Case {
        const char* kind;
        const char* name;  // the pipe's, in the resource folder
        std::function<bool(const std::string& path)> read;  // whether anything was read
    } cases[] = {
        {"a skin file", "look.xml",
         [](const std::string&) {
             // Reads through the resource folder set for this case, where the pipe sits under the
             // skin file's name.
             std::string out;
             return CUIPaintManager::ReadResourceFile("look.xml", nullptr, &out);
         }},
        {"a skin archive read each time", "skin.zip",
         [](const std::string&) {
             CUIPaintManager::SetArchiveName("skin.zip", false);
             std::string out;
             return CUIPaintManager::ReadResourceFile("Skin/a.txt", nullptr, &out);
         }},
        {"a skin archive kept open", "skin.zip",
         [](const std::string&) {
             CUIPaintManager::SetArchiveName("skin.zip", true);
             std::string out;
             // If the kept-open archive became shared at all, that alone counts as having read
             // from the pipe.
             return CUIPaintManager::IsArchiveShared() ||
                    CUIPaintManager::ReadResourceFile("Skin/a.txt", nullptr, &out);
         }},
        {"an image by its path", "picture.png",
         [](const std::string& path) {
             // The image is loaded straight from the pipe's full path, not through the resource
             // folder.
             TImageInfo* image = CUIPaintManager::LoadSkinImage(path.c_str(), nullptr, 0);
             const bool read = image != nullptr;
             // The caller owns the TImageInfo returned by LoadSkinImage.
             delete image;
             return read;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case gets its own directory, so pipes from earlier cases never collide.
        ScratchDir dir;
        CUIPaintManager::ResetSharedArchiveForTests();
        CUIPaintManager::SetResourcePath(dir.Path().c_str());
        const std::string path = dir.File(c.name);
        // Creates the named pipe with owner-only access; the test cannot go on without it.
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // The watch must already be in place before the read, or an open would go unnoticed.
        OpenWatch watch(path);
        ASSERT_TRUE(watch.Watching());
        {
            // The braces end the unblocker's life right after the read and before the watch is
            // checked.
            PipeUnblocker unblock(path);
            EXPECT_FALSE(c.read(path));
        }
        EXPECT_FALSE(watch.Opened()) << "looked at, never opened";
        // Restores the global archive and resource path before the next case runs.
        CUIPaintManager::ResetSharedArchiveForTests();
        CUIPaintManager::SetResourcePath("");
    }
}

TEST(PaintManager, ImagesMaskAndPremultiply) {
    CUIPaintManager::ResetSharedArchiveForTests();
    // magenta (the mask), half-transparent red, opaque blue
    static std::string zip = ziptest::Build({{"m.bmp", ziptest::Png(3, 1, {0xFFFF00FF, 0x80FF0000, 0xFF0000FF})}});
    CUIPaintManager::UseArchiveInMemory((const unsigned char*)zip.data(), (unsigned)zip.size());
    CUIPaintManager pm;
    // The name differs in case from "m.bmp" and is still found. The last argument is the mask
    // colour, matching the first pixel exactly.
    const TImageInfo* info = pm.GetOrLoadImage("M.BMP", nullptr, 0xFFFF00FF);
    ASSERT_NE(info, nullptr);
    // The mask and the half-transparent pixel make the loaded bitmap carry alpha.
    EXPECT_TRUE(info->alphaChannel);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap target;
    // A 32-bit target the same 3 x 1 size as the image, so each source pixel lands on one target
    // pixel.
    target.CreateBitmap(3, 1, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&target);
    RECT rc{0, 0, 3, 1};
    // White underneath, so any transparency shows as white or a blend with it.
    dc.FillSolidRect(&rc, RGB(255, 255, 255));
    // Source and destination are the same 3 x 1 rectangle with empty corners, so nothing is
    // stretched. The last argument turns on alpha blending.
    CRenderEngine::DrawImage(&dc, info->hBitmap.get(), rc, rc, rc, RECT{0, 0, 0, 0}, true);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 255, 255));  // masked: transparent
    EXPECT_EQ(dc.GetPixel(2, 0), RGB(0, 0, 255));
    COLORREF half = dc.GetPixel(1, 0);
    // Alpha 0x80 (128) red over white: red stays 255, while green and blue become 255 - 128 = 127.
    EXPECT_NEAR(GetRValue(half), 255, 2);
    EXPECT_NEAR(GetGValue(half), 127, 3);
    dc.SelectObject(old);
    EXPECT_EQ(pm.AddImage("letters", "PNG", 0), nullptr);  // a typed name must be a number
    // A name already loaded by GetOrLoadImage is refused rather than replaced.
    EXPECT_EQ(pm.AddImage("M.BMP", nullptr, 0), nullptr);  // already there
    CUIPaintManager::ResetSharedArchiveForTests();
}

// BindManager attaches the probe to the host's manager, which owns the timers.
TEST(PaintManager, TimerIdsWrapAndKilledTimersGo) {
    Host host;
    Probe p;
    p.BindManager(&host.pm, nullptr, false);
    EXPECT_TRUE(host.pm.SetControlTimer(&p, 1, 1000));
    EXPECT_EQ(host.pm.GetNativeTimerId(&p, 1), 17);  // (4096 + 1) mod 240
    EXPECT_TRUE(host.pm.SetControlTimer(&p, 2, 1000));
    EXPECT_EQ(host.pm.GetNativeTimerId(&p, 2), 18);
    // Setting a key that is still live fails instead of restarting the timer.
    EXPECT_FALSE(host.pm.SetControlTimer(&p, 1, 1000));  // live already
    EXPECT_TRUE(host.pm.KillControlTimer(&p, 1));
    // Only key 2's record remains.
    EXPECT_EQ(host.pm.GetTimerRecordCount(), 1);  // the killed record is gone
    EXPECT_TRUE(host.pm.SetControlTimer(&p, 1, 1000));
    // A new timer takes the next id, 19, rather than reusing 17, which key 1 freed.
    EXPECT_EQ(host.pm.GetNativeTimerId(&p, 1), 19);
    // Through 239 to 0 (legal), skipping ids still held by live timers.
    std::vector<int> ids;
    // Keys 100 to 324 take ids from 20 upwards. Index 219 gets 20 + 219 = 239, and index 220 wraps
    // to 0.
    for (UINT key = 100; key < 100 + 225; ++key) {
        ASSERT_TRUE(host.pm.SetControlTimer(&p, key, 1000));
        ids.push_back(host.pm.GetNativeTimerId(&p, key));
    }
    EXPECT_EQ(ids[219], 239);
    EXPECT_EQ(ids[220], 0);
    EXPECT_EQ(ids[221], 1);
    // With no key, every timer of the control is killed and all its records go.
    host.pm.KillControlTimer(&p);
    EXPECT_EQ(host.pm.GetTimerRecordCount(), 0);
    // A timer message reaches its control as event 24 with its key.
    std::vector<int> log;
    p.log = &log;
    ASSERT_TRUE(host.pm.SetControlTimer(&p, 7, 1000));
    int id = host.pm.GetNativeTimerId(&p, 7);
    ::SendMessage(host.wnd.GetSafeHwnd(), WM_TIMER, (WPARAM)id, 0);
    EXPECT_EQ(log, (std::vector<int>{UIEVENT_TIMER * 100 + 7}));
    // The manager also sends a "timer" notification, which the recorder counts once.
    EXPECT_EQ(host.recorder.Count("timer:"), 1);
}

TEST(PaintManager, ResourceChainDefaultsAndOpacity) {
    Host host;
    CUIPaintManager a, b;
    // A manager cannot be its own resource parent.
    EXPECT_FALSE(a.SetResourceParent(&a));
    EXPECT_TRUE(a.SetResourceParent(&b));
    // b already has a as its child, so making a b's parent would close a loop and is refused.
    EXPECT_FALSE(b.SetResourceParent(&a));
    b.AddClassDefaults("Button", "text=\"first\"");
    // The second defaults for the same class are ignored; the first stays.
    b.AddClassDefaults("Button", "text=\"second\"");
    // a has no defaults of its own, so it reads them from its parent b.
    EXPECT_STREQ(a.GetClassDefaults("Button"), "text=\"first\"");
    b.SetDefaultFontColor(0xFF123456);
    EXPECT_EQ(a.GetDefaultFontColor(), 0xFF123456u);

    struct Case {
        int in, stored;
        bool layered;
    } cases[] = {{300, 255, false}, {255, 255, false}, {128, 128, true}, {-5, 0, true}};
    for (const Case& c : cases) {
        host.pm.SetOpacity(c.in);
        EXPECT_EQ(host.pm.GetOpacity(), c.stored) << c.in;
        EXPECT_EQ((host.wnd.GetExStyle() & WS_EX_LAYERED) != 0, c.layered) << c.in;
    }
    short h, s, l;
    // The shared adjustment is neutral by default: hue 180, saturation 100, lightness 100.
    CUIPaintManager::GetColourAdjustment(&h, &s, &l);
    EXPECT_EQ(h, 180);
    EXPECT_EQ(s, 100);
    EXPECT_EQ(l, 100);
    CControlUI hsl;
    hsl.SetColorHSL(true);
    // Under the neutral adjustment, an HSL-enabled control returns its colour unchanged.
    EXPECT_EQ(hsl.AdjustedColour(0xFF336699), 0xFF336699u);  // neutral: bit for bit
}

TEST(PaintManager, SetModuleAndArchiveSetUpAreIdempotent) {
    int module = 0;
    // Setting the same module twice keeps it.
    CUIPaintManager::SetModule(&module);
    CUIPaintManager::SetModule(&module);
    EXPECT_EQ(CUIPaintManager::GetModule(), &module);
    CUIPaintManager::ResetSharedArchiveForTests();
    static std::string zip = ziptest::Build({{"x", "1"}});
    CUIPaintManager::UseArchiveInMemory((const unsigned char*)zip.data(), (unsigned)zip.size());
    ZipHandle first = CUIPaintManager::GetSharedArchive();
    CUIPaintManager::UseArchiveInMemory((const unsigned char*)zip.data(), (unsigned)zip.size());
    // A second UseArchiveInMemory keeps the handle of the first.
    EXPECT_EQ(CUIPaintManager::GetSharedArchive(), first);
    CUIPaintManager::ResetSharedArchiveForTests();
}

TEST(MessageHandling, CaptureHoverWheelAndInit) {
    Host host(300, 100);
    CDialogBuilder builder;
    // Only the window's size and the layout matter here; the two Controls are replaced below.
    CControlUI* root = builder.Create("<Window><HorizontalLayout><Control name=\"a\" width=\"100\"/>"
                                      "<Control name=\"b\" width=\"100\"/></HorizontalLayout></Window>",
                                      nullptr, nullptr, &host.pm);
    ASSERT_NE(root, nullptr);
    auto* layout = static_cast<CContainerUI*>(root);
    // Replace the children by probes that log their events.
    layout->RemoveAll();
    std::vector<int> logA, logB;
    auto* a = new Probe;
    a->log = &logA;
    // Fixed widths of 100 put a at x 0..99 and b at 100..199, so (50, 50) hits a and (150, 50)
    // hits b.
    a->SetFixedWidth(100);
    auto* b = new Probe;
    b->log = &logB;
    b->SetFixedWidth(100);
    layout->Add(a);
    layout->Add(b);
    // The window-init notification must fire once, even across a second layout and a full paint.
    host.pm.AttachRoot(root);
    host.Layout();
    EXPECT_EQ(host.recorder.Count("windowinit:"), 1);
    host.Layout();
    host.wnd.Invalidate(FALSE);
    host.wnd.UpdateWindow();
    EXPECT_EQ(host.recorder.Count("windowinit:"), 1);

    host.Send(WM_MOUSEMOVE, 0, 50, 50);
    // Moving from a to b makes a log enter, move and leave, and b enter and move.
    host.Send(WM_MOUSEMOVE, 0, 150, 50);
    EXPECT_EQ(logA, (std::vector<int>{1100, 900, 1000}));  // enter, move, leave
    EXPECT_EQ(logB, (std::vector<int>{1100, 900}));
    logA.clear();
    logB.clear();
    // Down on b, up over a: both go to b (capture); the move in between too.
    host.Send(WM_LBUTTONDOWN, MK_LBUTTON, 150, 50);
    host.Send(WM_MOUSEMOVE, MK_LBUTTON, 50, 50);
    host.Send(WM_LBUTTONUP, 0, 50, 50);
    // The low byte of wParam holds MK_LBUTTON, so the down is logged as UIEVENT_BUTTONDOWN * 100 +
    // MK_LBUTTON.
    EXPECT_NE(std::find(logB.begin(), logB.end(), UIEVENT_BUTTONDOWN * 100 + MK_LBUTTON), logB.end());
    EXPECT_NE(std::find(logB.begin(), logB.end(), UIEVENT_BUTTONUP * 100), logB.end());
    EXPECT_EQ(std::count(logA.begin(), logA.end(), UIEVENT_BUTTONUP * 100), 0);
    // The move over a while the button is held reaches b exactly once.
    EXPECT_EQ(std::count(logB.begin(), logB.end(), UIEVENT_MOUSEMOVE * 100 + MK_LBUTTON), 1);
    logB.clear();
    // Wheel towards the user: wParam 1.
    POINT screen{150, 50};
    // WM_MOUSEWHEEL carries screen coordinates, so the client point is converted first.
    host.wnd.ClientToScreen(&screen);
    ::SendMessage(host.wnd.GetSafeHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
    ::SendMessage(host.wnd.GetSafeHwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
    // Keeps only the wheel events' wParam bytes. The negative delta, sent first, gives 1 and the
    // positive one gives 0.
    std::vector<int> wheels;
    for (int e : logB)
        if (e / 100 == UIEVENT_SCROLLWHEEL) wheels.push_back(e % 100);
    EXPECT_EQ(wheels, (std::vector<int>{1, 0}));
}

TEST(MessageHandling, AsyncNotificationsKeepTheirOrder) {
    Host host;
    CControlUI* root = host.Load("<Window><VerticalLayout name=\"r\"/></Window>");
    ASSERT_NE(root, nullptr);
    // Drops whatever was recorded while loading, so only these three notifications are compared.
    host.recorder.log.clear();
    host.pm.SendNotification(root, "first", 0, 0, true);
    host.pm.SendNotification(root, "second", 0, 0, true);
    host.pm.SendNotification(root, "now", 0, 0, false);
    // The synchronous notification arrives at once, while both asynchronous ones are still
    // waiting.
    EXPECT_EQ(host.recorder.log, (std::vector<std::string>{"now:r"}));
    ::SendMessage(host.wnd.GetSafeHwnd(), WM_NULL, 0, 0);
    // Handling the WM_NULL sent above delivers the queued pair in the order they were sent, after
    // "now".
    EXPECT_EQ(host.recorder.log, (std::vector<std::string>{"now:r", "first:r", "second:r"}));
}

TEST(MessageHandling, FocusAndTabOrder) {
    Host host(300, 100);
    // two is disabled and four is invisible, so only one and three are tab stops.
    ASSERT_NE(host.Load("<Window><HorizontalLayout><Button name=\"one\"/><Button name=\"two\" enabled=\"false\"/>"
                        "<Button name=\"three\"/><Button name=\"four\" visible=\"false\"/></HorizontalLayout></Window>"),
              nullptr);
    // The first paint moved the focus to the first tab stop.
    EXPECT_EQ(host.pm.GetFocusControl(), host.Find("one"));
    // Forward from one skips the disabled two and lands on three.
    host.pm.MoveTabFocus(true);
    EXPECT_EQ(host.pm.GetFocusControl(), host.Find("three"));
    host.pm.MoveTabFocus(true);
    EXPECT_EQ(host.pm.GetFocusControl(), host.Find("one"));  // wraps
    // Backward from one wraps to the last tab stop, three.
    host.pm.MoveTabFocus(false);
    EXPECT_EQ(host.pm.GetFocusControl(), host.Find("three"));
    host.pm.SetFocusControl(host.Find("two"));  // disabled: focus removed, none given
    EXPECT_EQ(host.pm.GetFocusControl(), nullptr);
    host.pm.SetFocusControl(host.Find("three"));
    // Hiding the focused control clears the focus.
    host.Find("three")->SetVisible(false);
    EXPECT_EQ(host.pm.GetFocusControl(), nullptr);
}

TEST(RenderEngine, NineGridGradientAndTransparentColour) {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap target;
    target.CreateBitmap(300, 40, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&target);
    RECT all{0, 0, 300, 40};
    dc.FillSolidRect(&all, RGB(255, 255, 255));
    // A 100 x 20 source: red 4-pixel frame, green middle.
    std::vector<DWORD> px(100 * 20, 0xFF00FF00);
    // Paints the outer 4 pixels of every side red and leaves the inside green.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x)
            if (x < 4 || x >= 96 || y < 4 || y >= 16) px[size_t(y) * 100 + x] = 0xFFFF0000;
    px[0] = 0xFF0000FF;  // a blue top-left corner pixel
    // The pixels are 0xAARRGGBB, so 0xFF0000FF is opaque blue.
    auto bmp = CRenderEngine::CreateArgbBitmap(100, 20, px.data());
    RECT dest{0, 0, 300, 20};
    // Corners of 4 on every side stretch only the middle. Source columns 4..95 (92 wide) fill
    // 4..295 (292 wide), and the last 4 columns land on 296..299 unstretched.
    CRenderEngine::DrawImage(&dc, bmp.get(), dest, all, RECT{0, 0, 100, 20}, RECT{4, 4, 4, 4}, false);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(0, 0, 255));     // the corner kept, unstretched
    EXPECT_EQ(dc.GetPixel(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(3, 10), RGB(255, 0, 0));    // left edge 4 wide
    EXPECT_EQ(dc.GetPixel(4, 10), RGB(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(295, 10), RGB(0, 255, 0));  // middle stretched to 296
    EXPECT_EQ(dc.GetPixel(296, 10), RGB(255, 0, 0));
    // hole: the middle stays as it was
    RECT dest2{0, 20, 300, 40};
    // Same nine-grid in the lower half, with alpha 255 and the hole flag set, so only the frame is
    // drawn.
    CRenderEngine::DrawImage(&dc, bmp.get(), dest2, all, RECT{0, 0, 100, 20}, RECT{4, 4, 4, 4}, false, 255, true);
    // (150, 30) is in the middle of the lower half, which keeps its white.
    EXPECT_EQ(dc.GetPixel(150, 30), RGB(255, 255, 255));
    // Row 21 is source row 1, inside the red top edge.
    EXPECT_EQ(dc.GetPixel(150, 21), RGB(255, 0, 0));

    dc.FillSolidRect(&all, RGB(255, 255, 255));
    // Zero alpha: the background stays white.
    CRenderEngine::DrawColor(&dc, all, 0x00FFFFFF & 0x00000000);
    CRenderEngine::DrawColor(&dc, all, 0x00123456);  // alpha 0: nothing
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 255, 255));
    // A gradient whose ends both have alpha 0 draws nothing either.
    CRenderEngine::DrawGradient(&dc, all, 0x00000000, 0x00000000, true, 16);
    EXPECT_EQ(dc.GetPixel(10, 10), RGB(255, 255, 255));
    CRenderEngine::DrawGradient(&dc, all, 0x80000000, 0x80000000, true, 16);  // half-strength black
    // Black at alpha 0x80 over white leaves about 255 - 128 = 127.
    EXPECT_NEAR(GetRValue(dc.GetPixel(10, 10)), 127, 3);
    // The neutral 180/100/100 adjustment returns the colour unchanged.
    EXPECT_EQ(CRenderEngine::AdjustColor(0xFF336699, 180, 100, 100), 0xFF336699u);
    // A dashed border line leaves gaps; a solid one none.
    dc.FillSolidRect(&all, RGB(255, 255, 255));
    // Both lines are 2 pixels wide and black; only the pen style differs.
    CRenderEngine::DrawLine(&dc, RECT{0, 5, 300, 5}, 2, 0xFF000000, PS_DASH);
    CRenderEngine::DrawLine(&dc, RECT{0, 25, 300, 25}, 2, 0xFF000000, PS_SOLID);
    int dashGaps = 0, solidGaps = 0;
    // Starts and stops a little inside the line's ends, so cap effects are not counted.
    for (int x = 2; x < 290; ++x) {
        dashGaps += dc.GetPixel(x, 5) == RGB(255, 255, 255);
        solidGaps += dc.GetPixel(x, 25) == RGB(255, 255, 255);
    }
    // Many white pixels on the dashed row show real gaps; the solid row must have none.
    EXPECT_GT(dashGaps, 20);
    EXPECT_EQ(solidGaps, 0);
    dc.SelectObject(old);
}

TEST(RenderEngine, FrameIsWhatTheInsetPenStrokes) {
    // Each frame drawn by the render engine and, on a second bitmap, as the stroke of the
    // inset pen it stands for, over stripes (so a band off by a pixel shows), in a context
    // moved or clipped: every pixel the same, and the context's background colour kept.
    struct Case {
        const char* name;
        RECT rc;
        int size;
        DWORD colour;
        int originX, originY;  // the viewport's origin
        bool clipped;
    } cases[] = {
        {"a scroll bar's thumb", {3, 40, 17, 90}, 2, 0xFF85E4FF, 0, 0, false},
        {"a one-pixel border", {0, 0, 64, 48}, 1, 0xFF000000, 0, 0, false},
        {"three pixels, odd sides", {5, 7, 30, 26}, 3, 0xFF2040C0, 0, 0, false},
        {"moved and clipped", {10, 10, 50, 40}, 2, 0xFFFF0000, 4, -3, true},
        {"partly outside", {-6, 30, 20, 60}, 2, 0xFF00FF00, 0, 0, false},
        {"a one-pixel frame, moved", {6, 6, 40, 30}, 1, 0xFF123456, -2, 5, false},
        {"translucent", {4, 4, 40, 40}, 2, 0x80FF0000, 0, 0, false},
        {"too small for a hole", {20, 20, 24, 40}, 2, 0xFF0000FF, 0, 0, false},
    };
    // Both targets are 64 x 64, larger than every case's rectangle once moved.
    constexpr int kW = 64, kH = 64;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a 32-bit bitmap in a memory DC, paints the stripes, then sets a marker background
        // colour that the draw must leave alone.
        struct Target {
            CDC dc;
            CBitmap bmp;
            CBitmap* old = nullptr;
            Target() {
                dc.CreateCompatibleDC(nullptr);
                bmp.CreateBitmap(kW, kH, 1, 32, nullptr);
                old = dc.SelectObject(&bmp);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; x += 3) {
                        RECT px{x, y, x + 3, y + 1};
                        // Stripes are 3 pixels wide, so pixel (x, y) gets red (x / 3 * 3) * 4. For
                        // example x = 7 falls in the stripe at 6, giving red 24.
                        dc.FillSolidRect(&px, RGB(x * 4, y * 4, (x + y) % 2 ? 200 : 40));
                    }
                dc.SetBkColor(RGB(1, 2, 3));
            }
            // Puts the old bitmap back before the DC and bitmap are destroyed.
            ~Target() { dc.SelectObject(old); }
            void Prepare(const Case& c) {
                // Both targets get the same origin and clip, so they differ only in how the frame
                // is drawn.
                dc.SetViewportOrg(c.originX, c.originY);
                if (c.clipped) dc.IntersectClipRect(12, 0, 36, 30);
            }
        };
        Target engine, stroke;
        engine.Prepare(c);
        CRenderEngine::DrawRect(&engine.dc, c.rc, c.size, c.colour);
        stroke.Prepare(c);
        {
            // A pen stroke is centred on its path, so moving the path in by half the size puts the
            // outer edge on rc. For size 2 and rc {3,40,17,90}, the path runs 4..16 and the stroke
            // covers 3..17.
            const float half = c.size / 2.0f;
            // The braces end the CGraphics before any pixel is read.
            CGraphics g(&stroke.dc);
            g.DrawRectangle(c.colour, float(c.size), c.rc.left + half, c.rc.top + half,
                            float(c.rc.right - c.rc.left - c.size), float(c.rc.bottom - c.rc.top - c.size));
        }
        // Only the engine's DC is checked: DrawRect must restore the background colour it found.
        EXPECT_EQ(engine.dc.GetBkColor(), RGB(1, 2, 3));
        for (Target* t : {&engine, &stroke}) {
            // Clears the clip and origin, so GetPixel reads device pixels 0..63 on both targets.
            t->dc.SelectClipRgn(nullptr);
            t->dc.SetViewportOrg(0, 0);
        }
        int differ = 0, changed = 0;
        std::string first;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const COLORREF a = engine.dc.GetPixel(x, y), b = stroke.dc.GetPixel(x, y);
                // Keeps the first differing pixel's coordinates for the failure message.
                if (a != b && differ++ == 0) first = std::to_string(x) + "," + std::to_string(y);
                // Counts pixels of the stroke target that no longer match the stripe colour
                // computed for them.
                changed += b != RGB(x / 3 * 12, y * 4, (x / 3 * 3 + y) % 2 ? 200 : 40);
            }
        EXPECT_EQ(differ, 0) << "first at " << first;
        EXPECT_GT(changed, 0) << "the frame drew nothing";
    }
}

TEST(Builder, DefaultsIncludesAndUnknownElements) {
    ScratchDir dir;
    // part.xml is written into the resource folder and included 3 times below.
    std::ofstream(dir.File("part.xml")) << "<Window><Button name=\"inc\" text=\"x\"/></Window>";
    CUIPaintManager::ResetSharedArchiveForTests();
    CUIPaintManager::SetResourcePath(dir.Path().c_str());
    Host host;
    CControlUI* root = host.Load(
        "<Window size=\"320,200\"><Font name=\"f\" /><Default name=\"Button\" value=\"text=&quot;default&quot; "
        "width=&quot;30&quot;\"/>"
        "<VerticalLayout><Button name=\"own\" text=\"own\"/><Button name=\"plain\"/>"
        "<Mystery><Button name=\"hidden\"/></Mystery>"
        "<Include source=\"part.xml\" count=\"3\"/></VerticalLayout></Window>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(host.Find("own")->GetText().ToStd(), "own");
    // Its own text wins, but the default width of 30 still applies.
    EXPECT_EQ(host.Find("own")->GetFixedWidth(), 30);
    EXPECT_EQ(host.Find("plain")->GetText().ToStd(), "default");
    // An unknown element is dropped together with everything under it.
    EXPECT_EQ(host.Find("hidden"), nullptr);
    // own, plain and the three included buttons make 5, so the unknown element adds nothing.
    EXPECT_EQ(static_cast<CContainerUI*>(root)->GetCount(), 5);
    // A Font with no size attribute gets size 12.
    EXPECT_EQ(host.pm.GetFontInfo(0)->iSize, 12);
    // The window's size attribute sets the initial width.
    EXPECT_EQ(host.pm.GetInitialSize().cx, 320);
    CUIPaintManager::SetResourcePath("");

    // A child under something that holds no children is dropped; the label stays.
    CDialogBuilder bad;
    // Create returns the Label itself, with its Button child dropped.
    CControlUI* label = bad.Create("<Window><Label name=\"l\"><Button/></Label></Window>", nullptr, nullptr, &host.pm);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->GetClassName(), "LabelUI");
    // The returned control is owned by the caller.
    delete label;
    EXPECT_TRUE(RegisterControlClass("Gadget", [] { return new CLabelUI; }));
    // A class name can be registered only once.
    EXPECT_FALSE(RegisterControlClass("Gadget", [] { return new CLabelUI; }));
    CDialogBuilder gadget;
    CControlUI* g = gadget.Create("<Window><Gadget name=\"g\"/></Window>");
    ASSERT_NE(g, nullptr);
    // The registered factory builds a LabelUI for the name Gadget.
    EXPECT_STREQ(g->GetClassName(), "LabelUI");
    delete g;
}

namespace {
// A tab stop that reports through ITabKeyUI that it wants Tab keys.
class FakeRichEdit : public CControlUI, public ITabKeyUI {
public:
    const char* GetClassName() const override { return "RichEditUI"; }
    UINT GetBehaviourFlags() const override { return UIFLAG_TABSTOP; }
    void* GetInterface(const char* name) override {
        // The static_cast returns the ITabKeyUI base's own address, which differs from this under
        // multiple inheritance.
        if (strcmp(name, "ITabKey") == 0) return static_cast<ITabKeyUI*>(this);
        return CControlUI::GetInterface(name);
    }
    bool WantsTab() const override { return true; }
};
}  // namespace

TEST(MessageHandling, RichEditThatWantsTabsKeepsTheKey) {
    Host host(300, 100);
    CControlUI* root = host.Load("<Window><HorizontalLayout name=\"row\"><Button name=\"one\"/></HorizontalLayout></Window>");
    ASSERT_NE(root, nullptr);
    auto* rich = new FakeRichEdit;
    static_cast<CContainerUI*>(root)->Add(rich);
    host.Layout();
    host.pm.SetFocusControl(rich);
    LRESULT r = 0;
    // Returning false leaves the Tab to the focused control, so the focus does not move.
    EXPECT_FALSE(host.pm.PreMessage(WM_KEYDOWN, VK_TAB, 0, r));
    EXPECT_EQ(host.pm.GetFocusControl(), rich);
}

TEST(MessageHandling, TabKeysMoveTheFocusBeforeDispatch) {
    Host host(300, 100);
    ASSERT_NE(host.Load("<Window><HorizontalLayout><Button name=\"one\"/><Button name=\"two\"/>"
                        "<Button name=\"three\"/></HorizontalLayout></Window>"),
              nullptr);
    EXPECT_EQ(host.pm.GetFocusControl(), host.Find("one"));
    LRESULT r = 0;
    // A Tab with a button focused is consumed and moves the focus forward.
    EXPECT_TRUE(host.pm.PreMessage(WM_KEYDOWN, VK_TAB, 0, r));
    EXPECT_EQ(host.pm.GetFocusControl(), host.Find("two"));
    // An ordinary letter is not handled here.
    EXPECT_FALSE(host.pm.PreMessage(WM_KEYDOWN, 'A', 0, r));
    // Alt + shortcut letter focuses and activates the control that has it.
    host.Find("three")->SetShortcut('t');
    host.recorder.log.clear();
    // The shortcut was set as 't', yet Alt with 'T' matches. The control gets the focus and a
    // click notification.
    EXPECT_TRUE(host.pm.PreMessage(WM_SYSCHAR, 'T', 0, r));
    EXPECT_EQ(host.pm.GetFocusControl(), host.Find("three"));
    EXPECT_EQ(host.recorder.Count("click:three"), 1);
}

TEST(TextControls, LabelsMeasureTheirFontAndDrawHtmlAsPlainText) {
    Host host(300, 100);
    ASSERT_NE(host.Load("<Window><VerticalLayout>"
                        "<Label name=\"l\" text=\"plain\" autocalcwidth=\"true\"/>"
                        "<Text name=\"t\" text=\"&lt;b&gt;bold&lt;/b&gt;\" showhtml=\"true\"/>"
                        "<Control/></VerticalLayout></Window>"),
              nullptr);
    CControlUI* l = host.Find("l");
    // The label is exactly 4 pixels taller than the default font's text height.
    EXPECT_EQ(l->GetHeight(), host.pm.GetDefaultFontInfo()->tm.tmHeight + 4);
    EXPECT_GT(l->GetFixedWidth(), 0);
    EXPECT_EQ(host.Find("t")->GetBehaviourFlags(), 0u);  // no links: no cursor changes
    // The label's text is painted: some pixel in it differs from the background.
    CBitmap shot;
    // Reads the window's pixels as painted, not a separate redraw.
    ASSERT_TRUE(platform::CaptureWindow(&host.wnd, shot));
    const RECT& r = l->GetPos();
    bool ink = false;
    // Samples the background 5 pixels right of the label, at its vertical middle.
    COLORREF bg = shot.GetPixel(r.right + 5, (r.top + r.bottom) / 2);
    for (int x = r.left; x < r.right && !ink; ++x)
        for (int y = r.top; y < r.bottom && !ink; ++y) ink = shot.GetPixel(x, y) != bg;
    EXPECT_TRUE(ink);
}

TEST(MessageHandling, LayeredWindowKeepsAlphaAndTheRichEditCornerOpaque) {
    Host host(200, 100);
    // The layout's background is red at alpha 0x80.
    ASSERT_NE(host.Load("<Window bktrans=\"true\" richeditcorner=\"100,50,10,10\">"
                        "<VerticalLayout bkcolor=\"#80FF0000\"/></Window>"),
              nullptr);
    // bktrans makes the window layered.
    EXPECT_TRUE(host.pm.IsBackgroundTransparent());
    EXPECT_TRUE(host.wnd.GetExStyle() & WS_EX_LAYERED);
    EXPECT_EQ(host.recorder.Count("windowinit:"), 1);
    // Alpha 0x80 red, premultiplied, gives a red channel near 0xFF * 0x80 / 0xFF = 0x80.
    DWORD translucent = host.pm.GetLayeredPixel(20, 20);
    EXPECT_NEAR(int(translucent >> 24), 0x80, 2);
    EXPECT_NEAR(int((translucent >> 16) & 0xFF), 0x80, 2);  // premultiplied red
    // (150, 70) lies inside the rich-edit corner, which is kept fully opaque.
    EXPECT_EQ(host.pm.GetLayeredPixel(150, 70) >> 24, 0xFFu);  // inside the corner: opaque
    // (195, 70) lies outside the corner and keeps the layout's translucency.
    EXPECT_NEAR(int(host.pm.GetLayeredPixel(195, 70) >> 24), 0x80, 2);
}

TEST(MessageHandling, HoverShowsTheControlsToolTip) {
    Host host(300, 100);
    // The tooltip text holds the entity-encoded <n>.
    ASSERT_NE(host.Load("<Window><HorizontalLayout><Button name=\"b\" tooltip=\"first&lt;n&gt;second\"/>"
                        "</HorizontalLayout></Window>"),
              nullptr);
    host.Send(WM_MOUSEMOVE, 0, 50, 50);
    host.Send(WM_MOUSEHOVER, 0, 50, 50);
    ASSERT_NE(host.pm.GetToolTipWindow(), nullptr);
    // The decoded <n> is shown as a CRLF line break.
    EXPECT_EQ(host.pm.GetToolTipWindow()->GetShownText(), "first\r\nsecond");
    host.Send(WM_MOUSELEAVE, 0, 0, 0);
    // After the mouse leaves, no tool is shown, reported as -1.
    EXPECT_EQ(host.pm.GetToolTipWindow()->GetShownTool(), -1);
}

namespace {
// A plain flag, because the destroy handler is a free function that gets only a void pointer.
bool g_destroyed = false;
bool NoteDestroyed(void*) {
    g_destroyed = true;
    return true;
}
}  // namespace

TEST(PaintManager, RemovedChildIsDeletedAtTheCleanupMessage) {
    Host host(200, 100);
    CControlUI* root = host.Load("<Window><VerticalLayout><Control name=\"gone\"/></VerticalLayout></Window>");
    ASSERT_NE(root, nullptr);
    CControlUI* gone = host.Find("gone");
    g_destroyed = false;
    // Adds NoteDestroyed to the control's destroy handlers.
    gone->OnDestroy += NoteDestroyed;
    EXPECT_TRUE(static_cast<CContainerUI*>(root)->Remove(gone));
    EXPECT_FALSE(g_destroyed);  // queued: deleting it now could pull it from under a handler
    // Pumps messages until the handler has run or 2000 passes.
    platform::PumpUntil([] { return g_destroyed; }, 2000);
    EXPECT_TRUE(g_destroyed);
    // The child is gone from the tree as well.
    EXPECT_EQ(host.Find("gone"), nullptr);
}

TEST(ImageAttribute, FailedLoadIsNotRetriedUntilTheStringChanges) {
    CUIPaintManager::ResetSharedArchiveForTests();
    // Only ok.png, a 2 x 2 opaque black image, exists in the archive.
    static std::string zip = ziptest::Build({{"ok.png", ziptest::Png(2, 2, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000})}});
    CUIPaintManager::UseArchiveInMemory((const unsigned char*)zip.data(), (unsigned)zip.size());
    CUIPaintManager pm;
    CImageAttribute a;
    a.SetImage("file='missing.png'");
    // missing.png is not in the archive, so the load fails.
    EXPECT_FALSE(a.LoadImage(&pm));
    EXPECT_FALSE(a.IsValid());
    a.SetImage("file='missing.png'");
    EXPECT_FALSE(a.IsValid());  // the same string: still failed, not retried
    // A different string resets the attribute and allows a new load.
    a.SetImage("file='ok.png' source='0,0,10,10'");
    EXPECT_TRUE(a.LoadImage(&pm));
    // The 10 x 10 source is cut to the 2 x 2 image, so right becomes 2.
    EXPECT_EQ(a.m_rcSource.right, 2);  // clamped to the image
    const TImageInfo* info = a.m_imageInfo;
    a.SetImage("file='ok.png' source='0,0,10,10'");
    EXPECT_EQ(a.m_imageInfo, info);  // the same string keeps the loaded image
    CUIPaintManager::ResetSharedArchiveForTests();
}

TEST(RenderEngine, AdjustColorShiftsHueSaturationAndLightness) {
    // Bytes in the order of a GDI colour: the lowest is red.
    struct Case {
        DWORD in;
        short h, s, l;
        DWORD out;
    } cases[] = {
        {0xFF0000FF, 180, 100, 100, 0xFF0000FF},  // neutral: unchanged
        {0xFF0000FF, 300, 100, 100, 0xFF00FF00},  // red + 120 degrees: green
        {0x800000FF, 60, 100, 100, 0x80FF0000},   // red - 120 degrees: blue; alpha kept
        {0xFF0000FF, 180, 0, 100, 0xFF7F7F7F},    // no saturation: grey
        {0xFF0000FF, 180, 100, 50, 0xFF00007F},   // half the lightness
    };
    // Each case runs on its own, and the failure message prints the input colour in hex with the
    // hue.
    for (const Case& c : cases)
        EXPECT_EQ(CRenderEngine::AdjustColor(c.in, c.h, c.s, c.l), c.out) << std::hex << c.in << " " << c.h;
}
