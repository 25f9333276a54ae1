#include "marketdata/DayDataPool.h"

#include <atomic>
#include <vector>

#include "marketdata/DataCenter.h"
#include "marketdata/DayData.h"

namespace {
std::shared_ptr<CDayData> NewPrivate(int16_t dataType, const CIndSecuCode& code, int16_t period,
                                     bool standIn) {
    if (dataType != CDayData::kMinuteType && dataType != CDayData::kDayType) return nullptr;
    CSecurity* security = GetDataCenter()->FindSecurity(code);
    if (!security) return nullptr;
    static std::atomic<uint32_t> serial{0};
    auto series = std::make_shared<CDayData>(
        CDayDataPool::MakeKey(dataType, code, period) + "#" + std::to_string(++serial), security,
        dataType, period);
    // What the store holds is all there is offline; connected, the first reply replaces it.
    series->LoadLocal();
    series->MarkPrivate(standIn);
    return series;
}
}  // namespace

CDayDataPool::~CDayDataPool() {
    Clear();
}

std::string CDayDataPool::MakeKey(int16_t dataType, const CIndSecuCode& code, int16_t period) {
    return std::to_string(code.m_nMarket) + ":" + code.m_strCode + ":" + std::to_string(dataType) +
           ":" + std::to_string(period);
}

std::shared_ptr<CDayData> CDayDataPool::GetDayData(int16_t dataType, const CIndSecuCode& code,
                                                   int16_t period) {
    std::string key = MakeKey(dataType, code, period);
    std::lock_guard lock(m_lock);
    if (auto it = m_entries.find(key); it != m_entries.end()) return it->second;
    CSecurity* security = GetDataCenter()->FindSecurity(code);
    if (!security) return nullptr;
    std::shared_ptr<CDayData> series;
    if (dataType == CDayData::kMinuteType || dataType == CDayData::kDayType) {
        series = std::make_shared<CDayData>(key, security, dataType, period);
        // Loaded under the pool's lock: a second window asking meanwhile gets the loaded
        // series, never a half-filled one.
        series->LoadLocal();
    }
    m_entries[key] = series;
    return series;
}

void CDayDataPool::NotifyExRightsChanged() {
    std::vector<std::shared_ptr<CDayData>> listed;
    {
        std::lock_guard lock(m_lock);
        listed.reserve(m_entries.size());
        for (const auto& [key, series] : m_entries)
            if (series) listed.push_back(series);
    }
    for (const std::shared_ptr<CDayData>& series : listed)
        if (series->IsExRightsStale()) series->Notify();
}

void CDayDataPool::Release(OwnerTag owner, const std::string& key) {
    std::shared_ptr<CDayData> series;
    {
        std::lock_guard lock(m_lock);
        auto it = m_entries.find(key);
        if (it == m_entries.end()) return;
        if (!it->second) {
            m_entries.erase(it);
            return;
        }
        series = it->second;
    }
    // Always: an owner that leaves while others still borrow the series must not be
    // called once it is gone. Outside the pool's lock: Unsubscribe waits for the owner's
    // call in progress, and that call may well ask the pool for a series.
    series->Unsubscribe(owner);
    std::shared_ptr<CDayData> doomed;
    {
        std::lock_guard lock(m_lock);
        auto it = m_entries.find(key);
        // The pool's reference and ours: nobody else borrows it.
        if (it == m_entries.end() || it->second != series || series.use_count() > 2) return;
        doomed = std::move(it->second);
        m_entries.erase(it);
    }
    series.reset();
    if (CRequestChannel* channel = GetRequestChannel())
        channel->CancelPending(OwnerTag(doomed.get()));
    doomed->SaveLocal();
    // Destroyed outside the pool's lock.
}

bool CDayDataPool::IsListed(const std::string& key) {
    std::lock_guard lock(m_lock);
    return m_entries.count(key) != 0;
}

std::shared_ptr<CDayData> CDayDataPool::FindListed(int16_t dataType, const CIndSecuCode& code,
                                                   int16_t period) {
    const std::string key = MakeKey(dataType, code, period);
    std::lock_guard lock(m_lock);
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second;
}

size_t CDayDataPool::GetCount() {
    std::lock_guard lock(m_lock);
    return m_entries.size();
}

void CDayDataPool::Clear() {
    std::map<std::string, std::shared_ptr<CDayData>> entries;
    {
        std::lock_guard lock(m_lock);
        entries.swap(m_entries);
    }
}

std::shared_ptr<CDayData> GetDayData(int16_t dataType, const CIndSecuCode& code, int16_t period) {
    return GetDataCenter()->GetPool().GetDayData(dataType, code, period);
}

std::shared_ptr<CDayData> CreatePrivateDayData(int16_t dataType, const CIndSecuCode& code,
                                               int16_t period) {
    return NewPrivate(dataType, code, period, true);
}

void ReleasePrivateDayData(OwnerTag owner, std::shared_ptr<CDayData>& series) {
    std::shared_ptr<CDayData> held = std::move(series);
    if (!held) return;
    held->Unsubscribe(owner);
    if (CRequestChannel* channel = GetRequestChannel()) channel->CancelPending(OwnerTag(held.get()));
}

std::shared_ptr<CDayData> CreateStoreDayData(int16_t dataType, const CIndSecuCode& code,
                                             int16_t period,
                                             std::initializer_list<const CDayData*> own) {
    std::shared_ptr<CDayData> series = NewPrivate(dataType, code, period, false);
    if (!series) return series;
    const CDataFile* store = series->ChooseStore();
    for (const CDayData* other : own) {
        if (!other || other == series.get() || other->ChooseStore() != store ||
            other->GetSecurity() != series->GetSecurity())
            continue;
        std::vector<CDayItem> bars;
        {
            auto view = other->Read();
            bars.assign(view.RawBars().begin(), view.RawBars().end());
        }
        auto view = series->Write();
        for (const CDayItem& bar : bars) view.Upsert(bar);
    }
    return series;
}
