#pragma once
// Synthetic input, delivered exactly like the user's: through the application's
// filters, capture and pre-translation. For tests and automation.
#include <string>

#include "platform/Wnd.h"

namespace platform {
// Moves the pointer to a screen point as the user would (the chart's price snap); the
// window under it gets the mouse move.
void MovePointer(int x, int y);
// msg: WM_MOUSEMOVE, WM_LBUTTONDOWN/UP/DBLCLK, WM_RBUTTONDOWN/UP, WM_MOUSEWHEEL
// (delta in wheelDelta); x, y in wnd's client coordinates; keys: MK_SHIFT, MK_CONTROL.
// The event reaches the widget of wnd under the point (inside a native control, a scroll
// bar of the window), never a child window there. A press or double-click gives the focus
// first, as the user's click does (an edit clicked into takes the keys that follow); it
// does not activate the window.
void InjectMouse(CWnd* wnd, UINT msg, int x, int y, UINT keys = 0, int wheelDelta = 0);
// The pointer leaves the window.
void InjectMouseLeave(CWnd* wnd);
// A key press (and release unless autoRepeat) on the focused window, or on wnd when given.
// Without wnd, a message box or file dialog that has the keyboard gets it.
// text: what the key types (UTF-8), empty for none. modifiers: MK_SHIFT, MK_CONTROL, 0x20 = Alt.
// The keypad's keys (VK_NUMPAD0..9, VK_MULTIPLY..VK_DIVIDE) arrive as keypad keys.
void InjectKey(UINT vk, const std::string& text = {}, UINT modifiers = 0, bool autoRepeat = false,
               CWnd* wnd = nullptr);
// A key press and release as the window system hands them over: to the active window,
// where the widget holding the toolkit's focus takes them (not the window named focused
// here, should the two differ). False when no window is active.
bool InjectSystemKey(UINT vk, const std::string& text = {}, UINT modifiers = 0);
// Types text (one key per character) into the focused window or wnd.
void InjectText(const std::string& text, CWnd* wnd = nullptr);
// An input method's event on the focused window or wnd: the composition as it stands now
// (preedit, empty when it ends) and the text it commits (UTF-8, empty for none).
void InjectInputMethod(const std::string& preedit, const std::string& commit,
                       CWnd* wnd = nullptr);
}  // namespace platform
