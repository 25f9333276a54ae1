/*
 * A dialog for the drawing line's type and width and three switch boxes. The constructor seeds
 * type and width from the shared tool settings. BuildControls gathers the skin's buttons into
 * m_buttons, indexed by id minus kFirstTypeId, and checks those that match the current values.
 * OnCommand records type and width picks as they are clicked. OnOK reads the three boxes and
 * writes type and width back to the settings. The ids run in consecutive ranges: types from
 * kFirstTypeId, widths from kFirstWidthId, then kContinueId up to kThirdId.
 */
#include "drawtools/DlgPicLineSetting.h"

#include "drawtools/ToolSettings.h"
#include "ui/dialog/CtrlLayout.h"

CDlgPicLineSetting::CDlgPicLineSetting() : CDlgTemplate(nullptr) {
    m_nLineType = GetToolSettings().lineType;
    m_nLineWidth = GetToolSettings().lineWidth;
}

void CDlgPicLineSetting::BuildControls() {
    PlaceTopmost();
    CDlgTemplate::BuildControls();
    // Filled with nulls first, so the indexing in check and OnOK stays in range even when there is
    // no layout.
    m_buttons.assign(kButtonCount, nullptr);
    for (int i = 0; m_pLayout && i < kButtonCount; ++i) {
        auto* b = dynamic_cast<MyButton*>(m_pLayout->GetControl(kFirstTypeId + i).get());
        // A missing control, or one without a window, stays null. check then skips it, and OnOK
        // treats the set as incomplete.
        m_buttons[i] = b && b->m_hWnd ? b : nullptr;
    }
    auto check = [&](int id, bool on) {
        // Only ever sets a check, never clears one; a false flag leaves the box as the skin made
        // it.
        if (MyButton* b = m_buttons[id - kFirstTypeId]; b && on) b->SetCheck(1);
    };
    // A current value outside the offered ones checks nothing in its group.
    if (m_nLineType >= 0 && m_nLineType <= 4) check(kFirstTypeId + m_nLineType, true);
    // Widths start at 1: width 3 checks kFirstWidthId + 2.
    if (m_nLineWidth >= 1 && m_nLineWidth <= 5) check(kFirstWidthId + m_nLineWidth - 1, true);
    check(kContinueId, m_nContinue == 1);
    check(kLockId, m_nLock == 1);
    check(kThirdId, m_nThird == 1);
}

void CDlgPicLineSetting::DrawBackground(CDC* dc) {
    CDlgTemplate::DrawBackground(dc);
    // Centres a 208-pixel band; a client 300 wide puts its left edge 46 pixels in.
    const int left = m_rcClient.left + (m_rcClient.Width() - 208) / 2;
    const CRect band(left, m_rcClient.top + 38, left + 208, m_rcClient.top + 226);
    dc->FillSolidRect(&band, m_clrBk2);
    CPen pen(PS_SOLID, 1, m_clrSeparator);
    CPen* old = dc->SelectObject(&pen);
    // The separator runs across the band 80 pixels below its top.
    dc->MoveTo(band.left, band.top + 80);
    dc->LineTo(band.right, band.top + 80);
    dc->SelectObject(old);
}

BOOL CDlgPicLineSetting::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id >= kFirstTypeId && id < kFirstWidthId) {
        // A click on kFirstTypeId + 2 makes the type 2, and width ids map the same way plus one.
        m_nLineType = id - kFirstTypeId;
        return TRUE;
    }
    if (id >= kFirstWidthId && id < kContinueId) {
        m_nLineWidth = id - kFirstWidthId + 1;
        return TRUE;
    }
    // These are answered TRUE without reaching the base; their state is read only in OnOK.
    if (id >= kContinueId && id <= kThirdId) return TRUE;  // the boxes keep their own state
    return CDlgTemplate::OnCommand(wParam, lParam);
}

void CDlgPicLineSetting::OnOK() {
    bool complete = m_buttons.size() == size_t(kButtonCount);
    for (MyButton* b : m_buttons) complete = complete && b;
    // A skin without the three boxes leaves the switches as they came in.
    if (complete) {
        m_nContinue = m_buttons[kContinueId - kFirstTypeId]->GetCheck() ? 1 : 0;
        m_nLock = m_buttons[kLockId - kFirstTypeId]->GetCheck() ? 1 : 0;
        m_nThird = m_buttons[kThirdId - kFirstTypeId]->GetCheck() ? 1 : 0;
    }
    ToolSettings& s = GetToolSettings();
    // A negative type or a width below 1 is never written, and unchanged values are not rewritten.
    if (m_nLineType != s.lineType && m_nLineType >= 0) s.lineType = m_nLineType;
    if (m_nLineWidth != s.lineWidth && m_nLineWidth >= 1) s.lineWidth = m_nLineWidth;
    // Calls CDialog's OnOK directly, after the settings are written.
    CDialog::OnOK();
}
