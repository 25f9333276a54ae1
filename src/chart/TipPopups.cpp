/*
 * Runs one shared hover tip window, created on demand through GetTipMulti. It shows either a
 * balloon of text lines or, when a single line is expanded by the chart's price marks into trade
 * rows, a small trade table. Callers fill m_pending and call ShowTip. A show timer later copies
 * the pending lines into the shown ones and places the window at the cursor (PlaceAt), and a hide
 * timer closes it unless the cursor is over it (HideUnlessHovered). InstallElementTips routes
 * element windows' tip requests into the same window.
 */
#include "chart/TipPopups.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "chart/KlineChartWnd.h"
#include "chart/PicTipOverlay.h"
#include "marketdata/PriceText.h"
#include "platform/App.h"
#include "ui/CommonVar.h"
#include "ui/draw/DrawHelpers.h"
#include "ui/element/ElementWnd.h"

namespace chart {

namespace {

CFont* TipFont() { return GetCommonVar()->GetFont(CommonVar::Font::Tip); }

// Gives the keyboard back to whoever had it: a tip is never where typing goes.
void HandFocusBack(WPARAM lost) {
    CWnd* before = CWnd::FromHandle(reinterpret_cast<HWND>(lost));
    if (before && before->m_hWnd) before->SetFocus();
}

}  // namespace

// ---------------------------------------------------------------- CTipMulti

BOOL CTipMulti::Create(CWnd* parent) {
    if (!CreateEx(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, nullptr, "", WS_POPUP, CRect(0, 0, 100, 100), parent, 0))
        return FALSE;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(TipFont());
    const CSize five = dc.GetTextExtent("abcde");
    if (old) dc.SelectObject(old);
    // Average character width rounded up over five letters: an extent of 33 gives (33 + 4) / 5 =
    // 7.
    m_nCharWidth = (five.cx + 4) / 5;
    // Kept at least 1, so line heights stay positive even when the font measures nothing.
    m_nTextHeight = std::max<int>(1, five.cy);
    // The corners around the balloon are the colour key: see-through where the system has it.
    ApplyWindowTransparency(m_hWnd);
    return TRUE;
}

// Decided by what was placed (m_shown, m_bTableShown), not by the pending lines, so MeasureSize
// and Paint agree until the next placement.
bool CTipMulti::IsTradeTable() const { return m_shown.size() == 1 && m_bTableShown; }

void CTipMulti::LoadTableRows(const std::string& line) {
    const size_t before = m_rows.size();
    m_rows.clear();
    m_bTable = false;
    m_bTableDatesHidden = false;
    m_nTableDecimals = 2;
    // Without a chart window as owner the defaults stand and no rows load, so m_bTable stays
    // false.
    if (auto* owner = dynamic_cast<CKlineChartWnd*>(m_pOwner)) {
        if (auto layer = owner->GetDataLayer()) {
            m_bTableDatesHidden = layer->GetConcealment().dates;
            m_nTableDecimals = DigitsOf(layer->GetCode(), layer->GetSecurity()).shown;
        }
        std::shared_ptr<ChartOverlay> chart = owner->GetChartOverlayPtr();
        if (PriceMarkSource* marks = chart ? chart->GetPriceMarks() : nullptr) m_bTable = marks->TipRows(line, m_rows);
    }
    // m_nFirstRow is reset only when the row count changes, so hovering the same mark again keeps
    // it.
    if (m_rows.size() != before) m_nFirstRow = 0;
}

void CTipMulti::StopTimer(UINT_PTR id) {
    if (m_hWnd) KillTimer(id);
    (id == kShowTimer ? m_bShowTimer : m_bHideTimer) = false;
}

void CTipMulti::StartTimer(UINT_PTR id, UINT ms) {
    if (m_hWnd) SetTimer(id, ms);
    (id == kShowTimer ? m_bShowTimer : m_bHideTimer) = true;
}

void CTipMulti::ShowTip(CWnd* owner, bool show, bool anchorRight) {
    m_nAnchorStyle = anchorRight ? 1 : 0;
    if (show) {
        m_pOwner = owner;
        // Only a single pending line can become a table; two or more always give the balloon.
        if (m_pending.size() == 1)
            LoadTableRows(m_pending[0].text);
        else
            m_bTable = false;
        m_bHiding = false;
        StopTimer(kHideTimer);
        // A tip already visible restarts its 500 ms show timer on each call. A hidden tip starts a
        // 300 ms timer only when none is running, so repeated show calls do not push the
        // appearance back.
        if (m_hWnd && IsWindowVisible())
            StartTimer(kShowTimer, 500);
        else if (!m_bShowTimer)
            StartTimer(kShowTimer, 300);
        return;
    }
    StopTimer(kShowTimer);
    // m_bHiding keeps repeated hide calls from restarting the 300 ms hide timer; a show call
    // clears it.
    if (m_hWnd && IsWindowVisible() && !m_bHiding) {
        m_bHiding = true;
        StartTimer(kHideTimer, 300);
    }
}

CSize CTipMulti::MeasureSize() {
    if (IsTradeTable()) {
        const int rows = static_cast<int>(m_rows.size());
        // A title row plus up to three trade rows: 5 rows give min(6, 4) = 4 row heights, plus 40.
        return CSize(kTableWidth, std::min(rows + 1, 4) * kRowHeight + 40);
    }
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(TipFont());
    int widest = 0;
    for (const CTipItem& line : m_shown) widest = std::max<int>(widest, dc.GetTextExtent(line.text).cx);
    const int pad = dc.GetTextExtent("    ").cx;
    if (old) dc.SelectObject(old);
    // Text width is capped at 400, the width of the ellipsised line rectangles Paint uses, plus
    // four spaces of padding and 26 px.
    const int w = std::min(widest, 400) + pad + 26;
    // Each line takes the text height plus 10, and 15 matches the offset Paint gives the first
    // line (5 + 10).
    const int h = (m_nTextHeight + 10) * static_cast<int>(m_shown.size()) + 15;
    return CSize(w, h);
}

void CTipMulti::PlaceAt(CPoint cursor, CSize screen) {
    // Pending lines become shown only here, so Paint and MeasureSize work from the lines that were
    // placed.
    m_shown = m_pending;
    m_bTableShown = m_bTable;
    m_ptCursor = cursor;
    const CSize size = MeasureSize();
    int x, y;
    // Placed right of the cursor when it fits with 20 px to spare before the screen edge less 4,
    // otherwise to its left. Anchor style 0 shifts it 38 px left, so the pointer Paint draws at
    // cursor minus window left lands 38 px in.
    if (cursor.x + size.cx + 20 < screen.cx - 4)
        x = m_nAnchorStyle == 1 ? cursor.x + 2 : cursor.x - 38;
    else
        x = cursor.x - size.cx - 2 + (m_nAnchorStyle == 1 ? 0 : 40);
    y = cursor.y + 20;
    // Flipped above the cursor when it would reach the bottom and the tip is shorter than the
    // space above.
    if (y + size.cy >= screen.cy - 4 && size.cy < cursor.y) y = cursor.y - size.cy - 2;
    m_ptLast = CPoint(x, y);
    if (m_hWnd) {
        SetWindowPos(nullptr, x, y, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Invalidate(FALSE);
    }
}

bool CTipMulti::HideUnlessHovered(CPoint cursor) {
    if (m_hWnd && IsWindowVisible()) {
        CRect rc;
        GetWindowRect(&rc);
        // Hovering the tip keeps it open: only a pending show is cancelled, and the hide timer
        // keeps firing to check again.
        if (rc.PtInRect(cursor)) {
            StopTimer(kShowTimer);
            return false;
        }
    }
    if (m_hWnd) ShowWindow(SW_HIDE);
    m_pending.clear();
    m_shown.clear();
    m_bTable = m_bTableShown = false;
    m_pOwner = nullptr;
    StopTimer(kShowTimer);
    StopTimer(kHideTimer);
    m_bHiding = false;
    m_ptLast = CPoint(-1, -1);
    return true;
}

void CTipMulti::Paint(CDC* dc) {
    CRect rc;
    GetClientRect(&rc);
    CommonVar* var = GetCommonVar();
    const COLORREF yellow = RGB(255, 255, 153);
    dc->SetBkMode(TRANSPARENT);
    if (IsTradeTable()) {
        dc->FillSolidRect(&rc, yellow);
        CFont* old = dc->SelectObject(var->GetFont(CommonVar::Font::TipHeader));
        dc->SetTextColor(RGB(0, 0, 0));
        if (!m_rows.empty()) {
            const int d = m_rows.front().date;
            char date[32];
            if (m_bTableDatesHidden)
                std::snprintf(date, sizeof date, "%s", kConcealedText);
            else
                std::snprintf(date, sizeof date, "%d.%d.%d", d / 10000, d % 10000 / 100, d % 100);
            CRect band(rc.left + 12, rc.top, rc.right, rc.top + kHeaderBand);
            dc->DrawText(date, &band, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        }
        // The table: a title row and at most three trade rows.
        static const struct {
            const char* title;
            int width;
        } kColumns[] = {{"时间", 70}, {"价格", 40}, {"操作", 50}, {"数量（股）", 70}};
        CPen grid(PS_SOLID, 1, RGB(189, 189, 116));
        CPen* oldPen = dc->SelectObject(&grid);
        // Rows start from m_nFirstRow, three at most; r = -1 in the loop below is the title row.
        const int rows = std::min<int>(static_cast<int>(m_rows.size()) - m_nFirstRow, 3);
        int top = rc.top + kHeaderBand;
        for (int r = -1; r < rows; ++r, top += kRowHeight) {
            int x = rc.left + 5;
            for (int col = 0; col < 4; ++col) {
                CRect cell(x, top, x + kColumns[col].width, top + kRowHeight);
                // Rectangle's right and bottom are exclusive, hence + 1, so neighbouring cells
                // share one grid line. The fill then repaints the inside with the background
                // colour.
                dc->Rectangle(cell.left, cell.top, cell.right + 1, cell.bottom + 1);
                dc->FillSolidRect(cell.left + 1, cell.top + 1, cell.Width() - 1, cell.Height() - 1, yellow);
                std::string text;
                COLORREF color = RGB(0, 0, 0);
                if (r < 0) {
                    text = kColumns[col].title;
                } else {
                    const MarkTipRow& t = m_rows[static_cast<size_t>(m_nFirstRow + r)];
                    char buf[48];
                    switch (col) {
                    case 0:
                        if (t.timed)
                            std::snprintf(buf, sizeof buf, "%02d:%02d", t.time / 100, t.time % 100);
                        else if (m_bTableDatesHidden)
                            std::snprintf(buf, sizeof buf, "%s", kConcealedText);
                        else
                            std::snprintf(buf, sizeof buf, "%d.%d.%d", t.date / 10000, t.date % 10000 / 100,
                                          t.date % 100);
                        break;
                    case 1: std::snprintf(buf, sizeof buf, "%.*f", m_nTableDecimals, t.price); break;
                    case 2:
                        std::snprintf(buf, sizeof buf, "%s", t.operation.c_str());
                        color = t.operationColor;
                        break;
                    default: std::snprintf(buf, sizeof buf, "%d", t.quantity); break;
                    }
                    text = buf;
                }
                dc->SetTextColor(color);
                dc->SelectObject(r < 0 ? var->GetFont(CommonVar::Font::TipHeader) : TipFont());
                dc->DrawText(text, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                x += kColumns[col].width;
            }
        }
        dc->SelectObject(oldPen);
        if (old) dc->SelectObject(old);
        return;
    }
    // The transparency key colour is filled first, so everything outside the balloon polygon shows
    // through (see Create).
    dc->FillSolidRect(&rc, var->Colors()[CommonColor::uniTransParent]);
    // Pointer x in client coordinates, kept 6 px from each side so its 5 px slopes stay inside the
    // window.
    const int x = std::clamp<int>(m_ptCursor.x - m_ptLast.x, rc.left + 6, rc.right - 6);
    const POINT balloon[] = {{x, rc.top},          {x - 5, rc.top + 5}, {rc.left, rc.top + 5}, {rc.left, rc.bottom},
                             {rc.right, rc.bottom}, {rc.right, rc.top + 5}, {x + 5, rc.top + 5}};
    CBrush fill(yellow);
    CPen edge(PS_SOLID, 1, RGB(189, 189, 116));
    CBrush* oldBrush = dc->SelectObject(&fill);
    CPen* oldPen = dc->SelectObject(&edge);
    dc->Polygon(balloon, 7);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    CFont* old = dc->SelectObject(TipFont());
    dc->SetTextColor(RGB(0, 0, 0));
    for (size_t i = 0; i < m_shown.size(); ++i) {
        CRect line(rc.left + 13, rc.top + 5 + int(i) * (m_nTextHeight + 10) + 10, rc.left + 13 + 400,
                   rc.top + 5 + int(i + 1) * (m_nTextHeight + 10) + 10);
        dc->DrawText(m_shown[i].text, &line, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    if (old) dc->SelectObject(old);
}

LRESULT CTipMulti::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_TIMER:
        if (wParam == kShowTimer) {
            StopTimer(kShowTimer);
            POINT pt{0, 0};
            GetCursorPos(&pt);
            // The show timer fires once: it is stopped first, then the tip is placed at the
            // current cursor against the primary screen's size.
            PlaceAt(CPoint(pt), CSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
            return 0;
        }
        if (wParam == kHideTimer) {
            POINT pt{0, 0};
            GetCursorPos(&pt);
            HideUnlessHovered(CPoint(pt));
            return 0;
        }
        break;
    case WM_PAINT: {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        CDC mem;
        CBitmap bmp;
        // Drawn into a memory bitmap and copied when both can be made; otherwise drawn straight to
        // the window.
        if (mem.CreateCompatibleDC(&dc) && bmp.CreateCompatibleBitmap(&dc, rc.Width(), rc.Height())) {
            mem.SelectObject(&bmp);
            Paint(&mem);
            dc.BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
        } else {
            Paint(&dc);
        }
        return 0;
    }
    case WM_ERASEBKGND:
        // The background is never erased, because both Paint branches fill the whole client
        // rectangle.
        return 1;
    case WM_SETFOCUS:
        HandFocusBack(wParam);
        return 0;
    case WM_DESTROY:
        StopTimer(kShowTimer);
        StopTimer(kHideTimer);
        break;
    default:
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

void InstallElementTips() {
    ElementTipSink sink;
    sink.show = [](CElementWnd* owner, const std::vector<std::string>& lines, bool show) {
        // Only a show creates the window, and only once a main window exists; a hide never creates
        // it.
        CTipMulti* tip = GetTipMulti(show && AfxGetMainWnd() != nullptr);
        if (!tip || !tip->m_hWnd) return;
        tip->m_pending.clear();
        for (const std::string& line : lines) tip->m_pending.AddTipLine(line);
        tip->ShowTip(owner, show, false);
    };
    sink.leave = [](CElementWnd* owner) {
        CTipMulti* tip = GetTipMulti(false);
        // A leave hides the tip only for the element that owns it, so one element's leave does not
        // hide a tip another element has taken over.
        if (tip && tip->m_pOwner == owner) tip->ShowTip(owner, false, false);
    };
    SetElementTipSink(std::move(sink));
}

CTipMulti* GetTipMulti(bool create) {
    // Never freed: the window goes with its owner, and the object must outlive the last
    // chart that asks for it.
    static CTipMulti* tip = new CTipMulti;
    if (!tip->m_hWnd) {
        if (!create) return nullptr;
        CWnd* main = AfxGetMainWnd();
        // Parented to the main window when it has one, else created without an owner. A failed
        // create returns null, and the next call tries again.
        if (!tip->Create(main && main->m_hWnd ? main : nullptr)) return nullptr;
    }
    return tip;
}

}  // namespace chart
