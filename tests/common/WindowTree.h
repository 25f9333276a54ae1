#pragma once
// Counting what a test's windows leave behind: every window under one, and the program's
// top-level windows as the platform stacks them.

#include <vector>

#include "platform/Wnd.h"

namespace window_tree {

// Every window under `wnd`, itself included.
inline void CollectWindows(CWnd* wnd, std::vector<HWND>& out) {
    if (!wnd) return;
    out.push_back(wnd->m_hWnd);
    for (CWnd* child = wnd->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        CollectWindows(child, out);
}

// The top-level windows of the program, `any` being one of them.
inline size_t CountTopLevelWindows(CWnd* any) {
    size_t n = 0;
    for (CWnd* w = any->GetWindow(GW_HWNDFIRST); w; w = w->GetWindow(GW_HWNDNEXT)) ++n;
    return n;
}

}  // namespace window_tree
