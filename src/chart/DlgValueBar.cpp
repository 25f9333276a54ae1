#include "chart/DlgValueBar.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "chart/ChartFormats.h"
#include "chart/ChartOverlay.h"
#include "chart/DlgCurPic.h"
#include "chart/KlineChartWnd.h"
#include "chart/PicTipOverlay.h"
#include "foundation/Config.h"
#include "foundation/Format.h"
#include "marketdata/Security.h"
#include "platform/App.h"
#include "ui/CommonVar.h"
#include "ui/element/ElementWnd.h"

namespace chart {

namespace {

// printf's "%.0f"
std::string Whole(double v) {
    std::string out;
    AppendFixed(out, v, 0);
    return out;
}

struct Position {
    bool read = false;
    CPoint pt{0, 0};
};
Position& SharedPosition() {
    static Position p;
    return p;
}

template <typename T>
T ReadAt(const uint8_t* p, size_t offset) {
    T v{};
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

// The change of a price against the reference, as a ratio; text "-" without a reference.
FigureValue Ratio(double v, double reference) {
    if (reference == 0) return FigureValue::Text("-");
    return FigureValue::Percent(v / reference - 1);
}

int Against(double v, double reference) {
    if (std::fabs(v - reference) < 0.0001) return int(CommonColor::uniEqual);
    return int(v > reference ? CommonColor::uniRise : CommonColor::uniFall);
}

int BySign(double v) {
    if (std::fabs(v) < 0.0001) return int(CommonColor::uniEqual);
    return int(v > 0 ? CommonColor::uniRise : CommonColor::uniFall);
}

bool ValidDate(int64_t y, int64_t m, int64_t d) { return y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= 31; }

}  // namespace

CDlgValueBar::CDlgValueBar() : CDlgTemplate(nullptr) { SetDialogSize(kWidth, PanelHeight(2)); }

CDlgValueBar::~CDlgValueBar() = default;

CDlgTemplate* CDlgValueBar::Make(CWnd* parent) {
    auto* panel = new CDlgValueBar;
    if (!panel->CDlgTemplate::Create(CDlgTemplate::kTemplateId, parent)) {
        delete panel;
        return nullptr;
    }
    return panel;
}

namespace {
const DlgRegister kRegister(CDlgValueBar::kFactoryId, &CDlgValueBar::Make);
}

int CDlgValueBar::PanelHeight(int16_t dataType) {
    switch (dataType) {
    case 2: return 248;
    case 5: return 253;
    case 13: return 153;
    default: return 373;
    }
}

CPoint CDlgValueBar::ClampPosition(int left, int top, int screenWidth, int screenHeight) {
    if (top + 50 < 0 || top > screenHeight) top = 253;
    if (left < 0 || left + 50 > screenWidth) left = 1000;
    return CPoint(left, top);
}

CPoint CDlgValueBar::GetPosition() {
    Position& p = SharedPosition();
    if (!p.read) {
        p.read = true;
        p.pt = ClampPosition(GetConfigInt("system", "ValueBar", "Left", 0), GetConfigInt("system", "ValueBar", "Top", 0),
                             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    }
    return p.pt;
}

void CDlgValueBar::SetPosition(CPoint pt) {
    SharedPosition().read = true;
    SharedPosition().pt = pt;
}

void CDlgValueBar::LoadSkin() {
    tinyxml2::XMLElement* e = LoadSkinNode("valuebar");
    if (!e) return;
    // The panel spells its close colour its own way.
    if (const char* v = e->Attribute("colorClose"); v && *v) {
        int r = 0, g = 0, b = 0;
        if (std::sscanf(v, "RGB(%d,%d,%d)", &r, &g, &b) == 3) m_clrClose = RGB(r, g, b);
    }
}

void CDlgValueBar::BuildControls() {
    CDlgTemplate::BuildControls();
    m_nWidth = kWidth;
    m_nHeight = PanelHeight(m_nDataType);
    const CPoint at = GetPosition();
    SetWindowPos(nullptr, at.x, at.y, kWidth, m_nHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    // It appears only through ShowPanel.
    ShowWindow(SW_HIDE);
}

void CDlgValueBar::ApplyPlacement(bool show) {
    if (!m_hWnd) return;
    const CPoint at = GetPosition();
    UINT flags = SWP_NOACTIVATE;
    if (show) flags |= SWP_SHOWWINDOW;
    SetWindowPos(nullptr, at.x, at.y, kWidth, PanelHeight(m_nDataType), flags | SWP_NOZORDER);
}

namespace {

// Whether any pixel of r, grown by grow (the 3-pixel pen of the close box), is painted
// through dc: a paint that only redoes the rows leaves the frame and caption to its clip,
// and drawing them only for the clip to drop every pixel costs as much as the rows
// themselves.
bool Painted(CDC* dc, CRect r, int grow) {
    CRect box;
    if (dc->GetClipBox(&box) == ERROR) return true;
    r.InflateRect(grow, grow);
    CRect both;
    return both.IntersectRect(box, r);
}

// The change row as the figure's routine (DrawPriceValue) draws it right-aligned in rc, its
// arrow a digit and a half wide before the text, the text written from its characters; false,
// with nothing drawn, where it cannot be. The row's text is the change without its sign.
bool DrawChangeByCharacters(CDC& dc, const CDlgValueBar::Line& line, const CRect& rc, COLORREF color) {
    CRect measured(0, 0, 0, 0), zero(0, 0, 0, 0);
    if (!dc.DrawTextByCharacters(line.text, &measured, DT_SINGLELINE | DT_LEFT | DT_CALCRECT) ||
        !dc.DrawTextByCharacters("0", &zero, DT_SINGLELINE | DT_LEFT | DT_CALCRECT))
        return false;
    CRect text(rc);
    if (!dc.DrawTextByCharacters(line.text, &text, DT_RIGHT | DT_VCENTER | DT_SINGLELINE)) return false;
    const int width = measured.Width(), digit = zero.Width();
    const double roomRight = rc.right - width, roomLeft = roomRight - 1.5 * digit;
    if (line.figure.value != 0)
        DrawSignArrow(dc, roomLeft, roomRight, rc.top, rc.bottom, digit, line.figure.value < 0, color);
    return true;
}

bool SameLook(const CDlgValueBar::Line& a, const CDlgValueBar::Line& b) {
    const FigureValue &f = a.figure, &g = b.figure;
    return a.text == b.text && a.right == b.right && a.color == b.color && f.kind == g.kind &&
           f.value == g.value && f.text == g.text && f.digits.stored == g.digits.stored &&
           f.digits.shown == g.digits.shown;
}

}  // namespace

CRect CDlgValueBar::RowsRect(size_t lines) const {
    CRect rc;
    GetClientRect(&rc);
    const int top = std::max(2, std::min(kTitleHeight, rc.Height() - static_cast<int>(lines) * kRowPitch - 2));
    return CRect(rc.left + 1, top, rc.right - 1, rc.bottom - 1);
}

void CDlgValueBar::BuildLines(std::vector<Line>& out) {
    Source& f = m_shownFrom;
    f.dataType = m_nDataType;
    f.security = m_pSecurity;
    f.concealed = m_concealed;
    const PriceDigits digits = DigitsOf(m_pSecurity);
    f.digitsStored = digits.stored;
    f.digitsShown = digits.shown;
    f.reference = m_fReference;
    std::memcpy(f.tick, m_tick, sizeof f.tick);
    std::memcpy(f.minute, m_minute, sizeof f.minute);
    std::memcpy(&f.bar, &m_bar, sizeof f.bar);
    FillLines(out);
}

bool CDlgValueBar::ShownLinesCurrent() const {
    const Source& f = m_shownFrom;
    if (f.dataType != m_nDataType || f.security != m_pSecurity || f.reference != m_fReference ||
        !(f.concealed == m_concealed))
        return false;
    const PriceDigits digits = DigitsOf(m_pSecurity);
    if (f.digitsStored != digits.stored || f.digitsShown != digits.shown) return false;
    // Compared whole, as the setters compare them.
    return std::memcmp(f.tick, m_tick, sizeof f.tick) == 0 && std::memcmp(f.minute, m_minute, sizeof f.minute) == 0 &&
           std::memcmp(&f.bar, &m_bar, sizeof f.bar) == 0;
}

void CDlgValueBar::InvalidateChangedRows() {
    std::vector<Line>& lines = m_spareLines;
    BuildLines(lines);
    // A row draws inside its own band (text is clipped to it), so a row whose line is the
    // same shows the same pixels: a crosshair sweep repaints the figures that change, not
    // the labels and the date beside them.
    if (lines.size() != m_shownLines.size() || lines.size() > kMostRows) {
        CRect rows = RowsRect(lines.size());
        rows.UnionRect(rows, RowsRect(m_shownLines.size()));
        InvalidateRect(&rows, FALSE);
    } else {
        // The changed rows alone: a sweep across bars changes the figures every bar, while
        // the labels between them stay. A shown panel draws them at once, each over the
        // background as a paint of its band would, instead of going through a paint of
        // them all; a hidden one paints when shown.
        const CRect rows = RowsRect(lines.size());
        RECT bands[kMostRows];
        size_t which[kMostRows];
        int count = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (SameLook(lines[i], m_shownLines[i])) continue;
            CRect band(rows.left, rows.top + int(i) * kRowPitch, rows.right, rows.top + int(i + 1) * kRowPitch);
            if (!band.IntersectRect(band, rows)) continue;
            which[count] = i;
            bands[count++] = band;
        }
        if (count > 0 && IsWindowVisible()) {
            // shown with the move that changed them, in one paint of the rows
            BeginDirectDraw();
            {
                CClientDC dc(this);
                CRect client;
                GetClientRect(&client);
                CFont* font = GetCommonVar()->GetFont(CommonVar::kFontSong12);
                dc.SelectObject(font);
                dc.SetBkMode(TRANSPARENT);
                for (int k = 0; k < count; ++k) {
                    const CRect band(bands[k]);
                    RowInk& row = m_rowInk[which[k]];
                    // the band holds the background but where the row's last figure lay
                    CRect clear(band);
                    if (row.known && row.band == band && row.back == m_clrBk) clear.IntersectRect(row.ink, band);
                    if (!clear.IsRectEmpty()) dc.FillSolidRect(&clear, m_clrBk);
                    CRect ink;
                    DrawLine(&dc, lines[which[k]], RowRect(client, which[k], lines.size()), &ink);
                    row.known = true;
                    row.band = band;
                    row.back = m_clrBk;
                    row.ink.IntersectRect(ink, band);
                }
            }
            EndDirectDraw();
        } else if (count > 0) {
            CRgn changed;
            changed.CreateRectRgnFromRects(bands, count);
            InvalidateRgn(&changed, FALSE);
        }
    }
    m_shownLines.swap(lines);
}

void CDlgValueBar::Changed(bool placement, bool tellOwner) {
    if (placement) ApplyPlacement(m_hWnd && IsWindowVisible());
    // New figures at the same place repaint the rows only; the caption, the close box and
    // the border stay as they are.
    if (placement || !m_hWnd) {
        if (m_hWnd) Invalidate(FALSE);
        BuildLines(m_shownLines);
    } else {
        InvalidateChangedRows();
    }
    if (tellOwner && m_pOwnerChart && m_pOwnerChart->m_hWnd)
        m_pOwnerChart->OnUserMessage(kMsgCursorMoved, 0, 0);
}

void CDlgValueBar::SetTickValues(double reference, const uint8_t* record, int16_t dataType, CSecurity* security) {
    if (!record) return;
    // Switching to ticks shrinks the panel as the other variants resize it.
    const bool placement = dataType != m_nDataType || security != m_pSecurity;
    const bool changed = placement || reference != m_fReference || std::memcmp(record, m_tick, sizeof m_tick) != 0;
    if (!changed) return;
    m_fReference = reference;
    std::memcpy(m_tick, record, sizeof m_tick);
    m_nDataType = dataType;
    m_pSecurity = security;
    Changed(placement, false);
}

void CDlgValueBar::SetMinuteValues(const uint8_t* record, double reference, int16_t dataType, CSecurity* security) {
    if (!record) return;
    const bool placement = dataType != m_nDataType || security != m_pSecurity;
    const bool changed = placement || reference != m_fReference || std::memcmp(record, m_minute, sizeof m_minute) != 0;
    if (!changed) return;
    m_fReference = reference;
    std::memcpy(m_minute, record, sizeof m_minute);
    m_nDataType = dataType;
    m_pSecurity = security;
    Changed(placement, false);
}

void CDlgValueBar::SetBarValues(const CFloatDayItem& in, double reference, int16_t dataType, CSecurity* security) {
    CFloatDayItem bar = in;
    auto tenth = [](double v) { return std::fabs(v - 0.1) < 1e-9; };
    if (tenth(bar.m_fOpen) && tenth(bar.m_fHigh) && tenth(bar.m_fLow) && tenth(bar.m_fClose)) {
        bar.m_fOpen = bar.m_fHigh = bar.m_fLow = bar.m_fClose = 0;
        reference = 0;
    }
    const bool placement = dataType != m_nDataType || security != m_pSecurity;
    const bool changed =
        placement || reference != m_fReference || std::memcmp(&bar, &m_bar, sizeof bar) != 0;
    if (!changed) return;
    m_fReference = reference;
    m_bar = bar;
    m_nDataType = dataType;
    m_pSecurity = security;
    Changed(placement, true);
}

void CDlgValueBar::SetConcealment(const Concealment& concealed) {
    if (concealed == m_concealed) return;
    m_concealed = concealed;
    Changed(false, false);
}

void CDlgValueBar::ShowPanel() {
    ApplyPlacement(true);
    // The chart the panel follows shows a cursor while the panel is up.
    if (m_pOwnerChart && m_pOwnerChart->m_hWnd) m_pOwnerChart->OnUserMessage(kMsgPanelShown, 0, 0);
}

void CDlgValueBar::HidePanel(int reason) {
    if (m_pOwnerChart && m_pOwnerChart->m_hWnd)
        m_pOwnerChart->OnUserMessage(kMsgPanelHiding, static_cast<WPARAM>(reason), 0);
    if (m_hWnd) ShowWindow(SW_HIDE);
}

void CDlgValueBar::OnChartWndClosing(CWnd* window) {
    if (window && window == m_pOwnerChart && m_hWnd && IsWindowVisible()) ShowWindow(SW_HIDE);
    // What the panel shows is that chart's: its security goes with it, so the next chart's
    // first lines are never made with the digits of one that may be gone.
    if (window == m_pOwnerChart) {
        m_pOwnerChart = nullptr;
        m_pSecurity = nullptr;
    }
}

void CDlgValueBar::HidePopup() {
    if (m_hWnd && IsWindowVisible()) HidePanel(0);
    m_pOwnerChart = nullptr;
}

std::vector<CDlgValueBar::Line> CDlgValueBar::Lines() const {
    std::vector<Line> out;
    FillLines(out);
    return out;
}

void CDlgValueBar::FillLines(std::vector<Line>& out) const {
    // Each line goes over the one at its place, whose strings keep their room: a move of
    // the cursor builds the panel's lines without asking for memory.
    size_t used = 0;
    auto next = [&]() -> Line& {
        if (used == out.size()) out.emplace_back();
        return out[used++];
    };
    struct Trim {
        std::vector<Line>& lines;
        const size_t& used;
        ~Trim() { lines.resize(used); }
    } trim{out, used};
    if (!m_pSecurity) return;
    const PriceDigits digits = DigitsOf(m_pSecurity);
    const int text = int(CommonColor::uniText);
    auto label = [&](std::string_view s) {
        Line& l = next();
        l.text.assign(s);
        l.right = false;
        l.color = text;
        l.figure.kind = FigureValue::kText;
        l.figure.value = 0;
        l.figure.digits = PriceDigits{};
        l.figure.text.assign(s);
    };
    auto value = [&](FigureValue&& f, int color) {
        Line& l = next();
        l.right = true;
        l.color = color;
        l.figure.kind = f.kind;
        l.figure.value = f.value;
        l.figure.digits = f.digits;
        l.figure.text.swap(f.text);
        l.text = l.figure.Shown();
    };
    auto Price = [](double v, const PriceDigits& d) { return FigureValue::Price(v, d); };
    auto Quantity = [](double v) { return FigureValue::Quantity(v); };
    auto Plain = [](std::string s) { return FigureValue::Text(std::move(s)); };
    switch (m_nDataType) {
    case 13: {
        const uint32_t t = ReadAt<uint32_t>(m_tick, 0);
        const double price = ReadAt<double>(m_tick, 8);
        const double volume = ReadAt<double>(m_tick, 16);
        label("时间");
        value(Plain(JoinPadded({{t / 10000 % 100, 2, ":"}, {t % 10000 / 100, 2, ":"}, {t % 100, 2, ""}})), text);
        label("价格");
        value(Price(price, digits), Against(price, m_fReference));
        label("涨跌幅");
        value(Ratio(price, m_fReference), m_fReference != 0 ? BySign(price / m_fReference - 1) : text);
        label("成交");
        value(Quantity(volume), text);
        break;
    }
    case 2: {
        const uint32_t key = ReadAt<uint32_t>(m_minute, 0);
        const double price = ReadAt<double>(m_minute, 8), average = ReadAt<double>(m_minute, 16);
        const double volume = ReadAt<double>(m_minute, 24), amount = ReadAt<double>(m_minute, 32);
        const double interest = ReadAt<double>(m_minute, 40);
        label(m_concealed.dates ? std::string("时间")
                                : JoinPadded({{key / 1000000 % 100, 0, "月"}, {key / 10000 % 100, 0, "日"}}));
        out[used - 1].text += "|";  // the time shares the date's line, right-aligned
        out[used - 1].text += JoinPadded({{key % 10000 / 100, 2, ":"}, {key % 100, 2, ""}});
        label("价格");
        value(Price(price, digits), Against(price, m_fReference));
        label("均价");
        value(Price(average, digits), Against(average, m_fReference));
        label("涨跌幅");
        value(Ratio(price, m_fReference), m_fReference != 0 ? BySign(price / m_fReference - 1) : text);
        label("成交");
        value(Quantity(volume), text);
        label("金额");
        value(Quantity(amount), text);
        label("持仓量");
        value(Plain(Whole(interest)), text);
        break;
    }
    case 3:
    case 4: {
        const int64_t key = m_bar.m_nTime;
        int64_t date = 0, hhmm = 0;
        if (m_nDataType == 4) {
            date = key;
        } else if (key >= 100000000000LL) {  // yyyymmddhhmm
            date = key / 10000;
            hhmm = key % 10000;
        } else {  // yymmddhhmm
            date = 20000000 + key / 10000;
            hhmm = key % 10000;
        }
        const int64_t y = date / 10000, m = date % 10000 / 100, d = date % 100;
        const bool valid = ValidDate(y, m, d);
        if (m_concealed.dates) {
            // The day stays hidden; a minute bar still tells its time of day.
            label(m_nDataType == 4 ? "日期" : "时间");
            value(Plain(m_nDataType == 4 ? std::string(kConcealedText)
                                         : JoinPadded({{int(hhmm / 100), 2, ":"}, {int(hhmm % 100), 2, ""}})),
                  text);
        } else if (m_nDataType == 4) {
            if (valid) {
                label(JoinPadded({{int(y), 0, "年"}}));
                value(Plain(JoinPadded({{int(m), 2, "/"}, {int(d), 2, ""}})), text);
            } else {
                label("-");
                value(Plain("-/-"), text);
            }
        } else {
            if (valid) {
                label(JoinPadded({{int(y % 100), 2, "/"}, {int(m), 2, "/"}, {int(d), 2, ""}}));
                value(Plain(JoinPadded({{int(hhmm / 100), 2, ":"}, {int(hhmm % 100), 2, ""}})), text);
            } else {
                label("-/-/-/");
                value(Plain("-:-"), text);
            }
        }
        const double ref = m_fReference;
        const struct {
            const char* name;
            double v;
        } prices[] = {{"开盘", m_bar.m_fOpen}, {"最高", m_bar.m_fHigh}, {"最低", m_bar.m_fLow}, {"收盘", m_bar.m_fClose}};
        for (const auto& p : prices) {
            label(p.name);
            value(Price(p.v, digits), Against(p.v, ref));
        }
        label("涨跌");
        value(FigureValue::Change(m_bar.m_fClose - ref, digits), BySign(m_bar.m_fClose - ref));
        label("涨跌幅");
        value(Ratio(m_bar.m_fClose, ref), ref != 0 ? BySign(m_bar.m_fClose / ref - 1) : text);
        label("成交");
        value(Quantity(m_bar.m_fVolume), text);
        label("金额");
        value(Quantity(m_bar.m_fAmount), text);
        label("持仓量");
        value(Plain(Whole(m_bar.m_fExtra[0])), text);
        break;
    }
    default:
        break;
    }
}

void CDlgValueBar::PlaceClose(int cx) {
    m_rcClose = CRect(cx - 11, 8, cx - 4, 15);
    // The cross is drawn 3 pixels wide: the caption ends clear of it.
    m_rcTitle.right = std::min<int>(m_rcTitle.right, m_rcClose.left - 3);
}

void CDlgValueBar::DrawCaption(CDC* dc) {
    if (m_strTitle.empty()) return;
    CommonVar* var = GetCommonVar();
    CRect band(m_rcTitle.left + 2, m_rcTitle.top, m_rcTitle.right, m_rcTitle.top + kTitleHeight);
    if (band.Width() <= 0 || !Painted(dc, band, 0)) return;
    if (m_clrTitleBk) dc->FillSolidRect(&band, m_clrTitleBk);
    CFont* font = var->GetFont(CommonVar::kFontSong14);
    CFont* old = dc->SelectObject(font);
    if (dc->GetTextExtent(m_strTitle).cx > band.Width()) dc->SelectObject(var->GetFont(CommonVar::kFontSong12));
    dc->SetTextColor(m_clrTitle);
    dc->DrawText(m_strTitle, &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    dc->SelectObject(old);
}

void CDlgValueBar::DrawBorder(CDC* dc) {
    CRect inside = m_rcClient;
    inside.DeflateRect(1, 1);
    CRect box;
    if (dc->GetClipBox(&box) != ERROR && !box.IsRectEmpty() && box.left >= inside.left &&
        box.top >= inside.top && box.right <= inside.right && box.bottom <= inside.bottom)
        return;
    CDlgTemplate::DrawBorder(dc);
}

void CDlgValueBar::DrawCloseButton(int state, CDC* dc) {
    if (Painted(dc, m_rcClose, 3)) CDlgTemplate::DrawCloseButton(state, dc);
}

void CDlgValueBar::DrawTitle(CDC* dc) {
    CDlgTemplate::DrawTitle(dc);
    // a paint draws the rows whole: where their figures lie is known again from the next
    // move on
    for (RowInk& row : m_rowInk) row.known = false;
    const bool current = ShownLinesCurrent();
    std::vector<Line> built;
    if (!current) built = Lines();
    const std::vector<Line>& lines = current ? m_shownLines : built;
    if (lines.empty()) return;
    CRect rc;
    GetClientRect(&rc);
    CFont* font = GetCommonVar()->GetFont(CommonVar::kFontSong12);
    CFont* old = dc->SelectObject(font);
    dc->SetBkMode(TRANSPARENT);
    for (size_t i = 0; i < lines.size(); ++i) {
        const CRect row = RowRect(rc, i, lines.size());
        // A row draws inside its band: one the paint's clip leaves out is not drawn for the
        // clip to drop.
        if (dc->RectVisible(&row)) DrawLine(dc, lines[i], row);
    }
    if (old) dc->SelectObject(old);
}

CRect CDlgValueBar::RowRect(const CRect& client, size_t i, size_t lines) const {
    const int top = RowsRect(lines).top + int(i) * kRowPitch;
    return CRect(client.left + 3, top, client.right - 3, top + kRowPitch);
}

void CDlgValueBar::DrawLine(CDC* dc, const Line& line, const CRect& row, CRect* ink) const {
    const COLORREF color = GetCommonVar()->Colors()[static_cast<size_t>(line.color)];
    dc->SetTextColor(color);
    CRect rc = row;
    if (ink) *ink = row;
    const size_t bar = line.text.find('|');
    if (bar != std::string::npos) {
        dc->DrawText(line.text.substr(0, bar), &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        dc->DrawText(line.text.substr(bar + 1), &rc, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    } else if (line.right && line.figure.kind != FigureValue::kChange &&
               dc->DrawTextByCharacters(line.text, &rc, DT_RIGHT | DT_VCENTER | DT_SINGLELINE, ink)) {
        // a figure never shown before costs what one shown before does; where its
        // characters stand alone, writing it whole shows what its routine's parts show
    } else if (line.right && line.figure.kind == FigureValue::kChange && DrawChangeByCharacters(*dc, line, rc, color)) {
        // the change and its arrow, the change never shown before written as one shown before
    } else if (line.right) {
        // in the panel's font, which the context already has: no font is selected and
        // put back around each of the figure's texts
        DrawFigure(*dc, line.figure, color, rc, DT_RIGHT, nullptr, nullptr);
    } else {
        dc->DrawText(line.text, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
}

LRESULT CDlgValueBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETFOCUS: {
        const LRESULT r = CDlgTemplate::WindowProc(msg, wParam, lParam);
        // Typing stays with the chart the panel follows.
        if (m_pOwnerChart && m_pOwnerChart->m_hWnd) m_pOwnerChart->SetFocus();
        else if (CWnd* before = CWnd::FromHandle(reinterpret_cast<HWND>(wParam)); before && before->m_hWnd)
            before->SetFocus();
        return r;
    }
    default:
        break;
    }
    return CDlgTemplate::WindowProc(msg, wParam, lParam);
}

void FeedValuePanel(ChartOverlay& chart, int32_t index) {
    CKlineChartWnd* wnd = chart.GetOwner();
    PicDataLayer* layer = chart.GetDataLayer();
    if (!wnd || !wnd->m_hWnd || !layer) return;
    CDlgValueBar* current = GetValueBar(false);
    const bool following = current && current->GetOwnerChart() == wnd && current->IsWindowVisible();
    if (!chart.m_bCursorMode || !chart.m_flags.valuePanel) {
        if (following) current->HidePanel(0);
        return;
    }
    const int32_t bar = index >= 0 ? index : layer->GetEnd() - 1;
    if (bar < layer->GetBegin() || bar >= layer->GetEnd() || !LayerRecord(*layer, bar)) return;
    const int16_t type = layer->GetDataType();
    CSecurity* security = layer->GetSecurity();
    if (type == PicDataLayer::kHistoryIntraday) {
        // The intraday popup's own chart: its query box takes the minute.
        if (following) current->HidePanel(0);
        CDlgCurPic* popup = GetIntradayPopup(false);
        if (popup && popup->m_pChart.get() == wnd)
            popup->SetQuery(layer->GetReferencePrice1(), LayerRecord(*layer, bar), type, security);
        return;
    }
    CDlgValueBar* panel = following ? current : GetValueBar(true);
    if (!panel) return;
    if (!following) {
        CPoint anchor = chart.m_ptValueBarAnchor;
        wnd->ClientToScreen(&anchor);
        CDlgValueBar::SetPosition(anchor);
        panel->m_nDataType = type;
        panel->SetOwnerChart(wnd);
        panel->ShowPanel();
    }
    const Concealment concealed = layer->GetConcealment();
    const std::string caption =
        security && !concealed.name ? security->GetName() : std::string(CDlgValueBar::kPlainCaption);
    if (caption != panel->m_strTitle) {
        panel->m_strTitle = caption;
        panel->Invalidate(FALSE);
    }
    CommonVar* var = GetCommonVar();
    const int rows = type == PicDataLayer::kTicks || type == PicDataLayer::kHistoryIntraday ? 5
                     : type == PicDataLayer::kIntraday                                      ? 7
                                                                                            : 10;
    if (panel->m_nRequestedWidth < 8 * var->m_nChartTextWidth + 8 ||
        panel->m_nRequestedHeight != rows * 2 * var->m_nChartTextHeight + 8) {
        panel->m_nRequestedWidth = 8 * var->m_nChartTextWidth + 8;
        panel->m_nRequestedHeight = rows * 2 * var->m_nChartTextHeight + 8;
    }
    panel->SetConcealment(concealed);
    switch (type) {
    case PicDataLayer::kTicks:
        panel->SetTickValues(layer->GetReferencePrice1(), LayerRecord(*layer, bar), type, security);
        break;
    case PicDataLayer::kIntraday:
        panel->SetMinuteValues(LayerRecord(*layer, bar), layer->GetReferencePrice1(), type, security);
        break;
    default: {
        CFloatDayItem item;
        if (!LayerBar(*layer, bar, item)) return;
        const double reference = bar > layer->GetBegin() ? layer->GetClose(bar - 1) : layer->GetOpen(bar);
        panel->SetBarValues(item, reference, type, security);
        break;
    }
    }
}

void MoveValuePanelWithFrame(CPoint delta) {
    CDlgValueBar* panel = GetValueBar(false);
    if (!panel || !panel->IsWindowVisible() || (delta.x == 0 && delta.y == 0)) return;
    const CPoint at = CDlgValueBar::GetPosition();
    CDlgValueBar::SetPosition(CPoint(at.x + delta.x, at.y + delta.y));
    panel->SetWindowPos(nullptr, at.x + delta.x, at.y + delta.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CDlgValueBar* GetValueBar(bool create) {
    // Held for the life of the process; the window goes with its owner or the factory.
    static auto* held = new std::shared_ptr<CDlgTemplate>;
    auto* panel = dynamic_cast<CDlgValueBar*>(held->get());
    if (panel && panel->m_hWnd) return panel;
    if (!create) return nullptr;
    CWnd* main = AfxGetMainWnd();
    *held = GetDlgFactory()->CreateDlg(CDlgValueBar::kFactoryId, main && main->m_hWnd ? main : nullptr);
    return dynamic_cast<CDlgValueBar*>(held->get());
}

}  // namespace chart
