/*
 * Handles the chart's mouse, keyboard, typed-text, menu-command and command-state messages through
 * three overlay actions. Each action reaches its ChartOverlay by dynamic_cast and returns 1 when
 * it takes a message. A split-bar drag spans all three. Action 1 starts it on button down and
 * action 2 tracks it on mouse moves. Action 3 shows the split cursor, and action 1 ends the drag
 * on button up by moving the border between the two panes. Action 3 also moves the cursor line
 * with the mouse and sets hover bit 1, which action 1's hover handler reads to redraw the pane
 * titles. Modal dialogs pass through an observer hook before they run.
 */
#include "chart/ChartActions.h"

#include <algorithm>

#include "chart/ChartOverlay.h"
#include "chart/ChartPic.h"
#include "chart/DlgMostUsedPeriod.h"
#include "chart/IndicatorBar.h"
#include "chart/KlineChartWnd.h"
#include "chart/PriceRenderers.h"
#include "formula/YBIndClass.h"
#include "formula_ui/DlgFormula.h"
#include "formula_ui/DlgFormulaParam.h"
#include "formula_ui/DlgMostUsedInd.h"
#include "foundation/Format.h"
#include "marketdata/DataCenter.h"
#include "platform/Input.h"
#include "platform/SkinMenu.h"
#include "ui/CommonResouce.h"
#include "ui/CommonVar.h"

namespace chart {

namespace {

// Windows virtual-key codes that OnKey compares against.
constexpr int kVkReturn = 0x0D, kVkEsc = 0x1B, kVkSpace = 0x20, kVkPgUp = 0x21, kVkPgDn = 0x22, kVkEnd = 0x23,
              kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;

CKlineChartWnd* Window(const ChartOverlay& c) { return c.GetOwner(); }

// The 线型 entry the chart's style reads as: a chart whose style was never chosen (0) draws
// candlesticks, so "k线" is its style and is checked.
int MenuKLineType(const ChartOverlay& c) { return c.m_nKLineType == 0 ? kKLineCandles : c.m_nKLineType; }

// The observer is a function-local static, so one set by SetChartDialogObserver stays for the
// whole process. It is empty until then.
ChartDialogObserver& DialogObserver() {
    static ChartDialogObserver observer;
    return observer;
}

LRESULT RunModal(CDlgTemplate& dialog) {
    // Lets the observer see each dialog before it runs modally; with no observer set, the dialog
    // only runs.
    if (DialogObserver()) DialogObserver()(dialog);
    return dialog.DoModal();
}

// The selected pane, the first when none is selected; null without panes.
ChartPic* SelectedOrFirstPane(ChartOverlay& c) {
    if (c.m_aPanes.empty()) return nullptr;
    // An out-of-range or negative selection (-1 when none is chosen) falls back to the first pane.
    if (c.m_nSelectedPane >= 0 && c.m_nSelectedPane < c.GetPaneCount())
        return c.m_aPanes[static_cast<size_t>(c.m_nSelectedPane)].get();
    return c.m_aPanes.front().get();
}

// Binds the catalogue's current entry of the pane's indicator again and computes it over
// the loaded bars (after the formula or the parameters changed).
void Recompute(ChartOverlay& c, ChartPicProp& p) {
    // Binding by name again picks up the catalogue's current entry. The result rows are resized to
    // the loaded bars before the calculation runs.
    p.BindIndicatorByName(p.m_strIndicatorName);
    p.SetIndicatorPeriod(c.GetDataType(), c.GetPeriod());
    p.ResizeResults();
    const IBarSource* bars = c.GetBars();
    // The axis width is refitted only when the calculation reports that it computed.
    if (bars && p.CalcIndicator(bars->GetFirst(), bars->GetLast())) c.FitAxisWidth();
}

// The row that ValueToY gives for the bar's close in pane 0. A bar outside [GetFirst, GetLast), or
// a chart without bars, keeps the cursor's current row.
int CloseY(ChartOverlay& c, int32_t bar) {
    const IBarSource* bars = c.GetBars();
    if (!bars || bar < bars->GetFirst() || bar >= bars->GetLast()) return c.m_nCursorY;
    return c.ValueToY(0, std::string(), bars->GetClose(bar));
}

void Repaint(ChartOverlay& c) {
    if (CKlineChartWnd* w = Window(c)) w->Repaint(false);
}

void RedrawTitles(ChartOverlay& c) {
    // Titles are drawn at once into a client DC instead of waiting for a repaint, and only while
    // the window exists.
    if (c.m_pWindow && c.m_pWindow->m_hWnd) {
        CClientDC dc(c.m_pWindow);
        c.DrawPaneTitles(&dc);
    }
}

// The pane menu: the formula editor and the parameters of the pane's indicator, and the
// most-used indicators. The pane becomes the selected one first, so the commands work on
// it; the chosen command comes back to the chart as WM_COMMAND.
void ShowPaneMenu(ChartOverlay& c, ChartPic& pane, CPoint client) {
    CKlineChartWnd* wnd = Window(c);
    if (!wnd || !wnd->m_hWnd) return;
    // Selecting the pane first makes the formula and parameter commands, which work on the
    // selected pane, act on this one.
    c.m_nSelectedPane = pane.m_nIndex;
    RedrawTitles(c);
    CSkinMenu menu;
    if (!menu.CreatePopupMenu()) return;
    // The formula and parameter entries are greyed when the pane has no indicator; the most-used
    // entry is always enabled.
    const UINT withIndicator = pane.Prop().m_pIndicator ? MF_STRING : MF_STRING | MF_GRAYED;
    menu.AppendMenu(withIndicator, kCmdFormula, kPaneMenuFormula);
    menu.AppendMenu(withIndicator, kCmdIndicatorParams, kPaneMenuParams);
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, kCmdMostUsedInd, kPaneMenuMostUsed);
    // TrackPopupMenu takes screen coordinates, so the client point is converted first.
    wnd->ClientToScreen(&client);
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, client.x, client.y, wnd);
}

// The visible pane under pt whose hit code passes want; null when none.
ChartPic* PaneAt(ChartOverlay& c, CPoint pt, bool (*want)(const ChartPicProp&, CPoint)) {
    // Panes are tried in order, so the first visible one that matches wins where panes overlap.
    for (const auto& pane : c.m_aPanes)
        if (pane->m_bVisible && want(pane->Prop(), pt)) return pane.get();
    return nullptr;
}

}  // namespace

void SetChartDialogObserver(ChartDialogObserver observer) { DialogObserver() = std::move(observer); }

// Maps a typed period code to a data type and period. "05" toggles between the intraday chart and
// 1-day bars. "08" steps to the next longer period. Every other code comes from the table.
bool TypedCodeToPeriod(const std::string& text, int16_t dataType, int16_t period, int16_t minuteCount,
                       int16_t& t, int16_t& p) {
    if (text == "05") {
        // A day chart goes to intraday; any other data type goes to 1-day bars.
        if (dataType == kTypeDay)
            t = kTypeIntraday, p = 0;
        else
            t = kTypeDay, p = 1;
        return true;
    }
    if (text == "08") {
        // The default of 1-day bars covers intraday charts and day periods outside 1..6, such as
        // the n-day period -1.
        t = kTypeDay, p = 1;
        // Day periods 1 to 5 step up by one. Period 6 wraps to 1-minute bars.
        if (dataType == kTypeDay && period >= 1 && period <= 5) {
            p = static_cast<int16_t>(period + 1);
        } else if (dataType == kTypeDay && period == 6) {
            t = kTypeMinute, p = 1;
        } else if (dataType == kTypeMinute) {
            t = kTypeMinute;
            // Minute periods round up to the next of 5, 15, 30 and 60, and from 60 they go to
            // 1-day bars. For example, a 5-minute chart becomes 15 and a 10-minute chart also
            // becomes 15.
            if (period <= 4)
                p = 5;
            else if (period <= 14)
                p = 15;
            else if (period <= 29)
                p = 30;
            else if (period <= 59)
                p = 60;
            else
                t = kTypeDay, p = 1;
        }
        return true;
    }
    const TypedPeriodCode* code = FindTypedPeriodCode(text);
    // An unknown code returns false and leaves t and p untouched.
    if (!code) return false;
    t = code->dataType, p = code->period;
    // A chart's minute period is always a count of minutes; only the n-day period stays -1.
    if (t == kTypeMinute && p == -1) p = minuteCount;
    return true;
}

int32_t ZoomedCount(int32_t visible, bool zoomIn, int steps, int32_t barCount) {
    const int32_t before = visible;
    if (zoomIn) {
        // Each step keeps two thirds of the count, stopping once it is below 26. For example, 60
        // becomes 40, then 26, then 17, and further steps leave 17.
        for (int k = 0; k < steps && visible >= 26; ++k) visible = static_cast<int32_t>(2LL * visible / 3);
        return visible;
    }
    // Zooming out is capped at 110% of the bar count. For example, with 100 bars, 40 grows to 60,
    // then 90, then 135, which is cut to 110.
    const int32_t cap = static_cast<int32_t>(static_cast<int64_t>(barCount) * 11 / 10);
    for (int k = 0; k < steps; ++k) {
        visible = static_cast<int32_t>(3LL * visible / 2);
        if (visible > cap) {
            visible = cap;
            break;
        }
    }
    // Zooming out never returns fewer bars than before, even when the visible count already
    // exceeds the cap.
    return std::max(visible, before);
}

// ---- action 1 ----

ChartOverlay* ChartOverlayAction1::Chart() const { return dynamic_cast<ChartOverlay*>(m_pOverlay); }

namespace {
// The keyboard moved the cursor: the hover labels go to it. The value panel says so too when
// its figures change, but a cursor back on the bar the panel already shows changes none.
void TellCursorMoved(ChartOverlay& c) {
    // Only a chart with a live window gets the message.
    if (CKlineChartWnd* wnd = c.GetOwner(); wnd && wnd->m_hWnd) wnd->OnUserMessage(kMsgCursorMoved, 0, 0);
}
}  // namespace

void ChartOverlayAction1::EnterCursorAt(ChartOverlay& c, int32_t bar) {
    // Cursor mode comes on before the move, so MoveCursor places a visible cursor on the bar's
    // close.
    c.m_bCursorMode = 1;
    c.MoveCursor(bar, CloseY(c, bar));
    RedrawTitles(c);
    TellCursorMoved(c);
}

int ChartOverlayAction1::OnMsg(int type, OverlayMsgArgs& args) {
    ChartOverlay* chart = Chart();
    if (!chart) return 0;
    ChartOverlay& c = *chart;
    CKlineChartWnd* wnd = Window(c);
    switch (type) {
    case kMsgLButtonDown:
        // A press on any split bar starts its drag, and the message is taken. Elsewhere the press
        // is left to other actions.
        for (size_t k = 0; k < c.m_aSplitBars.size(); ++k)
            if (c.m_aSplitBars[k].HitTest(args.x, args.y)) {
                // m_nDragSplit stays set until button up; action 2 tracks the drag while it is in
                // range.
                c.m_nDragSplit = static_cast<int>(k);
                if (wnd && wnd->m_hWnd) c.m_aSplitBars[k].BeginDrag(wnd, args.x, args.y);
                // A split drag state of 0 means a drag is under way; button up sets it back to 1.
                if (wnd) wnd->m_nSplitDragState = 0;
                return 1;
            }
        return 0;
    case kMsgLButtonUp: {
        // Without a drag in progress, a button up can only open a title's indicator menu.
        if (c.m_nDragSplit < 0 || c.m_nDragSplit >= static_cast<int>(c.m_aSplitBars.size())) {
            // A click on the title's indicator name drops its menu down under the name.
            ChartPic* pane = PaneAt(c, CPoint(args.x, args.y), [](const ChartPicProp& p, CPoint pt) {
                return !p.m_rcTitleName.IsRectEmpty() && p.m_rcTitleName.PtInRect(pt) != 0;
            });
            if (!pane) return 0;
            const CRect name = pane->Prop().m_rcTitleName;
            // The menu drops down from the name's bottom-left corner.
            ShowPaneMenu(c, *pane, CPoint(name.left, name.bottom));
            return 1;
        }
        CSplitBar& bar = c.m_aSplitBars[static_cast<size_t>(c.m_nDragSplit)];
        if (bar.IsDragging() && wnd) bar.EndDrag(wnd);
        if (wnd) wnd->m_nSplitDragState = 1;
        // m_nSpare holds the index of the pane above the bar; the pane below is the next one.
        const int upper = bar.m_nSpare;
        if (upper >= 0 && upper + 1 < c.GetPaneCount()) {
            ChartPicProp& a = c.m_aPanes[static_cast<size_t>(upper)]->Prop();
            ChartPicProp& b = c.m_aPanes[static_cast<size_t>(upper) + 1]->Prop();
            // The border is clamped so that each of the two panes keeps at least 11 rows. For
            // example, with the upper top at 100, the lower bottom at 300 and a drop at 105, the
            // border goes to 111.
            const int y = std::clamp(args.y, a.m_rcPane.top + 11, b.m_rcPane.bottom - 11);
            // Two panes together shorter than 22 rows keep their sizes.
            if (a.m_rcPane.top + 11 <= b.m_rcPane.bottom - 11) {
                a.m_rcPane.bottom = y;
                b.m_rcPane.top = y;
                a.Layout();
                b.Layout();
                bar.m_nPos = y;
            }
        }
        // The drag ends whether or not the panes could be resized.
        c.m_nDragSplit = -1;
        Repaint(c);
        return 1;
    }
    case kMsgMouseHover:
        // Bit 1 is set by action 3 when the mouse moved the cursor; the titles are redrawn to show
        // the new bar.
        if (c.m_nHoverFlags & 1) RedrawTitles(c);
        // Only minute and day charts clear the hover flags here.
        if (c.GetDataType() == kTypeMinute || c.GetDataType() == kTypeDay) c.m_nHoverFlags = 0;
        return 1;
    case kMsgMouseLeave:
        // Leaving the window clears every pane's hover code, not only the visible panes'.
        for (const auto& pane : c.m_aPanes) pane->Prop().m_nHover = 0;
        return 1;
    case kMsgLButtonDblClk: {
        // While a cursor stands, double clicks are taken and do nothing.
        if (c.GetCursorIndex() >= 0) return 1;
        for (const auto& pane : c.m_aPanes) {
            if (!pane->m_bVisible) continue;
            const int hit = pane->Prop().HitTest(CPoint(args.x, args.y));
            if (hit <= 0) continue;
            // Any hit selects the pane. Only a hit in the plot places the cursor; other hits go on
            // to later panes.
            c.m_nSelectedPane = pane->m_nIndex;
            if (hit != kHitPlot) continue;
            const int32_t bar = c.XToIndex(args.x);
            if (c.GetTimeScale().Shows(bar)) {
                const bool was = c.m_bCursorMode != 0;
                // Cursor mode comes on only when the move succeeded, and it is never turned off
                // here.
                if (c.MoveCursor(bar, args.y) && !was) c.m_bCursorMode = 1;
            }
            RedrawTitles(c);
            return 1;
        }
        return 0;
    }
    case kMsgRButtonUp: {
        // A right click anywhere a pane reports a hit opens its menu at the mouse.
        ChartPic* pane = PaneAt(c, CPoint(args.x, args.y),
                                [](const ChartPicProp& p, CPoint pt) { return p.HitTest(pt) > 0; });
        if (!pane) return 0;
        ShowPaneMenu(c, *pane, CPoint(args.x, args.y));
        return 1;
    }
    case kMsgKeyDown: return OnKey(c, args);
    case kMsgTypedText: return OnText(c, args);
    case kMsgCommand: return OnCommand(c, args);
    case kMsgUserMessage: return OnUser(c, args);
    default: return 0;
    }
}

int ChartOverlayAction1::OnKey(ChartOverlay& c, OverlayMsgArgs& args) {
    const int key = args.key;
    // The repeat count is taken as at least 1.
    const int count = std::max(1, args.count);
    const IBarSource* bars = c.GetBars();
    // n is the bars' GetLast, or 0 without bars. It caps panning and zooming.
    const int32_t n = bars ? bars->GetLast() : 0;
    auto claim = [&] {
        args.result = 1;
        return 1;
    };
    if ((key == kVkUp || key == kVkDown) && c.GetOwner()) {
        auto tools = c.GetOwner()->GetDrawToolOverlay();
        // Drawing-tool modes above 4 take up and down to snap the pointer instead of zooming.
        if (tools && tools->GetMode() > 4) {
            c.SnapPointer(key == kVkUp);
            return claim();
        }
    }
    // Ctrl with the navigation keys pans the view when pan keys are enabled. PgUp and PgDn move by
    // whole screens; for example, with 50 visible bars ending at 200, PgUp ends the view at 150
    // and starts it at 100.
    if ((args.modifiers & kModCtrl) && m_bPanKeys &&
        (key == kVkPgUp || key == kVkPgDn || key == kVkEnd || key == kVkHome || key == kVkLeft ||
         key == kVkRight)) {
        if (n > 0) {
            const int32_t v = c.GetVisibleCount(), e = c.GetEndIndex();
            int32_t end = e, start = c.GetStartIndex();
            switch (key) {
            case kVkPgUp: end = e - v * count; start = std::max(0, end - v); break;
            case kVkPgDn: end = e + v * count; break;
            case kVkHome: start = 0; end = v; break;
            case kVkLeft: end = e - count; start = std::max(0, end - v); break;
            case kVkRight: end = e + count; break;
            case kVkEnd: end = n; break;
            default: break;
            }
            TimeScale& scale = c.GetTimeScale();
            const int32_t cursor = scale.GetCursor();
            // The cursor is taken off while the range changes, then restored and clamped into the
            // new range.
            scale.SetCursor(-1);
            scale.SetStart(start);
            // The end is kept between one screen (or all bars when fewer) and the last bar, so the
            // view never runs past the data.
            scale.SetEnd(std::clamp(end, std::min(v, n), n));
            c.Layout();
            scale.SetCursor(cursor);
            scale.ClampCursor();
            c.RecalcPanes();
            // A cursor moved into the range stands on its bar's close, as a stepped one does.
            if (c.m_bCursorMode && c.GetCursorIndex() != cursor)
                c.m_nCursorY = CloseY(c, c.GetCursorIndex());
            Repaint(c);
        }
        // The keys are taken even when there are no bars to pan.
        return claim();
    }
    if (key == kVkSpace) {
        // Each press toggles the MA lines, so an even repeat count leaves them as they were.
        if (count % 2 == 1) {
            c.m_flags.drawMA = !c.m_flags.drawMA;
            // The first pane's range is recomputed because the MA lines are added to it or taken
            // out of it.
            if (!c.m_aPanes.empty()) c.m_aPanes.front()->Prop().CalcRange();
            Repaint(c);
        }
        return claim();
    }
    if ((key == kVkPgUp || key == kVkPgDn) && m_bSecurityStep && c.GetOwner()) {
        CKlineChartWnd* wnd = c.GetOwner();
        // The window's own group; without one, the quote list of its workspace in the
        // list's order, whose selection then follows the chart.
        CElementWnd* list = wnd->FindSecurityList();
        CGroup listed;
        const CGroup* group = &wnd->m_group;
        // The group is copied into listed, which must outlive the loop below.
        if (group->m_members.empty() && list && list->GetListedGroup(listed)) group = &listed;
        if (!group->m_members.empty()) {
            const CIndSecuCode now = wnd->GetDataLayer() ? wnd->GetDataLayer()->GetCode() : wnd->m_code;
            CIndSecuCode code = now;
            // Steps one member per repeat. A code the group does not hold ends the stepping at the
            // last member reached.
            for (int k = 0; k < count; ++k) {
                const CIndSecuCode next = key == kVkPgUp ? group->GetPrevCode(code) : group->GetNextCode(code);
                if (next.m_strCode.empty()) break;  // not a member: stay
                code = next;
            }
            // The security is switched only when the market or code differs, and the list then
            // selects it too.
            if (code.m_nMarket != now.m_nMarket || CompareSecuCode(code, now) != 0) {
                wnd->SetSecurity(code, nullptr);
                if (list) list->ShowWorkspaceSecurity(code);
                Repaint(c);
            }
            // The keys are taken whenever there is a group, even if the security stays. Without a
            // group, PgUp and PgDn fall through.
            return claim();
        }
    }
    if (key == kVkUp || key == kVkDown) {
        PicDataLayer* layer = c.GetDataLayer();
        // A layer with an owner, a non-empty range, and an end that matches the loaded bars takes
        // up and down itself, with the direction and repeat count.
        if (layer && layer->GetOwner() && layer->GetEnd() > layer->GetBegin() &&
            c.GetBars() && c.GetBars()->GetLast() == layer->GetEnd()) {
            layer->OnDataChanged(key == kVkUp, count);
        } else {
            const int32_t before = c.GetVisibleCount();
            const int32_t v = ZoomedCount(before, key == kVkUp, count, n);
            // Layout and panes are redone only when the zoom changed the count.
            if (v != before) {
                c.SetVisibleCount(v);
                c.RelayoutKeepCursor();
                c.RecalcPanes();
                Repaint(c);
            }
        }
        return claim();
    }
    if (c.m_bCursorMode) {
        if (key == kVkEsc) {
            c.ExitCursorMode(true);
            return claim();
        }
        // Return on a day bar opens that day's intraday chart; the layer knows which
        // charts have one (day bars of period 1).
        if (key == kVkReturn) {
            PicDataLayer* layer = c.GetDataLayer();
            const int32_t cursor = c.GetCursorIndex();
            // A layer that shows no popup leaves Return untaken.
            if (layer && cursor >= 0 && layer->ShowIntradayPopup(cursor)) return claim();
            return 0;
        }
        // In cursor mode, only these four keys move the cursor; the others are left to other
        // handlers.
        if (key != kVkLeft && key != kVkRight && key != kVkHome && key != kVkEnd) return 0;
        int32_t cursor = c.GetCursorIndex();
        bool scrolled = false;
        const int32_t oldEnd = c.GetEndIndex();
        // Left and right repeat once per count; Home and End act once.
        for (int k = 0; k < (key == kVkLeft || key == kVkRight ? count : 1); ++k) {
            if (key == kVkLeft) {
                // At the view's first bar, Left scrolls one bar back, unless the data begins
                // there. A cursor of -1 starts at the last visible bar.
                if (cursor >= 0 && c.GetStartIndex() >= cursor) {
                    if (c.GetDataBegin() >= c.GetStartIndex()) break;
                    c.GetTimeScale().Shift(-1);
                    scrolled = true;
                }
                cursor = cursor < 0 ? c.GetEndIndex() - 1 : std::max(cursor - 1, 0);
            } else if (key == kVkRight) {
                // At the view's last bar, Right scrolls one bar forward. At the end of the data it
                // stays on the last visible bar.
                if (cursor < 0 || cursor >= c.GetEndIndex() - 1) {
                    if (c.GetEndIndex() >= c.GetDataEnd()) {
                        cursor = c.GetEndIndex() - 1;
                        break;
                    }
                    c.GetTimeScale().Shift(1);
                    scrolled = true;
                }
                cursor = cursor < 0 ? c.GetEndIndex() - 1 : cursor + 1;
            } else if (key == kVkHome) {
                cursor = c.GetStartIndex();
            } else {
                cursor = c.GetEndIndex() - 1;
            }
        }
        // Without scrolling, only the cursor moves. After scrolling, the layout is redone and the
        // cursor is clamped into the visible bars on its close's row.
        if (!scrolled) {
            c.MoveCursor(cursor, CloseY(c, cursor));
            RedrawTitles(c);
            TellCursorMoved(c);
        } else {
            c.SetCursorIndex(cursor);
            c.RelayoutKeepCursor();
            // Panes are recomputed only when the view's end moved.
            if (c.GetEndIndex() != oldEnd) c.RecalcPanes();
            const int32_t start = c.GetStartIndex();
            c.SetCursorIndex(std::clamp(cursor, start, std::max(start, c.GetEndIndex() - 1)));
            c.m_nCursorY = CloseY(c, c.GetCursorIndex());
            Repaint(c);
        }
        return claim();
    }
    if (key == kVkLeft) {
        // Left outside cursor mode enters it at the last visible bar, clamped into the loaded
        // bars. For example, a view ending at 200 over bars 0..150 starts at bar 149.
        int32_t bar = c.GetEndIndex() - 1;
        if (bars && bars->GetLast() > bars->GetFirst())
            bar = std::clamp(bar, bars->GetFirst(), bars->GetLast() - 1);
        EnterCursorAt(c, bar);
        return claim();
    }
    return 0;
}

int ChartOverlayAction1::OnText(ChartOverlay& c, OverlayMsgArgs& args) {
    CKlineChartWnd* wnd = c.GetOwner();
    // A chart with neither a data layer nor bars ignores typed text.
    if (!c.GetDataLayer() && !c.GetBars()) return 0;
    const std::string text = args.Text();
    if (args.value == 2) {
        if (c.m_aPanes.empty()) return 0;
        // A single letter picks a line style by its place in the list: K gives kCmdKLineFirst and
        // V gives kCmdKLineFirst + 5. Other single letters are not taken.
        if (text.size() == 1) {
            static const char letters[] = "KBPCTV";
            const char* at = std::char_traits<char>::find(letters, 6, text[0]);
            if (!at || !wnd) return 0;
            args.result = wnd->OnLayoutCommand(static_cast<UINT>(kCmdKLineFirst + (at - letters)), 0);
            return 1;
        }
        // Longer text is an indicator name for the selected pane; without a selected pane, nothing
        // is done.
        if (c.m_nSelectedPane < 0 || c.m_nSelectedPane >= c.GetPaneCount()) return 0;
        ChartPicProp& p = c.m_aPanes[static_cast<size_t>(c.m_nSelectedPane)]->Prop();
        p.BindIndicatorByName(text);
        p.SetIndicatorPeriod(c.GetDataType(), c.GetPeriod());
        p.ResizeResults();
        const IBarSource* bars = c.GetBars();
        if (bars && p.CalcIndicator(bars->GetFirst(), bars->GetLast())) c.FitAxisWidth();
        Repaint(c);
        args.result = 1;
        return 1;
    }
    if (args.value == 1) {
        int16_t t = 0, period = 0;
        // Unknown period codes are left untaken.
        if (!TypedCodeToPeriod(text, c.GetDataType(), c.GetPeriod(), GetCommonVar()->m_nMinuteCount, t, period))
            return 0;
        if (wnd) wnd->SetPeriod(t, period);
        args.result = 1;
        return 1;
    }
    return 0;
}

int ChartOverlayAction1::OnCommand(ChartOverlay& c, OverlayMsgArgs& args) {
    const int id = args.commandId;
    CKlineChartWnd* wnd = c.GetOwner();
    auto result = [&](int64_t r) {
        args.result = r;
        return 1;
    };
    if (id >= kCmdKLineFirst && id <= kCmdKLineFirst + 5) {
        const int style = id - 39940;
        // Choosing the style already shown (candlesticks for a chart whose style was never chosen)
        // answers 0 and repaints nothing.
        if (style == MenuKLineType(c)) return result(0);
        c.m_nKLineType = style;
        // The first pane's range is recomputed because a new style can change the values it spans.
        if (!c.m_aPanes.empty()) c.m_aPanes.front()->Prop().CalcRange();
        Repaint(c);
        return result(1);
    }
    if (id == kCmdMostUsedInd) {
        CDlgMostUsedInd dlg(wnd);
        RunModal(dlg);
        return result(1);
    }
    if (id == kCmdFormula) {
        // The editor opens with the selected pane's own indicator (MA for a pane without
        // one); after OK the panes showing it compute again from the kept formula.
        CYBIndClass* catalogue = GetYBIndClass();
        ChartPic* pane = SelectedOrFirstPane(c);
        int at = pane ? catalogue->Find(pane->Prop().m_strIndicatorName) : -1;
        if (at < 0) at = catalogue->Find(std::string("MA"));
        CDlgFormula dlg(wnd);
        if (at >= 0) dlg.m_indicator = catalogue->GetAt(at);
        ChartOverlay* chart = &c;
        // The callback keeps raw pointers to the chart and the window, so it must only run while
        // the dialog does.
        dlg.m_onSaved = [chart, wnd](const CKlineLight& saved) {
            for (const auto& p : chart->m_aPanes)
                if (p->Prop().m_strIndicatorName == saved.m_strName) Recompute(*chart, p->Prop());
            if (wnd) wnd->Repaint(false);
        };
        RunModal(dlg);
        return result(1);
    }
    if (id == kCmdIndicatorParams) {
        ChartPic* pane = SelectedOrFirstPane(c);
        // Without a pane or an indicator, the command is taken and nothing happens.
        if (!pane || !pane->Prop().m_pIndicator) return result(1);
        ChartPicProp& p = pane->Prop();
        CDlgFormulaParam dlg(wnd);
        dlg.m_params = p.m_pIndicator->m_aParams;
        if (RunModal(dlg) == IDOK) {
            CYBIndClass* catalogue = GetYBIndClass();
            const int at = catalogue->Find(p.m_strIndicatorName);
            // The catalogue entry is updated too, so panes that bind this indicator later get the
            // new parameters.
            if (at >= 0) {
                CKlineLight entry = catalogue->GetAt(at);
                entry.m_aParams = dlg.m_params;
                catalogue->Update(entry);
            }
            // The pane keeps its indicator and line settings; only the rows change.
            p.m_pIndicator->m_aParams = dlg.m_params;
            // The old rows are dropped so that the calculation does not keep results from the
            // previous parameters.
            p.InvalidateResults();
            const IBarSource* bars = c.GetBars();
            if (bars && p.CalcIndicator(bars->GetFirst(), bars->GetLast())) c.FitAxisWidth();
            if (wnd) wnd->Repaint(true);
        }
        return result(1);
    }
    // These ids are taken and do nothing.
    if (id == 39981 || id == 39982 || id == 39996 || id == 39997 || id == kCmdSettings) return result(1);
    if (id >= 39983 && id <= 39995) {
        int16_t t = 0, p = 0;
        CommandIdToPeriod(id, t, p);
        // 39994 uses the common minute count; 39995 gives day bars with period -1.
        if (id == 39994) t = kTypeMinute, p = GetCommonVar()->m_nMinuteCount;
        if (id == 39995) t = kTypeDay, p = -1;
        if (wnd) wnd->SetPeriod(t, p);
        return result(1);
    }
    if (id == kCmdMostUsedPeriod) {
        CDlgMostUsedPeriod dlg(wnd);
        if (RunModal(dlg) == IDOK) {
            std::vector<uint32_t>& list = GetDataCenter()->GetFreqPeriods();
            // The list is cleared first, so periods left unselected are dropped. Each selected bit
            // b appends keys[b] in bit order.
            list.clear();
            static const uint32_t keys[11] = {(1u << 16) | 4, (2u << 16) | 4,  (3u << 16) | 4,
                                              (4u << 16) | 4, (5u << 16) | 4,  (6u << 16) | 4,
                                              (1u << 16) | 3, (5u << 16) | 3,  (15u << 16) | 3,
                                              (30u << 16) | 3, (60u << 16) | 3};
            for (int b = 0; b < 11; ++b)
                if (dlg.m_nSelection & (1u << b)) list.push_back(keys[b]);
            if (wnd) {
                // The element bar is rebuilt from the new list, then the layout and a full repaint
                // follow.
                wnd->RecreateElementBar();
                wnd->RecalcLayout();
                wnd->Repaint(true);
            }
        }
        return result(1);
    }
    if (id >= kCmdIndicatorFirst && id <= kCmdIndicatorFirst + 11) {
        const std::vector<std::string> names = BarIndicatorNames();
        const size_t k = static_cast<size_t>(id - kCmdIndicatorFirst);
        // Buttons beyond the indicator names answer 0.
        if (k >= names.size()) return result(0);
        const std::string name = names[k];
        CYBIndClass* catalogue = GetYBIndClass();
        const int at = catalogue->Find(name);
        if (at < 0) return result(0);
        const bool mainInd = catalogue->GetAt(at).m_nMainChart != 0;
        ChartPic* target = nullptr;
        // A main-chart indicator goes to the first pane unless a lower pane is selected. Other
        // indicators go to a new pane while at most 3 exist; otherwise they replace the last
        // pane's indicator.
        if (!mainInd || c.m_nSelectedPane > 0) {
            target = c.GetPaneCount() <= 3 ? c.AddPane() : c.m_aPanes.back().get();
        } else if (!c.m_aPanes.empty()) {
            target = c.m_aPanes.front().get();
        }
        if (!target) return result(0);
        ChartPicProp& p = target->Prop();
        p.BindIndicatorByName(name);
        p.SetIndicatorPeriod(c.GetDataType(), c.GetPeriod());
        p.ResizeResults();
        if (const IBarSource* bars = c.GetBars()) p.CalcIndicator(bars->GetFirst(), bars->GetLast());
        if (wnd) wnd->Repaint(true);
        return result(1);
    }
    if (id >= kCmdRightsFirst && id <= kCmdRightsFirst + 2) {
        const uint8_t mode = static_cast<uint8_t>(id - kCmdRightsFirst);
        PicDataLayer* layer = c.GetDataLayer();
        // Choosing the adjustment mode already in use answers 0.
        if (layer && layer->GetAdjustMode() == mode) return result(0);
        if (wnd) wnd->SetRightsMode(mode);
        return result(1);
    }
    if (id >= kCmdAxisFirst && id <= kCmdAxisFirst + 4) {
        if (c.m_aPanes.empty()) return result(0);
        ChartPicProp& p = c.m_aPanes.front()->Prop();
        // The offset is the scale type, from kAxisNormal (0) to kAxisEqualRatio (4), and it always
        // applies to the first pane.
        const int16_t type = static_cast<int16_t>(id - kCmdAxisFirst);
        if (p.m_nAxisType != type) {
            p.SetAxisType(type);
            p.CalcRange();
            Repaint(c);
        }
        return result(1);
    }
    return 0;
}

int ChartOverlayAction1::OnUser(ChartOverlay& c, OverlayMsgArgs& args) {
    const uint32_t msg = args.message;
    const int id = static_cast<int>(args.wParam);
    // Releasing an indicator's button removes the pane showing it. On the main pane, the indicator
    // is unbound instead and the range is recomputed, so the main pane stays.
    if (msg == kMsgButtonReleased && id >= kCmdIndicatorFirst && id <= kCmdIndicatorFirst + 11) {
        const std::vector<std::string> names = BarIndicatorNames();
        const size_t k = static_cast<size_t>(id - kCmdIndicatorFirst);
        if (k >= names.size()) return 0;
        const int pane = c.FindPaneByName(names[k]);
        if (pane < 0) return 0;
        ChartPic& p = *c.m_aPanes[static_cast<size_t>(pane)];
        if (p.IsMainPane()) {
            p.Prop().BindIndicatorByName("");
            p.Prop().CalcRange();
        } else {
            c.RemovePane(pane);
        }
        Repaint(c);
        args.result = 1;
        return 1;
    }
    if (msg == kMsgCommandState) {
        auto answer = [&](bool on) {
            // A state of 3 marks the command as checked and 1 as unchecked; ids not listed answer
            // 0.
            args.result = on ? 3 : 1;
            return 1;
        };
        if (id >= kCmdPeriodFirst && id <= 39995) {
            int16_t t = 0, p = 0;
            CommandIdToPeriod(id, t, p);
            // As in OnCommand, 39995 is the n-day period -1.
            if (id == 39995) t = kTypeDay, p = -1;
            return answer(t == c.GetDataType() && p == c.GetPeriod());
        }
        if (id >= kCmdKLineFirst && id <= kCmdKLineFirst + 5) return answer(MenuKLineType(c) == id - 39940);
        if (id >= kCmdRightsFirst && id <= kCmdRightsFirst + 2) {
            PicDataLayer* layer = c.GetDataLayer();
            return answer(layer && layer->GetAdjustMode() == id - kCmdRightsFirst);
        }
        if (id >= kCmdAxisFirst && id <= kCmdAxisFirst + 4) {
            if (c.m_aPanes.empty()) {
                // Without panes, the axis commands read as unchecked.
                args.result = 1;
                return 1;
            }
            return answer(c.m_aPanes.front()->Prop().m_nAxisType == id - kCmdAxisFirst);
        }
        if (id >= kCmdIndicatorFirst && id <= kCmdIndicatorFirst + 11) {
            const std::vector<std::string> names = BarIndicatorNames();
            const size_t k = static_cast<size_t>(id - kCmdIndicatorFirst);
            return answer(k < names.size() && c.FindPaneByName(names[k]) >= 0);
        }
        return 0;
    }
    if (msg == kMsgValueBarShown) {
        // Cursor mode follows the value panel flag when the panel appears.
        c.m_bCursorMode = c.m_flags.valuePanel;
        return 1;
    }
    if (msg == kMsgValueBarHiding) {
        // The cursor leaves with the panel, without the redraw that Esc asks for.
        if (c.m_bCursorMode) c.ExitCursorMode(false);
        return 1;
    }
    return 0;
}

// ---- action 2 ----

int ChartOverlayAction2::OnMsg(int type, OverlayMsgArgs& args) {
    auto* c = dynamic_cast<ChartOverlay*>(m_pOverlay);
    if (!c) return 0;
    if (type == kMsgLButtonUp) {
        // Every visible pane that is hit is tried with no break, so the last one in order becomes
        // selected.
        for (const auto& pane : c->m_aPanes)
            if (pane->m_bVisible && pane->Prop().HitTest(CPoint(args.x, args.y)) > 0)
                c->m_nSelectedPane = pane->m_nIndex;
        return 1;
    }
    // Only a drag started by action 1 is tracked.
    if (type == kMsgMouseMove && c->m_nDragSplit >= 0 &&
        c->m_nDragSplit < static_cast<int>(c->m_aSplitBars.size())) {
        CSplitBar& bar = c->m_aSplitBars[static_cast<size_t>(c->m_nDragSplit)];
        if (bar.IsDragging()) bar.Track(args.x, args.y);
        return 1;
    }
    return 0;
}

// ---- action 3 ----

HCURSOR ChartOverlayAction3::ChooseCursor(ChartOverlay& c, CPoint pt, bool& claim) const {
    claim = false;
    CRect band = c.m_rcTimeBand;
    // The time band is shrunk by one pixel on each side, so its border does not take the cursor.
    band.DeflateRect(1, 1);
    const int16_t type = c.GetDataType();
    if (m_bTimeBandCursor && !band.IsRectEmpty() && band.PtInRect(pt)) {
        claim = true;
        // Intraday charts claim the band but return null, which leaves the arrow.
        if (type == kTypeIntraday || type == kTypeHistoryIntraday) return nullptr;
        return GetCommonResouce()->GetCursorOrArrow(CommonResouce::kCursorTimePan);
    }
    for (const CSplitBar& bar : c.m_aSplitBars)
        if (bar.HitTest(pt.x, pt.y)) {
            claim = true;
            return bar.GetCursor();
        }
    return nullptr;
}

int ChartOverlayAction3::OnMsg(int type, OverlayMsgArgs& args) {
    auto* c = dynamic_cast<ChartOverlay*>(m_pOverlay);
    if (!c || type != kMsgMouseMove) return 0;
    const CPoint pt(args.x, args.y);
    bool claim = false;
    HCURSOR cursor = ChooseCursor(*c, pt, claim);
    // A claimed cursor is set and the move is taken, which skips the hover and cursor updates
    // below.
    if (claim) {
        ::SetCursor(cursor ? cursor : GetCommonResouce()->GetCursorOrArrow(CommonResouce::kCursorArrow));
        m_hLastCursor = cursor;
        return 1;
    }
    bool hoverChanged = false;
    bool plotHit = false;
    for (const auto& pane : c->m_aPanes) {
        if (!pane->m_bVisible) continue;
        const int hit = pane->Prop().HitTest(pt);
        // Each visible pane's hover code is updated to the current hit.
        if (hit != pane->Prop().m_nHover) hoverChanged = true;
        pane->Prop().m_nHover = hit;
        plotHit |= hit == kHitPlot;
    }
    // Over a plot the drawing tools choose (placing, erasing, moving a tool).
    if (plotHit && c->GetOwner())
        if (auto tools = c->GetOwner()->GetDrawToolOverlay()) cursor = tools->GetCursor(pt);
    // In cursor mode, unless it is locked, the cursor follows the mouse over a plot. It moves only
    // when the bar or the row changed.
    if (plotHit && c->m_bCursorMode && !c->m_flags.cursorLock) {
        const int32_t bar = c->XToIndex(args.x);
        if (c->GetTimeScale().Shows(bar) &&
            (bar != c->GetCursorIndex() || args.y != c->m_nCursorY)) {
            c->MoveCursor(bar, args.y);
            // Bit 1 asks action 1's hover handler to redraw the titles.
            c->m_nHoverFlags |= 1;
            RedrawTitles(*c);
        }
    }
    c->m_bPointerMoved = 0;
    // Minute and day charts record the mouse position and set hover bit 2.
    if (c->GetDataType() == kTypeMinute || c->GetDataType() == kTypeDay) {
        c->m_nHoverFlags |= 2;
        c->m_nLastMouseX = args.x;
        c->m_nLastMouseY = args.y;
    }
    m_hLastCursor = cursor;
    ::SetCursor(cursor ? cursor : GetCommonResouce()->GetCursorOrArrow(CommonResouce::kCursorArrow));
    (void)hoverChanged;
    // Returns 0 so that other actions still receive the move.
    return 0;
}

}  // namespace chart
