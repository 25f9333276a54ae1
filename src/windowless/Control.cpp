/*
 * Base behaviour shared by every windowless control: it keeps the control's rectangle, size rules,
 * colours, borders and images, and turns each change into a repaint of the host area or a layout
 * request to the parent and manager. SetPos is the single path by which a rectangle changes;
 * Offset and the scroll catch-up both go through it. A scrolling parent shares one SIZE shift with
 * its children, and a child applies the part it has not seen yet when its rectangle is read.
 * Events reach HandleEvent through RaiseEvent and bubble up the parent chain until a control
 * consumes them. Painting runs background colour, background image, state image, caption and
 * frame, in that order.
 */
#include "windowless/Control.h"

#include <cstdlib>
#include <cstring>

#include "windowless/Render.h"

namespace WinlessUI {

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
    // OnDestroy runs before the manager forgets the control, so handlers can still reach it
    // through the manager.
    if (OnDestroy) OnDestroy(this);
    if (m_pManager != nullptr) m_pManager->ForgetControl(this);
}

void* CControlUI::GetInterface(const char* name) {
    if (strcmp(name, "Control") == 0) return this;
    return nullptr;
}

bool CControlUI::Activate() {
    return IsVisible() && IsEnabled();
}

// Init runs only when a parent is given as well as init, so binding a control with no parent never
// initialises it.
void CControlUI::BindManager(CUIPaintManager* manager, CControlUI* parent, bool init) {
    m_pManager = manager;
    m_pParent = parent;
    if (init && m_pParent) Init();
}

void CControlUI::SetText(const char* text) {
    if (m_sText == (text ? text : "")) return;
    m_sText = text;
    Invalidate();
}

// Inverted rectangles collapse to zero width or height rather than going negative, e.g. left 100
// and right 80 become 100 and 100.
void CControlUI::SetPos(RECT rc) {
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    CUIRect invalidateRc = m_rcItem;
    // On first placement the old rectangle is empty, so only the new one is repainted.
    if (IsRectEmpty(invalidateRc)) invalidateRc = rc;
    m_rcItem = rc;
    // Placed where it belongs now: whatever the parent scrolled before is in the rectangle.
    if (m_pScrollShift != nullptr) m_scrollSeen = *m_pScrollShift;
    if (m_pManager == nullptr) return;
    // m_bSetPos blocks re-entry, so an OnSize handler that calls SetPos does not fire OnSize
    // again.
    if (!m_bSetPos) {
        m_bSetPos = true;
        if (OnSize) OnSize(this);
        m_bSetPos = false;
    }
    // A floating control keeps the sign of its offset: a negative offset stays measured from the
    // parent's right or bottom edge. With the parent's right edge at 500, the item's right edge at
    // 480 and m_cXY.cx at -30, it becomes -20.
    if (m_bFloat && m_pParent != nullptr) {
        const RECT& p = m_pParent->GetPos();
        m_cXY.cx = m_cXY.cx < 0 ? m_rcItem.right - p.right : m_rcItem.left - p.left;
        m_cXY.cy = m_cXY.cy < 0 ? m_rcItem.bottom - p.bottom : m_rcItem.top - p.top;
        m_cxyFixed.cx = m_rcItem.right - m_rcItem.left;
        m_cxyFixed.cy = m_rcItem.bottom - m_rcItem.top;
    }
    m_bUpdateNeeded = false;
    // Old and new rectangles are repainted together so the vacated area is cleared. The union is
    // clipped by every ancestor, and nothing is invalidated if it falls wholly outside any one of
    // them.
    invalidateRc.Join(m_rcItem);
    for (CControlUI* p = GetParent(); p; p = p->GetParent()) {
        RECT tmp;
        if (!IntersectRect(&tmp, invalidateRc, p->GetPos())) return;
        invalidateRc = tmp;
    }
    m_pManager->Invalidate(invalidateRc);
}

void CControlUI::FollowScrollShift(const SIZE* shift) {
    m_pScrollShift = shift;
    if (shift != nullptr) m_scrollSeen = *shift;
}

// Offset below calls GetPos, which calls CatchUpScroll again; updating m_scrollSeen first makes
// that inner call find nothing to take, so there is no recursion.
void CControlUI::TakeScrollShift() const {
    // Reading a rectangle is const to callers; bringing it up to date is not a change they
    // can see, since it is the rectangle every scroll so far would have given.
    auto* self = const_cast<CControlUI*>(this);
    // Only the part not yet followed is applied: if the shared shift went from (0, -120) to (0,
    // -160) and this control had seen (0, -120), it moves by dy = -40.
    const int dx = m_pScrollShift->cx - m_scrollSeen.cx, dy = m_pScrollShift->cy - m_scrollSeen.cy;
    self->m_scrollSeen = *m_pScrollShift;
    // Hidden and floating controls mark the shift as seen without moving, so a scroll leaves them
    // where they are.
    if (IsVisible() && !IsFloat()) self->Offset(dx, dy);
}

void CControlUI::Offset(int dx, int dy) {
    // Going through GetPos and SetPos means any pending scroll is applied first and the move is
    // repainted and reported like any other placement.
    RECT rc = GetPos();
    rc.left += dx, rc.right += dx, rc.top += dy, rc.bottom += dy;
    SetPos(rc);
}

void CControlUI::SetPadding(RECT rc) {
    m_rcPadding = rc;
    RequestParentLayout();
}
void CControlUI::SetFloatOffset(SIZE sz) {
    m_cXY = sz;
    if (m_bFloat) RequestLayout();
    else RequestParentLayout();
}
// Negative sizes are ignored. A floating control lays itself out again; any other control asks its
// parent, which places it.
void CControlUI::SetFixedWidth(int cx) {
    if (cx < 0) return;
    m_cxyFixed.cx = cx;
    if (m_bFloat) RequestLayout();
    else RequestParentLayout();
}
void CControlUI::SetFixedHeight(int cy) {
    if (cy < 0) return;
    m_cxyFixed.cy = cy;
    if (m_bFloat) RequestLayout();
    else RequestParentLayout();
}
// The min and max setters also skip unchanged values, so re-applying the same limit triggers no
// layout.
void CControlUI::SetMinWidth(int cx) {
    if (m_cxyMin.cx == cx || cx < 0) return;
    m_cxyMin.cx = cx;
    if (m_bFloat) RequestLayout();
    else RequestParentLayout();
}
void CControlUI::SetMaxWidth(int cx) {
    if (m_cxyMax.cx == cx || cx < 0) return;
    m_cxyMax.cx = cx;
    if (m_bFloat) RequestLayout();
    else RequestParentLayout();
}
void CControlUI::SetMinHeight(int cy) {
    if (m_cxyMin.cy == cy || cy < 0) return;
    m_cxyMin.cy = cy;
    if (m_bFloat) RequestLayout();
    else RequestParentLayout();
}
void CControlUI::SetMaxHeight(int cy) {
    if (m_cxyMax.cy == cy || cy < 0) return;
    m_cxyMax.cy = cy;
    if (m_bFloat) RequestLayout();
    else RequestParentLayout();
}
// Only the percentages are stored; no layout is requested here.
void CControlUI::SetRelativeMove(SIZE move, SIZE zoom) {
    m_tRelativePos.bRelative = true;
    m_tRelativePos.nMoveXPercent = move.cx;
    m_tRelativePos.nMoveYPercent = move.cy;
    m_tRelativePos.nZoomXPercent = zoom.cx;
    m_tRelativePos.nZoomYPercent = zoom.cy;
}

void CControlUI::SetToolTip(const char* text) {
    CUIString s(text);
    // The "<n>" marker in tooltip text becomes a line break.
    s.Replace("<n>", "\r\n");
    m_sToolTip = s;
}

void CControlUI::SetVisible(bool visible) {
    if (m_bVisible == visible) return;
    // Catching up before the flag changes gives the control every scroll made while it was still
    // shown; once hidden, TakeScrollShift would only mark shifts as seen.
    CatchUpScroll();
    bool wasVisible = IsVisible();
    m_bVisible = visible;
    if (m_bFocused) m_bFocused = false;
    if (!visible && m_pManager && m_pManager->GetFocusControl() == this) m_pManager->SetFocusControl(nullptr);
    // The parent relays out only when effective visibility changes; hiding a control whose parent
    // already hides it changes nothing on screen.
    if (IsVisible() != wasVisible) RequestParentLayout();
}

void CControlUI::SetShownByParent(bool visible) {
    // As with SetVisible, the scroll is caught up under the old visibility before it changes.
    CatchUpScroll();
    m_bInternVisible = visible;
    if (!visible && m_pManager && m_pManager->GetFocusControl() == this) m_pManager->SetFocusControl(nullptr);
}

void CControlUI::SetEnabled(bool enable) {
    if (m_bEnabled == enable) return;
    m_bEnabled = enable;
    Invalidate();
}

void CControlUI::SetFocus() {
    if (m_pManager != nullptr) m_pManager->SetFocusControl(this);
}

void CControlUI::SetFloat(bool on) {
    if (m_bFloat == on) return;
    // Floating controls ignore the shift, so the shift is caught up under the old flag before the
    // flag changes.
    CatchUpScroll();
    m_bFloat = on;
    RequestParentLayout();
}

// With UIFIND_HITTEST the data pointer must point at a POINT, since it is cast to one and tested
// against the rectangle.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC proc, void* data, UINT flags) {
    if ((flags & UIFIND_VISIBLE) != 0 && !IsVisible()) return nullptr;
    if ((flags & UIFIND_ENABLED) != 0 && !IsEnabled()) return nullptr;
    if ((flags & UIFIND_HITTEST) != 0 &&
        (!m_bMouseEnabled || !PtInRect(GetPos(), *static_cast<POINT*>(data))))
        return nullptr;
    return proc(this, data);
}

void CControlUI::Init() {
    OnInitialise();
    if (OnInit) OnInit(this);
}

void CControlUI::RaiseEvent(UIEvent& event) {
    // OnEvent acts as a filter: a false result drops the event before HandleEvent sees it.
    if (OnEvent(&event)) HandleEvent(event);
}

// The cases that return consume the event; the context menu is consumed only when the menu is
// enabled. Everything else is passed to the parent, so unhandled events climb to the root.
void CControlUI::HandleEvent(UIEvent& event) {
    switch (event.Type) {
        case UIEVENT_CONTEXTMENU:
            if (IsMenuEnabled()) {
                if (m_pManager) m_pManager->SendNotification(this, "menu", event.wParam, event.lParam);
                return;
            }
            break;
        case UIEVENT_KILLFOCUS:
            m_bFocused = false;
            Invalidate();
            return;
        case UIEVENT_SETFOCUS:
            m_bFocused = true;
            Invalidate();
            return;
        case UIEVENT_SETCURSOR:
            ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
            return;
        case UIEVENT_TIMER:
            if (m_pManager) m_pManager->SendNotification(this, "timer", event.wParam, event.lParam);
            return;
        default:
            break;
    }
    if (m_pParent != nullptr) m_pParent->HandleEvent(event);
}

void CControlUI::SetAttribute(const char* name, const char* value) {
    auto is = [&](const char* n) { return strcmp(name, n) == 0; };
    if (is("bkimage")) SetBkImage(value);
    else if (is("normalimage")) SetNormalImage(value);
    else if (is("hotimage")) SetHotImage(value);
    else if (is("pushedimage")) SetPushedImage(value);
    else if (is("focusedimage")) SetFocusedImage(value);
    else if (is("disabledimage")) SetDisabledImage(value);
    else if (is("foreimage")) SetForeImage(value);
    else if (is("pos")) {
        // A negative left or top means the offset is taken from the right or bottom value instead,
        // which SetPos then treats as measured from the parent's far edge. For "-50,10,-10,40" the
        // offset is (-10, 10) and the size is 40 by 30.
        RECT rc = ParseRect(value);
        SIZE xy{rc.left >= 0 ? rc.left : rc.right, rc.top >= 0 ? rc.top : rc.bottom};
        SetFloatOffset(xy);
        SetFixedWidth(rc.right - rc.left);
        SetFixedHeight(rc.bottom - rc.top);
    } else if (is("relativepos")) {
        RECT rc = ParseRect(value);
        SetRelativeMove(SIZE{rc.left, rc.top}, SIZE{rc.right, rc.bottom});
    } else if (is("padding")) SetPadding(ParseRect(value));
    else if (is("bkcolor") || is("bkcolor1")) SetBkColor(ParseColor(value));
    else if (is("bkcolor2")) SetBkColor2(ParseColor(value));
    else if (is("bkcolor3")) SetBkColor3(ParseColor(value));
    else if (is("bordercolor")) SetBorderColor(ParseColor(value));
    else if (is("focusbordercolor")) SetFocusBorderColor(ParseColor(value));
    else if (is("colorhsl")) SetColorHSL(ParseBool(value));
    else if (is("bordersize")) {
        // A single number sets the uniform border width and clears the per-side widths, so
        // PaintFrame uses the uniform rectangle branch rather than the per-side lines.
        if (strchr(value, ',') == nullptr) {
            SetBorderSize(atoi(value));
            SetBorderSize(RECT{0, 0, 0, 0});
        } else {
            SetBorderSize(ParseRect(value));
        }
    } else if (is("leftbordersize")) SetLeftBorderSize(atoi(value));
    else if (is("topbordersize")) SetTopBorderSize(atoi(value));
    else if (is("rightbordersize")) SetRightBorderSize(atoi(value));
    else if (is("bottombordersize")) SetBottomBorderSize(atoi(value));
    else if (is("borderstyle")) SetBorderStyle(atoi(value));
    else if (is("borderround")) SetBorderRound(ParseSize(value));
    else if (is("width")) SetFixedWidth(atoi(value));
    else if (is("height")) SetFixedHeight(atoi(value));
    else if (is("minwidth")) SetMinWidth(atoi(value));
    else if (is("minheight")) SetMinHeight(atoi(value));
    else if (is("maxwidth")) SetMaxWidth(atoi(value));
    else if (is("maxheight")) SetMaxHeight(atoi(value));
    else if (is("name")) SetName(value);
    else if (is("text")) SetText(value);
    else if (is("tooltip")) SetToolTip(value);
    else if (is("userdata")) SetUserData(value);
    else if (is("enabled")) SetEnabled(ParseBool(value));
    else if (is("mouse")) SetMouseEnabled(ParseBool(value));
    else if (is("keyboard")) SetKeyboardEnabled(ParseBool(value));
    else if (is("visible")) SetVisible(ParseBool(value));
    else if (is("float")) SetFloat(ParseBool(value));
    else if (is("shortcut")) SetShortcut(value[0]);
    else if (is("menu")) SetMenuEnabled(ParseBool(value));
    else if (is("virtualwnd")) SetVirtualWindowName(value);
}

// The base control ignores the space offered and asks for its fixed size; a 0 in either dimension
// is passed through as is.
SIZE CControlUI::MeasureSize(SIZE) {
    return m_cxyFixed;
}

void CControlUI::PaintControl(CDC* dc, const RECT& rcPaint) {
    // m_rcPaint becomes the visible part of the item and is read later by the image and colour
    // painters; a control outside the dirty area paints nothing.
    if (!IntersectRect(&m_rcPaint, rcPaint, m_rcItem)) return;
    // With rounded corners the same five painting steps run while roundClip is in scope.
    if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
        CRenderClip roundClip;
        CRenderClip::GenerateRoundClip(dc, m_rcPaint, m_rcItem, m_cxyBorderRound.cx, m_cxyBorderRound.cy, roundClip);
        PaintBackColour(dc);
        PaintBackImage(dc);
        PaintStateImage(dc);
        PaintCaption(dc);
        PaintFrame(dc);
    } else {
        PaintBackColour(dc);
        PaintBackImage(dc);
        PaintStateImage(dc);
        PaintCaption(dc);
        PaintFrame(dc);
    }
}

void CControlUI::PaintBackColour(CDC* dc) {
    // A zero first colour means no background, even if the second or third colour is set.
    if (m_dwBackColor == 0) return;
    if (m_dwBackColor2 != 0) {
        if (m_dwBackColor3 != 0) {
            // With three colours the item is split at its vertical midpoint, e.g. top 0 and bottom
            // 101 give halves 0–50 and 50–101, and each half blends toward the next colour.
            RECT rc = m_rcItem;
            rc.bottom = (m_rcItem.bottom + m_rcItem.top) / 2;
            CRenderEngine::DrawGradient(dc, rc, AdjustedColour(m_dwBackColor), AdjustedColour(m_dwBackColor2), true, 8);
            rc.top = rc.bottom;
            rc.bottom = m_rcItem.bottom;
            CRenderEngine::DrawGradient(dc, rc, AdjustedColour(m_dwBackColor2), AdjustedColour(m_dwBackColor3), true, 8);
        } else {
            CRenderEngine::DrawGradient(dc, m_rcItem, AdjustedColour(m_dwBackColor), AdjustedColour(m_dwBackColor2), true,
                                        16);
        }
    } else if (m_dwBackColor >= 0xFF000000) {
        CRenderEngine::DrawColor(dc, m_rcPaint, AdjustedColour(m_dwBackColor));
    } else {
        CRenderEngine::DrawColor(dc, m_rcItem, AdjustedColour(m_dwBackColor));
    }
}

void CControlUI::PaintBackImage(CDC* dc) {
    DrawImage(dc, m_diBk);
}

void CControlUI::PaintFrame(CDC* dc) {
    // The branches are tried in order: a rounded uniform border, then a focus border, then
    // per-side lines, then a plain uniform border. Per-side widths therefore override the uniform
    // width unless the control is focused and has a focus colour.
    if (m_dwBorderColor == 0 && m_dwFocusBorderColor == 0) return;
    if (m_nBorderSize > 0 && (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0)) {
        DWORD c = (IsFocused() && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
        CRenderEngine::DrawRoundRect(dc, m_rcItem, m_nBorderSize, m_cxyBorderRound.cx, m_cxyBorderRound.cy,
                                     AdjustedColour(c));
    } else if (IsFocused() && m_dwFocusBorderColor != 0 && m_nBorderSize > 0) {
        CRenderEngine::DrawRect(dc, m_rcItem, m_nBorderSize, AdjustedColour(m_dwFocusBorderColor));
    } else if (m_rcBorderSize.left > 0 || m_rcBorderSize.top > 0 || m_rcBorderSize.right > 0 ||
               m_rcBorderSize.bottom > 0) {
        const RECT& r = m_rcItem;
        DWORD c = AdjustedColour(m_dwBorderColor);
        if (m_rcBorderSize.left > 0)
            CRenderEngine::DrawLine(dc, {r.left, r.top, r.left, r.bottom}, m_rcBorderSize.left, c, m_nBorderStyle);
        if (m_rcBorderSize.top > 0)
            CRenderEngine::DrawLine(dc, {r.left, r.top, r.right, r.top}, m_rcBorderSize.top, c, m_nBorderStyle);
        if (m_rcBorderSize.right > 0)
            CRenderEngine::DrawLine(dc, {r.right, r.top, r.right, r.bottom}, m_rcBorderSize.right, c, m_nBorderStyle);
        if (m_rcBorderSize.bottom > 0)
            CRenderEngine::DrawLine(dc, {r.left, r.bottom, r.right, r.bottom}, m_rcBorderSize.bottom, c, m_nBorderStyle);
    } else if (m_nBorderSize > 0) {
        CRenderEngine::DrawRect(dc, m_rcItem, m_nBorderSize, AdjustedColour(m_dwBorderColor));
    }
}

void CControlUI::Invalidate() {
    // Hidden controls invalidate nothing. The rectangle is clipped by each ancestor in turn, and
    // nothing is invalidated if it lies entirely outside any of them.
    if (!IsVisible()) return;
    RECT invalidateRc = GetPos();
    for (CControlUI* p = GetParent(); p; p = p->GetParent()) {
        RECT tmp;
        if (!IntersectRect(&tmp, invalidateRc, p->GetPos())) return;
        invalidateRc = tmp;
    }
    if (m_pManager != nullptr) m_pManager->Invalidate(invalidateRc);
}

// Hidden controls are not marked, so they are not laid out until they become visible again.
void CControlUI::RequestLayout() {
    if (!IsVisible()) return;
    m_bUpdateNeeded = true;
    Invalidate();
    if (m_pManager != nullptr) m_pManager->MarkUpdateNeeded();
}

// A control without a parent lays itself out, since nothing above it would place it.
void CControlUI::RequestParentLayout() {
    if (m_pParent != nullptr) {
        m_pParent->RequestLayout();
        m_pParent->Invalidate();
    } else {
        RequestLayout();
    }
    if (m_pManager != nullptr) m_pManager->MarkUpdateNeeded();
}

// The manager's global hue, saturation and lightness shift applies only to controls that enabled
// HSL.
DWORD CControlUI::AdjustedColour(DWORD colour) const {
    if (!m_bColorHSL) return colour;
    short h, s, l;
    CUIPaintManager::GetColourAdjustment(&h, &s, &l);
    return CRenderEngine::AdjustColor(colour, h, s, l);
}

// The expected form is name="value" pairs separated by exactly one space, e.g. width="20"
// height="30". Parsing stops quietly at the first malformed pair, keeping the attributes already
// applied. After the last pair the terminator fails the space test and ends the loop.
CControlUI* CControlUI::ApplyAttributeText(const char* list) {
    if (list == nullptr) return this;
    const char* p = list;
    while (*p != '\0') {
        const char* nameStart = p;
        while (*p != '\0' && *p != '=') ++p;
        CUIString name(nameStart, int(p - nameStart));
        if (*p++ != '=') return this;
        if (*p++ != '"') return this;
        const char* valueStart = p;
        while (*p != '\0' && *p != '"') ++p;
        if (*p != '"') return this;
        CUIString value(valueStart, int(p - valueStart));
        ++p;
        SetAttribute(name, value);
        if (*p++ != ' ') return this;
    }
    return this;
}

void CControlUI::SetVirtualWindowName(const char* name) {
    m_sVirtualWnd = name;
    if (m_pManager) m_pManager->SetVirtualWindowsUsed();
}

// An empty name is inherited from the nearest ancestor that has one; the result is empty if none
// has.
CUIString CControlUI::GetVirtualWindowName() const {
    if (!m_sVirtualWnd.IsEmpty()) return m_sVirtualWnd;
    if (m_pParent != nullptr) return m_pParent->GetVirtualWindowName();
    return CUIString();
}

// Unchanged values return early and cause no repaint.
#define UI_SET_AND_INVALIDATE(field, value) \
    if (field == value) return;             \
    field = value;                          \
    Invalidate();

void CControlUI::SetBkColor(DWORD c) {
    UI_SET_AND_INVALIDATE(m_dwBackColor, c)
}
void CControlUI::SetBkColor2(DWORD c) {
    UI_SET_AND_INVALIDATE(m_dwBackColor2, c)
}
void CControlUI::SetBkColor3(DWORD c) {
    UI_SET_AND_INVALIDATE(m_dwBackColor3, c)
}
void CControlUI::SetBorderColor(DWORD c) {
    UI_SET_AND_INVALIDATE(m_dwBorderColor, c)
}
void CControlUI::SetFocusBorderColor(DWORD c) {
    UI_SET_AND_INVALIDATE(m_dwFocusBorderColor, c)
}
void CControlUI::SetColorHSL(bool on) {
    UI_SET_AND_INVALIDATE(m_bColorHSL, on)
}
void CControlUI::SetBorderSize(int n) {
    UI_SET_AND_INVALIDATE(m_nBorderSize, n)
}
#undef UI_SET_AND_INVALIDATE

void CControlUI::SetBorderSize(RECT rc) {
    m_rcBorderSize = rc;
    Invalidate();
}
void CControlUI::SetLeftBorderSize(int n) {
    m_rcBorderSize.left = n;
    Invalidate();
}
void CControlUI::SetTopBorderSize(int n) {
    m_rcBorderSize.top = n;
    Invalidate();
}
void CControlUI::SetRightBorderSize(int n) {
    m_rcBorderSize.right = n;
    Invalidate();
}
void CControlUI::SetBottomBorderSize(int n) {
    m_rcBorderSize.bottom = n;
    Invalidate();
}
void CControlUI::SetBorderRound(SIZE sz) {
    m_cxyBorderRound = sz;
    Invalidate();
}
void CControlUI::SetBorderStyle(int style) {
    m_nBorderStyle = style;
    Invalidate();
}

void CControlUI::SetBkImage(const char* text) {
    // Setting the same attribute string again is skipped; the other image setters always reset and
    // repaint.
    if (m_diBk.GetAttributeString() == (text ? text : "")) return;
    m_diBk.SetImage(text);
    Invalidate();
}
void CControlUI::SetForeImage(const char* text) {
    m_diFore.SetImage(text);
    Invalidate();
}
void CControlUI::SetNormalImage(const char* text) {
    m_diNormal.SetImage(text);
    Invalidate();
}
void CControlUI::SetHotImage(const char* text) {
    m_diHot.SetImage(text);
    Invalidate();
}
void CControlUI::SetPushedImage(const char* text) {
    m_diPushed.SetImage(text);
    Invalidate();
}
void CControlUI::SetFocusedImage(const char* text) {
    m_diFocused.SetImage(text);
    Invalidate();
}
void CControlUI::SetDisabledImage(const char* text) {
    m_diDisabled.SetImage(text);
    Invalidate();
}

bool CControlUI::DrawImage(CDC* dc, CImageAttribute& image) {
    return CRenderEngine::DrawImage(dc, m_pManager, m_rcItem, m_rcPaint, image);
}
// The attribute is copied before it is modified, so the stored attribute stays unchanged for later
// paints.
bool CControlUI::DrawImage(CDC* dc, CImageAttribute& image, const char* modify) {
    if (modify == nullptr) return DrawImage(dc, image);
    CImageAttribute copy(image);
    copy.ModifyAttribute(modify);
    return CRenderEngine::DrawImage(dc, m_pManager, m_rcItem, m_rcPaint, copy);
}
bool CControlUI::DrawImage(CDC* dc, CImageAttribute& image, const RECT& dest) {
    // An empty destination falls back to the stored attribute's own destination.
    if (IsRectEmpty(dest)) return DrawImage(dc, image);
    CImageAttribute copy(image);
    copy.SetDest(dest);
    return CRenderEngine::DrawImage(dc, m_pManager, m_rcItem, m_rcPaint, copy);
}

}  // namespace WinlessUI
