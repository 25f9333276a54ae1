#pragma once
// A training chart window over the fixture's bars, in a host window of its own: message
// boxes are recorded (and answered OK), and OpenChart opens a session's chart with the
// default panes and the indicators asked for.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "TrainingChartHarness.h"
#include "chart/ChartPic.h"
#include "chart/ChartTestSupport.h"
#include "common/TestPlatform.h"
#include "formula_engine/KlineLight.h"
#include "platform/CommonDialogs.h"
#include "training_ui/TrainingKlineWnd.h"

class TrainingWindowTest : public TrainingChartTest {
protected:
    void SetUp() override {
        TrainingChartTest::SetUp();
        chart_test::EnsureChartEnvironment();
        SetMessageBoxHook([this](const std::string& text, const std::string& caption, UINT) {
            m_boxes.push_back(text);
            EXPECT_EQ(caption, "提示");
            return IDOK;
        });
        m_host.Create(900, 640);
        m_host.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        // The window's layer gives its series back before the data centre goes.
        if (m_wnd && m_wnd->m_hWnd) m_wnd->DestroyWindow();
        m_wnd.reset();
        if (m_host.m_hWnd) m_host.DestroyWindow();
        SetMessageBoxHook({});
        TrainingChartTest::TearDown();
    }

    // The chart of a session: the price pane (MA), VOL and MACD, then a pane for each of
    // `panes`.
    TrainingKlineWnd& OpenChart(CTrainingRecord& record,
                                std::initializer_list<const char*> panes = {"KDJ", "BIAS"}) {
        m_wnd = std::make_unique<TrainingKlineWnd>();
        EXPECT_TRUE(m_wnd->Create(&m_host));
        m_wnd->MoveWindow(0, 0, 880, 620);
        m_panel.record = &record;
        m_wnd->SetPanel(&m_panel);
        m_wnd->OnDataChanged();  // the default panes: MA over the price, VOL, MACD
        auto overlay = m_wnd->GetTrainingOverlay();
        for (const char* name : panes) {
            chart::ChartPicProp& p = overlay->AddPane()->Prop();
            p.BindIndicatorByName(name);
            p.SetIndicatorPeriod(4, 1);
        }
        m_wnd->SetContextObject(&record);
        m_wnd->RecalcLayout();
        return *m_wnd;
    }

    // The layer's items up to the last revealed one, copied out: a buffer that holds the
    // revealed bars and nothing else.
    static std::vector<uint8_t> RevealedItems(TrainingKlineWnd& wnd) {
        const TrainingPicData* layer = wnd.GetTrainingLayer();
        std::vector<uint8_t> items(size_t(layer->RecordSize()) * size_t(std::max(0, layer->GetEnd())));
        if (!items.empty()) std::memcpy(items.data(), layer->GetRecords(), items.size());
        return items;
    }
    // A pane's indicator computed afresh over `items` (RevealedItems), over the range and
    // view the window's own calculation had.
    static CKlineLight ComputedAfresh(const CKlineLight& shown, TrainingKlineWnd& wnd,
                                      std::vector<uint8_t>& items) {
        const TrainingPicData* layer = wnd.GetTrainingLayer();
        auto overlay = wnd.GetTrainingOverlay();
        const int32_t revealed = layer->GetEnd();
        CKlineLight afresh(shown);
        afresh.Varialized();
        afresh.m_pBars = items.data();
        afresh.m_nBarCount = revealed;
        afresh.m_nCalcFirst = layer->GetBegin();
        afresh.m_nCalcEnd = revealed;
        afresh.m_nShowFirst = overlay->GetStartIndex();
        afresh.m_nShowEnd = overlay->GetEndIndex();
        afresh.MakeRoom(revealed);
        afresh.Calc(layer->GetBegin(), revealed);
        return afresh;
    }

    std::vector<std::string> m_boxes;
    HostWnd m_host;
    std::unique_ptr<TrainingKlineWnd> m_wnd;
};
