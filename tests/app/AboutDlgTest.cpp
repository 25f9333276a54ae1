// The about dialog: a skinned dialog of the "DlgAbout" element, topmost and centred, with
// the skin's texts and button and the version read back from the program's own file.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/AboutDlg.h"
#include "common/LayoutTestHost.h"
#include "foundation/FileVersion.h"
#include "platform/App.h"
#include "platform/Services.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinControls.h"

namespace {

int Lightness(COLORREF c) {
    return GetRValue(c) + GetGValue(c) + GetBValue(c);
}

TEST(AboutDialog, TheProgramsFilesCarryTheProjectVersion) {
    std::string text;
    GetFileVersionText(TARROW_EXE, text);
    EXPECT_EQ(text, "0.1.0");
    // This test program shows the dialog too, and reads its version from its own file.
    EXPECT_EQ(CDlgTrainingAbout::VersionText(), "0.1.0");
    EXPECT_EQ(CDlgTrainingAbout::CentredOrigin(1920, 1080, 400, 300), CPoint(760, 390));
}

TEST(AboutDialog, IsTheSkinnedDlgAboutTopmostAndCentredWithItsControls) {
    EnsureElementEnvironment();
    ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_RESOURCES) + "/DlgConfig.xml"));
    const tinyxml2::XMLElement* node = GetDlgFactory()->GetRoot()->FirstChildElement("DlgAbout");
    ASSERT_NE(node, nullptr);
    CDlgTrainingAbout dlg;
    ASSERT_TRUE(dlg.Create(CDlgTemplate::kTemplateId, nullptr));
    // The skin's size, title and colours.
    EXPECT_EQ(dlg.m_nWidth, node->IntAttribute("width"));
    EXPECT_EQ(dlg.m_nHeight, node->IntAttribute("height"));
    EXPECT_EQ(dlg.m_strTitle, node->Attribute("text"));
    CRect rc;
    dlg.GetWindowRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(dlg.m_nWidth, dlg.m_nHeight));
    EXPECT_EQ(rc.TopLeft(), CDlgTrainingAbout::CentredOrigin(::GetSystemMetrics(SM_CXSCREEN),
                                                             ::GetSystemMetrics(SM_CYSCREEN),
                                                             dlg.m_nWidth, dlg.m_nHeight));
    EXPECT_TRUE(dlg.GetExStyle() & WS_EX_TOPMOST);
    EXPECT_EQ(dlg.m_strVersion, "0.1.0");
    // Its controls: the texts of the skin and the button that closes it.
    ASSERT_GE(dlg.m_pLayout->m_statics.size(), 2u);
    auto ok = std::dynamic_pointer_cast<MyButton>(dlg.m_pLayout->GetControl(IDOK));
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(ok->m_hWnd, nullptr);
    EXPECT_EQ(ok->GetParent(), &dlg);

    dlg.ShowWindow(SW_SHOWNA);
    dlg.Invalidate();
    dlg.UpdateWindow();
    platform::ProcessPendingEvents();
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(&dlg, shot));
    std::filesystem::create_directories(std::string(TARROW_BINARY_DIR) + "/screenshots");
    shot.SavePng(std::string(TARROW_BINARY_DIR) + "/screenshots/about.png");
    // The version line is drawn in white (anti-aliased: near-white and grey pixels) in its
    // box; the skin's first text below it is drawn in its own colour; the background
    // elsewhere.
    const CRect box = dlg.VersionBox();
    int white = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) white += Lightness(shot.GetPixel(x, y)) > 600;
    EXPECT_GT(white, 60);
    const CRect text = dlg.m_pLayout->m_statics[0]->m_rect;
    int ink = 0;
    for (int y = text.top; y < text.bottom; ++y)
        for (int x = text.left; x < text.right; ++x)
            ink += Lightness(shot.GetPixel(x, y)) > Lightness(dlg.m_clrBk) + 150;
    EXPECT_GT(ink, 20) << "the skin's text";
    EXPECT_EQ(shot.GetPixel(box.left - 10, box.top + 8), dlg.m_clrBk);

    // Its button ends it.
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
    platform::ProcessPendingEvents();
    EXPECT_FALSE(dlg.IsWindowVisible());
    dlg.DestroyWindow();
}

}  // namespace
