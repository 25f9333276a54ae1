// The training centre with its own pages, one screenshot per tab: the analysis of a stored
// session over its day bars, the trend set-up page and the stock-selection set-up page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ReviewWindowSupport.h"
#include "TrainingChartHarness.h"
#include "common/TestPlatform.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Gdi.h"
#include "platform/Services.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingRecord.h"
#include "training_ui/AnalysisAndTrainingWnd.h"
#include "training_ui/SelStockTraining.h"
#include "training_ui/TradeAnalysisCharts.h"
#include "training_ui/TradeAnalysisWnd.h"
#include "training_ui/TradeAnyalysisData.h"
#include "training_ui/TrainingReportWnd.h"
#include "training_ui/TrendTrainingSetWnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"

namespace {

class CentreTabsLook : public TrainingChartTest {
protected:
    // Each test gets skinned controls, 120 weekday bars written from the first day, and a record
    // list under the fixture's directory. The list is registered with the data center so the
    // centre's pages can read it.
    void SetUp() override {
        TrainingChartTest::SetUp();
        EnsurePlatform();
        LoadProgramSkin();
        RegisterTrainingElementTypes();
        // Every message box is answered with `IDOK` without being shown, so a box cannot stop the
        // test.
        SetMessageBoxHook([](const std::string&, const std::string&, UINT) { return IDOK; });
        m_days = Weekdays(20230102, 120);
        WriteDays(m_days);
        m_list = std::make_shared<CTotalTrainingRecord>((m_dir.Path() / "totalRecord.xml").string());
        GetDataCenter()->SetTrainingRecords(m_list, nullptr);
    }
    void TearDown() override {
        // The list is unregistered before the base fixture tears down its data.
        GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
        SetMessageBoxHook(nullptr);
        TrainingChartTest::TearDown();
    }
    // A finished session over days 20..80 with a purchase and a sale.
    std::shared_ptr<CTrainingRecord> Session() {
        // The session record spans days 20 to 80 and is trained from day 30. One purchase is made
        // at day 40's close and one sale at day 60's close. Bar closes are held in thousandths,
        // hence the division by 1000. Order times are the date × 10000.
        auto r = std::make_shared<CTrainingRecord>(MakeRecord(int32_t(m_days[20]), int32_t(m_days[80])));
        r->BeginTrainDate = int32_t(m_days[30]);
        r->EndTrainDate = int32_t(m_days[80]);
        r->TrainDays = 50;
        r->dataType = 4;
        r->period = 1;
        r->TrainStatus = kTrainStatusEnded;
        // The start point is added before the trades, so the curve opens at the capital.
        r->AddStartAssetPoint();
        std::string message;
        const double buy = DayBar(m_days[40], 40).m_nClose / 1000.0;
        const double sell = DayBar(m_days[60], 60).m_nClose / 1000.0;
        EXPECT_TRUE(r->Buy(1000, int64_t(m_days[40]) * 10000, message, true, "", buy)) << message;
        EXPECT_TRUE(r->Sell(1000, int64_t(m_days[60]) * 10000, message, "", sell)) << message;
        // The asset is valued at each trained day's close, so the analysis has a full curve. The
        // session is then appended to the registered list.
        for (int k = 30; k <= 80; ++k) r->UpdateAsset(m_days[size_t(k)], DayBar(m_days[size_t(k)], k).m_nClose / 1000.0);
        m_list->records.push_back(r);
        return r;
    }
    void Shoot(CWnd& window, const char* name, CBitmap& shot) {
        // A redraw followed by processing pending events makes the paint land before the capture.
        // When `TARROW_TEST_SHOTS` is set, the shot is also saved there as a PNG.
        window.RedrawWindow();
        platform::ProcessPendingEvents();
        ASSERT_TRUE(platform::CaptureWindow(&window, shot));
        if (const char* dir = std::getenv("TARROW_TEST_SHOTS")) shot.SavePng(std::string(dir) + "/" + name);
    }
    CRect PlaceIn(CWnd& outer, CWnd& inner) {
        // Maps `inner`'s screen rectangle into `outer`'s client coordinates, which are the
        // coordinates of a shot of `outer`.
        CRect rc;
        inner.GetWindowRect(&rc);
        outer.ScreenToClient(&rc);
        return rc;
    }

    std::vector<uint32_t> m_days;
    std::shared_ptr<CTotalTrainingRecord> m_list;
};

TEST_F(CentreTabsLook, EachTabShowsItsOwnPage) {
    const auto record = Session();
    HostWnd frame;
    frame.Create(560, 780);
    {
        // The inner scope destroys the centre before the frame that hosts it.
        AnalysisAndTrainingWnd centre;
        ASSERT_TRUE(centre.Create(&frame));
        frame.ShowWindow(SW_SHOW);
        centre.MoveWindow(0, 0, 540, 760);
        platform::ProcessPendingEvents();
        const COLORREF back = GetCommonVar()->GetColor(CommonColor::uniBackGround);

        // 交易分析: the session against its bars, its trades marked.
        centre.m_tabs[0]->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        centre.m_tabs[0]->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        ASSERT_EQ(centre.m_nTab, 0);
        centre.ShowRecord(record);
        auto* analysis = dynamic_cast<TradeAnalysisWnd*>(centre.m_pages[0].get());
        ASSERT_NE(analysis, nullptr);
        // Events are pumped until the analysis holds its preview bars, giving up after 10000, so
        // the shot does not catch an empty chart.
        ASSERT_TRUE(platform::PumpUntil([&] { return !analysis->m_pData->m_preview.empty(); }, 10000));
        CBitmap shot;
        Shoot(centre, "centre_tab_analysis.png", shot);
        CRect plot = analysis->m_pPreview->m_rcPlot;
        // The plot rectangle is in the analysis page's own coordinates. It is shifted by the
        // page's place in the centre to match the shot.
        plot.OffsetRect(PlaceIn(centre, *analysis).TopLeft());
        const COLORREF rise = GetCommonVar()->GetColor(CommonColor::uniPic_Rise);
        int candles = 0, arrows = 0;
        // Counts exact matches of the rise colour (candles) and of the overlay's arrow colour (the
        // two trades) inside the plot.
        for (int y = plot.top; y < plot.bottom; ++y)
            for (int x = plot.left; x < plot.right; ++x) {
                candles += shot.GetPixel(x, y) == rise;
                arrows += shot.GetPixel(x, y) == TradeAnalysisOverlay::kArrowColour;
            }
        EXPECT_GT(candles, 100) << "the fixture's bars all rise";
        EXPECT_GT(arrows, 20) << "the purchase and the sale";
        // This point lies in the band beside the tabs, which must show the common background.
        EXPECT_EQ(shot.GetPixel(420, 20), back) << "the band of the tabs";

        // 趋势训练: the set-up page with its red start button.
        centre.m_tabs[1]->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        centre.m_tabs[1]->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        ASSERT_EQ(centre.m_nTab, 1);
        Shoot(centre, "centre_tab_trend.png", shot);
        auto* trend = dynamic_cast<TrendTrainingSetWnd*>(centre.m_pages[1].get());
        ASSERT_NE(trend, nullptr);
        // Sampled 20 by 15 inside the start button's rectangle, where its red fill is expected.
        const CRect trendStart = PlaceIn(centre, *trend->m_buttons[8]);
        EXPECT_EQ(shot.GetPixel(trendStart.left + 20, trendStart.top + 15), RGB(203, 76, 76));
        // Switching tabs hides the page that was shown before.
        EXPECT_FALSE(analysis->IsWindowVisible());

        // 选股训练: the stock-selection page, its intro light over the dark page.
        centre.m_tabs[2]->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        centre.m_tabs[2]->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        ASSERT_EQ(centre.m_nTab, 2);
        Shoot(centre, "centre_tab_selstock.png", shot);
        auto* selstock = dynamic_cast<SelStockSetWnd*>(centre.m_pages[2].get());
        ASSERT_NE(selstock, nullptr);
        const CRect selStart = PlaceIn(centre, *selstock->m_buttons[2]);
        EXPECT_EQ(shot.GetPixel(selStart.left + 20, selStart.top + 15), RGB(203, 76, 76));
        int white = 0;
        // Counts near-white pixels, with each channel above 200, in the band where the
        // stock-selection intro text sits, between rows 66 and 89.
        for (int y = 36 + 30; y < 36 + 90; ++y)
            for (int x = 30; x < 500; ++x) {
                const COLORREF c = shot.GetPixel(x, y);
                white += GetRValue(c) > 200 && GetGValue(c) > 200 && GetBValue(c) > 200;
            }
        EXPECT_GT(white, 200);
        EXPECT_FALSE(trend->IsWindowVisible());
        // The centre lets go of its data before its window is destroyed.
        centre.DetachData();
        centre.DestroyWindow();
    }
    frame.DestroyWindow();
}

}  // namespace
