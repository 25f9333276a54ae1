#include "chart/PicTipOverlay.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "chart/ChartOverlay.h"
#include "chart/ChartPic.h"
#include "chart/DlgValueBar.h"
#include "chart/KlineChartWnd.h"
#include "chart/PriceMarkSource.h"
#include "chart/TipPopups.h"
#include "foundation/Format.h"
#include "marketdata/PriceText.h"
#include "platform/App.h"
#include "ui/CommonVar.h"

namespace chart {

namespace {

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// 0 Sunday .. 6 Saturday; -1 for a date that is not on the calendar.
int Weekday(int64_t y, int64_t m, int64_t d) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return -1;
    const int last = kDays[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
    if (d > last) return -1;
    // Sakamoto's rule.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3) y -= 1;
    return static_cast<int>((y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7);
}

}  // namespace

std::string FormatTipTime(int16_t dataType, int64_t t) {
    switch (dataType) {
    case 2: return JoinPadded({{t % 10000 / 100, 2, ":"}, {t % 100, 2, ""}});
    case 3:
        return JoinPadded({{t / 1000000 % 100, 2, "/"}, {t / 10000 % 100, 2, "/"}, {t % 10000 / 100, 2, ":"},
                           {t % 100, 2, ""}});
    case 4: {
        static const char* const kWeek[] = {"日", "一", "二", "三", "四", "五", "六"};
        const int w = Weekday(t / 10000, t % 10000 / 100, t % 100);
        std::string out = JoinPadded({{t / 10000, 4, "/"}, {t % 10000 / 100, 2, "/"}, {t % 100, 2, ""}});
        if (w >= 0) {
            out += ',';
            out += kWeek[w];
        }
        return out;
    }
    case 5: return JoinPadded({{t / 10000 % 100, 2, "/"}, {t % 10000 / 100, 2, ":"}, {t % 100, 2, ""}});
    case 13: return JoinPadded({{t / 10000, 2, ":"}, {t % 10000 / 100, 2, ":"}, {t % 100, 2, ""}});
    default: return {};
    }
}

int TextColumns(const std::string& text) {
    int n = 0;
    for (unsigned char c : text) {
        if (c < 0x80) ++n;
        else if ((c & 0xC0) == 0xC0) n += 2;  // the lead byte of a multi-byte character
    }
    return n;
}

const uint8_t* LayerRecord(const PicDataLayer& layer, int32_t i) {
    const auto* base = static_cast<const uint8_t*>(layer.GetRecords());
    if (!base || i < 0 || i < layer.GetBegin() || i >= layer.GetEnd() || i >= layer.GetCapacity()) return nullptr;
    return base + size_t(i) * size_t(layer.RecordSize());
}

bool LayerBar(const PicDataLayer& layer, int32_t i, CFloatDayItem& bar) {
    const uint8_t* r = LayerRecord(layer, i);
    if (!r || layer.RecordSize() != PicDataLayer::kBarRecord) return false;
    std::memcpy(&bar, r, sizeof bar);
    return true;
}

// ---- ChartSnapshotLayer ----

void ChartSnapshotLayer::Update(const CRect& rc) {
    m_rcRequested = rc;
    Place();
}

bool SameLogFont(const LOGFONT& a, const LOGFONT& b) {
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
           a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
           a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily && a.lfFaceName == b.lfFaceName;
}

bool ChartSnapshotLayer::Look::operator==(const Look& o) const {
    return text == o.text && size == o.size && back == o.back && border == o.border && ink == o.ink &&
           ratio == o.ratio && SameLogFont(font, o.font);
}

void ChartSnapshotLayer::Place() {
    if (!m_pOwner || !m_pOwner->m_hWnd) return;
    const CRect rc = m_rcRequested;
    const bool changed = !rc.IsRectEmpty() && Compose(rc.Size());
    if (rc.IsRectEmpty() || !m_bComposed) {
        if (IsShown()) m_pOwner->SetOverlay(m_nOverlay, nullptr);
        m_rcShown.SetRectEmpty();
        return;
    }
    // the same picture at the same place shows as it does
    if (!changed && rc == m_rcShown) return;
    m_pOwner->SetOverlay(m_nOverlay, &m_pictures[m_nShown], rc.left, rc.top);
    m_rcShown = rc;
}

bool ChartSnapshotLayer::Compose(const CSize& size) {
    CommonVar* var = GetCommonVar();
    const CommonColorTable& colors = var->Colors();
    Look look;
    look.text = m_strText;
    look.size = size;
    look.back = colors[CommonColor::uniHigh_BackGround];
    look.border = colors[CommonColor::uniWnd_Border];
    look.ink = colors[CommonColor::uniText];
    if (CFont* font = var->GetFont(CommonVar::Font::Chart)) font->GetLogFont(&look.font);
    // The picture at the window's pixel ratio, as the window's own drawing is: the label's
    // context is made anew when the ratio changed (the window went to another screen).
    look.ratio = m_pOwner->GetPixelRatio();
    if (m_bComposed && look == m_look) return false;
    m_bComposed = false;
    const double ratio = look.ratio;
    if (!m_bLabelDC || ratio != m_labelRatio) {
        CClientDC window(m_pOwner);
        m_labelDC.SelectObject(static_cast<CBitmap*>(nullptr));
        for (CBitmap& picture : m_pictures) picture.DeleteObject();
        m_labelDC.DeleteDC();
        m_bLabelFont = false;
        m_bLabelDC = m_labelDC.CreateCompatibleDC(&window) != FALSE;
        m_labelRatio = ratio;
    }
    if (!m_bLabelDC) return false;
    // The label is drawn into the picture not shown, and shown in one step.
    const int next = m_nShown == 0 ? 1 : 0;
    CBitmap& picture = m_pictures[next];
    if (picture.IsNull() || picture.GetSize() != size) {
        m_labelDC.SelectObject(static_cast<CBitmap*>(nullptr));
        picture.DeleteObject();
        if (!picture.CreateCompatibleBitmap(&m_labelDC, size.cx, size.cy)) return false;
    }
    m_labelDC.SelectObject(&picture);
    PaintLabel(CRect(CPoint(0, 0), size));
    m_nShown = next;
    m_look = std::move(look);
    m_bComposed = true;
    return true;
}

CDC* ChartSnapshotLayer::Picture() {
    if (!m_bLabelDC || !m_bComposed) return nullptr;
    m_labelDC.SelectObject(&m_pictures[m_nShown]);
    return &m_labelDC;
}

void ChartSnapshotLayer::PaintLabel(const CRect& rc) {
    CommonVar* var = GetCommonVar();
    const CommonColorTable& colors = var->Colors();
    CDC* dc = &m_labelDC;
    // A one-pixel frame in the border colour around the fill: the label in the border
    // colour, then the fill inside it. A label is a few hundred pixels, so a fill of its
    // own for each side of the frame costs more than writing the inside twice.
    const COLORREF border = colors[CommonColor::uniWnd_Border];
    CRect inside(rc);
    inside.DeflateRect(1, 1);
    dc->FillSolidRect(&rc, border);
    if (inside.IsRectEmpty()) return;
    dc->FillSolidRect(&inside, colors[CommonColor::uniHigh_BackGround]);
    CFont* font = var->GetFont(CommonVar::Font::Chart);
    if (font && (!m_bLabelFont || !SameLogFont(m_labelFont, font->m_lf))) {
        dc->SelectObject(font);
        m_labelFont = font->m_lf;
        m_bLabelFont = true;
    }
    const COLORREF oldText = dc->SetTextColor(colors[CommonColor::uniText]);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    CRect text(inside);
    // the dates and closes of bars never shown before written from characters drawn before
    if (!dc->DrawTextByCharacters(m_strText, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE))
        dc->DrawText(m_strText, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
}

// ---- the action ----

namespace {

class PicTipAction1 : public POMsgAction {
public:
    using POMsgAction::POMsgAction;
    int OnMsg(int type, OverlayMsgArgs& args) override {
        auto* tip = dynamic_cast<PicTipOverlay*>(m_pOverlay);
        if (!tip) return 0;
        if (type == kMsgMouseMove) {
            tip->FollowMouse(CPoint(args.x, args.y));
            return 0;
        }
        if (type == kMsgUserMessage && args.message == kMsgCursorMoved) {
            tip->OnCursorMoved();
            args.result = 1;
            return 1;
        }
        return 0;
    }
};

}  // namespace

// ---- PicTipOverlay ----

PicTipOverlay::PicTipOverlay(CKlineChartWnd* owner)
    : PicOverlay(owner, kOverlayTip), m_timeLayer(owner, kTimeLabel), m_valueLayer(owner, kValueLabel) {}

void PicTipOverlay::CreateActions() {
    m_aActions.clear();
    m_aActions.push_back(std::make_shared<PicTipAction1>(this));
}

ChartOverlay* PicTipOverlay::Chart() const {
    if (!m_pOwner || m_pOwner->m_aOverlays.size() < 2) return nullptr;
    return dynamic_cast<ChartOverlay*>(m_pOwner->m_aOverlays[1].get());
}

void PicTipOverlay::HideLabels() {
    m_bFollowing = false;
    if (m_nChanging > 0) {
        m_timeLayer.Request(CRect());
        m_valueLayer.Request(CRect());
        return;
    }
    m_timeLayer.Update(CRect());
    m_valueLayer.Update(CRect());
}

void PicTipOverlay::BeginChartChange() { ++m_nChanging; }

void PicTipOverlay::EndChartChange() {
    if (m_nChanging == 1) RunPendingMouse();
    if (m_nChanging == 0 || --m_nChanging > 0) return;
    m_timeLayer.Place();
    m_valueLayer.Place();
}

void PicTipOverlay::UpdateTip(bool show, CPoint pt, CDC* dc) {
    ChartOverlay* chart = Chart();
    if (!chart || !m_pOwner || !m_pOwner->m_hWnd) return;
    if (!show || !chart->m_rcChart.PtInRect(pt)) {
        HideLabels();
        return;
    }
    m_bFollowing = true;
    m_ptFollowed = pt;
    CommonVar* var = GetCommonVar();
    PicDataLayer* layer = chart->GetDataLayer();
    const int bandHeight = std::max(chart->m_rcTimeBand.Height(), var->m_nChartTextHeight + 2);
    // Time label.
    CRect timeRect;
    // In cursor mode, with the cursor's bar on screen, the labels name that bar as the panel
    // does: the value label always, the time label at the cursor's column (zoomed far out,
    // several bars share it).
    const int32_t cursor = chart->GetCursorIndex();
    const bool cursorShown = chart->m_bCursorMode && layer && chart->GetTimeScale().Shows(cursor) &&
                             LayerRecord(*layer, cursor);
    const int32_t bar = cursorShown && chart->IndexToX(cursor) == pt.x ? cursor : chart->XToIndex(pt.x);
    // The time label is a date: a chart that keeps its dates hidden shows none.
    if (layer && LayerRecord(*layer, bar) && bar >= layer->GetBegin() && bar < layer->GetEnd() && IsTipEnabled() &&
        !layer->GetConcealment().dates) {
        const std::string text = FormatTipTime(layer->GetDataType(), static_cast<int64_t>(layer->GetTime(bar)));
        if (!text.empty() && !chart->m_rcTimeBand.IsRectEmpty()) {
            const int w = (TextColumns(text) + 2) * std::max(1, var->m_nChartCharWidth);
            // Centred on x, and kept whole inside the chart: over the first or last bar of a
            // plot that reaches the chart's edge, half the date would be cut off.
            const int left = std::max<int>(chart->m_rcChart.left, std::min<int>(pt.x - w / 2, chart->m_rcChart.right - w));
            timeRect = CRect(left, chart->m_rcTimeBand.top, left + w, chart->m_rcTimeBand.bottom);
            m_timeLayer.SetText(text);
        }
    }
    // Value label.
    std::string value;
    CRect remembered;
    for (const auto& pane : chart->m_aPanes)
        if (pane->m_bVisible && pane->Prop().HitTest(pt) == kHitPlot) {
            value = pane->Prop().FormatValueAt(pt.y);
            break;
        }
    CRect valueRect;
    if (!value.empty()) {
        if (cursorShown) {
            value.clear();
            AppendFixed(value, layer->GetClose(cursor), DigitsOf(layer->GetCode(), layer->GetSecurity()).shown);
        }
        const int top = pt.y - bandHeight / 2;
        // Across the axis column, and wider into the plot when the text needs it: a value
        // label cut at both ends reads as another number.
        const int w = ValueTextWidth(value) + 6;  // the frame and a little air
        if (chart->m_flags.axeRight)
            valueRect = CRect(std::max<int>(chart->m_rcChart.left, std::min<int>(chart->m_rcPlot.right, chart->m_rcChart.right - w)),
                              top, chart->m_rcChart.right, top + bandHeight);
        else
            valueRect = CRect(chart->m_rcChart.left, top,
                              std::min<int>(chart->m_rcChart.right, std::max<int>(chart->m_rcPlot.left, chart->m_rcChart.left + w)),
                              top + bandHeight);
        // The floating value panel over the label pushes it to the chart's right edge.
        CRect onScreen(valueRect);
        m_pOwner->ClientToScreen(&onScreen);
        CRect panel;
        CDlgValueBar* bar = GetValueBar(false);
        if (bar && bar->m_hWnd && bar->IsWindowVisible()) {
            bar->GetWindowRect(&panel);
            CRect overlap;
            if (overlap.IntersectRect(onScreen, panel)) {
                const int w = valueRect.Width();
                valueRect = CRect(chart->m_rcChart.right - w, top, chart->m_rcChart.right, top + bandHeight);
                remembered = valueRect;
            }
        }
    }
    // The crosshair stops short of a label at the right edge. It is redrawn when that
    // changes, so that it is erased later as long as it was drawn.
    auto remember = [&](CDC* on) {
        // Only where the line stops matters to it: the label's left edge, or none.
        auto stop = [](const CRect& r) { return r.IsRectEmpty() ? INT32_MIN : r.left; };
        if (stop(remembered) == stop(chart->m_rcValuePanel)) {
            chart->m_rcValuePanel = remembered;
            return;
        }
        std::unique_ptr<CClientDC> window;
        if (!on) {
            window = std::make_unique<CClientDC>(m_pOwner);
            on = window.get();
        }
        chart->DrawCrosshairs(on);
        chart->m_rcValuePanel = remembered;
        chart->DrawCrosshairs(on);
    };
    m_valueLayer.SetText(value);
    remember(dc);
    if (m_nChanging > 0) {
        m_timeLayer.Request(timeRect);
        m_valueLayer.Request(valueRect);
        return;
    }
    m_timeLayer.Update(timeRect);
    m_valueLayer.Update(valueRect);
}

int PicTipOverlay::ValueTextWidth(const std::string& text) {
    // the chart's font of the moment, selected at once when it is the one there
    if (CFont* font = GetCommonVar()->GetFont(CommonVar::Font::Chart)) m_measureDC.SelectObject(font);
    // a close never shown before measured from its characters, without being kept
    CRect box(0, 0, 0, 0);
    if (m_measureDC.DrawTextByCharacters(text, &box, DT_SINGLELINE | DT_LEFT | DT_CALCRECT)) return box.Width();
    return int(m_measureDC.GetTextExtent(text).cx);
}

void PicTipOverlay::FollowMouse(CPoint pt) {
    if (m_nChanging > 0) {
        m_bMousePending = true;
        m_ptMouse = pt;
        return;
    }
    ShowForMouse(pt);
}

void PicTipOverlay::RunPendingMouse() {
    if (!m_bMousePending) return;
    m_bMousePending = false;
    ShowForMouse(m_ptMouse);
}

bool PicTipOverlay::OverPlot(CPoint pt) const {
    bool plotHit = false;
    if (m_pOwner && m_pOwner->m_aOverlays.size() > 1)
        if (auto chart = m_pOwner->GetChartOverlayPtr())
            for (const auto& pane : chart->m_aPanes)
                plotHit |= pane->m_bVisible && pane->Prop().HitTest(pt) == kHitPlot;
    return plotHit;
}

void PicTipOverlay::ShowForMouse(CPoint pt) {
    UpdateTip(OverPlot(pt), pt);
    CollectTips(pt);
}

void PicTipOverlay::FollowChart(CDC* dc) {
    // A mouse move waiting for the change's end works the labels out anyway.
    if (!m_bFollowing || m_bMousePending) return;
    ChartOverlay* chart = Chart();
    if (!chart) return;
    // A step moves the bars, the scale, or both, under a mouse that stays: the labels of
    // the picture before would name another bar and another price.
    if (chart->m_bCursorMode && chart->GetCursorIndex() >= 0) {
        UpdateTip(true, CPoint(chart->IndexToX(chart->GetCursorIndex()), chart->m_nCursorY), dc);
        return;
    }
    const CPoint pt = m_ptFollowed;
    UpdateTip(OverPlot(pt), pt, dc);
}

void PicTipOverlay::OnCursorMoved() {
    ChartOverlay* chart = Chart();
    if (!chart || !chart->m_bCursorMode || chart->GetCursorIndex() < 0) return;
    // Whatever a mouse move of this change asked for, the cursor's labels are the last word.
    m_bMousePending = false;
    const CPoint pt(chart->IndexToX(chart->GetCursorIndex()), chart->m_nCursorY);
    UpdateTip(true, pt);
    CollectTips(pt);
}

void PicTipOverlay::CollectTips(CPoint pt) {
    CTipMulti* tip = GetTipMulti(AfxGetMainWnd() != nullptr);
    ChartOverlay* chart = Chart();
    if (!tip || !tip->m_hWnd || !chart) return;
    tip->m_pending.clear();
    int added = 0;
    for (const auto& pane : chart->m_aPanes)
        if (pane->m_bVisible && pane->Prop().HitTest(pt) > 0) {
            added = GetPaneTipText(*chart, pane->m_nIndex, tip->m_pending, pt);
            break;
        }
    tip->ShowTip(m_pOwner, added != 0, false);
}

// ---- what a pane says ----

int GetPaneTipText(const ChartOverlay& chart, int paneIndex, CTipArray& tips, CPoint pt) {
    if (paneIndex < 0 || paneIndex >= chart.GetPaneCount()) return 0;
    // The pane says what lies under the point: flag texts, ex-rights marks, trade marks.
    std::vector<std::string> lines;
    const int added = chart.m_aPanes[static_cast<size_t>(paneIndex)]->Prop().GetTipText(lines, pt);
    for (const std::string& line : lines) tips.AddTipLine(line);
    return added;
}

}  // namespace chart
