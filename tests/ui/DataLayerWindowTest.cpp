// A chart data layer bound to a real element window: a series change on another thread
// reaches the window as a posted 0x8067, and the layer is rebuilt on the UI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/LayoutTestHost.h"
#include "common/ScratchDir.h"
#include "foundation/DateTime.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DayData.h"
#include "marketdata/PicDataLayer.h"
#include "marketdata/Security.h"

namespace {

static_assert(UM_LAYER_DATA_NOTIFY == UM_DATA_NOTIFY, "the layer posts the element's message");

class CLayerElement : public CElementWnd, public IPicDataOwner {
public:
    CLayerElement() : m_layer(this) {}
    ~CLayerElement() override { m_layer.Detach(); }
    void* GetWindowHandle() const override { return m_hWnd; }
    std::shared_ptr<IChartOverlay> GetChartOverlay() override { return nullptr; }
    bool GetDrawToolMode(uint16_t&) override { return false; }
    void ResetSeries() override { m_layer.Reserve(); }
    // One override serves both bases: the element's 0x8067 slot and the layer's owner.
    void OnDataNotify(WPARAM, LPARAM) override {
        if (std::this_thread::get_id() != m_ui) ++offThread;
        ++notifies;
        m_layer.OnDataNotify(0, 0);
    }
    void RefreshTipAtCursor() override {}
    void Repaint(bool) override {}
    void ShowIntradayPicture(const CIndSecuCode&, uint32_t, const CFloatDayItem&, double) override {}

    PicDataLayer m_layer;
    std::thread::id m_ui = std::this_thread::get_id();
    int notifies = 0, offThread = 0;
};

// Stores in a scratch home holding security 600000; a layer's notifications are posted to
// its window.
class DataLayerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        GetAppInfo()->SetProgramDir(home.Path().string());
        GetAppInfo()->SetClock(20240615, 100000);
        ASSERT_TRUE(GetDataCenter()->OpenStores(GetAppInfo()->GetDataPath()));
        auto security = std::make_unique<CSecurity>();
        security->SetCode(CIndSecuCode(1, "600000"));
        security->GetValues().SetValue(kQuotePriceDivisor, 1000);
        ASSERT_GE(GetDataCenter()->AddSecurity(security), 0);
        SetDataLayerHooks({[](void* window, uint32_t msg, uint64_t w, int64_t l) {
                               ::PostMessage(static_cast<HWND>(window), msg, (WPARAM)w, (LPARAM)l);
                           },
                           std::this_thread::get_id()});
    }
    void TearDown() override {
        SetDataLayerHooks({});
        ResetDataCenter();
    }
    ScratchDir home;
};

TEST_F(DataLayerWindow, SeriesChangesOnAnotherThreadArriveAsPostedMessages) {
    {
        CLayoutTestHost host;
        CLayerElement e;
        e.m_pOwner = &host;
        ASSERT_TRUE(e.Create(&host));
        e.m_layer.SetCode(CIndSecuCode(1, "600000"));
        e.m_layer.SetDataType(PicDataLayer::kDay, 1);
        e.m_layer.RequestData();  // offline: answered at once, on this thread, directly
        EXPECT_EQ(e.notifies, 1);
        std::shared_ptr<CDayData> series = e.m_layer.GetSeries();
        ASSERT_TRUE(series);
        series->Subscribe(OwnerTag(&e.m_layer), [&e] { e.m_layer.NotifyOwner(); });

        std::thread network([&] {
            {
                auto edit = series->Write();
                for (int k = 0; k < 30; ++k)
                    edit.RawBars().Insert(CDayItem{20240101 + k, 1000, 1100, 900, 1000 + k, 5});
                edit.SetTotalCount(30);
            }
            series->Notify();
        });
        network.join();
        EXPECT_EQ(e.notifies, 1);  // nothing ran on the network thread
        ASSERT_TRUE(platform::PumpUntil([&] { return e.notifies == 2; }, 5000));
        EXPECT_EQ(e.offThread, 0);
        EXPECT_EQ(e.m_layer.GetEnd(), 30);
        EXPECT_DOUBLE_EQ(e.m_layer.GetClose(29), 1.029);
    }
}

// A series of more records than the buffer ever held is taken once their room is made, a
// step at a time, each step a notification posted to the window (here from 4 KB on, 4 KB a
// step): the first notifications take no bars, then all of them come at once; a window taken
// down between two steps gets nothing more.
TEST_F(DataLayerWindow, ALongSeriesIsTakenOnceItsRoomIsMadeInSteps) {
    for (bool destroyed : {false, true}) {
        CLayoutTestHost host;
        auto e = std::make_unique<CLayerElement>();
        e->m_pOwner = &host;
        ASSERT_TRUE(e->Create(&host));
        e->m_layer.SetCode(CIndSecuCode(1, "600000"));
        e->m_layer.SetDataType(PicDataLayer::kDay, 1);
        e->m_layer.SetItemsGrowth(4096, 4096);
        e->m_layer.RequestData();
        std::shared_ptr<CDayData> series = e->m_layer.GetSeries();
        ASSERT_TRUE(series);
        {
            auto edit = series->Write();
            for (int k = 0; k < 300; ++k)
                edit.RawBars().Insert(CDayItem{AddDays(20230101, k), 1000, 1100, 900, 1000 + k, 5});
            edit.SetTotalCount(300);
        }
        const int before = e->notifies;
        e->OnDataNotify(0, 0);
        EXPECT_EQ(e->m_layer.GetEnd(), 0) << "taken before its room was made";
        if (destroyed) {
            e->DestroyWindow();
            e.reset();
            platform::ProcessPendingEvents();
            platform::DeleteDestroyedWindows();
            continue;
        }
        ASSERT_TRUE(platform::PumpUntil([&] { return e->m_layer.GetEnd() == 300; }, 5000));
        // 300 records of 124 bytes, 4 KB a step.
        EXPECT_GE(e->notifies - before, 9);
        EXPECT_EQ(e->offThread, 0);
        EXPECT_DOUBLE_EQ(e->m_layer.GetClose(0), 1.0);
        EXPECT_DOUBLE_EQ(e->m_layer.GetClose(299), 1.299);
    }
}

}  // namespace
