#pragma once
// A training page taller than its place, moved by the wheel and by its scroll bar until a
// control below the fold (its start button, its tabs) lies wholly inside the client.
#include <gtest/gtest.h>

#include "platform/ControlMessages.h"
#include "platform/Wnd.h"
#include "ui/element/ElementWnd.h"

// The control's rectangle in the page's client coordinates.
inline CRect PlaceInPage(ScrollElementWnd& page, CWnd& control) {
    CRect rc;
    control.GetWindowRect(&rc);
    page.ScreenToClient(&rc);
    return rc;
}

inline bool WhollyInside(ScrollElementWnd& page, CWnd& control) {
    CRect client;
    page.GetClientRect(&client);
    const CRect rc = PlaceInPage(page, control);
    return rc.top >= client.top && rc.bottom <= client.bottom && rc.Height() > 0;
}

// `page` must already be lower than its content; `below` lies under the fold at first.
inline void ExpectScrollsTo(ScrollElementWnd& page, CWnd& below) {
    CRect client;
    page.GetClientRect(&client);
    ASSERT_LT(client.Height(), page.m_nContentHeight);
    page.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    ASSERT_EQ(page.m_nScrollPos, 0);
    EXPECT_FALSE(WhollyInside(page, below)) << "below the fold at first";

    // The bar's range is the content, its page the client.
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    ASSERT_TRUE(page.GetScrollInfo(SB_VERT, &si, SIF_RANGE | SIF_PAGE | SIF_POS));
    EXPECT_EQ(si.nMax, page.m_nContentHeight - 1);
    EXPECT_EQ(int(si.nPage), page.m_rcContent.Height());
    EXPECT_EQ(si.nPos, 0);

    // The wheel: notch by notch to the end, never past it.
    const int maxPos = page.m_nContentHeight - page.m_rcContent.Height();
    for (int i = 0; i < 100 && page.m_nScrollPos < maxPos; ++i)
        ASSERT_NE(page.OnElementMouseWheel(0, -120, 10, 10), 0);
    EXPECT_EQ(page.m_nScrollPos, maxPos);
    EXPECT_TRUE(WhollyInside(page, below)) << "reached by the wheel";
    ASSERT_TRUE(page.GetScrollInfo(SB_VERT, &si, SIF_POS));
    EXPECT_EQ(si.nPos, maxPos) << "the bar follows the wheel";
    const CRect atEnd = PlaceInPage(page, below);
    page.OnElementMouseWheel(0, -120, 10, 10);
    EXPECT_EQ(page.m_nScrollPos, maxPos);

    // The bar: back to the top, then its thumb dragged to the end.
    page.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    EXPECT_EQ(page.m_nScrollPos, 0);
    EXPECT_FALSE(WhollyInside(page, below));
    page.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, maxPos), 0);
    EXPECT_EQ(PlaceInPage(page, below), atEnd) << "the same place by the bar as by the wheel";
    page.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
    EXPECT_LT(page.m_nScrollPos, maxPos);
    page.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    EXPECT_EQ(page.m_nScrollPos, maxPos);
}
