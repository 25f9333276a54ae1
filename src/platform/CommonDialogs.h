#pragma once
// Message box, colour chooser and file dialogs. Each can be answered by a hook instead
// of a person (tests, scripted runs): when a hook is set the dialog is not shown.
#include <functional>
#include <string>
#include <vector>

#include "platform/Wnd.h"

// Returns IDOK, IDCANCEL, IDYES, IDNO, ... as the buttons of type allow.
//
// A box always has an owner, so that it never opens behind the window that raised it: the
// top-level window of the one named (unless a modal dialog disabled it); without one (or
// one that is gone or disabled), the innermost modal dialog running, else the active window. It is centred over its owner and stands
// above it, also above a topmost owner (it is then topmost itself). Differs from the
// system, where a box without an owner floats on its own.
//
// While a box (or a colour or file dialog) is up, it holds the input of the program's other
// windows as a modal dialog does (Wnd.h, RunModalLoop), the window that raised it included,
// and the window system's requests to close them: the box comes forward instead. Its own
// close (the window manager's close button, Escape) answers it as closed without a button.
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
int AfxMessageBox(const char* text, UINT type = MB_OK);
// The owner a box asked for with `owner` gets (above); null when there is no window at all.
HWND MessageBoxOwner(HWND owner);
using MessageBoxHook =
    std::function<int(const std::string& text, const std::string& caption, UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);
// A hook that also learns where the box would stand; setting either hook clears the other.
struct MessageBoxRequest {
    std::string text, caption;
    UINT type = 0;
    HWND owner = nullptr;  // as MessageBoxOwner resolves it
    bool topmost = false;  // it would stand above a topmost owner
};
void SetMessageBoxRequestHook(std::function<int(const MessageBoxRequest&)> hook);

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
class CColorDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    LRESULT DoModal();  // IDOK or IDCANCEL
    COLORREF GetColor() const { return m_color; }
    static void SetHook(std::function<bool(COLORREF& inOut)> hook);

private:
    COLORREF m_color;
    CWnd* m_parent;
};

#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_ALLOWMULTISELECT 0x00000200
class CFileDialog {
public:
    // filter: "Text (*.txt)|*.txt|All (*.*)|*.*||"
    CFileDialog(BOOL open, const char* defExt = nullptr, const char* fileName = nullptr,
                DWORD flags = 0, const char* filter = nullptr, CWnd* parent = nullptr);
    LRESULT DoModal();  // IDOK or IDCANCEL
    std::string GetPathName() const { return m_path; }
    std::string GetFileName() const;
    std::string GetFileExt() const;
    // The hook gets (open, proposed name) and fills the chosen path; false = cancelled.
    static void SetHook(std::function<bool(BOOL open, std::string& path)> hook);

private:
    BOOL m_open;
    std::string m_defExt, m_path, m_filter;
    DWORD m_flags;
    CWnd* m_parent;
};
