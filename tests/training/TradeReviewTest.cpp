// The trade review panel: the last trade first, stepping clamped at both ends, hidden dates
// while the session runs, the texts and colours of opening and closing trades, a journal
// that grows under the panel, and the reason's round trip through the record file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ReviewWindowSupport.h"
#include "common/ScratchDir.h"
#include "common/TestPlatform.h"
#include "marketdata/DataCenter.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Gdi.h"
#include "platform/Services.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingRecord.h"
#include "training_ui/BackTraceWnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinControls.h"

namespace {

// The two colours the panel is expected to use: kRed for the direction of an opening trade, a
// positive gain and the 正确 legend; kGreen for a closing trade judged wrong and the 错误 legend.
constexpr COLORREF kRed = RGB(255, 77, 77);
constexpr COLORREF kGreen = RGB(77, 255, 77);

// Builds one journal entry with Turnover = price * vol, so 11.05 * 1000 gives 11050, which the
// panel shows as "11050.00".
TradeDetailItem Trade(int32_t date, int opdir, int bsdir, double price, int32_t vol, double gain = 0,
                      double percent = 0) {
    TradeDetailItem t;
    t.TradeDate = date;
    t.opdir = int8_t(opdir);
    t.bsdir = int8_t(bsdir);
    t.TradePrice = price;
    t.vol = vol;
    t.Turnover = price * vol;
    // Only trades with bsdir -1 carry a gain, a ratio and a verdict; the others keep their
    // defaults, which the panel shows as "-".
    if (bsdir == -1) {
        t.GainLoss = gain;
        t.GLPercent = percent;
        // A zero gain counts as wrong: the fourth trade, with gain 0, gets praise -1 and the panel
        // shows 错误.
        t.praise = gain > 0 ? 1 : -1;
    }
    return t;
}

// Each test starts with its own scratch directory, a record list saved inside it, one ended record
// of four trades, the panel inside a host window, and message boxes captured as text.
struct ReviewTest : ::testing::Test {
    ScratchDir dir;
    std::shared_ptr<CTotalTrainingRecord> list;
    std::shared_ptr<CTrainingRecord> record;
    HostWnd host;
    CBackTraceWnd panel;
    std::vector<std::string> boxes;

    void SetUp() override {
        EnsurePlatform();
        GetCommonVar()->LoadColours();
        // The list's file sits in the scratch directory, so a submitted reason is saved there and
        // a later test can read it back.
        list = std::make_shared<CTotalTrainingRecord>((dir.Path() / "totalRecord.xml").string());
        // The list is registered with the data centre here, and TearDown unregisters it.
        GetDataCenter()->SetTrainingRecords(list, nullptr);
        record = std::make_shared<CTrainingRecord>();
        record->InitCapital = 1000000;
        // Ended, so the dates are shown unless a test sets another status.
        record->TrainStatus = kTrainStatusEnded;
        // The trades in order: a long open, a long close with a gain of 525 (5.25%), a short open,
        // and a short close at no gain.
        record->trades = {Trade(20150309, 1, 1, 10.5, 1000), Trade(20150310, 1, -1, 11.05, 1000, 525, 0.0525),
                          Trade(20150311, -1, 1, 11.2, 500), Trade(20150312, -1, -1, 11.2, 500, 0, 0)};
        list->records.push_back(record);
        // The hook stands in for the modal box: it records the text and answers IDOK, so a refused
        // reason shows up in boxes.
        SetMessageBoxHook([this](const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        host.Create(260, 440);
        ASSERT_TRUE(panel.Create(&host));
        host.ShowWindow(SW_SHOW);
        panel.MoveWindow(0, 0, 240, 420);
        // Pending events run before any test clicks, after the panel has been sized 240 by 420
        // inside its 260 by 440 host.
        platform::ProcessPendingEvents();
    }
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
        panel.DestroyWindow();
        host.DestroyWindow();
    }
    // Sends only the button-up, at the centre of the given rectangle, through the panel's element
    // handler.
    void Click(const CRect& rc) { panel.OnElementLButtonUp(0, rc.CenterPoint().x, rc.CenterPoint().y); }
    void Previous() { Click(panel.m_rcPrev); }
    void Next() { Click(panel.m_rcNext); }
    std::string Text(int item) { return panel.ItemText(item); }
    // Puts the text into the reason edit, then sends the submit id as WM_COMMAND to the panel.
    void Submit(const std::string& text) {
        panel.m_pReasonEdit->SetWindowText(text);
        panel.SendMessage(WM_COMMAND, CBackTraceWnd::kSubmitId, 0);
    }
};

// A null record and an empty one both return 0. An empty one neither clears nor replaces a record
// already shown, and the arrows do nothing while nothing is shown.
TEST_F(ReviewTest, NothingToShowLeavesThePanelAsItWas) {
    EXPECT_EQ(panel.ShowRecord(nullptr), 0);
    CTrainingRecord empty;
    EXPECT_EQ(panel.ShowRecord(&empty), 0);
    EXPECT_EQ(panel.m_nCurrent, -1);
    EXPECT_EQ(Text(CBackTraceWnd::kShares), "");
    Next();  // no record: nothing happens
    EXPECT_EQ(panel.m_nCurrent, -1);
    ASSERT_EQ(panel.ShowRecord(record.get()), 1);
    EXPECT_EQ(panel.ShowRecord(&empty), 0);
    EXPECT_EQ(panel.m_pRecord, record.get()) << "an empty record keeps what was shown";
    EXPECT_EQ(Text(CBackTraceWnd::kDirection), "空平");
}

TEST_F(ReviewTest, ShowsTheLastTradeAndStepsClampedAtBothEnds) {
    // Showing a record returns 1 and selects its last trade, index 3 of 4.
    ASSERT_EQ(panel.ShowRecord(record.get()), 1);
    EXPECT_EQ(panel.m_nCurrent, 3);
    // A short covered at no gain: a closing trade judged wrong, in green.
    EXPECT_EQ(Text(CBackTraceWnd::kDirection), "空平");
    EXPECT_EQ(panel.ItemColour(CBackTraceWnd::kDirection), kGreen);
    EXPECT_EQ(Text(CBackTraceWnd::kGainLoss), "0.00");
    EXPECT_EQ(Text(CBackTraceWnd::kVerdict), "错误");
    EXPECT_EQ(panel.ItemColour(CBackTraceWnd::kVerdict), kGreen);
    Next();
    EXPECT_EQ(panel.m_nCurrent, 3) << "the next arrow does nothing at the last trade";

    Previous();  // the short sale: an opening trade
    EXPECT_EQ(Text(CBackTraceWnd::kDirection), "空开");
    EXPECT_EQ(panel.ItemColour(CBackTraceWnd::kDirection), kRed);
    // An opening trade shows "-" for its gain, its ratio and its verdict.
    for (int item : {CBackTraceWnd::kGainLoss, CBackTraceWnd::kGainLossRatio, CBackTraceWnd::kVerdict})
        EXPECT_EQ(Text(item), "-");

    Previous();  // the profitable sale
    EXPECT_EQ(Text(CBackTraceWnd::kDirection), "多平");
    EXPECT_EQ(Text(CBackTraceWnd::kShares), "1000");
    EXPECT_EQ(Text(CBackTraceWnd::kPrice), "11.05");
    EXPECT_EQ(Text(CBackTraceWnd::kAmount), "11050.00");
    EXPECT_EQ(Text(CBackTraceWnd::kGainLoss), "525.00");
    // A GLPercent of 0.0525 is written as a percentage with two decimals.
    EXPECT_EQ(Text(CBackTraceWnd::kGainLossRatio), "5.25%");
    EXPECT_EQ(Text(CBackTraceWnd::kVerdict), "正确");
    EXPECT_EQ(panel.ItemColour(CBackTraceWnd::kGainLoss), kRed);

    Previous();
    EXPECT_EQ(panel.m_nCurrent, 0);
    EXPECT_EQ(Text(CBackTraceWnd::kDirection), "多开");
    EXPECT_EQ(Text(CBackTraceWnd::kDate), "2015.3.9") << "no zero padding";
    Previous();
    EXPECT_EQ(panel.m_nCurrent, 0) << "the previous arrow does nothing at the first trade";
    // A click at (120, 200), away from both arrows, leaves the selection alone.
    panel.OnElementLButtonUp(0, 120, 200);  // elsewhere
    EXPECT_EQ(panel.m_nCurrent, 0);
}

// With hideDate set, the date reads "--" while the session runs; once it has ended, the last
// trade's date is shown.
TEST_F(ReviewTest, DatesStayHiddenUntilTheSessionEnds) {
    record->hideDate = 1;
    record->TrainStatus = kTrainStatusRunning;
    panel.ShowRecord(record.get());
    EXPECT_EQ(Text(CBackTraceWnd::kDate), "--");
    record->TrainStatus = kTrainStatusEnded;
    panel.ShowRecord(record.get());
    EXPECT_EQ(Text(CBackTraceWnd::kDate), "2015.3.12");
}

TEST_F(ReviewTest, AJournalThatGrowsUnderThePanelIsReadByPosition) {
    panel.ShowRecord(record.get());
    Previous();
    Previous();  // the profitable sale, position 1
    // Orders placed while the panel shows an old trade move the journal in memory.
    for (int i = 0; i < 200; ++i) record->trades.push_back(Trade(20150401 + i % 20, 1, 1, 12, 100));
    ASSERT_NE(panel.CurrentTrade(), nullptr);
    EXPECT_EQ(panel.CurrentTrade()->GainLoss, 525);
    Next();
    EXPECT_EQ(panel.m_nCurrent, 2);
    EXPECT_EQ(Text(CBackTraceWnd::kDirection), "空开");
    // After resize(1) the stored position 2 is out of range: CurrentTrade returns nullptr and Next
    // does not move.
    record->trades.resize(1);  // and one that shrank (a damaged list): nothing is read past it
    EXPECT_EQ(panel.CurrentTrade(), nullptr);
    Next();
    EXPECT_EQ(panel.m_nCurrent, 2);
}

TEST_F(ReviewTest, ASubmittedReasonIsKeptInTheTradeAndTheRecordFile) {
    panel.ShowRecord(record.get());
    // One step back from the last trade selects index 2, the short open, which receives the
    // reason.
    Previous();
    Submit("突破平台，放量");
    EXPECT_EQ(record->trades[2].comment, "突破平台，放量");
    EXPECT_EQ(Text(CBackTraceWnd::kReason), "突破平台，放量");
    Next();
    EXPECT_EQ(Text(CBackTraceWnd::kReason), "");
    Previous();
    EXPECT_EQ(Text(CBackTraceWnd::kReason), "突破平台，放量") << "stored in the trade itself";
    EXPECT_TRUE(boxes.empty());

    // A second list object on the same path reads the file from disk, which shows the reason was
    // written when it was submitted.
    CTotalTrainingRecord reread(list->GetFilePath());
    ASSERT_TRUE(reread.Load()) << "saved at once";
    ASSERT_EQ(reread.records.size(), 1u);
    ASSERT_EQ(reread.records[0]->trades.size(), 4u);
    EXPECT_EQ(reread.records[0]->trades[2].comment, "突破平台，放量");
}

TEST_F(ReviewTest, ATooLongReasonIsRefusedWithAMessage) {
    panel.ShowRecord(record.get());
    std::string fifty;
    // Fifty copies of one character: the limit is counted in characters, because fifty are
    // accepted and one more letter is refused.
    for (int i = 0; i < 50; ++i) fifty += "涨";
    Submit(fifty);
    EXPECT_TRUE(boxes.empty()) << "fifty characters are allowed";
    EXPECT_EQ(record->trades[3].comment, fifty);
    Submit(fifty + "x");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], CBackTraceWnd::kReasonTooLong);
    // A refused submission leaves the reason stored earlier both in the trade and on screen.
    EXPECT_EQ(record->trades[3].comment, fifty) << "the stored reason is kept";
    EXPECT_EQ(Text(CBackTraceWnd::kReason), fifty);
}

TEST_F(ReviewTest, PaintsTitleLegendAndArrows) {
    panel.ShowRecord(record.get());
    panel.RedrawWindow();
    platform::ProcessPendingEvents();
    const std::string png = (dir.Path() / "review.png").string();
    ASSERT_TRUE(platform::SaveWindowScreenshot(&panel, png));
    // If TARROW_KEEP_SCREENSHOTS is set, the capture is also copied into that directory,
    // overwriting any earlier copy.
    if (const char* keep = std::getenv("TARROW_KEEP_SCREENSHOTS"))
        std::filesystem::copy_file(png, std::string(keep) + "/review.png",
                                   std::filesystem::copy_options::overwrite_existing);
    CClientDC dc(&panel);
    const CRect& right = panel.m_items[2]->m_rect;
    const CRect& wrong = panel.m_items[3]->m_rect;
    // A point three pixels inside each legend box carries the fill colour, and the box's corner
    // pixel is the black frame.
    EXPECT_EQ(dc.GetPixel(right.left + 3, right.top + 3), kRed) << "the legend box of 正确";
    EXPECT_EQ(dc.GetPixel(wrong.left + 3, wrong.top + 3), kGreen) << "the legend box of 错误";
    EXPECT_EQ(dc.GetPixel(right.left, right.top), RGB(0, 0, 0)) << "framed in black";
    const CRect& prev = panel.m_rcPrev;
    int white = 0;
    // Counts the white pixels inside the previous arrow's rectangle; more than 10 means the arrow
    // was painted.
    for (int y = prev.top; y < prev.bottom; ++y)
        for (int x = prev.left; x < prev.right; ++x) white += dc.GetPixel(x, y) == RGB(255, 255, 255);
    EXPECT_GT(white, 10) << "the previous arrow is drawn";
}

}  // namespace
