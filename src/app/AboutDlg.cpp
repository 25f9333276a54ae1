/*
 * Reads the running program's version back from its own file's version block, which is defined
 * here from the build's version numbers (0 when the build gives none). The about dialog uses it
 * when it builds its controls: it places itself centred and topmost, then paints the version under
 * its title. A cyan test window paints a centred placeholder text.
 */
#include "app/AboutDlg.h"

#include "foundation/FileVersion.h"
#include "ui/element/ElementEnv.h"

#ifndef TARROW_VERSION_MAJOR
#define TARROW_VERSION_MAJOR 0
#define TARROW_VERSION_MINOR 0
#define TARROW_VERSION_PATCH 0
#endif
#ifndef TARROW_VERSION_TWEAK
#define TARROW_VERSION_TWEAK 0
#endif

// The version block of every program that shows this dialog: the dialog reads it back from
// the program's file, as it would read any other program's.
TARROW_DEFINE_FILE_VERSION(TARROW_VERSION_MAJOR, TARROW_VERSION_MINOR, TARROW_VERSION_PATCH,
                           TARROW_VERSION_TWEAK);

std::string CDlgTrainingAbout::VersionText() {
    std::string text;
    GetFileVersionText(RunningProgramPath(), text);
    return text;
}

// Integer halves of the leftover space: a 400×300 dialog on a 1920×1080 screen goes to (760, 390);
// a dialog larger than the screen gets a negative origin.
CPoint CDlgTrainingAbout::CentredOrigin(int sw, int sh, int w, int h) {
    return CPoint((sw - w) / 2, (sh - h) / 2);
}

void CDlgTrainingAbout::BuildControls() {
    m_strVersion = VersionText();
    // A skin size of zero or less falls back to the default.
    const int w = m_nWidth > 0 ? m_nWidth : kDefaultWidth;
    const int h = m_nHeight > 0 ? m_nHeight : kDefaultHeight;
    const CPoint origin = CentredOrigin(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN), w, h);
    // SetWindowPos takes its z-order as a window, so a temporary wrapper carries HWND_TOPMOST, and
    // its handle is cleared once the placement is done.
    CWnd topMost;
    topMost.m_hWnd = HWND_TOPMOST;
    SetWindowPos(&topMost, origin.x, origin.y, w, h, SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    topMost.m_hWnd = nullptr;
    // The base class builds controls only when the skin layout lists some controls or statics.
    if (m_pLayout && (!m_pLayout->m_controls.empty() || !m_pLayout->m_statics.empty()))
        CDlgTemplate::BuildControls();
}

CRect CDlgTrainingAbout::VersionBox() const {
    // A band 16 pixels high, 60 below the client top, indented 30 and reaching the right edge.
    return CRect(m_rcClient.left + 30, m_rcClient.top + 60, m_rcClient.right, m_rcClient.top + 76);
}

void CDlgTrainingAbout::DrawTitle(CDC* dc) {
    CDlgTemplate::DrawTitle(dc);
    CFont* old = dc->SelectObject(CommonFont(1));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    CRect line = VersionBox();
    // An empty version leaves only the label.
    dc->DrawText("当前版本号：" + m_strVersion, &line, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc->SelectObject(old);
}

BOOL CTestWnd::Create(CWnd* parent) {
    // The rectangle is empty, so the parent must size the window before it shows anything.
    return CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), parent, 1334);
}

void CTestWnd::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, RGB(0, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.SelectObject(CommonFont(7));
    dc.DrawText("仿照这个窗口开发下单版!!!", &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
