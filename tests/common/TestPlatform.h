#pragma once
// The toolkit, started once per test program, and a bare top-level window for the windows
// a test builds. Suites whose every test needs the toolkit start it before the first test
// (PlatformEnvironment.cpp, see tarrow_add_tests); the others start it when a test first
// asks. It runs offscreen: the suites' launcher sets QT_QPA_PLATFORM.
#include "platform/App.h"
#include "platform/Wnd.h"

inline void EnsurePlatform() {
    if (platform::IsInitialized()) return;
    static int argc = 1;
    static char name[] = "tarrow-test";
    static char* argv[] = {name, nullptr};
    platform::Initialize(argc, argv);
}

// A popup of the given size at the screen's origin, hidden unless the style says
// WS_VISIBLE, destroyed with the object.
class HostWnd : public CWnd {
public:
    using CWnd::Create;
    HostWnd() = default;
    HostWnd(int width, int height, DWORD style = 0) { Create(width, height, style); }
    ~HostWnd() override {
        if (m_hWnd) DestroyWindow();
    }
    BOOL Create(int width, int height, DWORD style = 0) {
        EnsurePlatform();
        return CreateEx(0, nullptr, "", WS_POPUP | style, CRect(0, 0, width, height), nullptr, 0);
    }
};
