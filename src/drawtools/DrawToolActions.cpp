/*
 * Handles the drawing-tool overlay's messages in four action objects. They share a DrawToolOverlay
 * through m_pOverlay and the global ToolSettings. Action1 takes commands, toolbar state queries
 * and releases, keys, double-clicks, right-button releases and eraser presses. Action2 starts a
 * placement or a drag on a press, and on release keeps, selects and saves the tool or drops it.
 * Action3 feeds pointer moves to the tool being placed, including panning, or to the selection
 * editor; Action4 shows the eraser cursor. o.m_pPlacing holds the tool from press to release, or
 * across clicks for multi-click tools, and o.m_nActive its number. m_editor holds the selected
 * tool's dragged part.
 */
#include "drawtools/DrawToolActions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "drawtools/TextTools.h"
#include "drawtools/ToolCatalogue.h"
#include "drawtools/ToolSettings.h"
#include "drawtools/TriangleLines.h"
#include "platform/Gdi.h"
#include "platform/Wnd.h"
#include "ui/CommonResouce.h"
#include "ui/CommonVar.h"

namespace {

constexpr int kPanCommand = 45601;
constexpr int kEraserCommand = 50104;
constexpr int kLineSettingsCommand = 50116;
constexpr uint32_t kCommandStateQuery = 0x8068;
constexpr uint32_t kButtonReleased = 0x465;
constexpr int kKeyEscape = 27;
constexpr int kKeyF5 = 116;
constexpr int kKeyDelete = 46;

bool DragFlag() {
    return GetCommonVar()->m_nDragFlag != 0;
}

bool IsToolCommand(int64_t command) {
    return command >= kFirstToolCommand && command <= kLastToolCommand;
}

// Modes 5 through 64 count as plain tool modes; Escape and a button release act only on these.
bool ModeIsPlainTool(int mode) {
    return mode >= 5 && mode <= 64;
}

// The selection editor forgets its target.
void Deselect(DrawToolOverlay& o) {
    o.m_editor.m_pTarget = nullptr;
    o.m_editor.m_nPart = 0;
    o.m_editor.m_nDragActive = 0;
}

// The toolbar is touched only while it is visible.
void ReleaseButton(DrawToolOverlay& o, int command) {
    if (o.Host()->IsToolBarVisible()) o.Host()->ReleaseToolButton(command);
}

// Paints on the chart window at once (handles, the grab flash); nothing without a window.
template <class F>
void WithClientDC(DrawToolOverlay& o, F&& f) {
    // Without a window or its handle, f is never called.
    CWnd* wnd = o.Window();
    if (!wnd || !wnd->GetSafeHwnd()) return;
    CClientDC dc(wnd);
    f(&dc);
}

// The screen point a text tool's dialog hangs from: anchor 2 plus 100 pixels down, kept
// on the screen.
CPoint TextDialogAnchor(DrawToolOverlay& o, const CTextAssistor& tool) {
    // The dialog hangs 100 pixels below anchor 2. It is then pulled back so a 370 by 170 box stays
    // 4 pixels inside the screen: on a screen 1920 wide, x 1600 becomes 1546.
    CPoint p = o.Host()->ClientToScreen(CPoint(tool.x2, tool.y2 + 100));
    const CSize screen = o.Host()->ScreenSize();
    if (p.x + 370 > screen.cx - 4) p.x = screen.cx - 374;
    if (p.y + 170 > screen.cy - 4) p.y = screen.cy - 174;
    return p;
}

}  // namespace

TextToolEdit TextEditOf(const CTextAssistor& tool) {
    TextToolEdit edit;
    // The default text goes in as the hint, not the text. A blank OK therefore gives back an empty
    // text, which ApplyTextEdit turns back into the default.
    if (tool.m_strText == CTextAssistor::kDefaultText)
        edit.hint = tool.m_strText;
    else
        edit.text = tool.m_strText;
    edit.fontHeight = tool.m_nFontHeight;
    edit.face = tool.GetLogFont().lfFaceName;
    edit.weight = tool.GetLogFont().lfWeight;
    edit.italic = tool.GetLogFont().lfItalic != 0;
    edit.textColor = tool.m_color;
    edit.backColor = tool.m_colorBK;
    return edit;
}

void ApplyTextEdit(CTextAssistor& tool, const TextToolEdit& edit) {
    tool.m_strText = edit.text.empty() ? std::string(CTextAssistor::kDefaultText) : edit.text;
    tool.m_color = edit.textColor;
    tool.m_colorBK = edit.backColor;
    // The font is the dialog's: its LOGFONT height is the negative pixel size, so the note
    // is drawn as large as the dialog showed it (a positive height would be the cell's, a
    // fifth smaller).
    tool.SetFont(-std::abs(edit.fontHeight), edit.face, edit.weight, edit.italic);
}

std::shared_ptr<CRecRgnLines> CreateToolForNumber(DrawToolOverlay& o, int number) {
    // May return null, and OnPress checks for that. A pan tool records the first visible bar so
    // its moves are measured from it.
    std::shared_ptr<CRecRgnLines> tool = CreateToolByNumber(number, ModeVariant(o.m_nMode));
    if (auto* pan = dynamic_cast<CHorizontalMoveAssistor*>(tool.get()))
        pan->m_nStartIndex = o.Chart()->GetFirstVisibleIndex();
    return tool;
}

// ---- Action1: commands, button states, keys, double-click, right button, eraser ----

bool DrawToolOverlayAction1::PlacingFoldLine() const {
    // The fold line is recognised by its type name.
    return m_pOverlay->m_pPlacing &&
           std::strcmp(m_pOverlay->m_pPlacing->GetTypeName(), "FoldLineTool") == 0 &&
           !m_pOverlay->m_pPlacing->IsComplete();
}

void DrawToolOverlayAction1::FinishFoldLine() {
    DrawToolOverlay& o = *m_pOverlay;
    std::shared_ptr<CRecRgnLines> tool = o.m_pPlacing;
    // The polyline is finished before the release reaches the tool.
    if (auto* fold = dynamic_cast<CPolygonLines*>(tool.get())) fold->FinishPolyline();
    tool->OnMouseUp(o.Window());
    o.m_pPlacing.reset();
    auto* fold = dynamic_cast<CPolygonLines*>(tool.get());
    if (fold && (fold->m_items.empty() || !fold->IsBigEnough())) {
        // Nothing was fixed yet, or all its points lie on one spot: nothing to keep.
        o.RemoveTool(tool.get());
    } else {
        // A multi-point tool can already be listed since its first point, so it is added only
        // once.
        if (!o.Contains(tool.get())) o.AddTool(tool);
        o.Select(tool.get());
    }
    // Saved in both branches: a removal changes the stored tools too.
    o.SaveTools();
    o.m_nMode = kModeSelect;
    o.Repaint();
}

void DrawToolOverlayAction1::EditText(CTextAssistor* tool) {
    DrawToolOverlay& o = *m_pOverlay;
    TextToolEdit edit = TextEditOf(*tool);
    // Refreshes the tool's pixel anchors from its data before x2 and y2 are read. Unlike a new
    // note's anchor, this one is not clamped to the screen.
    tool->DataToPixels(0);
    edit.anchor = o.Host()->ClientToScreen(CPoint(tool->x2, tool->y2 + 100));
    // On cancel, nothing is changed or saved.
    if (!o.Host()->RunTextDialog(edit)) return;
    ApplyTextEdit(*tool, edit);
    o.SaveTools();
    o.Repaint();
}

int DrawToolOverlayAction1::OnMsg(int type, DrawMsg& block) {
    DrawToolOverlay& o = *m_pOverlay;
    ToolSettings& s = GetToolSettings();
    switch (type) {
    case DrawToolOverlay::kPress: {
        if (!s.eraser) {
            // A left press while the drag of a placed tool is still recorded: that drag's
            // release never reached the tools (let go outside the window, or taken by
            // another window). The drag is over where it stands; this press is a new one and
            // grabs by its own hit test, so a press on a pitchfork's lines moves the whole
            // pitchfork even when the last drag held one of its handles.
            if (o.Selected() && o.m_editor.m_nPart >= 1 && DragFlag()) {
                o.m_editor.OnMouseUp(o.Window());
                o.SaveTools();
                o.m_editor.m_nPart = 0;
                o.m_editor.m_nDragActive = 0;
            }
            // Outside eraser mode, a press is not taken here.
            return 0;
        }
        int part = 0;
        if (CRecRgnLines* hit = o.HitTestTools(block.X(), block.Y(), part)) {
            o.RemoveTool(hit);
            Deselect(o);
            o.m_nMode = kModeSelect;
            o.SaveTools();
            o.Repaint();
        }
        // Erasing the last tool also turns the eraser off.
        if (o.Tools().empty()) s.eraser = 0;
        // In eraser mode every press is taken, whether it hit a tool or not.
        return 1;
    }
    case DrawToolOverlay::kDoubleClick: {
        int part = 0;
        CRecRgnLines* hit = o.HitTestTools(block.X(), block.Y(), part);
        auto* text = dynamic_cast<CTextAssistor*>(hit);
        // Only text tools answer a double-click.
        if (!text) return 0;
        EditText(text);
        return 1;
    }
    case DrawToolOverlay::kRightUp:
        if (DragFlag() && PlacingFoldLine()) {
            FinishFoldLine();
            return 1;
        }
        // A drawing still being placed (a multi-point tool waiting for its next click) is
        // given up as Escape gives it up, and the click does nothing else: no pane menu
        // opens over it, and nothing of it is left to place once a menu would close.
        if (DragFlag() && o.m_pPlacing) {
            o.AbandonPlacing();
            o.Repaint();
            return 1;
        }
        // With continuous drawing, a right-button release in a tool mode (number 5 and up) returns
        // to selection.
        if (s.continueDraw && ModeNumber(o.m_nMode) >= 5) {
            o.m_nMode = kModeSelect;
            return 1;
        }
        return 0;
    case DrawToolOverlay::kKeyDown:
        return OnKey(block);
    case DrawToolOverlay::kCommand:
        return OnCommand(block);
    case DrawToolOverlay::kUserMessage:
        return OnUserMessage(block);
    default:
        return 0;
    }
}

int DrawToolOverlayAction1::OnKey(DrawMsg& block) {
    DrawToolOverlay& o = *m_pOverlay;
    ToolSettings& s = GetToolSettings();
    const int key = int(block.a0);
    // Escape and F5 act alike.
    if (key == kKeyEscape || key == kKeyF5) {
        if (DragFlag()) {
            if (PlacingFoldLine()) {
                FinishFoldLine();
            } else if (o.m_pPlacing) {
                o.AbandonPlacing();
                o.Repaint();
            }
            // While the drag flag is set, the key is taken with result 0 after finishing or giving
            // up the placement.
            block.result = 0;
            return 1;
        }
        if (s.eraser) {
            s.eraser = 0;
            o.Host()->ShowCursor(CommonResouce::kCursorArrow);
            ReleaseButton(o, kEraserCommand);
        } else {
            // In a mode that is not a plain tool, the key is not taken.
            if (!ModeIsPlainTool(o.m_nMode)) return 0;
            ReleaseButton(o, CommandForMode(o.m_nMode));
        }
        if (o.Host()->IsToolBarVisible()) {
            o.Repaint();
            o.Host()->UpdateToolBar();
        }
        o.m_nMode = kModeSelect;
        block.result = 1;
        return 1;
    }
    if (key == kKeyDelete && !DragFlag()) {
        CRecRgnLines* selected = o.Selected();
        // A selection that is not in the tool list is left alone.
        if (!selected || !o.Contains(selected)) {
            block.result = 0;
            return 1;
        }
        o.RemoveTool(selected);
        Deselect(o);
        o.SaveTools();
        o.Repaint();
        block.result = 1;
        return 1;
    }
    // Delete while the drag flag is set: acts only if the editor holds a part.
    if (key == kKeyDelete) {
        // Deleting the tool being dragged: the drag ends first.
        CRecRgnLines* selected = o.Selected();
        if (!selected || !o.m_editor.m_nPart) {
            block.result = 0;
            return 1;
        }
        // The drag is ended before its tool is removed.
        o.m_editor.OnMouseUp(o.Window());
        o.RemoveTool(selected);
        Deselect(o);
        o.SaveTools();
        o.Repaint();
        block.result = 1;
        return 1;
    }
    return 0;
}

int DrawToolOverlayAction1::OnCommand(DrawMsg& block) {
    DrawToolOverlay& o = *m_pOverlay;
    ToolSettings& s = GetToolSettings();
    const int command = int(block.a0);
    // Any tool command switches the mode and turns the eraser off.
    if (command >= kFirstToolCommand && command <= kLastToolCommand) {
        o.m_nMode = ModeForCommand(command);
        s.eraser = 0;
        o.Host()->ShowCursor(CommonResouce::kCursorArrow);
        ReleaseButton(o, kEraserCommand);
        block.result = 1;
        return 1;
    }
    if (command == kPanCommand) {
        s.panMode = 1;
        block.result = 1;
        return 1;
    }
    if (command == kEraserCommand) {
        s.eraser = 1;
        o.Host()->ShowCursor(CommonResouce::kCursorEraser);
        block.result = 1;
        return 1;
    }
    if (command == kLineSettingsCommand) {
        // Works on copies, so a cancelled dialog leaves the settings as they were.
        int continueDraw = s.continueDraw;
        int lock = s.lockDrawLine;
        if (o.Host()->RunLineSettings(continueDraw, lock)) {
            s.continueDraw = continueDraw;
            s.lockDrawLine = lock;
            saveLineSettings();
        }
        ReleaseButton(o, kLineSettingsCommand);
        block.result = 1;
        return 1;
    }
    return 0;
}

int DrawToolOverlayAction1::OnUserMessage(DrawMsg& block) {
    DrawToolOverlay& o = *m_pOverlay;
    ToolSettings& s = GetToolSettings();
    const uint32_t message = uint32_t(block.a0);
    const int64_t command = block.a1;
    // A state query answers 3 for an active command and 1 for an inactive one. Commands it does
    // not know are not taken.
    if (message == kCommandStateQuery) {
        if (command == kPanCommand) {
            block.result = s.panMode ? 3 : 1;
        } else if (command == kEraserCommand) {
            block.result = s.eraser ? 3 : 1;
        } else if (IsToolCommand(command)) {
            // A tool button shows active only for the current mode's command.
            block.result = CommandForMode(o.m_nMode) == command ? 3 : 1;
        } else {
            return 0;
        }
        return 1;
    }
    if (message == kButtonReleased) {
        if (command == kPanCommand) {
            s.panMode = 0;
            return 1;
        }
        if (command == kEraserCommand) {
            s.eraser = 0;
            o.Host()->ShowCursor(CommonResouce::kCursorArrow);
            return 1;
        }
        // A tool button's release acts only while a plain-tool mode is on, and returns to
        // selection.
        if (IsToolCommand(command) && ModeIsPlainTool(o.m_nMode)) {
            ReleaseButton(o, CommandForMode(o.m_nMode));
            o.Repaint();
            o.Host()->UpdateToolBar();
            o.m_nMode = kModeSelect;
            return 1;
        }
    }
    return 0;
}

// ---- Action2: presses and releases ----

int DrawToolOverlayAction2::OnMsg(int type, DrawMsg& block) {
    // Without a chart, neither presses nor releases are handled.
    if (!m_pOverlay->Chart()) return 0;
    if (type == DrawToolOverlay::kPress) return OnPress(block.X(), block.Y());
    if (type == DrawToolOverlay::kRelease) return OnRelease(block.X(), block.Y());
    return 0;
}

int DrawToolOverlayAction2::OnPress(int x, int y) {
    DrawToolOverlay& o = *m_pOverlay;
    IDrawChart* chart = o.Chart();
    const ToolSettings& s = GetToolSettings();
    // With m_bPan, a press in the time axis pans instead of drawing. If something is being placed,
    // the press only gives it up.
    if (m_bPan && chart->GetTimeAxisRect().PtInRect(CPoint(x, y))) {
        if (o.m_pPlacing) {
            o.AbandonPlacing();
            o.Repaint();
        } else if (chart->GetDataType() != 2 && chart->GetDataType() != 5) {
            auto pan = std::make_shared<CHorizontalMoveAssistor>();
            o.m_pPlacing = pan;
            // Active 2 is an axis pan; Action3 pans for actives 2 and 3.
            o.m_nActive = 2;
            pan->m_pOwner = chart;
            pan->OnMouseDown(o.Window(), x, y, o.m_nPendingSnap);
            pan->m_nStartIndex = chart->GetFirstVisibleIndex();
            chart->SetDragFlag(false);
        }
        return 1;
    }
    const int pane = chart->PaneAtPoint(x, y);
    // A press outside every pane is not taken.
    if (pane < 0) return 0;
    // A multi-click tool still waiting gets this press as its next point, and the press is
    // reported as not taken.
    if (o.m_pPlacing && o.m_pPlacing->IsMultiClick() && !o.m_pPlacing->IsComplete()) {
        o.m_pPlacing->OnMouseDown(o.Window(), x, y, o.m_nPendingSnap);
        // A pending snap is used by one tool call and then cleared; every call site here does the
        // same.
        o.m_nPendingSnap = 0;
        return 0;
    }
    if (o.m_pPlacing) {
        // Any other placement still open is given up before a new press starts.
        CAssistLines::AbandonPlacing(o.Window());
        o.m_pPlacing.reset();
    }
    if (CRecRgnLines* selected = o.Selected()) {
        // The old selection's handles are painted once more before the editor forgets it.
        if (o.Contains(selected)) WithClientDC(o, [&](CDC* dc) { selected->PaintHandles(dc); });
        Deselect(o);
    }
    o.m_nActive = ModeNumber(o.m_nMode);
    // Mode number 1 becomes 3 while pan mode is on.
    if (o.m_nActive == 1 && s.panMode) o.m_nActive = 3;
    if (o.m_nActive == kModeSelect) {
        CRecRgnLines* hit = nullptr;
        int part = 0;
        // With drawings locked, no tool is hit, and the press falls through to 1 or 3.
        if (!s.lockDrawLine) hit = o.HitTestTools(x, y, part);
        // Only a hit on a part (part above 0) starts a drag of the selection.
        if (hit && part > 0) {
            o.Select(hit);
            o.m_editor.m_nPart = part;
            WithClientDC(o, [&](CDC* dc) { hit->Paint(dc, 1); });
            o.m_editor.m_strChart = hit->m_strChart;
            o.m_editor.m_nPaneIndex = hit->m_nPaneIndex;
            o.m_editor.m_nDragActive = 1;
            o.m_editor.OnMouseDown(o.Window(), x, y, o.m_nPendingSnap);
            o.m_nPendingSnap = 0;
            chart->SetDragFlag(false);
        } else {
            o.m_nActive = s.panMode ? 3 : 1;
        }
    }
    if (std::shared_ptr<CRecRgnLines> tool = CreateToolForNumber(o, o.m_nActive)) {
        tool->m_pOwner = chart;
        // Pane 0 gets an empty name, and other panes get their own.
        tool->m_strChart = pane == 0 ? std::string() : chart->GetPaneName(pane);
        tool->m_nPaneIndex = pane;
        tool->m_color = GetCommonVar()->m_clrDrawDefault;
        if (auto* pan = dynamic_cast<CHorizontalMoveAssistor*>(tool.get()))
            pan->m_fStartOffset = chart->GetValueOffset(pane);
        o.m_pPlacing = tool;
        tool->OnMouseDown(o.Window(), x, y, o.m_nPendingSnap);
        o.m_nPendingSnap = 0;
        chart->SetDragFlag(false);
    }
    o.Host()->ShowCursor(o.GetCursor(o.m_nActive, x, y));
    return 1;
}

bool DrawToolOverlayAction2::RunNewTextDialog(CTextAssistor* tool) {
    DrawToolOverlay& o = *m_pOverlay;
    TextToolEdit edit = TextEditOf(*tool);
    edit.anchor = TextDialogAnchor(o, *tool);
    if (!o.Host()->RunTextDialog(edit)) return false;
    ApplyTextEdit(*tool, edit);
    return true;
}

int DrawToolOverlayAction2::OnRelease(int x, int y) {
    DrawToolOverlay& o = *m_pOverlay;
    IDrawChart* chart = o.Chart();
    const ToolSettings& s = GetToolSettings();
    o.Host()->ShowCursor(CommonResouce::kCursorArrow);
    if (std::shared_ptr<CRecRgnLines> tool = o.m_pPlacing) {
        const int active = o.m_nActive;
        tool->OnMouseUp(o.Window());
        // A marquee (active 1) keeps its rectangle from the anchors and the release point.
        if (active == 1) o.m_rcMarquee = tool->GetAnchorRect(x, y);
        Deselect(o);
        bool keep = false;
        bool stillPlacing = false;
        // Only real tools (numbers above 3) that are big enough can be kept.
        if (active > 3 && tool->IsBigEnough()) {
            keep = true;
            if (active == kTextTool) {
                // A new text tool is kept only if its dialog ends with OK.
                keep = RunNewTextDialog(static_cast<CTextAssistor*>(tool.get()));
            } else if (tool->IsMultiClick() && !tool->IsComplete()) {
                // A multi-click tool still missing points is kept and stays the one being placed.
                stillPlacing = true;
            }
        }
        if (keep) {
            if (!o.Contains(tool.get())) {
                o.AddTool(tool);
            }
            o.Select(tool.get());
            o.SaveTools();
            if (!stillPlacing) {
                // Continuous drawing keeps the tool mode and only deselects. Otherwise the button
                // is released and the mode returns to selection.
                if (s.continueDraw) {
                    Deselect(o);
                } else {
                    ReleaseButton(o, CommandForMode(o.m_nMode));
                    o.m_nMode = kModeSelect;
                }
            }
        }
        // A multi-point tool listed since its first point and finished too small (its points
        // on one spot) goes: it never was a drawing of the file.
        if (!keep && o.Contains(tool.get())) o.RemoveTool(tool.get());
        if (!stillPlacing) o.m_pPlacing.reset();
        chart->SetDragFlag(true);
        o.Repaint();
        // After a pan, the active number returns to 1.
        if (active == 2 || active == 3) o.m_nActive = 1;
        // A marquee 10 pixels wide or less, such as a click without a drag, is reported as not
        // taken.
        if (active == 1 && std::abs(o.m_rcMarquee.right - o.m_rcMarquee.left) <= 10) return 0;
        return 1;
    }
    // Ends a drag of the selected tool: the editor gets the release, the tools are saved and the
    // part cleared.
    if (o.Selected() && o.m_editor.m_nPart > 0) {
        o.m_editor.OnMouseUp(o.Window());
        o.SaveTools();
        chart->SetDragFlag(true);
        o.Repaint();
        o.m_editor.m_nPart = 0;
        o.m_editor.m_nDragActive = 0;
        return 1;
    }
    return 0;
}

// ---- Action3: moves while placing or dragging ----

int DrawToolOverlayAction3::OnMsg(int type, DrawMsg& block) {
    DrawToolOverlay& o = *m_pOverlay;
    IDrawChart* chart = o.Chart();
    if (type == DrawToolOverlay::kPress || type == DrawToolOverlay::kRelease) {
        // In eraser mode, presses and releases only set the eraser cursor and are taken.
        if (!GetToolSettings().eraser) return 0;
        o.Host()->ShowCursor(CommonResouce::kCursorEraser);
        return 1;
    }
    if (type != DrawToolOverlay::kMove || !chart) return 0;
    const int x = block.X(), y = block.Y();
    if (std::shared_ptr<CRecRgnLines> tool = o.m_pPlacing) {
        o.Host()->ShowCursor(o.GetCursor(o.m_nActive, x, y));
        tool->OnMouseMove(x, y, o.m_nPendingSnap);
        o.m_nPendingSnap = 0;
        auto* pan = dynamic_cast<CHorizontalMoveAssistor*>(tool.get());
        if (pan && (o.m_nActive == 2 || o.m_nActive == 3)) {
            // Pan mode also moves the pane's values with the pointer's vertical travel.
            bool offsetMoved = false;
            if (o.m_nActive == 3 && pan->m_nPaneIndex >= 0) {
                const int paneIndex = pan->m_nPaneIndex;
                // Start offset plus the value at y1 minus the value at y2: rows that read 20 and
                // 18 add 2 to the start offset. A result that is not finite is ignored.
                const double offset = pan->m_fStartOffset +
                                      chart->YToValue(paneIndex, pan->m_strChart, pan->y1) -
                                      chart->YToValue(paneIndex, pan->m_strChart, pan->y2);
                if (std::isfinite(offset) && offset != chart->GetValueOffset(paneIndex)) {
                    chart->SetValueOffset(paneIndex, offset);
                    offsetMoved = true;
                }
            }
            const double width = chart->GetBarWidth();
            // Horizontal travel over bar width, truncated toward zero: 45 pixels at width 8 gives
            // 5 bars, and first becomes start minus 5.
            int bars = width > 0 ? int((pan->x2 - pan->x1) / width) : 0;
            // With no whole bar of travel, or no width, it still moves 4 bars, or 6 when more than
            // 400 are visible.
            if (bars == 0) bars = chart->GetVisibleCount() > 400 ? 6 : 4;
            const int32_t first = pan->m_nStartIndex - bars;
            // Scrolls only when the first bar changes; a moved offset alone still repaints.
            if (first != chart->GetFirstVisibleIndex()) {
                chart->ScrollToFirstIndex(first);
                o.Repaint();
            } else if (offsetMoved) {
                o.Repaint();
            }
        }
        return 1;
    }
    // Without a placement, moves go to the editor while it drags a part.
    if (o.Selected() && o.m_editor.m_nPart > 0) {
        o.m_editor.OnMouseMove(x, y, o.m_nPendingSnap);
        o.m_nPendingSnap = 0;
        o.Host()->ShowCursor(-1);
        return 1;
    }
    return 0;
}

// ---- Action4: the eraser cursor ----

int DrawToolOverlayAction4::OnMsg(int type, DrawMsg&) {
    // Takes moves only in eraser mode, keeping the eraser cursor up.
    if (type != DrawToolOverlay::kMove || !GetToolSettings().eraser) return 0;
    m_pOverlay->Host()->ShowCursor(CommonResouce::kCursorEraser);
    return 1;
}
