#pragma once
// Scrolling of the training pages that are taller than their place (the control panel and
// both set-up pages): the page's scroll range is its content height, the scroll frame around
// it mirrors that range into its skinned bar, the bar and the wheel move the page, and every
// move lays the page's controls out again.
//
// UI thread only.

class ScrollElementWnd;

// Publishes the content height, the visible height and the position (kept within the range)
// as the page's vertical scroll state.
void SyncPageScroll(ScrollElementWnd& page);
// A scroll-bar request (SB_ code and thumb position): moves the page and publishes the state.
void ScrollPage(ScrollElementWnd& page, unsigned code, unsigned pos);
// A wheel turn: three lines of 16 px per notch; true when the page could move.
bool WheelPage(ScrollElementWnd& page, int delta);
