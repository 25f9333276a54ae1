// Windows: creation and destruction, message dispatch, painting through the back-buffer,
// state, timers and modal loops. The widget's events become messages in WndEventFilter.cpp,
// messages become handler calls in WndProc.cpp; capture, focus and cursors are in
// WndInput.cpp.
#include <QApplication>
#include <QCloseEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/NativeInput.h"
#include "platform/PlatformPrivate.h"
#include "platform/Services.h"
#include "platform/Resource.h"
#include "platform/WindowScrollBars.h"
#include "platform/WndEventFilter.h"
#include "platform/WndWidget.h"

using namespace platform;

namespace platform {

class TimerHost : public QObject {
public:
    explicit TimerHost(CWnd* w) : wnd(w) {}
    CWnd* wnd;
    void timerEvent(QTimerEvent* e) override {
        if (!wnd || !wnd->d) return;
        WndPrivate* d = wnd->d.get();
        if (e->timerId() == d->hoverTimer) {
            killTimer(d->hoverTimer);
            d->hoverTimer = 0;
            if ((d->trackFlags & TME_HOVER) && d->inside) {
                d->trackFlags &= ~TME_HOVER;
                Dispatch(wnd, WM_MOUSEHOVER, MouseKeyFlags(),
                         MAKELPARAM(d->lastMouse.x(), d->lastMouse.y()));
            }
            return;
        }
        for (auto& [id, qid] : d->timerIds)
            if (qid == e->timerId()) {
                Dispatch(wnd, WM_TIMER, id, 0);
                return;
            }
    }
};

std::vector<CWnd*>& TopLevelStack() {
    static std::vector<CWnd*> stack;
    return stack;
}

namespace {
// Whether wnd is owned by top, directly or through windows owned in turn (an owner that is a
// child window stands for its top-level parent).
bool OwnedBy(const CWnd* wnd, const CWnd* top) {
    for (int depth = 0; wnd && depth < 64; ++depth) {
        const CWnd* owner = wnd->d->owner;
        if (!owner || !owner->d) return false;
        wnd = owner->GetTopLevelParent();
        if (wnd == top) return true;
    }
    return false;
}
}  // namespace

void RaiseTopLevel(CWnd* wnd) {
    std::vector<CWnd*>& stack = TopLevelStack();
    auto at = std::find(stack.begin(), stack.end(), wnd);
    if (at == stack.end() || !wnd->d->widget) {
        if (wnd->d->widget) wnd->d->widget->raise();
        return;
    }
    // The windows it owns stay above it, in the order they had among themselves, hidden
    // ones too: one shown later appears above its owner, not behind it.
    std::vector<CWnd*> raised{wnd};
    for (CWnd* w : stack)
        if (w != wnd && OwnedBy(w, wnd)) raised.push_back(w);
    for (CWnd* w : raised) {
        stack.erase(std::find(stack.begin(), stack.end(), w));
        stack.push_back(w);
        if (w->d->widget) w->d->widget->raise();
    }
}

QWidget* WndPrivate::ParentWidget() const {
    CWnd* p = (style & WS_CHILD) ? parent : owner;
    return p && p->d ? p->d->widget.data() : nullptr;
}

void WndPrivate::EnsureBuffer(const QSize& size) {
    QSize s(std::max(size.width(), 1), std::max(size.height(), 1));
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    if (buffer && buffer->Size() == s && buffer->Ratio() == ratio) return;
    const int dw = (int)std::ceil(s.width() * ratio), dh = (int)std::ceil(s.height() * ratio);
    // a native control's buffer holds only what is drawn over it (frames, icons)
    auto fresh = native ? MakeSurface(dw, dh, QImage::Format_ARGB32_Premultiplied, 0)
                        : MakeSurface(dw, dh, QImage::Format_RGB32, ToQColor(background).rgb());
    fresh->image.setDevicePixelRatio(ratio);
    if (buffer) {
        buffer->End();
        QPainter p(&fresh->image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, buffer->image);
    }
    buffer = fresh;
}

void WndPrivate::MarkDirty(const QRect& r) {
    if (!widget || r.isEmpty()) return;
    if (directDraws > 0) {
        // newest first: a text drawn in the band just filled
        for (auto it = drawnDirectly.rbegin(); it != drawnDirectly.rend(); ++it)
            if (it->left() <= r.left() && it->top() <= r.top() && it->right() >= r.right() && it->bottom() >= r.bottom())
                return;
        drawnDirectly.push_back(r);
        return;
    }
    for (int i = 0; i < markedCount; ++i)
        if (marked[i].contains(r)) return;
    widget->update(r);
    marked[markedNext] = r;
    markedNext = (markedNext + 1) % int(std::size(marked));
    markedCount = std::min(markedCount + 1, int(std::size(marked)));
}

void WndPrivate::BeginPaintMessage() {
    inPaint = true;
    paintBegun = false;
    paintRegion = invalid;
}

// The region a CPaintDC took is valid now; what was invalidated while painting stays
// invalid and is painted by the next WM_PAINT. A handler that never made a CPaintDC
// validates the region all the same, so an empty handler does not paint forever.
void WndPrivate::EndPaintMessage() {
    inPaint = false;
    if (!paintBegun) invalid -= paintRegion;
    if (!invalid.isEmpty() && widget) widget->update(invalid);
}

void WndPrivate::StartHoverTimer() {
    if (!timers) return;
    if (hoverTimer) timers->killTimer(hoverTimer);
    hoverTimer = timers->startTimer((int)hoverTime);
}

void WndPrivate::StopHoverTimer() {
    if (hoverTimer && timers) timers->killTimer(hoverTimer);
    hoverTimer = 0;
}

bool IsForeignOwnedWindow(const QWidget* top) {
    if (!top || top->property("tarrowWnd").isValid()) return false;
    return WndFromWidget(top) != nullptr;
}

CWnd* WndFromWidget(const QWidget* w) {
    for (; w; w = w->parentWidget()) {
        QVariant v = w->property("tarrowWnd");
        if (v.isValid()) {
            HWND h = reinterpret_cast<HWND>(v.value<quintptr>());
            return CWnd::FromHandle(h);
        }
    }
    return nullptr;
}

// Runs the n newest of the window's procedures, each given the rest as its previous one,
// and WindowProc under them all.
static LRESULT CallProcChain(CWnd* wnd,
                             const std::vector<std::shared_ptr<CWnd::WndProcHook>>& hooks, size_t n,
                             UINT msg, WPARAM wParam, LPARAM lParam) {
    if (n == 0) {
        wnd->d->cur = MSG{wnd->m_hWnd, msg, wParam, lParam, 0, {0, 0}};
        return wnd->WindowProc(msg, wParam, lParam);
    }
    auto alive = wnd->d->alive;
    const CWnd::WndProcPrevious previous = [&, alive](UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return *alive ? CallProcChain(wnd, hooks, n - 1, m, w, l) : 0;
    };
    return (*hooks[n - 1])(msg, wParam, lParam, previous);
}

LRESULT Dispatch(CWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam, QEvent* event) {
    if (!wnd || !wnd->d || !wnd->m_hWnd) return 0;
    if (!IsUiThread()) {
        UiThreadViolation("a window's message dispatch");
        return 0;
    }
    WndPrivate* d = wnd->d.get();
    auto alive = d->alive;
    MSG saved = d->cur;
    QEvent* savedEvent = d->curEvent;
    bool savedDone = d->curEventDone;
    d->cur = MSG{wnd->m_hWnd, msg, wParam, lParam, 0, {0, 0}};
    d->curEvent = event;
    d->curEventDone = false;
    LRESULT r;
    if (d->procHooks.empty()) {
        r = wnd->WindowProc(msg, wParam, lParam);
    } else {
        // a procedure may remove itself or another while it runs
        std::vector<std::shared_ptr<CWnd::WndProcHook>> hooks;
        for (auto& h : d->procHooks) hooks.push_back(h.second);
        r = CallProcChain(wnd, hooks, hooks.size(), msg, wParam, lParam);
    }
    if (*alive) {
        d->cur = saved;
        d->curEvent = savedEvent;
        d->curEventDone = savedDone;
    }
    return r;
}

// Top-level windows are asked for their size limits; positive track sizes become the
// widget's minimum and maximum.
void QueryMinMax(CWnd* wnd) {
    QWidget* w = wnd->d->widget;
    if (!w || !w->isWindow()) return;
    RECT work;
    SystemParametersWorkArea(&work);
    MINMAXINFO mmi{};
    mmi.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
    mmi.ptMaxPosition = POINT{work.left, work.top};
    mmi.ptMinTrackSize = POINT{1, 1};
    mmi.ptMaxTrackSize = POINT{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    auto alive = wnd->d->alive;
    Dispatch(wnd, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
    if (!*alive || !wnd->d->widget) return;
    if (wnd->d->fixedFrame) return;  // a frame without a sizing border holds its size
    w->setMinimumSize(std::max<int>(0, mmi.ptMinTrackSize.x),
                      std::max<int>(0, mmi.ptMinTrackSize.y));
    w->setMaximumSize(
        mmi.ptMaxTrackSize.x > 0 ? std::min<int>(mmi.ptMaxTrackSize.x, QWIDGETSIZE_MAX)
                                 : QWIDGETSIZE_MAX,
        mmi.ptMaxTrackSize.y > 0 ? std::min<int>(mmi.ptMaxTrackSize.y, QWIDGETSIZE_MAX)
                                 : QWIDGETSIZE_MAX);
}

}  // namespace platform

// ---- CCmdTarget ----
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
    for (auto& e : m_commands) {
        if (nID < e.first || nID > e.last) continue;
        if (nCode == CN_COMMAND && e.command) {
            e.command(nID);
            return TRUE;
        }
        if (nCode == CN_UPDATE_COMMAND_UI) {
            auto* ui = static_cast<CCmdUI*>(pExtra);
            if (e.update) e.update(ui);
            if (ui) ui->m_bHandled = true;
            return TRUE;
        }
    }
    return FALSE;
}
void CCmdTarget::MapCommand(UINT nID, std::function<void()> onCommand,
                            std::function<void(CCmdUI*)> onUpdate) {
    std::function<void(UINT)> cmd;
    if (onCommand) cmd = [f = std::move(onCommand)](UINT) { f(); };
    m_commands.push_back({nID, nID, std::move(cmd), std::move(onUpdate)});
}
void CCmdTarget::MapCommandRange(UINT first, UINT last, std::function<void(UINT)> onCommand,
                                 std::function<void(CCmdUI*)> onUpdate) {
    m_commands.push_back({first, last, std::move(onCommand), std::move(onUpdate)});
}

// ---- CWnd ----
CWnd::CWnd() : d(std::make_unique<WndPrivate>()) {
    d->q = this;
}

CWnd::~CWnd() {
    // deleted from inside its own destruction: the messages are sent already, the
    // handle and the widget must not outlive the object
    if (m_hWnd && d->destroying)
        ReleaseWindow(this);
    else if (m_hWnd)
        DestroyWindow();
    *d->alive = false;
    if (d->timers) {
        d->timers->wnd = nullptr;
        if (QCoreApplication::instance()) d->timers->deleteLater();
    }
    if (d->eventFilter) {
        d->eventFilter->wnd = nullptr;
        if (QCoreApplication::instance()) d->eventFilter->deleteLater();
    }
}

BOOL CWnd::Create(const char* cls, const char* name, DWORD style, const RECT& rect, CWnd* parent,
                  UINT nID, void* param) {
    return CreateEx(0, cls, name, style, rect, parent, nID, param);
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* name, DWORD style,
                    const RECT& rect, CWnd* parent, UINT nID, void* param) {
    if (!CheckUiThread("CWnd::CreateEx")) return FALSE;
    if (m_hWnd || !IsInitialized()) return FALSE;
    CREATESTRUCT cs{param,
                    nullptr,
                    parent ? parent->m_hWnd : nullptr,
                    rect.bottom - rect.top,
                    rect.right - rect.left,
                    rect.top,
                    rect.left,
                    (LONG)style,
                    name,
                    className,
                    exStyle};
    if (!PreCreateWindow(cs)) return FALSE;
    style = (DWORD)cs.style;
    exStyle = cs.dwExStyle;
    if ((style & WS_CHILD) && (!parent || !parent->m_hWnd)) return FALSE;
    // a native control belongs to its widget's class unless it was made under a class
    // registered for it (a superclass)
    std::shared_ptr<WndClassRecord> cls;
    if (d->native && d->widget)
        cls = cs.lpszClass ? FindWndClass(cs.lpszClass) : NativeWndClass(d->widget);
    if (!cls) cls = FindWndClass(cs.lpszClass);
    if (!cls) return FALSE;
    d->cls = cls;
    if (!d->backgroundSet && cls->background != CLR_INVALID) d->background = cls->background;
    d->eraseBackground = d->backgroundSet || cls->background != CLR_INVALID;
    d->style = style & ~WS_VISIBLE;
    d->exStyle = exStyle;
    d->id = nID;
    d->text = cs.lpszName ? cs.lpszName : "";
    platform::NoteShownText(d->text);
    if (style & WS_CHILD)
        d->parent = parent;
    else
        d->owner = parent;

    QWidget* pw = d->ParentWidget();
    QWidget* w = d->widget;
    if (w) {
        w->setParent(pw);  // a native control made its widget already
    } else {
        Qt::WindowFlags f;
        if (style & WS_CHILD)
            f = Qt::Widget;
        else if (d->menuPopup)
            f = Qt::Popup | Qt::FramelessWindowHint;
        else if (exStyle & WS_EX_TOOLWINDOW)
            f = Qt::Tool;
        else if (style & WS_POPUP)
            f = pw ? Qt::Dialog : Qt::Window;
        else
            f = Qt::Window;
        if (!(style & WS_CHILD) && !(style & WS_CAPTION)) f |= Qt::FramelessWindowHint;
        if (exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
        w = new WndWidget(this, pw, f);
        d->widget = w;
        if (exStyle & WS_EX_NOACTIVATE) w->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    if (style & WS_CHILD) {
        w->setGeometry(cs.x, cs.y, std::max(cs.cx, 0), std::max(cs.cy, 0));
    } else {
        w->move(cs.x, cs.y);
        w->resize(std::max(cs.cx, 1), std::max(cs.cy, 1));
        if (!d->text.empty()) w->setWindowTitle(ToQ(d->text));
    }
    m_hWnd = RegisterWindow(this);
    if (!(style & WS_CHILD)) TopLevelStack().push_back(this);  // a new window comes on top
    w->setProperty("tarrowWnd", QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(m_hWnd)));
    d->eventFilter = new WndEventFilter(this);
    d->timers = new TimerHost(this);
    w->installEventFilter(d->eventFilter);
    if (!d->native && (style & (WS_HSCROLL | WS_VSCROLL))) AttachWindowScrollBars(this);
    if (d->native) {
        // a classic window gets every move over it, buttons down or not
        w->setMouseTracking(true);
        for (QWidget* inner : w->findChildren<QWidget*>())
            if (!inner->isWindow()) {
                inner->installEventFilter(d->eventFilter);
                inner->setMouseTracking(true);
            }
    }
    if (d->parent) d->parent->d->children.push_back(this);
    if (style & WS_DISABLED) w->setEnabled(false);

    auto alive = d->alive;
    if (!(style & WS_CHILD)) {
        QueryMinMax(this);  // asked before WM_NCCREATE, as the classic window manager does
        if (!*alive || !m_hWnd) return FALSE;
        ApplySystemFrame(this);
    }
    if (!Dispatch(this, WM_NCCREATE, 0, (LPARAM)&cs) && *alive && m_hWnd) {
        DestroyWindow();
        return FALSE;
    }
    if (!*alive) return FALSE;
    if (Dispatch(this, WM_CREATE, 0, (LPARAM)&cs) == -1) {
        if (*alive && m_hWnd) DestroyWindow();
        return FALSE;
    }
    if (!*alive || !m_hWnd) return FALSE;
    const QSize client = w->size().shrunkBy(d->ncMargins).expandedTo(QSize(0, 0));
    Dispatch(this, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.width(), client.height()));
    if (!*alive || !m_hWnd) return FALSE;
    Dispatch(this, WM_MOVE, 0, MAKELPARAM(w->x(), w->y()));
    if (!*alive || !m_hWnd) return FALSE;
    d->invalid = QRegion(QRect(QPoint(0, 0), w->size()));
    d->erase = true;
    if (style & WS_VISIBLE) ShowWindow((style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return m_hWnd != nullptr;
}

BOOL CWnd::DestroyWindow() {
    if (!CheckUiThread("CWnd::DestroyWindow")) return FALSE;
    // a handler that destroys the window again while it is being destroyed (its own
    // WM_DESTROY, or a child's) must not send the destruction messages a second time
    if (!m_hWnd || d->destroying) return FALSE;
    d->destroying = true;
    auto alive = d->alive;
    if (d->loop) {
        d->modalResult = -1;
        ModalRunEnding(m_hWnd);
        d->loop->exit(-1);
    }
    if (::GetCapture() == m_hWnd) ReleaseCapture();
    // the windows it owns go first (a popup menu or a dialog running its own loop ends)
    for (HWND h : OwnedWindows(this)) {
        if (CWnd* w = CWnd::FromHandle(h)) w->DestroyWindow();
        if (!*alive) return TRUE;
    }
    Dispatch(this, WM_DESTROY, 0, 0);
    if (!*alive) return TRUE;
    std::vector<CWnd*> kids = d->children;
    for (CWnd* c : kids)
        if (*alive && c &&
            std::find(d->children.begin(), d->children.end(), c) != d->children.end())
            c->DestroyWindow();
    if (!*alive) return TRUE;
    Dispatch(this, WM_NCDESTROY, 0, 0);
    if (!*alive) return TRUE;
    platform::ReleaseWindow(this);
    PostNcDestroy();
    return TRUE;
}

namespace platform {
// What is left of a window once its destruction messages are sent: timers, the
// handle, the place among its parent's children, the widget and the buffer.
void ReleaseWindow(CWnd* wnd) {
    WndPrivate* d = wnd->d.get();
    const HWND self = wnd->m_hWnd;
    if (!self) return;
    // children are gone already unless the window is deleted inside its own destruction
    std::vector<CWnd*> kids = d->children;
    for (CWnd* c : kids)
        if (std::find(d->children.begin(), d->children.end(), c) != d->children.end())
            c->DestroyWindow();
    for (auto& [id, qid] : d->timerIds) d->timers->killTimer(qid);
    d->timerIds.clear();
    d->StopHoverTimer();
    OnWindowDestroyed(wnd);
    d->props.clear();
    d->userData = 0;
    UnregisterWindow(self);
    {
        std::vector<CWnd*>& stack = TopLevelStack();
        stack.erase(std::remove(stack.begin(), stack.end(), wnd), stack.end());
    }
    wnd->m_hWnd = nullptr;
    d->destroying = false;
    if (d->parent) {
        auto& sib = d->parent->d->children;
        sib.erase(std::remove(sib.begin(), sib.end(), wnd), sib.end());
        d->parent = nullptr;
    }
    d->owner = nullptr;
    if (QWidget* w = d->widget) {
        w->removeEventFilter(d->eventFilter);
        w->setProperty("tarrowWnd", QVariant());
        if (auto* ww = dynamic_cast<WndWidget*>(w)) ww->wnd = nullptr;
        if (QCoreApplication::instance()) {
            w->hide();
            w->deleteLater();
        }
    }
    d->widget = nullptr;
    d->buffer.reset();
    d->invalid = QRegion();
    if (AfxGetApp() && AfxGetApp()->m_pMainWnd == wnd) {
        AfxGetApp()->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
}
}  // namespace platform

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, msg, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, msg, wParam, lParam);
}
const MSG* CWnd::GetCurrentMessage() const {
    return &d->cur;
}

LRESULT CWnd::Default() {
    return DefWindowProc(d->cur.message, d->cur.wParam, d->cur.lParam);
}

// ---- state ----
namespace {
// Where a window first shown maximised goes back to on SW_RESTORE: the rectangle it was made
// with when that leaves room around it; else three quarters of the area each way (no less
// than the window's least size), in its middle.
QRect NormalPlacement(const QRect& made, const QRect& area, const QSize& least) {
    if (!area.isValid() || (made.width() < area.width() && made.height() < area.height())) return made;
    const QSize size = QSize(area.width() * 3 / 4, area.height() * 3 / 4).expandedTo(least).boundedTo(area.size());
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(area.center());
    return placed;
}
}  // namespace

BOOL CWnd::ShowWindow(int cmd) {
    if (!CheckUiThread("CWnd::ShowWindow")) return FALSE;
    QWidget* w = d->widget;
    if (!w) return FALSE;
    BOOL was = w->isVisible() || (!w->isHidden() && (d->style & WS_CHILD));
    bool show = cmd != SW_HIDE;
    if (show != (bool)was) {
        auto alive = d->alive;
        Dispatch(this, WM_SHOWWINDOW, show, 0);
        if (!*alive || !d->widget) return was;
    }
    switch (cmd) {
        case SW_HIDE:
            w->hide();
            break;
        case SW_SHOWMAXIMIZED:
            if (w->isWindow()) {
                // A window shown maximized for the first time takes the size the screen gives
                // it at once, frame and all, so that its contents are laid out once. Later it
                // takes the place too: where no window manager maximises windows, that is all
                // there is of it. What it had is kept for SW_RESTORE.
                if (!(w->windowState() & Qt::WindowMaximized)) {
                    const bool first = !w->isVisible();
                    if (!first) d->restoreGeometry = w->geometry();
                    w->winId();
                    QWindow* window = w->windowHandle();
                    if (QScreen* screen = window ? window->screen() : nullptr) {
                        const QRect avail = screen->availableGeometry() - window->frameMargins();
                        // A window made to be shown maximised (over the whole area, as a frame
                        // is made) is given the place the system gives a window it places
                        // itself: otherwise the first restore would leave it as it is.
                        if (first) d->restoreGeometry = NormalPlacement(w->geometry(), avail, w->minimumSize());
                        if (first && avail.isValid() && avail.size() != w->size())
                            w->resize(avail.size());
                        else if (!first && avail.isValid() && avail != w->geometry())
                            w->setGeometry(avail);
                    }
                }
                w->showMaximized();
            } else {
                w->show();
            }
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            if (w->isWindow()) w->showMinimized();
            break;
        case SW_RESTORE:
            if (w->isWindow()) {
                const bool wasMaximized = (w->windowState() & Qt::WindowMaximized) != 0;
                w->showNormal();
                // back where it was before SW_MAXIMIZE, window manager or not
                if (wasMaximized && d->restoreGeometry.isValid() && w->geometry() != d->restoreGeometry)
                    w->setGeometry(d->restoreGeometry);
            } else {
                w->show();
            }
            break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            w->setAttribute(Qt::WA_ShowWithoutActivating);
            w->show();
            break;
        default:
            w->show();
            break;
    }
    if (show)
        d->style |= WS_VISIBLE;
    else
        d->style &= ~WS_VISIBLE;
    return was;
}
BOOL CWnd::IsWindowVisible() const {
    return d->widget && d->widget->isVisible();
}
BOOL CWnd::EnableWindow(BOOL enable) {
    if (!d->widget) return FALSE;
    BOOL wasDisabled = !IsWindowEnabled();  // its own state, as the answer reports
    d->widget->setEnabled(enable != FALSE);
    if (enable)
        d->style &= ~WS_DISABLED;
    else
        d->style |= WS_DISABLED;
    if (!enable) {
        // a disabled window takes no mouse input: the capture held by it or by a window
        // inside it ends (the press that opened a modal dialog never sees its release)
        for (CWnd* c = CWnd::GetCapture(); c; c = (c->d->style & WS_CHILD) ? c->GetParent() : nullptr)
            if (c == this) {
                ReleaseCapture();
                break;
            }
        // the toolkit disables windows owned by this one with it; a disabled owner must
        // leave them working (a modal dialog disables its owner and is used all the same)
        for (QWidget* c : d->widget->findChildren<QWidget*>()) {
            if (!c->isWindow()) continue;
            CWnd* owned = WndFromWidget(c);
            if (!owned || owned->d->widget != c || !(owned->d->style & WS_DISABLED))
                c->setEnabled(true);
        }
    }
    if (wasDisabled == !enable) return wasDisabled;
    Dispatch(this, WM_ENABLE, enable, 0);
    return wasDisabled;
}
// The window's own state: a control of a disabled window (its frame under a modal dialog,
// say) is not disabled itself and keeps its enabled look. The toolkit's isEnabled() would
// answer for the ancestors too.
BOOL CWnd::IsWindowEnabled() const {
    return d->widget && !d->widget->testAttribute(Qt::WA_ForceDisabled);
}
BOOL CWnd::IsIconic() const {
    return d->widget && d->widget->isMinimized();
}
BOOL CWnd::IsZoomed() const {
    return d->widget && d->widget->isMaximized();
}

void CWnd::MoveWindow(int x, int y, int w, int h, BOOL repaint) {
    if (!CheckUiThread("CWnd::MoveWindow")) return;
    if (!d->widget) return;
    d->widget->move(x, y);
    ResizeWidget(this, std::max(w, 0), std::max(h, 0));
    if (repaint) Invalidate();
}
void CWnd::MoveWindow(LPCRECT rc, BOOL repaint) {
    if (rc) MoveWindow(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, repaint);
}
BOOL CWnd::SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
    if (!CheckUiThread("CWnd::SetWindowPos")) return FALSE;
    QWidget* w = d->widget;
    if (!w) return FALSE;
    if (!(flags & SWP_NOMOVE)) w->move(x, y);
    if (!(flags & SWP_NOSIZE)) ResizeWidget(this, std::max(cx, 0), std::max(cy, 0));
    if (!(flags & SWP_NOZORDER)) {
        if (after && after->m_hWnd == HWND_TOPMOST && w->isWindow()) {
            w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            d->exStyle |= WS_EX_TOPMOST;
        } else if (after && after->m_hWnd == HWND_NOTOPMOST && w->isWindow()) {
            w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            d->exStyle &= ~WS_EX_TOPMOST;
        }
        if (w->isWindow())
            RaiseTopLevel(this);
        else
            w->raise();
    }
    if (flags & SWP_FRAMECHANGED) {
        auto alive = d->alive;
        FrameChanged(this);
        if (!*alive || !d->widget) return TRUE;
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow((flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(SW_HIDE);
    return TRUE;
}
void CWnd::GetWindowRect(LPRECT rc) const {
    if (!rc) return;
    if (!d->widget) {
        *rc = RECT{0, 0, 0, 0};
        return;
    }
    QPoint tl = d->widget->mapToGlobal(QPoint(0, 0));
    *rc = FromQRect(QRect(tl, d->widget->size()));
}
void CWnd::GetClientRect(LPRECT rc) const {
    if (!rc) return;
    const QMargins& m = d->ncMargins;
    *rc = d->widget ? RECT{0, 0, std::max(0, d->widget->width() - m.left() - m.right()),
                           std::max(0, d->widget->height() - m.top() - m.bottom())}
                    : RECT{0, 0, 0, 0};
}
void CWnd::ClientToScreen(LPPOINT pt) const {
    if (!pt || !d->widget) return;
    QPoint g = d->widget->mapToGlobal(QPoint(pt->x, pt->y));
    *pt = POINT{g.x(), g.y()};
}
void CWnd::ClientToScreen(LPRECT rc) const {
    if (!rc) return;
    ClientToScreen(reinterpret_cast<LPPOINT>(&rc->left));
    ClientToScreen(reinterpret_cast<LPPOINT>(&rc->right));
}
void CWnd::ScreenToClient(LPPOINT pt) const {
    if (!pt || !d->widget) return;
    QPoint l = d->widget->mapFromGlobal(QPoint(pt->x, pt->y));
    *pt = POINT{l.x(), l.y()};
}
void CWnd::ScreenToClient(LPRECT rc) const {
    if (!rc) return;
    ScreenToClient(reinterpret_cast<LPPOINT>(&rc->left));
    ScreenToClient(reinterpret_cast<LPPOINT>(&rc->right));
}
void CWnd::MapWindowPoints(CWnd* to, LPPOINT pts, UINT count) const {
    for (UINT i = 0; i < count; ++i) {
        ClientToScreen(&pts[i]);
        if (to) to->ScreenToClient(&pts[i]);
    }
}
void CWnd::MapWindowPoints(CWnd* to, LPRECT rc) const {
    MapWindowPoints(to, reinterpret_cast<LPPOINT>(rc), 2);
}
void CWnd::SetWindowText(const std::string& text) {
    SendMessage(WM_SETTEXT, 0, (LPARAM)text.c_str());
}
std::string CWnd::GetWindowText() const {
    auto* self = const_cast<CWnd*>(this);
    LRESULT n = self->SendMessage(WM_GETTEXTLENGTH, 0, 0);
    if (n <= 0) return {};
    std::string s((size_t)n + 1, '\0');
    LRESULT got = self->SendMessage(WM_GETTEXT, (WPARAM)s.size(), (LPARAM)s.data());
    s.resize((size_t)std::max<LRESULT>(0, got));
    return s;
}
DWORD CWnd::GetStyle() const {
    DWORD s = d->style;
    if (d->widget && d->widget->isVisible()) s |= WS_VISIBLE;
    return s;
}
DWORD CWnd::GetExStyle() const {
    return d->exStyle;
}
// The frame follows the styles at once (the classic manager waits for SWP_FRAMECHANGED;
// callers pass it anyway, and a frame that lags behind its styles helps nobody). With
// flags, the window is then repositioned with them, SWP_FRAMECHANGED included.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    if (!CheckUiThread("CWnd::ModifyStyle")) return FALSE;
    DWORD before = d->style;
    d->style = (d->style & ~remove) | add;
    if (before != d->style) {
        auto alive = d->alive;
        STYLESTRUCT ss{before, d->style};
        Dispatch(this, WM_STYLECHANGED, (WPARAM)(LONG_PTR)GWL_STYLE, (LPARAM)&ss);
        if (!*alive || !m_hWnd) return TRUE;
    }
    if (((before ^ d->style) & kFrameStyles) && !flags) ApplySystemFrame(this);
    if (flags)
        SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return before != d->style;
}
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    DWORD before = d->exStyle;
    d->exStyle = (d->exStyle & ~remove) | add;
    if (before != d->exStyle) {
        auto alive = d->alive;
        STYLESTRUCT ss{before, d->exStyle};
        Dispatch(this, WM_STYLECHANGED, (WPARAM)(LONG_PTR)GWL_EXSTYLE, (LPARAM)&ss);
        if (!*alive || !m_hWnd) return TRUE;
    }
    if (d->widget && d->widget->isWindow() && ((before ^ d->exStyle) & WS_EX_LAYERED) &&
        !(d->exStyle & WS_EX_LAYERED)) {
        d->widget->setWindowOpacity(1.0);
        d->colorKeyOn = false;
    }
    if (((before ^ d->exStyle) & kFrameExStyles) && !flags) ApplySystemFrame(this);
    if (flags)
        SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return before != d->exStyle;
}
UINT CWnd::GetDlgCtrlID() const {
    return d->id;
}
void CWnd::SetDlgCtrlID(UINT id) {
    d->id = id;
}
CWnd* CWnd::GetDlgItem(UINT id) const {
    for (CWnd* c : d->children)
        if (c->d->id == id) return c;
    return nullptr;
}
CWnd* CWnd::GetNextDlgGroupItem(CWnd* ctl, BOOL previous) const {
    const auto& kids = d->children;
    auto at = std::find(kids.begin(), kids.end(), ctl);
    if (!ctl || at == kids.end()) return nullptr;
    const size_t n = kids.size();
    size_t first = (size_t)(at - kids.begin());
    while (first > 0 && !(kids[first]->d->style & WS_GROUP)) --first;
    size_t end = (size_t)(at - kids.begin()) + 1;
    while (end < n && !(kids[end]->d->style & WS_GROUP)) ++end;
    const size_t len = end - first, pos = (size_t)(at - kids.begin()) - first;
    for (size_t step = 1; step < len; ++step) {
        CWnd* c = kids[first + (previous ? pos + len - step : pos + step) % len];
        if (c->IsWindowVisible() && c->IsWindowEnabled()) return c;
    }
    return ctl;
}
CWnd* CWnd::GetNextDlgTabItem(CWnd* ctl, BOOL previous) const {
    const auto& kids = d->children;
    const size_t n = kids.size();
    if (n == 0) return nullptr;
    auto at = std::find(kids.begin(), kids.end(), ctl);
    // from outside the children the walk starts just before the first (after the last)
    size_t pos = at == kids.end() ? (previous ? 0 : n - 1) : (size_t)(at - kids.begin());
    for (size_t step = 1; step <= n; ++step) {
        CWnd* c = kids[(previous ? pos + n - step : pos + step) % n];
        if ((c->d->style & WS_TABSTOP) && c->IsWindowVisible() && c->IsWindowEnabled())
            return c;
    }
    return nullptr;
}
CWnd* CWnd::GetParent() const {
    return (d->style & WS_CHILD) ? d->parent : d->owner;
}
CWnd* CWnd::GetOwner() const {
    return d->owner ? d->owner : d->parent;
}
CWnd* CWnd::GetTopLevelParent() const {
    const CWnd* w = this;
    while ((w->d->style & WS_CHILD) && w->d->parent) w = w->d->parent;
    return const_cast<CWnd*>(w);
}
CWnd* CWnd::SetParent(CWnd* parent) {
    CWnd* old = GetParent();
    if (d->style & WS_CHILD) {
        if (d->parent) {
            auto& sib = d->parent->d->children;
            sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
        }
        d->parent = parent;
        if (parent) parent->d->children.push_back(this);
        if (d->widget) {
            bool vis = !d->widget->isHidden();
            d->widget->setParent(parent ? parent->d->widget.data() : nullptr);
            if (vis) d->widget->show();
        }
    } else {
        d->owner = parent;
    }
    return old;
}
void CWnd::SetOwner(CWnd* owner) {
    d->owner = owner;
}
void CWnd::BringWindowToTop() {
    if (d->widget) {
        if (!d->widget->isWindow()) {
            d->widget->raise();
            return;
        }
        RaiseTopLevel(this);
        if (d->widget) d->widget->activateWindow();
    }
}
BOOL CWnd::SetForegroundWindow() {
    if (!d->widget) return FALSE;
    QWidget* top = d->widget->window();
    if (top->isMinimized()) top->showNormal();
    if (CWnd* topWnd = WndFromWidget(top); topWnd && topWnd->d->widget == top)
        RaiseTopLevel(topWnd);
    else
        top->raise();
    top->activateWindow();
    return TRUE;
}
void CWnd::SetFont(CFont* font, BOOL redraw) {
    SendMessage(WM_SETFONT, (WPARAM)font, redraw);
}
CFont* CWnd::GetFont() const {
    return d->font;
}
void CWnd::SetBackgroundColor(COLORREF c) {
    d->background = c;
    d->backgroundSet = true;
    d->eraseBackground = true;
}

// ---- painting ----
void CWnd::Invalidate(BOOL erase) {
    if (!d->widget) return;
    InvalidateRect(nullptr, erase);
}
void CWnd::InvalidateRect(LPCRECT rc, BOOL erase) {
    if (!CheckUiThread("CWnd::InvalidateRect")) return;
    if (!d->widget) return;
    QRect client(QPoint(0, 0), d->widget->size());
    QRect r = rc ? ToQRect(*rc).intersected(client) : client;
    if (r.isEmpty()) return;
    if (d->native) {
        d->widget->update(r);
        return;
    }
    d->invalid += r;
    if (erase) d->erase = true;
    d->widget->update(r);
}
void CWnd::InvalidateRgn(CRgn* rgn, BOOL erase) {
    if (!rgn || !rgn->m_data) {
        Invalidate(erase);
        return;
    }
    if (!d->widget) return;
    d->invalid += rgn->m_data->region;
    if (erase) d->erase = true;
    d->widget->update(rgn->m_data->region);
}
void CWnd::ValidateRect(LPCRECT rc) {
    if (!rc)
        d->invalid = QRegion();
    else
        d->invalid -= ToQRect(*rc);
}
BOOL CWnd::GetUpdateRect(LPRECT rc, BOOL) const {
    QRect b = d->invalid.boundingRect();
    if (rc) *rc = d->invalid.isEmpty() ? RECT{0, 0, 0, 0} : FromQRect(b);
    return !d->invalid.isEmpty();
}
void CWnd::SetOverlay(int id, CBitmap* picture, int x, int y) {
    if (!CheckUiThread("CWnd::SetOverlay") || !d) return;
    auto& list = d->overlays;
    auto it = std::find_if(list.begin(), list.end(), [&](const WndPrivate::Overlay& o) { return o.id == id; });
    if (!picture || !picture->m_surface) {
        if (it == list.end()) return;
        d->MarkDirty(it->at);
        list.erase(it);
        return;
    }
    const QRect at(QPoint(x, y), picture->m_surface->Size());
    QRect dirty = at;
    if (it == list.end()) {
        it = list.insert(list.end(), WndPrivate::Overlay{id, nullptr, QRect()});
    } else if (const QRect both = it->at | at;
               it->at.intersects(at.adjusted(-1, -1, 1, 1)) &&
               both.width() * both.height() <= 2 * (at.width() * at.height() + it->at.width() * it->at.height())) {
        // a step of a label following the mouse: where it was and where it goes as one
        // rectangle, one hand-over to the toolkit instead of two
        dirty = both;
    } else {
        d->MarkDirty(it->at);
    }
    it->picture = picture->m_surface;
    it->at = at;
    d->MarkDirty(dirty);
}
double CWnd::GetPixelRatio() const {
    if (!d) return 1.0;
    // (a window DC made first makes the buffer at the widget's ratio)
    if (d->buffer) return d->buffer->Ratio();
    return d->widget ? d->widget->devicePixelRatioF() : 1.0;
}
void CWnd::BeginDirectDraw() {
    if (!CheckUiThread("CWnd::BeginDirectDraw") || !d) return;
    ++d->directDraws;
}
void CWnd::EndDirectDraw() {
    if (!CheckUiThread("CWnd::EndDirectDraw") || !d || d->directDraws == 0 || --d->directDraws > 0) return;
    std::vector<QRect>& rects = d->drawnDirectly;
    if (!d->widget || rects.empty()) {
        rects.clear();
        return;
    }
    // top to bottom: pieces below all the others join the region at its end
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    // pieces one below the other (rows of a panel) are a region as they stand
    const bool stacked = std::adjacent_find(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
                             return b.top() <= a.bottom();
                         }) == rects.end();
    QRegion drawn;
    if (stacked)
        drawn.setRects(rects.data(), int(rects.size()));
    else
        for (const QRect& r : rects) drawn += r;
    rects.clear();
    // Straight into the window's backing store where nothing else shows there, else a
    // synchronous paint; either posts nothing, so nothing wakes the event loop for it.
    const QWindow* win = d->widget->window()->windowHandle();
    if (!d->widget->isVisible() || !win || !win->isExposed())
        d->widget->update(drawn);
    else if (!ShowBufferNow(*d, drawn))
        d->widget->repaint(drawn);
}
int CWnd::GetUpdateRgn(CRgn* rgn, BOOL) const {
    if (!rgn) return ERROR;
    rgn->m_data = std::make_unique<RegionData>();
    rgn->m_data->region = d->invalid;
    const int n = d->invalid.rectCount();
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}
void CWnd::UpdateWindow() {
    if (!CheckUiThread("CWnd::UpdateWindow")) return;
    if (!d->widget || d->invalid.isEmpty()) return;
    QWindow* win = d->widget->window()->windowHandle();
    if (d->widget->isVisible() && win && win->isExposed()) {
        d->widget->repaint(d->invalid);
    } else {
        // hidden: bring the back-buffer up to date all the same
        auto alive = d->alive;
        d->BeginPaintMessage();
        Dispatch(this, WM_PAINT, 0, 0);
        if (!*alive) return;
        d->EndPaintMessage();
    }
}
BOOL CWnd::RedrawWindow(LPCRECT rc, CRgn* rgn, UINT) {
    if (rgn)
        InvalidateRgn(rgn, TRUE);
    else
        InvalidateRect(rc, TRUE);
    UpdateWindow();
    return TRUE;
}
CDC* CWnd::GetDC() {
    return new CClientDC(this);
}
int CWnd::ReleaseDC(CDC* dc) {
    delete dc;
    return 1;
}
int CWnd::SetWindowRgn(CRgn* rgn, BOOL redraw) {
    if (!d->widget) return 0;
    if (!rgn || !rgn->m_data)
        d->widget->clearMask();
    else
        d->widget->setMask(rgn->m_data->region);
    if (redraw) Invalidate();
    return 1;
}
BOOL CWnd::SetLayeredWindowAttributes(COLORREF key, BYTE alpha, DWORD flags) {
    if (!d->widget || !(d->exStyle & WS_EX_LAYERED)) return FALSE;
    if (flags & LWA_ALPHA) d->widget->setWindowOpacity(alpha / 255.0);
    d->colorKeyOn = (flags & LWA_COLORKEY) != 0;
    d->colorKey = key;
    if (d->colorKeyOn) d->widget->setAttribute(Qt::WA_TranslucentBackground);
    d->widget->update();
    return TRUE;
}

BOOL CWnd::UpdateLayeredWindow(const POINT* pos, const SIZE* size, CDC* src, const POINT* srcPt,
                               DWORD flags) {
    QWidget* w = d->widget;
    if (!w || !w->isWindow() || !(d->exStyle & WS_EX_LAYERED)) return FALSE;
    if (pos) w->move(pos->x, pos->y);
    if (size && size->cx > 0 && size->cy > 0) w->resize(size->cx, size->cy);
    if (src && src->d->surface) {
        QPoint from = srcPt ? QPoint(srcPt->x, srcPt->y) : QPoint(0, 0);
        QImage part = src->d->surface->image.copy(QRect(from, w->size()));
        d->layered = (flags & ULW_ALPHA) ? part.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                         : part.convertToFormat(QImage::Format_RGB32);
        w->setAttribute(Qt::WA_TranslucentBackground, (flags & ULW_ALPHA) != 0);
    }
    w->update();
    return TRUE;
}

// ---- subclassing ----
int CWnd::SubclassWindowProc(WndProcHook hook) {
    if (!hook) return 0;
    const int cookie = d->nextProcHook++;
    d->procHooks.emplace_back(cookie, std::make_shared<WndProcHook>(std::move(hook)));
    return cookie;
}
BOOL CWnd::RestoreWindowProc(int cookie) {
    auto& hooks = d->procHooks;
    auto it = std::find_if(hooks.begin(), hooks.end(),
                           [cookie](const auto& h) { return h.first == cookie; });
    if (it == hooks.end()) return FALSE;
    hooks.erase(it);
    return TRUE;
}

// ---- timers ----
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
    if (!CheckUiThread("CWnd::SetTimer")) return 0;
    if (!d->timers || !m_hWnd) return 0;
    auto it = d->timerIds.find(id);
    if (it != d->timerIds.end()) d->timers->killTimer(it->second);
    int qid = d->timers->startTimer(std::max<int>(1, (int)std::min<UINT>(elapse, 0x7fffffff)));
    if (!qid) return 0;
    d->timerIds[id] = qid;
    return id ? id : 1;  // nonzero means success, even for id 0
}
BOOL CWnd::KillTimer(UINT_PTR id) {
    auto it = d->timerIds.find(id);
    if (it == d->timerIds.end()) return FALSE;
    if (d->timers) d->timers->killTimer(it->second);
    d->timerIds.erase(it);
    return TRUE;
}

// ---- modal loops ----
std::vector<HWND>& platform::ModalLoopWindows() {
    static std::vector<HWND> windows;
    return windows;
}

namespace {
// Whether a window's loop runs as a modal window's: a dialog's DoModal, or a loop run over a
// disabled owner (the owner, or the top-level window it lies in). Menus run theirs over
// windows that stay usable.
bool RunsAsModalWindow(const CWnd* wnd) {
    if (wnd->d->menuPopup) return false;
    if (wnd->d->modalWindow) return true;
    for (const CWnd* o = wnd->d->owner; o && o->m_hWnd;
         o = (o->d->style & WS_CHILD) ? o->d->parent : nullptr)
        if (!o->IsWindowEnabled()) return true;
    return false;
}
}  // namespace

int CWnd::RunModalLoop(DWORD) {
    if (!m_hWnd) return -1;
    QEventLoop loop;
    QEventLoop* outer = d->loop;
    d->loop = &loop;
    d->modalResult = -1;
    auto alive = d->alive;
    {
        UiLoopScope scope;
        std::optional<ModalRunScope> run;
        if (RunsAsModalWindow(this))
            run.emplace(this, d->modalWindow ? d->modalSince : ShownCount());
        std::vector<HWND>& running = ModalLoopWindows();
        running.push_back(m_hWnd);
        loop.exec();
        // The innermost entry of this window: a loop nested in it has taken its own out.
        if (auto it = std::find(running.rbegin(), running.rend(), m_hWnd); it != running.rend())
            running.erase(std::next(it).base());
    }
    if (!*alive) return -1;
    d->loop = outer;
    // destroyed inside a nested loop of its own: the loops outside it end as well
    if (!m_hWnd && outer) outer->exit(-1);
    return d->modalResult;
}
void CWnd::EndModalLoop(int result) {
    d->modalResult = result;
    if (d->loop) {
        ModalRunEnding(m_hWnd);
        d->loop->exit(result);
    }
}
BOOL CWnd::IsInModalLoop() const {
    return d->loop != nullptr;
}
