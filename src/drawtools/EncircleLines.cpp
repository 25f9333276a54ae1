/*
 * Moves a placed tool for the selection editor: BeginPlace notes the press point and the target's
 * anchors, each DragPlace erases the last rubber band, moves one anchor or the whole body and
 * shows it again, and EndPlace erases it and empties the label rectangle.
 */
#include "drawtools/EncircleLines.h"

#include "ui/CommonVar.h"


void CEncircleLines::OnMouseMove(int x, int y, int snapKind) {
    if (m_pTarget && m_pTarget->InPane(x, y)) DragPlace(x, y, snapKind);
}

void CEncircleLines::BeginPlace(int x, int y, int snapKind) {
    if (!m_pTarget) return;
    m_nStartX = x;
    m_nStartY = y;
    m_rcStart = m_pTarget->GetAnchorRect(x, y);
    m_bShown = false;
}

void CEncircleLines::DrawTarget(DrawMode mode) {
    m_pTarget->ShowRubberBand(mode);
    m_bShown = true;
}

void CEncircleLines::DragPlace(int x, int y, int snapKind) {
    if (!m_pTarget) return;
    if (m_bShown) m_pTarget->HideRubberBand();
    if (m_nPart == 1 || m_nPart == 2) {
        m_pTarget->SetAnchor(AnchorDrag{CPoint(x, y), m_nPart, m_rcStart, CSize(0, 0)});
        m_pTarget->SetSnapKind(m_nPart, snapKind);
        // The round trip through data puts the anchor where its stored value maps back, so the
        // band shows the position that is kept.
        m_pTarget->PixelsToData(m_nPart);
        m_pTarget->DataToPixels(m_nPart);
    } else {
        m_pTarget->SetSnapKind(3, snapKind);
        m_pTarget->SetAnchor(AnchorDrag{CPoint(x, y), 3, m_rcStart, CSize(x - m_nStartX, y - m_nStartY)});
        m_pTarget->PixelsToData(0);
        m_pTarget->DataToPixels(0);
    }
    DrawTarget(m_nPart == 2 ? DrawMode::Placing : DrawMode::Dragging);
}

void CEncircleLines::EndPlace() {
    if (!m_pTarget) return;
    if (m_bShown) m_pTarget->HideRubberBand();
    m_bShown = false;
    m_pTarget->m_rcLabel.SetRectEmpty();
}
