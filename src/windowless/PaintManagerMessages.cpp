// The paint manager's handling of its host window's messages: one handler per message,
// turning the window's input into the controls' events; and the keys it takes before the
// window sees them (Tab, Alt shortcuts).
#include <cstring>

#include "windowless/Control.h"
#include "windowless/PaintManagerPrivate.h"

namespace WinlessUI {

// Returns true only when the message counts as handled, with `result` set for the window
// procedure. Many cases (close, timers, mouse moves, buttons, keys) raise their events but leave
// `handled` false, so the window's default processing still runs after them. Queued notifications
// are delivered once before the filters and once after the switch, so those raised while handling
// this message go out before it returns.
bool CUIPaintManager::HandleWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // With no window, or a window whose handle is gone, nothing is delivered and the message is
    // left to the default processing.
    if (m_pWnd == nullptr || !m_pWnd->GetSafeHwnd()) return false;
    DeliverQueuedNotifications();
    // Filters are asked in array order. The first to set `handled` supplies the result and ends
    // processing, which skips the switch and the second delivery of notifications.
    for (int i = 0; i < m_aMessageFilters.GetSize(); i++) {
        bool handled = false;
        LRESULT r = static_cast<IMessageFilterUI*>(m_aMessageFilters[i])->FilterMessage(msg, wParam, lParam, handled);
        if (handled) {
            result = r;
            return true;
        }
    }
    // Built for every message but meaningful only for mouse messages. For WM_CONTEXTMENU and
    // WM_MOUSEWHEEL these are screen coordinates, which their handlers convert.
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    bool handled = false;
    switch (msg) {
        case WM_UI_DELAYED_CLEANUP:
            DeleteQueuedControls();
            break;
        case WM_CLOSE:
            OnClose();
            break;
        case WM_ERASEBKGND:
            // Claiming the background as erased leaves all drawing to Paint.
            result = 1;
            handled = true;
            break;
        case WM_PAINT:
            Paint();
            result = 0;
            handled = true;
            break;
        case WM_SIZE:
            handled = OnSize();
            break;
        case WM_TIMER:
            OnTimer(wParam);
            break;
        case WM_MOUSEHOVER:
            handled = OnMouseHover(wParam, lParam, pt);
            break;
        case WM_MOUSELEAVE:
            OnMouseLeave();
            break;
        case WM_MOUSEMOVE:
            OnMouseMove(wParam, lParam, pt);
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            OnButtonDown(msg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_RBUTTONDOWN, wParam, lParam,
                         pt);
            break;
        case WM_LBUTTONDBLCLK:
            OnLButtonDblClk(wParam, lParam, pt);
            break;
        case WM_LBUTTONUP:
            OnLButtonUp(wParam, lParam, pt);
            break;
        case WM_CONTEXTMENU:
            OnContextMenu(wParam, pt);
            break;
        case WM_MOUSEWHEEL:
            OnMouseWheel(wParam, lParam, pt);
            break;
        case WM_SETCURSOR:
            handled = OnSetCursor(wParam, lParam);
            break;
        case WM_GETMINMAXINFO:
            OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
            break;
        case WM_NOTIFY:
            handled = OnNotify(wParam, lParam, result);
            break;
        case WM_COMMAND:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            handled = ReflectToControl(msg, wParam, lParam, result);
            break;
        case WM_KEYDOWN:
            OnKeyDown(wParam, lParam);
            break;
        case WM_KEYUP:
            OnKeyUp(wParam, lParam);
            break;
        case WM_CHAR:
            OnChar(wParam, lParam);
            break;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are reserved for the system's own use, so they
            // are masked off before the comparison with SC_RESTORE.
            if ((wParam & 0xFFF0) == SC_RESTORE) m_bLayeredChanged = true;
            handled = true;
            break;
        default:
            break;
    }
    DeliverQueuedNotifications();
    return handled;
}

// The hovered control is left and a pressed one released before the window goes.
void CUIPaintManager::OnClose() {
    // The hover and click pointers are not cleared here; the controls only receive the leave and
    // release events.
    if (m_pEventHover) {
        UIEvent e = MakeEvent(UIEVENT_MOUSELEAVE, m_pEventHover);
        m_pEventHover->RaiseEvent(e);
    }
    if (m_pEventClick) {
        UIEvent e = MakeEvent(UIEVENT_BUTTONUP, m_pEventClick);
        m_pEventClick->RaiseEvent(e);
    }
    SetFocusControl(nullptr);
    if (CWnd* owner = m_pWnd->GetOwner()) owner->SetFocus();
}

bool CUIPaintManager::OnSize() {
    // The focused control hears of the resize before the root is asked for a new layout.
    if (m_pFocus) {
        UIEvent e = MakeEvent(UIEVENT_WINDOWSIZE, m_pFocus);
        m_pFocus->RaiseEvent(e);
    }
    if (m_pRoot) m_pRoot->RequestLayout();
    return true;
}

void CUIPaintManager::OnTimer(WPARAM id) {
    // The caret timer is not a control's timer: it only flips the blink state and repaints the
    // caret's rectangle.
    if (id == kCaretTimerId) {
        Invalidate(m_rtCaret);
        m_bCaretActive = !m_bCaretActive;
        return;
    }
    // Only the first live record matching both this window and the window timer id is served. For
    // example, a control's timer 3 standing on window timer 1005 gets UIEVENT_TIMER carrying 3
    // when wParam is 1005.
    for (int i = 0; i < m_aTimers.GetSize(); i++) {
        auto* t = static_cast<PaintManagerTimer*>(m_aTimers[i]);
        if (t->hWnd == GetPaintWindow() && t->uWinTimer == id && !t->bKilled) {
            UIEvent e = MakeEvent(UIEVENT_TIMER, t->pSender, t->nLocalID);
            t->pSender->RaiseEvent(e);
            return;
        }
    }
}

bool CUIPaintManager::OnMouseHover(WPARAM wParam, LPARAM lParam, POINT pt) {
    // A hover message ends the tracking request, so the next mouse move's EnsureTracking can ask
    // again.
    m_bMouseTracking = false;
    CControlUI* hover = FindControlAt(pt);
    // With no control under the pointer the message is left unhandled and no tooltip is shown.
    if (hover == nullptr) return false;
    if (m_pEventHover) {
        UIEvent e = MakeEvent(UIEVENT_MOUSEHOVER, m_pEventHover, wParam, lParam);
        e.ptMouse = pt;
        m_pEventHover->RaiseEvent(e);
    }
    ShowToolTip(hover);
    return true;
}

void CUIPaintManager::OnMouseLeave() {
    HideToolTip();
    // A captured drag keeps its control: the pointer leaving the window is no move.
    if (m_bMouseTracking && !m_bMouseCapture) m_pWnd->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(-1, -1));
    // Cleared after the synthetic move, because that move's EnsureTracking runs first.
    m_bMouseTracking = false;
}

void CUIPaintManager::OnMouseMove(WPARAM wParam, LPARAM lParam, POINT pt) {
    EnsureTracking();
    m_ptLastMousePos = pt;
    CControlUI* newHover = FindControlAt(pt);
    // A control owned by another manager is ignored entirely: it gets no enter, leave or move
    // event, and the hover pointer stays unchanged.
    if (newHover != nullptr && newHover->GetOwnerManager() != this) return;
    if (newHover != m_pEventHover) {
        // The old control leaves before the new one enters, and its tooltip is hidden with it.
        if (m_pEventHover != nullptr) {
            UIEvent e = MakeEvent(UIEVENT_MOUSELEAVE, m_pEventHover, wParam, lParam);
            m_pEventHover->RaiseEvent(e);
            HideToolTip();
            m_pEventHover = nullptr;
        }
        if (newHover != nullptr) {
            UIEvent e = MakeEvent(UIEVENT_MOUSEENTER, newHover, wParam, lParam);
            newHover->RaiseEvent(e);
            m_pEventHover = newHover;
        }
    }
    // While a button is held, moves go to the pressed control even when the pointer is off it, so
    // a drag keeps its target.
    CControlUI* target = m_pEventClick ? m_pEventClick : newHover;
    if (target != nullptr) {
        UIEvent e = MakeEvent(UIEVENT_MOUSEMOVE, target, wParam, lParam);
        target->RaiseEvent(e);
    }
}

void CUIPaintManager::OnButtonDown(int event, WPARAM wParam, LPARAM lParam, POINT pt) {
    // The host window takes the keyboard focus first, so key messages come to this manager.
    m_pWnd->SetFocus();
    m_ptLastMousePos = pt;
    CControlUI* control = ControlOfThisManager(pt);
    if (control == nullptr) return;
    // Set before SetFocus, so that the focus change can clear it; the check below relies on this.
    m_pEventClick = control;
    control->SetFocus();
    CaptureMouse();
    if (m_pEventClick == nullptr) return;  // the focus change removed it
    UIEvent e = MakeEvent(event, control, wParam, lParam);
    // The low word of wParam holds the MK_ flags of the buttons and keys down.
    e.wKeyState = (WORD)wParam;
    control->RaiseEvent(e);
}

void CUIPaintManager::OnLButtonDblClk(WPARAM wParam, LPARAM lParam, POINT pt) {
    m_pWnd->SetFocus();
    m_ptLastMousePos = pt;
    CControlUI* control = ControlOfThisManager(pt);
    if (control == nullptr) return;
    CaptureMouse();
    UIEvent e = MakeEvent(UIEVENT_DBLCLICK, control, wParam, lParam);
    e.wKeyState = (WORD)wParam;
    control->RaiseEvent(e);
    // Set after the event is raised, so the following button-up is routed to this control and
    // releases the capture.
    m_pEventClick = control;
}

void CUIPaintManager::OnLButtonUp(WPARAM wParam, LPARAM lParam, POINT pt) {
    m_ptLastMousePos = pt;
    if (m_pEventClick == nullptr) return;
    ReleaseMouse();
    CControlUI* control = m_pEventClick;
    UIEvent e = MakeEvent(UIEVENT_BUTTONUP, control, wParam, lParam);
    e.wKeyState = (WORD)wParam;
    // Cleared before the event is raised, so the handler and any messages it causes already see no
    // pressed control.
    m_pEventClick = nullptr;
    control->RaiseEvent(e);
}

// The right button's release, at screen coordinates: the control it was pressed on gets
// its context menu.
void CUIPaintManager::OnContextMenu(WPARAM wParam, POINT screenPt) {
    // WM_CONTEXTMENU carries screen coordinates, so they are turned into client coordinates before
    // being stored.
    POINT cp = screenPt;
    m_pWnd->ScreenToClient(&cp);
    m_ptLastMousePos = cp;
    if (m_pEventClick == nullptr) return;
    ReleaseMouse();
    CControlUI* control = m_pEventClick;
    // The event's lParam carries the control itself, not the message's lParam.
    UIEvent e = MakeEvent(UIEVENT_CONTEXTMENU, control, wParam, (LPARAM)control);
    e.wKeyState = (WORD)wParam;
    m_pEventClick = nullptr;
    control->RaiseEvent(e);
}

void CUIPaintManager::OnMouseWheel(WPARAM wParam, LPARAM lParam, POINT screenPt) {
    POINT cp = screenPt;
    m_pWnd->ScreenToClient(&cp);
    m_ptLastMousePos = cp;
    CControlUI* control = ControlOfThisManager(cp);
    if (control == nullptr) return;
    int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    // The event's wParam is 1 for a scroll toward the user and 0 otherwise. For example, a delta
    // of -120 gives 1 and a delta of 120 gives 0.
    UIEvent e = MakeEvent(UIEVENT_SCROLLWHEEL, control, delta < 0 ? 1 : 0, lParam);
    control->RaiseEvent(e);
    // A synthetic move at the pointer updates the hover and move events for whatever control is
    // now under it after the scroll.
    m_pWnd->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(m_ptLastMousePos.x, m_ptLastMousePos.y));
}

bool CUIPaintManager::OnSetCursor(WPARAM wParam, LPARAM lParam) {
    // Outside the client area the system's own cursor handling runs.
    if (LOWORD(lParam) != HTCLIENT) return false;
    // During a capture the message is claimed without any change, so the cursor stays as it was
    // for the whole drag.
    if (m_bMouseCapture) return true;
    POINT cp;
    ::GetCursorPos(&cp);
    m_pWnd->ScreenToClient(&cp);
    CControlUI* control = FindControlAt(cp);
    // Only controls whose behaviour flags include UIFLAG_SETCURSOR choose a cursor; for the rest
    // the default cursor applies.
    if (control == nullptr || (control->GetBehaviourFlags() & UIFLAG_SETCURSOR) == 0) return false;
    UIEvent e = MakeEvent(UIEVENT_SETCURSOR, control, wParam, lParam);
    e.ptMouse = cp;
    control->RaiseEvent(e);
    return true;
}

void CUIPaintManager::OnGetMinMaxInfo(MINMAXINFO* info) {
    if (info == nullptr) return;
    // Zero or negative sizes leave the system's values. For example, a minimum of (300, 0) limits
    // only the width.
    if (m_szMinWindow.cx > 0) info->ptMinTrackSize.x = m_szMinWindow.cx;
    if (m_szMinWindow.cy > 0) info->ptMinTrackSize.y = m_szMinWindow.cy;
    if (m_szMaxWindow.cx > 0) info->ptMaxTrackSize.x = m_szMaxWindow.cx;
    if (m_szMaxWindow.cy > 0) info->ptMaxTrackSize.y = m_szMaxWindow.cy;
}

// A native control's notification goes back to the control itself.
bool CUIPaintManager::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT& result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // The notification is sent back to the sender at OCM__BASE + WM_NOTIFY. It is reported as
    // handled even when the header is null, in which case `result` is left unchanged.
    if (hdr != nullptr) result = ::SendMessage(hdr->hwndFrom, OCM__BASE + WM_NOTIFY, wParam, lParam);
    return true;
}

// Commands and colour requests of a native control (its handle in lParam) are reflected
// back to it.
bool CUIPaintManager::ReflectToControl(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // A zero lParam, as in a menu's or accelerator's WM_COMMAND, names no control, so the message
    // goes to the default processing.
    if (lParam == 0) return false;
    result = ::SendMessage(reinterpret_cast<HWND>(lParam), OCM__BASE + msg, wParam, lParam);
    return true;
}

void CUIPaintManager::OnKeyDown(WPARAM wParam, LPARAM lParam) {
    if (!m_pFocus) return;
    UIEvent e = MakeEvent(UIEVENT_KEYDOWN, m_pFocus, wParam, lParam);
    // The virtual key code is cut to a char.
    e.chKey = (char)wParam;
    m_pFocus->RaiseEvent(e);
    // Remembers which control took the key-down, so the key-up goes to it even if focus has moved
    // meanwhile.
    m_pEventKey = m_pFocus;
}

void CUIPaintManager::OnKeyUp(WPARAM wParam, LPARAM lParam) {
    if (!m_pEventKey) return;
    UIEvent e = MakeEvent(UIEVENT_KEYUP, m_pEventKey, wParam, lParam);
    e.chKey = (char)wParam;
    CControlUI* key = m_pEventKey;
    // Cleared before the event is raised, so a second key-up without a new key-down is dropped.
    m_pEventKey = nullptr;
    key->RaiseEvent(e);
}

void CUIPaintManager::OnChar(WPARAM wParam, LPARAM lParam) {
    if (!m_pFocus) return;
    UIEvent e = MakeEvent(UIEVENT_CHAR, m_pFocus, wParam, lParam);
    e.chKey = (char)wParam;
    m_pFocus->RaiseEvent(e);
}

// FindControl's callback: a non-null return ends the search. `Info` must keep the same member
// order as the anonymous struct built in PreMessage. A matching label does not return itself; it
// sets `bPickNext` so that the next visible control visited is returned. For example, Alt+N on a
// label with shortcut 'n' hands the focus to the control visited after it.
CControlUI* CUIPaintManager::FindShortcut(CControlUI* control, void* data) {
    struct Info {
        char ch;
        bool bPickNext;
    };
    auto* info = static_cast<Info*>(data);
    if (!control->IsVisible()) return nullptr;
    char shortcut = control->GetShortcut();
    // Lower-case shortcuts are upper-cased, matching the upper-cased key from PreMessage.
    if (shortcut >= 'a' && shortcut <= 'z') shortcut = char(shortcut - 'a' + 'A');
    // Tested after the visibility check and before the shortcut comparison, so the control after a
    // label is taken whatever its own shortcut is.
    if (info->bPickNext) return control;
    if (shortcut == info->ch && shortcut != 0) {
        if (strstr(control->GetClassName(), "LabelUI") != nullptr) {
            info->bPickNext = true;
            return nullptr;
        }
        return control;
    }
    return nullptr;
}

// Runs before the window sees the message. True means the message is consumed; false lets it be
// dispatched as usual.
bool CUIPaintManager::PreMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    for (int i = 0; i < m_aPreMessageFilters.GetSize(); i++) {
        bool handled = false;
        LRESULT r = static_cast<IMessageFilterUI*>(m_aPreMessageFilters[i])->FilterMessage(msg, wParam, lParam, handled);
        if (handled) {
            result = r;
            return true;
        }
    }
    switch (msg) {
        case WM_KEYDOWN:
            if (wParam == VK_TAB) {
                if (m_pFocus && m_pFocus->IsVisible() && m_pFocus->IsEnabled() &&
                    strstr(m_pFocus->GetClassName(), "RichEditUI") != nullptr) {
                    // A rich edit that wants tabs keeps the key.
                    auto* tabKey = static_cast<ITabKeyUI*>(m_pFocus->GetInterface("ITabKey"));
                    // Returning false passes the tab on to the rich edit as an ordinary key.
                    if (tabKey != nullptr && tabKey->WantsTab()) return false;
                }
                // GetKeyState is negative while Shift is down, so Tab moves forward and Shift+Tab
                // moves backward.
                MoveTabFocus(::GetKeyState(VK_SHIFT) >= 0);
                return true;
            }
            break;
        case WM_SYSCHAR: {
            struct {
                char ch;
                bool bPickNext;
            } info{(char)wParam, false};
            // Upper-cased so that Alt+n and Alt+N both match.
            if (info.ch >= 'a' && info.ch <= 'z') info.ch = char(info.ch - 'a' + 'A');
            CControlUI* control =
                m_pRoot ? m_pRoot->FindControl(FindShortcut, &info, UIFIND_ENABLED | UIFIND_ME_FIRST | UIFIND_TOP_FIRST)
                        : nullptr;
            if (control != nullptr) {
                // The control takes the focus before it is activated, and the Alt key is then
                // consumed.
                control->SetFocus();
                control->Activate();
                return true;
            }
            break;
        }
        case WM_SYSKEYDOWN:
            // The focused control is told about the system key, but the message is still not
            // consumed.
            if (m_pFocus) {
                UIEvent e = MakeEvent(UIEVENT_SYSKEY, m_pFocus, wParam, lParam);
                e.chKey = (char)wParam;
                m_pFocus->RaiseEvent(e);
            }
            break;
        default:
            break;
    }
    return false;
}

// For a top-level window, only the manager painting that very window is asked. Its accelerators
// come first, and its PreMessage result decides whether the message is consumed.
bool CUIPaintManager::PreTranslate(const MSG* msg) {
    if (msg == nullptr) return false;
    CUIPtrArray& live = ProcessWide().liveManagers;
    CWnd* wnd = CWnd::FromHandle(msg->hwnd);
    if (wnd == nullptr) return false;
    bool child = (wnd->GetStyle() & WS_CHILD) != 0;
    if (!child) {
        for (int i = 0; i < live.GetSize(); i++) {
            auto* m = static_cast<CUIPaintManager*>(live[i]);
            if (m->GetPaintWindow() != msg->hwnd) continue;
            // The accelerator check is given a copy, so the caller's message is never touched.
            MSG copy = *msg;
            if (m->OfferAccelerator(&copy)) return true;
            LRESULT r = 0;
            return m->PreMessage(msg->message, msg->wParam, msg->lParam, r);
        }
        return false;
    }
    // For a child window, each manager painting one of its ancestors gets one pass, at its nearest
    // matching ancestor. Their PreMessage results are ignored, so the child still receives the
    // message unless an accelerator takes it.
    for (int i = 0; i < live.GetSize(); i++) {
        auto* m = static_cast<CUIPaintManager*>(live[i]);
        for (CWnd* p = wnd; p != nullptr; p = p->GetParent()) {
            if (p->GetSafeHwnd() != m->GetPaintWindow()) continue;
            MSG copy = *msg;
            if (m->OfferAccelerator(&copy)) return true;
            LRESULT r = 0;
            m->PreMessage(msg->message, msg->wParam, msg->lParam, r);
            break;
        }
    }
    return false;
}

}  // namespace WinlessUI
