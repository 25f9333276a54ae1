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

std::shared_ptr<CDayData> CDayDataPool::Find(const std::string& key, int16_t dataType,
                                             const CIndSecuCode& code, int16_t period, bool& made) {
    made = false;
    if (auto it = m_entries.find(key); it != m_entries.end()) return it->second;
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (it->series->GetName() != key) continue;
        std::shared_ptr<CDayData> series = std::move(it->series);
        m_kept.erase(it);
        m_entries[key] = series;
        // Its last save failed: its bars are all there is of them. What the store holds
        // (another series' save of the same chain) is read under them again.
        if (GetDataCenter()->GetSaveFailures().HasFailed(series.get())) {
            made = true;
            return series;
        }
        // Another series wrote the chain since (a week chart's of the same day bars): the
        // store holds what this one lacks, and a new series reads it.
        if (!series->MatchesStore()) {
            m_entries.erase(key);
            break;
        }
        return series;
    }
    // A series whose save failed and that the pool let go of meanwhile: still the only
    // holder of its bars.
    if (std::shared_ptr<CDayData> unsaved = GetDataCenter()->GetSaveFailures().Find(key)) {
        m_entries[key] = unsaved;
        made = true;
        return unsaved;
    }
    CSecurity* security = GetDataCenter()->FindSecurity(code);
    if (!security) return nullptr;
    std::shared_ptr<CDayData> series;
    if (dataType == CDayData::kMinuteType || dataType == CDayData::kDayType) {
        series = std::make_shared<CDayData>(key, security, dataType, period);
        made = true;
    }
    m_entries[key] = series;
    return series;
}

std::shared_ptr<CDayData> CDayDataPool::GetDayData(int16_t dataType, const CIndSecuCode& code,
                                                   int16_t period) {
    std::string key = MakeKey(dataType, code, period);
    std::shared_ptr<CDayData> series;
    bool made = false;
    {
        std::lock_guard lock(m_lock);
        series = Find(key, dataType, code, period, made);
        // Loaded under the pool's lock: a second caller asking meanwhile gets the loaded
        // series, never a half-filled one.
        if (made) series->LoadLocal();
    }
    // A window's borrow may have its bars still on their way.
    if (series && !made) series->WaitLoaded();
    return series;
}

std::shared_ptr<CDayData> CDayDataPool::Borrow(int16_t dataType, const CIndSecuCode& code,
                                               int16_t period) {
    std::string key = MakeKey(dataType, code, period);
    std::shared_ptr<CDayData> series;
    bool made = false;
    {
        std::lock_guard lock(m_lock);
        series = Find(key, dataType, code, period, made);
        // Loading from before anyone else can see it: a reader waits, a request waits.
        if (made) series->StartLoading();
    }
    // Posted outside the pool's lock: without a worker thread the load runs here and now,
    // and its end gives its reference back through the pool.
    if (made) series->LoadBehind();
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
        // The pool's reference and ours: nobody else borrows it. Ours goes under the lock,
        // so that whoever gives back a reference held for a while (Unhold) counts right.
        if (it == m_entries.end() || it->second != series || series.use_count() > 2) {
            series.reset();
            return;
        }
        doomed = std::move(it->second);
        m_entries.erase(it);
        series.reset();
    }
    Retire(std::move(doomed));
}

void CDayDataPool::Unhold(std::shared_ptr<CDayData>& held) {
    if (!held) return;
    std::shared_ptr<CDayData> doomed;
    {
        std::lock_guard lock(m_lock);
        auto it = m_entries.find(held->GetName());
        if (it != m_entries.end() && it->second == held && held.use_count() == 2) {
            doomed = std::move(it->second);
            m_entries.erase(it);
        }
        held.reset();
    }
    if (doomed) Retire(std::move(doomed));
}

void CDayDataPool::Retire(std::shared_ptr<CDayData> series) {
    if (CRequestChannel* channel = GetRequestChannel())
        channel->CancelPending(OwnerTag(series.get()));
    series->SaveBehind();
    const size_t bars = series->Read().RawBars().size();
    std::list<Kept> gone;  // destroyed outside the pool's lock
    {
        std::lock_guard lock(m_lock);
        if (bars <= kKeptBars || GetDataCenter()->GetSaveFailures().HasFailed(series.get()))
            m_kept.push_back({std::move(series), bars});
        // A series whose save failed stays, whatever its size, until a save of it succeeds:
        // its bars are nowhere else. It does not count against the others.
        CSeriesSaveFailures& failures = GetDataCenter()->GetSaveFailures();
        size_t total = 0, count = 0;
        for (const Kept& k : m_kept) {
            if (failures.HasFailed(k.series.get())) continue;
            total += k.bars;
            ++count;
        }
        for (auto it = m_kept.begin(); it != m_kept.end() && (count > kKeptSeries || total > kKeptBars);) {
            auto at = it++;
            if (failures.HasFailed(at->series.get())) continue;
            total -= at->bars;
            --count;
            gone.splice(gone.end(), m_kept, at);
        }
    }
}

size_t CDayDataPool::GetKeptCount() {
    std::lock_guard lock(m_lock);
    return m_kept.size();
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
    std::list<Kept> kept;
    {
        std::lock_guard lock(m_lock);
        entries.swap(m_entries);
        kept.swap(m_kept);
    }
}

std::shared_ptr<CDayData> GetDayData(int16_t dataType, const CIndSecuCode& code, int16_t period) {
    return GetDataCenter()->GetPool().GetDayData(dataType, code, period);
}

std::shared_ptr<CDayData> BorrowDayData(int16_t dataType, const CIndSecuCode& code,
                                        int16_t period) {
    return GetDataCenter()->GetPool().Borrow(dataType, code, period);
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
