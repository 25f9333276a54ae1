/*
 * Builds the quote-list element: a six-column grid over the data centre's security table that
 * fills only its visible page, keeps the selection across reloads and hands a chosen security to a
 * program-wide opener. LoadSecurities takes the table and picks the selected row. RecalcLayout
 * sizes the grid and carries out a scroll that was put off until the page size was known.
 * FillPage, called by the grid and by RefreshPage, writes the texts of the rows in sight and notes
 * whether any changed. While attached, a refresh timer refreshes the page and a short ask timer
 * hands the settled page to the quote feed, whose network-thread notices arrive as posted messages
 * that refresh it again.
 */
#include "ui/grid/ReportWnd.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "foundation/CommonColors.h"
#include "marketdata/DataCenter.h"
#include "marketdata/PriceText.h"
#include "marketdata/QuoteFeed.h"
#include "marketdata/Security.h"
#include "marketdata/SecurityQuote.h"
#include "ui/CommonVar.h"
#include "ui/element/ElementEnv.h"
#include "ui/layout/LayoutManager.h"

namespace {

// The grid counts its rows in 16 bits.
constexpr size_t kMaxRows = 32767;

// A function-local static shared by every quote list; it stays empty until SetQuoteListOpener
// installs a callable, and OpenRow does nothing while it is empty.
std::function<void(const CIndSecuCode&)>& Opener() {
    static std::function<void(const CIndSecuCode&)> opener;
    return opener;
}

}  // namespace

// Passing an empty function turns opening off again.
void SetQuoteListOpener(std::function<void(const CIndSecuCode&)> opener) { Opener() = std::move(opener); }

CReportField::CReportField() {
    m_clrText = kTextColour;
    m_clrSelText = RGB(255, 255, 255);
}

// The shared font is fetched on every draw, so each cell paints in whatever that font is at paint
// time; the text field then does the painting.
void CReportField::Draw(CDC* dc) {
    m_pFont = GetCommonVar()->GetFont(CommonVar::Font::Shared14);
    GridTextField::Draw(dc);
}

CReportWnd::CReportWnd() {
    SetTypeName("CReportWnd");
}

int CReportWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CElementWnd::OnCreate(cs) == -1) return -1;
    static const struct {
        const char* text;
        int width;
    } kTitles[] = {{"序号", 45}, {"代码", 45}, {"股票名称", 75}, {"最新价", 65}, {"涨跌幅", 65}, {"现手", 65}};
    m_grid.m_titles.clear();
    for (const auto& c : kTitles) m_grid.AddTitle(c.text, c.width);
    // The column count follows the title table, so a title added to kTitles adds a column.
    m_grid.m_nColumnCount = int16_t(m_grid.m_titles.size());
    // The grid calls back here whenever it needs its visible rows rebuilt, so only the page in
    // sight is ever built.
    m_grid.m_fnFillPage = [this] { FillPage(); };
    m_grid.m_gridbk = RGB(20, 29, 37);
    m_grid.m_gridhighbk = RGB(49, 106, 197);
    m_grid.m_gridTitleBK = RGB(34, 50, 65);
    m_grid.m_gridTitle = RGB(133, 145, 157);
    m_grid.m_bShowTitle = 1;
    m_grid.m_bShowGridline = 0;
    m_grid.m_nLineHeight = 35;
    m_grid.m_bNeedVScroll = 1;
    m_grid.m_bCanDrag = 1;
    m_grid.m_strFontName = m_grid.m_strTitleFontName = "宋体";
    m_grid.m_nFontSize = m_grid.m_nTitleFontSize = 14;
    m_grid.m_vScroll.SetColors(RGB(20, 29, 37), RGB(138, 147, 161));
    m_grid.Attach(this);
    // Answers come on the network thread: one notice at a time is posted to the window.
    m_pFeed = CQuoteFeed::Create([hwnd = m_hWnd, pending = m_pNoticePending] {
        // Runs on the network thread. exchange(true) lets only the first notice since the last
        // OnDataNotify post a message; if posting fails, the flag is cleared so a later notice can
        // try again. The lambda holds the window handle and its own share of the flag, not a
        // pointer to this object.
        if (!pending->exchange(true) && !::PostMessage(hwnd, UM_DATA_NOTIFY, 0, 0)) *pending = false;
    });
    // If the content rect is still empty here, LoadSecurities leaves layout and painting to the
    // first RecalcLayout.
    LoadSecurities();
    return 0;
}

void CReportWnd::OnDestroying() {
    // Cleared first, so neither FillPage nor AskForPage hands pages to the feed during teardown;
    // the feed is stopped before the base class takes the window down.
    m_bAttached = false;
    if (m_pFeed) m_pFeed->Stop();
    CElementWnd::OnDestroying();
}

// Only the vertical case reports a minimum: margins, one pixel for each border drawn, the column
// widths and the scroll bar. The six titles total 360, so with no margins or borders the result is
// 360 plus the bar's thickness.
int CReportWnd::GetLeastExtent(bool vertical) {
    if (!vertical) return 0;
    int columns = 0;
    for (const auto& title : m_grid.m_titles) columns += title->m_nWidth;
    return m_nMarginLeft + m_nMarginRight + (m_bLeftBorder ? 1 : 0) + (m_bRightBorder ? 1 : 0) + columns +
           CXScrollBar::kThickness;
}

// Walks up to the root of the layout tree and returns the root's code; null when the list has no
// layout node or that code is empty.
const CIndSecuCode* CReportWnd::WorkspaceSecurity() const {
    const CLayoutManager* node = m_pLayoutNode;
    while (node && node->m_pParent) node = node->m_pParent;
    return node && !node->m_code.m_strCode.empty() ? &node->m_code : nullptr;
}

void CReportWnd::LoadSecurities() {
    // Read before the table is replaced: this pointer is searched for in the new vector, so the
    // same security stays selected even if its row moved.
    CSecurity* selected = GetSelectedSecurity();
    m_securities = GetDataCenter()->GetSecurities();
    // Rows past 32767 are dropped so the count fits the grid's int16_t fields.
    if (m_securities.size() > kMaxRows) m_securities.resize(kMaxRows);
    m_grid.m_nRowCount = int16_t(m_securities.size());
    // The same security stays selected; else the workspace's, else the first row.
    int row = -1;
    if (selected) {
        auto it = std::find(m_securities.begin(), m_securities.end(), selected);
        if (it != m_securities.end()) row = int(it - m_securities.begin());
    }
    if (row < 0 && m_code.m_strCode.empty()) {
        // No security given (a workspace reopened from its file): the workspace's.
        if (const CIndSecuCode* workspace = WorkspaceSecurity()) m_code = *workspace;
    }
    // The security given to the list, or taken from the workspace, is selected; m_bScrollPending
    // has it scrolled to the top on the next layout with a non-empty content rect.
    if (row < 0 && !m_code.m_strCode.empty()) {
        CSecurity* own = GetDataCenter()->FindSecurity(m_code);
        auto it = std::find(m_securities.begin(), m_securities.end(), own);
        if (own && it != m_securities.end()) {
            row = int(it - m_securities.begin());
            m_bScrollPending = true;
        }
    }
    // With nothing found the first row is selected; an empty table leaves -1, meaning no
    // selection.
    if (row < 0 && !m_securities.empty()) row = 0;
    m_grid.m_nSelectedRow = int16_t(row);
    if (m_hWnd && !m_rcContent.IsRectEmpty()) {
        // The row count changed: the ranges, the page and its rows follow.
        RecalcLayout();
        Repaint();
    }
}

CSecurity* CReportWnd::GetSelectedSecurity() const {
    const int row = m_grid.m_nSelectedRow;
    // Bounds-checked, so a stale or -1 selection yields null rather than an index past the vector.
    return row >= 0 && row < int(m_securities.size()) ? m_securities[size_t(row)] : nullptr;
}

// An out-of-range index returns blank texts and sign 0. The quote is read once into a local, so
// every figure in the row comes from the same reading.
CReportResult CReportWnd::MakeRow(int index) const {
    CReportResult row;
    if (index < 0 || index >= int(m_securities.size())) return row;
    const CSecurity& security = *m_securities[size_t(index)];
    const SecurityQuote quote = ReadSecurityQuote(security);
    row.texts[0] = std::to_string(index + 1);
    row.texts[1] = security.GetCode().m_strCode;
    row.texts[2] = security.GetName();
    row.texts[3] = quote.HasPrice() ? FormatPriceText(quote.price, DigitsOf(&security)) : kNoValueText;
    if (quote.HasChange()) {
        // Only the sign of this integer sets row.sign: positive gives 1, negative -1, and zero 0,
        // so a flat change keeps the plain colour.
        const int64_t change = quote.ChangeHundredths();
        row.texts[4] = FormatPercentNumber(change) + "%";
        row.sign = change > 0 ? 1 : change < 0 ? -1 : 0;
    } else {
        row.texts[4] = kNoValueText;
    }
    // A zero or negative volume shows the dash; otherwise FormatBigNumber splits it into a number
    // and a unit, joined here without a space.
    if (quote.lastVolume > 0) {
        std::string number, unit;
        FormatBigNumber(quote.lastVolume, number, unit);
        row.texts[5] = number + unit;
    } else {
        row.texts[5] = kNoValueText;
    }
    return row;
}

// The grid takes the content rect that the base class has just computed. A pending scroll, from
// LoadSecurities or SetSecurity, runs only once that rect is non-empty, so the top row is set
// against a real page size. The flag is cleared before SelectRow runs.
void CReportWnd::RecalcLayout() {
    CElementWnd::RecalcLayout();
    m_grid.SetRect(m_rcContent);
    if (m_bScrollPending && !m_rcContent.IsRectEmpty()) {
        m_bScrollPending = false;
        SelectRow(m_grid.m_nSelectedRow, true);
    }
}

void CReportWnd::DrawClient(CDC* dc) {
    if (m_bPaintSuspended) return;
    CElementWnd::DrawClient(dc);
    m_grid.Draw(dc);
    // With no rows, the empty-table text is centred in the area below the title row.
    if (m_securities.empty()) {
        CRect rc(m_grid.m_rcInner.left, m_grid.m_rcTitle.bottom + 1, m_grid.m_rcInner.right, m_grid.m_rcInner.bottom);
        CFont* font = GetCommonVar()->GetFont(CommonVar::Font::Shared14);
        // The font is selected only when it has been created; otherwise old stays null and nothing
        // is restored.
        CFont* old = font && font->m_created ? dc->SelectObject(font) : nullptr;
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(CReportField::kTextColour);
        dc->DrawText(kEmptyText, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (old) dc->SelectObject(old);
    }
}

// Invalidating with erase and then calling UpdateWindow paints at once; before the window exists
// this does nothing.
void CReportWnd::Repaint() {
    if (!m_hWnd) return;
    Invalidate(TRUE);
    UpdateWindow();
}

void CReportWnd::OnElementLButtonDown(UINT flags, int x, int y) { m_grid.OnLButtonDown(flags, x, y); }

void CReportWnd::OnElementMouseMove(UINT flags, int x, int y) { m_grid.OnMouseMove(flags, x, y); }

void CReportWnd::OnElementLButtonUp(UINT flags, int x, int y) {
    // Repaints only when the grid reports that the button-up changed something.
    if (m_grid.OnLButtonUp(flags, x, y)) Repaint();
}

void CReportWnd::OnElementLButtonDblClk(UINT, int x, int y) {
    const int row = m_grid.HitTestRow(x, y);
    // Clicks below the last data row are ignored; otherwise the row is selected and repainted,
    // then opened.
    if (row < 0 || row >= int(m_securities.size())) return;
    m_grid.m_nSelectedRow = int16_t(row);
    Repaint();
    OpenRow(row);
}

int CReportWnd::OnElementMouseWheel(UINT, int delta, int, int) {
    // Returns 0 (not handled) unless a vertical scroll bar is both wanted and shown.
    if (!m_grid.m_bNeedVScroll || !m_grid.m_bVScrollShown) return 0;
    // Each 120 of delta, one standard wheel notch, moves the top row by one: a delta of 240
    // scrolls two rows up, and less than 120 moves nothing because the division truncates.
    if (m_grid.SetTopRow(m_grid.m_nTopRow - delta / 120)) m_grid.InvalidateHost();
    Repaint();
    return 1;
}

int CReportWnd::OnElementKeyDown(UINT key, UINT count, UINT flags) {
    const int rows = int(m_securities.size());
    // count is the key's repeat count, taken as at least 1, so a held key moves several rows in
    // one message.
    const int step = int(std::max<UINT>(count, 1));
    switch (key) {
        case VK_RETURN:
            OpenRow(m_grid.m_nSelectedRow);
            return 1;
        case VK_UP:
        case VK_DOWN: {
            if (rows == 0) return 1;
            const int from = m_grid.m_nSelectedRow < 0 ? 0 : m_grid.m_nSelectedRow;
            // From row 5 with a step of 1, Up selects row 4; the clamp keeps the result within 0
            // to rows-1.
            SelectRow(std::clamp(from + (key == VK_UP ? -step : step), 0, rows - 1), false);
            return 1;
        }
        case VK_NEXT:
        case VK_PRIOR:
        case VK_HOME:
        case VK_END:
            // The repeat count, capped at the row count, becomes the number of pages to move.
            if (rows > 0) PageTo(key, std::min(step, rows));
            return 1;
        default:
            // Other keys go to the base element.
            return CElementWnd::OnElementKeyDown(key, count, flags);
    }
}

void CReportWnd::PageTo(UINT key, int pages) {
    // The selection and the rows in sight move by whole pages together, so the selected row
    // keeps its place on screen until the list reaches an end; there the selection goes on
    // to the first or the last row.
    const int rows = int(m_securities.size()), page = std::max<int>(m_grid.m_nPageRows, 1);
    // A missing selection counts as row 0.
    const int from = m_grid.m_nSelectedRow < 0 ? 0 : m_grid.m_nSelectedRow, top = m_grid.m_nTopRow;
    int row = 0, newTop = 0;  // Home: the first row at the top
    if (key == VK_NEXT || key == VK_PRIOR) {
        // With 20 rows per page, row 25 selected and 20 on top, Page Down selects 45 and puts 40
        // on top; near the end SetTopRow stops the top and the clamp below stops the selection at
        // the last row.
        const int by = (key == VK_NEXT ? page : -page) * pages;
        row = from + by;
        newTop = top + by;
    } else if (key == VK_END) {
        row = rows - 1;
        newTop = rows;
    }
    m_grid.SetTopRow(newTop);  // clamped to the last page
    // rows is above zero here, because the key handler calls PageTo only then; with zero rows the
    // clamp's range would be inverted.
    SelectRow(std::clamp(row, 0, rows - 1), false);
}

void CReportWnd::SelectRow(int row, bool toTop) {
    // Rows out of range are ignored.
    if (row < 0 || row >= int(m_securities.size())) return;
    m_grid.m_nSelectedRow = int16_t(row);
    const int top = m_grid.m_nTopRow, page = std::max<int>(m_grid.m_nPageRows, 1);
    // toTop puts the row at the top of the page. Otherwise the page moves only as far as it must
    // to keep the row in sight: with 10 on top and 20 rows per page, row 35 makes 16 the new top.
    if (toTop)
        m_grid.SetTopRow(row);
    else if (row < top)
        m_grid.SetTopRow(row);
    else if (row >= top + page)
        m_grid.SetTopRow(row - page + 1);
    Repaint();
}

void CReportWnd::OpenRow(int row) {
    // Does nothing for a row out of range or when no opener is installed.
    if (row < 0 || row >= int(m_securities.size()) || !Opener()) return;
    // A copy: opening may reload the workspace, and this window with it.
    std::function<void(const CIndSecuCode&)> opener = Opener();
    opener(m_securities[size_t(row)]->GetCode());
}

int CReportWnd::SetSecurity(const CIndSecuCode& code, const CGroup* group) {
    // The base class records the code first. A security that is not in the list still returns 1
    // and leaves the selection alone. Without a window or a content rect, the row is selected now
    // and scrolled to the top on the next RecalcLayout.
    CElementWnd::SetSecurity(code, group);
    CSecurity* security = GetDataCenter()->FindSecurity(code);
    auto it = std::find(m_securities.begin(), m_securities.end(), security);
    if (!security || it == m_securities.end()) return 1;
    const int row = int(it - m_securities.begin());
    if (m_hWnd && !m_rcContent.IsRectEmpty()) {
        SelectRow(row, true);
    } else {
        m_grid.m_nSelectedRow = int16_t(row);
        m_bScrollPending = true;
    }
    return 1;
}

bool CReportWnd::GetListedGroup(CGroup& group) const {
    // Copies the row pointers in their order; it succeeds even for an empty list.
    group.m_members = m_securities;
    return true;
}

void CReportWnd::ShowWorkspaceSecurity(const CIndSecuCode& code) {
    CSecurity* security = GetDataCenter()->FindSecurity(code);
    auto it = std::find(m_securities.begin(), m_securities.end(), security);
    if (!security || it == m_securities.end()) return;
    // Unlike SetSecurity, this scrolls only as far as needed to keep the row in sight.
    SelectRow(int(it - m_securities.begin()), false);
}

void CReportWnd::AttachData() {
    m_bAttached = true;
    // The table is reloaded before the timer is armed, so the rows refreshed and asked for are
    // those of the current table; a SetTimer with an id already in use replaces that timer.
    LoadSecurities();
    if (m_hWnd) SetTimer(kRefreshTimer, kRefreshMs);
    // The page in sight now, without waiting (a workspace come to the front, a new connection).
    RefreshPage();
    AskForPage();
}

void CReportWnd::DetachData() {
    m_bAttached = false;
    // Forgetting the last page (-1) makes the first FillPage after the next AttachData treat its
    // page as new; the timers are killed only while the window exists.
    m_nPageTop = m_nPageCount = -1;
    m_bAskPending = false;
    if (m_pFeed) m_pFeed->Stop();
    if (m_hWnd) {
        KillTimer(kRefreshTimer);
        KillTimer(kAskTimer);
    }
}

void CReportWnd::AskForPage() {
    // Cancels any scheduled ask first, so a call from the refresh timer overrides a pending one.
    // The rows handed over run from the top row for at most one page; a top row at or past the end
    // hands over an empty list.
    if (m_hWnd) KillTimer(kAskTimer);
    m_bAskPending = false;
    if (!m_bAttached || !m_pFeed) return;
    const int top = m_grid.m_nTopRow, count = int(m_securities.size());
    const int n = top < count ? std::min<int>(m_grid.m_nPageRows, count - top) : 0;
    m_pFeed->Want(std::vector<CSecurity*>(m_securities.begin() + top, m_securities.begin() + top + n));
}

void CReportWnd::OnDataNotify(WPARAM, LPARAM) {
    *m_pNoticePending = false;
    RefreshPage();
}

void CReportWnd::OnTimer(UINT_PTR id) {
    if (id == kRefreshTimer) {
        RefreshPage();
        // Figures asked for a while ago are asked again (the feed says which); not while
        // the list is being scrolled.
        if (!m_bAskPending) AskForPage();
    } else if (id == kAskTimer) {
        AskForPage();
    } else {
        // Other timer ids go to the base element.
        CElementWnd::OnTimer(id);
    }
}

void CReportWnd::RefreshPage() {
    // FillPage sets the flag only when the row count, a text or a colour differs, so the host is
    // invalidated only then; when the grid calls FillPage directly, this reset does not happen.
    m_bPageChanged = false;
    FillPage();
    if (m_bPageChanged) m_grid.InvalidateHost();
}

void CReportWnd::FillPage() {
    int top = m_grid.m_nTopRow;
    int count = int(m_securities.size());
    if (top >= count) {
        // Nothing from the top row on (an emptied table): no rows are shown.
        if (count == 0 && !m_grid.m_rows.empty()) {
            m_grid.m_rows.clear();
            m_bPageChanged = true;
        }
        return;
    }
    // With 100 securities, 90 on top and 20 rows per page, 10 rows are built.
    int n = std::min<int>(m_grid.m_nPageRows, count - top);
    if (int(m_grid.m_rows.size()) != n) m_bPageChanged = true;
    // The factory makes every cell a CReportField, which the static_cast below relies on.
    m_grid.ResizePage(n, kColumns, [] { return std::make_shared<CReportField>(); });
    const COLORREF rise = ElementColour(CommonColor::uniRise);
    const COLORREF fall = ElementColour(CommonColor::uniFall);
    for (int i = 0; i < n; ++i) {
        const CReportResult data = MakeRow(top + i);
        const COLORREF figures = data.sign > 0 ? rise : data.sign < 0 ? fall : CReportField::kTextColour;
        auto& cells = m_grid.m_rows[size_t(i)]->m_cells;
        for (size_t c = 0; c < cells.size() && c < size_t(kColumns); ++c) {
            auto& cell = static_cast<CReportField&>(*cells[c]);
            // Only the price and change columns (3 and 4) take the rise or fall colour; the others
            // keep the plain text colour.
            const COLORREF colour = c == 3 || c == 4 ? figures : CReportField::kTextColour;
            // Compared before assigning, so m_bPageChanged reports only real differences.
            if (cell.m_strText != data.texts[c] || cell.m_clrText != colour) m_bPageChanged = true;
            cell.m_strText = data.texts[c];
            cell.m_clrText = colour;
        }
    }
    // Another page in sight: asked for once the list stops there; meanwhile answers bring no
    // more requests for the page it left.
    if (m_bAttached && m_hWnd && (top != m_nPageTop || n != m_nPageCount)) {
        m_nPageTop = top;
        m_nPageCount = n;
        // While the page is moving, the feed is told to want nothing; the ask timer then asks for
        // the page once it settles, and m_bAskPending records whether SetTimer succeeded.
        if (m_pFeed) m_pFeed->Want({});
        m_bAskPending = SetTimer(kAskTimer, kAskDelayMs) != 0;
    }
}

void RegisterGridElementTypes() {
    // The name registered is the same one the constructor sets as the type name.
    RegisterElementType("CReportWnd", [] { return std::make_unique<CReportWnd>(); });
}
