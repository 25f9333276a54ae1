#pragma once
// Synthetic input, delivered exactly like the user's: through the application's
// filters, capture and pre-translation, and held like the user's from a window a modal
// dialog covers (Wnd.h, RunModalLoop). For tests and automation.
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
// first, as the user's click does (an edit clicked into takes the keys that follow),
// unless a modal dialog covers the window; it does not activate the window.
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
// Input as the window system delivers it: handed to the toolkit's window-system entry for
// the top-level window that holds wnd, at a point in wnd's client coordinates (msg and keys
// as InjectMouse's), then processed at once. Everything the toolkit does with the system's
// own events happens: the window under the point takes a move, a press gives the focus
// before any window sees it, a second press soon after the first at its place is a
// double-click (WM_xBUTTONDBLCLK asks for one), the pointer's window is the one a button
// went down in until it goes up. False when the window has no window of the system's.
bool DeliverSystemMouse(CWnd* wnd, UINT msg, int x, int y, UINT keys = 0, int wheelDelta = 0);
// A key press and release handed by the window system to the top-level window of wnd, as
// to the window it gives the keyboard to (with or without a window manager's say): the
// widget holding the toolkit's focus in that window takes it. False as above.
bool DeliverSystemKey(CWnd* wnd, UINT vk, const std::string& text = {}, UINT modifiers = 0);
// The window system's request to close the top-level window of wnd, or of the active window
// when wnd is null (the window manager's close button or Alt+F4, a task bar's close), handed
// to the toolkit's window-system entry and processed at once: the window gets it as WM_CLOSE,
// unless a modal run covers it (Wnd.h, RunModalLoop), when the run's dialog comes forward
// instead. A dialog of the toolkit's (a message box, the print preview) closes as cancelled.
// False when there is no such window of the system's.
bool DeliverSystemClose(CWnd* wnd);
// Types text (one key per character) into the focused window or wnd.
void InjectText(const std::string& text, CWnd* wnd = nullptr);
// An input method's event on the focused window or wnd: the composition as it stands now
// (preedit, empty when it ends) and the text it commits (UTF-8, empty for none).
void InjectInputMethod(const std::string& preedit, const std::string& commit,
                       CWnd* wnd = nullptr);
}  // namespace platform
