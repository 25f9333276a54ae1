#pragma once
// Small services of the desktop: clipboard text, opening web pages, window screenshots.
#include <functional>
#include <string>

#include "platform/Wnd.h"

namespace platform {
BOOL SetClipboardText(const std::string& utf8);
std::string GetClipboardText();
// Opens a URL in the user's browser ("open" of the shell). A hook replaces the browser
// (tests, kiosk runs) and receives the URL.
BOOL ShellOpen(const std::string& url);
void SetShellOpenHook(std::function<void(const std::string&)> hook);
// Renders the window with its children as it would appear now and writes a PNG.
BOOL SaveWindowScreenshot(CWnd* wnd, const std::string& pngPath);
// The same, into a bitmap. Both hold the device pixels: on a screen of device-pixel ratio 2
// the picture is twice the window's width and height.
BOOL CaptureWindow(CWnd* wnd, CBitmap& out);
// What the screen shows of the window now, without painting anything first: pending
// updates stay pending, and what was last painted is what comes back (device pixels).
BOOL CaptureShownWindow(CWnd* wnd, CBitmap& out);
// Every text the program puts on the screen: drawn by a device context (TextOut,
// DrawText), given to a window as its text or title, or shown in a message box (its text
// and caption). A watch (tests that must know what a screen said) receives each one as it
// goes out; an empty function ends the watch. UI thread only.
using ShownTextWatch = std::function<void(const std::string& text)>;
void SetShownTextWatch(ShownTextWatch watch);
// Hands a text to the watch, when there is one.
void NoteShownText(const std::string& text);
}  // namespace platform
