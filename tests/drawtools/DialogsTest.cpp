// The line settings and text tool dialogs, run modally and clicked.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/TestPlatform.h"
#include "drawtools/DlgPicLineSetting.h"
#include "drawtools/DlgTextTool.h"
#include "drawtools/DrawToolActions.h"
#include "drawtools/DrawToolOverlay.h"
#include "drawtools/TextTools.h"
#include "drawtools/ToolFile.h"
#include "platform/Services.h"
#include "drawtools/ToolSettings.h"
#include "foundation/AtomicFile.h"
#include "foundation/Config.h"
#include "common/ScratchDir.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Input.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinControls.h"

namespace {

// Each test starts from the same state: the platform is up, the dialog layouts are loaded from the
// source tree's resources and the tool settings are reset. TearDown clears the colour dialog hook
// so a colour fixed by one test does not answer dialogs in the next.
struct DialogTest : ::testing::Test {
    void SetUp() override {
        EnsurePlatform();
        GetCommonVar()->Init();
        // A fatal failure here stops gtest before the test body runs, so no dialog is opened
        // without its layouts.
        ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_SOURCE_DIR) +
                                                       "/resources/DlgConfig.xml"));
        // The cancel test expects lineType 0 and lineWidth 1 afterwards, so it depends on this
        // reset giving those values.
        GetToolSettings() = ToolSettings{};
    }
    void TearDown() override { CColorDialog::SetHook(nullptr); }
};

// Posts a task that re-posts itself until the dialog has a window and a laid-out set of controls,
// then runs fn once. The shared flag ends the chain once DoModal has returned, so a task still
// queued never reaches into a closed dialog.
template <class D>
void WhenShown(D* dlg, std::shared_ptr<bool> running, std::function<void(D*)> fn) {
    platform::PostTask([dlg, running, fn] {
        if (!*running) return;
        // Control() looks ids up in the layout, so fn must wait until the layout has made its
        // controls.
        if (dlg->m_hWnd && dlg->m_pLayout && !dlg->m_pLayout->m_controls.empty())
            fn(dlg);
        else
            WhenShown(dlg, running, fn);
    });
}

// The driver is queued before DoModal because DoModal blocks in its own loop; the queued tasks run
// inside that loop and must close the dialog themselves.
template <class D>
int RunModal(D& dlg, std::function<void(D*)> fn) {
    auto running = std::make_shared<bool>(true);
    WhenShown(&dlg, running, std::move(fn));
    const int result = int(dlg.DoModal());
    *running = false;
    return result;
}

CWnd* Control(CDlgTemplate* d, int id) {
    return d->m_pLayout->GetControl(id).get();
}

// A missing control gives null, and dynamic_cast of null stays null, so Checks can test the result
// directly.
MyButton* Button(CDlgTemplate* d, int id) {
    return dynamic_cast<MyButton*>(Control(d, id));
}

// Press and release at (5, 5), inside the control. The ASSERT returns only from Click, not from
// the calling test.
void Click(CWnd* w) {
    ASSERT_NE(w, nullptr);
    platform::InjectMouse(w, WM_LBUTTONDOWN, 5, 5);
    platform::InjectMouse(w, WM_LBUTTONUP, 5, 5);
}

// Check states for ids 100 to 112, thirteen entries, with -1 for an id that has no button.
std::vector<int> Checks(CDlgTemplate* d) {
    std::vector<int> checks;
    for (int id = 100; id <= 112; ++id) checks.push_back(Button(d, id) ? Button(d, id)->GetCheck() : -1);
    return checks;
}

}  // namespace

TEST_F(DialogTest, LineSettingsOkWithoutChangesChangesNothing) {
    GetToolSettings().lineType = 2;
    GetToolSettings().lineWidth = 3;
    CDlgPicLineSetting dlg;
    dlg.m_nContinue = 1;
    std::vector<int> checks;
    ASSERT_EQ(RunModal<CDlgPicLineSetting>(dlg, [&](CDlgPicLineSetting* d) {
        checks = Checks(d);
        Click(Control(d, IDOK));
    }), IDOK);
    // lineType 2 checks id 102 (type = id - 100), lineWidth 3 checks id 107 (width = id - 104),
    // and m_nContinue 1 checks id 110, hence the ones at positions 2, 7 and 10.
    EXPECT_EQ(checks, (std::vector<int>{0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(GetToolSettings().lineType, 2);
    EXPECT_EQ(GetToolSettings().lineWidth, 3);
    EXPECT_EQ(dlg.m_nContinue, 1);
    EXPECT_EQ(dlg.m_nLock, 0);
    EXPECT_EQ(dlg.m_nThird, 0);
}

// Clicking 104 gives type 4, 109 gives width 109 - 104 = 5, and 111 sets the lock and clears
// continue.
TEST_F(DialogTest, LineSettingsTakesTheClickedChoices) {
    GetToolSettings().lineType = 7;  // none of the five: no radio shows it
    CDlgPicLineSetting dlg;
    std::vector<int> checks;
    ASSERT_EQ(RunModal<CDlgPicLineSetting>(dlg, [&](CDlgPicLineSetting* d) {
        checks = Checks(d);
        Click(Control(d, 104));
        Click(Control(d, 109));
        Click(Control(d, 111));
        Click(Control(d, IDOK));
    }), IDOK);
    EXPECT_EQ(std::vector<int>(checks.begin(), checks.begin() + 5), (std::vector<int>(5, 0)));
    EXPECT_EQ(GetToolSettings().lineType, 4);
    EXPECT_EQ(GetToolSettings().lineWidth, 5);
    EXPECT_EQ(dlg.m_nLock, 1);
    EXPECT_EQ(dlg.m_nContinue, 0);
}

// The clicks on 103 and 107 would give type 3 and width 3; cancel must drop both.
TEST_F(DialogTest, LineSettingsCancelLeavesTheSettings) {
    CDlgPicLineSetting dlg;
    ASSERT_EQ(RunModal<CDlgPicLineSetting>(dlg, [&](CDlgPicLineSetting* d) {
        Click(Control(d, 103));
        Click(Control(d, 107));
        Click(Control(d, IDCANCEL));
    }), IDCANCEL);
    EXPECT_EQ(GetToolSettings().lineType, 0);
    EXPECT_EQ(GetToolSettings().lineWidth, 1);
}

// Saving the line settings must be one atomic write, shown by exactly one directory sync, and the
// written file must hold the new width.
TEST_F(DialogTest, SettingsAreWrittenOnce) {
    ScratchDir dir;
    const std::string config = dir.File("appconfig.xml");
    WriteFileAtomic(config, "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<system/>");
    ASSERT_TRUE(LoadConfig(config));
    GetToolSettings().lineWidth = 4;
    const int before = atomic_file_testing::DirectorySyncCount();
    saveLineSettings();
    EXPECT_EQ(atomic_file_testing::DirectorySyncCount() - before, 1);
    std::string bytes;
    ReadWholeFile(config, bytes);
    EXPECT_NE(bytes.find("linewidth=\"4\""), std::string::npos);
    ResetConfig();
}

// Height 20 pixels maps to size entry 2. Entry 4 gives 26 pixels, and the dialog is placed with
// its left at m_nX and its bottom at m_nY.
TEST_F(DialogTest, TextDialogShowsTheSizeAndReturnsTheText) {
    CDlgTextTool dlg;
    dlg.m_strText = "原文";
    dlg.SetFontFrom(20, 400, false, "宋体");
    dlg.m_nX = 100;
    dlg.m_nY = 400;
    int selected = -2;
    std::string shownText;
    CRect placed;
    ASSERT_EQ(RunModal<CDlgTextTool>(dlg, [&](CDlgTextTool* d) {
        selected = d->m_pSize->GetCurSel();
        shownText = d->m_pEdit->GetWindowText();
        d->GetWindowRect(&placed);
        d->m_pSize->Choose(4);  // "22": 26 pixels
        platform::PostTask([d] {
            Click(Control(d, CDlgTextTool::kBoldId));
            d->m_pEdit->SetWindowText("新的文字");
            Click(Control(d, IDOK));
        });
    }), IDOK);
    EXPECT_EQ(selected, 2);  // 20 pixels is "14"
    EXPECT_EQ(shownText, "原文");
    EXPECT_EQ(placed.left, 100);
    EXPECT_EQ(placed.bottom, 400);
    EXPECT_EQ(dlg.m_strText, "新的文字");
    EXPECT_EQ(dlg.m_nFontHeight, 26);  // bold after the size pick keeps the size
    EXPECT_EQ(dlg.m_bBold, 1u);
    EXPECT_EQ(dlg.m_font.m_lf.lfWeight, 800);
    // A negative LOGFONT height gives the character height, here the 26 pixels picked.
    EXPECT_EQ(dlg.m_font.m_lf.lfHeight, -26);
}

TEST_F(DialogTest, TextDialogColoursAndCancel) {
    // The hook answers the colour dialog at once with a fixed colour and reports OK.
    CColorDialog::SetHook([](COLORREF& c) {
        c = RGB(10, 200, 30);
        return true;
    });
    CDlgTextTool dlg;
    dlg.SetFontFrom(15, 400, true, "");
    int selected = -2;
    ASSERT_EQ(RunModal<CDlgTextTool>(dlg, [&](CDlgTextTool* d) {
        selected = d->m_pSize->GetCurSel();
        Click(Control(d, CDlgTextTool::kTextColorId));
        d->m_pEdit->SetWindowText("不要");
        Click(Control(d, IDCANCEL));
    }), IDCANCEL);
    EXPECT_EQ(selected, -1);  // 15 pixels is not offered
    // The colour picked before cancel stays in the dialog, while the text is not given back.
    EXPECT_EQ(dlg.m_clrText, RGB(10, 200, 30));
    EXPECT_TRUE(dlg.m_strText.empty());  // cancel gives nothing back
}

// Escape closes the note's dialog from its text box, with lines typed there (Return stays
// in the box), and gives nothing back. Were the box to keep Escape, the OK clicked after it
// would close the dialog instead.
TEST_F(DialogTest, TextDialogEscapeFromTheTextBoxCancels) {
    CDlgTextTool dlg;
    dlg.m_strHint = "请输入文字";
    std::string typed;
    auto open = std::make_shared<bool>(true);
    // After Escape, a task is queued to click OK. It only acts if the dialog is still open, so a
    // cancelled dialog gives IDCANCEL and not IDOK.
    const int result = RunModal<CDlgTextTool>(dlg, [&](CDlgTextTool* d) {
        d->m_pEdit->SetFocus();
        platform::InjectText("ab", d->m_pEdit);
        platform::InjectKey(VK_RETURN, "\r", 0, false, d->m_pEdit);
        platform::InjectText("c", d->m_pEdit);
        // Return is injected as "\r" and reads back as "\n", which is why the text is "ab\nc".
        typed = d->m_pEdit->GetWindowText();
        ASSERT_EQ(CWnd::GetFocus(), d->m_pEdit);
        platform::InjectKey(VK_ESCAPE, "", 0, false, d->m_pEdit);
        platform::PostTask([d, open] {
            if (*open && d->m_hWnd) Click(Control(d, IDOK));
        });
    });
    *open = false;
    // Drains the queued OK task now that the flag is false, so it cannot run in a later test.
    platform::ProcessPendingEvents();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(typed, "ab\nc");
    EXPECT_TRUE(dlg.m_strText.empty());
}

// A note's colour and size go into the dialog as they are, show there (the colour in its
// button, the size in the size box), and what the user picks comes back into the note and
// its file; a new note's prompt is a hint in the box, not text typed after.
TEST_F(DialogTest, TextDialogRoundTripsTheNotesColourAndSize) {
    CColorDialog::SetHook([](COLORREF& c) {
        c = RGB(0, 200, 255);
        return true;
    });
    const COLORREF yellow = RGB(255, 255, 0);
    // Entry and height pairs used by the cases: height 14 is entry 0, and -20 is entry 2. Picking
    // entry 3 gives -24.
    struct Case {
        const char* what;
        int fontHeight;      // the note's
        int shownEntry;      // the size box's selection
        int pickEntry;       // what the user picks (-1 none)
        bool pickColour;
        const char* typed;   // null: the box is left as it is
        int fontAfter;       // the note's LOGFONT height: the dialog font's
        COLORREF colourAfter;
        const char* textAfter;
    } cases[] = {
        {"new note, size and colour picked", 14, 0, 3, true, "支撑位\n第二行", -24, RGB(0, 200, 255),
         "支撑位\n第二行"},
        {"new note, OK at once", 14, 0, -1, false, nullptr, -14, yellow, "请输入文字"},
        {"edited note keeps what it had", -20, 2, -1, false, nullptr, -20, yellow, "原有"},
    };
    for (const Case& c : cases) {
        CTextAssistor note;
        note.m_color = yellow;
        note.m_colorBK = RGB(20, 20, 40);
        note.SetFont(c.fontHeight, "宋体", 400, false);
        // Only the edited case gets text of its own; the others keep what a new note holds.
        if (std::string(c.what).find("edited") != std::string::npos) note.m_strText = "原有";
        TextToolEdit edit = TextEditOf(note);
        edit.anchor = CPoint(100, 400);
        CDlgTextTool dlg;
        LoadTextDialog(dlg, edit);
        int shown = -2;
        std::string shownText = "?";
        COLORREF swatch = 0;
        ASSERT_EQ(RunModal<CDlgTextTool>(dlg, [&](CDlgTextTool* d) {
            shown = d->m_pSize->GetCurSel();
            shownText = d->m_pEdit->GetWindowText();
            CBitmap shot;
            CWnd* button = Control(d, CDlgTextTool::kTextColorId);
            if (button && platform::CaptureWindow(button, shot)) {
                const double ratio = shot.GetPixelRatio();
                swatch = shot.GetPixel(int(6 * ratio), int(6 * ratio)) & 0xFFFFFF;
            }
            if (c.pickEntry >= 0) d->m_pSize->Choose(c.pickEntry);
            platform::PostTask([d, &c] {
                if (c.pickColour) Click(Control(d, CDlgTextTool::kTextColorId));
                if (c.typed) d->m_pEdit->SetWindowText(c.typed);
                Click(Control(d, IDOK));
            });
        }), IDOK) << c.what;
        EXPECT_EQ(shown, c.shownEntry) << c.what;
        EXPECT_EQ(swatch, yellow) << c.what << ": the colour button shows the note's colour";
        // A note still holding the default text shows an empty box, with its prompt as a hint.
        EXPECT_EQ(shownText, note.m_strText == CTextAssistor::kDefaultText ? "" : note.m_strText)
            << c.what;
        // The dialog's result goes first into the edit record and only then into the note, so the
        // two calls must run in this order.
        TakeTextDialog(dlg, edit);
        ApplyTextEdit(note, edit);
        EXPECT_EQ(note.m_nFontHeight, c.fontAfter) << c.what;
        // Drawn in the font the dialog showed: the same pixel size, not its cell height.
        EXPECT_EQ(note.GetLogFont().lfHeight, dlg.m_font.m_lf.lfHeight) << c.what;
        EXPECT_EQ(note.m_color, c.colourAfter) << c.what;
        EXPECT_EQ(note.m_colorBK, RGB(20, 20, 40)) << c.what;
        EXPECT_EQ(note.m_strText, c.textAfter) << c.what;

        // The file keeps them.
        const std::string text =
            ToolFileText(ToolFileInfo{1, "600000", 4, 1},
                         {std::shared_ptr<CRecRgnLines>(note.Clone())});
        // The colour is written as the COLORREF's integer. For example, RGB(0, 200, 255) is
        // 255·65536 + 200·256 = 16762880, and yellow is 65535.
        EXPECT_NE(text.find(" FontH=\"" + std::to_string(c.fontAfter) + "\""), std::string::npos)
            << c.what;
        EXPECT_NE(text.find(" color=\"" + std::to_string(int(c.colourAfter)) + "\""),
                  std::string::npos)
            << c.what;
    }
}
