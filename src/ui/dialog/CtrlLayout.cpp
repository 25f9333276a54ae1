/*
 * Builds skinned dialog controls from XML elements and draws them. StaticEx is a windowless text
 * label. MyButton is an owner-drawn push, radio or check button, painted from colours, toolbar
 * icons, a four-frame PNG strip or a callback. It handles its own capture, hover and keyboard so
 * that a click behaves like a standard button's. CtrlLayout parses a layout element, creates the
 * windows in document order under a live parent, finds controls by id and destroys them. Loading
 * must come before CreateControls, and SetToolIcons before loading icon buttons.
 */
#include "ui/dialog/CtrlLayout.h"

#include <algorithm>
#include <limits>
#include <map>

#include <tinyxml2.h>

#include <cstring>

#include "platform/Dialog.h"
#include "platform/Resource.h"
#include "ui/CommonVar.h"
#include "ui/dialog/SkinControls.h"
#include "ui/dialog/SkinScroll.h"
#include "ui/dialog/SkinXml.h"

namespace {
// Ids for controls the XML does not number (rich edits and progress bars). The counter rises from
// 1000 for the life of the process.
int g_nextControlId = 1000;
// Set by MyButton::SetToolIcons and read only while an icon button loads, so it must be set before
// LoadFromXml.
const ToolIconSet* g_toolIcons = nullptr;

CFont* CommonFont(int index) { return GetCommonVar()->GetFont(index); }
}  // namespace

int NextControlId() { return g_nextControlId++; }

// ---------------------------------------------------------------- StaticEx

void StaticEx::LoadFromXml(const tinyxml2::XMLElement* e) {
    if (!e) return;
    m_rect = skinxml::ReadRect(e, "rect");
    // Width and height are cached from the rect when it is read.
    m_nWidth = m_rect.Width();
    m_nHeight = m_rect.Height();
    skinxml::Rgb rgb;
    m_clrText = rgb.Read(e, "color");
    m_clrDisabled = rgb.Read(e, "disablecolor");
    if (const char* t = e->Attribute("text")) m_strText = t;
    m_nStaticID = skinxml::ReadInt(e, "staticID");
}

void StaticEx::Draw(CDC* dc) {
    // A draw callback replaces the default drawing entirely, even for a hidden or empty label.
    if (m_fnDraw) {
        m_fnDraw(this, dc);
        return;
    }
    if (m_bHidden || m_strText.empty() || !dc) return;
    // Falls back to the common kFontSong12 font when no font is set. The previous font is restored
    // after drawing.
    CFont* old = dc->SelectObject(m_pFont ? m_pFont : CommonFont(CommonVar::kFontSong12));
    dc->SetTextColor(m_bDisabled ? m_clrDisabled : m_clrText);
    CRect rc = m_rect;
    // A zero m_nFormat means single-line text, vertically centred.
    dc->DrawText(m_strText, &rc, m_nFormat ? m_nFormat : (DT_VCENTER | DT_SINGLELINE));
    dc->SelectObject(old);
}

// ---------------------------------------------------------------- MyButton

MyButton::MyButton() = default;
MyButton::~MyButton() = default;

void MyButton::SetToolIcons(const ToolIconSet* icons) { g_toolIcons = icons; }

void MyButton::LoadFromXml(const tinyxml2::XMLElement* e) {
    if (!e) return;
    m_rcPlace = skinxml::ReadRect(e, "rect");
    m_nWidth = m_rcPlace.Width();
    m_nHeight = m_rcPlace.Height();
    const char* type = e->Attribute("type");
    // Any type other than "radio" or "check", including a missing one, becomes a push button. Only
    // radio buttons read the group flag, which Create turns into WS_GROUP.
    m_nType = type && !std::strcmp(type, "radio") ? kRadio : type && !std::strcmp(type, "check") ? kCheck : kPush;
    if (m_nType == kRadio) m_bGroup = skinxml::ReadFlag(e, "group");
    const char* draw = e->Attribute("drawtype");
    // Values are matched case-sensitively ("Self", not "self"). An unknown value keeps the current
    // draw type.
    if (draw) {
        if (!std::strcmp(draw, "icon")) m_nDrawType = kDrawIcon;
        else if (!std::strcmp(draw, "png")) m_nDrawType = kDrawImage;
        else if (!std::strcmp(draw, "color")) m_nDrawType = kDrawColors;
        else if (!std::strcmp(draw, "Self")) m_nDrawType = kDrawCallback;
    }
    skinxml::Rgb rgb;
    if (m_nDrawType == kDrawColors) {
        // The three pairs fill m_colors in the order normal, hover, disabled, which DrawButton
        // indexes as 0, 1, 2.
        static const char* const keys[3][2] = {{"colornormal", "colornormaltext"},
                                               {"colorHover", "colorHovertext"},
                                               {"colordisable", "colordisabletext"}};
        m_colors.clear();
        for (auto& k : keys) {
            stBtnColor c;
            c.bk = rgb.Read(e, k[0]);
            c.text = rgb.Read(e, k[1]);
            m_colors.push_back(c);
        }
    }
    // The attribute is read as spelled, "resouceid".
    if (m_nDrawType == kDrawImage) LoadImageStrip(UINT(skinxml::ReadInt(e, "resouceid")));
    if (m_nDrawType == kDrawIcon) {
        int cmd = skinxml::ReadInt(e, "toolbarid");
        // The index stays -1, and the button draws no icon, when no icon set is registered or none
        // of its ids equals toolbarid.
        m_nIconIndex = -1;
        m_nIconWidth = m_nIconHeight = 0;
        if (g_toolIcons) {
            for (size_t i = 0; i < g_toolIcons->ids.size(); ++i)
                if (int(g_toolIcons->ids[i]) == cmd) {
                    m_nIconIndex = int(i);
                    break;
                }
            m_pIcons = g_toolIcons->normal;
            m_pHotIcons = g_toolIcons->hot;
            m_pDisabledIcons = g_toolIcons->disabled;
            if (m_pIcons) {
                CSize s = m_pIcons->GetIconSize();
                m_nIconWidth = s.cx;
                m_nIconHeight = s.cy;
            }
        }
    }
    const char* erase = e->Attribute("eraseBK");
    // eraseBK accepts "true" in any case, or 1. clrBK is read whether or not erasing is on.
    if (erase && (skinxml::EqualsNoCase(erase, "true") || std::atoi(erase) == 1)) m_bErase = 1;
    m_clrErase = rgb.Read(e, "clrBK");
    const char* cmd = e->Attribute("commandid");
    // commandid is IDOK, IDCANCEL or a number; atoi gives 0 for any other text.
    if (cmd) m_nCommandId = !std::strcmp(cmd, "IDOK") ? IDOK : !std::strcmp(cmd, "IDCANCEL") ? IDCANCEL : std::atoi(cmd);
    if (const char* t = e->Attribute("BtnText")) m_strText = t;
}

// The new image replaces the old one only on success. An id of 0 or a failed load leaves no image,
// and a kDrawImage button then draws nothing.
bool MyButton::LoadImageStrip(UINT pngId) {
    auto image = std::make_unique<CBitmap>();
    if (pngId && image->LoadResourcePicture("PNG", pngId)) {
        m_pImage = std::move(image);
        return true;
    }
    m_pImage.reset();
    return false;
}

void MyButton::SetUpImageButton(const RECT& rc, COLORREF erase, int commandId, const std::string& text) {
    // Makes a check button drawn from a fixed PNG strip resource, with its background erased in
    // the given colour.
    m_bErase = 1;
    m_clrErase = erase;
    m_rcPlace = rc;
    m_nWidth = m_rcPlace.Width();
    m_nHeight = m_rcPlace.Height();
    m_nType = kCheck;
    m_nDrawType = kDrawImage;
    LoadImageStrip(225);
    m_nCommandId = commandId;
    m_strText = text;
}

BOOL MyButton::Create(const char* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    m_pParent = parent;
    // BS_OWNERDRAW sends painting to DrawItem. Visibility, child and tab-stop styles are always
    // added to the caller's style.
    style |= WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
    if (m_bGroup) style |= WS_GROUP;
    BOOL ok = CButton::Create(caption ? caption : "", style, rect, parent, id);
    // m_rcClient keeps the size used for drawing; WM_SIZE updates it later.
    if (ok) GetClientRect(&m_rcClient);
    return ok;
}

int MyButton::ChooseState() const {
    // The order of precedence is disabled, checked, pressed, hover, normal. Pressed and hover
    // count only when m_nLook enables them, so a checked button never shows as pressed.
    if (m_hWnd && !IsWindowEnabled()) return kDisabled;
    if (m_nChecked) return kChecked;
    if (m_bPressed && (m_nLook & kLookPressed)) return kPressed;
    if (m_bHover && (m_nLook & kLookHover)) return kHover;
    return kNormal;
}

void MyButton::DrawItem(DRAWITEMSTRUCT* dis) {
    if (dis && dis->hDC) DrawButton(dis->hDC);
}

void MyButton::DrawButton(CDC* dc) {
    CRect rc = m_rcClient;
    // Uses the live client rect once the window exists, otherwise the cached one.
    if (m_hWnd) GetClientRect(&rc);
    if (m_bErase) dc->FillSolidRect(&rc, m_clrErase);
    const int state = ChooseState();
    switch (m_nDrawType) {
        case kDrawColors: {
            // With fewer than three colours, only the optional erase and frame are drawn.
            if (m_colors.size() < 3) break;
            // Checked, pressed and hover all use the hover colours at index 1.
            const stBtnColor& c = state == kNormal ? m_colors[0] : state == kDisabled ? m_colors[2] : m_colors[1];
            dc->FillSolidRect(&rc, c.bk);
            if (!m_strText.empty()) {
                CFont* old = dc->SelectObject(CommonFont(CommonVar::kFontSong14));
                dc->SetBkMode(TRANSPARENT);
                dc->SetTextColor(c.text);
                CRect t = rc;
                dc->DrawText(m_strText, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                dc->SelectObject(old);
            }
            break;
        }
        case kDrawIcon: {
            CImageList* list = state == kNormal ? m_pIcons : state == kDisabled ? m_pDisabledIcons : m_pHotIcons;
            if (!list || m_nIconIndex < 0) break;
            // Centres the icon in the client rect.
            CPoint at(rc.left + (rc.Width() - m_nIconWidth) / 2, rc.top + (rc.Height() - m_nIconHeight) / 2);
            list->Draw(dc, m_nIconIndex, at, ILD_TRANSPARENT);
            break;
        }
        case kDrawImage: {
            if (!m_pImage || m_pImage->IsNull()) break;
            CSize size = m_pImage->GetSize();
            // The strip holds four equal frames stacked vertically: normal, pressed, checked,
            // disabled. A 100×160 image gives q = 40, and the disabled frame starts at y = 120.
            // Hover uses the normal frame.
            const int q = size.cy / 4;
            // An image under four pixels tall draws nothing.
            if (q <= 0) break;
            int quarter = state == kPressed ? 1 : state == kChecked ? 2 : state == kDisabled ? 3 : 0;
            CDC mem;
            mem.CreateCompatibleDC(dc);
            CBitmap* old = mem.SelectObject(m_pImage.get());
            dc->StretchBlt(rc.left, rc.top, rc.Width(), rc.Height(), &mem, 0, quarter * q, size.cx, q, SRCCOPY);
            mem.SelectObject(old);
            break;
        }
        case kDrawCallback:
            if (m_fnDraw) m_fnDraw(dc, state, this);
            break;
        default:
            break;
    }
    if (m_bFrame) {
        CBrush frame(m_clrFrame);
        dc->FrameRect(&rc, &frame);
    }
    // The keyboard's place: a frame inside the button while it has the focus, in its hover
    // text colour, which shows on the normal, hover and checked backgrounds alike.
    if (m_hWnd && CWnd::GetFocus() == this && rc.Width() > 6 && rc.Height() > 6) {
        CRect mark = rc;
        mark.DeflateRect(2, 2);
        // Falls back to white when fewer than two colours are loaded.
        CBrush focus(m_colors.size() >= 2 ? m_colors[1].text : RGB(255, 255, 255));
        dc->FrameRect(&mark, &focus);
    }
}

void MyButton::UpdateCheck() {
    if (m_nType == kRadio) {
        // A radio button always becomes checked, then clears the others in its dialog group.
        // Windows that are not MyButtons, and radio MyButtons, get BM_SETCHECK 0; MyButtons of
        // other types are left alone.
        m_nChecked = 1;
        Invalidate(FALSE);
        CWnd* parent = GetParent();
        if (!parent) return;
        for (CWnd* w = parent->GetNextDlgGroupItem(this); w && w != this; w = parent->GetNextDlgGroupItem(w)) {
            auto* b = dynamic_cast<MyButton*>(w);
            if (!b || b->m_nType == kRadio) w->SendMessage(BM_SETCHECK, 0, 0);
        }
    } else if (m_nType == kCheck) {
        // A check button toggles; a push button keeps no state.
        m_nChecked = !m_nChecked;
        Invalidate(FALSE);
    }
}

// A press holds the capture until the release, and only a release over the button after a
// press on it is a click: a press dragged off and released elsewhere leaves the button as
// it was, and a release that ends a press begun elsewhere sends nothing.
void MyButton::OnButtonDown() {
    m_bPressed = 1;
    SetCapture();
    if (m_nLook & kLookPressed) Invalidate(FALSE);
}

void MyButton::OnButtonUp(CPoint pt) {
    const bool wasPressed = m_bPressed;
    // The capture is released before the hit test, so the release is final even when the release
    // point is outside.
    if (GetCapture() == this) ReleaseCapture();
    CRect rc;
    GetClientRect(&rc);
    const bool inside = rc.PtInRect(pt);
    m_bPressed = 0;
    // Released outside: hover is cleared and the last position reset, so the next move sets hover
    // again.
    if (!inside) {
        m_bHover = 0;
        m_nLastX = m_nLastY = -1;
    }
    Invalidate(FALSE);
    // Requires the press to have begun on this button; a release alone sends nothing.
    if (inside && wasPressed) Activate();
}

void MyButton::Activate() {
    UpdateCheck();
    Invalidate(FALSE);
    if (m_pParent && m_pParent->m_hWnd) {
        // The check state travels in the high word of wParam: 0 for push buttons, otherwise the
        // state after UpdateCheck. lParam is 0, not the button's handle.
        const int check = m_nType == kPush ? 0 : m_nChecked;
        m_pParent->SendMessage(WM_COMMAND, MAKEWPARAM(m_nCommandId, check), 0);
    }
}

void MyButton::OnMouseAt(CPoint pt) {
    // Asks again on every move for hover and leave notifications. The stored last position filters
    // repeated moves reported at the same point.
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, m_hWnd, 1};
    ::TrackMouseEvent(&tme);
    if (pt.x != m_nLastX || pt.y != m_nLastY) {
        m_nLastX = pt.x;
        m_nLastY = pt.y;
        if (!m_bHover) {
            m_bHover = 1;
            if (m_nLook & kLookHover) Invalidate(FALSE);
        }
    }
}

void MyButton::OnLeave() {
    // Resetting the position makes the next move count as a change, so hover comes back.
    m_nLastX = m_nLastY = -1;
    m_bHover = 0;
    if (m_nLook & kLookHover) Invalidate(FALSE);
}

LRESULT MyButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_LBUTTONDOWN:
        // A double click counts as another press, so two quick clicks give two activations.
        case WM_LBUTTONDBLCLK:
            OnButtonDown();
            return 0;
        case WM_LBUTTONUP:
            OnButtonUp(CPoint((short)LOWORD(lParam), (short)HIWORD(lParam)));
            return 0;
        case WM_MOUSEMOVE:
            // While pressed, moves are swallowed, so hover does not change during the capture.
            if (m_bPressed) return 0;
            OnMouseAt(CPoint((short)LOWORD(lParam), (short)HIWORD(lParam)));
            return CButton::WindowProc(msg, wParam, lParam);
        case WM_MOUSELEAVE:
            // A leave during a press is ignored; the release decides hover then.
            if (!m_bPressed) OnLeave();
            return 0;
        case WM_CAPTURECHANGED:
            // Capture taken away by another window cancels the press, so no click follows.
            if (m_bPressed && GetCapture() != this) {
                m_bPressed = 0;
                Invalidate(FALSE);
            }
            return 0;
        // The keyboard: Space clicks the focused button on its release; Return is the
        // dialog's, which clicks a focused push button and otherwise the default one.
        case WM_GETDLGCODE:
            // A negative m_nType is treated like a push button here.
            return m_nType == kPush || m_nType < 0 ? DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON : DLGC_BUTTON;
        case WM_KEYDOWN:
            if (wParam == VK_SPACE) {
                // Space shows the pressed look; the click comes only on the release of a Space
                // press this button saw.
                m_bSpaceDown = true;
                m_bPressed = 1;
                Invalidate(FALSE);
                return 0;
            }
            break;
        case WM_KEYUP:
            if (wParam == VK_SPACE && m_bSpaceDown) {
                m_bSpaceDown = false;
                m_bPressed = 0;
                Activate();
                return 0;
            }
            break;
        case WM_KILLFOCUS:
            // Losing the focus in the middle of a Space press cancels it without a click.
            if (m_bSpaceDown) {
                m_bSpaceDown = false;
                m_bPressed = 0;
            }
            Invalidate(FALSE);  // the focus frame goes
            return 0;
        case WM_SETFOCUS:
            Invalidate(FALSE);
            return 0;
        case BM_SETCHECK:
            // Redraws only when the state actually changes.
            if (int(wParam) != m_nChecked) {
                m_nChecked = int(wParam);
                Invalidate(FALSE);
            }
            return 0;
        case BM_GETCHECK:
            return m_nChecked;
        case WM_ERASEBKGND:
            // Background erasing is suppressed; DrawButton paints the whole rect itself.
            return 1;
        case WM_SIZE:
            // Tracks the new size, then the message still reaches the base class.
            m_rcClient = CRect(0, 0, (short)LOWORD(lParam), (short)HIWORD(lParam));
            break;
        default:
            break;
    }
    return CButton::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- CtrlLayout

CtrlLayout::~CtrlLayout() {
    // Windows are destroyed before the shared pointers are released, from the back of the list.
    DestroyControls();
    while (!m_controls.empty()) m_controls.pop_back();
}

void CtrlLayout::LoadFromXml(const tinyxml2::XMLElement* e) {
    if (!e) return;
    // Records each child's position among all child elements, so controls loaded grouped by tag
    // can still be created in document order.
    std::map<const tinyxml2::XMLElement*, int> position;
    int n = 0;
    for (auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) position[c] = n++;
    // m_xmlOrder runs parallel to m_controls as loaded. Statics are not windows and get no entry.
    const auto placed = [&](const tinyxml2::XMLElement* c) { m_xmlOrder.push_back(position[c]); };
    // Tag names are matched case-sensitively ("RichEdit", "Progress").
    for (auto* c = e->FirstChildElement("static"); c; c = c->NextSiblingElement("static")) {
        auto s = std::make_shared<StaticEx>();
        s->LoadFromXml(c);
        m_statics.push_back(s);
    }
    for (auto* c = e->FirstChildElement("button"); c; c = c->NextSiblingElement("button")) {
        auto b = std::make_shared<MyButton>();
        b->LoadFromXml(c);
        m_controls.push_back(b);
        placed(c);
    }
    for (auto* c = e->FirstChildElement("RichEdit"); c; c = c->NextSiblingElement("RichEdit")) {
        auto r = std::make_shared<MyRichEditCtrl>();
        r->LoadFromXml(c);
        m_controls.push_back(r);
        placed(c);
    }
    for (auto* c = e->FirstChildElement("combobox"); c; c = c->NextSiblingElement("combobox")) {
        auto b = std::make_shared<MyComboBox>();
        b->LoadFromXml(c);
        m_controls.push_back(b);
        placed(c);
    }
    for (auto* c = e->FirstChildElement("edit"); c; c = c->NextSiblingElement("edit")) {
        auto ed = std::make_shared<CMyEditCtrl>();
        ed->LoadFromXml(c);
        m_controls.push_back(ed);
        placed(c);
    }
    for (auto* c = e->FirstChildElement("Progress"); c; c = c->NextSiblingElement("Progress")) {
        auto p = std::make_shared<CMyProgressCtrl>();
        p->LoadFromXml(c);
        m_controls.push_back(p);
        placed(c);
    }
}

void CtrlLayout::CreateControls(CWnd* parent) {
    // Creation needs a live parent window; otherwise nothing is created.
    if (!parent || !parent->m_hWnd) return;
    std::vector<std::shared_ptr<CWnd>> frames;
    std::vector<size_t> order(m_controls.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // A stable sort by document position. Controls with no entry, such as frames added by an
    // earlier call, go last in their current order. Creation order sets the sibling Z order, which
    // the dialog's tab order follows.
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        const int inf = std::numeric_limits<int>::max();
        return (a < m_xmlOrder.size() ? m_xmlOrder[a] : inf) < (b < m_xmlOrder.size() ? m_xmlOrder[b] : inf);
    });
    for (size_t i : order) {
        const std::shared_ptr<CWnd>& ctl = m_controls[i];
        // Already created controls are skipped, so calling again creates only new ones.
        if (ctl->m_hWnd) continue;
        if (auto* b = dynamic_cast<MyButton*>(ctl.get())) {
            // The button's command id doubles as its window id.
            b->Create("", 0, b->m_rcPlace, parent, UINT(b->m_nCommandId));
        } else if (auto* r = dynamic_cast<MyRichEditCtrl*>(ctl.get())) {
            const DWORD style = WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_WANTRETURN | ES_AUTOVSCROLL | ES_MULTILINE;
            // Rich edits take a generated id and get their background colour set once created.
            if (r->Create(style, r->m_rect, parent, UINT(NextControlId()))) {
                r->SendMessage(EM_SETBKGNDCOLOR, 0, r->m_clrBk);
                auto frame = std::make_shared<CSkinScrollWnd>();
                frame->m_clrFill = r->m_clrBk;
                // Only a frame that attached is kept. Frames are appended after the loop so that
                // the indices and references used above stay valid.
                if (frame->AttachCtrl(r)) {
                    r->m_bFramed = true;
                    frames.push_back(frame);
                }
            }
        } else if (auto* c = dynamic_cast<MyComboBox*>(ctl.get())) {
            c->CreateCombo(parent);
        } else if (auto* ed = dynamic_cast<CMyEditCtrl*>(ctl.get())) {
            ed->CreateEdit(parent);
        } else if (auto* p = dynamic_cast<CMyProgressCtrl*>(ctl.get())) {
            p->Create(WS_CHILD | WS_VISIBLE, p->m_rect, parent, UINT(NextControlId()));
        }
    }
    // Frames join m_controls, so DestroyControls and the destructor handle them too.
    m_controls.insert(m_controls.end(), frames.begin(), frames.end());
}

namespace {
// Matches the command id across the five control types; frames and any other window never match.
bool HasCommandId(CWnd* w, int id) {
    if (auto* b = dynamic_cast<MyButton*>(w)) return b->m_nCommandId == id;
    if (auto* r = dynamic_cast<MyRichEditCtrl*>(w)) return r->m_nCommandId == id;
    if (auto* c = dynamic_cast<MyComboBox*>(w)) return c->m_nCommandId == id;
    if (auto* e = dynamic_cast<CMyEditCtrl*>(w)) return e->m_nCommandId == id;
    if (auto* p = dynamic_cast<CMyProgressCtrl*>(w)) return p->m_nCommandId == id;
    return false;
}
}  // namespace

// With duplicate ids the first control in list order wins; the result is null when there is no
// match.
std::shared_ptr<CWnd> CtrlLayout::GetControl(int id) const {
    for (auto& c : m_controls)
        if (HasCommandId(c.get(), id)) return c;
    return nullptr;
}

std::shared_ptr<StaticEx> CtrlLayout::GetStatic(int id) const {
    // Statics are found by staticID in load order, with the first match returned.
    for (auto& s : m_statics)
        if (s->m_nStaticID == id) return s;
    return nullptr;
}

void CtrlLayout::DestroyControls() {
    // Frames first: destroying one takes its rich edit with it.
    for (auto& c : m_controls)
        if (dynamic_cast<CSkinScrollWnd*>(c.get()) && c->m_hWnd) c->DestroyWindow();
    // m_hWnd is checked again, so windows already gone in the first pass are not destroyed twice.
    for (auto& c : m_controls)
        if (c->m_hWnd) c->DestroyWindow();
}
