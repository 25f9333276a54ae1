#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <functional>

#include "FakeChart.h"
#include "common/ScratchDir.h"
#include "drawtools/DrawToolActions.h"
#include "drawtools/StraightLines.h"
#include "drawtools/TextTools.h"
#include "drawtools/ToolCatalogue.h"
#include "drawtools/ToolSettings.h"
#include "drawtools/TriangleLines.h"
#include "foundation/AtomicFile.h"
#include "foundation/Config.h"
#include "foundation/WriteBehind.h"
#include "ui/CommonResouce.h"
#include "ui/CommonVar.h"

namespace {

struct FakeHost : IDrawToolHost {
    std::vector<int> released;
    std::vector<int> cursors;
    int barUpdates = 0;
    bool textOk = true;
    std::string newText = "突破";
    TextToolEdit lastEdit;
    int textDialogs = 0;
    bool settingsOk = true;
    int settingsContinue = 1, settingsLock = 1;
    void ReleaseToolButton(int c) override { released.push_back(c); }
    bool IsToolBarVisible() override { return true; }
    void UpdateToolBar() override { ++barUpdates; }
    void ShowCursor(int slot) override { cursors.push_back(slot); }
    CPoint ClientToScreen(CPoint p) override { return CPoint(p.x + 1000, p.y + 100); }
    CSize ScreenSize() override { return CSize(1920, 1080); }
    bool RunTextDialog(TextToolEdit& edit) override {
        ++textDialogs;
        lastEdit = edit;
        if (!textOk) return false;
        edit.text = newText;
        edit.fontHeight = 20;
        edit.weight = 800;
        return true;
    }
    bool RunLineSettings(int& c, int& l) override {
        if (!settingsOk) return false;
        c = settingsContinue;
        l = settingsLock;
        return true;
    }
};

class Actions : public ::testing::Test {
protected:
    void SetUp() override {
        GetToolSettings() = ToolSettings{};
        GetCommonVar()->m_nDragFlag = 0;
        overlay.SetToolDirectory(dir.File("Data/Tools"));
        overlay.CreateActions();
    }
    int Send(int type, DrawMsg msg) { return overlay.DispatchAll(type, msg); }
    int Send(int type, DrawMsg msg, int64_t& result) {
        const int r = overlay.DispatchAll(type, msg);
        result = msg.result;
        return r;
    }
    int Press(int x, int y) { return Send(DrawToolOverlay::kPress, DrawMsg::Mouse(x, y)); }
    int Move(int x, int y) { return Send(DrawToolOverlay::kMove, DrawMsg::Mouse(x, y)); }
    int Release(int x, int y) { return Send(DrawToolOverlay::kRelease, DrawMsg::Mouse(x, y)); }
    int Command(int id) { return Send(DrawToolOverlay::kCommand, DrawMsg::Command(id)); }
    int RightClick(int x, int y) { return Send(DrawToolOverlay::kRightUp, DrawMsg::Mouse(x, y)); }
    int64_t Key(int key, int* claimed = nullptr) {
        int64_t result = -1;
        const int r = Send(DrawToolOverlay::kKeyDown, DrawMsg::Key(key), result);
        if (claimed) *claimed = r;
        return result;
    }
    int64_t State(int command, int* claimed = nullptr) {
        int64_t result = -1;
        const int r = Send(DrawToolOverlay::kUserMessage, DrawMsg::User(0x8068, command), result);
        if (claimed) *claimed = r;
        return result;
    }
    void Drag(int ax, int ay, int bx, int by) {
        Press(ax, ay);
        Move((ax + bx) / 2, (ay + by) / 2);
        Move(bx, by);
        Release(bx, by);
    }
    int X(int i) const { return chart.IndexToX(i); }
    int SavedCount() {
        std::vector<std::shared_ptr<CRecRgnLines>> tools;
        LoadToolFile(overlay.GetToolFilePath(), tools);
        return int(tools.size());
    }

    ScratchDir dir;
    FakeChart chart;
    FakeHost host;
    DrawToolOverlay overlay{&chart, &host};
};

}  // namespace

TEST_F(Actions, ShortDragDropsTheLineAndKeepsTheMode) {
    EXPECT_EQ(Command(50006), 1);  // trend line
    EXPECT_EQ(overlay.m_nMode, 11);
    Drag(X(10), 200, X(10) + 2, 203);  // the same bar, 3 pixels down
    EXPECT_TRUE(overlay.Tools().empty());
    EXPECT_EQ(overlay.m_nMode, 11);
    Drag(X(10), 200, X(30), 120);
    ASSERT_EQ(overlay.Tools().size(), 1u);
    EXPECT_STREQ(overlay.Tools()[0]->GetTypeName(), "QSLineTool");
    EXPECT_EQ(overlay.m_nMode, 4);
    EXPECT_EQ(host.released.back(), 50006);
    EXPECT_EQ(overlay.Selected(), overlay.Tools()[0].get());
    EXPECT_EQ(SavedCount(), 1);
    EXPECT_TRUE(chart.dragFlag);
    EXPECT_EQ(GetCommonVar()->m_nDragFlag, 0);
}

TEST_F(Actions, ContinueDrawingKeepsTheToolChosen) {
    GetToolSettings().continueDraw = 1;
    Command(50007);  // segment
    Drag(X(10), 200, X(30), 120);
    Drag(X(40), 200, X(60), 120);
    EXPECT_EQ(overlay.Tools().size(), 2u);
    EXPECT_EQ(overlay.m_nMode, 12);
    EXPECT_EQ(overlay.Selected(), nullptr);
    // A right click ends it.
    EXPECT_EQ(Send(DrawToolOverlay::kRightUp, DrawMsg::Mouse(5, 5)), 1);
    EXPECT_EQ(overlay.m_nMode, 4);
}

TEST_F(Actions, SelectDragAndLock) {
    Command(50007);
    Drag(X(10), 200, X(30), 200);
    const auto line = overlay.Tools()[0];
    overlay.Select(nullptr);
    // Grab the body and move it five bars right and 20 pixels down.
    Press(X(20), 200);
    EXPECT_EQ(overlay.m_editor.m_nPart, 3);
    Move(X(22), 210);
    Move(X(25), 220);
    EXPECT_EQ(Release(X(25), 220), 1);
    EXPECT_EQ(line->m_lLeft, chart.bars[15].key);
    EXPECT_EQ(line->m_lRight, chart.bars[35].key);
    std::vector<std::shared_ptr<CRecRgnLines>> saved;
    LoadToolFile(overlay.GetToolFilePath(), saved);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]->m_lLeft, chart.bars[15].key);
    // Locked: a press on the line selects nothing and starts a marquee that a short
    // release leaves to the chart.
    GetToolSettings().lockDrawLine = 1;
    overlay.Select(nullptr);
    EXPECT_EQ(Press(X(25), 220), 1);
    EXPECT_EQ(overlay.Selected(), nullptr);
    EXPECT_EQ(overlay.m_nActive, 1);
    EXPECT_EQ(Release(X(25) + 4, 220), 0);
    EXPECT_EQ(line->m_lLeft, chart.bars[15].key);
}

TEST_F(Actions, EraserRemovesToolsAndSwitchesOffWhenNoneRemain) {
    Command(50007);
    Drag(X(10), 200, X(30), 200);
    Command(50007);
    Drag(X(10), 100, X(30), 100);
    EXPECT_EQ(State(50104), 1);
    EXPECT_EQ(Command(50104), 1);
    EXPECT_EQ(State(50104), 3);
    EXPECT_EQ(host.cursors.back(), CommonResouce::kCursorEraser);
    EXPECT_EQ(Move(5, 5), 1);  // the eraser cursor
    EXPECT_EQ(Press(X(20), 100), 1);
    EXPECT_EQ(overlay.Tools().size(), 1u);
    EXPECT_EQ(GetToolSettings().eraser, 1);
    Press(X(20), 200);
    EXPECT_TRUE(overlay.Tools().empty());
    EXPECT_EQ(GetToolSettings().eraser, 0);
    EXPECT_EQ(SavedCount(), 0);
}

TEST_F(Actions, EscapeF5AndDelete) {
    int claimed = 0;
    Key(27, &claimed);
    EXPECT_EQ(claimed, 0);  // select mode: nothing to end
    Command(50007);
    EXPECT_EQ(Key(116, &claimed), 1);
    EXPECT_EQ(claimed, 1);
    EXPECT_EQ(overlay.m_nMode, 4);
    EXPECT_EQ(host.released.back(), 50007);
    EXPECT_EQ(Key(46, &claimed), 0);  // Delete without a selection
    EXPECT_EQ(claimed, 1);
    Command(50007);
    Drag(X(10), 200, X(30), 200);
    ASSERT_NE(overlay.Selected(), nullptr);
    EXPECT_EQ(Key(46), 1);
    EXPECT_TRUE(overlay.Tools().empty());
    EXPECT_EQ(overlay.Selected(), nullptr);
    EXPECT_EQ(SavedCount(), 0);
    // Esc while placing: the placing ends, the chart gets its mouse back.
    Command(50007);
    Press(X(10), 200);
    EXPECT_EQ(GetCommonVar()->m_nDragFlag, 1);
    EXPECT_EQ(Key(27), 0);
    EXPECT_EQ(GetCommonVar()->m_nDragFlag, 0);
    EXPECT_EQ(overlay.m_pPlacing, nullptr);
}

TEST_F(Actions, CommandStateAnswers) {
    Command(50069);
    EXPECT_EQ(overlay.m_nMode, MakeMode(65, 7));
    EXPECT_EQ(State(50069), 3);
    EXPECT_EQ(State(50068), 1);
    EXPECT_EQ(State(50007), 1);
    Command(50007);
    EXPECT_EQ(State(50069), 1);
    EXPECT_EQ(State(50007), 3);
    EXPECT_EQ(State(45601), 1);
    Command(45601);
    EXPECT_EQ(State(45601), 3);
    int claimed = -1;
    State(45000, &claimed);
    EXPECT_EQ(claimed, 0);
    // The tool bar's button released by the user.
    EXPECT_EQ(Send(DrawToolOverlay::kUserMessage, DrawMsg::User(0x465, 45601)), 1);
    EXPECT_EQ(State(45601), 1);
    EXPECT_EQ(Send(DrawToolOverlay::kUserMessage, DrawMsg::User(0x465, 50007)), 1);
    EXPECT_EQ(overlay.m_nMode, 4);
    EXPECT_EQ(Send(DrawToolOverlay::kUserMessage, DrawMsg::User(0x465, 50007)), 0);
}

TEST_F(Actions, TriangleAndFoldLineAreSavedWithTheirItems) {
    Command(50039);  // triangle
    Drag(X(10), 250, X(30), 250);
    EXPECT_NE(overlay.m_pPlacing, nullptr);
    EXPECT_EQ(overlay.Tools().size(), 1u);
    Move(X(20), 150);  // between the clicks
    Drag(X(20), 150, X(20), 120);
    EXPECT_EQ(overlay.m_pPlacing, nullptr);
    EXPECT_EQ(overlay.m_nMode, 4);
    ASSERT_EQ(overlay.Tools().size(), 1u);

    Command(50000);  // fold line: press at A, drag to B, then a click at C, right click
    Drag(X(40), 200, X(50), 150);
    Press(X(60), 250);
    Release(X(60), 250);
    EXPECT_EQ(Send(DrawToolOverlay::kRightUp, DrawMsg::Mouse(X(60), 250)), 1);
    EXPECT_EQ(overlay.m_pPlacing, nullptr);
    EXPECT_EQ(GetCommonVar()->m_nDragFlag, 0);
    ASSERT_EQ(overlay.Tools().size(), 2u);

    tinyxml2::XMLDocument doc;
    std::string bytes;
    GetWriteBehind().Drain();
    ASSERT_TRUE(ReadWholeFile(overlay.GetToolFilePath(), bytes));
    ASSERT_EQ(doc.Parse(bytes.c_str()), tinyxml2::XML_SUCCESS);
    const auto* info = doc.FirstChildElement("_Tarrow_DrawTool")->FirstChildElement("ToolsInfo");
    const auto* tri = info->FirstChildElement("element");
    const auto* fold = tri->NextSiblingElement("element");
    EXPECT_STREQ(tri->Attribute("Type"), "TriangleTool");
    EXPECT_STREQ(fold->Attribute("Type"), "FoldLineTool");
    auto count = [](const tinyxml2::XMLElement* e) {
        int n = 0;
        for (auto* c = e->FirstChildElement("element"); c; c = c->NextSiblingElement("element")) ++n;
        return n;
    };
    EXPECT_EQ(count(tri), 2);
    EXPECT_EQ(count(fold), 2);
    EXPECT_STREQ(tri->FirstChildElement("element")->Attribute("fTopBL"), "0.000");
}

// A pitchfork grabbed on any of its lines away from its handles moves whole, every time,
// whether or not the chart repainted since it was placed or last moved; a handle moves
// only its own point.
TEST_F(Actions, PitchforkGrabbedByItsLinesMovesWhole) {
    Command(50056);
    Drag(X(20), 250, X(40), 150);  // A to B
    Move(X(45), 200);
    Drag(X(40), 150, X(40), 290);  // B to C
    ASSERT_EQ(overlay.Tools().size(), 1u);
    auto* fork = dynamic_cast<CTriangleLines*>(overlay.Tools()[0].get());
    ASSERT_NE(fork, nullptr);
    ASSERT_STREQ(fork->GetTypeName(), "ADLYCXTool");
    ASSERT_TRUE(fork->IsComplete());
    auto points = [&] {
        fork->DataToPixels(0);
        std::vector<CPoint> p;
        for (const CLineItem& it : fork->m_items) {
            p.emplace_back(it.x1, it.y1);
            p.emplace_back(it.x2, it.y2);
        }
        return p;
    };
    const int bar = int(chart.barWidth);
    for (int round = 0; round < 2; ++round) {
        for (int k = 2; k <= 8; ++k) {
            if (round == 1) fork->BuildFigure();  // a repaint between the drags
            const std::vector<CPoint> before = points();
            // A point on A-B, at least a handle's width from both ends.
            const CPoint a = before[0], b = before[1];
            const CPoint at(a.x + (b.x - a.x) * k / 10, a.y + (b.y - a.y) * k / 10);
            Press(at.x, at.y);
            ASSERT_EQ(overlay.Selected(), fork) << "round " << round << " at " << k;
            EXPECT_EQ(overlay.m_editor.m_nPart, 3) << "round " << round << " at " << k;
            const int dx = (k % 2 ? 2 : -3) * bar, dy = k % 2 ? -30 : 24;
            Move(at.x + dx / 2, at.y + dy / 2);
            Move(at.x + dx, at.y + dy);
            Release(at.x + dx, at.y + dy);
            const std::vector<CPoint> after = points();
            ASSERT_EQ(after.size(), before.size());
            for (size_t i = 0; i < after.size(); ++i)
                EXPECT_EQ(after[i], CPoint(before[i].x + dx, before[i].y + dy))
                    << "round " << round << " at " << k << ", point " << i;
        }
    }
    // A's handle moves A alone.
    const std::vector<CPoint> before = points();
    Press(before[0].x, before[0].y);
    EXPECT_EQ(overlay.m_editor.m_nPart, 1);
    Move(before[0].x - bar, before[0].y + 30);
    Release(before[0].x - bar, before[0].y + 30);
    const std::vector<CPoint> after = points();
    EXPECT_EQ(after[0], CPoint(before[0].x - bar, before[0].y + 30));
    for (size_t i = 1; i < after.size(); ++i) EXPECT_EQ(after[i], before[i]) << i;

    // A drag of A whose release never reaches the tools (let go outside the window): the
    // next press on A-B still grabs the body and moves the whole pitchfork, not A.
    const std::vector<CPoint> held = points();
    Press(held[0].x, held[0].y);
    ASSERT_EQ(overlay.m_editor.m_nPart, 1);
    Move(held[0].x + bar, held[0].y - 12);
    const std::vector<CPoint> left = points();  // where the unfinished drag left A
    const CPoint at((left[0].x + left[1].x) / 2, (left[0].y + left[1].y) / 2);
    Press(at.x, at.y);
    EXPECT_EQ(overlay.m_editor.m_nPart, 3);
    Move(at.x + 2 * bar, at.y + 18);
    Release(at.x + 2 * bar, at.y + 18);
    const std::vector<CPoint> moved = points();
    for (size_t i = 0; i < moved.size(); ++i)
        EXPECT_EQ(moved[i], CPoint(left[i].x + 2 * bar, left[i].y + 18)) << "point " << i;
    EXPECT_EQ(GetCommonVar()->m_nDragFlag, 0);
}

TEST_F(Actions, EscapeKeepsTheFoldLinePointsFixedSoFar) {
    Command(50000);
    Drag(X(40), 200, X(50), 150);
    Drag(X(60), 250, X(70), 250);
    Press(X(80), 200);  // third press, not released
    EXPECT_EQ(Key(27), 0);
    ASSERT_EQ(overlay.Tools().size(), 1u);
    auto* fold = dynamic_cast<CPolygonLines*>(overlay.Tools()[0].get());
    ASSERT_NE(fold, nullptr);
    EXPECT_EQ(fold->m_items.size(), 2u);
}

// A multi-point tool given up between its clicks leaves nothing: not its first leg on the
// chart, nor in the file, whichever way it was given up; one finished is kept whole.
TEST_F(Actions, AGivenUpMultiPointToolLeavesNothingBehind) {
    const CRect axis = chart.GetTimeAxisRect();
    struct Case {
        const char* name;
        int command;
        std::function<void()> giveUp;
    };
    const Case cases[] = {
        {"wave ruler, Esc", 50023, [&] { EXPECT_EQ(Key(27), 0); }},
        {"wave ruler, F5", 50023, [&] { EXPECT_EQ(Key(116), 0); }},
        {"wave ruler, a press on the time axis", 50023, [&] { Press(300, axis.top + 5); }},
        {"triangle, Esc", 50039, [&] { EXPECT_EQ(Key(27), 0); }},
        // A right click gives it up as Escape does, and does nothing else: the click is the
        // tools' (the chart's actions, which open the pane's menu, never see it); the next
        // right click, with nothing being placed, goes on to the chart.
        {"wave ruler, a right click", 50023, [&] { EXPECT_EQ(RightClick(X(40), 200), 1); }},
        {"triangle, a right click", 50039, [&] { EXPECT_EQ(RightClick(X(40), 200), 1); }},
        {"parallel lines, a right click", 50011, [&] { EXPECT_EQ(RightClick(X(40), 200), 1); }},
        {"pitchfork, a right click", 50056, [&] { EXPECT_EQ(RightClick(X(40), 200), 1); }},
        {"period ruler, a right click", 50033, [&] { EXPECT_EQ(RightClick(X(40), 200), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overlay.ClearTools();
        overlay.SaveTools();
        Command(c.command);
        Drag(X(10), 250, X(30), 150);  // the first leg
        ASSERT_NE(overlay.m_pPlacing, nullptr);
        ASSERT_EQ(overlay.Tools().size(), 1u);  // drawn while the next click is awaited
        GetWriteBehind().Drain();
        EXPECT_EQ(SavedCount(), 0);  // a killed program leaves no half drawing either
        c.giveUp();
        EXPECT_EQ(overlay.m_pPlacing, nullptr);
        EXPECT_TRUE(overlay.Tools().empty());
        EXPECT_EQ(overlay.Selected(), nullptr);
        EXPECT_EQ(GetCommonVar()->m_nDragFlag, 0);
        GetWriteBehind().Drain();
        EXPECT_EQ(SavedCount(), 0);
        EXPECT_EQ(RightClick(X(40), 200), 0) << "with nothing being placed, the chart's";
        Release(300, axis.top + 5);
        Key(27);  // back to the selection
    }
    // Placed to its last click, the ruler is a drawing like any other.
    overlay.ClearTools();
    Command(50023);
    Drag(X(10), 250, X(30), 150);
    Drag(X(40), 200, X(40), 200);
    EXPECT_EQ(overlay.m_pPlacing, nullptr);
    ASSERT_EQ(overlay.Tools().size(), 1u);
    GetWriteBehind().Drain();
    std::vector<std::shared_ptr<CRecRgnLines>> saved;
    LoadToolFile(overlay.GetToolFilePath(), saved);
    ASSERT_EQ(saved.size(), 1u);
    auto* ruler = dynamic_cast<CTriangleLines*>(saved[0].get());
    ASSERT_NE(ruler, nullptr);
    EXPECT_STREQ(ruler->GetTypeName(), "BoLangTool");
    EXPECT_EQ(ruler->PlacedCount(), 2);
}

// A drawing whose points all lie on one spot is no drawing: plain clicks at one spot with a
// multi-point tool keep nothing, on the chart or in the file, and leave nothing being placed.
// So does a wave ruler whose first leg has no height (its levels are parts of that height).
TEST_F(Actions, ClicksAtOneSpotKeepNothing) {
    struct Case {
        const char* name;
        int command;
        std::vector<CPoint> clicks;  // each a press and a release at that point
        bool rightClickEnds = false;  // a fold line is ended by a right click
    };
    const CPoint p(X(20), 200);
    const Case cases[] = {
        {"wave ruler", 50023, {p, p}},
        {"wave ruler, a flat first leg", 50023, {p, p}},  // (dragged flat below)
        {"triangle", 50039, {p, p}},
        {"parallelogram", 50040, {p, p}},
        {"parallel lines", 50011, {p, p}},
        {"pitchfork", 50056, {p, p}},
        {"three-point curve", 50050, {p, p}},
        {"period ruler", 50033, {p, p}},
        {"three waves", 50012, {p}},
        {"area ratio", 50027, {p}},
        {"fold line", 49995 + 5, {p, p, p}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        overlay.ClearTools();
        overlay.SaveTools();
        Command(c.command);
        if (std::string(c.name).find("flat") != std::string::npos) {
            Drag(p.x, p.y, X(40), p.y);  // a flat first leg, then a second
            Drag(X(50), 150, X(50), 150);
        } else {
            for (const CPoint& at : c.clicks) {
                Press(at.x, at.y);
                Release(at.x, at.y);
            }
        }
        if (c.rightClickEnds) {
            EXPECT_EQ(RightClick(p.x, p.y), 1);
        }
        EXPECT_EQ(overlay.m_pPlacing, nullptr);
        EXPECT_TRUE(overlay.Tools().empty());
        EXPECT_EQ(overlay.Selected(), nullptr);
        EXPECT_EQ(GetCommonVar()->m_nDragFlag, 0);
        GetWriteBehind().Drain();
        EXPECT_EQ(SavedCount(), 0);
        Key(27);  // back to the selection
    }
    // A leg's worth of travel makes a drawing of the same tools.
    overlay.ClearTools();
    Command(50039);
    Drag(p.x, p.y, X(30), 150);
    Drag(X(40), 220, X(40), 220);
    EXPECT_EQ(overlay.Tools().size(), 1u);
    GetWriteBehind().Drain();
    EXPECT_EQ(SavedCount(), 1);
}

TEST_F(Actions, TextToolAsksForItsTextAndIsDroppedOnCancel) {
    Command(50059);  // text tool
    Drag(X(90), 100, X(91), 101);
    ASSERT_EQ(overlay.Tools().size(), 1u);
    auto* text = dynamic_cast<CTextAssistor*>(overlay.Tools()[0].get());
    ASSERT_NE(text, nullptr);
    // The new note's prompt is offered as a hint, not as text to type after.
    EXPECT_EQ(host.lastEdit.text, "");
    EXPECT_EQ(host.lastEdit.hint, "请输入文字");
    EXPECT_EQ(host.lastEdit.anchor, CPoint(1920 - 374, text->y2 + 200));  // kept on screen
    EXPECT_EQ(text->m_strText, "突破");
    EXPECT_EQ(text->m_nFontHeight, -20);  // the LOGFONT height of the dialog's 20-pixel font
    // Double-click edits it.
    host.newText = "回调";
    text->BuildFigure();
    EXPECT_EQ(Send(DrawToolOverlay::kDoubleClick, DrawMsg::Mouse(text->m_rcText.left + 3,
                                                                   text->m_rcText.top + 3)), 1);
    EXPECT_EQ(text->m_strText, "回调");
    host.textOk = false;
    Command(50059);
    Drag(X(20), 100, X(21), 101);
    EXPECT_EQ(overlay.Tools().size(), 1u);
    // The saved file keeps the edited text and the font.
    std::vector<std::shared_ptr<CRecRgnLines>> saved;
    LoadToolFile(overlay.GetToolFilePath(), saved);
    ASSERT_EQ(saved.size(), 1u);
    auto* back = dynamic_cast<CTextAssistor*>(saved[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_strText, "回调");
    EXPECT_EQ(back->GetLogFont().lfWeight, 800);
}

TEST_F(Actions, TimeAxisPanScrollsByWholeBars) {
    chart.first = 50;
    const CRect axis = chart.GetTimeAxisRect();
    EXPECT_EQ(Press(300, axis.top + 5), 1);
    Move(300 + 6 * 5, axis.top + 5);
    EXPECT_EQ(chart.first, 45);
    Move(300, axis.top + 2);  // no horizontal move: four bars
    EXPECT_EQ(chart.first, 46);
    Release(300, axis.top + 2);
    EXPECT_TRUE(overlay.Tools().empty());
    EXPECT_EQ(overlay.m_nActive, 1);
    // Intraday charts do not pan by the time axis.
    chart.dataType = 2;
    chart.first = 50;
    Press(300, axis.top + 5);
    Move(360, axis.top + 5);
    EXPECT_EQ(chart.first, 50);
}

TEST_F(Actions, PanModeMovesValuesWithTheVerticalTravel) {
    chart.first = 50;
    EXPECT_EQ(Command(45601), 1);
    // Main pane 10..20 over 300 px: 30 px down is one unit of value.
    EXPECT_EQ(Press(300, 100), 1);
    EXPECT_EQ(overlay.m_nActive, 3);
    Move(300, 130);
    EXPECT_NEAR(chart.GetValueOffset(0), 1.0, 1e-9);
    EXPECT_EQ(chart.first, 46);  // no horizontal travel still scrolls four bars
    Move(300 + 6 * 3, 70);        // back up past the start: the values go the other way
    EXPECT_NEAR(chart.GetValueOffset(0), -1.0, 1e-9);
    EXPECT_EQ(chart.first, 47);
    Release(300 + 6 * 3, 70);
    EXPECT_EQ(overlay.m_nActive, 1);
    // A second pan starts from the offset the first one left.
    Press(300, 350);
    Move(300, 360);  // the volume pane: 0..100 over 100 px
    EXPECT_NEAR(chart.GetValueOffset(1), 10.0, 1e-9);
    EXPECT_NEAR(chart.GetValueOffset(0), -1.0, 1e-9);
    Release(300, 360);
    // The time-axis pan never moves values.
    const CRect axis = chart.GetTimeAxisRect();
    Press(300, axis.top + 2);
    Move(300, axis.top + 15);
    Release(300, axis.top + 15);
    EXPECT_NEAR(chart.GetValueOffset(0), -1.0, 1e-9);
}

TEST_F(Actions, LineSettingsAreStoredOnOkOnly) {
    const std::string config = dir.File("appconfig.xml");
    WriteFileAtomic(config, "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<system/>");
    ASSERT_TRUE(LoadConfig(config));
    host.settingsOk = false;
    EXPECT_EQ(Command(50116), 1);
    EXPECT_EQ(GetToolSettings().continueDraw, 0);
    std::string bytes;
    ReadWholeFile(config, bytes);
    EXPECT_EQ(bytes.find("lineset"), std::string::npos);
    host.settingsOk = true;
    EXPECT_EQ(Command(50116), 1);
    EXPECT_EQ(host.released.back(), 50116);
    EXPECT_EQ(GetToolSettings().continueDraw, 1);
    EXPECT_EQ(GetToolSettings().lockDrawLine, 1);
    ReadWholeFile(config, bytes);
    EXPECT_NE(bytes.find("continuedraw=\"1\""), std::string::npos);
    GetToolSettings() = ToolSettings{};
    LoadDrawToolSettings();
    EXPECT_EQ(GetToolSettings().lockDrawLine, 1);
    ResetConfig();
}

TEST_F(Actions, ToolsComeBackFromTheirOwnFile) {
    Command(50007);
    Drag(X(10), 200, X(30), 120);
    const std::string dayFile = overlay.GetToolFilePath();
    DrawToolOverlay again(&chart, &host);
    again.SetToolDirectory(dir.File("Data/Tools"));
    EXPECT_TRUE(again.LoadTools());
    ASSERT_EQ(again.Tools().size(), 1u);
    EXPECT_EQ(again.Tools()[0]->m_pOwner, &chart);
    chart.period = 2;  // the week chart of the same security
    EXPECT_TRUE(again.LoadTools());
    EXPECT_TRUE(again.Tools().empty());
    EXPECT_NE(again.GetToolFilePath(), dayFile);
    // Overlapping tools: the later one is hit first.
    chart.period = 1;
    again.LoadTools();
    auto later = std::make_shared<CSegmentLine>(*static_cast<CSegmentLine*>(again.Tools()[0].get()));
    again.AddTool(later);
    for (auto& t : again.Tools()) t->BuildFigure();
    int part = 0;
    EXPECT_EQ(again.HitTestTools(X(20), 160, part), later.get());
}

TEST_F(Actions, DamagedFileGivesNoToolsAndIsKept) {
    WriteFile(overlay.GetToolFilePath(), "<_Tarrow_DrawTool><ToolsInfo>");
    EXPECT_FALSE(overlay.LoadTools());
    EXPECT_TRUE(overlay.Tools().empty());
    Command(50007);
    Drag(X(10), 200, X(30), 120);
    int kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("Data/Tools")))
        kept += e.path().filename().string().find(".bad-") != std::string::npos;
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(SavedCount(), 1);
}
