// A stock-selection page against the data server: the workspace "selstocktraining.xlay" makes
// the board, the board asks for its candidates, every cell fetches a hidden window of days,
// the user chooses, reveals and is judged. The board's screenshot is taken at the end.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ClientHarness.h"
#include "ReviewWindowSupport.h"
#include "common/ServerHarness.h"
#include "TrainingLayoutHost.h"
#include "chart/ChartFormats.h"
#include "chart/ChartPic.h"
#include "formula/YBIndClass.h"
#include "marketdata/CQData.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DayData.h"
#include "marketdata/DayDataPool.h"
#include "marketdata/MarketHooks.h"
#include "marketdata/PicDataLayer.h"
#include "marketdata/Security.h"
#include "net/MarketLink.h"
#include "platform/App.h"
#include "platform/Gdi.h"
#include "platform/Services.h"
#include "home/ProgramDir.h"
#include "training_ui/MultiItemKlinePicData.h"
#include "training_ui/MultiTrainingKlineWnd.h"
#include "training_ui/SelStockCellData.h"
#include "training_ui/SelStockTraining.h"
#include "training_ui/TrainingReportWnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"

namespace {

void Click(MyButton* button) {
    button->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    button->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
}

// A scratch home, a data server started with the given arguments and a link to it whose
// security list is in; the board's settings at ten periods.
class SelStockEndToEnd : public ::testing::Test {
protected:
    void Connect(std::vector<std::string> serverArgs = {}) {
        EnsurePlatform();
        LoadProgramSkin();
        m_home = std::make_unique<CScratchHome>();
        m_server = std::make_unique<CServerProcess>(std::move(serverArgs));
        ASSERT_TRUE(m_server->Running());
        TestLoop();
        // The cells' series answer on the network thread; their notes reach the cells as
        // posted messages, as in the program.
        SetDataLayerHooks({[](void* window, uint32_t msg, uint64_t w, int64_t l) {
                               ::PostMessage(static_cast<HWND>(window), msg, (WPARAM)w, (LPARAM)l);
                           },
                           std::this_thread::get_id()});
        m_link = std::make_unique<CMarketLink>(std::vector<HostAddress>{{"127.0.0.1", m_server->Port()}},
                                               TestLoop());
        m_link->Connect("127.0.0.1", m_server->Port());
        ASSERT_TRUE(WaitUntil([&] { return m_home->Count(UM_CODELIST_READY) == 1; }));
        GetYBIndClass()->Read(platform::InstalledResourcesDir() + "/Sys.xml");
        CYBIndClass::SetUp();
        GetSelStockSettings() = {};
        GetSelStockSettings().periods = 10;
        RegisterTrainingElementTypes();
    }

    void TearDown() override {
        if (m_link) m_link->Stop();
        DrainLoop();
        SetDataLayerHooks({});
        GetSelStockSettings() = {};
    }

    // The workspace as the set-up page opens it, attached; its board.
    static MultiTrainingKlineWnd* OpenBoard(TrainingLayoutHost& view) {
        tinyxml2::XMLDocument doc;
        const std::string layout = std::string(TARROW_SOURCE_DIR) + "/resources/layout/selstocktraining.xlay";
        if (doc.LoadFile(layout.c_str()) != tinyxml2::XML_SUCCESS) return nullptr;
        view.Root().ReadViewProp(doc.RootElement()->FirstChildElement("ViewProp"));
        view.Root().Load(doc.RootElement());
        auto* board = dynamic_cast<MultiTrainingKlineWnd*>(view.Root().FirstLeaf()->m_pWnd);
        if (!board) return nullptr;
        view.RecalcLayout();
        view.Root().AttachAll();
        return board;
    }

    std::unique_ptr<CScratchHome> m_home;
    std::unique_ptr<CServerProcess> m_server;
    std::unique_ptr<CMarketLink> m_link;
};

TEST_F(SelStockEndToEnd, APageRevealedAndJudgedAgainstTheServer) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    GetSelStockSettings().riseTenths = 30;
    {
        TrainingLayoutHost view(1200, 720, "selstocktraining");
        MultiTrainingKlineWnd* board = OpenBoard(view);
        ASSERT_NE(board, nullptr) << "the layout's element is the board";

        // Six candidates, each shown up to its hidden window.
        auto placed = [&] {
            for (int i = 0; i < MultiTrainingKlineWnd::kCells; ++i)
                if (board->Cell(i)->Layer()->GetWindowLimit() == 0 ||
                    board->Cell(i)->Layer()->GetEnd() - board->Cell(i)->Layer()->GetBegin() < 50)
                    return false;
            return true;
        };
        ASSERT_TRUE(platform::PumpUntil(placed, 30000));
        ASSERT_EQ(board->Board().ShownCells(), MultiTrainingKlineWnd::kCells);
        EXPECT_GT(board->Board().Total(), MultiTrainingKlineWnd::kCells);
        for (int i = 0; i < MultiTrainingKlineWnd::kCells; ++i) {
            MultiKlineItemWnd& cell = *board->Cell(i);
            MultiItemKlinePicData& layer = *cell.Layer();
            SCOPED_TRACE(layer.GetCode().m_strCode);
            EXPECT_EQ(layer.GetCode(), board->Board().CellSecurity(i));
            ASSERT_NE(cell.Security(), nullptr);
            EXPECT_LT(layer.GetWindowStart(), layer.GetWindowEnd());
            // Nothing of the window is readable through the layer, and it is ten bars long;
            // fifty days before it show (the server's window comes without them).
            EXPECT_EQ(layer.GetWindowLimit() - layer.GetEnd(), 10);
            EXPECT_GE(layer.GetEnd() - layer.GetBegin(), 50);
            EXPECT_GT(layer.GetClose(layer.GetEnd() - 1), 0);
            EXPECT_LT(uint32_t(layer.GetTime(layer.GetEnd() - 1)), layer.GetWindowStart());
        }

        // The user frames the second chart and hands it in.
        board->Cell(1)->OnElementLButtonUp(0, 20, 40);
        ASSERT_EQ(board->Board().Selected(), 1);
        Click(board->Button(0));
        ASSERT_TRUE(board->Board().Revealed());
        for (int i = 0; i < MultiTrainingKlineWnd::kCells; ++i) {
            MultiItemKlinePicData& layer = *board->Cell(i)->Layer();
            EXPECT_EQ(board->Cell(i)->m_bRevealed, 1);
            EXPECT_GE(layer.GetEnd(), layer.GetWindowLimit()) << "the window shows";
        }
        MultiKlineItemWnd& chosen = *board->Cell(1);
        const double rise = chosen.GetRise();
        EXPECT_NE(rise, 0) << "a window of ten days moves";

        // "提示": the verdict on the chosen security.
        std::vector<std::string> verdicts;
        board->SetVerdictShower([&](CDlgSelStockTip& tip) {
            EXPECT_DOUBLE_EQ(tip.m_fRise, rise);
            EXPECT_EQ(tip.m_bPassed, rise >= 30 ? 1 : 0);
            EXPECT_EQ(tip.m_strName, chosen.Security()->GetName());
            verdicts = tip.Lines();
        });
        Click(board->Button(1));
        ASSERT_EQ(verdicts.size(), rise >= 30 ? 2u : 3u);
        EXPECT_NE(verdicts[1].find("(" + chosen.Layer()->GetCode().m_strCode + ") 在10天内"), std::string::npos);

        board->RedrawWindow();
        platform::ProcessPendingEvents();
        const std::string png = (m_home->Path() / "selstock-board.png").string();
        ASSERT_TRUE(platform::SaveWindowScreenshot(board, png));
        if (const char* keep = std::getenv("TARROW_KEEP_SCREENSHOTS"))
            std::filesystem::copy_file(png, std::string(keep) + "/selstock-board.png",
                                       std::filesystem::copy_options::overwrite_existing);
        // The chosen cell's badge: red for a rise, green otherwise, over its price pane.
        CBitmap shot;
        ASSERT_TRUE(platform::CaptureWindow(&chosen, shot));
        const CRect pane = chosen.GetChartOverlayPtr()->m_aPanes.front()->Prop().m_rcPane;
        EXPECT_EQ(shot.GetPixel(pane.right - 100, pane.top + 16), rise > 0 ? RGB(255, 0, 0) : RGB(35, 140, 0));
        // Candles in both colours over the chosen cell's price pane.
        const CRect plot = chosen.GetChartOverlayPtr()->m_aPanes.front()->Prop().m_rcPlot;
        int rising = 0, falling = 0;
        for (int y = plot.top; y < plot.bottom; ++y)
            for (int x = plot.left; x < plot.right; ++x) {
                rising += shot.GetPixel(x, y) == GetCommonVar()->GetColor(CommonColor::uniPic_Rise);
                falling += shot.GetPixel(x, y) == GetCommonVar()->GetColor(CommonColor::uniPic_Fall);
            }
        EXPECT_GT(rising, 50);
        EXPECT_GT(falling, 50);
        // The gold frame of the choice on the board.
        CBitmap boardShot;
        ASSERT_TRUE(platform::CaptureWindow(board, boardShot));
        CRect cellRect;
        chosen.GetWindowRect(&cellRect);
        board->ScreenToClient(&cellRect);
        EXPECT_EQ(boardShot.GetPixel(cellRect.left - 1, cellRect.CenterPoint().y), MultiTrainingKlineWnd::kChosenFrame);

        // Attached again (the workspace shown again): the same windows, hidden again.
        std::vector<std::pair<uint32_t, uint32_t>> windows;
        for (int i = 0; i < MultiTrainingKlineWnd::kCells; ++i)
            windows.emplace_back(board->Cell(i)->Layer()->GetWindowStart(), board->Cell(i)->Layer()->GetWindowEnd());
        view.Root().DetachAll();
        view.Root().AttachAll();
        EXPECT_EQ(board->Board().Selected(), -1);
        EXPECT_FALSE(board->Board().Revealed());
        auto hidden = [&] {
            for (int i = 0; i < MultiTrainingKlineWnd::kCells; ++i) {
                MultiItemKlinePicData& layer = *board->Cell(i)->Layer();
                if (!layer.GetSeries() || layer.GetEnd() >= layer.GetWindowLimit()) return false;
            }
            return true;
        };
        ASSERT_TRUE(platform::PumpUntil(hidden, 30000));
        for (int i = 0; i < MultiTrainingKlineWnd::kCells; ++i) {
            MultiItemKlinePicData& layer = *board->Cell(i)->Layer();
            EXPECT_EQ(std::make_pair(layer.GetWindowStart(), layer.GetWindowEnd()), windows[size_t(i)]);
            EXPECT_EQ(layer.GetWindowLimit() - layer.GetEnd(), 10);
            EXPECT_EQ(board->Cell(i)->m_bRevealed, 0);
        }

        view.Root().DetachAll();
        for (int i = 0; i < MultiTrainingKlineWnd::kCells; ++i)
            EXPECT_EQ(board->Cell(i)->Layer()->GetSeries(), nullptr) << "every series went back to the pool";
    }
}

TEST_F(SelStockEndToEnd, AtEveryExRightsEventOfTheDemoDataTheRiseIsWhatTheCellShows) {
    // Every event the server serves, inside a cell's window (three trading days either side):
    // once revealed, the rise measured for the verdict is the rise between the closes the
    // cell draws, and the cell says which ex-rights mode they are in.
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(WaitUntil([] { return GetAllCQData()->GetEventCount() > 0; })) << "the server's ex-rights table";
    GetSelStockSettings().periods = 7;
    {
        TrainingLayoutHost view(800, 400, "selstocktraining");
        std::vector<std::string> shown;
        platform::SetShownTextWatch([&](const std::string& text) { shown.push_back(text); });
        // One cell, shown again on each window, as a board shows its cells page after page.
        MultiKlineItemWnd cell(0);
        ASSERT_TRUE(cell.Create(&view));
        cell.MoveWindow(0, 0, 400, 300);
        MultiItemKlinePicData& layer = *cell.Layer();
        CIndSecuCode datesOf;
        std::vector<uint32_t> dates;  // the trading days of datesOf, as the server has them
        int checked = 0;
        for (const CSingleCQDataPerSecu& event : GetAllCQData()->GetAllEvents()) {
            SCOPED_TRACE(event.m_code.m_strCode + " " + event.GetDescription());
            ASSERT_NE(GetDataCenter()->FindSecurity(event.m_code), nullptr);
            if (!(datesOf == event.m_code)) {
                std::shared_ptr<CDayData> days = CreatePrivateDayData(PicDataLayer::kDay, event.m_code, 1);
                ASSERT_TRUE(days);
                std::atomic<bool> served{false};
                days->RequestRange(20050101, 20991231, OwnerTag(&served), [&served] { served = true; });
                ASSERT_TRUE(platform::PumpUntil([&] { return served.load(); }, 10000));
                dates.clear();
                for (const CDayItem& bar : days->Read().RawBars()) dates.push_back(uint32_t(bar.m_nTime));
                ReleasePrivateDayData(OwnerTag(&served), days);
                datesOf = event.m_code;
            }
            const auto at = std::find(dates.begin(), dates.end(), event.m_nDate);
            ASSERT_NE(at, dates.end()) << "events fall on trading days";
            const int k = int(at - dates.begin());
            if (k < 3 || k + 3 >= int(dates.size())) continue;  // too near the listing or today

            cell.DetachData();
            cell.ResetLayers();
            cell.m_bRevealed = 0;
            layer.SetCode(event.m_code);
            layer.SetWindow(dates[size_t(k - 3)], dates[size_t(k + 3)]);
            layer.RequestData();
            // Placed, with the whole history before it that the server holds, of which the
            // cell shows fifty days at most: its indicators run from the first.
            const int32_t history = k - 3;
            ASSERT_TRUE(platform::PumpUntil(
                [&] { return layer.GetWindowLimit() > 0 && layer.GetEnd() - layer.GetBegin() >= history; }, 10000));
            const int32_t first = layer.GetEnd(), last = layer.GetWindowLimit() - 1;
            cell.Reveal();
            ASSERT_GT(layer.GetEnd(), last);
            EXPECT_EQ(uint32_t(layer.GetTime(first)), dates[size_t(k - 3)]);
            EXPECT_EQ(uint32_t(layer.GetTime(last)), dates[size_t(k + 3)]);
            // The closes as the cell's value panel writes them, read back.
            const PriceDigits digits = DigitsOf(layer.GetSecurity());
            const auto written = [&](double price) {
                return std::strtod(chart::FigureValue::Price(price, digits).Shown().c_str(), nullptr);
            };
            const double base = written(first > layer.GetBegin() ? layer.GetClose(first - 1) : layer.GetOpen(first));
            ASSERT_GT(base, 0);
            EXPECT_NEAR(cell.GetRise(), (written(layer.GetClose(last)) - base) * 1000 / base, 1e-9);
            ++checked;
        }
        // The cell says which mode its prices are in.
        shown.clear();
        cell.RedrawWindow();
        platform::ProcessPendingEvents();
        EXPECT_NE(std::find(shown.begin(), shown.end(), AdjustModeName(layer.GetAdjustMode())), shown.end());
        EXPECT_EQ(layer.GetAdjustMode(), MultiItemKlinePicData::kAdjustMode);
        platform::SetShownTextWatch({});
        EXPECT_GT(checked, 100) << "the demo data serve hundreds of events";
    }
}

// A server that offers a candidate its code table lacks: the board leaves it out and shows
// the others, each fetched, rather than a cell that waits for ever.
TEST_F(SelStockEndToEnd, ACandidateTheCodeTableLacksIsLeftOut) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--fault", "unknown-candidate"}));
    {
        TrainingLayoutHost view(1200, 720, "selstocktraining");
        MultiTrainingKlineWnd* board = OpenBoard(view);
        ASSERT_NE(board, nullptr);
        ASSERT_TRUE(platform::PumpUntil([&] { return board->Board().ShownCells() > 0; }, 30000));
        const int shown = board->Board().ShownCells();
        EXPECT_EQ(shown, MultiTrainingKlineWnd::kCells - 1);
        for (const CIndSecuCode& code : board->Board().Candidates()) EXPECT_NE(code.m_strCode, "699999");
        // Every cell shown has its security; the cell past them shows none.
        for (int i = 0; i < shown; ++i) EXPECT_NE(board->Cell(i)->Security(), nullptr) << i;
        EXPECT_TRUE(board->Cell(shown)->Layer()->GetCode().IsEmpty());
        // And every shown cell gets its bars: nothing waits.
        auto placed = [&] {
            for (int i = 0; i < shown; ++i)
                if (board->Cell(i)->Layer()->GetWindowLimit() == 0) return false;
            return true;
        };
        EXPECT_TRUE(platform::PumpUntil(placed, 30000));
        view.Root().DetachAll();
    }
}

}  // namespace
