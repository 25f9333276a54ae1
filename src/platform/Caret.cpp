// The caret and the input method's position.
#include "platform/Caret.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QTimer>

#include "platform/PlatformPrivate.h"

using namespace platform;

namespace {
// The process has a single caret, so CreateCaret replaces whatever caret came before. hidden
// counts HideCaret calls not yet matched by ShowCaret, and the caret is drawn only while it is 0.
struct CaretState {
    HWND owner = nullptr;
    QSize size;
    QPoint pos;
    int hidden = 1;  // HideCaret count; a new caret is hidden once
    bool on = true;  // the blink phase
    QImage shape;    // null: a solid block
    // The timer is made by Restart the first time it is needed and is kept for the rest of the
    // process. Each tick flips on and repaints the caret's rectangle.
    QTimer* timer = nullptr;
    UINT blinkMs = 0;  // 0: the desktop's
};
CaretState g_caret;

// FromHandle answers null once the owner's handle no longer resolves, so callers treat a stale
// owner as having no caret.
CWnd* Owner() {
    return CWnd::FromHandle(g_caret.owner);
}
QRect CaretRect() {
    return QRect(g_caret.pos, g_caret.size);
}
// This only schedules a paint of that part of the owner's widget. PaintCaret draws the caret in
// when that paint runs.
void Repaint(const QRect& r) {
    CWnd* w = Owner();
    if (w && w->d->widget && !r.isEmpty()) w->d->widget->update(r);
}
void TellInputMethod() {
    CWnd* w = Owner();
    if (w && w->d->widget && w->d->widget->hasFocus() && QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}
UINT BlinkMs() {
    return g_caret.blinkMs ? g_caret.blinkMs : GetCaretBlinkTime();
}
// Visible now: shown, and on in the blink.
void Restart() {
    // Every call sets the blink phase to on, so a caret that was just moved or shown appears at
    // once instead of partway through a blink. The timer runs only while there is an owner and
    // hidden is 0.
    if (!g_caret.timer) {
        g_caret.timer = new QTimer();
        QObject::connect(g_caret.timer, &QTimer::timeout, [] {
            g_caret.on = !g_caret.on;
            Repaint(CaretRect());
        });
    }
    g_caret.on = true;
    if (g_caret.owner && g_caret.hidden == 0)
        g_caret.timer->start((int)BlinkMs());
    else
        g_caret.timer->stop();
}
// A null hwnd accepts any caller; otherwise only the owner's handle is accepted. The owner must
// also still resolve.
bool Accepts(HWND hwnd) {
    return g_caret.owner && (!hwnd || hwnd == g_caret.owner) && Owner();
}
}  // namespace

namespace platform {
bool CaretShownIn(const CWnd* wnd) {
    return wnd && wnd->m_hWnd == g_caret.owner && g_caret.hidden == 0 && g_caret.on;
}

// Filling white in XOR mode inverts the pixels under the rectangle, and a shape XORs its own
// colours. Clipping is turned off so the paint's clip cannot cut the caret.
void PaintCaret(CWnd* wnd, QPainter& p) {
    if (!wnd || wnd->m_hWnd != g_caret.owner || g_caret.hidden != 0 || !g_caret.on) return;
    p.save();
    p.setClipping(false);
    if (g_caret.shape.isNull()) {
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(CaretRect(), Qt::white);
    } else {
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.drawImage(g_caret.pos, g_caret.shape);
    }
    p.restore();
}

// Only the window that owns the caret takes it away when it goes.
void CaretWindowGone(CWnd* wnd) {
    if (wnd && wnd->m_hWnd == g_caret.owner) DestroyCaret();
}

// A position set by ImmSetCompositionWindow wins over the caret. False means neither one is known.
bool ImeCursorRect(const CWnd* wnd, QRect& out) {
    const WndPrivate* d = wnd->d.get();
    if (d->imePosSet) {
        out = d->imeRect;
        return true;
    }
    if (wnd->m_hWnd == g_caret.owner) {
        out = CaretRect();
        return true;
    }
    return false;
}

void InputMethodEvent(CWnd* wnd, const QString& preedit, const QString& commit) {
    WndPrivate* d = wnd->d.get();
    // A handler may destroy the window, which frees d. This local is what gets checked after each
    // dispatch, and the function returns at once if the window is gone. Example: no composition,
    // preedit empty, commit "ab" gives STARTCOMPOSITION, COMPOSITION(GCS_RESULTSTR), WM_CHAR 'a',
    // WM_CHAR 'b', ENDCOMPOSITION.
    auto alive = d->alive;
    if (!d->composing && (!preedit.isEmpty() || !commit.isEmpty())) {
        d->composing = true;
        Dispatch(wnd, WM_IME_STARTCOMPOSITION, 0, 0);
        if (!*alive) return;
    }
    if (!preedit.isEmpty()) {
        Dispatch(wnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR);
        if (!*alive) return;
    }
    if (!commit.isEmpty()) {
        Dispatch(wnd, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
        if (!*alive) return;
        for (char32_t c : commit.toUcs4()) {
            Dispatch(wnd, WM_CHAR, (WPARAM)c, 1);
            if (!*alive) return;
        }
    }
    // While text is still pending in the preedit, a commit leaves the composition open.
    if (preedit.isEmpty() && d->composing) {
        d->composing = false;
        Dispatch(wnd, WM_IME_ENDCOMPOSITION, 0, 0);
    }
}

bool NativeInputMethodEvent(CWnd* wnd, QInputMethodEvent* im) {
    // Events that replace text around the cursor are refused with false. Otherwise the answer is
    // true, even when a handler destroyed the window.
    if (im->replacementLength() != 0 || im->replacementStart() != 0) return false;
    WndPrivate* d = wnd->d.get();
    auto alive = d->alive;
    const QString preedit = im->preeditString();
    const QString commit = im->commitString();
    const bool wasComposing = d->composing;
    if (!d->composing && (!preedit.isEmpty() || !commit.isEmpty())) {
        d->composing = true;
        Dispatch(wnd, WM_IME_STARTCOMPOSITION, 0, 0);
        if (!*alive) return true;
    }
    if (!commit.isEmpty()) {
        Dispatch(wnd, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
        if (!*alive) return true;
        // Each character is typed by WM_CHAR's default, as a key's is: a handler that takes
        // the character (the code input) or changes it is obeyed.
        for (char32_t c : commit.toUcs4()) {
            // Each character travels in its own one-character event. That way WM_CHAR's default
            // can hand it to the widget, and a handler can withhold it.
            QInputMethodEvent one;
            one.setCommitString(QString::fromUcs4(&c, 1));
            Dispatch(wnd, WM_CHAR, (WPARAM)c, 1, &one);
            if (!*alive) return true;
        }
    }
    // What is still being composed shows in the widget; an ended composition leaves nothing
    // there, also where a handler took the committed characters.
    QInputMethodEvent rest(preedit, im->attributes());
    if (!preedit.isEmpty()) {
        Dispatch(wnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR, &rest);
        if (!*alive) return true;
    } else if ((wasComposing || !commit.isEmpty()) && d->widget) {
        static_cast<QObject*>(d->widget.data())->event(&rest);
        if (!*alive) return true;
    }
    if (preedit.isEmpty() && d->composing) {
        d->composing = false;
        Dispatch(wnd, WM_IME_ENDCOMPOSITION, 0, 0);
    }
    return true;
}
}  // namespace platform

// For a bitmap caret, a width or height of 0 or less takes the bitmap's size, and the shape is cut
// to the size used. For a solid caret, a width of 0 or less takes SM_CXBORDER, and the height is
// at least 1: CreateSolidCaret(0, 16) gives an SM_CXBORDER by 16 block. A new caret starts hidden,
// so a ShowCaret is needed.
BOOL CreateCaret(HWND hwnd, CBitmap* bitmap, int width, int height) {
    CWnd* w = CWnd::FromHandle(hwnd);
    if (!w || !w->d->widget) return FALSE;
    DestroyCaret();
    g_caret.owner = hwnd;
    g_caret.hidden = 1;
    g_caret.pos = QPoint(0, 0);
    g_caret.shape = QImage();
    if (bitmap && bitmap->m_surface && !bitmap->m_surface->image.isNull()) {
        // The surface's painter is ended first, so the image holds everything drawn on it.
        bitmap->m_surface->End();
        g_caret.shape = bitmap->m_surface->Logical().convertToFormat(QImage::Format_RGB32);
        if (width <= 0) width = g_caret.shape.width();
        if (height <= 0) height = g_caret.shape.height();
        g_caret.shape = g_caret.shape.copy(0, 0, width, height);
    }
    g_caret.size = QSize(width > 0 ? width : GetSystemMetrics(SM_CXBORDER), std::max(height, 1));
    Restart();
    TellInputMethod();
    return TRUE;
}

BOOL DestroyCaret() {
    // The old rectangle is repainted only if the caret was shown, which erases it. Clearing the
    // owner makes every later call except CreateCaret refuse.
    if (!g_caret.owner) return FALSE;
    const QRect old = CaretRect();
    const bool wasShown = g_caret.hidden == 0;
    if (wasShown) Repaint(old);
    g_caret.owner = nullptr;
    g_caret.hidden = 1;
    if (g_caret.timer) g_caret.timer->stop();
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    // Refusing when the count is already 0 keeps it from going negative. Two HideCaret calls need
    // two ShowCaret calls.
    if (!Accepts(hwnd) || g_caret.hidden == 0) return FALSE;
    if (--g_caret.hidden == 0) {
        Restart();
        Repaint(CaretRect());
    }
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    if (!Accepts(hwnd)) return FALSE;
    // Only the step from shown to hidden repaints, and Restart then stops the blink.
    if (g_caret.hidden++ == 0) {
        Repaint(CaretRect());
        Restart();
    }
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!Accepts(nullptr)) return FALSE;
    const QRect old = CaretRect();
    g_caret.pos = QPoint(x, y);
    // While the caret is shown, both the old and the new rectangle are repainted. The input method
    // is told of the move even while the caret is hidden.
    if (g_caret.hidden == 0) {
        Repaint(old);
        Restart();
        Repaint(CaretRect());
    }
    TellInputMethod();
    return TRUE;
}

BOOL GetCaretPos(LPPOINT pt) {
    if (!pt || !Accepts(nullptr)) return FALSE;
    *pt = POINT{g_caret.pos.x(), g_caret.pos.y()};
    return TRUE;
}

BOOL SetCaretBlinkTime(UINT ms) {
    g_caret.blinkMs = ms;
    // Only a running timer takes the new time now. A stopped one picks it up at the next Restart.
    if (g_caret.timer && g_caret.timer->isActive()) g_caret.timer->start((int)BlinkMs());
    return TRUE;
}

HWND GetCaretOwner() {
    return Owner() ? g_caret.owner : nullptr;
}

HIMC ImmGetContext(HWND hwnd) {
    // The context is the window handle itself, and ImmSetCompositionWindow turns it back into one.
    return CWnd::FromHandle(hwnd) ? reinterpret_cast<HIMC>(hwnd) : nullptr;
}
BOOL ImmReleaseContext(HWND, HIMC) {
    return TRUE;
}
BOOL ImmSetCompositionWindow(HIMC imc, const COMPOSITIONFORM* form) {
    CWnd* w = CWnd::FromHandle(reinterpret_cast<HWND>(imc));
    if (!w || !form) return FALSE;
    WndPrivate* d = w->d.get();
    // CFS_RECT is tested before the point styles, so a form with both uses the rectangle.
    if (form->dwStyle == CFS_DEFAULT) {
        d->imePosSet = false;
    } else if (form->dwStyle & CFS_RECT) {
        d->imePosSet = true;
        d->imeRect = ToQRect(form->rcArea);
    } else if (form->dwStyle & (CFS_POINT | CFS_FORCE_POSITION)) {
        d->imePosSet = true;
        // as tall as a line of the window's font, so the candidates open below the text
        const int line = QFontMetrics(d->widget ? d->widget->font() : QFont()).height();
        d->imeRect = QRect(form->ptCurrentPos.x, form->ptCurrentPos.y, 1, line);
    } else {
        return FALSE;
    }
    if (d->widget && d->widget->hasFocus() && QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
    return TRUE;
}

BOOL GetImeCursorRect(HWND hwnd, LPRECT rc) {
    CWnd* w = CWnd::FromHandle(hwnd);
    if (!w || !rc) return FALSE;
    QRect r;
    // With no position known, a 1 by 1 rectangle at the window's origin is answered, still with
    // TRUE.
    if (!ImeCursorRect(w, r)) r = QRect(0, 0, 1, 1);
    *rc = FromQRect(r);
    return TRUE;
}

// ---- CWnd's caret members ----
BOOL CWnd::CreateSolidCaret(int width, int height) {
    return ::CreateCaret(m_hWnd, nullptr, width, height);
}
BOOL CWnd::CreateCaret(CBitmap* bitmap) {
    return ::CreateCaret(m_hWnd, bitmap, 0, 0);
}
void CWnd::ShowCaret() {
    ::ShowCaret(m_hWnd);
}
void CWnd::HideCaret() {
    ::HideCaret(m_hWnd);
}
void CWnd::SetCaretPos(POINT pt) {
    ::SetCaretPos(pt.x, pt.y);
}
CPoint CWnd::GetCaretPos() {
    POINT p{0, 0};
    ::GetCaretPos(&p);
    return CPoint(p.x, p.y);
}
