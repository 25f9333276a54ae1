/*
 * Drives a windowless control tree inside one host window. It owns the root control and a name
 * map, and holds the focused, hovered, clicked and key-event controls. It also keeps timers per
 * control, queued notifications, message filters, option groups, the caret and a tooltip.
 * AttachRoot binds a tree and sets flags that the next Paint acts on: layout, a "windowinit"
 * notification and tab focus. Paint draws the tree into an offscreen bitmap, which is either
 * blitted to the window or, in layered mode, pushed with UpdateLayeredWindow. Removed controls are
 * queued and deleted later, and ForgetControl clears the manager's references to a control before
 * it goes.
 */
#include "windowless/PaintManagerPrivate.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Resource.h"
#include "platform/ToolTip.h"
#include "windowless/Control.h"
#include "windowless/Render.h"
#include "windowless/SkinImage.h"

namespace WinlessUI {
namespace {

// GetKeyState is negative while a key or button is down. Each one held sets its bit, so Shift with
// the left button gives MK_SHIFT | MK_LBUTTON, and Alt sets 0x20.
WORD MapKeyState() {
    WORD state = 0;
    if (::GetKeyState(VK_LBUTTON) < 0) state |= MK_LBUTTON;
    if (::GetKeyState(VK_RBUTTON) < 0) state |= MK_RBUTTON;
    if (::GetKeyState(VK_SHIFT) < 0) state |= MK_SHIFT;
    if (::GetKeyState(VK_CONTROL) < 0) state |= MK_CONTROL;
    if (::GetKeyState(VK_MENU) < 0) state |= 0x20;
    return state;
}

}  // namespace

// ---------------- life ----------------

CUIPaintManager::CUIPaintManager() {
    // Builds the default font at height -12, which is stored as size 12. The face is the
    // process-wide default name when one is set.
    LOGFONT lf;
    lf.lfHeight = -12;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (!ProcessWide().defaultFontName.IsEmpty()) lf.lfFaceName = ProcessWide().defaultFontName.ToStd();
    m_DefaultFontInfo.hFont = std::make_unique<CFont>();
    m_DefaultFontInfo.hFont->CreateFontIndirect(&lf);
    m_DefaultFontInfo.sFontName = lf.lfFaceName.c_str();
    m_DefaultFontInfo.iSize = -lf.lfHeight;
    m_DefaultFontInfo.bBold = lf.lfWeight >= FW_BOLD;
}

CUIPaintManager::~CUIPaintManager() {
    // Teardown runs in order. Queued controls and notifications go first. The name map is emptied
    // before the root is deleted, so lookups made during that deletion find nothing. m_pRoot is
    // nulled before the delete, so the manager no longer points at the tree being destroyed.
    for (int i = 0; i < m_aDelayedCleanup.GetSize(); i++) delete static_cast<CControlUI*>(m_aDelayedCleanup[i]);
    m_aDelayedCleanup.Empty();
    for (int i = 0; i < m_aAsyncNotify.GetSize(); i++) delete static_cast<UINotify*>(m_aAsyncNotify[i]);
    m_aAsyncNotify.Empty();
    m_mNameHash.Resize(0);
    CControlUI* root = m_pRoot;
    m_pRoot = nullptr;
    delete root;
    // Resources and timers are released after the tree; then the tooltip window is destroyed and
    // the manager is taken off the process-wide list.
    ClearFonts();
    ClearImages();
    ClearClassDefaults();
    ClearGroups();
    ClearTimers();
    if (m_pToolTip && m_pToolTip->GetSafeHwnd()) m_pToolTip->DestroyWindow();
    int index = ProcessWide().liveManagers.Find(this);
    if (index >= 0) ProcessWide().liveManagers.Remove(index);
}

// Registers the manager in the process-wide list only once; attaching another window just replaces
// m_pWnd.
void CUIPaintManager::AttachWindow(CWnd* wnd) {
    m_pWnd = wnd;
    if (ProcessWide().liveManagers.Find(this) < 0) ProcessWide().liveManagers.Add(this);
}

CDC* CUIPaintManager::GetHostDC() {
    // The client DC is created on the first call after the window exists and is kept from then on;
    // before that the result is null.
    if (!m_hDcPaint && m_pWnd && m_pWnd->GetSafeHwnd()) m_hDcPaint = std::make_unique<CClientDC>(m_pWnd);
    return m_hDcPaint.get();
}

// ---------------- window settings ----------------

void CUIPaintManager::SetInitialSize(int cx, int cy) {
    m_szInitWindowSize = {cx, cy};
    // The window itself is resized only before a root is attached; afterwards the size is just
    // recorded.
    if (m_pRoot == nullptr && m_pWnd != nullptr && m_pWnd->GetSafeHwnd())
        m_pWnd->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
void CUIPaintManager::SetMinInfo(int cx, int cy) {
    // A negative width or height leaves the previous limit in place; SetMaxInfo follows the same
    // rule.
    if (cx >= 0 && cy >= 0) m_szMinWindow = {cx, cy};
}
void CUIPaintManager::SetMaxInfo(int cx, int cy) {
    if (cx >= 0 && cy >= 0) m_szMaxWindow = {cx, cy};
}

void CUIPaintManager::SetOpacity(int alpha) {
    // Clamped once; fully opaque needs no layering at all, so 255 takes the style away
    // (unless the window paints its own per-pixel alpha).
    m_nOpacity = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
    // For example, -5 is stored as 0 and 300 as 255. Without a live window the value is only
    // stored.
    if (m_pWnd == nullptr || !m_pWnd->GetSafeHwnd()) return;
    if (m_nOpacity < 255) {
        m_pWnd->ModifyStyleEx(0, WS_EX_LAYERED);
        m_pWnd->SetLayeredWindowAttributes(0, (BYTE)m_nOpacity, LWA_ALPHA);
    } else if (!m_bLayered) {
        m_pWnd->ModifyStyleEx(WS_EX_LAYERED, 0);
    } else {
        m_pWnd->SetLayeredWindowAttributes(0, 255, LWA_ALPHA);
    }
}

// Clamps to the client origin and collapses inverted rectangles, so {-10, 5, -20, 8} becomes {0,
// 5, 0, 8}, which is empty.
void CUIPaintManager::Invalidate(RECT rc) {
    if (rc.left < 0) rc.left = 0;
    if (rc.top < 0) rc.top = 0;
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    // In layered mode the rectangle is also added to m_rcLayeredUpdate, which PaintLayered
    // repaints and then clears.
    if (m_bLayered) UnionRect(&m_rcLayeredUpdate, m_rcLayeredUpdate, rc);
    if (m_pWnd != nullptr && m_pWnd->GetSafeHwnd()) m_pWnd->InvalidateRect(&rc, FALSE);
}
void CUIPaintManager::Invalidate() {
    if (m_pWnd == nullptr || !m_pWnd->GetSafeHwnd()) return;
    RECT rc;
    m_pWnd->GetClientRect(&rc);
    Invalidate(rc);
}

// ---------------- tree ----------------

bool CUIPaintManager::AttachRoot(CControlUI* root) {
    if (root == nullptr) return false;
    // Replaces the tree. Focus is dropped through SetFocusControl so the old control gets its
    // killfocus, and each cached control pointer is cleared. The old root is queued for deletion
    // rather than deleted at once. Late painters belonged to the old tree, so their list is
    // emptied.
    SetFocusControl(nullptr);
    m_pFocus = nullptr;
    m_pEventKey = m_pEventHover = m_pEventClick = nullptr;
    if (m_pRoot != nullptr) {
        m_aPostPaintControls.Empty();
        QueueControlDeletion(m_pRoot);
    }
    m_pRoot = root;
    // These flags are consumed by the next Paint, which lays out the new tree, sends "windowinit"
    // and moves tab focus forward.
    m_bUpdateNeeded = true;
    m_bFirstLayout = true;
    m_bFocusNeeded = true;
    m_shadow.CreateShadow(this);
    return InitControlTree(root, nullptr);
}

// FindControl callback: enters each named control into the name map and returns nullptr so the
// walk covers the whole tree.
CControlUI* CUIPaintManager::CollectNamed(CControlUI* control, void* data) {
    auto* manager = static_cast<CUIPaintManager*>(data);
    CUIString name = control->GetName();
    if (!name.IsEmpty()) manager->m_mNameHash.Set(name, control);
    return nullptr;
}

bool CUIPaintManager::InitControlTree(CControlUI* control, CControlUI* parent) {
    if (control == nullptr) return false;
    // Without an explicit parent the control keeps the one it already has; the tree is bound
    // before its names are collected.
    control->BindManager(this, parent ? parent : control->GetParent(), true);
    control->FindControl(CollectNamed, this, UIFIND_ALL);
    return true;
}

// Clears the references this manager holds to control and has to run before the control is freed.
// The name is removed only when the map entry is this very control, so another control with the
// same name keeps its entry. Queued notifications from it stay queued with a null sender, so
// delivery skips OnNotify but still reaches the listeners.
void CUIPaintManager::ForgetControl(CControlUI* control) {
    if (control == m_pEventKey) m_pEventKey = nullptr;
    if (control == m_pEventHover) m_pEventHover = nullptr;
    if (control == m_pEventClick) m_pEventClick = nullptr;
    if (control == m_pFocus) m_pFocus = nullptr;
    if (control == m_pCaretControl) m_pCaretControl = nullptr;
    KillControlTimer(control);
    CUIString name = control->GetName();
    if (!name.IsEmpty() && m_mNameHash.Find(name) == control) m_mNameHash.Remove(name);
    for (int i = 0; i < m_aAsyncNotify.GetSize(); i++) {
        auto* msg = static_cast<UINotify*>(m_aAsyncNotify[i]);
        if (msg->pSender == control) msg->pSender = nullptr;
    }
    int late = m_aPostPaintControls.Find(control);
    if (late >= 0) m_aPostPaintControls.Remove(late);
}

void CUIPaintManager::QueueControlDeletion(CControlUI* control) {
    if (control == nullptr) return;
    // Out of the tree, still known to this manager, so that its deletion forgets its name,
    // timers and references here.
    control->BindManager(this, nullptr, false);
    // DeleteQueuedControls deletes it when the posted message is handled, or the destructor does.
    // Without a window no message is posted and the control waits in the queue.
    m_aDelayedCleanup.Add(control);
    if (m_pWnd != nullptr && m_pWnd->GetSafeHwnd()) m_pWnd->PostMessage(WM_UI_DELAYED_CLEANUP, 0, 0);
}

CControlUI* CUIPaintManager::FindControlByName(const char* name) const {
    return static_cast<CControlUI*>(m_mNameHash.Find(name));
}

CControlUI* CUIPaintManager::FindControlFromPoint(CControlUI* control, void* data) {
    // Hit-test callback; with UIFIND_TOP_FIRST the walk returns the top-most visible, hit-testable
    // control whose position contains the point.
    return PtInRect(control->GetPos(), *static_cast<POINT*>(data)) ? control : nullptr;
}

CControlUI* CUIPaintManager::FindControlAt(POINT pt) const {
    if (m_pRoot == nullptr) return nullptr;
    return m_pRoot->FindControl(FindControlFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CUIPaintManager::ControlOfThisManager(POINT pt) const {
    CControlUI* c = FindControlAt(pt);
    // A hit on a control owned by another manager counts as no hit.
    if (c != nullptr && c->GetOwnerManager() != this) return nullptr;
    return c;
}

// ---------------- notifications ----------------

bool CUIPaintManager::AddListener(INotifyUI* notifier) {
    // Adding a listener twice is refused with false; the filter, late-painter and accelerator
    // lists below follow the same rule.
    if (m_aNotifiers.Find(notifier) >= 0) return false;
    return m_aNotifiers.Add(notifier);
}
bool CUIPaintManager::RemoveListener(INotifyUI* notifier) {
    int i = m_aNotifiers.Find(notifier);
    return i >= 0 && m_aNotifiers.Remove(i);
}

void CUIPaintManager::SendNotification(CControlUI* control, const char* type, WPARAM wParam, LPARAM lParam,
                                       bool async) {
    UINotify msg;
    msg.pSender = control;
    msg.sType = type;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotification(msg, async);
}

void CUIPaintManager::SendNotification(UINotify& msg, bool async) {
    // Stamps the last mouse position and the tick count. Synchronous delivery goes first to the
    // sender's OnNotify, then to each listener in the order added. Asynchronous delivery queues a
    // heap copy, which m_aAsyncNotify owns until DeliverQueuedNotifications or the destructor
    // frees it.
    msg.ptMouse = m_ptLastMousePos;
    msg.dwTimestamp = ::GetTickCount();
    if (m_bUsedVirtualWnd && msg.pSender) msg.sVirtualWnd = msg.pSender->GetVirtualWindowName();
    if (!async) {
        if (msg.pSender != nullptr && msg.pSender->OnNotify) msg.pSender->OnNotify(&msg);
        for (int i = 0; i < m_aNotifiers.GetSize(); i++) static_cast<INotifyUI*>(m_aNotifiers[i])->Notify(msg);
        return;
    }
    auto* copy = new UINotify;
    copy->sType = msg.sType;
    copy->pSender = msg.pSender;
    copy->wParam = msg.wParam;
    copy->lParam = msg.lParam;
    copy->ptMouse = msg.ptMouse;
    copy->dwTimestamp = msg.dwTimestamp;
    m_aAsyncNotify.Add(copy);
}

void CUIPaintManager::DeliverQueuedNotifications() {
    // Each message is taken off the front before dispatch, so handlers that queue more
    // notifications extend this same loop. The loop runs in first-in, first-out order until the
    // queue is empty.
    while (m_aAsyncNotify.GetSize() > 0) {
        auto* msg = static_cast<UINotify*>(m_aAsyncNotify[0]);
        m_aAsyncNotify.Remove(0);
        if (msg->pSender != nullptr && msg->pSender->OnNotify) msg->pSender->OnNotify(msg);
        for (int i = 0; i < m_aNotifiers.GetSize(); i++) static_cast<INotifyUI*>(m_aNotifiers[i])->Notify(*msg);
        delete msg;
    }
}

// ---------------- filters ----------------

bool CUIPaintManager::AddPreFilter(IMessageFilterUI* filter) {
    if (m_aPreMessageFilters.Find(filter) >= 0) return false;
    return m_aPreMessageFilters.Add(filter);
}
bool CUIPaintManager::RemovePreFilter(IMessageFilterUI* filter) {
    int i = m_aPreMessageFilters.Find(filter);
    return i >= 0 && m_aPreMessageFilters.Remove(i);
}
bool CUIPaintManager::AddFilter(IMessageFilterUI* filter) {
    if (m_aMessageFilters.Find(filter) >= 0) return false;
    return m_aMessageFilters.Add(filter);
}
bool CUIPaintManager::RemoveFilter(IMessageFilterUI* filter) {
    int i = m_aMessageFilters.Find(filter);
    return i >= 0 && m_aMessageFilters.Remove(i);
}
bool CUIPaintManager::AddLatePainter(CControlUI* control) {
    if (m_aPostPaintControls.Find(control) >= 0) return false;
    return m_aPostPaintControls.Add(control);
}
bool CUIPaintManager::RemoveLatePainter(CControlUI* control) {
    int i = m_aPostPaintControls.Find(control);
    return i >= 0 && m_aPostPaintControls.Remove(i);
}
bool CUIPaintManager::AddAcceleratorHandler(ITranslateAccelerator* handler) {
    if (m_aTranslateAccelerator.Find(handler) >= 0) return false;
    return m_aTranslateAccelerator.Add(handler);
}
bool CUIPaintManager::RemoveAcceleratorHandler(ITranslateAccelerator* handler) {
    int i = m_aTranslateAccelerator.Find(handler);
    return i >= 0 && m_aTranslateAccelerator.Remove(i);
}
bool CUIPaintManager::OfferAccelerator(MSG* msg) {
    // The first handler returning 0 ends the search and the message counts as translated; later
    // handlers are not asked.
    for (int i = 0; i < m_aTranslateAccelerator.GetSize(); i++)
        if (static_cast<ITranslateAccelerator*>(m_aTranslateAccelerator[i])->TranslateAccelerator(msg) == 0) return true;
    return false;
}

// ---------------- focus and capture ----------------

void CUIPaintManager::SetFocusControl(CControlUI* control) {
    HWND focus = ::GetFocus();
    // The host window takes keyboard focus when it lacks it and the focused control is about to
    // change. Choosing the focused control again does nothing.
    if (m_pWnd && m_pWnd->GetSafeHwnd() && focus != m_pWnd->GetSafeHwnd() && control != m_pFocus) m_pWnd->SetFocus();
    if (control == m_pFocus) return;
    if (m_pFocus != nullptr) {
        // The old control gets a KILLFOCUS event whose sender is the new control, followed by a
        // "killfocus" notification.
        UIEvent event = MakeEvent(UIEVENT_KILLFOCUS, control);
        m_pFocus->RaiseEvent(event);
        SendNotification(m_pFocus, "killfocus");
        m_pFocus = nullptr;
    }
    if (control == nullptr) return;
    // A new control is accepted only if this manager owns it and it is visible and enabled;
    // otherwise no control keeps focus.
    if (control->GetOwnerManager() == this && control->IsVisible() && control->IsEnabled()) {
        m_pFocus = control;
        UIEvent event = MakeEvent(UIEVENT_SETFOCUS, control);
        m_pFocus->RaiseEvent(event);
        SendNotification(m_pFocus, "setfocus");
    }
}

// State for a FindTabStop walk: the focused control (null to start from the top), the last tab
// stop seen, the direction, and whether the next tab stop is the answer.
struct TabSearch {
    CControlUI* pFocus;
    CControlUI* pLast;
    bool bForward;
    bool bNextIsIt;
};

// Going forward, the first tab stop after pFocus is returned. Going backward, meeting pFocus
// returns the tab stop seen just before it, or nothing when pFocus comes first. With no pFocus the
// first tab stop wins. Controls without UIFLAG_TABSTOP are passed over.
CControlUI* CUIPaintManager::FindTabStop(CControlUI* control, void* data) {
    auto* info = static_cast<TabSearch*>(data);
    if (control == info->pFocus) {
        if (info->bForward) info->bNextIsIt = true;
        return info->bForward ? nullptr : info->pLast;
    }
    if ((control->GetBehaviourFlags() & UIFLAG_TABSTOP) == 0) return nullptr;
    info->pLast = control;
    if (info->bNextIsIt) return control;
    if (info->pFocus == nullptr) return control;
    return nullptr;
}

void CUIPaintManager::RequestFocus(CControlUI* control) {
    if (m_pWnd && m_pWnd->GetSafeHwnd()) m_pWnd->SetFocus();
    if (control == nullptr) return;
    if (m_pFocus != nullptr) {
        UIEvent event = MakeEvent(UIEVENT_KILLFOCUS, control);
        m_pFocus->RaiseEvent(event);
        SendNotification(m_pFocus, "killfocus");
        m_pFocus = nullptr;
    }
    // Walks backward from control and takes the tab stop visited just before it as m_pFocus, set
    // directly without a setfocus event. m_bFocusNeeded then makes the next Paint call
    // MoveTabFocus(true), which moves on from there.
    TabSearch info{control, nullptr, false, false};
    if (m_pRoot) m_pFocus = m_pRoot->FindControl(FindTabStop, &info, UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST);
    m_bFocusNeeded = true;
    if (m_pRoot != nullptr) m_pRoot->RequestLayout();
}

bool CUIPaintManager::MoveTabFocus(bool forward) {
    // While a layout is pending, a forward move is deferred: Paint calls MoveTabFocus(true) after
    // laying out, once positions and visibility are current.
    if (m_bUpdateNeeded && forward) {
        m_bFocusNeeded = true;
        Invalidate();
        return true;
    }
    if (m_pRoot == nullptr) return false;
    TabSearch info{m_pFocus, nullptr, forward, false};
    const UINT flags = UIFIND_VISIBLE | UIFIND_ENABLED | UIFIND_ME_FIRST;
    CControlUI* found = m_pRoot->FindControl(FindTabStop, &info, flags);
    // Wrap-around: going forward from the last tab stop starts a second walk from the top, and
    // going backward from the first takes the last tab stop the walk saw.
    if (found == nullptr) {
        if (forward) {
            TabSearch again{nullptr, nullptr, true, false};
            found = m_pRoot->FindControl(FindTabStop, &again, flags);
        } else {
            found = info.pLast;
        }
    }
    if (found != nullptr) SetFocusControl(found);
    m_bFocusNeeded = false;
    return true;
}

void CUIPaintManager::CaptureMouse() {
    if (m_pWnd && m_pWnd->GetSafeHwnd()) m_pWnd->SetCapture();
    m_bMouseCapture = true;
}
void CUIPaintManager::ReleaseMouse() {
    ::ReleaseCapture();
    m_bMouseCapture = false;
}

// ---------------- timers ----------------

bool CUIPaintManager::SetControlTimer(CControlUI* control, UINT key, UINT elapse) {
    HWND hwnd = GetPaintWindow();
    // One timer per control, key and window: a repeat is refused and the running timer keeps its
    // interval.
    for (int i = 0; i < m_aTimers.GetSize(); i++) {
        auto* t = static_cast<PaintManagerTimer*>(m_aTimers[i]);
        if (t->pSender == control && t->hWnd == hwnd && t->nLocalID == key) return false;
    }
    // Ids run modulo 240 (0 included); one still held by a live timer of this window is
    // skipped so that two timers never share an id.
    UINT id = m_uTimerID;
    for (int tries = 0; tries < (int)kTimerIdModulo; ++tries) {
        id = (id + 1) % kTimerIdModulo;
        bool taken = false;
        for (int i = 0; i < m_aTimers.GetSize() && !taken; i++) {
            auto* t = static_cast<PaintManagerTimer*>(m_aTimers[i]);
            taken = t->hWnd == hwnd && t->uWinTimer == id;
        }
        if (!taken) break;
    }
    // m_uTimerID advances even when SetTimer fails below.
    m_uTimerID = id;
    if (m_pWnd == nullptr || !m_pWnd->GetSafeHwnd() || !m_pWnd->SetTimer(id, elapse)) return false;
    // The record maps the native id back to the control and key; m_aTimers owns it until a kill or
    // ClearTimers deletes it.
    auto* t = new PaintManagerTimer{control, key, hwnd, id, false};
    if (!m_aTimers.Add(t)) {
        delete t;
        return false;
    }
    return true;
}

bool CUIPaintManager::KillControlTimer(CControlUI* control, UINT key) {
    // A killed timer's record goes at once: its id is free again, and a later
    // SetControlTimer of the same key starts a fresh one.
    for (int i = 0; i < m_aTimers.GetSize(); i++) {
        auto* t = static_cast<PaintManagerTimer*>(m_aTimers[i]);
        if (t->pSender == control && t->hWnd == GetPaintWindow() && t->nLocalID == key) {
            if (m_pWnd && m_pWnd->GetSafeHwnd()) m_pWnd->KillTimer(t->uWinTimer);
            delete t;
            m_aTimers.Remove(i);
            return true;
        }
    }
    return false;
}

void CUIPaintManager::KillControlTimer(CControlUI* control) {
    // Walks backwards so that removing entry i leaves the entries still to be visited in place.
    for (int i = m_aTimers.GetSize() - 1; i >= 0; --i) {
        auto* t = static_cast<PaintManagerTimer*>(m_aTimers[i]);
        if (t->pSender == control && t->hWnd == GetPaintWindow()) {
            if (m_pWnd && m_pWnd->GetSafeHwnd()) m_pWnd->KillTimer(t->uWinTimer);
            delete t;
            m_aTimers.Remove(i);
        }
    }
}

void CUIPaintManager::ClearTimers() {
    for (int i = 0; i < m_aTimers.GetSize(); i++) {
        auto* t = static_cast<PaintManagerTimer*>(m_aTimers[i]);
        if (m_pWnd && m_pWnd->GetSafeHwnd()) m_pWnd->KillTimer(t->uWinTimer);
        delete t;
    }
    m_aTimers.Empty();
}

int CUIPaintManager::GetNativeTimerId(CControlUI* control, UINT key) const {
    // Returns the native id for the control and key, or -1 when there is none; unlike the kill
    // methods, it does not compare the window.
    for (int i = 0; i < m_aTimers.GetSize(); i++) {
        auto* t = static_cast<PaintManagerTimer*>(m_aTimers[i]);
        if (t->pSender == control && t->nLocalID == key && !t->bKilled) return (int)t->uWinTimer;
    }
    return -1;
}

// ---------------- option groups ----------------

bool CUIPaintManager::AddToGroup(const char* group, CControlUI* control) {
    // A group's array is created on first use and deleted by RemoveFromGroup when its last member
    // leaves, or by ClearGroups. A control already in the group is refused.
    auto* members = static_cast<CUIPtrArray*>(m_mOptionGroup.Find(group));
    if (members == nullptr) {
        members = new CUIPtrArray(6);
        m_mOptionGroup.Insert(group, members);
    }
    if (members->Find(control) >= 0) return false;
    members->Add(control);
    return true;
}
CUIPtrArray* CUIPaintManager::GetGroup(const char* group) const {
    return static_cast<CUIPtrArray*>(m_mOptionGroup.Find(group));
}
void CUIPaintManager::RemoveFromGroup(const char* group, CControlUI* control) {
    auto* members = static_cast<CUIPtrArray*>(m_mOptionGroup.Find(group));
    if (members == nullptr) return;
    int i = members->Find(control);
    if (i >= 0) members->Remove(i);
    if (members->IsEmpty()) {
        delete members;
        m_mOptionGroup.Remove(group);
    }
}
void CUIPaintManager::ClearGroups() {
    for (int i = 0; i < m_mOptionGroup.GetSize(); i++) {
        const char* key = m_mOptionGroup.GetAt(i);
        if (key) delete static_cast<CUIPtrArray*>(m_mOptionGroup.Find(key, false));
    }
    m_mOptionGroup.RemoveAll();
}

// ---------------- caret ----------------

bool CUIPaintManager::MakeCaret(int width, int height) {
    // Keeps the caret's top-left corner and sets only its size; MoveCaret keeps the size and moves
    // the corner.
    m_rtCaret.right = m_rtCaret.left + width;
    m_rtCaret.bottom = m_rtCaret.top + height;
    return true;
}

bool CUIPaintManager::MoveCaret(CControlUI* control, int x, int y) {
    RECT old = m_rtCaret;
    m_pCaretControl = control;
    int w = m_rtCaret.right - m_rtCaret.left, h = m_rtCaret.bottom - m_rtCaret.top;
    m_rtCaret = {x, y, x + w, y + h};
    // Both the old and the new spot are invalidated, so the caret is erased where it was and drawn
    // where it goes.
    Invalidate(old);
    Invalidate(m_rtCaret);
    return true;
}

bool CUIPaintManager::ShowCaretBlink(bool show) {
    // Showing starts a window timer at the system blink interval and repaints the caret. Hiding
    // stops the timer and repaints only if m_bCaretActive says the caret was drawn.
    if (m_bCaretShowing == show) return true;
    m_bCaretShowing = show;
    if (show) {
        if (m_pWnd && m_pWnd->GetSafeHwnd()) m_pWnd->SetTimer(kCaretTimerId, ::GetCaretBlinkTime());
        Invalidate(m_rtCaret);
    } else {
        if (m_pWnd && m_pWnd->GetSafeHwnd()) m_pWnd->KillTimer(kCaretTimerId);
        if (m_bCaretActive) Invalidate(m_rtCaret);
        m_bCaretActive = false;
    }
    return true;
}

void CUIPaintManager::PaintCaret(CDC* dc, const RECT& rc) {
    // When the caret's control lost focus or the host window lacks keyboard focus, blinking stops,
    // a drawn caret is erased, and nothing is drawn.
    if (m_pCaretControl == nullptr || !m_pCaretControl->IsFocused() || m_pWnd == nullptr ||
        ::GetFocus() != m_pWnd->GetSafeHwnd()) {
        if (m_pWnd && m_pWnd->GetSafeHwnd()) m_pWnd->KillTimer(kCaretTimerId);
        if (m_bCaretActive) {
            Invalidate(m_rtCaret);
            m_bCaretActive = false;
        }
        return;
    }
    // Otherwise the part of the caret inside rc is filled with the default font colour, but only
    // while both m_bCaretShowing and m_bCaretActive are set.
    if (m_bCaretShowing && m_bCaretActive) {
        RECT clipped;
        if (IntersectRect(&clipped, rc, m_rtCaret)) {
            DWORD colour = GetDefaultFontColor();
            CRenderEngine::DrawColor(dc, clipped, colour);
        }
    }
}

// ---------------- events ----------------

UIEvent CUIPaintManager::MakeEvent(int type, CControlUI* sender, WPARAM wParam, LPARAM lParam) const {
    // Events carry their creation time, the last known mouse position and the key state read now,
    // not at the time the message arrived.
    UIEvent e;
    e.Type = type;
    e.pSender = sender;
    e.dwTimestamp = ::GetTickCount();
    e.ptMouse = m_ptLastMousePos;
    e.wKeyState = MapKeyState();
    e.wParam = wParam;
    e.lParam = lParam;
    return e;
}

void CUIPaintManager::DeleteQueuedControls() {
    // The queue is copied and emptied before deleting, so controls queued by these deletions land
    // in the fresh queue and wait for the next call.
    CUIPtrArray queued = m_aDelayedCleanup;
    m_aDelayedCleanup.Empty();
    for (int i = 0; i < queued.GetSize(); i++) delete static_cast<CControlUI*>(queued[i]);
}

void CUIPaintManager::ShowToolTip(CControlUI* control) {
    // An empty tooltip changes nothing, leaving any tip already shown as it is.
    CUIString tip = control->GetToolTip();
    if (tip.IsEmpty() || m_pWnd == nullptr) return;
    // The text is kept in m_sToolTipText so the pointer stored in TOOLINFO stays valid after the
    // call returns.
    m_sToolTipText = tip.ToStd();
    if (!m_pToolInfo) m_pToolInfo = std::make_unique<TOOLINFO>();
    TOOLINFO& ti = *m_pToolInfo;
    ti.cbSize = sizeof(TOOLINFO);
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = m_pWnd->GetSafeHwnd();
    ti.uId = (UINT_PTR)m_pWnd->GetSafeHwnd();
    ti.hinst = GetModule();
    ti.lpszText = m_sToolTipText.c_str();
    ti.rect = control->GetPos();
    // The tooltip control is created and the tool added only once, while each call updates the
    // width, text and rectangle and activates tracking. A failed creation drops the object so a
    // later call tries again.
    if (!m_pToolTip) {
        m_pToolTip = std::make_unique<CToolTipCtrl>();
        if (!m_pToolTip->Create(m_pWnd, TTS_NOPREFIX | TTS_ALWAYSTIP)) {
            m_pToolTip.reset();
            return;
        }
        m_pToolTip->SendMessage(TTM_ADDTOOL, 0, (LPARAM)&ti);
    }
    m_pToolTip->SendMessage(TTM_SETMAXTIPWIDTH, 0, control->GetToolTipWidth());
    m_pToolTip->SendMessage(TTM_SETTOOLINFO, 0, (LPARAM)&ti);
    m_pToolTip->SendMessage(TTM_TRACKACTIVATE, TRUE, (LPARAM)&ti);
}

void CUIPaintManager::HideToolTip() {
    if (m_pToolTip && m_pToolInfo && m_pToolTip->GetSafeHwnd())
        m_pToolTip->SendMessage(TTM_TRACKACTIVATE, FALSE, (LPARAM)m_pToolInfo.get());
}

void CUIPaintManager::EnsureTracking() {
    // Requests hover and leave messages once, until m_bMouseTracking is cleared. The hover delay
    // follows the tooltip's initial delay, or 400 ms before a tooltip exists.
    if (m_bMouseTracking || m_pWnd == nullptr) return;
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof(tme);
    tme.dwFlags = TME_HOVER | TME_LEAVE;
    tme.hwndTrack = m_pWnd->GetSafeHwnd();
    tme.dwHoverTime = m_pToolTip && m_pToolTip->GetSafeHwnd()
                          ? (DWORD)m_pToolTip->SendMessage(TTM_GETDELAYTIME, TTDT_INITIAL, 0)
                          : 400;
    ::TrackMouseEvent(&tme);
    m_bMouseTracking = true;
}

CControlUI* CUIPaintManager::FindControlFromUpdate(CControlUI* control, void*) {
    return control->IsUpdateNeeded() ? control : nullptr;
}

void CUIPaintManager::Paint() {
    RECT rcUpdate{0, 0, 0, 0};
    // With no update region there is nothing to paint, and returning before the paint DC exists
    // validates nothing.
    if (!m_pWnd->GetUpdateRect(&rcUpdate, FALSE)) return;
    if (m_pRoot == nullptr) {
        // Without a root the paint DC is opened and closed only to validate the region, so the
        // window is not asked to paint it again.
        CPaintDC dc(m_pWnd);
        return;
    }
    CPaintDC dc(m_pWnd);
    RECT rcPaint = dc.m_ps.rcPaint;
    RECT rcClient;
    m_pWnd->GetClientRect(&rcClient);
    if (m_bUpdateNeeded) {
        m_bUpdateNeeded = false;
        if (!IsRectEmpty(rcClient)) {
            // A stale root lays out the whole client, except while minimized, and drops the
            // offscreen bitmap so it is rebuilt at the current size. Otherwise each stale visible
            // control re-applies its own position, one per round, with a cap of 10000 rounds in
            // case a control stays stale.
            if (m_pRoot->IsUpdateNeeded()) {
                if (!m_pWnd->IsIconic()) m_pRoot->SetPos(rcClient);
                m_hbmpOffscreen.reset();
                m_hDcOffscreen.reset();
            } else {
                CControlUI* control;
                int guard = 0;
                while ((control = m_pRoot->FindControl(FindControlFromUpdate, nullptr,
                                                       UIFIND_VISIBLE | UIFIND_ME_FIRST)) != nullptr &&
                       guard++ < 10000)
                    control->SetPos(control->GetPos());
            }
            // After a layout, layered mode repaints the whole client.
            if (m_bLayered) m_rcLayeredUpdate = rcClient;
        }
        // windowinit is sent once per attached root, after its first layout.
        if (m_bFirstLayout) {
            m_bFirstLayout = false;
            SendNotification(m_pRoot, "windowinit");
        }
    }
    if (m_bFocusNeeded) MoveTabFocus(true);
    // Checked again because the windowinit and focus handlers run in between.
    if (m_pRoot == nullptr) return;
    int cx = rcClient.right - rcClient.left, cy = rcClient.bottom - rcClient.top;
    if (cx <= 0 || cy <= 0) return;

    if (m_bLayered) {
        PaintLayered(dc, rcClient, rcUpdate, rcPaint);
    } else {
        // The bitmap is rebuilt when it is missing, was made for layered painting, or no longer
        // matches the client size.
        if (!m_hDcOffscreen || m_bOffscreenLayered || m_szOffscreen.cx != cx || m_szOffscreen.cy != cy) {
            m_bOffscreenLayered = false;
            m_pBmpOffscreenBits = nullptr;
            m_hDcOffscreen = std::make_unique<CDC>();
            m_hDcOffscreen->CreateCompatibleDC(&dc);
            m_hbmpOffscreen = std::make_unique<CBitmap>();
            m_hbmpOffscreen->CreateCompatibleBitmap(&dc, cx, cy);
            m_hDcOffscreen->SelectObject(m_hbmpOffscreen.get());
            m_szOffscreen = {cx, cy};
        }
        // Only rcPaint is painted into the buffer and copied to the window; late painters draw
        // their overlays on top of the tree.
        m_pRoot->PaintControl(m_hDcOffscreen.get(), rcPaint);
        for (int i = 0; i < m_aPostPaintControls.GetSize(); i++)
            static_cast<CControlUI*>(m_aPostPaintControls[i])->PaintOverlay(m_hDcOffscreen.get(), rcPaint);
        dc.BitBlt(rcPaint.left, rcPaint.top, rcPaint.right - rcPaint.left, rcPaint.bottom - rcPaint.top,
                  m_hDcOffscreen.get(), rcPaint.left, rcPaint.top, SRCCOPY);
    }
    // A layout requested during painting sets m_bUpdateNeeded again, so the whole window is
    // invalidated for the next paint to handle it.
    if (m_bUpdateNeeded) m_pWnd->InvalidateRect(nullptr, FALSE);
}

// Repaints the changed part of a per-pixel-alpha buffer and hands the whole buffer to
// UpdateLayeredWindow, so pixels outside the repainted area must stay valid between calls.
void CUIPaintManager::PaintLayered(CDC& dc, const RECT& rcClient, const RECT& rcUpdate, const RECT& rcPaint) {
    const int cx = rcClient.right - rcClient.left, cy = rcClient.bottom - rcClient.top;
    if (!(m_pWnd->GetExStyle() & WS_EX_LAYERED)) m_pWnd->ModifyStyleEx(0, WS_EX_LAYERED);
    RECT area;
    // After m_bLayeredChanged the whole client is repainted. Otherwise the area is the system's
    // update rectangle joined with everything Invalidate collected since the last layered paint.
    if (m_bLayeredChanged) {
        area = rcClient;
        m_bLayeredChanged = false;
    } else {
        UnionRect(&area, rcUpdate, m_rcLayeredUpdate);
    }
    m_rcLayeredUpdate = RECT{0, 0, 0, 0};
    // An area entirely outside the client ends the paint, with the collected rectangle already
    // reset.
    if (!IntersectRect(&area, area, rcClient)) return;
    // The buffer is reused only if it is a layered one of the current size. A failed DIB section
    // leaves no buffer, so the next paint tries again.
    if (!m_hDcOffscreen || !m_bOffscreenLayered || m_szOffscreen.cx != cx || m_szOffscreen.cy != cy) {
        m_hDcOffscreen = std::make_unique<CDC>();
        m_hDcOffscreen->CreateCompatibleDC(&dc);
        m_hbmpOffscreen = std::make_unique<CBitmap>();
        void* bits = nullptr;
        if (!m_hbmpOffscreen->CreateDIBSection(cx, cy, &bits) || bits == nullptr) {
            m_hDcOffscreen.reset();
            m_hbmpOffscreen.reset();
            return;
        }
        m_pBmpOffscreenBits = static_cast<DWORD*>(bits);
        m_hDcOffscreen->SelectObject(m_hbmpOffscreen.get());
        m_szOffscreen = {cx, cy};
        m_bOffscreenLayered = true;
        area = rcClient;  // a new buffer holds nothing yet
    }
    // The area is cleared to transparent black and painted afresh; the rest keeps its pixels.
    for (int y = area.top; y < area.bottom; ++y)
        std::fill(m_pBmpOffscreenBits + std::size_t(y) * cx + area.left, m_pBmpOffscreenBits + std::size_t(y) * cx + area.right,
                  DWORD(0));
    // Tree and caret are clipped to area, but late painters get rcPaint.
    CDC* mem = m_hDcOffscreen.get();
    m_pRoot->PaintControl(mem, area);
    PaintCaret(mem, area);
    for (int i = 0; i < m_aPostPaintControls.GetSize(); i++)
        static_cast<CControlUI*>(m_aPostPaintControls[i])->PaintOverlay(mem, rcPaint);
    // Text drawn by native children inside the rich-edit corner stays visible: opaque there.
    const RECT& in = m_rcLayeredInset;
    // Each inset is measured from its client edge, and only the alpha byte is forced to 0xFF while
    // the colour stays. For example, client {0, 0, 400, 300} with insets {10, 40, 10, 10} makes
    // {10, 40, 390, 290} opaque where it meets the repainted area.
    if (in.left > 0 || in.top > 0 || in.right > 0 || in.bottom > 0) {
        RECT opaque{rcClient.left + in.left, rcClient.top + in.top, rcClient.right - in.right, rcClient.bottom - in.bottom};
        if (IntersectRect(&opaque, opaque, area))
            for (int y = opaque.top; y < opaque.bottom; ++y)
                for (int x = opaque.left; x < opaque.right; ++x) m_pBmpOffscreenBits[std::size_t(y) * cx + x] |= 0xFF000000;
    }
    RECT rcWnd;
    m_pWnd->GetWindowRect(&rcWnd);
    POINT pos{rcWnd.left, rcWnd.top}, origin{0, 0};
    SIZE size{cx, cy};
    // The window keeps its screen position; the buffer, from origin 0,0 at the client's size, is
    // blended by its per-pixel alpha.
    m_pWnd->UpdateLayeredWindow(&pos, &size, mem, &origin, ULW_ALPHA);
}

}  // namespace WinlessUI
