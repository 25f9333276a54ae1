/*
 * Adapts a PicDataLayer to the IBarSource interface that the price renderers read. Each accessor
 * forwards to the layer it holds, and with no layer every price, index and stamp reads as 0 and
 * the data type as kTypeDay. The layer is held by a raw pointer that this class never frees, and
 * SetLayer swaps it.
 */
#pragma once
// The chart data layer's bars seen through the renderers' bar interface.

#include <cstddef>

#include "chart/PriceRenderers.h"
#include "marketdata/DayItem.h"
#include "marketdata/HistoryIntradayPicData.h"
#include "marketdata/PicDataLayer.h"

namespace chart {

class LayerBars : public IBarSource {
public:
    // A default-constructed source has no layer and reads as empty until SetLayer gives it one.
    explicit LayerBars(const PicDataLayer* layer = nullptr) : m_pLayer(layer) {}
    void SetLayer(const PicDataLayer* layer) { m_pLayer = layer; }
    const PicDataLayer* GetLayer() const { return m_pLayer; }

    double GetOpen(int32_t i) const override { return m_pLayer ? m_pLayer->GetOpen(i) : 0; }
    double GetHigh(int32_t i) const override { return m_pLayer ? m_pLayer->GetHigh(i) : 0; }
    double GetLow(int32_t i) const override { return m_pLayer ? m_pLayer->GetLow(i) : 0; }
    double GetClose(int32_t i) const override { return m_pLayer ? m_pLayer->GetClose(i) : 0; }
    double GetVolume(int32_t i) const override {
        if (!m_pLayer) return 0;
        // A past day's minutes keep their volumes where the shared accessor reads none.
        if (m_pLayer->GetDataType() == PicDataLayer::kHistoryIntraday) {
            // The type code alone does not settle the class: a layer that reports kHistoryIntraday
            // but is not a HistoryIntradayPicData gives volume 0.
            const auto* day = dynamic_cast<const HistoryIntradayPicData*>(m_pLayer);
            return day ? day->GetMinuteVolume(i) : 0;
        }
        return m_pLayer->GetVolume(i);
    }
    double GetTime(int32_t i) const override { return m_pLayer ? m_pLayer->GetTime(i) : 0; }
    double GetAvgPrice(int32_t i) const override {
        return m_pLayer ? m_pLayer->GetAvgPrice(i) : 0;
    }
    int32_t GetFirst() const override { return m_pLayer ? m_pLayer->GetBegin() : 0; }
    int32_t GetLast() const override { return m_pLayer ? m_pLayer->GetEnd() : 0; }
    int16_t GetDataType() const override { return m_pLayer ? m_pLayer->GetDataType() : kTypeDay; }
    uint64_t GetStamp() const override { return m_pLayer ? m_pLayer->GetItemsStamp() : 0; }
    BarRecords GetRecords() const override {
        BarRecords r;
        // With no layer or no record array, r comes back with base null, before any stride or
        // offset is filled in.
        if (!m_pLayer || !(r.base = m_pLayer->GetBarRecords())) return r;
        // Records lie kBarRecord bytes apart, and each field is read at its CFloatDayItem offset
        // inside a record.
        r.stride = PicDataLayer::kBarRecord;
        r.open = offsetof(CFloatDayItem, m_fOpen);
        r.high = offsetof(CFloatDayItem, m_fHigh);
        r.low = offsetof(CFloatDayItem, m_fLow);
        r.close = offsetof(CFloatDayItem, m_fClose);
        r.volume = offsetof(CFloatDayItem, m_fVolume);
        r.time = offsetof(CFloatDayItem, m_nTime);
        return r;
    }

private:
    const PicDataLayer* m_pLayer;
};

}  // namespace chart
