// Window data: properties and the window's long values.
#include "platform/PlatformPrivate.h"

using namespace platform;

namespace {
// Property names match without regard to case, so SetProp(h, "Foo", p) and GetProp(h, "FOO") both
// use the key "foo".
std::string PropKey(const char* name) {
    std::string k = name;
    for (char& c : k) c = (char)std::tolower((unsigned char)c);
    return k;
}
}  // namespace

BOOL SetProp(HWND hwnd, const char* name, void* data) {
    CWnd* w = CWnd::FromHandle(hwnd);
    // A null or empty name is refused; setting a name that is already present replaces its data.
    if (!w || !name || !*name) return FALSE;
    w->d->props[PropKey(name)] = data;
    return TRUE;
}

void* GetProp(HWND hwnd, const char* name) {
    CWnd* w = CWnd::FromHandle(hwnd);
    if (!w || !name) return nullptr;
    auto it = w->d->props.find(PropKey(name));
    return it == w->d->props.end() ? nullptr : it->second;
}

void* RemoveProp(HWND hwnd, const char* name) {
    CWnd* w = CWnd::FromHandle(hwnd);
    if (!w || !name) return nullptr;
    auto it = w->d->props.find(PropKey(name));
    // A name that was never set gives null, just as a property stored as null would.
    if (it == w->d->props.end()) return nullptr;
    void* data = it->second;
    w->d->props.erase(it);
    return data;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    CWnd* w = CWnd::FromHandle(hwnd);
    if (!w) return 0;
    switch (index) {
        case GWL_STYLE:
            return (LONG_PTR)w->GetStyle();
        case GWL_EXSTYLE:
            return (LONG_PTR)w->GetExStyle();
        case GWL_ID:
            return (LONG_PTR)w->GetDlgCtrlID();
        case GWLP_USERDATA:
            return w->d->userData;
        case GWLP_HWNDPARENT: {
            // For a child window this gives its parent, and for a top-level window its owner; it
            // gives 0 when that window is missing.
            CWnd* o = (w->d->style & WS_CHILD) ? w->d->parent : w->d->owner;
            return o ? reinterpret_cast<LONG_PTR>(o->m_hWnd) : 0;
        }
        // Unknown indexes give 0, which looks the same as a stored zero.
        default:
            return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    CWnd* w = CWnd::FromHandle(hwnd);
    if (!w) return 0;
    WndPrivate* d = w->d.get();
    // The old value is read before anything changes so that each case can return it;
    // GWLP_HWNDPARENT and unknown indexes fall to the default, return 0 and change nothing.
    const LONG_PTR old = GetWindowLongPtr(hwnd, index);
    switch (index) {
        case GWL_STYLE:
        case GWL_EXSTYLE: {
            // the bits only, as the classic call: SWP_FRAMECHANGED applies the frame
            DWORD& bits = index == GWL_STYLE ? d->style : d->exStyle;
            const DWORD before = bits;
            bits = (DWORD)value;
            // WM_STYLECHANGED goes out only when the bits really differ, carrying the before and
            // after values; storing the same style sends nothing.
            if (before != bits) {
                STYLESTRUCT ss{before, bits};
                Dispatch(w, WM_STYLECHANGED, (WPARAM)(LONG_PTR)index, (LPARAM)&ss);
            }
            return old;
        }
        case GWL_ID:
            w->SetDlgCtrlID((UINT)value);
            return old;
        case GWLP_USERDATA:
            d->userData = value;
            return old;
        default:
            return 0;
    }
}

COLORREF GetSysColor(int index) {
    static const COLORREF table[] = {
        RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
        RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
        RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
        RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255), RGB(240, 240, 240),
        RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
        RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
        RGB(255, 255, 225), RGB(0, 0, 0),       RGB(0, 102, 204)};
    // The table has 27 entries, so indexes 0 to 26 are valid; a negative index or 27 and above
    // returns 0.
    if (index < 0 || index >= (int)(sizeof table / sizeof table[0])) return 0;
    return table[index];
}

namespace {
// GW_HWNDFIRST, LAST, NEXT and PREV of self among windows listed first to last, or last to
// first when reversed.
CWnd* Neighbour(const std::vector<CWnd*>& list, const CWnd* self, UINT cmd, bool reversed) {
    // If self is not in the list, every command gives null.
    auto at = std::find(list.begin(), list.end(), self);
    if (at == list.end()) return nullptr;
    const size_t n = list.size(), i = size_t(at - list.begin());
    auto nth = [&](size_t k) { return reversed ? list[n - 1 - k] : list[k]; };
    // With list {A, B, C}, self B and reversed, i is 1 and pos is 3-1-1=1; NEXT gives
    // nth(2)=list[0]=A, and FIRST gives nth(0)=list[2]=C.
    const size_t pos = reversed ? n - 1 - i : i;
    switch (cmd) {
        case GW_HWNDFIRST:
            return nth(0);
        case GW_HWNDLAST:
            return nth(n - 1);
        case GW_HWNDNEXT:
            return pos + 1 == n ? nullptr : nth(pos + 1);
        case GW_HWNDPREV:
            return pos == 0 ? nullptr : nth(pos - 1);
        default:
            return nullptr;
    }
}
}  // namespace

CWnd* CWnd::GetWindow(UINT cmd) const {
    // GW_OWNER and GW_CHILD are answered before the child style is checked.
    if (cmd == GW_OWNER) return d->owner;
    if (cmd == GW_CHILD) return d->children.empty() ? nullptr : d->children.front();
    // top-level windows from the top one down, as they were stacked (the stack lists them
    // bottom first); children in creation order
    if (!(d->style & WS_CHILD)) return Neighbour(TopLevelStack(), this, cmd, true);
    // A child window without a parent has no siblings, so every sibling command gives null.
    if (!d->parent) return nullptr;
    return Neighbour(d->parent->d->children, this, cmd, false);
}
