/*
 * Keeps a scrolled page's position within zero and the content height less the visible height,
 * publishes range, page size and position as the window's vertical scroll state, and turns
 * scroll-bar codes and wheel deltas into new positions. ScrollPage and WheelPage both end in
 * SyncPageScroll, so each move is clamped and published, and the page's controls are laid out
 * again only when the position actually changed.
 */
#include "training_ui/PageScroll.h"

#include <algorithm>

#include "platform/ControlMessages.h"
#include "ui/element/ElementWnd.h"

namespace {
// A wheel delta of 120 moves the page 48 px toward its top; a delta of -240 moves it 96 px down.
constexpr int kWheelStep = 48;  // per notch of 120

// Zero when the content fits; content 660 high in a 500 px place gives 160.
int MaxScroll(const ScrollElementWnd& page) {
    return std::max(0, page.m_nContentHeight - page.m_rcContent.Height());
}
}  // namespace

void SyncPageScroll(ScrollElementWnd& page) {
    const int max = MaxScroll(page);
    const int pos = std::clamp(page.m_nScrollPos, 0, max);
    const bool moved = pos != page.m_nScrollPos;
    page.m_nScrollPos = pos;
    if (page.m_hWnd) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        // nMax is the last pixel row, so with nPage set to the visible height the bar's highest
        // position equals MaxScroll.
        si.nMax = std::max(0, page.m_nContentHeight - 1);
        si.nPage = unsigned(std::max(0, page.m_rcContent.Height()));
        si.nPos = pos;
        page.SetScrollInfo(SB_VERT, &si, TRUE);
    }
    if (moved) page.RepositionControls();
}

void ScrollPage(ScrollElementWnd& page, unsigned code, unsigned pos) {
    const int line = 16;
    const int pageHeight = std::max(line, page.m_rcContent.Height() - line);
    int p = page.m_nScrollPos;
    switch (code) {
        case SB_LINEUP: p -= line; break;
        case SB_LINEDOWN: p += line; break;
        case SB_PAGEUP: p -= pageHeight; break;
        case SB_PAGEDOWN: p += pageHeight; break;
        case SB_TOP: p = 0; break;
        case SB_BOTTOM: p = MaxScroll(page); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: p = int(pos); break;
        default: break;
    }
    p = std::clamp(p, 0, MaxScroll(page));
    if (p != page.m_nScrollPos) {
        page.m_nScrollPos = p;
        page.RepositionControls();
    }
    SyncPageScroll(page);
}

bool WheelPage(ScrollElementWnd& page, int delta) {
    const int before = page.m_nScrollPos;
    const int p = std::clamp(before - delta * kWheelStep / 120, 0, MaxScroll(page));
    // Nothing moved because the page is already at an end: the result still tells whether the page
    // scrolls at all.
    if (p == before) return MaxScroll(page) > 0;
    ScrollPage(page, SB_THUMBPOSITION, unsigned(p));
    return true;
}
