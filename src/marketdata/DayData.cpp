#include "marketdata/DayData.h"

#include <algorithm>
#include <cstring>

#include "foundation/Buffer.h"
#include "foundation/MyLog.h"
#include "foundation/ParseError.h"
#include "foundation/Random.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Lzhuf.h"
#include "marketdata/MarketHooks.h"
#include "marketdata/Security.h"
#include "protocol/Bodies.h"
#include "protocol/DataHead.h"
#include "protocol/Wire.h"

namespace {
// Upper bound of a compressed minute history (1,000,000 bars compress to well below).
constexpr uint32_t kMaxHistoryDownload = 256u << 20;

// A reference taken for a while (a reply handler, a posted task, a job of the store's
// worker): given back through the pool, which releases the series when it was the last
// borrower's (a window that let go of it meanwhile could not).
struct HeldSeries {
    std::shared_ptr<CDayData> series;
    ~HeldSeries() {
        if (series) GetDataCenter()->GetPool().Unhold(series);
    }
};

void LogDroppedReply(const CParseError& e) {
    GetAppLog().WriteLog("series reply dropped: %s", e.what());
}

// Decodes a reply body; false (logged) when it is short or malformed.
template <class Reply, class... Args>
bool DecodeReply(Reply& reply, CBuffer& body, Args... args) {
    try {
        reply.Decode(body, args...);
        return true;
    } catch (const CParseError& e) {
        LogDroppedReply(e);
        return false;
    }
}
}  // namespace

// ---------------------------------------------------------------------------------------
// CData

CData::CData(std::string name, CSecurity* security)
    : m_pSecurity(security), m_strName(std::move(name)) {}

CData::~CData() = default;

void CData::Subscribe(OwnerTag owner, Callback callback) {
    std::lock_guard lock(m_subscriberLock);
    m_subscribers[owner] = std::move(callback);
}

void CData::Unsubscribe(OwnerTag owner) {
    std::unique_lock lock(m_subscriberLock);
    m_subscribers.erase(owner);
    // The owner may be about to go away: a call of it still running on another thread
    // must end first. Its own thread is not waited for (a callback that unsubscribes).
    const std::thread::id self = std::this_thread::get_id();
    m_callbackDone.wait(lock, [&] {
        auto [from, to] = m_running.equal_range(owner);
        return std::all_of(from, to, [&](const auto& entry) { return entry.second == self; });
    });
}

bool CData::IsSubscribed(OwnerTag owner) {
    std::lock_guard lock(m_subscriberLock);
    return m_subscribers.count(owner) != 0;
}

void CData::Notify() {
    // The owners are copied and each callback is looked up again just before its call,
    // so one removed meanwhile (by an earlier callback or another thread) is skipped.
    // No lock is held during a call: a callback may subscribe, request or unsubscribe.
    std::vector<OwnerTag> owners;
    {
        std::lock_guard lock(m_subscriberLock);
        owners.reserve(m_subscribers.size());
        for (auto& [owner, callback] : m_subscribers) owners.push_back(owner);
    }
    const std::thread::id self = std::this_thread::get_id();
    for (const OwnerTag& owner : owners) {
        Callback callback;
        std::multimap<OwnerTag, std::thread::id>::iterator running;
        {
            std::lock_guard lock(m_subscriberLock);
            auto it = m_subscribers.find(owner);
            if (it == m_subscribers.end() || !it->second) continue;
            callback = it->second;
            running = m_running.emplace(owner, self);
        }
        struct Done {
            CData* data;
            std::multimap<OwnerTag, std::thread::id>::iterator entry;
            ~Done() {
                {
                    std::lock_guard lock(data->m_subscriberLock);
                    data->m_running.erase(entry);
                }
                data->m_callbackDone.notify_all();
            }
        } done{this, running};
        callback();
    }
}

// ---------------------------------------------------------------------------------------
// CDayData: construction and the local store

struct CDayData::BarMerge {
    bool reset = false;
    std::vector<uint32_t> removeYears;
    uint32_t cut = 0;
    std::vector<CDayItem> bars;
    bool hasTotal = false;
    int32_t total = 0;
    bool hasRange = false;
    uint32_t rangeFrom = 0, rangeTo = 0;
    bool hasQuote = false;
    uint32_t quote[4] = {};
    bool hasYearCount = false;
    uint32_t firstYear = 0, lastYear = 0, yearCount = 0;

    void SetQuote(const wire::QuoteBlock& q) {
        std::copy(q.begin(), q.end(), quote);
        hasQuote = true;
    }
    void SetTotal(uint32_t count) {
        total = int32_t(count);
        hasTotal = true;
    }
    void SetOptionalBars(wire::OptionalBars& run) {
        if (!run.present) return;
        reset = run.reset != 0;
        cut = run.cut;
        bars = std::move(run.bars);
    }
};

struct CDayData::HistoryDownload {
    CBuffer chunks;
    uint32_t announced = 0;
    bool started = false;
};

CDayData::CDayData(std::string name, CSecurity* security, int16_t dataType, int16_t period)
    : CData(std::move(name), security), m_nDataType(dataType), m_nPeriod(period) {}

CDayData::~CDayData() = default;

std::optional<CDayData::WriteView> CDayData::TryWrite() {
    if (!m_guard.TryWriteLock()) return std::nullopt;
    return WriteView(*this, CWriteGuard(m_guard, std::adopt_lock));
}

CDataFile* CDayData::ChooseStore() const {
    CDataCenter* centre = GetDataCenter();
    if (m_nDataType == kDayType) return &centre->GetStore(CDataCenter::kDayFile);
    if (m_nDataType != kMinuteType) return nullptr;
    bool fives = (m_nPeriod != 0 && m_nPeriod % 5 == 0) ||
                 (m_nPeriod == -1 && GetUserMinuteCount() % 5 == 0);
    return &centre->GetStore(fives ? CDataCenter::kMin5File : CDataCenter::kMin1File);
}

void CDayData::LoadLocal() {
    if (!m_pSecurity) return;
    ReadStore();
}

void CDayData::ReadStore() {
    CDataFile* store = ChooseStore();
    if (!store) {
        CWriteGuard lock(m_guard);
        TakeExRights();
        return;
    }
    const CIndSecuCode& code = m_pSecurity->GetCode();
    // Read with no lock of the series held: readers of what is held already (a chart of a
    // reply merged meanwhile) do not wait for the disk.
    std::vector<CDayItem> stored;
    uint64_t version = 0;
    store->ReadDayItems(uint32_t(code.m_nMarket), code.m_strCode, stored, &version);
    auto ascending = [](const std::vector<CDayItem>& v) {
        for (size_t i = 1; i < v.size(); ++i)
            if (uint64_t(v[i - 1].m_nTime) >= uint64_t(v[i].m_nTime)) return false;
        return true;
    };
    CWriteGuard lock(m_guard);
    TakeExRights();
    m_nChainVersion = version;
    if (m_rawBars.empty() && ascending(stored)) {
        // The chain in key order, as the store keeps it: taken whole (a million minute bars
        // are 32 MB; no second copy), and it is what the store holds.
        m_rawBars.swap(stored);
        m_nSavedCount = m_rawBars.size();
        m_nDirtyFrom = kClean;
        m_nChartDirtyFrom = 0;
        return;
    }
    // Replies merged before the store's bars came (they win), or a chain out of order: the
    // chain no longer matches the bars, and the next save writes them whole.
    for (const CDayItem& bar : stored) m_rawBars.Insert(bar);
    m_nSavedCount = 0;
    Touch(0);
}

void CDayData::StartLoading() {
    std::lock_guard lock(m_loadLock);
    m_bLoading = true;
}

void CDayData::LoadBehind() {
    StartLoading();
    auto self = std::static_pointer_cast<CDayData>(shared_from_this());
    GetDataCenter()->GetStoreWorker().Post([self]() mutable {
        HeldSeries held{std::move(self)};
        CDayData& series = *held.series;
        try {
            if (series.m_pSecurity) series.ReadStore();
            // The window that borrowed it builds no chart bars of its own, in the window's
            // adjustment.
            series.TakeAskedAdjustMode();
            series.PrepareChartBars(true);
        } catch (...) {
            LogCaughtException("series: reading the store failed");
        }
        std::vector<std::function<void()>> sends;
        {
            std::lock_guard lock(series.m_loadLock);
            series.m_bLoading = false;
            sends.swap(series.m_waitingSends);
        }
        series.m_loadDone.notify_all();
        // As after a reply: the subscribers hear of the bars, then the requests that waited
        // for them go out with what is held.
        series.Notify();
        for (const std::function<void()>& send : sends) send();
    });
}

bool CDayData::AskAdjustModeWhileLoading(uint8_t mode) {
    std::lock_guard lock(m_loadLock);
    if (!m_bLoading) return false;
    m_nAskedAdjustMode = mode;
    return true;
}

void CDayData::TakeAskedAdjustMode() {
    int mode;
    {
        std::lock_guard lock(m_loadLock);
        mode = std::exchange(m_nAskedAdjustMode, -1);
    }
    if (mode >= 0) Write().SetAdjustMode(uint8_t(mode));
}

bool CDayData::IsLoading() const {
    std::lock_guard lock(m_loadLock);
    return m_bLoading;
}

void CDayData::WaitLoaded() {
    std::unique_lock lock(m_loadLock);
    m_loadDone.wait(lock, [&] { return !m_bLoading; });
}

bool CDayData::DeferWhileLoading(OwnerTag owner, const Callback& callback,
                                 std::function<void()> send) {
    std::lock_guard lock(m_loadLock);
    if (!m_bLoading) return false;
    // Under the load lock: the load cannot end between the test and the queueing, and
    // subscribing takes only the subscriber lock.
    Subscribe(owner, callback);
    m_waitingSends.push_back(std::move(send));
    return true;
}

void CDayData::MarkPrivate(bool storeBarsStandIn) {
    CWriteGuard lock(m_guard);
    m_bPrivate = true;
    m_bStoreBarsStandIn = storeBarsStandIn;
}

bool CDayData::SaveLocal() {
    if (m_bPrivate) return true;
    if (!m_pSecurity || (m_nDataType != kDayType && m_nDataType != kMinuteType)) return true;
    std::lock_guard saving(m_saveLock);
    // A save refused because another series wrote the chain just now is made again, whole.
    int errorCode = 0;
    SaveResult result = SaveChanges(errorCode);
    if (result == SaveResult::kRefused) result = SaveChanges(errorCode);
    CSeriesSaveFailures& failures = GetDataCenter()->GetSaveFailures();
    if (result == SaveResult::kSaved) {
        failures.Saved(this);
        return true;
    }
    // The bars stay in memory, whole, and the next save (the next change, the exit) writes
    // them all; the user hears of it once.
    if (result == SaveResult::kFailed)
        failures.Failed(std::static_pointer_cast<CDayData>(weak_from_this().lock()),
                        ChooseStore()->GetPath(), errorCode);
    return false;
}

CDayData::SaveResult CDayData::SaveChanges(int& errorCode) {
    errorCode = 0;
    CDataFile* store = ChooseStore();
    if (!store) return SaveResult::kRefused;
    const CIndSecuCode& code = m_pSecurity->GetCode();
    // What changed is copied under the read lock and written with no lock of the series
    // held: a chart rebuilding its bars meanwhile does not wait for the disk.
    std::vector<CDayItem> tail;
    size_t keep = 0, n = 0;
    uint64_t version = 0;
    // Asked before the bars are read: a chain written after this is refused by the write.
    const uint64_t chainNow = store->GetChainVersion(uint32_t(code.m_nMarket), code.m_strCode);
    {
        CReadGuard lock(m_guard);
        n = m_rawBars.size();
        // Today's bar of a day series is still forming while its volume is 0.
        if (n > 0 && m_nDataType == kDayType && m_rawBars.back().m_nVolume == 0) --n;
        // No bars: the stored chain stays as it was. Nothing changed since the chain was
        // read or written: nothing to write, whoever wrote the chain since (a week chart's
        // series of the same day bars) wrote bars no older than these.
        if (n == 0 || (m_nDirtyFrom == kClean && m_nSavedCount == n)) return SaveResult::kSaved;
        keep = std::min({m_nDirtyFrom, m_nSavedCount, n});
        // A chain another series wrote since (a minute period sharing the store) is not
        // the one these bars were saved to: written whole.
        if (keep > 0 && chainNow != m_nChainVersion) keep = 0;
        if (keep == n && m_nSavedCount == n) return SaveResult::kSaved;  // the store holds them already
        tail.assign(m_rawBars.begin() + long(keep), m_rawBars.begin() + long(n));
        version = m_nChainVersion;
        // Taken as saved now: changes made while the write runs count against it.
        m_nDirtyFrom = kClean;
        m_nSavedCount = n;
    }
    const bool saved = store->ReplaceItemsFrom(uint32_t(keep), uint32_t(tail.size()),
                                               uint32_t(code.m_nMarket), code.m_strCode,
                                               tail.data(), version, &errorCode);
    CReadGuard lock(m_guard);
    if (saved) {
        m_nChainVersion = version;
        return SaveResult::kSaved;
    }
    // Refused (another series wrote the chain meanwhile) or failed part way: nothing of the
    // chain is known any more, and the next save writes the whole series.
    m_nChainVersion = 0;
    m_nSavedCount = 0;
    m_nDirtyFrom = 0;
    return errorCode != 0 ? SaveResult::kFailed : SaveResult::kRefused;
}

bool CDayData::MatchesStore() const {
    CDataFile* store = m_pSecurity ? ChooseStore() : nullptr;
    if (!store) return true;
    const CIndSecuCode& code = m_pSecurity->GetCode();
    // No lock of the series: a save of it may be running on the store's worker.
    const uint64_t version = store->GetChainVersion(uint32_t(code.m_nMarket), code.m_strCode);
    return version == m_nChainVersion.load();
}

void CDayData::SaveBehind() {
    if (m_bPrivate || m_bSaveQueued.exchange(true)) return;
    auto self = std::static_pointer_cast<CDayData>(shared_from_this());
    GetDataCenter()->GetStoreWorker().Post([self]() mutable {
        HeldSeries held{std::move(self)};
        // Cleared before the save reads the bars: a change after this point asks again.
        held.series->m_bSaveQueued = false;
        held.series->SaveLocal();
    });
}

// ---------------------------------------------------------------------------------------
// Requests

wire::SecurityRef CDayData::SecurityOnWire() const {
    const CIndSecuCode& code = m_pSecurity->GetCode();
    return {uint32_t(code.m_nMarket), code.m_strCode};
}

wire::HeldSummary CDayData::HeldOnWire() {
    CReadGuard lock(m_guard);
    // Stand-in bars are not held as far as the server is concerned: the reply replaces them.
    if (m_rawBars.empty() || m_bStoreBarsStandIn) return {};
    return {uint32_t(m_rawBars.size()), uint32_t(uint64_t(m_rawBars.front().m_nTime)),
            uint32_t(uint64_t(m_rawBars.back().m_nTime)),
            BarCheckByte(m_rawBars.data(), m_rawBars.size())};
}

void CDayData::BuildHistoryBody(CBuffer& out, const std::vector<uint32_t>& years,
                                uint32_t barsWanted, uint32_t upperDate) {
    wire::HistoryRequest request;
    request.security = SecurityOnWire();
    request.dataType = uint16_t(kMinuteType);
    request.period = uint16_t(m_nPeriod);
    request.barsWanted = barsWanted;
    request.upperDate = upperDate;
    {
        CReadGuard lock(m_guard);
        for (uint32_t year : years) {
            int from = LowerBoundKey(m_rawBars, uint64_t(YearKeyBegin(year)));
            int to = LowerBoundKey(m_rawBars, uint64_t(YearKeyEnd(year)) + 1);
            uint32_t n = m_bStoreBarsStandIn ? 0 : uint32_t(std::max(0, to - from));
            request.years.push_back({year, n, n ? m_rawBars[from].m_nTime : 0,
                                     n ? m_rawBars[to - 1].m_nTime : 0,
                                     uint8_t(n ? BarCheckByte(m_rawBars.data() + from, n) : 0)});
        }
    }
    request.Encode(out);
}

void CDayData::BuildUpdateBody(CBuffer& out, uint32_t barsWanted) {
    wire::UpdateRequest request;
    request.security = SecurityOnWire();
    request.dataType = uint16_t(m_nDataType);
    request.period = uint16_t(m_nPeriod);
    request.nDayCount = uint16_t(GetUserNDayCount());
    request.barsWanted = barsWanted;
    request.held = HeldOnWire();
    request.Encode(out);
}

void CDayData::BuildTrainingBody(CBuffer& out) {
    wire::TrainingBarsRequest request;
    request.security = SecurityOnWire();
    request.dataType = uint16_t(m_nDataType);
    request.period = uint16_t(m_nPeriod);
    request.nDayCount = uint16_t(GetUserNDayCount());
    {
        CReadGuard lock(m_guard);
        request.param1 = m_nTrainParam1;
        request.param2 = m_nTrainParam2;
    }
    request.held = HeldOnWire();
    request.Encode(out);
}

void CDayData::BuildRangeBody(CBuffer& out) {
    wire::RangeRequest request;
    request.security = SecurityOnWire();
    {
        CReadGuard lock(m_guard);
        request.from = m_nRangeFrom;
        request.to = m_nRangeTo;
    }
    request.held = HeldOnWire();
    request.Encode(out);
}

void CDayData::BuildRandomWindowBody(CBuffer& out) {
    wire::RandomWindowRequest request;
    request.security = SecurityOnWire();
    {
        CReadGuard lock(m_guard);
        request.barCount = m_nWindowBars;
    }
    request.held = HeldOnWire();
    request.Encode(out);
}

bool CDayData::SendRequest(CRequestChannel& channel, uint16_t command,
                           const std::function<void(CBuffer&)>& writeBody,
                           std::function<bool(CDayData&, CBuffer&)> handler) {
    CBuffer message;
    CDataHead::ReservePlaceholder(message);
    writeBody(message);
    CDataHead head = CDataHead::NewRequest();
    if (!head.WriteToBuffer(message, command)) return false;
    std::weak_ptr<CData> weak = weak_from_this();
    channel.RegisterReply(head.m_nSerial, OwnerTag(this),
                          [weak, handler = std::move(handler)](const CDataHead&, CBuffer& body) {
                              HeldSeries self{std::static_pointer_cast<CDayData>(weak.lock())};
                              return self.series ? handler(*self.series, body) : true;
                          });
    channel.Send(message.GetData(), message.GetLength());
    return true;
}

void CDayData::RequestHistory(const std::vector<uint32_t>& years, uint32_t barsWanted,
                              uint32_t upperDate, bool withChunks, OwnerTag owner,
                              Callback callback) {
    if (years.empty()) return;
    if (DeferWhileLoading(owner, callback, [this, years, barsWanted, upperDate, withChunks] {
            if (CRequestChannel* channel = GetConnectedChannel(); channel && m_pSecurity)
                SendHistory(*channel, years, barsWanted, upperDate, withChunks);
        }))
        return;
    CRequestChannel* channel = GetConnectedChannel();
    if (!channel || !m_pSecurity) {
        if (callback) callback();
        return;
    }
    Subscribe(owner, callback);
    SendHistory(*channel, years, barsWanted, upperDate, withChunks);
}

void CDayData::SendHistory(CRequestChannel& channel, const std::vector<uint32_t>& years,
                           uint32_t barsWanted, uint32_t upperDate, bool withChunks) {
    if (m_nDataType != kMinuteType) return;
    const auto writeBody = [&](CBuffer& message) {
        BuildHistoryBody(message, years, barsWanted, upperDate);
    };
    if (withChunks) {
        // Each request collects its own chunks: two overlapping downloads of one series
        // must not write into one buffer.
        auto download = std::make_shared<HistoryDownload>();
        SendRequest(channel, wire::kHistory, writeBody, [download](CDayData& self, CBuffer& body) {
            return self.OnHistoryChunk(*download, body);
        });
    } else {
        SendRequest(channel, wire::kHistoryPlain, writeBody,
                    [](CDayData& self, CBuffer& body) { return self.OnHistoryReply(body); });
    }
}

void CDayData::RequestUpdate(uint32_t barsWanted, OwnerTag owner, Callback callback) {
    // Loading: what is held comes with the store's bars, the request after them.
    if (DeferWhileLoading(owner, callback, [this, barsWanted] {
            if (CRequestChannel* channel = GetConnectedChannel(); channel && m_pSecurity)
                SendUpdate(*channel, barsWanted);
        }))
        return;
    if (callback) callback();  // what is held first, online or not
    CRequestChannel* channel = GetConnectedChannel();
    if (!channel || !m_pSecurity) return;
    Subscribe(owner, callback);
    SendUpdate(*channel, barsWanted);
}

void CDayData::SendUpdate(CRequestChannel& channel, uint32_t barsWanted) {
    const auto writeBody = [&](CBuffer& message) { BuildUpdateBody(message, barsWanted); };
    SendRequest(channel, wire::kUpdate, writeBody,
                [](CDayData& self, CBuffer& body) { return self.OnUpdateReply(body); });
}

void CDayData::RequestRange(uint32_t from, uint32_t to, OwnerTag owner, Callback callback) {
    // Training's requests need the bars held (offline they snap to them).
    WaitLoaded();
    CRequestChannel* channel = GetConnectedChannel();
    if (channel && m_pSecurity) {
        {
            CWriteGuard lock(m_guard);
            m_nRangeFrom = from;
            m_nRangeTo = to;
        }
        Subscribe(owner, callback);
        const auto writeBody = [&](CBuffer& message) { BuildRangeBody(message); };
        SendRequest(*channel, wire::kRange, writeBody,
                    [](CDayData& self, CBuffer& body) { return self.OnWindowReply(body); });
        return;
    }
    {
        // Offline: snap both ends to held bars.
        CWriteGuard lock(m_guard);
        m_nRangeFrom = from;
        m_nRangeTo = to;
        bool snaps = (m_nDataType == kDayType && m_nPeriod == 1) ||
                     (m_nDataType == kMinuteType && (m_nPeriod == 1 || m_nPeriod == 5));
        if (snaps && !m_chartBars.empty()) {
            for (uint32_t* end : {&m_nRangeFrom, &m_nRangeTo}) {
                int i = LowerBoundKey(m_chartBars, uint64_t(*end));
                if (i == m_chartBars.GetSize())
                    i = m_chartBars.GetSize() - 1;  // past the newest bar: the newest one
                if (uint64_t(m_chartBars[i].m_nTime) != uint64_t(*end))
                    *end = uint32_t(uint64_t(m_chartBars[i].m_nTime));
            }
        }
    }
    if (callback) callback();
}

void CDayData::RequestTrainingBars(uint32_t param1, uint32_t param2, OwnerTag owner,
                                   Callback callback) {
    WaitLoaded();
    CRequestChannel* channel = GetConnectedChannel();
    if (!channel || !m_pSecurity) {
        if (callback) callback();
        return;
    }
    {
        CWriteGuard lock(m_guard);
        m_nTrainParam1 = param1;
        m_nTrainParam2 = param2;
    }
    Subscribe(owner, callback);
    const auto writeBody = [&](CBuffer& message) { BuildTrainingBody(message); };
    SendRequest(*channel, wire::kTrainingBars, writeBody,
                [](CDayData& self, CBuffer& body) { return self.OnTrainingBarsReply(body); });
}

void CDayData::RequestRandomWindow(uint32_t barCount, OwnerTag owner, Callback callback) {
    WaitLoaded();
    CRequestChannel* channel = GetConnectedChannel();
    if (channel && m_pSecurity) {
        {
            CWriteGuard lock(m_guard);
            m_nWindowBars = barCount;
        }
        Subscribe(owner, callback);
        const auto writeBody = [&](CBuffer& message) { BuildRandomWindowBody(message); };
        SendRequest(*channel, wire::kRandomWindow, writeBody,
                    [](CDayData& self, CBuffer& body) {
                        return self.OnWindowReply(body, wire::kRandomWindow);
                    });
        return;
    }
    if (m_nDataType == kDayType && m_nPeriod == 1) {
        CWriteGuard lock(m_guard);
        m_nWindowBars = barCount;
        // The run of newest bars with a positive low.
        int end = m_chartBars.GetSize();
        int start = end;
        while (start > 0 && m_chartBars[start - 1].m_fLow > 0) --start;
        int usable = end - start;
        if (usable > 0) {
            // A window no longer than the run, and at least one bar: the draw range
            // usable - count + 1 is then always positive.
            int count = std::clamp<int64_t>(barCount, 1, usable);
            int first = start + int(RandomIndex(size_t(usable - count + 1)));
            m_nRangeFrom = uint32_t(uint64_t(m_chartBars[first].m_nTime));
            m_nRangeTo = uint32_t(uint64_t(m_chartBars[first + count - 1].m_nTime));
        }
    }
    if (callback) callback();
}

// ---------------------------------------------------------------------------------------
// Replies

bool CDayData::IsOwnSecurity(const wire::SecurityRef& security) {
    return m_pSecurity &&
           GetDataCenter()->FindSecurity(CIndSecuCode(int32_t(security.market), security.code)) ==
               m_pSecurity;
}

void CDayData::Upsert(const CDayItem& bar) {
    if (m_rawBars.empty() || uint64_t(bar.m_nTime) > uint64_t(m_rawBars.back().m_nTime)) {
        Touch(m_rawBars.size());
        m_rawBars.push_back(bar);
        return;
    }
    int i = FindKey(m_rawBars, bar.m_nTime);
    if (i >= 0) {
        // The same bar sent again changes nothing the store holds.
        if (std::memcmp(&m_rawBars[i], &bar, sizeof bar) == 0) return;
        m_rawBars[i] = bar;
        Touch(size_t(i));
    } else {
        i = m_rawBars.Insert(bar);
        if (i >= 0) Touch(size_t(i));
    }
}

void CDayData::UpsertAll(const std::vector<CDayItem>& bars) {
    const auto before = [](const CDayItem& a, const CDayItem& b) {
        return uint64_t(a.m_nTime) < uint64_t(b.m_nTime);
    };
    // Replies come in key order after the held bars as a rule, and a few bars cost little
    // either way. Any other reply is merged in one walk, never an insert into the middle
    // of the held bars per bar: a reply of bars in falling order would cost the square of
    // its length.
    const bool appends = std::is_sorted(bars.begin(), bars.end(), before) &&
                         (bars.empty() || m_rawBars.empty() || before(m_rawBars.back(), bars.front()));
    if (appends || bars.size() <= 16) {
        for (const CDayItem& bar : bars) Upsert(bar);
        return;
    }
    std::vector<CDayItem> fresh(bars);
    std::stable_sort(fresh.begin(), fresh.end(), before);
    std::vector<CDayItem> merged;
    merged.reserve(m_rawBars.size() + fresh.size());
    size_t held = 0;
    size_t firstSent = SIZE_MAX;  // the store's chain and the chart bars change from here
    for (size_t i = 0; i < fresh.size(); ++i) {
        // Of bars with one key the last sent counts, as one by one.
        if (i + 1 < fresh.size() && !before(fresh[i], fresh[i + 1])) continue;
        while (held < m_rawBars.size() && before(m_rawBars[held], fresh[i]))
            merged.push_back(m_rawBars[held++]);
        if (held < m_rawBars.size() && !before(fresh[i], m_rawBars[held])) ++held;  // replaced
        firstSent = std::min(firstSent, merged.size());
        merged.push_back(fresh[i]);
    }
    merged.insert(merged.end(), m_rawBars.begin() + long(held), m_rawBars.end());
    static_cast<std::vector<CDayItem>&>(m_rawBars).swap(merged);
    if (firstSent != SIZE_MAX) Touch(firstSent);
}

void CDayData::RemoveYear(uint32_t year) {
    int from = LowerBoundKey(m_rawBars, uint64_t(YearKeyBegin(year)));
    int to = LowerBoundKey(m_rawBars, uint64_t(YearKeyEnd(year)) + 1);
    if (to <= from) return;
    m_rawBars.RemoveRange(from, to);
    Touch(size_t(from));
}

void CDayData::FrontCut(uint32_t cut) {
    if (cut == 0) return;
    size_t n = 0;
    while (n < m_rawBars.size() && uint32_t(uint64_t(m_rawBars[n].m_nTime)) < cut) ++n;
    if (n == 0) return;
    m_rawBars.erase(m_rawBars.begin(), m_rawBars.begin() + long(n));
    Touch(0);
}

void CDayData::ApplyMerge(const BarMerge& merge) {
    // Everything was read before the lock is taken: a short reply has thrown by now, and
    // the series is changed in one go or not at all.
    if (merge.hasQuote && m_pSecurity && !m_bPrivate)
        m_pSecurity->SetReplyQuote(merge.quote[0], merge.quote[1], merge.quote[2], merge.quote[3]);
    CWriteGuard lock(m_guard);
    if ((merge.reset || m_bStoreBarsStandIn) && !m_rawBars.empty()) {
        m_rawBars.clear();
        Touch(0);
    }
    m_bStoreBarsStandIn = false;
    for (uint32_t year : merge.removeYears) RemoveYear(year);
    FrontCut(merge.cut);
    UpsertAll(merge.bars);
    if (merge.hasTotal) m_nTotalCount = merge.total;
    if (merge.hasRange) {
        m_nRangeFrom = merge.rangeFrom;
        m_nRangeTo = merge.rangeTo;
    }
    if (merge.hasYearCount) {
        if (m_nPeriod == 1)
            m_countsByYear[merge.firstYear] = merge.yearCount;
        else
            m_countsByRange[{merge.firstYear, merge.lastYear}] = merge.yearCount;
    }
}

void CDayData::AfterMerge() {
    // The store write goes to the store's worker: a slow disk holds up neither other
    // replies nor the windows. The subscriber calls wait until the channel has left its
    // pending-reply lock: a subscriber may send a request of its own.
    std::weak_ptr<CData> weak = weak_from_this();
    auto task = [weak] {
        HeldSeries self{std::static_pointer_cast<CDayData>(weak.lock())};
        if (self.series) {
            self.series->SaveBehind();
            // The merged bars into the charts' bars here, not on the windows' thread.
            self.series->PrepareChartBars(false);
            self.series->Notify();
        }
    };
    if (CRequestChannel* channel = GetRequestChannel())
        channel->Post(task);
    else
        task();
}

bool CDayData::OnHistoryChunk(HistoryDownload& download, CBuffer& body) {
    wire::HistoryChunkReply reply;
    try {
        reply.Decode(body);
        if (!IsOwnSecurity(reply.security)) return true;
        const wire::ChunkReply& chunk = reply.chunk;
        const char* where = wire::kHistoryChunks.where;
        if (chunk.IsFirst(wire::kHistoryChunks)) {
            if (chunk.total > kMaxHistoryDownload)
                throw CParseError("announced size " + std::to_string(chunk.total) +
                                      " is beyond any history",
                                  where, "total size");
            download.announced = chunk.total;
            download.chunks.Clear();
            download.started = true;
        }
        if (!download.started) throw CParseError("a chunk without its first one", where, "flags");
        if (uint64_t(download.chunks.GetLength()) + chunk.chunk.size() > download.announced)
            throw CParseError("chunk passes the announced size " +
                                  std::to_string(download.announced),
                              where, "chunk length");
        download.chunks.Write(chunk.chunk.data(), uint32_t(chunk.chunk.size()));
        if (!chunk.IsLast(wire::kHistoryChunks)) {
            if (chunk.IsFirst(wire::kHistoryChunks)) {
                SetDownloadRange("", download.announced);
                PostToMainFrame(UM_DOWNLOAD_PROGRESS, 0, 0);
            } else {
                SetDownloadPosition(download.chunks.GetLength());
            }
            return false;
        }
    } catch (const CParseError& e) {
        LogDroppedReply(e);
        PostToMainFrame(UM_DOWNLOAD_PROGRESS, 0, 1);
        download.chunks.Clear();
        return true;
    }
    PostToMainFrame(UM_DOWNLOAD_PROGRESS, 0, 1);
    std::vector<uint8_t> plain;
    bool decoded = DecodeLzhuf(download.chunks.GetData(), download.chunks.GetLength(), plain);
    download.chunks.Clear();
    if (!decoded) return true;
    CBuffer in;
    in.Write(plain.data(), uint32_t(plain.size()));
    in.m_bShrinkLocked = true;
    plain = {};
    DecodeHistory(in);
    return true;
}

void CDayData::Merge(const BarMerge& merge) {
    ApplyMerge(merge);
    AfterMerge();
}

bool CDayData::DecodeHistory(CBuffer& in) {
    wire::HistoryContent content;
    if (!DecodeReply(content, in) || !IsOwnSecurity(content.security)) return false;
    BarMerge merge;
    for (size_t g = 0; g < content.groups.size(); ++g) {
        const wire::YearGroup& group = content.groups[g];
        if (group.replace) merge.removeYears.push_back(group.year);
        merge.yearCount += group.count;
        if (g == 0) merge.firstYear = group.year;
        merge.lastYear = group.year;
    }
    merge.hasYearCount = !content.groups.empty();
    merge.bars = std::move(content.bars);
    Merge(merge);
    return true;
}

bool CDayData::OnHistoryReply(CBuffer& body) {
    wire::HistoryReply reply;
    if (!DecodeReply(reply, body) || !IsOwnSecurity(reply.security)) return true;
    BarMerge merge;
    if (!reply.years.empty()) {
        merge.firstYear = reply.years.front();
        merge.lastYear = reply.years.back();
        merge.hasYearCount = true;
    }
    for (wire::HistoryReply::Group& group : reply.groups) {
        const uint32_t year = group.year.year;
        merge.yearCount += group.year.count;
        // A replaced year goes before the bars that follow its flag, not after bars of
        // later groups: apply group by group.
        if (group.year.replace) {
            std::erase_if(merge.bars, [year](const CDayItem& held) {
                return held.m_nTime >= YearKeyBegin(year) && held.m_nTime <= YearKeyEnd(year);
            });
            merge.removeYears.push_back(year);
        }
        merge.bars.insert(merge.bars.end(), group.bars.begin(), group.bars.end());
    }
    Merge(merge);
    return true;
}

bool CDayData::OnUpdateReply(CBuffer& body) {
    wire::UpdateReply reply;
    if (!DecodeReply(reply, body) || !IsOwnSecurity(reply.security)) return true;
    BarMerge merge;
    merge.reset = reply.reset != 0;
    merge.SetTotal(reply.total);
    merge.SetQuote(reply.quote);
    merge.cut = reply.cut;
    merge.bars = std::move(reply.bars);
    Merge(merge);
    return true;
}

bool CDayData::OnWindowReply(CBuffer& body, uint16_t command) {
    wire::WindowReply reply;
    if (!DecodeReply(reply, body, command) || !IsOwnSecurity(reply.security)) return true;
    BarMerge merge;
    merge.SetQuote(reply.quote);
    merge.rangeFrom = reply.from;
    merge.rangeTo = reply.to;
    merge.hasRange = true;
    merge.SetTotal(reply.total);
    merge.SetOptionalBars(reply.run);
    Merge(merge);
    return true;
}

bool CDayData::OnTrainingBarsReply(CBuffer& body) {
    wire::TrainingBarsReply reply;
    if (!DecodeReply(reply, body) || !IsOwnSecurity(reply.security)) return true;
    BarMerge merge;
    merge.SetQuote(reply.quote);
    merge.SetTotal(reply.total);
    merge.SetOptionalBars(reply.run);
    Merge(merge);
    return true;
}
