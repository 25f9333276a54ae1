/*
 * Draws and drives the skinned controls: a combo box with a popup list, an edit, a rich edit and a
 * progress bar. Each LoadFromXml must run before the matching create call, because creation uses
 * the rects and command id read from the skin. The combo box stores its items in its list, whose
 * grid calls FillPage to load its visible rows from them. The list's selected row shows the
 * highlight, and a click hands the row to Choose, which posts UM_COMBO_CHOSEN. The edit moves its
 * text inwards in WM_NCCALCSIZE and paints its frame over that inset after each default paint.
 */
#include "ui/dialog/SkinControls.h"

#include <tinyxml2.h>

#include <algorithm>

#include "platform/Dialog.h"
#include "platform/Resource.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinXml.h"
#include "ui/draw/DrawHelpers.h"

// ---------------------------------------------------------------- combo box

void MyComboListLine::Draw(CDC* dc, BOOL selected) {
    if (!m_pGrid) return;
    // The fill stops one pixel above the next row, so rows are set apart by a line of the list's
    // background.
    CRect rc(left, top, right, bottom - 1);
    dc->FillSolidRect(&rc, selected ? m_pGrid->m_gridhighbk : m_pGrid->m_gridbk);
    // Text is drawn only when the grid's host is a MyComboList, since its text colours belong to
    // the list.
    auto* list = dynamic_cast<MyComboList*>(m_pGrid->m_pHost);
    if (!list) return;
    CFont* old = dc->SelectObject(&m_pGrid->m_font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(selected ? list->m_clrHighText : list->m_clrText);
    dc->DrawText(m_strText, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SelectObject(old);
}

void MyComboList::LoadFromXml(const tinyxml2::XMLElement* e) {
    if (!e) return;
    m_rcList = skinxml::ReadRect(e, "rect");
    // DropHeight never shows more than this skin height, however many items there are.
    m_nDropLimit = m_rcList.Height();
    skinxml::Rgb rgb;
    m_clrBorder = rgb.Read(e, "cblistborder");
    m_clrText = rgb.Read(e, "cblistText");
    m_clrHighText = rgb.Read(e, "cblistHighText");
    m_grid.LoadStyle(e->FirstChildElement("GridUI"));
}

// Existing row objects are reused and only missing ones are created, then the resize drops the
// extras. Example: 10 items, top row 7, 5 page rows gives n = min(5, 3) = 3, so rows 0 to 2 show
// items 7 to 9. A top row at or past the item count gives n = 0 and empties the rows.
void MyComboList::FillPage() {
    auto& rows = m_grid.m_rows;
    const int top = m_grid.m_nTopRow;
    const int count = int(m_items.size());
    const int n = top < count ? std::min<int>(m_grid.m_nPageRows, count - top) : 0;
    for (int i = 0; i < n; ++i) {
        if (i >= int(rows.size())) {
            auto line = std::make_shared<MyComboListLine>();
            line->m_pGrid = &m_grid;
            rows.push_back(line);
        }
        // A row of another GridLine type is kept but its text is left unchanged.
        if (auto* line = dynamic_cast<MyComboListLine*>(rows[size_t(i)].get()))
            line->m_strText = m_items[size_t(top + i)];
    }
    rows.resize(size_t(n));
}

// The list rect follows the window. The grid gets the client rect less the 1-pixel border that
// OnPaint frames. The current top row is applied again after the columns are laid out.
void MyComboList::Relayout() {
    CRect rc;
    GetClientRect(&rc);
    m_rcList = rc;
    rc.DeflateRect(1, 1);
    m_grid.SetRect(rc);
    m_grid.LayoutColumns();
    m_grid.SetTopRow(m_grid.m_nTopRow);
    m_grid.LayoutRows();
}

int MyComboList::OnCreate(LPCREATESTRUCT cs) {
    m_grid.Attach(this);
    // From here on the grid fills its page through this list's FillPage, which reads m_items.
    m_grid.m_fnFillPage = [this] { FillPage(); };
    return CWnd::OnCreate(cs);
}

void MyComboList::OnSize(UINT, int, int) { Relayout(); }

void MyComboList::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, m_grid.m_gridbk);
    CBrush border(m_clrBorder);
    dc.FrameRect(&rc, &border);
    m_grid.Draw(&dc);
}

// The highlighted row follows the mouse; the combo box's item changes only on a click.
void MyComboList::OnMouseMove(UINT, CPoint pt) {
    // The request is renewed on every move so that WM_MOUSELEAVE arrives and OnMouseLeave can
    // restore the highlight.
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1};
    ::TrackMouseEvent(&tme);
    // A move message at the same position does no hit test and no repaint.
    if (pt.x == m_nLastX && pt.y == m_nLastY) return;
    m_nLastX = pt.x;
    m_nLastY = pt.y;
    int row = m_grid.HitTestRow(pt.x, pt.y);
    if (row != m_grid.m_nSelectedRow) {
        m_grid.m_nSelectedRow = int16_t(row);
        Invalidate(FALSE);
    }
}

void MyComboList::OnMouseLeave() {
    m_nLastX = m_nLastY = -1;
    // Back to the current item, so that the list does not claim a row the mouse left.
    if (m_pCombo && m_grid.m_nSelectedRow != m_pCombo->GetCurSel()) {
        m_grid.m_nSelectedRow = int16_t(m_pCombo->GetCurSel());
        Invalidate(FALSE);
    }
}

void MyComboList::OnLButtonUp(UINT, CPoint pt) {
    if (!m_pCombo || !m_pCombo->m_hWnd) return;
    const int row = m_grid.HitTestRow(pt.x, pt.y);
    // The list is hidden before Choose, so it is already gone when the parent handles the posted
    // message.
    ShowWindow(SW_HIDE);
    if (row < 0) {
        // A release outside any row leaves the current item alone and moves the highlight back to
        // it.
        m_grid.m_nSelectedRow = int16_t(m_pCombo->GetCurSel());
        return;
    }
    m_pCombo->Choose(row);
}

BOOL MyComboList::OnMouseWheel(UINT, short delta, CPoint) {
    // Each wheel message scrolls one line, whatever the size of delta; a positive delta scrolls
    // up.
    m_grid.OnScroll(delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0, FALSE);
    Invalidate(FALSE);
    return TRUE;
}

void MyComboList::OnVScroll(UINT code, UINT pos, CWnd*) {
    m_grid.OnScroll(int(code), int(pos), FALSE);
    Invalidate(FALSE);
}

void MyComboList::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    CWnd::OnActivate(state, other, minimized);
    // When the shown list is deactivated, for example by a click elsewhere, it hides and its
    // highlight goes back to the current item.
    if (state == 0 && IsWindowVisible()) {
        ShowWindow(SW_HIDE);
        if (m_pCombo) m_grid.m_nSelectedRow = int16_t(m_pCombo->GetCurSel());
    }
}

// The back-pointer is set at construction, so the list's handlers can reach the box before either
// window exists.
MyComboBox::MyComboBox() { m_list.m_pCombo = this; }

void MyComboBox::LoadFromXml(const tinyxml2::XMLElement* e) {
    if (!e) return;
    m_rcPlace = skinxml::ReadRect(e, "rect");
    skinxml::Rgb rgb;
    m_clrBorder = rgb.Read(e, "comboborder");
    m_clrBk = rgb.Read(e, "comboBK");
    m_clrArrow = rgb.Read(e, "comboArrow");
    m_clrText = rgb.Read(e, "comboText");
    m_nCommandId = skinxml::ReadInt(e, "commandid");
    m_list.LoadFromXml(e->FirstChildElement("combolist"));
}

BOOL MyComboBox::CreateCombo(CWnd* parent) {
    m_pParent = parent;
    // The box's window id comes from NextControlId, not from m_nCommandId.
    if (!CWnd::Create(nullptr, "", WS_CHILD | WS_VISIBLE, m_rcPlace, parent, UINT(NextControlId()))) return FALSE;
    CRect rc = m_list.m_rcList;
    // The list is a hidden WS_POPUP tool window, so it can reach past the parent's client area and
    // stays off the taskbar.
    if (!m_list.CreateEx(WS_EX_TOOLWINDOW, nullptr, "", WS_POPUP, rc, parent, 0)) return FALSE;
    m_list.SetOwner(this);
    return TRUE;
}

void MyComboBox::AddItem(const std::string& text) {
    m_list.m_items.push_back(text);
    // The grid's row count is int16_t, so it is capped. Example: 40000 items give 32767 rows.
    m_list.m_grid.m_nRowCount = int16_t(std::min<size_t>(m_list.m_items.size(), 32767));
}

void MyComboBox::ResetContent() {
    m_list.m_items.clear();
    m_list.m_grid.m_nRowCount = 0;
    m_list.m_grid.m_nTopRow = 0;
    // The top row and the row objects are cleared too, so a refill starts from the first item.
    m_list.m_grid.m_rows.clear();
    m_nCurSel = -1;
    m_list.m_grid.m_nSelectedRow = -1;
}

void MyComboBox::SetCurSel(int index) {
    // The index is stored without a range check. One outside the items makes GetCurText empty, so
    // the box paints no text.
    m_nCurSel = index;
    m_list.m_grid.m_nSelectedRow = int16_t(index);
    if (m_hWnd) Invalidate(FALSE);
}

std::string MyComboBox::GetCurText() const {
    if (m_nCurSel < 0 || m_nCurSel >= GetCount()) return {};
    return m_list.m_items[size_t(m_nCurSel)];
}

// The rows plus the list's 1-pixel border above and below: without it the last row of a
// short list would not fit and the list would scroll although there was room.
int MyComboBox::DropHeight() const {
    // Example: line height 20 and 5 items give 100, plus 2 is 102. A drop limit of 150 shows 102
    // pixels; a limit of 80 shows 80 and the list scrolls.
    const int rows = m_list.m_grid.m_nLineHeight * GetCount();
    if (rows <= 0) return 0;
    return std::max(0, std::min<int>(m_list.m_nDropLimit, rows + 2));
}

void MyComboBox::ToggleDropDown() {
    if (!m_list.m_hWnd) return;
    if (m_list.IsWindowVisible()) {
        m_list.ShowWindow(SW_HIDE);
        m_list.m_grid.m_nSelectedRow = int16_t(m_nCurSel);
        return;
    }
    const int height = DropHeight();
    if (height == 0) return;
    CRect rc;
    GetClientRect(&rc);
    // The list goes just under the box's bottom-left corner, in screen coordinates, because it is
    // a popup, and it takes the box's width.
    CPoint at(rc.left, rc.bottom);
    ClientToScreen(&at);
    m_list.SetWindowPos(nullptr, at.x, at.y, rc.Width(), height, SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    m_list.m_grid.m_nSelectedRow = int16_t(m_nCurSel);
    // The relayout brings m_nPageRows up to date for the new height before the scroll-into-view
    // test below uses it.
    m_list.Relayout();
    // The current item in view.
    if (m_nCurSel >= 0 && (m_nCurSel < m_list.m_grid.m_nTopRow ||
                           m_nCurSel >= m_list.m_grid.m_nTopRow + m_list.m_grid.m_nPageRows))
        m_list.m_grid.SetTopRow(m_nCurSel);
    // The list is shown without activating it, so the dialog keeps the activation while the list
    // is open.
    m_list.ShowWindow(SW_SHOWNOACTIVATE);
    m_list.Invalidate(FALSE);
}

void MyComboBox::Choose(int row) {
    m_nCurSel = row;
    m_list.m_grid.m_nSelectedRow = int16_t(row);
    Invalidate(FALSE);
    // The message is posted, so the parent reads GetCurSel after the click has been handled.
    if (m_pParent && m_pParent->m_hWnd) m_pParent->PostMessage(UM_COMBO_CHOSEN, 0, 0);
}

int MyComboBox::OnCreate(LPCREATESTRUCT cs) {
    int r = CWnd::OnCreate(cs);
    GetClientRect(&m_rcClient);
    // OnSize is called directly so that the arrow rect exists before the first paint.
    OnSize(0, m_rcClient.Width(), m_rcClient.Height());
    return r;
}

void MyComboBox::OnSize(UINT, int cx, int cy) {
    m_rcClient = CRect(0, 0, cx, cy);
    // With an empty client area the previous arrow rect is kept.
    if (m_rcClient.IsRectEmpty()) return;
    // Example: a 120 by 24 client area gives an arrow from x 109 to 114 and from y 7 to 17.
    m_rcArrow.left = m_rcClient.right - 11;
    m_rcArrow.right = m_rcClient.right - 6;
    m_rcArrow.top = m_rcClient.top + (m_rcClient.Height() - 10) / 2;
    m_rcArrow.bottom = m_rcArrow.top + 10;
}

void MyComboBox::OnPaint() {
    CPaintDC dc(this);
    CRect rc = m_rcClient;
    dc.FillSolidRect(&rc, m_clrBk);
    CPen pen(PS_SOLID, 1, m_clrBorder);
    CPen* old = dc.SelectObject(&pen);
    // Each LineTo leaves out its end pixel, but each end is drawn again as the next start, so the
    // border is closed.
    dc.MoveTo(rc.left, rc.top);
    dc.LineTo(rc.left, rc.bottom - 1);
    dc.LineTo(rc.right - 1, rc.bottom - 1);
    dc.LineTo(rc.right - 1, rc.top);
    dc.LineTo(rc.left, rc.top);
    dc.SelectObject(old);
    FillRightTriangle(m_clrArrow, &dc, m_rcArrow.left, m_rcArrow.top, m_rcArrow.right, m_rcArrow.bottom);
    std::string text = GetCurText();
    if (!text.empty()) {
        CFont* oldFont = dc.SelectObject(&m_list.m_grid.m_font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(m_clrText);
        // The text is centred in the area left of the arrow.
        CRect t(rc.left, rc.top, m_rcArrow.left, rc.bottom);
        dc.DrawText(text, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc.SelectObject(oldFont);
    }
}

void MyComboBox::OnLButtonDown(UINT, CPoint) { ToggleDropDown(); }

void MyComboBox::OnMouseMove(UINT, CPoint pt) {
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1};
    ::TrackMouseEvent(&tme);
    m_nLastX = pt.x;
    m_nLastY = pt.y;
}

void MyComboBox::OnMouseLeave() { m_nLastX = m_nLastY = -1; }

void MyComboBox::OnDestroy() {
    // The list was created with the parent as its parent, not the box, so it is destroyed here so
    // that it goes with the box.
    if (m_list.m_hWnd) m_list.DestroyWindow();
    CWnd::OnDestroy();
}

// ---------------------------------------------------------------- edit

CMyEditCtrl::CMyEditCtrl() = default;
CMyEditCtrl::~CMyEditCtrl() = default;

void CMyEditCtrl::LoadFromXml(const tinyxml2::XMLElement* e) {
    if (!e) return;
    m_rcPlace = skinxml::ReadRect(e, "rect");
    // Only "true", in any case, turns the border on; a missing attribute means no border.
    m_bHasBorder = skinxml::EqualsNoCase(e->Attribute("hasborder"), "true");
    skinxml::Rgb rgb;
    m_clrBk = rgb.Read(e, "colorBK");
    m_clrText = rgb.Read(e, "colorText");
    m_clrDisabledBk = rgb.Read(e, "disablecolorBK");
    m_clrDisabledText = rgb.Read(e, "disablecolorText");
    m_clrHighBorder = rgb.Read(e, "hicolorborder");
    m_clrNormalBorder = rgb.Read(e, "normalcolorborder");
    m_clrDisabledBorder = rgb.Read(e, "disablecolorborder");
    m_nCommandId = skinxml::ReadInt(e, "commandid");
    m_bTranslateReturn = skinxml::ReadFlag(e, "TranslateReturn");
    int icon = skinxml::ReadInt(e, "icondid");
    // The old icon is dropped first, so reloading a skin that has no icon removes it.
    m_pIcon.reset();
    if (icon > 0) {
        auto bmp = std::make_unique<CBitmap>();
        if (bmp->LoadResourcePicture("PNG", UINT(icon))) m_pIcon = std::move(bmp);
    }
    m_brush.DeleteObject();
    m_brush.CreateSolidBrush(m_clrBk);
}

BOOL CMyEditCtrl::CreateEdit(CWnd* parent) {
    // A command id of 0 falls back to the next control id.
    const UINT id = m_nCommandId ? UINT(m_nCommandId) : UINT(NextControlId());
    // A tab stop, so that a dialog's keyboard reaches it (the user types into it).
    if (!Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL, m_rcPlace, parent, id))
        return FALSE;
    // The insets of the skinned frame.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

COLORREF CMyEditCtrl::FrameColor() const {
    if (m_hWnd && !IsWindowEnabled()) return m_clrDisabledBorder;
    const bool focused = m_hWnd && CWnd::GetFocus() == this;
    return m_bHover || focused ? m_clrHighBorder : m_clrNormalBorder;
}

// The frame is painted with a window DC in the non-client insets that WM_NCCALCSIZE reserved,
// using window coordinates from (0, 0).
void CMyEditCtrl::DrawFrame() {
    if (!m_hWnd || !m_bHasBorder) return;
    CWindowDC dc(this);
    CRect rc;
    GetWindowRect(&rc);
    rc.OffsetRect(-rc.left, -rc.top);
    CBrush frame(FrameColor());
    dc.FrameRect(&rc, &frame);
    CBrush fill(IsWindowEnabled() ? m_clrBk : m_clrDisabledBk);
    rc.DeflateRect(1, 1);
    dc.FrameRect(&rc, &fill);
    // These rings fill the top and bottom insets one row at a time. Example: a vertical inset of 5
    // draws the outer frame, the ring at 1, then 3 more at 2, 3 and 4, so rows 0 to 4 are covered.
    for (int i = 0; i < m_nVertInset - 2; ++i) {
        rc.top += 1;
        rc.bottom -= 1;
        dc.FrameRect(&rc, &fill);
    }
    // The left inset beside the text, which the frames above do not reach with an icon.
    CRect left(1, 1, m_nLeftInset, rc.bottom + m_nVertInset);
    // Without an icon the left inset is 2, and the two frames above already cover it.
    if (m_nLeftInset > 2) dc.FillRect(&left, &fill);
    if (m_pIcon && !m_pIcon->IsNull()) {
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        CBitmap* old = mem.SelectObject(m_pIcon.get());
        CSize s = m_pIcon->GetSize();
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // The icon is drawn at the fixed window position (5, 8), blended through its own alpha
        // channel.
        dc.AlphaBlend(5, 8, s.cx, s.cy, &mem, 0, 0, s.cx, s.cy, blend);
        mem.SelectObject(old);
    }
}

bool CMyEditCtrl::TabToNextEdit(bool previous, CWnd* from) {
    if (!from) from = this;
    CWnd* parent = from->GetParent();
    if (!parent) return false;
    // The next text field among its siblings; buttons between them are passed over (a
    // dialog moves the focus itself).
    CWnd* next = from;
    // The walk is bounded at 64 steps. It ends with false when there is no item or it comes back
    // to from or this.
    for (int i = 0; i < 64; ++i) {
        next = parent->GetNextDlgTabItem(next, previous ? TRUE : FALSE);
        if (!next || next == from || next == this) return false;
        if (auto* edit = dynamic_cast<CEdit*>(next)) {
            edit->SetFocus();
            // The whole text is selected, so typing replaces it.
            edit->SetSel(0, -1);
            return true;
        }
    }
    return false;
}

BOOL CMyEditCtrl::PreTranslateMessage(MSG* msg) {
    // Tab moves on to the next text field; it is never typed into the box (where it would
    // make a number unreadable).
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && GetKeyState(VK_CONTROL) >= 0 &&
        !dynamic_cast<CDialog*>(GetParent())) {
        // Tab is taken here even when no further field is found and the focus stays.
        TabToNextEdit(GetKeyState(VK_SHIFT) < 0);
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN) {
        if (msg->wParam == VK_RETURN && m_bTranslateReturn) {
            // Return is consumed whether or not there is a parent to tell.
            if (CWnd* parent = GetParent()) parent->PostMessage(UM_EDIT_RETURN, 0, 0);
            return TRUE;
        }
        // Escape leaves the edit for its window and goes no further: a dialog stays open
        // (what was typed is not thrown away by a slip), and a second Escape, now the
        // dialog's own, closes it. An in-place editor is cancelled at once.
        if (msg->wParam == VK_ESCAPE) {
            if (CWnd* parent = GetParent()) {
                if (m_bEscapeCancels)
                    parent->PostMessage(WM_COMMAND, IDCANCEL, 0);
                else
                    parent->SetFocus();
            }
            return TRUE;
        }
    }
    return CEdit::PreTranslateMessage(msg);
}

LRESULT CMyEditCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        // These reflected colour messages are answered here. The brush is rebuilt each time so it
        // matches the current enabled state.
        case OCM__BASE + WM_CTLCOLOREDIT:
        case OCM__BASE + WM_CTLCOLORSTATIC: {
            const bool enabled = IsWindowEnabled();
            m_brush.DeleteObject();
            m_brush.CreateSolidBrush(enabled ? m_clrBk : m_clrDisabledBk);
            auto* dc = reinterpret_cast<CDC*>(wParam);
            dc->SetTextColor(enabled ? m_clrText : m_clrDisabledText);
            dc->SetBkColor(enabled ? m_clrBk : m_clrDisabledBk);
            return reinterpret_cast<LRESULT>(&m_brush);
        }
        // The client area is moved inwards in place by the insets before the default handling.
        // Example: a 16 by 16 icon and a height of 30 give a left inset of 28 and a vertical inset
        // of max(2, 7) = 7.
        case WM_NCCALCSIZE: {
            if (m_bHasBorder) {
                auto* rc = reinterpret_cast<RECT*>(lParam);
                const bool icon = m_pIcon && !m_pIcon->IsNull();
                const int height = rc->bottom - rc->top;
                m_nLeftInset = icon ? m_pIcon->GetSize().cx + 12 : 2;
                m_nVertInset = icon ? std::max(2, (height - int(m_pIcon->GetSize().cy)) / 2) : 2;
                rc->top += m_nVertInset;
                rc->bottom -= m_nVertInset;
                rc->left += m_nLeftInset;
                rc->right -= 2;
            } else {
                // With no border there are no insets, and DrawFrame draws nothing.
                m_nLeftInset = m_nVertInset = 0;
            }
            return CEdit::WindowProc(msg, wParam, lParam);
        }
        case WM_PAINT: {
            // The default painting runs first, so the frame drawn afterwards is not painted over.
            LRESULT r = CEdit::WindowProc(msg, wParam, lParam);
            DrawFrame();
            return r;
        }
        case WM_MOUSEMOVE:
            // Tracking is requested once per entry, with a 50 ms hover time; the flag stops a
            // request on every move.
            if (!m_bTracking) {
                TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 50};
                m_bTracking = ::TrackMouseEvent(&tme) != FALSE;
            }
            break;
        case WM_MOUSEHOVER:
            m_bHover = true;
            if (m_bHasBorder) Invalidate(FALSE);
            return 0;
        case WM_SETFOCUS:
            m_bFocusFresh = true;
            if (m_bHasBorder) Invalidate(FALSE);
            break;
        case WM_LBUTTONUP: {
            // The default handling runs first, so the click has already placed the caret or made a
            // drag selection. The whole text is selected only when the selection is empty (start
            // equals end).
            LRESULT r = CEdit::WindowProc(msg, wParam, lParam);
            // Only a plain click: a drag has made the selection the user wanted.
            if (m_bSelectAllOnClick && m_bFocusFresh && m_hWnd) {
                int start = 0, end = 0;
                GetSel(start, end);
                if (start == end) SetSel(0, -1);
            }
            m_bFocusFresh = false;
            return r;
        }
        case WM_KEYDOWN:
        case WM_CHAR:
            // After a key, later clicks only place the caret.
            m_bFocusFresh = false;
            break;
        case WM_KILLFOCUS:
            m_bFocusFresh = false;
            // The highlight goes with the keyboard: the box the caret left (by Tab, with
            // the pointer still resting on it) is no longer marked, until the pointer hovers
            // over it again.
            m_bHover = false;
            // The flag is cleared so that the next mouse move asks for tracking again and hovering
            // can restore the highlight.
            m_bTracking = false;
            if (m_bHasBorder) Invalidate(FALSE);
            break;
        case WM_MOUSELEAVE:
            m_bTracking = false;
            m_bHover = false;
            if (m_bHasBorder) Invalidate(FALSE);
            return 0;
        default:
            break;
    }
    return CEdit::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- rich edit, progress

void MyRichEditCtrl::LoadFromXml(const tinyxml2::XMLElement* e) {
    if (!e) return;
    // Only the rect, background colour and command id are read for the rich edit.
    m_rect = skinxml::ReadRect(e, "rect");
    skinxml::Rgb rgb;
    m_clrBk = rgb.Read(e, "richEditbk");
    m_nCommandId = skinxml::ReadInt(e, "commandid");
}

CMyProgressCtrl::CMyProgressCtrl() {
    // The size is read only when the bitmap loads; otherwise the bitmap stays null and DrawBar
    // draws no bar.
    if (m_bar.LoadBitmap(316)) m_barSize = m_bar.GetSize();
}

void CMyProgressCtrl::LoadFromXml(const tinyxml2::XMLElement* e) {
    if (!e) return;
    m_rect = skinxml::ReadRect(e, "rect");
    skinxml::Rgb rgb;
    m_clrBk = rgb.Read(e, "colorbk");
    m_clrBorder = rgb.Read(e, "colorborder");
    m_nCommandId = skinxml::ReadInt(e, "commandid", -1);
}

CRect CMyProgressCtrl::BarRect(int width, int height, int minimum, int maximum, int position) {
    // No range, no bar: there is nothing to measure the position against.
    if (maximum == minimum) return CRect(0, 0, 0, 0);
    // Example: width 104, range 0 to 100 and position 50 give a fraction of 0.5 and right = 100 *
    // 0.5 = 50, so the bar is (2, 2, 50, height - 2).
    const float fraction = float(position - minimum) / float(maximum - minimum);
    const int right = int(float(width - 4) * fraction);
    // A position below the minimum gives a negative fraction, so there is no bar. At exactly 2 the
    // bar would have no width.
    if (right <= 2) return CRect(0, 0, 0, 0);
    return CRect(2, 2, right, height - 2);
}

void CMyProgressCtrl::DrawBar(CDC* dc, const CRect& client) {
    dc->FillSolidRect(&client, m_clrBk);
    // The bar follows m_nMin, m_nMax and m_nPos, not the control's own range.
    CRect bar = BarRect(client.Width(), client.Height(), m_nMin, m_nMax, m_nPos);
    if (!bar.IsRectEmpty() && !m_bar.IsNull()) {
        CDC mem;
        mem.CreateCompatibleDC(dc);
        CBitmap* old = mem.SelectObject(&m_bar);
        // The whole bitmap is stretched into the bar, so it scales with the position instead of
        // being cut.
        dc->StretchBlt(bar.left, bar.top, bar.Width(), bar.Height(), &mem, 0, 0, m_barSize.cx, m_barSize.cy, SRCCOPY);
        mem.SelectObject(old);
    }
    CBrush border(m_clrBorder);
    dc->FrameRect(&client, &border);
}

LRESULT CMyProgressCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        // The default painting runs first, then the skinned bar and border are drawn over it.
        LRESULT r = CProgressCtrl::WindowProc(msg, wParam, lParam);
        CWindowDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        DrawBar(&dc, rc);
        return r;
    }
    // Non-client painting is swallowed, so no system border is drawn around the skinned frame.
    if (msg == WM_NCPAINT) return 0;
    return CProgressCtrl::WindowProc(msg, wParam, lParam);
}
