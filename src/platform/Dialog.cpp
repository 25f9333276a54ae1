// Modal and modeless dialogs.
#include "platform/Dialog.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include "platform/PlatformPrivate.h"

namespace {
CWnd* FocusedChildOf(CWnd* dlg);
}  // namespace

CDialog::CDialog(UINT id, CWnd* parent) : m_nIDTemplate(id), m_pParentWnd(parent) {}
CDialog::~CDialog() = default;

BOOL CDialog::CreateDialogWindow(CWnd* parent) {
    CRect rc(0, 0, m_size.cx, m_size.cy);
    if (!CreateEx(m_exStyle, "#32770", "", m_style & ~WS_VISIBLE, rc, parent, 0)) return FALSE;
    CenterWindow(parent);
    auto alive = d->alive;
    m_bFocusFirst = platform::Dispatch(this, WM_INITDIALOG, 0, 0) != FALSE;
    return *alive && m_hWnd != nullptr;
}

LRESULT CDialog::DoModal() {
    m_bModal = true;
    m_bEnded = false;
    m_nModalResult = -1;
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    CWnd* top = parent ? parent->GetTopLevelParent() : nullptr;
    const HWND focusBefore = ::GetFocus();
    auto alive = d->alive;
    // It covers what is up before it comes up; what it brings up from here on is its own.
    const quint64 since = platform::ShownCount();
    if (!CreateDialogWindow(parent)) {
        m_bModal = false;
        return -1;
    }
    if (!*alive) return -1;
    bool reenable = top && top->m_hWnd && top->IsWindowEnabled();
    if (reenable) top->EnableWindow(FALSE);
    if (!m_bEnded) {
        // The dialog takes the keyboard, window manager or not: the control it gave the
        // focus to, else its first tab stop. The focus is given again once the window
        // shows: the toolkit forgets what a hidden window's control was given.
        CWnd* focus = FocusedChildOf(this);
        ShowWindow(SW_SHOW);
        if (!focus && m_bFocusFirst) focus = GetNextDlgTabItem(nullptr);  // visible ones only
        if (focus && focus->m_hWnd) focus->SetFocus();
        SetForegroundWindow();
        d->modalWindow = true;
        d->modalSince = since;
        int r = RunModalLoop();
        if (*alive) d->modalWindow = false;
        if (!*alive) {
            if (reenable && top->m_hWnd) top->EnableWindow(TRUE);
            return r;
        }
        if (!m_bEnded) m_nModalResult = r;
    }
    if (reenable && top->m_hWnd) top->EnableWindow(TRUE);
    if (m_hWnd) DestroyWindow();
    if (!*alive) return m_nModalResult;
    m_bModal = false;
    // The owner has the keyboard again, where it had it before (or itself): window manager
    // or not, the user types on where he was.
    if (top && top->m_hWnd && top->IsWindowVisible()) {
        CWnd* back = CWnd::FromHandle(focusBefore);
        if (!back || back->GetTopLevelParent() != top || !back->IsWindowVisible()) back = top;
        top->SetForegroundWindow();
        back->SetFocus();
    }
    return m_nModalResult;
}

BOOL CDialog::Create(UINT id, CWnd* parent) {
    m_nIDTemplate = id;
    m_bModal = false;
    if (!CreateDialogWindow(parent ? parent : m_pParentWnd)) return FALSE;
    if (m_style & WS_VISIBLE) ShowWindow(SW_SHOW);
    return TRUE;
}

void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    m_bEnded = true;
    if (m_bModal)
        EndModalLoop(result);
    else
        ShowWindow(SW_HIDE);
}

void CDialog::CenterWindow(CWnd* alt) {
    if (!m_hWnd) return;
    CRect area;
    if (alt && alt->m_hWnd)
        alt->GetWindowRect(&area);
    else
        SystemParametersWorkArea(&area);
    CRect me;
    GetWindowRect(&me);
    MoveWindow(area.left + (area.Width() - me.Width()) / 2,
               area.top + (area.Height() - me.Height()) / 2, me.Width(), me.Height(), FALSE);
}

namespace {
// The button notification of a click, as the button control has it.
constexpr WORD kClicked = 0;

// The focused window when it is this dialog's child or lies inside one.
CWnd* FocusedChildOf(CWnd* dlg) {
    for (CWnd* w = CWnd::GetFocus(); w; w = w->GetParent()) {
        if (!(w->GetStyle() & WS_CHILD)) return nullptr;
        if (w->GetParent() == dlg) return w;
    }
    return nullptr;
}

}  // namespace

void CDialog::NextDlgCtrl() {
    if (CWnd* next = GetNextDlgTabItem(FocusedChildOf(this), FALSE)) next->SetFocus();
}
void CDialog::PrevDlgCtrl() {
    if (CWnd* prev = GetNextDlgTabItem(FocusedChildOf(this), TRUE)) prev->SetFocus();
}
void CDialog::GotoDlgCtrl(CWnd* ctl) {
    if (ctl && ctl->m_hWnd) ctl->SetFocus();
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (msg->message != WM_KEYDOWN) return FALSE;
    const WPARAM vk = msg->wParam;
    if (vk != VK_ESCAPE && vk != VK_RETURN && vk != VK_TAB) return FALSE;
    CWnd* focus = CWnd::GetFocus();
    CWnd* ctl = FocusedChildOf(this);
    // the focused control may ask for the key itself
    LRESULT code = 0;
    if (focus && focus != this) {
        auto alive = d->alive;
        code = focus->SendMessage(WM_GETDLGCODE, vk, (LPARAM)msg);
        if (!*alive || !m_hWnd) return TRUE;
    }
    if (vk == VK_TAB) {
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return FALSE;
        if (GetKeyState(VK_CONTROL) < 0) return FALSE;
        if (GetKeyState(VK_SHIFT) < 0)
            PrevDlgCtrl();
        else
            NextDlgCtrl();
        return TRUE;
    }
    if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return FALSE;
    if (vk == VK_ESCAPE) {
        SendMessage(WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    }
    UINT id = 0;
    CWnd* button = nullptr;
    if (ctl && ctl == focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        button = ctl;
        id = ctl->GetDlgCtrlID();
    } else {
        auto alive = d->alive;
        const LRESULT def = SendMessage(DM_GETDEFID, 0, 0);
        if (!*alive || !m_hWnd) return TRUE;
        id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
        button = GetDlgItem(id);
        // a disabled default button does nothing
        if (button && !button->IsWindowEnabled()) return TRUE;
    }
    SendMessage(WM_COMMAND, MAKEWPARAM(id, kClicked), button ? (LPARAM)button->m_hWnd : 0);
    return TRUE;
}

BOOL CDialog::OnCommand(WPARAM wp, LPARAM lp) {
    if (HIWORD(wp) == 0 && LOWORD(wp) == IDOK && !OnCmdMsg(IDOK, CN_COMMAND, nullptr)) {
        OnOK();
        return TRUE;
    }
    if (HIWORD(wp) == 0 && LOWORD(wp) == IDCANCEL && !OnCmdMsg(IDCANCEL, CN_COMMAND, nullptr)) {
        OnCancel();
        return TRUE;
    }
    return CWnd::OnCommand(wp, lp);
}

void CDialog::OnClose() {
    SendMessage(WM_COMMAND, IDCANCEL, 0);
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) return OnInitDialog();
    if (msg == DM_GETDEFID) return (LRESULT)GetDefID();
    if (msg == DM_SETDEFID) {
        SetDefID((UINT)wp);
        return TRUE;
    }
    return CWnd::WindowProc(msg, wp, lp);
}

bool platform::CancelModalLoops() {
    if (!CheckUiThread("CancelModalLoops")) return false;
    bool any = false;
    // What a dialog of the toolkit's runs modally in the toolkit's own way (the print dialog
    // the preview opens), innermost first; each hides as it is answered. The bound keeps a
    // dialog that will not go from holding this up.
    for (int i = 0; i < 64; ++i) {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) break;
        box->reject();
        any = true;
    }
    // The toolkit's dialogs the layer runs (message boxes, file and colour choosers, print
    // dialog and preview).
    if (CancelToolkitRuns()) any = true;
    // Ours, innermost first. A window handle that is gone is passed over.
    const std::vector<HWND> running = ModalLoopWindows();
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
        CWnd* wnd = CWnd::FromHandle(*it);
        if (!wnd || !wnd->IsInModalLoop()) continue;
        if (auto* dlg = dynamic_cast<CDialog*>(wnd); dlg && dlg->IsModal())
            dlg->EndDialog(IDCANCEL);
        else
            wnd->EndModalLoop(-1);
        any = true;
    }
    return any;
}
