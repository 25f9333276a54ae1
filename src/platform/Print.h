#pragma once
// Printing a window: the standard print preview (command 57609) and printing through the
// default print dialog (57607). A page shows the window as it is on screen, with its
// children, scaled into the printable area with its aspect kept, on white paper; a window
// wider than tall is printed across a landscape page.
#include <functional>
#include <string>

#include "platform/Gdi.h"
#include "platform/Wnd.h"

inline constexpr UINT ID_FILE_PRINT = 0xE107;          // 57607
inline constexpr UINT ID_FILE_PRINT_PREVIEW = 0xE109;  // 57609

namespace platform {

// Where a picture of the given size lands on a page: as large as the page lets it be with
// its aspect kept, centred across, at the top. An empty picture or page gives an empty
// rectangle.
CRect FitOnPage(CSize picture, const CRect& page);

// The page the printer gets, drawn on a bitmap of `page` pixels instead: white, with the
// window's picture at FitOnPage. FALSE when the window cannot be pictured.
BOOL RenderWindowPage(CWnd* wnd, CSize page, CBitmap& out);

// The standard print preview of the window (modal: it holds the input of the program's
// other windows, and the window system's requests to close them, as a modal dialog does,
// Wnd.h); printing from it prints the page, its own close ends it. FALSE when the window
// cannot be pictured.
BOOL ShowPrintPreview(CWnd* wnd, const std::string& title);
// The default print dialog (modal, as above), then the page: TRUE when it was printed.
BOOL PrintWithDialog(CWnd* wnd, const std::string& title);

// Replaces both dialogs (tests, unattended runs): the hook gets the window, the title and
// whether a preview was asked for, and its answer is returned.
using PrintHook = std::function<BOOL(CWnd* wnd, const std::string& title, bool preview)>;
void SetPrintHook(PrintHook hook);

}  // namespace platform
