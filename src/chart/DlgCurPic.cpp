/*
 * Implements a modeless popup that shows one trading day's intraday chart beside a K-line chart,
 * with a right-hand panel of that day's figures and, when set, a price-query box. ShowDay stores
 * the day, creates the window on first use, points the embedded chart at the day and security, and
 * invalidates the panel. SetQuery copies a raw record that QueryRows later reads by fixed offsets.
 * WindowProc paints only the panel through an off-screen bitmap, while the chart child paints
 * itself. The prev/next buttons ask the source chart's data layer to show the neighbouring index,
 * and GetIntradayPopup hands out one shared instance.
 */
#include "chart/DlgCurPic.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "chart/ChartFormats.h"
#include "chart/KlineChartWnd.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"
#include "platform/App.h"
#include "ui/CommonVar.h"
#include "ui/draw/DrawHelpers.h"

namespace chart {

namespace {

// Copies through memcpy, so a double can be read at offsets such as 4 or 12 that are not aligned
// for it.
template <typename T>
T ReadAt(const uint8_t* p, size_t offset) {
    T v{};
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

int Against(double v, double reference) {
    // Differences under 0.0001 count as unchanged, so 10.00005 against 10 gets the equal colour
    // rather than rise.
    if (std::fabs(v - reference) < 0.0001) return int(CommonColor::uniEqual);
    return int(v > reference ? CommonColor::uniRise : CommonColor::uniFall);
}

CDlgCurPic::Row MakeRow(const char* label, const FigureValue& figure, int color) {
    // The row keeps both the figure's shown text and the figure itself, which PaintPanel hands to
    // DrawFigure.
    return CDlgCurPic::Row{label, figure.Shown(), color, figure};
}

// 0 Sunday .. 6 Saturday, -1 off the calendar.
int WeekdayOf(int32_t date) {
    // Example: 20240315 gives y=2024, m=3, d=15; m is not below 3, so (2024+506-20+5+t[2]=2+15)%7
    // = 2532%7 = 5, a Friday.
    int y = date / 10000, m = date % 10000 / 100;
    const int d = date % 100;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31) return -1;
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February are counted against the previous year before the sum is taken.
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

}  // namespace

CDlgCurPic::CDlgCurPic() : CDialog(kTemplateId, nullptr) {
    SetDialogSize(640, 420);
    // A popup beside the chart: shown without taking the keyboard from it.
    SetDialogStyle(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, WS_EX_NOACTIVATE);
}

// The window may already be gone after WM_CLOSE or OnCancel, so it is destroyed only while m_hWnd
// is still set.
CDlgCurPic::~CDlgCurPic() {
    if (m_hWnd) DestroyWindow();
}

std::string CDlgCurPic::TitleFor(int32_t date, const CSecurity* security) {
    char buf[160];
    const std::string name = security ? security->GetName() : std::string();
    if (date != 0) {
        // The year is shown with two digits: 20240315 gives year 24, month 3, day 15; snprintf
        // truncates a name too long for the 160-byte buffer.
        if (security)
            std::snprintf(buf, sizeof buf, "历史走势-%s-%02d年%d月%d日", name.c_str(), date / 10000 % 100,
                          date % 10000 / 100, date % 100);
        else
            std::snprintf(buf, sizeof buf, "历史走势-%02d年%d月%d日", date / 10000 % 100, date % 10000 / 100, date % 100);
    } else if (security) {
        std::snprintf(buf, sizeof buf, "今日走势-%s", name.c_str());
    } else {
        std::snprintf(buf, sizeof buf, "今日走势");
    }
    return buf;
}

CRect CDlgCurPic::PanelRect() const {
    CRect rc;
    if (m_hWnd) GetClientRect(&rc);
    // The panel is the strip kPanelWidth wide at the right edge of the client area; the chart
    // child fills the rest.
    return CRect(rc.right - kPanelWidth, rc.top, rc.right, rc.bottom);
}

void CDlgCurPic::PlaceChildren() {
    CRect rc;
    GetClientRect(&rc);
    if (m_pChart && m_pChart->m_hWnd)
        m_pChart->SetWindowPos(nullptr, rc.left, rc.top, std::max(0, rc.Width() - kPanelWidth), rc.Height(),
                               SWP_NOZORDER | SWP_NOACTIVATE);
    // The result is the horizontal middle of the panel: a client right of 640 and a panel width of
    // 160 give 560, so each button takes half the panel.
    const int mid = (2 * rc.right - kPanelWidth) / 2;
    if (m_prev.m_hWnd) m_prev.MoveWindow(rc.right - kPanelWidth, rc.top, mid - (rc.right - kPanelWidth), 22);
    if (m_next.m_hWnd) m_next.MoveWindow(mid, rc.top, rc.right - mid, 22);
}

BOOL CDlgCurPic::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterWindow();
    m_pChart = std::make_unique<CBlockPicCur>();
    // If the chart cannot be created the pointer is cleared, and every later use checks it, so the
    // dialog still works as a panel only.
    if (!m_pChart->Create(this)) m_pChart.reset();
    if (m_pChart) m_pChart->OnDataChanged();
    CRect rc;
    GetClientRect(&rc);
    const int mid = (2 * rc.right - kPanelWidth) / 2;
    // The starting rectangles are replaced right away by PlaceChildren, which lays the buttons
    // over the panel's top 22 pixels.
    m_prev.Create("前一日", WS_CHILD | WS_VISIBLE, CRect(rc.right - 116, rc.top + 3, mid - 3, rc.top + 19), this, kPrevId);
    m_next.Create("后一日", WS_CHILD | WS_VISIBLE, CRect(mid + 3, rc.top + 3, rc.right - 4, rc.top + 19), this, kNextId);
    CFont* font = GetCommonVar()->GetFont(CommonVar::kFontSong12);
    m_prev.SetFont(font);
    m_next.SetFont(font);
    PlaceChildren();
    return TRUE;
}

void CDlgCurPic::ShowDay(CKlineChartWnd* source, int32_t index, int32_t date, double reference,
                         const CIndSecuCode& code, const CFloatDayItem& bar) {
    m_pSource = source;
    m_nIndex = index;
    m_nDate = date;
    m_fReference = reference;
    m_code = code;
    m_bar = bar;
    m_pSecurity = GetDataCenter()->FindSecurity(code);
    // The first call creates the window; if that fails the fields above are kept but nothing is
    // shown.
    if (!m_hWnd) {
        CWnd* parent = source ? source->GetTopLevelParent() : AfxGetMainWnd();
        if (!Create(kTemplateId, parent)) return;
    }
    if (m_pChart) {
        // The day first: setting another security already asks for its data.
        if (HistoryIntradayPicData* layer = m_pChart->GetDayLayer()) {
            layer->SetDay(uint32_t(date), reference);
            // The popup takes the adjust mode of the source chart's data layer so its prices match
            // that chart.
            if (auto from = source ? source->GetDataLayer() : nullptr) layer->SetAdjustMode(from->GetAdjustMode());
        }
        // Data is requested here only when SetSecurity returns 0.
        if (m_pChart->SetSecurity(code, nullptr) == 0)
            if (auto layer = m_pChart->GetDataLayer()) layer->RequestData();
    }
    SetWindowText(TitleFor(date, m_pSecurity));
    ShowWindow(SW_SHOWNOACTIVATE);
    // The query box is hidden for a new day, and the next SetQuery then counts as a change and
    // repaints.
    m_bQueryShown = false;
    CRect panel = PanelRect();
    InvalidateRect(&panel, FALSE);
}

void CDlgCurPic::SetQuery(double reference, const uint8_t* record, int16_t dataType, CSecurity* security) {
    if (!record) return;
    bool changed = !m_bQueryShown;
    // A repaint is needed when the query was hidden or any of type, security, reference or record
    // bytes differ, so repeated identical calls cost no drawing.
    if (dataType != m_nQueryType || security != m_pQuerySecurity || reference != m_fReference) changed = true;
    if (std::memcmp(record, m_query, sizeof m_query) != 0) changed = true;
    m_nQueryType = dataType;
    m_pQuerySecurity = security;
    m_fReference = reference;
    // The record must hold at least sizeof m_query bytes; QueryRows reads a time at offset 0 and
    // three doubles at 4, 12 and 20.
    std::memcpy(m_query, record, sizeof m_query);
    m_bQueryShown = true;
    if (!changed || !m_hWnd) return;
    CRect panel = PanelRect();
    InvalidateRect(&panel, FALSE);
    // The chart gets kMsgCursorMoved only when something changed, after the panel has been
    // invalidated.
    if (m_pChart && m_pChart->m_hWnd) m_pChart->OnUserMessage(kMsgCursorMoved, 0, 0);
}

std::vector<CDlgCurPic::Row> CDlgCurPic::DayRows() const {
    std::vector<Row> rows;
    const PriceDigits digits = DigitsOf(m_code, m_pSecurity);
    const int plain = int(CommonColor::uniText);
    // Only the last eight decimal digits of m_nTime are kept as the date; a value WeekdayOf
    // rejects leaves the date row as "-".
    const int32_t date = static_cast<int32_t>(m_bar.m_nTime % 100000000);
    static const char* const kFormats[] = {"%02d/%02d/%02d 日", "%02d/%02d/%02d 一", "%02d/%02d/%02d 二",
                                           "%02d/%02d/%02d 三", "%02d/%02d/%02d 四", "%02d/%02d/%02d 五",
                                           "%02d/%02d/%02d 六"};
    char buf[64] = "-";
    if (const int w = WeekdayOf(date); w >= 0)
        std::snprintf(buf, sizeof buf, kFormats[w], date / 10000 % 100, date % 10000 / 100, date % 100);
    rows.push_back(MakeRow("日期", FigureValue::Text(buf), plain));
    const double ref = m_fReference;
    const struct {
        const char* label;
        double v;
    } prices[] = {{"开盘", m_bar.m_fOpen}, {"最高", m_bar.m_fHigh}, {"最低", m_bar.m_fLow}, {"收盘", m_bar.m_fClose}};
    for (const auto& p : prices) rows.push_back(MakeRow(p.label, FigureValue::Price(p.v, digits), Against(p.v, ref)));
    rows.push_back(MakeRow("涨跌", FigureValue::Change(m_bar.m_fClose - ref, digits), Against(m_bar.m_fClose, ref)));
    // With a zero reference the percent row shows "-" instead of dividing by zero, so the row
    // count stays the same.
    if (ref != 0)
        rows.push_back(MakeRow("涨跌幅", FigureValue::Percent(m_bar.m_fClose / ref - 1), Against(m_bar.m_fClose, ref)));
    else
        rows.push_back(MakeRow("涨跌幅", FigureValue::Text("-"), plain));
    rows.push_back(MakeRow("成交", FigureValue::Quantity(m_bar.m_fVolume), plain));
    rows.push_back(MakeRow("金额", FigureValue::Quantity(m_bar.m_fAmount), plain));
    return rows;
}

std::vector<CDlgCurPic::Row> CDlgCurPic::QueryRows() const {
    std::vector<Row> rows;
    // Without a query record there are no rows, and PaintPanel draws no query box.
    if (!m_bQueryShown) return rows;
    const PriceDigits digits = DigitsOf(m_code, m_pSecurity);
    const int plain = int(CommonColor::uniText);
    const int32_t time = ReadAt<int32_t>(m_query, 0);
    const double price = ReadAt<double>(m_query, 4), average = ReadAt<double>(m_query, 12);
    const double volume = ReadAt<double>(m_query, 20);
    char buf[64];
    // The time is split as hours and minutes from its last four digits: 1435 gives "14:35".
    std::snprintf(buf, sizeof buf, "%02d:%02d", time % 10000 / 100, time % 100);
    rows.push_back(MakeRow("时间", FigureValue::Text(buf), plain));
    rows.push_back(MakeRow("价格", FigureValue::Price(price, digits), Against(price, m_fReference)));
    rows.push_back(MakeRow("均价", FigureValue::Price(average, digits), Against(average, m_fReference)));
    // With a zero reference the percent row is left out, and its colour compares the change with 0
    // rather than the price with the reference.
    if (m_fReference != 0) {
        const double change = price / m_fReference - 1;
        rows.push_back(MakeRow("涨跌幅", FigureValue::Percent(change), Against(change, 0)));
    }
    // The volume as a whole number in the chart's volume format.
    rows.push_back(MakeRow("成交", FigureValue::Quantity(volume), plain));
    return rows;
}

void CDlgCurPic::PaintPanel(CDC* dc) {
    const CRect panel = PanelRect();
    CommonVar* var = GetCommonVar();
    const CommonColorTable& colors = var->Colors();
    dc->FillSolidRect(&panel, colors[CommonColor::uniBackGround]);
    CFont* font = var->GetFont(CommonVar::kFontSong12);
    // The previous font is put back at the end, so the DC leaves this method as it came in.
    CFont* old = dc->SelectObject(font);
    dc->SetBkMode(TRANSPARENT);
    auto drawRows = [&](const std::vector<Row>& rows, int top) {
        int y = top;
        for (const Row& r : rows) {
            // Each row is kRowPitch high, with the label on the left and the figure right-aligned
            // inside a 13-pixel margin.
            CRect line(panel.left + 13, y, panel.right - 13, y + kRowPitch);
            dc->SetTextColor(colors[CommonColor::uniDate_Time]);
            dc->DrawText(r.label, &line, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            DrawFigure(*dc, r.figure, colors[static_cast<size_t>(r.color)], line, DT_RIGHT, font, font);
            y += kRowPitch;
        }
    };
    drawRows(DayRows(), panel.top + 22);
    if (m_bQueryShown) {
        // The query box sits at the bottom of the panel, kQueryHeight tall, and is drawn over any
        // day rows that reach that far.
        CRect box(panel.left, panel.bottom - kQueryHeight, panel.right, panel.bottom);
        dc->FillSolidRect(&box, colors[CommonColor::uniBackGround]);
        CBrush frame(colors[CommonColor::uniWnd_Border]);
        dc->FrameRect(&box, &frame);
        // Caption band: a vertical blend of the two small-title colours.
        const CRect band(box.left + 1, box.top + 1, box.right - 1, box.top + 21);
        FillGradient(colors[CommonColor::uniSmallTitle], band, dc, colors[CommonColor::uniBackGround], 0);
        CRect caption(box.left, box.top + 1, box.right, box.top + 21);
        dc->SetTextColor(colors[CommonColor::uniText]);
        dc->DrawText("查价框", &caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        drawRows(QueryRows(), box.top + 22);
    }
    CPen edge(PS_SOLID, 1, colors[CommonColor::uniWnd_Border]);
    CPen* oldPen = dc->SelectObject(&edge);
    dc->MoveTo(panel.left, panel.top);
    dc->LineTo(panel.left, panel.bottom);
    dc->SelectObject(oldPen);
    if (old) dc->SelectObject(old);
}

void CDlgCurPic::OnCancel() { DestroyWindow(); }

LRESULT CDlgCurPic::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        CPaintDC dc(this);
        const CRect panel = PanelRect();
        CDC mem;
        CBitmap bmp;
        // The bitmap reaches from the origin to the panel's bottom-right corner, so the panel
        // keeps the same coordinates in memory as on screen, and only the panel is copied.
        if (mem.CreateCompatibleDC(&dc) && bmp.CreateCompatibleBitmap(&dc, panel.right, panel.bottom)) {
            mem.SelectObject(&bmp);
            PaintPanel(&mem);
            dc.BitBlt(panel.left, panel.top, panel.Width(), panel.Height(), &mem, panel.left, panel.top, SRCCOPY);
        } else {
            // If the off-screen DC or bitmap cannot be made, the panel is drawn straight onto the
            // screen.
            PaintPanel(&dc);
        }
        return 0;
    }
    case WM_ERASEBKGND:
        // The background is never erased, because the panel fills itself and the chart child
        // covers the rest.
        return 1;
    case WM_SIZE: {
        // The base handler runs first so that GetClientRect in PlaceChildren sees the new size.
        const LRESULT r = CDialog::WindowProc(msg, wParam, lParam);
        PlaceChildren();
        return r;
    }
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        if (id == kPrevId || id == kNextId) {
            if (m_pSource)
                if (auto layer = m_pSource->GetDataLayer())
                    layer->ShowIntradayPopup(id == kPrevId ? m_nIndex - 1 : m_nIndex + 1);
            return 0;
        }
        break;
    }
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_DESTROY:
        // The children are torn down but the object stays alive, so a later ShowDay finds m_hWnd
        // empty and creates the window again.
        if (m_pChart && m_pChart->m_hWnd) m_pChart->DestroyWindow();
        m_pChart.reset();
        if (m_prev.m_hWnd) m_prev.DestroyWindow();
        if (m_next.m_hWnd) m_next.DestroyWindow();
        break;
    default:
        break;
    }
    return CDialog::WindowProc(msg, wParam, lParam);
}

CDlgCurPic* GetIntradayPopup(bool create) {
    // One instance is allocated on first call and never deleted; only its window comes and goes.
    static auto* popup = new CDlgCurPic;
    // With create false, callers get null while no window exists; with create true they get the
    // instance and ShowDay creates the window.
    if (!create && !popup->m_hWnd) return nullptr;
    return popup;
}

}  // namespace chart
