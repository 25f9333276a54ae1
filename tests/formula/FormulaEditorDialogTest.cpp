// The formula editor: the two compile steps and what they show, OK only once the text
// compiles, the parameter table's rows taken back on OK only, the side panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FormulaTestSupport.h"
#include "common/TestPlatform.h"
#include "formula_ui/DlgFormula.h"
#include "formula_ui/DlgFormulaParam.h"
#include "platform/App.h"
#include "platform/Gdi.h"
#include "platform/Input.h"
#include "platform/Services.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinControls.h"

using namespace formula_test;

namespace {


// The fixture creates the editor on an MA indicator with N = 5 and gives it a local catalogue as
// the place OK writes to. It processes pending events so the controls exist before a test starts.
struct FormulaEditorTest : ::testing::Test {
    CYBIndClass catalogue;  // what OK writes to, in place of the program's own
    CDlgFormula dlg;
    void SetUp() override {
        EnsurePlatform();
        ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_SOURCE_DIR) +
                                                       "/resources/DlgConfig.xml"));
        dlg.m_indicator = MakeIndicator("MA1:MA(C,N);", {{"N", 5}});
        dlg.m_indicator.m_strName = "MA";
        catalogue.Insert(dlg.m_indicator);
        dlg.m_pCatalogue = &catalogue;
        ASSERT_TRUE(dlg.Create(CDlgTemplate::kTemplateId, nullptr));
        dlg.ShowWindow(SW_SHOW);
        platform::ProcessPendingEvents();
    }
    void TearDown() override {
        // OK can already have closed the window, so it is destroyed only if it still exists.
        if (dlg.m_hWnd) dlg.DestroyWindow();
    }
    // The control id goes in the low word of wParam, as a click from that control would send it.
    void Command(int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
};

TEST_F(FormulaEditorTest, OpensWithTheNameAndTheIndicatorsOwnFormula) {
    ASSERT_NE(dlg.m_pName, nullptr);
    EXPECT_EQ(dlg.m_pName->GetWindowText(), "MA");
    ASSERT_NE(dlg.m_pEditor, nullptr);
    ASSERT_NE(dlg.m_pSideEditor, nullptr);
    EXPECT_EQ(dlg.m_pEditor->GetWindowText(), "MA1:MA(C,N);");
    EXPECT_EQ(dlg.m_pSideEditor->GetWindowText(), "");
    ASSERT_NE(dlg.m_pStatus, nullptr);
}

// Open MA, change a parameter default and the text, OK: the catalogue keeps both (and so
// the file written at exit), and the opener hears of it to compute its pane again.
TEST_F(FormulaEditorTest, OkKeepsTheFormulaAndParametersInTheCatalogue) {
    // The modal runner is replaced: only the parameter dialog is answered, with its default
    // changed to 10 and OK.
    dlg.m_runModal = [&](CDlgTemplate& d) {
        auto* params = dynamic_cast<CDlgFormulaParam*>(&d);
        if (!params) return IDCANCEL;
        params->m_params.at(0).m_dDefault = 10;
        return IDOK;
    };
    std::vector<std::string> saved;
    dlg.m_onSaved = [&](const CKlineLight& ind) { saved.push_back(ind.m_strFormula); };
    Command(CDlgFormula::kParamsId);
    dlg.m_pEditor->SetWindowText("MA1:MA(C,N);\nMA2:MA(C,N*2);\n");
    Command(IDOK);
    EXPECT_FALSE(dlg.m_hWnd && dlg.IsWindowVisible());
    // The saved formula loses the trailing newline that the editor text had.
    ASSERT_EQ(saved, std::vector<std::string>{"MA1:MA(C,N);\nMA2:MA(C,N*2);"});

    const int i = catalogue.Find("MA");
    ASSERT_GE(i, 0);
    EXPECT_EQ(catalogue.GetAt(i).m_strFormula, "MA1:MA(C,N);\nMA2:MA(C,N*2);");
    EXPECT_EQ(catalogue.GetAt(i).m_aParams.at(0).m_dDefault, 10);

    // A pane bound from the catalogue now computes the new text with the new default.
    CKlineLight pane = catalogue.GetAt(i);
    // MA2 is MA(C,N*2) with N = 10, so MA(C,20). Over closes 1 to 20 it is 210/20 = 10.5 at index
    // 19, and index 18 has no value yet.
    auto bars = DayBars({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    Evaluate(pane, bars);
    ASSERT_EQ(pane.m_aExps.size(), 2u);
    double v = 0;
    ASSERT_TRUE(pane.m_aExps[1].GetValue(19, v));
    EXPECT_DOUBLE_EQ(v, 10.5);  // MA(C,20) at the last bar
    EXPECT_FALSE(pane.m_aExps[1].GetValue(18, v));

    const std::string path = testing::TempDir() + "/formula_editor_sys.xml";
    ASSERT_TRUE(catalogue.Write(path));
    CYBIndClass reread;
    reread.Read(path);
    ASSERT_GE(reread.Find("MA"), 0);
    EXPECT_EQ(reread.GetAt(reread.Find("MA")).m_strFormula, "MA1:MA(C,N);\nMA2:MA(C,N*2);");
    EXPECT_EQ(reread.GetAt(reread.Find("MA")).m_aParams.at(0).m_dDefault, 10);
    std::remove(path.c_str());
}

// A formula has lines: Enter in the editor starts the next one, and OK takes them all.
TEST_F(FormulaEditorTest, EnterInTheEditorStartsANewLine) {
    MyRichEditCtrl* editor = dlg.m_pEditor;
    ASSERT_NE(editor, nullptr);
    editor->SetWindowText("");
    editor->SetFocus();
    ASSERT_EQ(CWnd::GetFocus(), editor);
    platform::InjectText("MA1:MA(C,N);", editor);
    for (const char* line : {"MA2:MA(C,N*2);", "MA3:MA(C,N*3);"}) {
        // Each Return key arrives with the text "\r", and the editor stores it as "\n" between
        // lines.
        platform::InjectKey(VK_RETURN, "\r", 0, false, editor);
        platform::InjectText(line, editor);
    }
    platform::ProcessPendingEvents();
    EXPECT_EQ(editor->GetWindowText(), "MA1:MA(C,N);\nMA2:MA(C,N*2);\nMA3:MA(C,N*3);");
    EXPECT_TRUE(dlg.m_hWnd && dlg.IsWindowVisible()) << "Enter did not close the dialog";
    std::vector<std::string> saved;
    dlg.m_onSaved = [&](const CKlineLight& ind) { saved.push_back(ind.m_strFormula); };
    Command(IDOK);
    EXPECT_EQ(saved, std::vector<std::string>{"MA1:MA(C,N);\nMA2:MA(C,N*2);\nMA3:MA(C,N*3);"});
}

// The full-width comma fails to compile. Its offset is 12 characters of the first line, plus the
// newline, plus 8 of "MA2:MA(C", which gives 21.
TEST_F(FormulaEditorTest, ACompileErrorKeepsTheDialogAndTheCatalogueAsTheyWere) {
    int savedCalls = 0;
    dlg.m_onSaved = [&](const CKlineLight&) { ++savedCalls; };
    dlg.m_pEditor->SetWindowText("MA1:MA(C,N);\nMA2:MA(C，N);");
    Command(IDOK);
    EXPECT_TRUE(dlg.m_hWnd && dlg.IsWindowVisible());
    EXPECT_EQ(savedCalls, 0);
    EXPECT_EQ(catalogue.GetAt(catalogue.Find("MA")).m_strFormula, "MA1:MA(C,N);");
    int first = -1, last = -1;
    dlg.m_pEditor->GetSel(first, last);
    EXPECT_EQ(first, 21);  // the full-width comma
    EXPECT_EQ(last, 22);
    EXPECT_NE(dlg.m_pStatus->m_strText.find("，"), std::string::npos) << dlg.m_pStatus->m_strText;
}

TEST_F(FormulaEditorTest, AnIndicatorMissingFromTheCatalogueIsAddedNotLost) {
    // With the catalogue emptied, OK must insert the indicator rather than find no entry to
    // update.
    catalogue.Clear();
    dlg.m_pEditor->SetWindowText("X:C;");
    Command(IDOK);
    ASSERT_GE(catalogue.Find("MA"), 0);
    EXPECT_EQ(catalogue.GetAt(catalogue.Find("MA")).m_strFormula, "X:C;");
}

TEST_F(FormulaEditorTest, TestCompileShowsSuccessOrTheErrorAndSelectsIt) {
    dlg.m_pEditor->SetWindowText("X:MA(C,5);");
    Command(CDlgFormula::kTestId);
    EXPECT_EQ(dlg.m_pStatus->m_strText, "编译成功");

    // Trailing spaces and the newline leave FOO at characters 2 to 5.
    dlg.m_pEditor->SetWindowText("X:FOO(C);   \n");
    Command(CDlgFormula::kTestId);
    EXPECT_NE(dlg.m_pStatus->m_strText, "编译成功");
    EXPECT_FALSE(dlg.m_pStatus->m_strText.empty());
    int first = -1, last = -1;
    dlg.m_pEditor->GetSel(first, last);
    EXPECT_EQ(first, 2);  // "FOO"
    EXPECT_EQ(last, 5);
    // OK stays open while the text does not compile, and closes once it does.
    Command(IDOK);
    EXPECT_TRUE(dlg.m_hWnd && dlg.IsWindowVisible());
    dlg.m_pEditor->SetWindowText("X:MA(C,5);");
    Command(IDOK);
    EXPECT_FALSE(dlg.m_hWnd && dlg.IsWindowVisible());
}

// A failed test and then a good one: the strip reads 编译成功 on its own colour and nothing
// of the error mark is left in it or around it, as the screen shows it without a repaint
// of the whole dialog.
TEST_F(FormulaEditorTest, ASuccessAfterAnErrorLeavesNothingOfTheErrorMark) {
    // The strip's rectangle is taken before any test compile, so the captures compare the same
    // place.
    const CRect strip = dlg.m_pStatus->m_rect;
    // Around the strip: a band of the dialog as it looked before any test.
    CRect around = strip;
    around.InflateRect(6, 6);
    // Pending events are processed first, so each capture shows what is on screen after the last
    // repaint.
    auto shown = [&](CBitmap& shot) {
        platform::ProcessPendingEvents();
        ASSERT_TRUE(platform::CaptureShownWindow(&dlg, shot));
    };
    // A pixel counts as yellow when red and green are above 200 and blue is below 80.
    auto yellow = [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) < 80; };
    CBitmap before, failed, after;
    shown(before);
    dlg.m_pEditor->SetWindowText("X:FOO(C);");
    Command(CDlgFormula::kTestId);
    shown(failed);
    if (const char* dir = std::getenv("TARROW_TEST_SHOTS")) failed.SavePng(std::string(dir) + "/formula_error.png");
    int yellowShown = 0;
    // The error mark is looked for in the leftmost 22 columns of the strip.
    for (int y = strip.top; y < strip.bottom; ++y)
        for (int x = strip.left; x < strip.left + 22; ++x) yellowShown += yellow(failed.GetPixel(x, y));
    EXPECT_GT(yellowShown, 20) << "the error mark";
    dlg.m_pEditor->SetWindowText("X:MA(C,5);");
    Command(CDlgFormula::kTestId);
    ASSERT_EQ(dlg.m_pStatus->m_strText, "编译成功");
    shown(after);
    int yellowLeft = 0, changedAround = 0;
    // Inside the strip no yellow may remain; in the 6-pixel band around it, every pixel must match
    // the capture taken before any test.
    for (int y = around.top; y < around.bottom; ++y)
        for (int x = around.left; x < around.right; ++x) {
            const COLORREF c = after.GetPixel(x, y);
            if (strip.PtInRect(CPoint(x, y))) {
                yellowLeft += yellow(c);
                continue;
            }
            changedAround += c != before.GetPixel(x, y);
        }
    EXPECT_EQ(yellowLeft, 0);
    EXPECT_EQ(changedAround, 0) << "the mark reached outside the strip";
    // Near the right end of the strip the success state shows the plain band colour, the same one
    // the empty status line draws.
    EXPECT_EQ(after.GetPixel(strip.right - 4, strip.top + strip.Height() / 2), RGB(93, 109, 132));
}

// With the editor disabled, Compile checks the indicator's own formula: the bad editor text
// passes, and a bad formula in the indicator fails.
TEST_F(FormulaEditorTest, ADisabledEditorChecksOnlyTheIndicatorsOwnText) {
    dlg.m_pEditor->SetWindowText("X:FOO(C);");
    dlg.m_pEditor->EnableWindow(FALSE);
    std::string message;
    EXPECT_EQ(dlg.Compile(message), 0);
    dlg.m_indicator.m_strFormula = "X:MA(C,3";
    EXPECT_NE(dlg.Compile(message), 0);
    EXPECT_FALSE(message.empty());
}

TEST_F(FormulaEditorTest, ParameterRowsComeBackOnOkOnly) {
    int opened = 0;
    int answer = IDCANCEL;
    // The parameter dialog always sets the default to 20. Only an IDOK answer copies its rows
    // back, so Cancel leaves 5.
    dlg.m_runModal = [&](CDlgTemplate& d) {
        auto* params = dynamic_cast<CDlgFormulaParam*>(&d);
        if (!params) return IDCANCEL;
        ++opened;
        EXPECT_EQ(params->m_params.size(), 1u);
        params->m_params.at(0).m_dDefault = 20;
        return answer;
    };
    Command(CDlgFormula::kParamsId);
    EXPECT_EQ(dlg.m_indicator.m_aParams.at(0).m_dDefault, 5);
    answer = IDOK;
    Command(CDlgFormula::kParamsId);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(dlg.m_indicator.m_aParams.at(0).m_dDefault, 20);
}

TEST_F(FormulaEditorTest, TheOtherButtonsOpenTheirDialogs) {
    std::vector<std::string> opened;
    dlg.m_runModal = [&](CDlgTemplate& d) {
        opened.push_back(dynamic_cast<CDlgIndPeriod*>(&d) ? "period" : "other");
        return IDOK;
    };
    // The period-note button opens CDlgIndPeriod and the functions button opens another dialog; id
    // 103 opens nothing.
    Command(CDlgFormula::kPeriodNoteId);
    Command(CDlgFormula::kFunctionsId);
    Command(103);  // nothing of its own
    EXPECT_EQ(opened, (std::vector<std::string>{"period", "other"}));
}

TEST_F(FormulaEditorTest, SidePanelTakesTheRightOfTheEditor) {
    // frameRect climbs from the editor to its ancestor that is a direct child of the dialog, and
    // gives that window's rectangle in dialog client coordinates.
    auto frameRect = [&](CWnd* editor) {
        CWnd* frame = editor;
        while (frame->GetParent() && frame->GetParent()->m_hWnd != dlg.m_hWnd) frame = frame->GetParent();
        CRect rc;
        frame->GetWindowRect(&rc);
        dlg.ScreenToClient(&rc);
        return rc;
    };
    const CRect full = dlg.m_pEditor->m_rect;
    dlg.PlaceSidePanel(true);
    // With the panel shown, the editor loses 200 pixels on the right and the side editor takes the
    // last 190, which leaves a 10-pixel gap between them.
    EXPECT_EQ(frameRect(dlg.m_pEditor), CRect(full.left, full.top, full.right - 200, full.bottom));
    EXPECT_EQ(frameRect(dlg.m_pSideEditor), CRect(full.right - 190, full.top, full.right, full.bottom));
    dlg.PlaceSidePanel(false);
    EXPECT_EQ(frameRect(dlg.m_pEditor), full);
    EXPECT_EQ(frameRect(dlg.m_pSideEditor).Width(), 0);
}

// The status line: the filled band alone when empty, a yellow mark and text on an error.
TEST(FormulaStatusLine, DrawsItsThreeStates) {
    // The status line is drawn into a 300 by 30 bitmap with no window, once for each of empty
    // text, an error and success.
    EnsurePlatform();
    CBitmap bitmap;
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 300, 30));
    CBitmap* old = dc.SelectObject(&bitmap);
    StaticEx status;
    status.m_rect = CRect(0, 0, 300, 30);
    auto countYellow = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = x0; x < x1; ++x) {
                const COLORREF c = dc.GetPixel(x, y);
                n += GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) < 80;
            }
        return n;
    };
    status.m_strText = "";
    CDlgFormula::DrawStatus(&status, &dc);
    // With empty text the whole strip is the plain band colour and shows no yellow.
    EXPECT_EQ(dc.GetPixel(150, 15), RGB(93, 109, 132));
    EXPECT_EQ(countYellow(0, 300), 0);
    status.m_strText = "未知的函数名";
    CDlgFormula::DrawStatus(&status, &dc);
    EXPECT_GT(countYellow(0, 22), 20);    // the circle
    EXPECT_GT(countYellow(30, 300), 20);  // the text
    // The exclamation mark inside the circle is black.
    EXPECT_EQ(dc.GetPixel(10, 12), RGB(0, 0, 0));  // the exclamation mark
    status.m_strText = "编译成功";
    CDlgFormula::DrawStatus(&status, &dc);
    EXPECT_EQ(countYellow(0, 300), 0);
    dc.SelectObject(old);
}

// The error mark lies whole inside the strip, whatever the strip's height: nothing around
// it is touched, and the ring is not cut.
TEST(FormulaStatusLine, TheErrorMarkStaysWholeInsideTheStrip) {
    // The bitmap is first filled with a colour the drawing does not use, so any pixel drawn
    // outside the strip shows up. The strip heights go down to 21, just above the 20-pixel ring.
    EnsurePlatform();
    constexpr COLORREF kOutside = RGB(1, 2, 3);
    for (const int height : {30, 24, 21}) {
        SCOPED_TRACE(height);
        CBitmap bitmap;
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 320, 60));
        CBitmap* old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 320, 60, kOutside);
        StaticEx status;
        status.m_rect = CRect(10, 15, 310, 15 + height);
        status.m_strText = "未知的函数名";
        CDlgFormula::DrawStatus(&status, &dc);
        int touchedOutside = 0, ringTop = 60, ringBottom = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 320; ++x) {
                const COLORREF c = dc.GetPixel(x, y);
                if (!status.m_rect.PtInRect(CPoint(x, y))) {
                    touchedOutside += c != kOutside;
                } else if (x < 32 && GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) < 80) {
                    ringTop = std::min(ringTop, y);
                    ringBottom = std::max(ringBottom, y);
                }
            }
        EXPECT_EQ(touchedOutside, 0);
        EXPECT_GE(ringBottom - ringTop + 1, 20) << "the ring, 20 across, is whole";
        dc.SelectObject(old);
    }
}

// Inside the panel the note must show m_clrBk2 behind its texts, and m_clrBk outside it.
TEST(PeriodNote, FillsItsPanelBehindTheTexts) {
    EnsurePlatform();
    ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_SOURCE_DIR) + "/resources/DlgConfig.xml"));
    CDlgIndPeriod note;
    ASSERT_TRUE(note.Create(CDlgTemplate::kTemplateId, nullptr));
    note.ShowWindow(SW_SHOW);
    note.Invalidate();
    note.UpdateWindow();
    platform::ProcessPendingEvents();
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(&note, shot));
    EXPECT_EQ(shot.GetPixel(20, 40), note.m_clrBk2);
    EXPECT_EQ(shot.GetPixel(note.m_nWidth - 20, 156), note.m_clrBk2);
    EXPECT_EQ(shot.GetPixel(10, 170), note.m_clrBk);  // outside the panel
    note.DestroyWindow();
}

}  // namespace
