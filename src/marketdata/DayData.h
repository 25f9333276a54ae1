#pragma once
// One K-line series: the raw bars of one security for one data type and period, held
// locally and fetched from the server, the chart bars built from them, and the
// subscribers that want to hear when it changes.
//
// Road of a reply: the request goes out through the request channel with a summary of
// what is held; the reply handler runs on the network thread, decodes the whole reply
// first, then merges it under the series' writer lock, releases the lock, and posts the
// subscriber calls so that they run after the channel has left its pending-reply lock;
// the save to the block file goes to the store's worker (CStoreWorker).
//
// Created only by the series pool (CDayDataPool), which has it read from its store: at
// once for a reader, on the store's worker for a window (LoadBehind).

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/WRGuard.h"
#include "marketdata/CQData.h"
#include "marketdata/DayItem.h"
#include "marketdata/RequestChannel.h"
#include "foundation/SortArray.h"
#include "protocol/Wire.h"

class CBuffer;
namespace wire {
struct SecurityRef;
struct HeldSummary;
}  // namespace wire
class CDataFile;
class CSecurity;
struct CDataHead;

class CData : public std::enable_shared_from_this<CData> {
public:
    using Callback = std::function<void()>;

    CData(std::string name, CSecurity* security);
    virtual ~CData();
    CData(const CData&) = delete;
    CData& operator=(const CData&) = delete;

    virtual int32_t GetTotalCount() const { return 0; }
    virtual void LoadLocal() {}
    virtual bool SaveLocal() { return true; }

    // Inserts or replaces the owner's callback.
    void Subscribe(OwnerTag owner, Callback callback);
    void Unsubscribe(OwnerTag owner);
    bool IsSubscribed(OwnerTag owner);
    // Calls every callback in owner order, with no lock held. A callback may subscribe
    // and unsubscribe (itself or others). Once Unsubscribe returned, the owner is not
    // called again and no call of it is still running (but a call from the thread that
    // unsubscribes, i.e. the callback unsubscribing itself).
    void Notify();

    const std::string& GetName() const { return m_strName; }
    CSecurity* GetSecurity() const { return m_pSecurity; }

protected:
    CSecurity* m_pSecurity;
    std::string m_strName;
    // Guards the bar arrays and the per-series fields of a series; taken only through
    // the series' views, so that no reference to guarded data outlives its lock.
    mutable CWRGuard m_guard;

private:
    std::map<OwnerTag, Callback> m_subscribers;
    std::mutex m_subscriberLock;
    // The owners whose callback runs now, with the threads running them: Unsubscribe
    // from another thread waits for them, Unsubscribe from within a callback does not.
    std::multimap<OwnerTag, std::thread::id> m_running;
    std::condition_variable m_callbackDone;
};

class CDayDataAccess;

class CDayData : public CData {
    friend class CDayDataAccess;
public:
    static constexpr int16_t kMinuteType = 3;
    static constexpr int16_t kDayType = 4;

    CDayData(std::string name, CSecurity* security, int16_t dataType, int16_t period);
    ~CDayData() override;

    // Atomic: status displays read it without a view.
    int32_t GetTotalCount() const override { return m_nTotalCount.load(); }
    // Reads the store's bars now, on the caller's thread.
    void LoadLocal() override;
    // Brings the security's chain in its store up to the raw bars (but a day series'
    // newest bar while its volume is 0), writing only what changed since the last load or
    // save: nothing when nothing did, the newer bars when only those did. False when the
    // store refused the write (the next save writes the whole chain).
    bool SaveLocal() override;

    // --- The store behind the caller's back (CStoreWorker of the data centre).
    // Has the store's bars read on the store's worker. Until they are in, IsLoading()
    // holds: requests wait for them (their summaries must count what the store holds) and
    // go out once the bars are in, and the subscribers hear of the bars as of a reply.
    void LoadBehind();
    // Marks the series as loading (the pool, before anyone else can see the series).
    void StartLoading();
    bool IsLoading() const;
    // Waits for a load behind (a borrower that reads at once).
    void WaitLoaded();
    // A window's adjustment for a series still being read: the load builds its chart bars in
    // it, and the window takes no lock of the series the load holds while it works. False
    // (nothing done) when the series is not loading: the caller sets it through a view.
    bool AskAdjustModeWhileLoading(uint8_t mode);
    // Has the series saved on the store's worker; asks made while one is queued are one save.
    void SaveBehind();
    // Builds the chart bars as its charts will (their adjustment, the years a chart of the
    // period shows), on the calling thread: the store's worker after a load, the network
    // thread after a merge, so that the window's own build finds them built and the window
    // does not wait for the build. Nothing for a series of one borrower (training), nor,
    // unless `unbuilt`, for one no chart has built yet.
    void PrepareChartBars(bool unbuilt);
    // The years of minute bars a chart of this series shows in `year`: this one, and the
    // year before for periods that are multiples of 5; (0, 0) for the day family (all).
    void ChartYears(uint32_t year, uint32_t& fromYear, uint32_t& toYear) const;
    // True while nobody else wrote the security's chain in the store since this series
    // read or wrote it: the series holds at least what the store does.
    bool MatchesStore() const;

    // --- Requests. Each subscribes the caller when it sends; offline it answers at once
    //     from what is held (see each).
    // Bars wanted by a caller that needs every bar there is (a day chart's indicators are
    // computed from the first bar of the security's history): more than any security has.
    static constexpr uint32_t kWholeHistory = uint32_t(INT32_MAX);
    void RequestHistory(const std::vector<uint32_t>& years, uint32_t barsWanted, uint32_t upperDate,
                        bool withChunks, OwnerTag owner, Callback callback);
    void RequestUpdate(uint32_t barsWanted, OwnerTag owner, Callback callback);
    void RequestRange(uint32_t from, uint32_t to, OwnerTag owner, Callback callback);
    void RequestTrainingBars(uint32_t param1, uint32_t param2, OwnerTag owner, Callback callback);
    void RequestRandomWindow(uint32_t barCount, OwnerTag owner, Callback callback);

    // --- Request bodies (after the 28-byte header), as sent; exposed for the server side
    //     and the tests. The summaries are taken under the read lock.
    void BuildHistoryBody(CBuffer& out, const std::vector<uint32_t>& years, uint32_t barsWanted,
                          uint32_t upperDate);
    void BuildUpdateBody(CBuffer& out, uint32_t barsWanted);
    void BuildTrainingBody(CBuffer& out);
    void BuildRangeBody(CBuffer& out);
    void BuildRandomWindowBody(CBuffer& out);

    // --- Reply handlers (network thread). Each returns true when the reply is complete.
    //     A malformed or short reply leaves the series as it was and ends the reply.
    bool OnHistoryReply(CBuffer& body);
    bool OnUpdateReply(CBuffer& body);
    bool OnWindowReply(CBuffer& body, uint16_t command = wire::kRange);
    bool OnTrainingBarsReply(CBuffer& body);

    // A series of one training borrower (CreatePrivateDayData): never saved, its replies'
    // quote (a past window's) is not the security's, and the bars it read from the store
    // only stand in until its first reply, which replaces them, so that no bar of the
    // store glues onto the window it asked for. Set before the series is shared.
    void MarkPrivate(bool storeBarsStandIn);
    bool IsPrivate() const { return m_bPrivate; }

    int16_t GetDataType() const { return m_nDataType; }
    int16_t GetPeriod() const { return m_nPeriod; }
    // True when the series' chart bars were built with other events of the security than
    // the ex-rights table now holds (taken from an older table). Takes the read lock.
    bool IsExRightsStale() const;

    // --- Views. A view holds the series' lock for as long as it lives; references it
    //     hands out are valid only as long as the view. Keep views short: the network
    //     thread waits for them before it merges a reply. The lock is not re-entrant:
    //     never take a second view of one series on the thread that holds one, and call
    //     nothing that may take one (requests, SaveLocal, Notify) while holding one.
    class ReadView;
    class WriteView;
    // The bars and every field a merge writes, under the read lock.
    ReadView Read() const;
    // The same, under the write lock, plus building the chart bars and editing the raw
    // bars (loaders and tests).
    WriteView Write();
    // The write view when the lock is free now; nullopt when anyone holds it.
    std::optional<WriteView> TryWrite();

    // The store this series reads and writes: day.dat for the day family; mk5.dat for
    // minute periods that are multiples of 5; mk1.dat otherwise. Null when the data
    // centre has no such store open.
    CDataFile* ChooseStore() const;

private:
    struct BarMerge;  // one decoded reply, applied in one go

    // Chart bars and queries; the callers (the views) hold the lock.
    void MakeFloatItems(uint32_t fromYear, uint32_t toYear, uint32_t endDate);
    void MergeBar(const CFloatDayItem& bar);
    void GetItemsInDates(CSortArray<CFloatDayItem>& out, uint32_t fromYear, uint32_t toYear) const;
    uint32_t GetItemCountInDates(uint32_t fromYear, uint32_t toYear) const;
    uint32_t CountItemsInDates(uint32_t fromYear, uint32_t toYear) const;
    uint32_t GetItemCountOfDate(uint32_t year) const;
    uint32_t CountItemsOfDate(uint32_t year) const;
    void CopyItemsOfYear(uint32_t year, CSortArray<CDayItem>& out) const;
    void BuildOneMinuteBarsOfYear(uint32_t year, uint8_t adjustMode,
                                  std::vector<CFloatDayItem>& out, uint32_t limit) const;
    struct HistoryDownload;

    // Reads the store's chain and lays it under the bars held (replies merged meanwhile win).
    void ReadStore();
    // One attempt of SaveLocal (m_saveLock held).
    enum class SaveResult { kSaved, kRefused, kFailed };
    SaveResult SaveChanges(int& errorCode);
    // A request made while the store's bars are still on their way: the owner is subscribed
    // (it hears when they are in) and send goes out after them. False when not loading.
    bool DeferWhileLoading(OwnerTag owner, const Callback& callback, std::function<void()> send);
    // Raw bars from `index` on changed: for the store's chain and for the chart bars
    // (callers hold the write lock).
    void Touch(size_t index) {
        m_nDirtyFrom = std::min(m_nDirtyFrom, index);
        m_nChartDirtyFrom = std::min(m_nChartDirtyFrom, index);
    }
    // MakeFloatItems for the bars appended since the last build, when that gives what a
    // whole build would; false when it would not (nothing done then).
    bool AppendChartBars(double divisor, bool yearFilter, uint32_t fromYear, uint32_t toYear);

    bool IsOwnSecurity(const wire::SecurityRef& security);
    void ApplyMerge(const BarMerge& merge);
    void Merge(const BarMerge& merge);  // ApplyMerge, then AfterMerge
    void AfterMerge();
    void Upsert(const CDayItem& bar);
    void UpsertAll(const std::vector<CDayItem>& bars);  // as Upsert of each, in n log n
    void RemoveYear(uint32_t year);
    void FrontCut(uint32_t cut);
    wire::HeldSummary HeldOnWire();
    wire::SecurityRef SecurityOnWire() const;
    // Builds the message (header placeholder, then the body writeBody appends), registers
    // handler for its serial and sends it.
    bool SendRequest(CRequestChannel& channel, uint16_t command,
                     const std::function<void(CBuffer&)>& writeBody,
                     std::function<bool(CDayData&, CBuffer&)> handler);
    void SendHistory(CRequestChannel& channel, const std::vector<uint32_t>& years,
                     uint32_t barsWanted, uint32_t upperDate, bool withChunks);
    void SendUpdate(CRequestChannel& channel, uint32_t barsWanted);
    bool OnHistoryChunk(HistoryDownload& download, CBuffer& body);
    // Reads the decompressed 10801 reply and applies it in one go; false (nothing
    // changed) when it is for another security or short or malformed.
    bool DecodeHistory(CBuffer& plain);
    // Adjusts bars for the ex-rights events in `mode`, carrying the running transform in
    // factor and offset (both start at the identity).
    // limit: the newest date whose events count in the backward walk (0: the newest bar's).
    void AdjustForExRights(std::vector<CFloatDayItem>& bars,
                           const CSortArray<CSingleCQDataPerSecu>& events, uint32_t endDate,
                           uint32_t limit, uint8_t mode, double& factor, double& offset) const;
    // The events to adjust with: the held ones while the ex-rights table has not changed
    // since they were taken (or when they were set by hand); else the table's, copied to
    // scratch. TakeExRights also keeps them (write lock held).
    const CSortArray<CSingleCQDataPerSecu>& CurrentExRights(
        CSortArray<CSingleCQDataPerSecu>& scratch) const;
    void TakeExRights();
    uint32_t BarDate(int64_t key) const;
    bool SamePeriod(int64_t a, int64_t b);

    CSortArray<CDayItem> m_rawBars;
    CSortArray<CFloatDayItem> m_chartBars;
    CFloatDayItem m_lastMerged;
    CSortArray<CSingleCQDataPerSecu> m_exRights;
    // Counts the changes of m_exRights (taken from the table or set by hand).
    uint64_t m_nExRightsSerial = 0;
    // The last MakeFloatItems of a chart (end date 0): its arguments, what it was built
    // from and the raw bars it consumed; a build with the same arguments over the same
    // raw bars and events is the same, and one over appended raw bars only is the same as
    // the appended bars merged on (when no event moves older bars).
    struct ChartBuild {
        bool valid = false;
        uint32_t fromYear = 0, toYear = 0;
        uint8_t mode = 0;
        double divisor = 0;
        uint64_t exRightsSerial = 0;
        size_t rawEnd = 0;        // raw bars at the build
        uint32_t newestDate = 0;  // of the newest bar built (0: none)
    };
    ChartBuild m_built;
    size_t m_nChartDirtyFrom = 0;  // lowest raw bar changed since the build
    // The ex-rights table's generation m_exRights was taken at; 0 when they were set by
    // hand (never replaced from the table then).
    uint64_t m_nExRightsGeneration = 0;
    std::atomic<int32_t> m_nTotalCount{0};
    int16_t m_nDataType;
    int16_t m_nPeriod;
    uint32_t m_nRangeFrom = 0;
    uint32_t m_nRangeTo = 0;
    uint32_t m_nWindowBars = 0;
    uint32_t m_nTrainParam1 = 0;
    uint32_t m_nTrainParam2 = 0;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> m_countsByRange;
    std::map<uint32_t, uint32_t> m_countsByYear;
    double m_fAdjustFactor = 1.0;
    double m_fAdjustOffset = 0.0;
    uint8_t m_nAdjustMode = 2;
    // What the store's chain holds of the raw bars: the first m_nSavedCount of them as they
    // were at its version m_nChainVersion, unless one from m_nDirtyFrom on changed since.
    // Guarded by the series' lock; the save alters them holding the read lock and
    // m_saveLock (no other reader touches them, and no writer runs meanwhile).
    static constexpr size_t kClean = SIZE_MAX;
    size_t m_nDirtyFrom = 0;
    size_t m_nSavedCount = 0;
    // Atomic besides: MatchesStore reads it while a save on the store's worker may set it.
    std::atomic<uint64_t> m_nChainVersion{0};
    std::mutex m_saveLock;  // one save of the series at a time
    std::atomic<bool> m_bSaveQueued{false};
    // A load behind in progress, and the requests waiting for it.
    mutable std::mutex m_loadLock;
    std::condition_variable m_loadDone;
    bool m_bLoading = false;
    std::vector<std::function<void()>> m_waitingSends;
    int m_nAskedAdjustMode = -1;  // asked while loading; -1: none (m_loadLock)
    // The adjustment asked while loading, into the series (the load's own thread).
    void TakeAskedAdjustMode();
    bool m_bPrivate = false;
    bool m_bStoreBarsStandIn = false;  // guarded by the series' lock
    // Minute slot look-ups while building chart bars.
    TradingSessions m_sessions;
    int64_t m_nSlotKey = -1;
    int64_t m_nSlot = 0;
    // The period slot of each time of day from 00:00 to 23:59, taken with the sessions when
    // a long minute series is built (empty otherwise).
    std::vector<int32_t> m_slotOfHhmm;
    int SlotOf(int hhmm) const;
};

// What both views read. Each accessor reads under the lock its view holds.
class CDayDataAccess {
public:
    const CSortArray<CDayItem>& RawBars() const { return m_pSeries->m_rawBars; }
    const CSortArray<CFloatDayItem>& ChartBars() const { return m_pSeries->m_chartBars; }
    // The last bar the chart-bar build merged (before folding into its period).
    const CFloatDayItem& LastMergedBar() const { return m_pSeries->m_lastMerged; }
    const CSortArray<CSingleCQDataPerSecu>& ExRights() const { return m_pSeries->m_exRights; }
    uint8_t AdjustMode() const { return m_pSeries->m_nAdjustMode; }
    double AdjustFactor() const { return m_pSeries->m_fAdjustFactor; }
    double AdjustOffset() const { return m_pSeries->m_fAdjustOffset; }
    int32_t TotalCount() const { return m_pSeries->m_nTotalCount.load(); }
    uint32_t RangeFrom() const { return m_pSeries->m_nRangeFrom; }
    uint32_t RangeTo() const { return m_pSeries->m_nRangeTo; }
    uint32_t WindowBarCount() const { return m_pSeries->m_nWindowBars; }
    // Bar counts the server reported, per year (period 1) and per year range.
    const std::map<uint32_t, uint32_t>& CountsByYear() const { return m_pSeries->m_countsByYear; }
    const std::map<std::pair<uint32_t, uint32_t>, uint32_t>& CountsByYearRange() const {
        return m_pSeries->m_countsByRange;
    }

    // Chart bars of the years fromYear..toYear (replacing out's contents).
    void GetItemsInDates(CSortArray<CFloatDayItem>& out, uint32_t fromYear, uint32_t toYear) const {
        m_pSeries->GetItemsInDates(out, fromYear, toYear);
    }
    void GetItemsOfDate(uint32_t year, CSortArray<CFloatDayItem>& out) const {
        m_pSeries->GetItemsInDates(out, year, year);
    }
    // The count the server reported when there is one, else the held count.
    uint32_t GetItemCountInDates(uint32_t fromYear, uint32_t toYear) const {
        return m_pSeries->GetItemCountInDates(fromYear, toYear);
    }
    // The held count, never more than the server reported.
    uint32_t CountItemsInDates(uint32_t fromYear, uint32_t toYear) const {
        return m_pSeries->CountItemsInDates(fromYear, toYear);
    }
    uint32_t GetItemCountOfDate(uint32_t year) const { return m_pSeries->GetItemCountOfDate(year); }
    uint32_t CountItemsOfDate(uint32_t year) const { return m_pSeries->CountItemsOfDate(year); }
    // Raw bars of one year (replacing out's contents).
    void CopyItemsOfYear(uint32_t year, CSortArray<CDayItem>& out) const {
        m_pSeries->CopyItemsOfYear(year, out);
    }
    // One year of a 1-minute series as chart bars, adjusted in `adjustMode`, written to
    // out and nowhere else: a reader of another year or another adjustment (the intraday
    // popup of a past day) leaves the bars, mode and factors that charts of this series
    // show untouched. The backward adjustment counts the events up to `limit` (the newest
    // day the day chart shows, so that a past day's minutes meet its day bar there; 0: the
    // newest bar of the year, as a build of that year alone).
    void BuildOneMinuteBarsOfYear(uint32_t year, uint8_t adjustMode,
                                  std::vector<CFloatDayItem>& out, uint32_t limit = 0) const {
        m_pSeries->BuildOneMinuteBarsOfYear(year, adjustMode, out, limit);
    }

protected:
    explicit CDayDataAccess(const CDayData& series) : m_pSeries(&series) {}
    const CDayData* m_pSeries;
};

class CDayData::ReadView : public CDayDataAccess {
public:
    ReadView(ReadView&&) noexcept = default;

private:
    friend class CDayData;
    explicit ReadView(const CDayData& series)
        : CDayDataAccess(series), m_lock(series.m_guard) {}
    CReadGuard m_lock;
};

class CDayData::WriteView : public CDayDataAccess {
public:
    WriteView(WriteView&&) noexcept = default;

    // Bars edited through here count as changed, all of them, for the next save.
    CSortArray<CDayItem>& RawBars() {
        Series().Touch(0);
        return Series().m_rawBars;
    }
    using CDayDataAccess::RawBars;
    // Events set through here are the series' own: the table no longer replaces them.
    CSortArray<CSingleCQDataPerSecu>& ExRights() {
        Series().m_nExRightsGeneration = 0;
        ++Series().m_nExRightsSerial;
        return Series().m_exRights;
    }
    using CDayDataAccess::ExRights;
    std::map<uint32_t, uint32_t>& CountsByYear() { return Series().m_countsByYear; }
    using CDayDataAccess::CountsByYear;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t>& CountsByYearRange() {
        return Series().m_countsByRange;
    }
    using CDayDataAccess::CountsByYearRange;
    // 0 none, 1 forward, 2 backward; applies at the next MakeFloatItems.
    void SetAdjustMode(uint8_t mode) { Series().m_nAdjustMode = mode; }
    void SetTotalCount(int32_t count) { Series().m_nTotalCount = count; }
    // Rebuilds the chart bars from the raw bars (of the years fromYear..toYear for a
    // minute series when both are set), adjusted for ex-rights up to endDate (0: all).
    void MakeFloatItems(uint32_t fromYear, uint32_t toYear, uint32_t endDate) {
        Series().MakeFloatItems(fromYear, toYear, endDate);
    }
    // Folds one more bar into the newest chart bar or appends it (the chart bars are then
    // no build's any more: the next MakeFloatItems builds them whole).
    void MergeBar(const CFloatDayItem& bar) {
        Series().m_built.valid = false;
        Series().MergeBar(bar);
    }
    // Puts a raw bar in its place: replaces the bar of its key or inserts it.
    void Upsert(const CDayItem& bar) { Series().Upsert(bar); }

private:
    friend class CDayData;
    WriteView(CDayData& series, CWriteGuard lock)
        : CDayDataAccess(series), m_lock(std::move(lock)) {}
    CDayData& Series() { return const_cast<CDayData&>(*m_pSeries); }
    CWriteGuard m_lock;
};

inline CDayData::ReadView CDayData::Read() const {
    return ReadView(*this);
}

inline CDayData::WriteView CDayData::Write() {
    return WriteView(*this, CWriteGuard(m_guard));
}
