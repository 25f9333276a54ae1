/*
 * Draws and runs the two host dialogs over a CHostListModel: the selection dialog shows the
 * model's hosts in a three-column skinned grid, and the editor (CDlgConfigHost) derives from it,
 * adding host boxes, add and cancel labels, and a proxy block above the grid. Clicks reach
 * OnListClick through WindowProc, the model decides what changes, and ShowList or ShowSelectedHost
 * copy the result back to the screen. The grid asks for rows through m_fnFillPage, so FillRows
 * only fills the page starting at the grid's top row. The editor runs through the same m_runModal,
 * and its list comes back to the selection dialog only on IDOK.
 */
#include "app/DlgHostInfo.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>

#include "net/Subscriber.h"
#include "platform/CommonDialogs.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinControls.h"

namespace {

// A colour is dark when its channel sum is under 288, an average below 96; for example
// RGB(40,40,40) sums to 120 and counts as dark, RGB(200,200,200) sums to 600 and does not.
bool IsDark(COLORREF c) {
    return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 96;
}


}  // namespace

void CHostGridField::Draw(CDC* dc) {
    // A field not yet placed in a line of a grid has no style to draw with, so nothing is drawn.
    const CGridUI* grid = m_pLine ? m_pLine->m_pGrid : nullptr;
    if (!grid) return;
    CRect rc = m_rect;
    // Shrinking by one pixel on each side leaves the grid's lines around the cell visible.
    rc.DeflateRect(1, 1);
    const bool selected = IsSelected();
    const COLORREF back = selected ? grid->m_gridhighbk : grid->m_gridbk;
    if (rc.Width() > 0 && rc.Height() > 0) dc->FillSolidRect(&rc, back);
    // Black as on a light grid; the dark skin's rows get light text so that they can be read.
    dc->SetTextColor(IsDark(back) ? RGB(235, 235, 235) : RGB(0, 0, 0));
    CFont* font = const_cast<CFont*>(&grid->m_font);
    // The grid's font is selected only once it has been created, and the previous font is put back
    // after the text.
    CFont* old = font->m_created ? dc->SelectObject(font) : nullptr;
    dc->DrawText(m_strText, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) dc->SelectObject(old);
}

// ---------------------------------------------------------------- selection

void CDlgHostInfo::LoadNode(const char* name) {
    // When the skin has no such node, or the node has no "Grid" child, the grid keeps its default
    // style.
    if (tinyxml2::XMLElement* node = LoadSkinNode(name))
        if (const tinyxml2::XMLElement* grid = node->FirstChildElement("Grid")) m_grid.LoadStyle(grid);
}

void CDlgHostInfo::LoadSkin() {
    LoadNode("NetHost");
}

void CDlgHostInfo::BuildControls() {
    PlaceTopmost(m_nWidth, m_nHeight, SWP_NOACTIVATE);
    CDlgTemplate::BuildControls();
    m_grid.Attach(this);
    // The grid calls this back whenever it needs the rows of its current page, so only visible
    // rows are ever filled.
    m_grid.m_fnFillPage = [this] { FillRows(); };
    std::vector<std::shared_ptr<GridTitle>> titles;
    for (const char* t : {"主站名称", "网络速度", "拥挤程度"})
        titles.push_back(std::make_shared<CHostGridTitle>(&m_grid, t, 130));
    m_grid.SetTitles(std::move(titles));
    m_grid.m_nColumnCount = 3;
    m_grid.m_bShowTitle = 1;
    // The grid rectangle is laid out before ShowList hands it to the grid.
    OnSizeHook();
    ShowList();
}

void CDlgHostInfo::ShowList() {
    // The count is clamped to INT16_MAX because the grid keeps row numbers as int16_t.
    m_grid.m_nRowCount = int16_t(std::min<size_t>(m_model.Hosts().size(), INT16_MAX));
    m_grid.m_nSelectedRow = int16_t(m_model.Selected());
    m_grid.SetRect(m_rcGrid);
    if (m_hWnd) InvalidateRect(&m_rcGrid, FALSE);
}

void CDlgHostInfo::OnSizeHook() {
    CRect client;
    GetClientRect(&client);
    // The grid sits 10 px in from the left, 38 px below the top (under the title), 23 px in from
    // the right and 46 px above the bottom.
    m_rcGrid = CRect(client.left + 10, client.top + 38, client.right - 23, client.bottom - 46);
    // Until the grid has a host window, only the rectangle is stored; ShowList applies it later.
    if (m_grid.m_pHost) m_grid.SetRect(m_rcGrid);
}

void CDlgHostInfo::FillRows() {
    const auto& hosts = m_model.Hosts();
    const int top = m_grid.m_nTopRow;
    // The rows on the page are the fewer of a full page and the hosts left after the top row, and
    // never fewer than zero: with 25 hosts, top row 20 and 10 rows per page, 5 rows are filled;
    // with top row 30, none.
    const int n = std::max(0, std::min<int>(m_grid.m_nRowsPerPage, int(hosts.size()) - top));
    m_grid.ResizePage(n, 3, [] { return std::make_shared<CHostGridField>(); });
    for (int v = 0; v < n; ++v) {
        const std::vector<std::string> texts = CHostListModel::RowTexts(hosts[size_t(top + v)]);
        auto& cells = m_grid.m_rows[size_t(v)]->m_cells;
        for (size_t c = 0; c < cells.size() && c < texts.size(); ++c)
            static_cast<CHostGridField&>(*cells[c]).m_strText = texts[c];
    }
}

void CDlgHostInfo::DrawTitle(CDC* dc) {
    CDlgTemplate::DrawTitle(dc);
    m_grid.Draw(dc);
}

// The result is a row of the grid, or a negative value when the point lies on no row, which the
// model's Select and WindowProc both rely on.
int CDlgHostInfo::VisibleRowAt(CPoint pt) const {
    return m_grid.HitTestRow(pt.x, pt.y);
}

void CDlgHostInfo::OnListClick(CPoint pt) {
    if (m_model.Select(VisibleRowAt(pt))) ShowList();
}

LRESULT CDlgHostInfo::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONUP) {
        const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        // The hit is measured before OnListClick, which may change the list under the point; a
        // release over a row is consumed here, and any other release reaches the template's own
        // handling.
        const bool inRow = VisibleRowAt(pt) >= 0;
        OnListClick(pt);
        if (inRow) return 0;
    }
    return CDlgTemplate::WindowProc(msg, wParam, lParam);
}

void CDlgHostInfo::OnOK() {
    m_model.StoreSelected();  // nothing written when no host is chosen
    CDialog::OnOK();
}

BOOL CDlgHostInfo::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The editor button opens the host editor instead of going to the template.
    if (LOWORD(wParam) == kEditHostsId) {
        OnEditHosts();
        return TRUE;
    }
    return CDlgTemplate::OnCommand(wParam, lParam);
}

void CDlgHostInfo::OnEditHosts() {
    CDlgConfigHost editor(this);
    // SetHosts takes its list by value, so the editor works on a copy and the selection dialog's
    // list stays as it was if the editor is cancelled.
    editor.SetHosts(m_model.Hosts());
    // The editor runs through the same runner, so a test that answers for this dialog also answers
    // for the editor.
    editor.m_runModal = m_runModal;
    if (m_runModal(editor) != IDOK) return;
    m_model.TakeEditedHosts(editor.GetHosts());
    ShowList();
}

// ---------------------------------------------------------------- editor

std::string CDlgConfigHost::Text(int id) const {
    // Empty when the box or its window does not exist.
    CMyEditCtrl* e = Edit(id);
    return e && e->m_hWnd ? e->GetWindowText() : std::string();
}

void CDlgConfigHost::BuildControls() {
    // The base builds the grid and calls OnSizeHook, which here is the editor's own, placing the
    // grid below the proxy block.
    CDlgHostInfo::BuildControls();
    if (!m_pLayout) return;
    m_pAddLabel = m_pLayout->GetStatic(kAddLabelId).get();
    m_pCancelLabel = m_pLayout->GetStatic(kCancelLabelId).get();
    for (StaticEx* label : {m_pAddLabel, m_pCancelLabel})
        if (label) label->m_fnDraw = DrawLabel;
    if (m_pCancelLabel) m_pCancelLabel->m_bHidden = 1;
    for (int id = kNameId; id <= kProxyPasswordId; ++id) {
        // Edits are stored by id minus kNameId, so ids 100 to 106 fill slots 0 to 6, as Edit()
        // reads them.
        m_pEdits[id - kNameId] = dynamic_cast<CMyEditCtrl*>(m_pLayout->GetControl(id).get());
        if (CMyEditCtrl* e = m_pEdits[id - kNameId]; e && e->m_hWnd) {
            e->SetWindowText("");
            e->SetFont(GetCommonVar()->GetFont(CommonVar::kFontSong14), TRUE);
        }
    }
    if (CMyEditCtrl* pw = Edit(kProxyPasswordId); pw && pw->m_hWnd) pw->SetPasswordChar('*');
    m_pUseProxy = dynamic_cast<MyButton*>(m_pLayout->GetControl(kUseProxyId).get());
    for (int i = 0; i < 3; ++i) m_pRadios[i] = dynamic_cast<MyButton*>(m_pLayout->GetControl(kRadioSocks4 + i).get());

    const ProxySettings proxy = GetProxySettings();
    if (m_pUseProxy && m_pUseProxy->m_hWnd) m_pUseProxy->SetCheck(proxy.m_bUseProxy ? 1 : 0);
    // The proxy fields and a type radio are filled only when a proxy is in use; otherwise they
    // stay empty from the clearing above.
    if (proxy.m_bUseProxy) {
        const int radio = RadioForProxyType(proxy.m_nType);
        // A type that maps to no radio leaves every radio unchecked.
        if (radio >= kRadioSocks4 && radio <= kRadioHttp)
            if (MyButton* r = m_pRadios[radio - kRadioSocks4]; r && r->m_hWnd) r->SetCheck(1);
        char port[16];
        std::snprintf(port, sizeof port, "%d", proxy.m_nPort);
        const std::pair<int, std::string> values[] = {{kProxyAddressId, proxy.m_strAddress},
                                                      {kProxyPortId, port},
                                                      {kProxyUserId, proxy.m_strUser},
                                                      {kProxyPasswordId, proxy.m_strPassword}};
        for (const auto& [id, text] : values)
            if (CMyEditCtrl* e = Edit(id); e && e->m_hWnd) e->SetWindowText(text);
    }
    EnableProxyBlock(proxy.m_bUseProxy);
    ShowSelectedHost();
    CRect client;
    GetClientRect(&client);
    // The proxy block starts 38 px below the client top and is 259 px tall; DrawTitle paints it
    // and the link clicks repaint it.
    m_rcProxy = CRect(client.left + 11, client.top + 38, client.right - 24, client.top + 38 + 259);
}

void CDlgConfigHost::OnSizeHook() {
    CRect client;
    GetClientRect(&client);
    // The editor's grid starts 268 px from the top, below the host and proxy boxes, and stops 55
    // px above the bottom.
    m_rcGrid = CRect(client.left + 11, client.top + 268, client.right - 24, client.bottom - 55);
    if (m_grid.m_pHost) m_grid.SetRect(m_rcGrid);
}

void CDlgConfigHost::EnableProxyBlock(bool on) {
    for (MyButton* r : m_pRadios)
        if (r && r->m_hWnd) r->EnableWindow(on);
    for (int id : {kProxyAddressId, kProxyPortId, kProxyUserId, kProxyPasswordId})
        if (CMyEditCtrl* e = Edit(id); e && e->m_hWnd) e->EnableWindow(on);
}

void CDlgConfigHost::ShowSelectedHost() {
    // With no valid selection the host boxes are left as they are.
    const int row = m_model.Selected();
    if (row < 0 || row >= int(m_model.Hosts().size())) return;
    const stHostDesc& host = m_model.Hosts()[size_t(row)];
    char port[16];
    std::snprintf(port, sizeof port, "%d", host.port);
    if (CMyEditCtrl* e = Edit(kNameId); e && e->m_hWnd) e->SetWindowText(host.name);
    if (CMyEditCtrl* e = Edit(kAddressId); e && e->m_hWnd) e->SetWindowText(host.ip);
    if (CMyEditCtrl* e = Edit(kPortId); e && e->m_hWnd) e->SetWindowText(port);
}

void CDlgConfigHost::DrawLabel(StaticEx* label, CDC* dc) {
    if (label->m_bHidden) return;
    // The two labels act as links: in the link colour, on the dialog's dark ground.
    CFont* old = dc->SelectObject(GetCommonVar()->GetFont(CommonVar::kFontSong14));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(96, 156, 236));
    CRect rc = label->m_rect;
    dc->DrawText(label->m_strText, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc->SelectObject(old);
}

void CDlgConfigHost::DrawTitle(CDC* dc) {
    // The proxy block is painted over first, so the base's title and grid are drawn on top of it.
    dc->FillSolidRect(&m_rcProxy, m_clrBk);
    CPen pen(PS_SOLID, 1, m_clrSeparator);
    CPen* old = dc->SelectObject(&pen);
    // The separator runs 80 px below the block's top, inset 3 px on the left and 8 px on the
    // right.
    dc->MoveTo(m_rcProxy.left + 3, m_rcProxy.top + 80);
    dc->LineTo(m_rcProxy.right - 8, m_rcProxy.top + 80);
    dc->SelectObject(old);
    CDlgHostInfo::DrawTitle(dc);
}

void CDlgConfigHost::SetLabels() {
    if (m_pAddLabel) m_pAddLabel->m_strText = m_model.AddLabelText();
    // The cancel label is visible only while a new host is being added.
    if (m_pCancelLabel) m_pCancelLabel->m_bHidden = m_model.IsAdding() ? 0 : 1;
}

void CDlgConfigHost::OnListClick(CPoint pt) {
    // While a host is being added, row clicks do not move the selection, so the boxes keep the
    // entry in progress.
    if (!m_model.IsAdding() && m_model.Select(VisibleRowAt(pt))) {
        ShowList();
        ShowSelectedHost();
        return;
    }
    // The cancel label only responds while it is visible.
    if (m_pCancelLabel && !m_pCancelLabel->m_bHidden && m_pCancelLabel->m_rect.PtInRect(pt)) {
        m_model.CancelAdd();
        SetLabels();
        ShowSelectedHost();
    } else if (m_pAddLabel && m_pAddLabel->m_rect.PtInRect(pt)) {
        // The state is read before OnAddLabel, because that call changes it and the outcome below
        // depends on which mode the click started in.
        const bool adding = m_model.IsAdding();
        const std::string message = m_model.OnAddLabel(Text(kNameId), Text(kAddressId), Text(kPortId));
        // A non-empty message means the model refused the click; it is shown and the boxes keep
        // their text.
        if (!message.empty()) {
            ::MessageBox(nullptr, message.c_str(), "提示", MB_OK | MB_ICONINFORMATION);
        } else if (!adding) {
            // A click that began outside adding clears the three host boxes for the new entry.
            for (int id : {kNameId, kAddressId, kPortId})
                if (CMyEditCtrl* e = Edit(id); e && e->m_hWnd) e->SetWindowText("");
        } else {
            // A click that finished an add changes the list, so the grid and the whole window are
            // redrawn.
            ShowList();
            if (m_hWnd) Invalidate(FALSE);
        }
        SetLabels();
    } else {
        // Clicks on neither label change nothing and need no repaint.
        return;
    }
    if (m_hWnd) InvalidateRect(&m_rcProxy, FALSE);
}

BOOL CDlgConfigHost::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kUseProxyId) {
        // Ticking or unticking the box enables or greys out the radios and the four proxy boxes at
        // once.
        EnableProxyBlock(m_pUseProxy && m_pUseProxy->GetCheck() != 0);
        return TRUE;
    }
    if (LOWORD(wParam) == kEditHostsId) return TRUE;  // the name edit's id, not the editor button
    return CDlgHostInfo::OnCommand(wParam, lParam);
}

void CDlgConfigHost::OnOK() {
    // Starting from the current settings keeps every value the dialog has no box for.
    ProxySettings proxy = GetProxySettings();
    proxy.m_bUseProxy = m_pUseProxy && m_pUseProxy->GetCheck() != 0;
    int radio = 0;
    // The last checked radio wins; with none checked the choice is 0.
    for (int i = 0; i < 3; ++i)
        if (m_pRadios[i] && m_pRadios[i]->GetCheck()) radio = kRadioSocks4 + i;
    // User and password are read only for SOCKS5 and HTTP; for any other choice the stored ones
    // are passed on unchanged.
    if (radio == kRadioSocks5 || radio == kRadioHttp) {
        proxy.m_strUser = Text(kProxyUserId);
        proxy.m_strPassword = Text(kProxyPasswordId);
    }
    proxy.m_nType = ProxyTypeForChoice(radio, proxy.m_strUser, proxy.m_strPassword, proxy.m_nType);
    proxy.m_strAddress = Text(kProxyAddressId);
    const std::string portText = Text(kProxyPortId);
    // A port is parsed whenever a proxy is in use or some port text was typed; with neither the
    // port becomes 0.
    if (proxy.m_bUseProxy || !portText.empty()) {
        // A proxy in use needs a port the client can connect to.
        std::string error;
        uint16_t port = 0;
        if (!ParsePortText(portText, port, error)) {
            ::MessageBox(nullptr, error.c_str(), "提示", MB_OK | MB_ICONINFORMATION);
            // The dialog stays open, so the user can correct the port; nothing is applied.
            return;
        }
        proxy.m_nPort = port;
    } else {
        proxy.m_nPort = 0;
    }
    ApplyProxySettings(proxy);
    CDialog::OnOK();
}

// The program's list is copied into the dialog; the program's hosts change only when the selection
// dialog ends with IDOK.
int OpenHostDialogs(CWnd* parent, CHostInfo& hosts) {
    CDlgHostInfo dlg(parent);
    dlg.SetHosts(hosts.m_hosts);
    dlg.m_model.OpenOnServerInUse();
    const int result = int(dlg.DoModal());
    if (result == IDOK) TakeEditedHosts(hosts, dlg.GetHosts(), GetSubscriber());
    return result;
}
