/*
 * Places, draws, hit-tests, drags and saves the multi-item tools. Mouse events go through
 * BeginPlace, DragPlace and EndPlace to the first unplaced item, whose pixel points are rounded
 * through a time key and value so they sit where the chart puts that data. DrawShape records in
 * m_segmentItems which item each drawn pair of points belongs to, so that GetAnchorRect can pick
 * an item by its nearest line. GetAnchorRect must run before SetAnchor because it sets the current
 * item and each item's starting rectangle. CPolygonLines draws its items as a chain, and
 * CHorizontalMoveAssistor keeps raw drag points only.
 */
#include "drawtools/TriangleLines.h"
#include "drawtools/ToolXml.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "drawtools/DrawGeometry.h"
#include "platform/Wnd.h"

namespace {

// The square runs from cx-3 to cx+3 because PtInRect excludes the right and bottom edges. A handle
// whose square does not touch the pane cannot be hit.
bool SquareHas(const CRect& pane, int cx, int cy, int x, int y) {
    RECT sq{cx - 3, cy - 3, cx + 4, cy + 4};
    return RectTouchesRect(sq, pane) && CRect(sq).PtInRect(CPoint(x, y));
}

}  // namespace

CTriangleLines::CTriangleLines(int itemCount) {
    m_items.resize(itemCount);
    // Item numbers are the indices 0 to itemCount-1.
    for (int i = 0; i < itemCount; ++i) m_items[i].number = i;
    m_nMultiFlag = 1;
}

void CTriangleLines::CopyItemsTo(CTriangleLines& o) const {
    CopyBaseTo(o);
    o.m_items = m_items;
    // Drag rectangles are not copied; the copy records its own in GetAnchorRect.
    o.m_dragRects.clear();
    o.m_nCurItem = m_nCurItem;
}

std::shared_ptr<CRecRgnLines> CTriangleLines::Clone() const {
    // Built with no items because CopyItemsTo replaces them.
    auto copy = std::make_shared<CTriangleLines>(0);
    CopyItemsTo(*copy);
    return copy;
}

int CTriangleLines::PlacedCount() const {
    int n = 0;
    for (const CLineItem& it : m_items) n += it.placed != 0;
    return n;
}

void CTriangleLines::OnMouseDown(CWnd* window, int x, int y, int snapKind) {
    // Only the first press, while item 0 is unplaced, captures the mouse and attaches the drawing
    // DC. Later clicks keep using them.
    if (!m_items.empty() && !m_items[0].placed) {
        SetGlobalDragFlag(1);
        if (window && window->GetSafeHwnd()) window->SetCapture();
        AttachDrawingDC(window);
    }
    BeginPlace(x, y, snapKind);
}

void CTriangleLines::OnMouseUp(CWnd* window) {
    EndPlace();
    // Released only once the last item is placed, or when there are no items, so the capture lasts
    // across every click. For a triangle this is the second release.
    if (m_items.empty() || m_items.back().placed) {
        ReleaseDrawingDC();
        if (window && window->GetSafeHwnd()) ReleaseCapture();
        SetGlobalDragFlag(0);
    }
}

bool CTriangleLines::IsComplete() const {
    for (const CLineItem& it : m_items)
        if (!it.placed) return false;
    return true;
}

bool CTriangleLines::IsBigEnough() const {
    // While the tool is still being placed it counts as big enough, so it is not discarded between
    // clicks.
    if (!IsComplete()) return true;
    if (m_items.empty()) return false;
    // The box starts at item 0's start and grows by each begun item's end. Example: (10,10),
    // (12,13), (14,11) spans 4 by 3 and fails, while a span of 6 in either direction passes.
    int left = m_items[0].x1, right = left, top = m_items[0].y1, bottom = top;
    for (const CLineItem& it : m_items) {
        if (!it.begun) continue;
        left = std::min(left, it.x2), right = std::max(right, it.x2);
        top = std::min(top, it.y2), bottom = std::max(bottom, it.y2);
    }
    // Computed in 64 bits so extreme pixel values cannot overflow the subtraction.
    return int64_t(right) - left > 5 || int64_t(bottom) - top > 5;
}

void CTriangleLines::BeginPlace(int x, int y, int snapKind) {
    // Placed items return 0, so the press goes to the first unplaced item and stops there.
    for (int i = 0; i < (int)m_items.size(); ++i)
        if (BeginItem(i, x, y, snapKind)) break;
}

void CTriangleLines::DragPlace(int x, int y, int snapKind) {
    // The first unplaced item returns 1 even before it has begun, so moves never reach any later
    // item.
    for (int i = 0; i < (int)m_items.size(); ++i)
        if (DragItem(i, x, y, snapKind)) break;
}

void CTriangleLines::EndPlace() {
    for (int i = 0; i < (int)m_items.size(); ++i)
        if (EndItem(i)) break;
}

void CTriangleLines::ShowItem(int index) {
    // Restricts DrawShape to this one item for the rubber band, then restores -1 so normal drawing
    // shows the placed items.
    m_nRubberItem = index;
    ShowRubberBand(DrawMode::Dragging);
    m_nRubberItem = -1;
}

int CTriangleLines::BeginItem(int index, int x, int y, int snapKind) {
    if (index < 0 || index >= (int)m_items.size() || m_items[index].placed) return 0;
    CLineItem& it = m_items[index];
    it.x1 = it.x2 = x;
    it.y1 = it.y2 = y;
    it.snap1 = snapKind;
    // The press is rounded through data and back, and the end copies the rounded start, so a new
    // item begins as a zero-length segment on a point the chart can show.
    ItemPixelsToData(index, 1);
    ItemDataToPixels(index, 1);
    it.x2 = it.x1;
    it.y2 = it.y1;
    it.key2 = it.key1;
    it.value2 = it.value1;
    it.begun = 1;
    ShowItem(index);
    return 1;
}

int CTriangleLines::DragItem(int index, int x, int y, int snapKind) {
    if (index < 0 || index >= (int)m_items.size() || m_items[index].placed) return 0;
    CLineItem& it = m_items[index];
    if (!it.begun) return 1;  // moves between clicks before the item's press
    // Erases the band at the old end before the end moves.
    HideRubberBand();
    it.x2 = x;
    it.y2 = y;
    it.snap2 = snapKind;
    ItemPixelsToData(index, 2);
    ItemDataToPixels(index, 2);
    ShowItem(index);
    return 1;
}

int CTriangleLines::EndItem(int index) {
    if (index < 0 || index >= (int)m_items.size() || m_items[index].placed) return 0;
    CLineItem& it = m_items[index];
    if (!it.begun) return 1;
    HideRubberBand();
    m_rcLabel.SetRectEmpty();
    ItemPixelsToData(index, 2);
    ItemDataToPixels(index, 2);
    // Marked placed only after the final rounding; from here on, events go to the next item.
    it.placed = 1;
    return 1;
}

void CTriangleLines::ItemPixelsToData(int index, int which) {
    if (!m_pOwner || index < 0 || index >= (int)m_items.size()) return;
    CLineItem& it = m_items[index];
    // (kept as the drawing file keeps it, as a two-anchor tool's)
    auto value = [&](int x, int y, int snap) {
        // In pane 0 with a snap kind of 1 or more, the value comes from PriceAtX for that kind
        // rather than from y.
        if (m_nPaneIndex == 0 && snap >= 1) return KeptValue(PriceAtX(snap, x));
        return KeptValue(m_pOwner->YToValue(m_nPaneIndex, m_strChart, y));
    };
    // which is 1 for the start, 2 for the end and 0 for both.
    if (which == 0 || which == 1) {
        it.key1 = m_pOwner->GetTimeAtX(it.x1);
        it.value1 = value(it.x1, it.y1, it.snap1);
    }
    if (which == 0 || which == 2) {
        it.key2 = m_pOwner->GetTimeAtX(it.x2);
        it.value2 = value(it.x2, it.y2, it.snap2);
    }
}

void CTriangleLines::ItemDataToPixels(int index, int which) {
    if (!m_pOwner || index < 0 || index >= (int)m_items.size()) return;
    CLineItem& it = m_items[index];
    if (which == 0 || which == 1) {
        it.x1 = m_pOwner->TimeToX(it.key1);
        it.y1 = m_pOwner->ValueToY(m_nPaneIndex, m_strChart, it.value1);
    }
    if (which == 0 || which == 2) {
        it.x2 = m_pOwner->TimeToX(it.key2);
        it.y2 = m_pOwner->ValueToY(m_nPaneIndex, m_strChart, it.value2);
    }
}

void CTriangleLines::PixelsToData(int which) {
    // Items that have not begun are skipped because their points mean nothing yet.
    for (int i = 0; i < (int)m_items.size(); ++i)
        if (m_items[i].begun) ItemPixelsToData(i, which);
}

void CTriangleLines::DataToPixels(int which) {
    for (int i = 0; i < (int)m_items.size(); ++i)
        if (m_items[i].begun) ItemDataToPixels(i, which);
}

void CTriangleLines::DrawShape(DrawMode mode) {
    m_segments.clear();
    m_segmentItems.clear();
    for (int i = 0; i < (int)m_items.size(); ++i) {
        // When a rubber-band item is set, only that item is drawn; otherwise only placed items are
        // drawn.
        if (m_nRubberItem >= 0 ? i != m_nRubberItem : !m_items[i].placed) continue;
        const size_t before = m_segments.size() / 2;
        DrawItem(i, mode);
        // Each segment adds two points, and the new pairs are tagged with i. Example: item 0 draws
        // one segment and item 1 draws two, giving {0,1,1}.
        m_segmentItems.resize(m_segments.size() / 2, i);
        (void)before;
    }
}

void CTriangleLines::AppendFigureKey(FigureKey& key) const {
    key.Add(m_nRubberItem), key.Add(m_nCurItem);
    key.Add(m_items.size());
    for (const CLineItem& it : m_items) {
        key.Add(it.number), key.Add(it.x1), key.Add(it.y1), key.Add(it.x2), key.Add(it.y2);
        key.Add(it.placed), key.Add(it.key1), key.Add(it.key2), key.Add(it.value1);
        key.Add(it.value2), key.Add(it.spare1), key.Add(it.spare2), key.Add(it.snap1);
        key.Add(it.snap2), key.Add(it.begun);
    }
}

void CTriangleLines::DrawItem(int index, DrawMode mode) {
    // Item 0 is the base. Item 1's end is the apex, joined to both ends of the base, and items
    // past 1 draw nothing here.
    if (index == 0) {
        const CLineItem& a = m_items[0];
        DrawSegment(a.x1, a.y1, a.x2, a.y2);
    } else if (index == 1 && m_items[1].begun) {
        const CLineItem& a = m_items[0];
        const CLineItem& c = m_items[1];
        DrawSegment(a.x1, a.y1, c.x2, c.y2);
        DrawSegment(a.x2, a.y2, c.x2, c.y2);
    }
}

void CTriangleLines::PaintHandles(CDC* dc) {
    for (int i = 0; i < (int)m_items.size(); ++i) {
        const CLineItem& it = m_items[i];
        if (!it.placed) continue;
        if (i == 0) {
            InvertHandle(dc, it.x1, it.y1);
            // The end handle is skipped when it coincides with the start, so that spot is not
            // painted twice.
            if (it.x1 != it.x2 || it.y1 != it.y2) InvertHandle(dc, it.x2, it.y2);
        } else {
            // Later items show only their end point.
            InvertHandle(dc, it.x2, it.y2);
        }
    }
}

int CTriangleLines::HitTest(int x, int y) {
    const CRect pane = PaneRect();
    for (int i = 0; i < (int)m_items.size(); ++i) {
        const CLineItem& it = m_items[i];
        if (!it.placed) continue;
        // Returns 1 for a start handle (every item except item 1), 2 for an end handle, 3 for a
        // drawn line and 0 for a miss. The first item with a hit decides.
        if (i != 1 && SquareHas(pane, it.x1, it.y1, x, y)) return 1;
        // A zero-length item has no separate end handle.
        if (it.x1 == it.x2 && it.y1 == it.y2) continue;
        if (SquareHas(pane, it.x2, it.y2, x, y)) return 2;
    }
    return HitSegments(x, y) ? 3 : 0;
}

CRect CTriangleLines::GetAnchorRect(int x, int y) {
    m_nCurItem = -1;
    m_dragRects.clear();
    // Records each item's points as they are when the drag starts: left/top holds the start and
    // right/bottom the end, unnormalized. SetAnchor moves the items from these recorded points.
    for (const CLineItem& it : m_items) m_dragRects.emplace_back(it.x1, it.y1, it.x2, it.y2);
    // A handle names its own item; otherwise the nearest drawn line does. (Tools with
    // more than two items would otherwise only ever move their first two.)
    const CRect pane = PaneRect();
    for (int i = 0; i < (int)m_items.size() && m_nCurItem < 0; ++i) {
        const CLineItem& it = m_items[i];
        if (!it.placed) continue;
        if ((i != 1 && SquareHas(pane, it.x1, it.y1, x, y)) ||
            ((it.x1 != it.x2 || it.y1 != it.y2) && SquareHas(pane, it.x2, it.y2, x, y)))
            m_nCurItem = i;
    }
    if (m_nCurItem < 0) {
        // Because <= replaces the current best, ties go to the later segment. A line farther away
        // than kPickTolerance picks nothing.
        double best = kPickTolerance;
        for (size_t k = 0; k < m_segmentItems.size() && 2 * k + 1 < m_segments.size(); ++k) {
            const CPoint& a = m_segments[2 * k];
            const CPoint& b = m_segments[2 * k + 1];
            const double d = SegmentDistance(a.x, a.y, b.x, b.y, x, y);
            if (d <= best) {
                best = d;
                m_nCurItem = m_segmentItems[k];
            }
        }
    }
    // An empty rectangle means no item is current, so only a whole-tool drag moves anything.
    if (m_nCurItem < 0) return CRect();
    return m_dragRects[m_nCurItem];
}

int CTriangleLines::SetAnchor(const AnchorDrag& drag) {
    if (drag.which == 1 || drag.which == 2) {
        // With no current item, a handle drag changes nothing but still returns 1.
        if (m_nCurItem < 0 || m_nCurItem >= (int)m_items.size()) return 1;
        CLineItem& it = m_items[m_nCurItem];
        if (drag.which == 1) {
            it.x1 = drag.to.x;
            it.y1 = drag.to.y;
        } else {
            it.x2 = drag.to.x;
            it.y2 = drag.to.y;
        }
        return 1;
    }
    // Every item moves from its own place at the drag's start.
    for (size_t i = 0; i < m_items.size() && i < m_dragRects.size(); ++i) {
        CLineItem& it = m_items[i];
        // Example: an item recorded at (10,20)-(30,40) dragged by (5,-2) ends at (15,18)-(35,38).
        it.x1 = m_dragRects[i].left + drag.offset.cx;
        it.y1 = m_dragRects[i].top + drag.offset.cy;
        it.x2 = m_dragRects[i].right + drag.offset.cx;
        it.y2 = m_dragRects[i].bottom + drag.offset.cy;
    }
    return 1;
}

void CTriangleLines::SetSnapKind(int which, int kind) {
    if (which == 1 || which == 2) {
        if (m_nCurItem < 0 || m_nCurItem >= (int)m_items.size()) return;
        (which == 1 ? m_items[m_nCurItem].snap1 : m_items[m_nCurItem].snap2) = kind;
        return;
    }
    // Any other value of which clears both snaps on every item.
    for (CLineItem& it : m_items) it.snap1 = it.snap2 = 0;
}

int CTriangleLines::loadFromXml(const tinyxml2::XMLElement* e) {
    CRecRgnLines::loadFromXml(e);
    int flag = 0;
    // TriangleType is applied only when it is present and an integer; otherwise the constructor's
    // value stays.
    if (e && e->QueryIntAttribute("TriangleType", &flag) == tinyxml2::XML_SUCCESS)
        m_nMultiFlag = flag;
    // Items are rebuilt from the element children, up to 500. Their pixel points stay 0 until
    // DataToPixels runs.
    m_items.clear();
    for (const tinyxml2::XMLElement* c = e ? e->FirstChildElement("element") : nullptr; c;
         c = c->NextSiblingElement("element")) {
        CLineItem it;
        ToolAttrReader a(c);
        it.key1 = a.Key("lLeft");
        it.key2 = a.Key("lRight");
        it.value1 = a.Number("fTop");
        it.value2 = a.Number("fBottom");
        it.spare1 = a.Number("fTopBL");
        it.spare2 = a.Number("fBottomBL");
        it.placed = it.begun = 1;
        m_items.push_back(it);
        if (m_items.size() >= (size_t)CPolygonLines::kMaxItems) break;
    }
    return 1;
}

int CTriangleLines::saveToXml(ToolXmlOut e) const {
    if (!e) return 1;
    CRecRgnLines::saveToXml(e);
    e.Int("TriangleType", m_nMultiFlag);
    for (const CLineItem& it : m_items) {
        if (!it.placed) continue;  // an unfinished item has no data yet
        ToolXmlOut c = e.Child("element");
        c.Key("lLeft", it.key1);
        c.Key("lRight", it.key2);
        c.Fixed3("fTop", it.value1);
        c.Fixed3("fBottom", it.value2);
        // The spare values are always saved as 0.000, whatever was loaded.
        c.Text("fTopBL", "0.000");
        c.Text("fBottomBL", "0.000");
    }
    return 1;
}

// ---- CPolygonLines ----

CPolygonLines::CPolygonLines() : CTriangleLines(kMaxItems) {}

std::shared_ptr<CRecRgnLines> CPolygonLines::Clone() const {
    auto copy = std::make_shared<CPolygonLines>();
    CopyItemsTo(*copy);
    return copy;
}

void CTriangleLines::DrawChainedItem(int index) {
    if (index < 0 || index >= (int)m_items.size()) return;
    const CLineItem& it = m_items[index];
    if (index == 0) {
        DrawSegment(it.x1, it.y1, it.x2, it.y2);
    } else if (it.begun) {
        const CLineItem& prev = m_items[index - 1];
        // Draws from the previous item's end to this item's end; this item's own start point is
        // not drawn.
        DrawSegment(prev.x2, prev.y2, it.x2, it.y2);
    }
}

void CPolygonLines::DrawItem(int index, DrawMode) {
    DrawChainedItem(index);
}

int CPolygonLines::FinishPolyline() {
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i].placed) {
            // Placement fills items in order, so truncating at the first unplaced item keeps
            // exactly the placed ones. When every item is placed, nothing changes.
            m_items.resize(i);
            break;
        }
    }
    return 1;
}

// ---- CHorizontalMoveAssistor ----

void CHorizontalMoveAssistor::BeginPlace(int x, int y, int) {
    // Raw pixels: the drag measures how far the mouse went while the chart scrolls under
    // it, so the anchors must not follow the bars.
    x1 = x2 = x;
    y1 = y2 = y;
}

void CHorizontalMoveAssistor::DragPlace(int x, int y, int) {
    // Only the end follows the mouse while the start stays at the press, so the two points span
    // the whole drag.
    x2 = x;
    y2 = y;
}

std::shared_ptr<CRecRgnLines> CHorizontalMoveAssistor::Clone() const {
    auto copy = std::make_shared<CHorizontalMoveAssistor>();
    CopyBaseTo(*copy);
    copy->m_nStartIndex = m_nStartIndex;
    copy->m_fStartOffset = m_fStartOffset;
    return copy;
}
