// Windows and messages: lifecycle order, posting, timers, capture, hover and leave,
// keys and the key filter, modal loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/App.h"
#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "platform/Input.h"
#include "platform/CommonDialogs.h"
#include "platform/Services.h"
#include "platform/Wnd.h"

// Lets gtest print a CRect in a failed expectation.
void PrintTo(const CRect& r, std::ostream* os);  // DrawingTest.cpp

namespace {

// Records the messages it cares about, in order.
class Recorder : public CWnd {
public:
    // One entry per recorded message, in arrival order; params holds that message's wParam and
    // lParam at the same index.
    std::vector<UINT> log;
    std::vector<std::pair<WPARAM, LPARAM>> params;
    bool paintWithDC = true;
    // Logs the messages listed below and still hands them to the default procedure, so recording
    // does not change how the window behaves.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_NCCREATE:
            case WM_CREATE:
            case WM_SIZE:
            case WM_PAINT:
            case WM_DESTROY:
            case WM_NCDESTROY:
            case WM_SHOWWINDOW:
            case WM_TIMER:
            case WM_MOUSEMOVE:
            case WM_LBUTTONDOWN:
            case WM_LBUTTONUP:
            case WM_MOUSEHOVER:
            case WM_MOUSELEAVE:
            case WM_CAPTURECHANGED:
            case WM_KEYDOWN:
            case WM_KEYUP:
            case WM_CHAR:
            case WM_ERASEBKGND:
            case WM_SETFOCUS:
            case WM_KILLFOCUS:
                log.push_back(msg);
                params.emplace_back(wp, lp);
                break;
            default:
                // Messages from WM_USER up are logged and answered here with twice their wParam,
                // never reaching the default procedure: a send with wParam 21 returns 42.
                if (msg >= WM_USER) {
                    log.push_back(msg);
                    params.emplace_back(wp, lp);
                    return (LRESULT)wp * 2;
                }
        }
        return CWnd::WindowProc(msg, wp, lp);
    }
    size_t Count(UINT msg) const { return (size_t)std::count(log.begin(), log.end(), msg); }
    // Gives the first occurrence only, or -1 when the message was never seen.
    int IndexOf(UINT msg) const {
        auto it = std::find(log.begin(), log.end(), msg);
        return it == log.end() ? -1 : int(it - log.begin());
    }
};

CRect Rc(int w, int h) {
    return CRect(0, 0, w, h);
}

// Creation, first sizing, showing and the first paint must arrive in that order, and destroying a
// parent must tear down its children inside its own destruction.
TEST(WindowLifecycle, CreateSizeShowPaintDestroyInOrder) {
    auto* w = new Recorder;
    ASSERT_TRUE(w->CreateEx(0, nullptr, "t", WS_POPUP | WS_VISIBLE, Rc(120, 80), nullptr, 0));
    // The first paint comes from the event loop, not from CreateEx, so the loop is pumped until
    // one arrives or 2000 ms pass.
    platform::PumpUntil([&] { return w->Count(WM_PAINT) > 0; }, 2000);
    ASSERT_GE(w->log.size(), 5u);
    EXPECT_EQ(w->log[0], (UINT)WM_NCCREATE);
    EXPECT_EQ(w->log[1], (UINT)WM_CREATE);
    EXPECT_LT(w->IndexOf(WM_CREATE), w->IndexOf(WM_SIZE));
    EXPECT_LT(w->IndexOf(WM_SIZE), w->IndexOf(WM_SHOWWINDOW));
    EXPECT_LT(w->IndexOf(WM_SHOWWINDOW), w->IndexOf(WM_PAINT));
    // the first WM_SIZE carries the client size
    auto sizeIt = w->params[w->IndexOf(WM_SIZE)];
    // The low word is the client width and the high word the client height, both equal to the 120
    // x 80 rectangle passed to CreateEx.
    EXPECT_EQ(LOWORD(sizeIt.second), 120);
    EXPECT_EQ(HIWORD(sizeIt.second), 80);
    // the default paint erased the background
    EXPECT_LT(w->IndexOf(WM_PAINT), w->IndexOf(WM_ERASEBKGND));

    // a child is destroyed between its parent's WM_DESTROY and WM_NCDESTROY
    std::vector<std::string> order;
    struct Child : CWnd {
        std::vector<std::string>* order;
        void OnDestroy() override { order->push_back("child destroy"); }
        void OnNcDestroy() override { order->push_back("child ncdestroy"); }
    } child;
    child.order = &order;
    // The child starts under w with id 5, which is how GetDlgItem finds it below.
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, Rc(10, 10), w, 5));
    EXPECT_EQ(w->GetDlgItem(5), &child);
    struct Parent : Recorder {
        std::vector<std::string>* order;
        void OnDestroy() override { order->push_back("parent destroy"); }
        void OnNcDestroy() override { order->push_back("parent ncdestroy"); }
    };
    Parent p;
    p.order = &order;
    ASSERT_TRUE(p.CreateEx(0, nullptr, "", WS_POPUP, Rc(50, 50), nullptr, 0));
    // SetParent moves the child under p and returns its previous parent, w.
    ASSERT_TRUE(child.SetParent(&p) == w);
    HWND ph = p.m_hWnd, ch = child.m_hWnd;
    // Destroying p must reach the child between p's two destroy notifications, so the recorded
    // order interleaves the two windows.
    p.DestroyWindow();
    EXPECT_EQ(order, (std::vector<std::string>{"parent destroy", "child destroy", "child ncdestroy",
                                               "parent ncdestroy"}));
    EXPECT_FALSE(IsWindow(ph));
    EXPECT_FALSE(IsWindow(ch));
    // The child object outlives its window, and its handle is cleared when the window goes.
    EXPECT_EQ(child.m_hWnd, nullptr);
    // w came from new, so its window is destroyed before the object is deleted.
    w->DestroyWindow();
    delete w;
}

// A second DestroyWindow during the first, from the window's own OnDestroy or from a child's, must
// not repeat any notification: each counter ends at 1.
TEST(WindowLifecycle, DestroyingAgainDuringDestructionSendsNothingTwice) {
    // the window's own WM_DESTROY and a child's both destroy it again
    struct Counted : CWnd {
        int destroys = 0, ncdestroys = 0, post = 0;
        void OnDestroy() override {
            ++destroys;
            // Refused because the window is already being destroyed.
            EXPECT_FALSE(DestroyWindow());
        }
        void OnNcDestroy() override { ++ncdestroys; }
        void PostNcDestroy() override { ++post; }
    } w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "", WS_POPUP, Rc(40, 40), nullptr, 0));
    struct Child : CWnd {
        // Reaches the parent again from inside the parent's destruction, since children are
        // destroyed within it.
        void OnDestroy() override { GetParent()->DestroyWindow(); }
    } child;
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD, Rc(10, 10), &w, 1));
    HWND h = w.m_hWnd;
    EXPECT_TRUE(w.DestroyWindow());
    EXPECT_EQ(w.destroys, 1);
    EXPECT_EQ(w.ncdestroys, 1);
    EXPECT_EQ(w.post, 1);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(child.m_hWnd, nullptr);
    // the window can be made again afterwards
    ASSERT_TRUE(w.CreateEx(0, nullptr, "", WS_POPUP, Rc(40, 40), nullptr, 0));
    EXPECT_TRUE(w.DestroyWindow());
    EXPECT_EQ(w.destroys, 2);

    // an owner that deletes its popup when told the popup is going away
    struct Owner : CWnd {
        CWnd* popup = nullptr;
        LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
            if (msg == WM_USER + 9) {
                delete popup;
                popup = nullptr;
                return 0;
            }
            return CWnd::WindowProc(msg, wp, lp);
        }
    } owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "", WS_POPUP, Rc(40, 40), nullptr, 0));
    struct Popup : CWnd {
        // SendMessage is synchronous, so the owner deletes this object before OnDestroy returns;
        // the test expects the destruction to complete all the same.
        void OnDestroy() override { GetParent()->SendMessage(WM_USER + 9); }
    };
    auto* popup = new Popup;
    owner.popup = popup;
    ASSERT_TRUE(popup->Create(nullptr, "", WS_CHILD, Rc(10, 10), &owner, 2));
    auto* grandchild = new CWnd;
    // A grandchild, to check that a window's children are destroyed with it even when that
    // window's object has been deleted.
    ASSERT_TRUE(grandchild->Create(nullptr, "", WS_CHILD, Rc(5, 5), popup, 3));
    HWND ph = popup->m_hWnd, gh = grandchild->m_hWnd;
    popup->DestroyWindow();
    EXPECT_EQ(owner.popup, nullptr);
    EXPECT_FALSE(IsWindow(ph));
    EXPECT_FALSE(IsWindow(gh));  // its children go with it
    EXPECT_EQ(owner.GetDlgItem(2), nullptr);
    // The handle of a destroyed window takes no more posts.
    EXPECT_FALSE(::PostMessage(ph, WM_USER, 0, 0));
    // Drains anything still queued, so a stray message for the dead handle is dispatched here.
    platform::ProcessPendingEvents();
    // Only the grandchild's window went with the popup; its object was allocated here and is
    // deleted here.
    delete grandchild;
}

// A rectangle invalidated inside OnPaint must not be swallowed by the paint that is running; the
// next paint handles it.
TEST(WindowPainting, InvalidatingWhilePaintingIsPaintedNext) {
    struct Animated : CWnd {
        std::vector<CRect> updates;
        void OnPaint() override {
            CPaintDC dc(this);
            updates.push_back(CRect(dc.m_ps.rcPaint));
            // Only the first paint invalidates, so exactly two paints happen: the whole 40 x 40
            // client first, then 5,6 to 15,16.
            if (updates.size() == 1) {
                CRect next(5, 6, 15, 16);
                InvalidateRect(&next, FALSE);
            }
        }
    } w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, Rc(40, 40), nullptr, 0));
    platform::PumpUntil([&] { return w.updates.size() >= 2; }, 2000);
    ASSERT_EQ(w.updates.size(), 2u);
    EXPECT_EQ(w.updates[0], Rc(40, 40));
    EXPECT_EQ(w.updates[1], CRect(5, 6, 15, 16));
    CRect rc;
    // Both paints validated what they painted, so nothing is left.
    EXPECT_FALSE(w.GetUpdateRect(&rc));
    // a handler that paints nothing validates all the same
    struct Idle : CWnd {
        int paints = 0;
        // Paints without a CPaintDC; the test expects the region to be validated anyway, or the
        // update rectangle below would still be set.
        void OnPaint() override { ++paints; }
    } idle;
    ASSERT_TRUE(idle.CreateEx(0, nullptr, "", WS_POPUP, Rc(20, 20), nullptr, 0));
    // UpdateWindow paints synchronously, so the count is checked with no pumping.
    idle.UpdateWindow();
    EXPECT_EQ(idle.paints, 1);
    EXPECT_FALSE(idle.GetUpdateRect(&rc));
    // the same while hidden: the next UpdateWindow paints what was invalidated meanwhile
    w.ShowWindow(SW_HIDE);
    // Clearing the list makes the next paint count as the first again, so that paint invalidates
    // 5,6,15,16 once more.
    w.updates.clear();
    w.Invalidate(FALSE);
    // One UpdateWindow runs one paint. It paints the whole client while the window is hidden, and
    // the rectangle invalidated during that paint stays pending.
    w.UpdateWindow();
    ASSERT_EQ(w.updates.size(), 1u);
    EXPECT_TRUE(w.GetUpdateRect(&rc));
    EXPECT_EQ(rc, CRect(5, 6, 15, 16));
    // The second call paints just that rectangle.
    w.UpdateWindow();
    ASSERT_EQ(w.updates.size(), 2u);
    EXPECT_EQ(w.updates[1], CRect(5, 6, 15, 16));
}

// A paint shows only what its update region covers, and shows it whole: after partial
// updates (invalidated rectangles far apart, lines drawn through a client DC as a crosshair
// is) the screen holds what a full copy of the back buffer shows, in a child window placed
// inside its parent as well as in a top-level one.
TEST(WindowPainting, PartialUpdatesShowWhatAFullRepaintShows) {
    // Each paint uses a new fill colour: RGB(20, 225, 90) on the first and RGB(40, 195, 90) on the
    // second. So a pixel tells which paint last reached the screen.
    struct Tinted : CWnd {
        int paints = 0;
        void OnPaint() override {
            CPaintDC dc(this);
            ++paints;
            CRect rc;
            GetClientRect(&rc);
            // each paint its own colour, with a diagonal and a label over it
            dc.FillSolidRect(&rc, RGB(20 * paints, 255 - 30 * paints, 90));
            dc.MoveTo(0, 0);
            dc.LineTo(rc.right, rc.bottom);
            dc.SetBkMode(TRANSPARENT);
            dc.TextOut(12, 40, "600519 " + std::to_string(paints));
        }
    };
    // What is on screen now, for comparison with the window's own back buffer.
    auto shown = [](CWnd& w) {
        CBitmap bmp;
        EXPECT_TRUE(platform::CaptureShownWindow(&w, bmp));
        return bmp;
    };
    auto same = [](CBitmap& a, CBitmap& b) {
        const CSize size = a.GetSize();
        if (size != b.GetSize()) return false;
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
        return true;
    };
    // Hosting the child at 30,20 makes its screen position differ from its client origin, unlike
    // the top-level window at 400,0.
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, Rc(320, 240), nullptr, 0));
    Tinted top, child;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(400, 0, 600, 150),
                             nullptr, 0));
    ASSERT_TRUE(child.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(30, 20, 230, 170),
                               &host, 0));
    for (Tinted* w : {&top, &child}) {
        platform::PumpUntil([&] { return w->paints >= 1; }, 2000);
        // (150, 10) lies outside both rectangles below and off the crosshair at x 100 and y 75. It
        // is also off the diagonal, which passes x 150 at y 112, so it must keep the first paint's
        // colour.
        const COLORREF first = shown(*w).GetPixel(150, 10);
        // The two rectangles sit at opposite corners; a paint that covered their bounding box
        // would repaint (150, 10) and fail the check below.
        CRect a(2, 3, 22, 13), b(170, 120, 195, 145);
        w->InvalidateRect(&a, FALSE);
        w->InvalidateRect(&b, FALSE);
        {
            // R2_NOT inverts whatever lies under the lines, so they change every pixel they cross
            // whatever the fill.
            CClientDC dc(w);  // a crosshair's two lines, outside any paint
            dc.SetROP2(R2_NOT);
            dc.MoveTo(100, 0);
            dc.LineTo(100, 150);
            dc.MoveTo(0, 75);
            dc.LineTo(200, 75);
        }
        const int before = w->paints;
        platform::ProcessPendingEvents();
        // Both invalidated rectangles are handled by a single paint.
        EXPECT_EQ(w->paints, before + 1);
        CBitmap partial = shown(*w);
        // the update reached the screen where it was, and nothing else was painted anew
        EXPECT_NE(partial.GetPixel(5, 5), first);
        EXPECT_NE(partial.GetPixel(180, 130), first);
        EXPECT_EQ(partial.GetPixel(150, 10), first);
        EXPECT_NE(partial.GetPixel(100, 10), first);  // the vertical line
        CBitmap full;
        ASSERT_TRUE(platform::CaptureWindow(w, full));  // the back buffer copied whole
        // The two are equal only if the crosshair lines went into the back buffer too and the
        // second paint changed it only inside the two rectangles.
        EXPECT_TRUE(same(partial, full));
    }
}

TEST(WindowLifecycle, CreateFailsWhenOnCreateRefuses) {
    struct Refuse : CWnd {
        // Returning -1 from OnCreate makes CreateEx fail and leaves no handle.
        int OnCreate(LPCREATESTRUCT) override { return -1; }
    } w;
    EXPECT_FALSE(w.CreateEx(0, nullptr, "", WS_POPUP, Rc(10, 10), nullptr, 0));
    EXPECT_EQ(w.m_hWnd, nullptr);
    // a child without a parent is refused too
    CWnd orphan;
    EXPECT_FALSE(orphan.Create(nullptr, "", WS_CHILD, Rc(10, 10), nullptr, 0));
}

TEST(WindowMessages, SendReturnsResultAndPostArrivesInOrder) {
    Recorder w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "", WS_POPUP, Rc(10, 10), nullptr, 0));
    w.log.clear();
    // Recorder answers user messages with twice their wParam: 21 gives 42.
    EXPECT_EQ(w.SendMessage(WM_USER + 1, 21, 0), 42);
    EXPECT_TRUE(w.PostMessage(WM_USER + 2, 1, 0));
    EXPECT_TRUE(w.PostMessage(WM_USER + 3, 2, 0));
    // Posted messages wait for the loop, while the send above was delivered at once.
    EXPECT_EQ(w.Count(WM_USER + 2), 0u);  // not before the loop runs
    platform::PumpUntil([&] { return w.Count(WM_USER + 3) == 1; }, 2000);
    // The send is logged first because it ran synchronously; the posts follow in the order they
    // were made.
    EXPECT_EQ(w.log, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
}

TEST(WindowMessages, PostFromOtherThreadsArrivesOnTheUiThread) {
    struct Counter : CWnd {
        // Counted atomically; offThread records any delivery on a thread other than the one that
        // made the window.
        std::atomic<int> n{0};
        bool offThread = false;
        // Set at construction, which runs on the test's own thread, the one that pumps messages.
        std::thread::id ui = std::this_thread::get_id();
        LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
            if (msg == WM_USER + 7) {
                if (std::this_thread::get_id() != ui) offThread = true;
                ++n;
                return 0;
            }
            return CWnd::WindowProc(msg, wp, lp);
        }
    } w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "", WS_POPUP, Rc(10, 10), nullptr, 0));
    HWND h = w.m_hWnd;
    std::vector<std::thread> threads;
    // Four threads post 250 messages each, 1000 in all.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([h] {
            for (int i = 0; i < 250; ++i) ::PostMessage(h, WM_USER + 7, i, 0);
        });
    // a blocking send from another thread is answered by the UI thread
    std::atomic<LRESULT> sent{-1};
    // Blocks in another thread until the pumping thread answers. -1 marks "not answered yet", and
    // an empty title gives a length of 0.
    std::thread sender([h, &sent] { sent = ::SendMessage(h, WM_GETTEXTLENGTH, 0, 0); });
    platform::PumpUntil([&] { return w.n == 1000 && sent != -1; }, 5000);
    // Joined only after pumping: the sender blocks until the UI thread processes its message, so
    // joining first would wait forever.
    for (auto& t : threads) t.join();
    sender.join();
    EXPECT_EQ(w.n, 1000);
    EXPECT_EQ(sent, 0);
    EXPECT_FALSE(w.offThread);
}

TEST(WindowMessages, PostingToADestroyedWindowIsRefusedOrDropped) {
    auto* w = new Recorder;
    ASSERT_TRUE(w->CreateEx(0, nullptr, "", WS_POPUP, Rc(10, 10), nullptr, 0));
    HWND h = w->m_hWnd;
    // queued before the window goes: dropped on arrival, never delivered to freed memory
    EXPECT_TRUE(::PostMessage(h, WM_USER + 1, 0, 0));
    w->DestroyWindow();
    // The object is freed right after its window, while the earlier post is still queued.
    delete w;
    EXPECT_FALSE(::PostMessage(h, WM_USER + 1, 0, 0));
    // A send to the dead handle reaches nothing and returns 0.
    EXPECT_EQ(::SendMessage(h, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(CWnd::FromHandle(h), nullptr);
    // Refused from another thread as well.
    std::thread t([h] { EXPECT_FALSE(::PostMessage(h, WM_USER + 1, 0, 0)); });
    t.join();
    // Runs the queue now, so the earlier post is reached while its handle is dead.
    platform::ProcessPendingEvents();
    // a new window never gets the old handle
    Recorder again;
    ASSERT_TRUE(again.CreateEx(0, nullptr, "", WS_POPUP, Rc(10, 10), nullptr, 0));
    EXPECT_NE(again.m_hWnd, h);
}

// Id 0 is a usable timer id here, and setting an id that is already running restarts it.
TEST(WindowTimers, IdsIncludingZeroFireRestartAndStop) {
    struct T : CWnd {
        std::vector<UINT_PTR> fired;
        void OnTimer(UINT_PTR id) override {
            fired.push_back(id);
            // The third firing of id 0 kills it from inside its own handler, which must stop any
            // further firing.
            if (id == 0 && std::count(fired.begin(), fired.end(), 0u) == 3) KillTimer(0);
        }
    } w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "", WS_POPUP, Rc(10, 10), nullptr, 0));
    // A nonzero return means the timer was set, even for id 0.
    EXPECT_NE(w.SetTimer(0, 5), 0u);
    EXPECT_NE(w.SetTimer(7, 5), 0u);
    EXPECT_NE(w.SetTimer(7, 5), 0u);  // the same id again restarts, it does not add a timer
    platform::PumpUntil(
        [&] {
            // Both timers run every 5 ms. Waiting for three firings of id 7 also gives id 0 the
            // chance to fire a fourth time if its kill did not hold.
            return std::count(w.fired.begin(), w.fired.end(), 7u) >= 3 &&
                   std::count(w.fired.begin(), w.fired.end(), 0u) >= 3;
        },
        5000);
    EXPECT_EQ(std::count(w.fired.begin(), w.fired.end(), 0u), 3);  // killed from its own handler
    EXPECT_TRUE(w.KillTimer(7));
    // A second kill of the same id fails because none is left.
    EXPECT_FALSE(w.KillTimer(7));
    // Already killed by its own handler.
    EXPECT_FALSE(w.KillTimer(0));
    size_t n = w.fired.size();
    // A predicate that is never true just pumps for 50 ms, long enough for a stray 5 ms timer to
    // fire several times.
    platform::PumpUntil([] { return false; }, 50);
    EXPECT_EQ(w.fired.size(), n);
}

// a covers screen x 0..100 and b covers x 200..300, both at the top of the screen.
TEST(WindowInput, CaptureRedirectsMouseAndHoverLeaveAreTracked) {
    Recorder a, b;
    ASSERT_TRUE(
        a.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    ASSERT_TRUE(
        b.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(200, 0, 300, 100), nullptr, 0));
    // Delivers creation and show messages first, so the cleared logs below hold only the injected
    // input.
    platform::ProcessPendingEvents();
    a.log.clear();
    a.params.clear();
    b.log.clear();
    b.params.clear();
    platform::InjectMouse(&a, WM_LBUTTONDOWN, 10, 10);
    a.SetCapture();
    EXPECT_EQ(CWnd::GetCapture(), &a);
    // moving over b while a holds the capture reaches a, in a's coordinates
    platform::InjectMouse(&b, WM_MOUSEMOVE, 5, 6, MK_LBUTTON);
    EXPECT_EQ(b.Count(WM_MOUSEMOVE), 0u);
    ASSERT_EQ(a.Count(WM_MOUSEMOVE), 1u);
    auto lp = a.params[a.IndexOf(WM_MOUSEMOVE)].second;
    EXPECT_EQ(GET_X_LPARAM(lp), 205);
    EXPECT_EQ(GET_Y_LPARAM(lp), 6);
    EXPECT_EQ(a.params[a.IndexOf(WM_MOUSEMOVE)].first & MK_LBUTTON, (WPARAM)MK_LBUTTON);
    // The button-up also goes to the window holding the capture.
    platform::InjectMouse(&b, WM_LBUTTONUP, 5, 6);
    EXPECT_EQ(a.Count(WM_LBUTTONUP), 1u);
    ReleaseCapture();
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // Releasing the capture tells the window that lost it.
    EXPECT_EQ(a.Count(WM_CAPTURECHANGED), 1u);
    platform::InjectMouse(&b, WM_MOUSEMOVE, 5, 6);
    // With no capture, b receives its own moves again.
    EXPECT_EQ(b.Count(WM_MOUSEMOVE), 1u);

    // hover after the pointer rests, leave when it goes; each once per request
    a.log.clear();
    a.params.clear();
    platform::InjectMouse(&a, WM_MOUSEMOVE, 30, 40);
    // Asks for a hover after 10 ms of rest, and for a leave, both for a.
    TRACKMOUSEEVENT tme{sizeof(tme), TME_HOVER | TME_LEAVE, a.m_hWnd, 10};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    platform::PumpUntil([&] { return a.Count(WM_MOUSEHOVER) > 0; }, 2000);
    ASSERT_EQ(a.Count(WM_MOUSEHOVER), 1u);
    // The hover reports the client point where the pointer rests, the (30, 40) of the last move.
    EXPECT_EQ(a.params[a.IndexOf(WM_MOUSEHOVER)].second, MAKELPARAM(30, 40));
    // Waiting another 40 ms, four hover times, shows the hover is not repeated without a new
    // request.
    platform::PumpUntil([] { return false; }, 40);
    EXPECT_EQ(a.Count(WM_MOUSEHOVER), 1u);
    platform::InjectMouseLeave(&a);
    // The second leave has no request left to answer.
    platform::InjectMouseLeave(&a);
    EXPECT_EQ(a.Count(WM_MOUSELEAVE), 1u);
    // asking for leave while the pointer is away reports it straight away
    ASSERT_TRUE(TrackMouseEvent(&tme));
    platform::PumpUntil([&] { return a.Count(WM_MOUSELEAVE) == 2; }, 2000);
    EXPECT_EQ(a.Count(WM_MOUSELEAVE), 2u);
}

TEST(WindowInput, KeyRepeatModifiersCharsAndTheKeyFilter) {
    Recorder w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, Rc(50, 50), nullptr, 0));
    // Injected keys with no target go to the focused window.
    w.SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), &w);
    w.log.clear();
    w.params.clear();
    // The arguments are the key, the text it types, the modifier flags and whether it repeats a
    // held key.
    platform::InjectKey(VK_DOWN, {}, 0, false);
    platform::InjectKey(VK_DOWN, {}, 0, true);
    ASSERT_EQ(w.Count(WM_KEYDOWN), 2u);
    // The lParams of the two keydowns, in order, picked out of the log.
    std::vector<LPARAM> downs;
    for (size_t i = 0; i < w.log.size(); ++i)
        if (w.log[i] == WM_KEYDOWN) downs.push_back(w.params[i].second);
    EXPECT_EQ(LOWORD(downs[0]), 1);      // repeat count
    EXPECT_EQ((downs[0] >> 30) & 1, 0);  // first press
    EXPECT_EQ((downs[1] >> 30) & 1, 1);  // held down
    EXPECT_EQ(w.Count(WM_CHAR), 0u);     // arrows type nothing

    // typed text arrives as WM_CHAR after the key, one code point each
    w.log.clear();
    w.params.clear();
    // The text argument is what turns into WM_CHAR; the arrows above had none.
    platform::InjectKey('A', "A", MK_SHIFT);
    ASSERT_EQ(w.Count(WM_CHAR), 1u);
    EXPECT_EQ(w.params[w.IndexOf(WM_CHAR)].first, (WPARAM)'A');
    EXPECT_LT(w.IndexOf(WM_KEYDOWN), w.IndexOf(WM_CHAR));
    // A multi-byte UTF-8 character arrives as one WM_CHAR carrying its code point.
    platform::InjectText("中");
    EXPECT_EQ(w.params.back().first, (WPARAM)0x4E2D);

    // Shift is down as far as the handler is concerned
    struct ShiftSeen : CWnd {
        bool shift = false;
        // GetKeyState sets the high bit, making the value negative, for a key that is down.
        void OnKeyDown(UINT, UINT, UINT) override { shift = GetKeyState(VK_SHIFT) < 0; }
    } s;
    ASSERT_TRUE(s.CreateEx(0, nullptr, "", WS_POPUP, Rc(10, 10), nullptr, 0));
    platform::InjectKey(VK_F1, {}, MK_SHIFT, false, &s);
    EXPECT_TRUE(s.shift);

    // the application filter sees the key first and can eat it
    std::vector<WPARAM> seen;
    // Records every keydown it sees and eats F5 by returning true; the cookie removes the filter
    // later.
    int cookie = platform::AddKeyFilter([&](MSG& m) {
        if (m.message == WM_KEYDOWN) seen.push_back(m.wParam);
        return m.wParam == VK_F5;
    });
    w.log.clear();
    platform::InjectKey(VK_F5, {}, 0, false, &w);
    platform::InjectKey(VK_F6, {}, 0, false, &w);
    platform::InjectKey(VK_F7, {}, 0, true, &w);  // held down: every repeat is seen
    platform::InjectKey(VK_F7, {}, 0, true, &w);
    // Removed before the checks, so later keys in this test are not filtered.
    platform::RemoveKeyFilter(cookie);
    EXPECT_EQ(seen, (std::vector<WPARAM>{VK_F5, VK_F6, VK_F7, VK_F7}));
    // F5 was eaten, so only F6 and the two F7 repeats reach w.
    EXPECT_EQ(w.Count(WM_KEYDOWN), 3u);

    // pre-translation runs from the target up through its parents
    struct Eater : CWnd {
        // Eats Escape in any message that passes through it, including those aimed at its
        // children.
        BOOL PreTranslateMessage(MSG* m) override {
            return m->message == WM_KEYDOWN && m->wParam == VK_ESCAPE;
        }
    } parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP, Rc(40, 40), nullptr, 0));
    Recorder child;
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, Rc(10, 10), &parent, 1));
    // Pre-translation starts at the child and reaches the parent, which eats Escape; the space
    // goes through.
    platform::InjectKey(VK_ESCAPE, {}, 0, false, &child);
    platform::InjectKey(VK_SPACE, " ", 0, false, &child);
    EXPECT_EQ(child.Count(WM_KEYDOWN), 1u);
    EXPECT_EQ(child.params[child.IndexOf(WM_KEYDOWN)].first, (WPARAM)VK_SPACE);
}

// The system hands each key to the window's focused widget, making its events in one place:
// once a child gave the focus to its parent, the next key is the parent's to pre-translate,
// though its event lies where the child's last one did (not a key the child ignored).
TEST(WindowInput, AKeyAfterAChildGaveTheFocusToItsParentIsTheParents) {
    // Logs each keydown it pre-translates and eats none.
    struct Parent : Recorder {
        std::vector<WPARAM> pre;
        BOOL PreTranslateMessage(MSG* m) override {
            if (m->message == WM_KEYDOWN) pre.push_back(m->wParam);
            return FALSE;
        }
    } parent;
    struct Child : Recorder {
        // On Escape it moves the focus to its parent and eats the key, so the parent never
        // pre-translates this Escape.
        BOOL PreTranslateMessage(MSG* m) override {
            if (m->message != WM_KEYDOWN || m->wParam != VK_ESCAPE) return FALSE;
            GetParent()->SetFocus();
            return TRUE;
        }
    } child;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    ASSERT_TRUE(
        child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 60), &parent, 1));
    parent.SetForegroundWindow();
    // Activation arrives through the event loop, so the loop is pumped until it happens.
    ASSERT_TRUE(platform::PumpUntil([] { return CWnd::GetActiveWindow() != nullptr; }, 2000));
    ASSERT_EQ(CWnd::GetActiveWindow(), &parent);
    child.SetFocus();
    // With the child focused, 'A' passes the child's pre-translation, then the parent's, and then
    // reaches the child.
    ASSERT_TRUE(platform::InjectSystemKey('A', "a"));
    ASSERT_TRUE(platform::InjectSystemKey(VK_ESCAPE, "\x1b"));
    EXPECT_EQ(CWnd::GetFocus(), &parent);
    // The focus is now the parent's, so 'B' and the second Escape are pre-translated by the parent
    // alone and delivered to it: its list reads 'A', 'B', Escape.
    ASSERT_TRUE(platform::InjectSystemKey('B', "b"));
    ASSERT_TRUE(platform::InjectSystemKey(VK_ESCAPE, "\x1b"));
    EXPECT_EQ(parent.pre, (std::vector<WPARAM>{'A', 'B', VK_ESCAPE}));
    EXPECT_EQ(parent.Count(WM_KEYDOWN), 2u);
    EXPECT_EQ(child.Count(WM_KEYDOWN), 1u);  // 'A'; its Escape went no further
}

TEST(WindowInput, SetCursorComesBeforeEachMoveAndTheParentMayAnswerIt) {
    // Sets the hand cursor and claims the message only when take is set; otherwise it leaves
    // WM_SETCURSOR to the default handling.
    struct Parent : CWnd {
        bool take = false;
        BOOL OnSetCursor(CWnd*, UINT hit, UINT msg) override {
            if (!take) return (BOOL)Default();
            ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
            return TRUE;
        }
    } parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    struct Child : Recorder {
        BOOL OnSetCursor(CWnd* w, UINT hit, UINT msg) override {
            EXPECT_EQ(hit, (UINT)HTCLIENT);
            EXPECT_EQ(msg, (UINT)WM_MOUSEMOVE);
            // The base handling offers the message to the parent first; when the parent does not
            // claim it, the arrow ends up set.
            return CWnd::OnSetCursor(w, hit, msg);
        }
        // Records the cursor in effect when the move arrives, which shows WM_SETCURSOR was handled
        // before it.
        void OnMouseMove(UINT, CPoint) override { seenCursor = ::GetCursor(); }
        HCURSOR seenCursor = nullptr;
    } child;
    ASSERT_TRUE(
        child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 60), &parent, 1));
    platform::InjectMouse(&child, WM_MOUSEMOVE, 5, 5);
    EXPECT_EQ(child.seenCursor, ::LoadCursor(nullptr, IDC_ARROW));
    parent.take = true;
    platform::InjectMouse(&child, WM_MOUSEMOVE, 6, 5);
    EXPECT_EQ(child.seenCursor, ::LoadCursor(nullptr, IDC_HAND));
    // The two handles differ, so one cursor could not satisfy both expectations above.
    EXPECT_NE(::LoadCursor(nullptr, IDC_HAND), ::LoadCursor(nullptr, IDC_ARROW));
    EXPECT_EQ(::LoadCursor(nullptr, 4242), nullptr);  // no such cursor resource
}

TEST(WindowModal, LoopsNestAndEndByPostedMessages) {
    struct Modal : CWnd {
        // Ends its own loop, with the message's wParam as the result.
        LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
            if (msg == WM_USER + 9) {
                EndModalLoop((int)wp);
                return 0;
            }
            return CWnd::WindowProc(msg, wp, lp);
        }
    } outer, inner;
    ASSERT_TRUE(outer.CreateEx(0, nullptr, "", WS_POPUP, Rc(10, 10), nullptr, 0));
    ASSERT_TRUE(inner.CreateEx(0, nullptr, "", WS_POPUP, Rc(10, 10), nullptr, 0));
    int innerResult = 0;
    std::thread poster;
    // Runs fn from a timer, that is, from inside whichever loop is pumping then, so inner's loop
    // starts nested in outer's.
    struct Starter : CWnd {
        std::function<void()> fn;
        void OnTimer(UINT_PTR id) override {
            KillTimer(id);
            fn();
        }
    } starter;
    ASSERT_TRUE(starter.CreateEx(0, nullptr, "", WS_POPUP, Rc(10, 10), nullptr, 0));
    starter.fn = [&] {
        HWND o = outer.m_hWnd, i = inner.m_hWnd;
        // from another thread: end the inner loop, then the outer one
        poster = std::thread([o, i] {
            ::PostMessage(i, WM_USER + 9, 11, 0);
            ::PostMessage(o, WM_USER + 9, 22, 0);
        });
        innerResult = inner.RunModalLoop();
    };
    // Fires within the outer loop started below.
    starter.SetTimer(1, 1);
    int outerResult = outer.RunModalLoop();
    // The poster was started inside fn and is joined once both loops are done.
    poster.join();
    EXPECT_EQ(innerResult, 11);
    EXPECT_EQ(outerResult, 22);

    // two loops on one window, which is destroyed inside the inner one: both end
    Modal twice;
    ASSERT_TRUE(twice.CreateEx(0, nullptr, "", WS_POPUP, Rc(10, 10), nullptr, 0));
    int nested = 0;
    starter.fn = [&] {
        // Posted before the nested loop starts, so the close is dispatched inside it and destroys
        // the window with both loops still running.
        twice.PostMessage(WM_CLOSE);
        nested = twice.RunModalLoop();
    };
    starter.SetTimer(1, 1);
    // A loop whose window is destroyed ends with -1, and so does the loop nested in it.
    EXPECT_EQ(twice.RunModalLoop(), -1);
    EXPECT_EQ(nested, -1);
    EXPECT_EQ(twice.m_hWnd, nullptr);
}

// Everything modal that runs ends as cancelled, innermost first: a message box of the
// toolkit's shown from a dialog, the dialog, and a plain window's loop under it. A call with
// nothing running says so.
TEST(WindowModal, CancelModalLoopsEndsEveryRunningLoopAsCancelled) {
    // With both hooks cleared, the box is the toolkit's own and runs its own loop.
    SetMessageBoxHook(nullptr);
    SetMessageBoxRequestHook(nullptr);
    // Nothing modal is running yet.
    EXPECT_FALSE(platform::CancelModalLoops());
    struct Timed : CWnd {
        std::function<void()> fn;
        void OnTimer(UINT_PTR id) override {
            KillTimer(id);
            if (fn) fn();
        }
    };
    struct Dlg : CDialog {
        int boxAnswer = 0;
        BOOL OnInitDialog() override {
            SetTimer(1, 1);
            return TRUE;
        }
        void OnTimer(UINT_PTR id) override {
            KillTimer(id);
            // Shown from the dialog's timer, so the box runs inside the dialog's loop, which runs
            // inside outer's. boxAnswer stays 0 until the box returns.
            boxAnswer = ::MessageBox(m_hWnd, "内容", "提示", MB_OKCANCEL);
        }
    } dlg;
    // outer hosts the bottom loop and trigger cancels; guard ends outer after 10 s if cancelling
    // does nothing.
    Timed outer, trigger, guard;
    ASSERT_TRUE(outer.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, Rc(100, 100), nullptr, 0));
    ASSERT_TRUE(trigger.CreateEx(0, nullptr, "", WS_POPUP, Rc(10, 10), nullptr, 0));
    ASSERT_TRUE(guard.CreateEx(0, nullptr, "", WS_POPUP, Rc(10, 10), nullptr, 0));
    dlg.m_pParentWnd = &outer;
    bool cancelled = false, boxWasUp = false;
    int dialogAnswer = 0;
    bool boxShown = false;
    // Notes when the box's text is shown, to prove the box was up at the cancel.
    platform::SetShownTextWatch([&](const std::string& text) { boxShown |= text == "内容"; });
    trigger.fn = [&] {
        // True only if the box is showing and has not returned yet.
        boxWasUp = boxShown && dlg.boxAnswer == 0;
        cancelled = platform::CancelModalLoops();
    };
    outer.fn = [&] {
        // 100 ms after the dialog starts, time for its 1 ms timer to raise the box.
        trigger.SetTimer(1, 100);
        dialogAnswer = int(dlg.DoModal());
    };
    guard.fn = [&] { outer.EndModalLoop(99); };  // a hang becomes a failure
    guard.SetTimer(1, 10000);
    outer.SetTimer(1, 1);
    // Starts the chain: outer's loop runs the dialog from a timer, the dialog runs the box, and
    // trigger cancels all three.
    const int outerAnswer = outer.RunModalLoop();
    EXPECT_TRUE(boxWasUp);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(dlg.boxAnswer, IDCANCEL);
    EXPECT_EQ(dialogAnswer, IDCANCEL);
    // The plain window's loop ends with -1 when cancelled, while the box and the dialog give
    // IDCANCEL.
    EXPECT_EQ(outerAnswer, -1);
    // Every loop has ended, so a second cancel finds nothing.
    EXPECT_FALSE(platform::CancelModalLoops());
    platform::SetShownTextWatch(nullptr);
}

TEST(WindowModal, DialogEndsWithTheCommandPostedToIt) {
    struct Dlg : CDialog {
        bool inited = false;
        BOOL OnInitDialog() override {
            inited = true;
            // Posted, not sent, so the command arrives only once the dialog's loop runs.
            PostMessage(WM_COMMAND, IDOK, 0);
            return TRUE;
        }
    } dlg;
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, Rc(100, 100), nullptr, 0));
    Dlg* p = &dlg;
    p->m_pParentWnd = &owner;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(dlg.inited);
    // DoModal destroys the dialog's window before returning.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    // The owner was disabled for the run and is enabled again afterwards.
    EXPECT_TRUE(owner.IsWindowEnabled());

    // Escape reaches the dialog as IDCANCEL
    struct EscDlg : CDialog {
        BOOL OnInitDialog() override {
            // Focuses the dialog so the injected Escape reaches it.
            SetFocus();
            SetTimer(1, 1);
            return TRUE;
        }
        void OnTimer(UINT_PTR) override {
            KillTimer(1);
            platform::InjectKey(VK_ESCAPE, {}, 0, false, this);
        }
    } esc;
    // This dialog runs with no parent set.
    EXPECT_EQ(esc.DoModal(), IDCANCEL);

    // the owner is disabled while the dialog runs, the dialog and its controls are not
    struct Typed : CDialog {
        CEdit edit;
        BOOL dialogEnabled = FALSE, editEnabled = FALSE, ownerEnabled = TRUE;
        std::string text;
        BOOL OnInitDialog() override {
            edit.Create(WS_CHILD | WS_VISIBLE, CRect(5, 5, 100, 25), this, 10);
            SetTimer(1, 1);
            return TRUE;
        }
        void OnTimer(UINT_PTR) override {
            KillTimer(1);
            // Read while the dialog is running, to see which windows are enabled during the run.
            dialogEnabled = IsWindowEnabled();
            editEnabled = edit.IsWindowEnabled();
            ownerEnabled = GetParent()->IsWindowEnabled();
            platform::InjectMouse(&edit, WM_LBUTTONDOWN, 5, 5);
            platform::InjectMouse(&edit, WM_LBUTTONUP, 5, 5);
            edit.SetFocus();
            // Typed into the edit control, which has the focus.
            platform::InjectText("42");
            text = edit.GetWindowText();
            EndDialog(IDOK);
        }
    } typed;
    typed.m_pParentWnd = &owner;
    EXPECT_EQ(typed.DoModal(), IDOK);
    EXPECT_TRUE(typed.dialogEnabled);
    EXPECT_TRUE(typed.editEnabled);
    EXPECT_FALSE(typed.ownerEnabled);
    EXPECT_EQ(typed.text, "42");
    EXPECT_TRUE(owner.IsWindowEnabled());
    // a popup that was disabled on its own stays so through its owner's enable and disable
    CWnd popup;
    // Created disabled; its owner's disable and enable below must not change that.
    ASSERT_TRUE(popup.CreateEx(0, nullptr, "", WS_POPUP | WS_DISABLED, Rc(20, 20), &owner, 0));
    owner.EnableWindow(FALSE);
    owner.EnableWindow(TRUE);
    EXPECT_FALSE(popup.IsWindowEnabled());
}

// The top-level windows from the top one down.
std::vector<CWnd*> TopDown(CWnd* any) {
    std::vector<CWnd*> out;
    // The walk stops after 64 windows at most.
    for (CWnd* w = any->GetWindow(GW_HWNDFIRST); w && out.size() < 64; w = w->GetWindow(GW_HWNDNEXT))
        out.push_back(w);
    return out;
}

// However a window is brought up, the windows it owns stay above it - hidden ones too, so
// that one shown later (a floating panel, say) appears above its owner and not behind it.
TEST(WindowStacking, RaisingAWindowKeepsTheWindowsItOwnsAboveIt) {
    struct Case {
        const char* how;
        std::function<void(CWnd& owner, CWnd& child)> raise;
    };
    const Case cases[] = {
        {"a modal dialog of one of its child windows ends",
         [](CWnd&, CWnd& child) {
             // Posts IDCANCEL from its init, so the dialog ends as soon as its loop runs.
             struct Dlg : CDialog {
                 BOOL OnInitDialog() override {
                     PostMessage(WM_COMMAND, IDCANCEL, 0);
                     return TRUE;
                 }
             } dlg;
             dlg.m_pParentWnd = &child;
             EXPECT_EQ(dlg.DoModal(), IDCANCEL);
         }},
        {"SetForegroundWindow of a child window", [](CWnd&, CWnd& child) { child.SetForegroundWindow(); }},
        {"BringWindowToTop", [](CWnd& owner, CWnd&) { owner.BringWindowToTop(); }},
        {"SetWindowPos", [](CWnd& owner, CWnd&) {
             // A null insert-after handle is HWND_TOP, and with no move, size or activation only
             // the stacking changes.
             owner.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // owner has a child window, two owned popups (hidden and shown), and a popup owned by the
        // hidden one; other is unrelated.
        CWnd owner, child, hidden, shown, nested, other;
        ASSERT_TRUE(owner.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, Rc(300, 200), nullptr, 0));
        ASSERT_TRUE(child.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, Rc(100, 100), &owner, 1));
        ASSERT_TRUE(hidden.CreateEx(0, nullptr, "", WS_POPUP, Rc(60, 60), &owner, 0));
        ASSERT_TRUE(shown.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, Rc(60, 60), &owner, 0));
        ASSERT_TRUE(nested.CreateEx(0, nullptr, "", WS_POPUP, Rc(30, 30), &hidden, 0));
        // the hidden one and what it owns above the shown one; an unrelated window on top
        hidden.BringWindowToTop();
        ASSERT_TRUE(other.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, Rc(50, 50), nullptr, 0));
        // (windows left by other tests lie below these)
        auto top5 = [&owner] {
            std::vector<CWnd*> order = TopDown(&owner);
            order.resize(std::min<size_t>(order.size(), 5));
            return order;
        };
        EXPECT_EQ(top5(), (std::vector<CWnd*>{&other, &nested, &hidden, &shown, &owner}));
        c.raise(owner, child);
        // Raising owner by each of the four means must bring every window it owns above it, hidden
        // and nested ones included, and all of them above other.
        EXPECT_EQ(top5(), (std::vector<CWnd*>{&nested, &hidden, &shown, &owner, &other}));
        // shown later, the hidden one is still above its owner
        hidden.ShowWindow(SW_SHOWNA);
        EXPECT_EQ(hidden.GetWindow(GW_HWNDNEXT), &shown);
        // child is destroyed with owner.
        for (CWnd* w : {&other, &nested, &shown, &hidden, &owner}) w->DestroyWindow();
    }
}

TEST(WindowFrameless, HitTestingStartsSystemMoveOrResize) {
    struct Frameless : CWnd {
        std::vector<WPARAM> nc;
        // The point comes in screen coordinates; the window's client origin is at screen (10, 10).
        LRESULT OnNcHitTest(CPoint pt) override {
            CPoint c = pt;
            ScreenToClient(&c);
            // The top 10 rows count as caption and the rightmost 9 columns of the 100 as a right
            // border; the rest is client.
            if (c.y < 10) return HTCAPTION;
            if (c.x > 90) return HTRIGHT;
            return HTCLIENT;
        }
        LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
            if (msg == WM_NCLBUTTONDOWN) nc.push_back(wp);
            if (msg == WM_LBUTTONDOWN) nc.push_back(0);
            return CWnd::WindowProc(msg, wp, lp);
        }
    } w;
    ASSERT_TRUE(
        w.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(10, 10, 110, 110), nullptr, 0));
    // Client (50, 5) hits the caption, (95, 50) the right border and (50, 50) the client. Only the
    // last arrives as WM_LBUTTONDOWN, logged as 0.
    platform::InjectMouse(&w, WM_LBUTTONDOWN, 50, 5);
    platform::InjectMouse(&w, WM_LBUTTONUP, 50, 5);
    platform::InjectMouse(&w, WM_LBUTTONDOWN, 95, 50);
    platform::InjectMouse(&w, WM_LBUTTONUP, 95, 50);
    platform::InjectMouse(&w, WM_LBUTTONDOWN, 50, 50);
    platform::InjectMouse(&w, WM_LBUTTONUP, 50, 50);
    EXPECT_EQ(w.nc, (std::vector<WPARAM>{HTCAPTION, HTRIGHT, 0}));
    struct Case {
        LRESULT hit;
        int edges;
    };
    // Edges are bit flags: top 1, left 2, right 4, bottom 8. Corners combine them, so top-left is
    // 1 | 2 = 3 and bottom-right 4 | 8 = 12; caption and client resize nothing.
    for (Case c :
         {Case{HTLEFT, 2}, Case{HTTOP, 1}, Case{HTRIGHT, 4}, Case{HTBOTTOM, 8}, Case{HTTOPLEFT, 3},
          Case{HTBOTTOMRIGHT, 12}, Case{HTCAPTION, 0}, Case{HTCLIENT, 0}})
        EXPECT_EQ(HitTestToResizeEdges(c.hit), c.edges) << c.hit;
}

// WM_CONTEXTMENU comes from the default handling of a right button-up: a window that
// handles its button-up itself gets none, one that leaves it to Default() sends it, and a
// child's travels up its parents' default handling to the first that acts on it.
TEST(WindowInput, ContextMenuOnlyForARightButtonUpLeftToTheDefault) {
    struct Menus : CWnd {
        std::vector<std::pair<HWND, CPoint>> seen;
        // Records the window named and the screen point.
        void OnContextMenu(CWnd* wnd, CPoint screen) override {
            seen.emplace_back(wnd ? wnd->m_hWnd : nullptr, screen);
        }
    } top;
    struct Pane : CWnd {
        bool handles = false;
        int ups = 0;
        // Counts its button-ups; only a pane with handles false passes them to Default().
        void OnRButtonUp(UINT flags, CPoint pt) override {
            ++ups;
            if (!handles) Default();
        }
    } handling, leaving, inner;
    handling.handles = true;
    // top sits at screen (100, 100). leaving sits at (100, 0) inside it, so at screen (200, 100),
    // and inner at (50, 50) inside leaving, so at screen (250, 150).
    ASSERT_TRUE(top.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 300), nullptr, 0));
    ASSERT_TRUE(handling.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &top, 1));
    ASSERT_TRUE(leaving.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(100, 0, 300, 200), &top, 2));
    ASSERT_TRUE(inner.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(50, 50, 100, 100), &leaving, 3));
    platform::ProcessPendingEvents();
    auto rightClick = [](CWnd& w, int x, int y) {
        platform::InjectMouse(&w, WM_RBUTTONDOWN, x, y, MK_RBUTTON);
        platform::InjectMouse(&w, WM_RBUTTONUP, x, y);
    };
    rightClick(handling, 10, 20);
    EXPECT_EQ(handling.ups, 1);
    // handling never called Default(), so no context menu was raised.
    EXPECT_TRUE(top.seen.empty());

    rightClick(leaving, 10, 20);
    ASSERT_EQ(top.seen.size(), 1u);
    EXPECT_EQ(top.seen[0].first, leaving.m_hWnd);  // the window clicked, at the screen point
    // leaving's client (10, 20) plus its screen origin (200, 100) gives (210, 120).
    EXPECT_EQ(top.seen[0].second, CPoint(210, 120));

    rightClick(inner, 5, 6);  // through the middle window's default handling
    ASSERT_EQ(top.seen.size(), 2u);
    EXPECT_EQ(top.seen[1].first, inner.m_hWnd);
    // inner's client (5, 6) plus its screen origin (250, 150) gives (255, 156).
    EXPECT_EQ(top.seen[1].second, CPoint(255, 156));
    EXPECT_EQ(leaving.ups, 1);  // the button-up itself stays with the window clicked
    top.DestroyWindow();
}

TEST(WindowGeometry, RectsMappingStylesAndText) {
    CWnd top, child;
    ASSERT_TRUE(top.CreateEx(0, nullptr, "窗口", WS_POPUP | WS_VISIBLE, CRect(100, 50, 300, 250),
                             nullptr, 0));
    ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(20, 30, 70, 90), &top, 3));
    CRect rc;
    child.GetClientRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 50, 60));
    child.GetWindowRect(&rc);
    // The child sits at (20, 30) in a top window whose client origin is at screen (100, 50),
    // giving (120, 80) to (170, 140).
    EXPECT_EQ(rc, CRect(120, 80, 170, 140));
    CPoint p(1, 2);
    child.MapWindowPoints(&top, &p, 1);
    // Child point (1, 2) shifted by the child's offset (20, 30) within top.
    EXPECT_EQ(p, CPoint(21, 32));
    EXPECT_EQ(top.GetWindowText(), "窗口");
    top.SetWindowText("新标题");
    EXPECT_EQ(top.GetWindowText(), "新标题");
    EXPECT_EQ(child.GetParent(), &top);
    EXPECT_EQ(child.GetTopLevelParent(), &top);
    child.ShowWindow(SW_HIDE);
    EXPECT_FALSE(child.IsWindowVisible());
    EXPECT_FALSE(child.GetStyle() & WS_VISIBLE);
    top.ModifyStyleEx(0, WS_EX_LAYERED);
    // Layered attributes are accepted only while WS_EX_LAYERED is set.
    EXPECT_TRUE(top.SetLayeredWindowAttributes(0, 128, LWA_ALPHA));
    top.ModifyStyleEx(WS_EX_LAYERED, 0);
    EXPECT_FALSE(top.SetLayeredWindowAttributes(0, 128, LWA_ALPHA));
    // the metrics the skinned frames measure borders with, and the caret's blink
    EXPECT_EQ(GetSystemMetrics(SM_CXBORDER), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CYEDGE), 2);
    EXPECT_GT(GetCaretBlinkTime(), 0u);
}

TEST(WindowGeometry, DialogGroupsRunFromOneGroupStartToTheNext) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, Rc(100, 100), nullptr, 0));
    // two groups: a b c | d e, with c hidden
    const DWORD styles[5] = {WS_GROUP | WS_VISIBLE, WS_VISIBLE, 0, WS_GROUP | WS_VISIBLE,
                             WS_VISIBLE};
    CWnd kids[5];
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(kids[i].Create(nullptr, "", WS_CHILD | styles[i], Rc(5, 5), &parent, 10 + i));
    // Moving forward from a reaches b. From b, c is skipped as hidden and d starts the next group,
    // so the search wraps to a.
    EXPECT_EQ(parent.GetNextDlgGroupItem(&kids[0]), &kids[1]);
    EXPECT_EQ(parent.GetNextDlgGroupItem(&kids[1]), &kids[0]);  // c is hidden: wraps
    // Searching backward from a wraps to the group's last usable item, b.
    EXPECT_EQ(parent.GetNextDlgGroupItem(&kids[0], TRUE), &kids[1]);
    EXPECT_EQ(parent.GetNextDlgGroupItem(&kids[3]), &kids[4]);
    EXPECT_EQ(parent.GetNextDlgGroupItem(&kids[4]), &kids[3]);
    // A disabled b is skipped like the hidden c.
    kids[1].EnableWindow(FALSE);
    EXPECT_EQ(parent.GetNextDlgGroupItem(&kids[0]), &kids[0]);  // alone in its group now
    // The parent is not one of its own items, so there is no group to search.
    EXPECT_EQ(parent.GetNextDlgGroupItem(&parent), nullptr);
}

TEST(WindowGeometry, SizeLimitsAndMovesAreReported) {
    struct Limited : CWnd {
        std::vector<UINT> log;
        RECT moving{};
        LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
            if (msg == WM_GETMINMAXINFO) {
                auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
                // Every size the window takes is clamped between 120 x 90 and 400 x 300.
                mmi->ptMinTrackSize = POINT{120, 90};
                mmi->ptMaxTrackSize = POINT{400, 300};
            }
            if (msg == WM_MOVING) moving = *reinterpret_cast<RECT*>(lp);
            if (msg == WM_GETMINMAXINFO || msg == WM_MOVING || msg == WM_WINDOWPOSCHANGED ||
                msg == WM_MOVE)
                log.push_back(msg);
            return CWnd::WindowProc(msg, wp, lp);
        }
    } w;
    // Asked for 50 x 50, below the minimum.
    ASSERT_TRUE(w.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0));
    ASSERT_FALSE(w.log.empty());
    EXPECT_EQ(w.log[0], (UINT)WM_GETMINMAXINFO);
    CRect rc;
    w.GetClientRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(120, 90));  // raised to the minimum
    w.MoveWindow(10, 20, 1000, 1000);
    w.GetClientRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(400, 300));  // held to the maximum
    // Flushes queued notifications from the resize, so the cleared log holds only the next move.
    platform::ProcessPendingEvents();
    w.log.clear();
    w.MoveWindow(30, 40, 200, 100);
    platform::ProcessPendingEvents();
    // Index of the first occurrence, or the log's size when the message is absent.
    auto at = [&](UINT m) { return std::find(w.log.begin(), w.log.end(), m) - w.log.begin(); };
    ASSERT_LT(at(WM_MOVING), (long)w.log.size());
    EXPECT_LT(at(WM_MOVING), at(WM_MOVE));
    EXPECT_LT(at(WM_WINDOWPOSCHANGED), at(WM_MOVE));
    // WM_MOVING carries the new position before the move is done.
    EXPECT_EQ(w.moving.left, 30);
    EXPECT_EQ(w.moving.top, 40);
}

TEST(WindowGeometry, ColourKeyMakesThosePixelsSeeThrough) {
    struct Keyed : CWnd {
        void OnPaint() override {
            CPaintDC dc(this);
            CRect rc;
            GetClientRect(&rc);
            // Magenta everywhere but the 10 x 10 blue box, so the key covers all but that box.
            dc.FillSolidRect(&rc, RGB(255, 0, 255));
            CRect box(0, 0, 10, 10);
            dc.FillSolidRect(&box, RGB(0, 0, 200));
        }
    } w;
    ASSERT_TRUE(w.CreateEx(WS_EX_LAYERED, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 20, 20),
                           nullptr, 0));
    CBitmap before;
    // Before the key is set, the magenta shows as painted.
    ASSERT_TRUE(platform::CaptureWindow(&w, before));
    EXPECT_EQ(before.GetPixel(15, 15), RGB(255, 0, 255));
    ASSERT_TRUE(w.SetLayeredWindowAttributes(RGB(255, 0, 255), 255, LWA_COLORKEY));
    CBitmap after;
    ASSERT_TRUE(platform::CaptureWindow(&w, after));
    EXPECT_EQ(after.GetPixel(5, 5), RGB(0, 0, 200));
    // The keyed pixels now show something else; the test does not fix what.
    EXPECT_NE(after.GetPixel(15, 15), RGB(255, 0, 255));
}

TEST(WindowGeometry, LayeredWindowShowsItsPerPixelAlphaPicture) {
    CWnd w;
    ASSERT_TRUE(w.CreateEx(WS_EX_LAYERED, nullptr, "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 10, 10),
                           nullptr, 0));
    // half-transparent white on the left, opaque red on the right
    std::vector<uint32_t> bits(20 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x) bits[y * 20 + x] = x < 10 ? 0x80808080u : 0xFFFF0000u;
    CBitmap pic;
    ASSERT_TRUE(pic.CreateBitmap(20, 8, 1, 32, bits.data()));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&pic);
    POINT at{30, 40}, from{0, 0};
    SIZE size{20, 8};
    // Places the window at (30, 40) and sizes it to the 20 x 8 picture, replacing the 10 x 10 it
    // was made with.
    ASSERT_TRUE(w.UpdateLayeredWindow(&at, &size, &dc, &from, ULW_ALPHA));
    CRect rc;
    w.GetWindowRect(&rc);
    EXPECT_EQ(rc, CRect(30, 40, 50, 48));
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(&w, shot));
    // Client (15, 4) lies in the right half, opaque red.
    EXPECT_EQ(shot.GetPixel(15, 4), RGB(255, 0, 0));
    EXPECT_EQ(shot.GetPixel(5, 4), RGB(128, 128, 128));  // premultiplied, over nothing
    CWnd plain;
    ASSERT_TRUE(plain.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    // Refused for a window without WS_EX_LAYERED.
    EXPECT_FALSE(plain.UpdateLayeredWindow(&at, &size, &dc, &from, ULW_ALPHA));
}

}  // namespace

namespace {
// The layer's windows are all client area: a window made at the adjusted rectangle has the
// wanted client size, with or without caption and sizing border.
TEST(AdjustWindowRect, WindowMadeAtTheAdjustedRectHasTheWantedClientSize) {
    for (DWORD style : {DWORD(WS_POPUP), DWORD(WS_OVERLAPPEDWINDOW)}) {
        // The wanted client area is 160 x 120.
        CRect rc(10, 20, 170, 140);
        // Grows the rectangle by whatever frame the style adds.
        ASSERT_TRUE(AdjustWindowRectEx(&rc, style, FALSE, 0));
        CWnd w;
        ASSERT_TRUE(w.CreateEx(0, nullptr, "", style, rc, nullptr, 0));
        CRect client;
        w.GetClientRect(&client);
        EXPECT_EQ(client.Size(), CSize(160, 120)) << style;
        w.DestroyWindow();
    }
    // A null rectangle fails.
    EXPECT_FALSE(AdjustWindowRectEx(nullptr, WS_POPUP, FALSE, 0));
    CRect rc(0, 0, 5, 5);
    EXPECT_TRUE(AdjustWindowRect(&rc, WS_CAPTION, FALSE));
}
}  // namespace

namespace {
// A disabled bar stays shown (the client area keeps its size) but looks disabled; enabling
// it brings back the very look it had.
TEST(EnableScrollBar, DisablesAndEnablesTheWindowsOwnBar) {
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE | WS_VSCROLL,
                           CRect(0, 0, 120, 100), nullptr, 0));
    // A range of 0..99 with a page of 20 makes the bar needed.
    SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE, 0, 99, 20, 0, 0};
    w.SetScrollInfo(SB_VERT, &si);
    CRect client;
    w.GetClientRect(&client);
    // Samples every second row of the strip right of the client area in the window's capture,
    // where the bar is drawn.
    auto barPixels = [&] {
        CBitmap shot;
        EXPECT_TRUE(platform::CaptureWindow(&w, shot));
        std::vector<COLORREF> px;
        for (int y = 0; y < shot.GetSize().cy; y += 2)
            for (int x = client.right; x < shot.GetSize().cx; ++x) px.push_back(shot.GetPixel(x, y));
        return px;
    };
    // Lets the bar paint before it is sampled.
    platform::ProcessPendingEvents();
    const auto enabled = barPixels();
    ASSERT_FALSE(enabled.empty()) << "no bar beside the client area";
    EXPECT_TRUE(w.EnableScrollBar(SB_VERT, ESB_DISABLE_BOTH));
    w.SetScrollInfo(SB_VERT, &si);  // setting the info keeps it disabled
    platform::ProcessPendingEvents();
    CRect after;
    w.GetClientRect(&after);
    // The disabled bar still takes its width, so the client area is unchanged.
    EXPECT_EQ(after, client);
    EXPECT_NE(barPixels(), enabled) << "the disabled bar looks as before";
    EXPECT_TRUE(w.EnableScrollBar(SB_VERT, ESB_ENABLE_BOTH));
    platform::ProcessPendingEvents();
    // Enabling restores exactly the pixels sampled before.
    EXPECT_EQ(barPixels(), enabled);
    EXPECT_FALSE(w.EnableScrollBar(SB_VERT, ESB_DISABLE_LTUP));  // one arrow alone
    EXPECT_FALSE(w.EnableScrollBar(SB_HORZ, ESB_DISABLE_BOTH));  // no such bar
    w.DestroyWindow();
}
}  // namespace
