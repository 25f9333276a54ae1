/*
 * Implements the skinned dialog base, the dialog factory and the grid cell editor. A dialog is
 * built in a fixed order: the constructor sets size, style and colours; OnInitDialog reloads the
 * colours, applies the skin when the factory holds a parsed document, and then lets BuildControls
 * create the layout's controls. Paint draws background, frame, caption and close cross. Mouse
 * handlers redraw the cross and close the dialog on a release over it, and the top strip drags the
 * window. The factory parses one document, maps ids to creators and keeps weak records of what it
 * builds.
 */
#include "ui/dialog/DlgTemplate.h"

#include <algorithm>
#include <cstring>

#include "foundation/AtomicFile.h"
#include "marketdata/AppInfo.h"
#include "platform/App.h"
#include "ui/CommonVar.h"
#include "ui/dialog/SkinControls.h"
#include "ui/dialog/SkinXml.h"

// ---------------------------------------------------------------- CDlgTemplate

CDlgTemplate::CDlgTemplate(CWnd* parent) : CDialog(kTemplateId, parent), m_pLayout(std::make_shared<CtrlLayout>()) {
    // The template's 104 x 190 dialog units in the 8-point shell font.
    SetDialogSize(156, 309);
    SetDialogStyle(WS_POPUP | WS_SYSMENU);
    // Colours come from the common colour table; OnInitDialog reads them again before the skin can
    // override them.
    InitColors();
}

CDlgTemplate::~CDlgTemplate() {
    // DestroyWindow runs OnDestroy, which destroys the layout's controls, so the layout is
    // released only after the window is gone.
    if (m_hWnd) DestroyWindow();
    m_pLayout.reset();
}

BOOL CDlgTemplate::Create(UINT idTemplate, CWnd* parent) { return CDialog::Create(idTemplate, parent); }

// The skin colours read later in LoadSkinNode replace these, so the table supplies only the
// defaults.
int CDlgTemplate::InitColors() {
    CommonVar* cv = GetCommonVar();
    m_clrBk = cv->GetColor(int(CommonColor::uniDlgTemplateBK));
    m_clrBorder = cv->GetColor(int(CommonColor::uniDlgTemplateBORDER));
    m_clrClose = cv->GetColor(int(CommonColor::uniDlgTemplateClose));
    return 1;
}

// Only the first element of that name directly under the root is read. A missing or empty colour
// attribute keeps the current colour. "titleAlign" is always replaced, and a missing one gives
// centred text. "titlebk" is taken whenever it is present.
tinyxml2::XMLElement* CDlgTemplate::LoadSkinNode(const std::string& name) {
    tinyxml2::XMLElement* root = GetDlgFactory()->GetRoot();
    tinyxml2::XMLElement* e = root ? root->FirstChildElement(name.c_str()) : nullptr;
    if (!e) return nullptr;
    skinxml::Rgb rgb;
    auto colour = [&](const char* key, COLORREF& field) {
        const char* v = e->Attribute(key);
        if (v && *v) field = rgb.Parse(v);
    };
    colour("colorbk", m_clrBk);
    colour("colorbk2", m_clrBk2);
    colour("colorseperator", m_clrSeparator);
    colour("colorborder", m_clrBorder);
    colour("colortitle", m_clrTitle);
    colour("colorclose", m_clrClose);
    if (const char* t = e->Attribute("text"); t && m_strTitle.empty()) m_strTitle = t;
    if (m_nWidth == 0) m_nWidth = skinxml::ReadInt(e, "width");
    if (m_nHeight == 0) m_nHeight = skinxml::ReadInt(e, "height");
    const char* align = e->Attribute("titleAlign");
    m_strTitleAlign = align ? align : "";
    if (const char* v = e->Attribute("titlebk")) m_clrTitleBk = rgb.Parse(v);
    if (m_pLayout) m_pLayout->LoadFromXml(e);
    return e;
}

BOOL CDlgTemplate::OnInitDialog() {
    CDialog::OnInitDialog();
    InitColors();
    // With no parsed document there is no skin and no resize, but BuildControls still runs.
    if (GetDlgFactory()->GetRoot()) {
        LoadSkin();
        // The size the skin asks for, unless the dialog places itself in BuildControls.
        if (m_nWidth > 0 && m_nHeight > 0)
            SetWindowPos(nullptr, 0, 0, m_nWidth, m_nHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    BuildControls();
    // Read after BuildControls, because an override may move or resize the window there, as the
    // grid editor does.
    GetClientRect(&m_rcClient);
    m_rcTitle = m_rcClient;
    PlaceClose(m_rcClient.Width());
    return TRUE;
}

void CDlgTemplate::BuildControls() {
    if (m_pLayout) m_pLayout->CreateControls(this);
}

// For cx = 300 this gives (281, 8, 288, 15): a 7-pixel box 12 pixels in from the right edge,
// inside the drag strip.
void CDlgTemplate::PlaceClose(int cx) { m_rcClose = CRect(cx - 19, 8, cx - 12, 15); }

void CDlgTemplate::DrawCloseButton(int, CDC* dc) {
    CPen pen(PS_SOLID, 3, m_clrClose);
    CPen* old = dc->SelectObject(&pen);
    dc->MoveTo(m_rcClose.left, m_rcClose.top);
    dc->LineTo(m_rcClose.right, m_rcClose.bottom);
    dc->MoveTo(m_rcClose.right, m_rcClose.top);
    dc->LineTo(m_rcClose.left, m_rcClose.bottom);
    dc->SelectObject(old);
}

void CDlgTemplate::DrawBackground(CDC* dc) { dc->FillSolidRect(&m_rcClient, m_clrBk); }

// The right and bottom lines sit at right - 1 and bottom - 1 because the client rectangle excludes
// its right and bottom edges.
void CDlgTemplate::DrawBorder(CDC* dc) {
    CPen pen(PS_SOLID, 1, m_clrBorder);
    CPen* old = dc->SelectObject(&pen);
    const CRect& rc = m_rcClient;
    dc->MoveTo(rc.left, rc.top);
    dc->LineTo(rc.left, rc.bottom - 1);
    dc->LineTo(rc.right - 1, rc.bottom - 1);
    dc->LineTo(rc.right - 1, rc.top);
    dc->LineTo(rc.left, rc.top);
    dc->SelectObject(old);
}

bool CDlgTemplate::IsTitleLeft() const { return skinxml::EqualsNoCase(m_strTitleAlign.c_str(), "left"); }

void CDlgTemplate::DrawCaption(CDC* dc) {
    if (m_strTitle.empty()) return;
    CFont* old = dc->SelectObject(GetCommonVar()->GetFont(CommonVar::kFontSong14));
    CRect band(m_rcTitle.left, m_rcTitle.top, m_rcTitle.right, m_rcTitle.top + kTitleHeight);
    // A title background of 0 is treated as none, and the band is left as the background painted
    // it.
    if (m_clrTitleBk) dc->FillSolidRect(&band, m_clrTitleBk);
    dc->SetTextColor(m_clrTitle);
    if (IsTitleLeft()) {
        band.left += 10;
        dc->DrawText(m_strTitle, &band, DT_VCENTER | DT_SINGLELINE);
    } else {
        dc->DrawText(m_strTitle, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc->SelectObject(old);
}

void CDlgTemplate::DrawTitle(CDC* dc) {
    DrawCaption(dc);
    if (m_pLayout)
        for (auto& s : m_pLayout->m_statics) s->Draw(dc);
}

// Order matters: each step paints over the one before it, so the close cross ends up on top.
void CDlgTemplate::PaintAll(CDC* dc) {
    dc->SetBkMode(TRANSPARENT);
    DrawBackground(dc);
    DrawBorder(dc);
    DrawTitle(dc);
    DrawCloseButton(2, dc);
}

void CDlgTemplate::OnPaint() {
    CPaintDC dc(this);
    PaintAll(&dc);
}

void CDlgTemplate::OnMouseMove(UINT flags, CPoint pt) {
    if (m_rcClose.PtInRect(pt)) {
        CClientDC dc(this);
        DrawCloseButton(1, &dc);
        // Asks for WM_MOUSELEAVE, which WindowProc turns into a full repaint that restores the
        // normal cross.
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1};
        ::TrackMouseEvent(&tme);
    } else {
        CClientDC dc(this);
        DrawCloseButton(2, &dc);
    }
    OnMouseMoveHook(flags, pt);
    CDialog::OnMouseMove(flags, pt);
}

void CDlgTemplate::OnLButtonDown(UINT flags, CPoint pt) {
    if (m_rcClose.PtInRect(pt)) {
        CClientDC dc(this);
        DrawCloseButton(0, &dc);
    }
    OnLButtonDownHook(flags, pt);
    CDialog::OnLButtonDown(flags, pt);
}

void CDlgTemplate::OnLButtonUp(UINT flags, CPoint pt) {
    // A release over the cross cancels the dialog even when the press began elsewhere. The base
    // handler is then skipped.
    if (m_rcClose.PtInRect(pt)) {
        OnLButtonUpHook(flags, pt);
        OnCancel();
        return;
    }
    OnLButtonUpHook(flags, pt);
    CDialog::OnLButtonUp(flags, pt);
}

// The close box lies inside the top 30-pixel strip, so it is tested first; without that test,
// presses on it would start a drag instead.
LRESULT CDlgTemplate::OnNcHitTest(CPoint screenPt) {
    CRect close = m_rcClose;
    ClientToScreen(&close);
    if (close.PtInRect(screenPt)) return HTCLIENT;
    CRect strip;
    GetClientRect(&strip);
    strip.bottom = strip.top + kDragHeight;
    ClientToScreen(&strip);
    if (strip.PtInRect(screenPt)) return HTCAPTION;
    return HitTest(screenPt);
}

void CDlgTemplate::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    // m_rcTitle is reset before PlaceClose because PlaceClose may narrow it.
    m_rcClient = m_rcTitle = CRect(0, 0, cx, cy);
    PlaceClose(cx);
    OnSizeHook();
}

void CDlgTemplate::OnDestroy() {
    if (m_pLayout) m_pLayout->DestroyControls();
    CDialog::OnDestroy();
}

LRESULT CDlgTemplate::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == UM_EDIT_RETURN) {
        // Return in an edit that confirms the dialog: the default button, as a click
        const UINT id = LOWORD(GetDefID());
        CWnd* button = GetDlgItem(id);
        // A disabled default button gets nothing. When no child has that id, the command is still
        // sent, with no control handle.
        if (!button || button->IsWindowEnabled())
            SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), button ? (LPARAM)button->m_hWnd : 0);
        return 0;
    }
    // Handled here without the base class: the hook runs, then the whole dialog is repainted.
    if (msg == WM_MOUSELEAVE) {
        OnMouseLeaveHook(wParam, lParam);
        Invalidate(TRUE);
        return 0;
    }
    return CDialog::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- DlgFactory

void DlgFactory::LoadDlgConfig() { LoadDlgConfigFile(GetAppInfo()->GetProgramDir() + "DlgConfig.xml"); }

bool DlgFactory::LoadDlgConfigFile(const std::string& path) {
    // Cleared first, so any failure below leaves GetRoot null and elements from an earlier load no
    // longer exist.
    m_doc.Clear();
    m_pRoot = nullptr;
    // Read as every home file is: a pipe or device of that name is not waited for.
    std::string bytes;
    if (!ReadWholeFile(path, bytes) || m_doc.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS) return false;
    m_pRoot = m_doc.RootElement();
    return m_pRoot != nullptr;
}

std::shared_ptr<CDlgTemplate> DlgFactory::CreateDlg(int id, CWnd* parent) {
    auto it = m_creators.find(id);
    // An unknown id, a null creator or a creator returning null gives an empty pointer, and
    // nothing is recorded.
    if (it == m_creators.end() || !it->second) return nullptr;
    std::shared_ptr<CDlgTemplate> dlg(it->second(parent));
    if (!dlg) return nullptr;
    // Only a weak record: the dialog is deleted when the caller's last shared_ptr goes. Expired
    // records stay until DestroyAll and are counted by RecordCount.
    m_dialogs.push_back(dlg);
    return dlg;
}

void DlgFactory::DestroyAll() {
    while (!m_dialogs.empty()) {
        // The lock keeps the dialog alive while its window is destroyed. An expired record is
        // simply dropped.
        if (auto dlg = m_dialogs.front().lock())
            if (dlg->m_hWnd) dlg->DestroyWindow();
        m_dialogs.erase(m_dialogs.begin());
    }
}

// emplace does not overwrite, so a second registration of the same id is refused.
bool DlgFactory::Register(int id, Creator creator) { return m_creators.emplace(id, creator).second; }

void DlgFactory::ForEachDialog(const std::function<void(CDlgTemplate*)>& fn) {
    // A copy: what fn does may create or destroy dialogs.
    auto dialogs = m_dialogs;
    // Each lock holds its dialog alive for the call; expired records are skipped.
    for (auto& w : dialogs)
        if (auto dlg = w.lock()) fn(dlg.get());
}

void DlgFactory::OnChartWndClosing(CWnd* window) {
    ForEachDialog([window](CDlgTemplate* d) { d->OnChartWndClosing(window); });
}

void DlgFactory::HidePopups() {
    ForEachDialog([](CDlgTemplate* d) { d->HidePopup(); });
}

DlgFactory* GetDlgFactory() {
    static DlgFactory* factory = new DlgFactory;  // lives to process end, past static destructors
    return factory;
}

// ---------------------------------------------------------------- CDlgEditGrid

void CDlgEditGrid::BuildControls() {
    // Registered once per editor, guarded by the nonzero handle, so a second BuildControls adds no
    // second filter.
    if (!m_nMouseFilter)
        m_nMouseFilter = platform::AddMouseFilter([this](MSG& press) { return OnPressAnywhere(press); });
    // The caller's position and size replace whatever size the skin set in OnInitDialog.
    SetWindowPos(nullptr, m_nX, m_nY, m_nWidth, m_nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_pLayout) m_pLayout->CreateControls(this);
    // Null when the layout has no control with kEditId or that control is not a CMyEditCtrl; the
    // text and focus steps are then skipped.
    m_pEdit = m_pLayout ? dynamic_cast<CMyEditCtrl*>(m_pLayout->GetControl(kEditId).get()) : nullptr;
    if (m_pEdit && m_pEdit->m_hWnd) {
        m_pEdit->SetWindowText(m_strText);
        m_pEdit->SendMessage(WM_SETFONT, (WPARAM)GetCommonVar()->GetFont(CommonVar::kFontSong12), TRUE);
        m_pEdit->m_bEscapeCancels = true;  // a cell's edit: Escape gives the cell back as it was
        m_pEdit->SetFocus();
    }
}

void CDlgEditGrid::OnOK() {
    // The text is copied before the base OnOK ends the dialog and its edit window goes away.
    if (m_pEdit && m_pEdit->m_hWnd) m_strText = m_pEdit->GetWindowText();
    CDialog::OnOK();
}

CDlgEditGrid::~CDlgEditGrid() {
    if (m_nMouseFilter) platform::RemoveMouseFilter(m_nMouseFilter);
}

void CDlgEditGrid::OnDestroy() {
    // The handle is zeroed so that the destructor does not remove the filter a second time.
    if (m_nMouseFilter) platform::RemoveMouseFilter(m_nMouseFilter);
    m_nMouseFilter = 0;
    CDlgTemplate::OnDestroy();
}

bool CDlgEditGrid::OnPressAnywhere(const MSG& press) {
    // A hidden or destroyed editor ignores presses.
    if (!m_hWnd || !IsWindowVisible()) return false;
    // Walks up from the pressed window, so a press on the editor or any of its children stays the
    // editor's own.
    for (CWnd* w = CWnd::FromHandle(press.hwnd); w; w = w->GetParent())
        if (w == this) return false;  // inside the editor: its own
    // The window the modal run disabled takes the press once the edit is done.
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    // Re-enabling the owner's top-level window first lets the same press be taken there once OnOK
    // ends the modal run.
    if (CWnd* top = owner ? owner->GetTopLevelParent() : nullptr; top && top->m_hWnd) top->EnableWindow(TRUE);
    OnOK();
    // Always false, so the press continues to the window it was aimed at.
    return false;
}

LRESULT CDlgEditGrid::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == UM_EDIT_RETURN) {
        // Return in the edit ends the editor at once, instead of taking the base class's
        // default-button path.
        OnOK();
        return 0;
    }
    return CDlgTemplate::WindowProc(msg, wParam, lParam);
}

CRect DialogPlacement(int width, int height, int screenWidth, const CRect& workArea) {
    // For width 400, height 300 and screen width 1920: x = 760, y = 150.
    int x = (screenWidth - width) / 2, y = height / 2;
    // On a work area of (0, 0, 1920, 1040), the 400 by 300 dialog stays at (760, 150). A
    // 1200-pixel-tall one gets y = min(600, -160) = -160, and max then raises it to 0. Because max
    // is applied last, the top-left edge wins when the dialog does not fit.
    x = std::max(int(workArea.left), std::min(x, int(workArea.right) - width));
    y = std::max(int(workArea.top), std::min(y, int(workArea.bottom) - height));
    return CRect(x, y, x + width, y + height);
}

void CDlgTemplate::PlaceTopmost(UINT flags) {
    // Uses the skin's size, which is 0 by 0 when no skin gave one.
    PlaceTopmost(m_nWidth, m_nHeight, flags);
}

void CDlgTemplate::PlaceTopmost(int width, int height, UINT flags) {
    CRect area;
    SystemParametersWorkArea(&area);
    const CRect rc = DialogPlacement(width, height, ::GetSystemMetrics(SM_CXSCREEN), area);
    // A temporary window object carries the HWND_TOPMOST pseudo-handle as the insert-after
    // argument. Its handle is cleared before it goes out of scope.
    CWnd topMost;
    topMost.m_hWnd = HWND_TOPMOST;
    SetWindowPos(&topMost, rc.left, rc.top, width, height, flags);
    topMost.m_hWnd = nullptr;
}
