/*
 * Edits a text tool's note. BuildControls sizes and places the window, hooks custom painting for
 * the bold, italic and two colour buttons, builds the font and fills the edit and size boxes. Bold
 * and italic commands toggle flags and rebuild the font, and the colour commands run a colour
 * picker. The size box's pick arrives as the kSizeChosen message in WindowProc. MakeFont turns the
 * height, bold, italic and face fields into m_font; ApplyFont pushes it to the edit box and
 * ApplyFormat sets the edit's default colour, height and face. SetFontFrom, called before
 * BuildControls, stops BuildControls from rebuilding the font.
 */
#include "drawtools/DlgTextTool.h"

#include <cstdlib>

#include "platform/CommonDialogs.h"
#include "platform/ControlMessages.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinControls.h"

CDlgTextTool::CDlgTextTool(CWnd* parent) : CDlgTemplate(parent) {}

const std::vector<std::string>& CDlgTextTool::SizeNames() {
    static const std::vector<std::string> names = {"10", "12", "14", "18", "22"};
    return names;
}

void CDlgTextTool::SetFontFrom(int height, int weight, bool italic, const std::string& face) {
    // Takes either LOGFONT height sign to a positive pixel size: -18 and 18 both become 18.
    m_nFontHeight = std::abs(height);
    // Weight 700 or more counts as bold, and MakeFont writes back 800 or 400, so only bold versus
    // not survives the round trip.
    m_bBold = weight >= 700 ? 1 : 0;
    m_bItalic = italic ? 1 : 0;
    // An empty face keeps the current one.
    if (!face.empty()) m_strFace = face;
    MakeFont();
    m_bFontGiven = true;
}

void CDlgTextTool::MakeFont() {
    LOGFONT lf{};
    // A negative LOGFONT height asks for that character height in pixels.
    lf.lfHeight = -m_nFontHeight;
    lf.lfWeight = m_bBold ? 800 : 400;
    lf.lfItalic = m_bItalic ? 1 : 0;
    lf.lfCharSet = 134;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = 2;
    // An empty face falls back to the default face.
    lf.lfFaceName = m_strFace.empty() ? "宋体" : m_strFace;
    // The old font handle is released before m_font takes a new one.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
}

void CDlgTextTool::ApplyFormat() {
    // Does nothing before the edit box exists or once its window is gone.
    if (!m_pEdit || !m_pEdit->m_hWnd) return;
    m_pEdit->SetDefaultCharFormat(m_clrText, m_nFontHeight, m_strFace.c_str());
}

void CDlgTextTool::ApplyFont() {
    MakeFont();
    if (m_pEdit && m_pEdit->m_hWnd) m_pEdit->SetFont(&m_font);
    ApplyFormat();
    Invalidate(FALSE);
}

// A static draw callback: it has no dialog pointer and finds the dialog through the button's
// parent. The state argument is unused.
void CDlgTextTool::PaintButton(CDC* dc, int, MyButton* button) {
    const CRect rc = button->m_rcClient;
    CommonVar* cv = GetCommonVar();
    auto outline = [&](COLORREF color) {
        CPen pen(PS_SOLID, 1, color);
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(rc.left, rc.top);
        dc->LineTo(rc.left, rc.bottom - 1);
        dc->LineTo(rc.right - 1, rc.bottom - 1);
        dc->LineTo(rc.right - 1, rc.top);
        dc->LineTo(rc.left, rc.top);
        dc->SelectObject(old);
    };
    switch (button->m_nCommandId) {
    case kBoldId:
    case kItalicId: {
        dc->FillSolidRect(&rc, RGB(50, 58, 71));
        dc->SetTextColor(RGB(157, 169, 185));
        dc->SetBkMode(TRANSPARENT);
        CFont* old = dc->SelectObject(cv->GetFont(button->m_nCommandId == kBoldId
                                                      ? CommonVar::Font::Shared14
                                                      : CommonVar::Font::Italic14));
        CRect text = rc;
        dc->DrawText(button->m_nCommandId == kBoldId ? "B" : "I", &text,
                     DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (old) dc->SelectObject(old);
        break;
    }
    case kTextColorId: {
        // The swatch shows the colour the text will be drawn in.
        const auto* dlg = dynamic_cast<const CDlgTextTool*>(button->GetParent());
        // If the parent is not this dialog, a fixed colour fills the swatch.
        dc->FillSolidRect(&rc, dlg ? dlg->m_clrText : RGB(255, 96, 255));
        outline(RGB(19, 25, 33));
        break;
    }
    case kSecondColorId: {
        dc->FillSolidRect(&rc, RGB(157, 169, 187));
        outline(RGB(19, 21, 28));
        // The second-colour button is drawn with a fixed fill and a diagonal line from bottom-left
        // to top-right.
        CPen pen(PS_SOLID, 2, RGB(140, 0, 0));
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(rc.left + 1, rc.bottom - 2);
        dc->LineTo(rc.right - 2, rc.top + 1);
        dc->SelectObject(old);
        break;
    }
    default:
        break;
    }
}

void CDlgTextTool::BuildControls() {
    // Uses m_nY minus the height as the top, so m_nY 500 with height 170 puts the top at 330.
    SetWindowPos(nullptr, m_nX, m_nY - m_nHeight, m_nWidth, m_nHeight,
                 SWP_NOACTIVATE | SWP_NOZORDER);
    CDlgTemplate::BuildControls();
    if (!m_pLayout) return;
    // Relies on the four button ids being consecutive, 100 to 103.
    for (int id = kBoldId; id <= kSecondColorId; ++id) {
        if (auto* b = dynamic_cast<MyButton*>(m_pLayout->GetControl(id).get())) {
            b->m_nDrawType = MyButton::kDrawCallback;
            b->m_fnDraw = &CDlgTextTool::PaintButton;
        }
    }
    // Skipped when SetFontFrom already built the font.
    if (!m_bFontGiven) MakeFont();
    m_pEdit = dynamic_cast<MyRichEditCtrl*>(m_pLayout->GetControl(kTextId).get());
    m_pSize = dynamic_cast<MyComboBox*>(m_pLayout->GetControl(kSizeId).get());
    if (m_pEdit && m_pEdit->m_hWnd) {
        m_pEdit->SetFont(&m_font);
        m_pEdit->LimitText(kMaxChars);
        // An empty text leaves the box empty, so the cue banner shows instead.
        if (!m_strText.empty()) m_pEdit->SetWindowText(m_strText);
        if (!m_strHint.empty()) m_pEdit->SetCueBanner(m_strHint.c_str());
        m_pEdit->SetBackgroundColor(FALSE, m_pEdit->m_clrBk);
        // The text comes in selected, so what the user types replaces it; an arrow key or a
        // click keeps it.
        m_pEdit->SetSel(0, -1);
        m_pEdit->SetFocus();
    }
    if (m_pSize && m_pSize->m_hWnd) {
        m_pSize->ResetContent();
        for (const std::string& name : SizeNames()) m_pSize->AddItem(name);
        // Heights pair with SizeNames by index: height 18 selects index 1, labelled "12". A height
        // not in m_heights leaves nothing selected.
        for (size_t i = 0; i < m_heights.size(); ++i)
            if (m_heights[i] == std::abs(m_nFontHeight)) m_pSize->SetCurSel(int(i));
    }
    ApplyFormat();
}

BOOL CDlgTextTool::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id == kBoldId || id == kItalicId) {
        (id == kBoldId ? m_bBold : m_bItalic) ^= 1u;
        ApplyFont();
        return TRUE;
    }
    if (id == kTextColorId || id == kSecondColorId) {
        // The picker starts from the text colour for either button.
        CColorDialog dlg(m_clrText, CC_FULLOPEN | CC_RGBINIT, this);
        if (dlg.DoModal() == IDOK) {
            (id == kTextColorId ? m_clrText : m_clrSecond) = dlg.GetColor();
            ApplyFormat();
            Invalidate(FALSE);
            // Only the text swatch repaints; the second button's paint does not depend on a
            // colour.
            if (CWnd* swatch = m_pLayout ? m_pLayout->GetControl(kTextColorId).get() : nullptr)
                swatch->Invalidate(FALSE);
        }
        return TRUE;
    }
    return CDlgTemplate::OnCommand(wParam, lParam);
}

LRESULT CDlgTextTool::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kSizeChosen) {
        // Without a size box the index is -1, and the range check drops it.
        const int index = m_pSize ? m_pSize->GetCurSel() : -1;
        if (index >= 0 && index < int(m_heights.size())) {
            m_nFontHeight = m_heights[index];
            ApplyFont();
        }
        return 0;
    }
    return CDlgTemplate::WindowProc(msg, wParam, lParam);
}

void CDlgTextTool::OnOK() {
    // The text is read here because CDialog::OnOK ends the dialog and the window then goes away.
    if (m_pEdit && m_pEdit->m_hWnd) m_strText = m_pEdit->GetWindowText();
    CDialog::OnOK();
}

BOOL CDlgTextTool::PreTranslateMessage(MSG* msg) {
    // A note has lines: Enter in the text box starts the next one rather than closing the
    // dialog (the OK button still takes it when it has the focus).
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && m_pEdit && m_pEdit->m_hWnd &&
        CWnd::GetFocus() == m_pEdit)
        return FALSE;
    return CDlgTemplate::PreTranslateMessage(msg);
}
