#include "marketdata/PicDataLayer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "foundation/Format.h"
#include "foundation/MyLog.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DayData.h"
#include "marketdata/DayDataPool.h"
#include "marketdata/RequestChannel.h"
#include "marketdata/Security.h"

namespace {
std::mutex g_hooksLock;
DataLayerHooks g_hooks;

DataLayerHooks Hooks() {
    std::lock_guard lock(g_hooksLock);
    return g_hooks;
}

template <typename T>
T ReadAt(const uint8_t* record, size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

bool MultipleOfFive(int16_t period) {
    return period % 5 == 0;
}

// A session day has 240 minutes.
constexpr int32_t kSessionMinutes = 240;

template <typename T>
void WriteAt(uint8_t* record, size_t offset, T value) {
    std::memcpy(record + offset, &value, sizeof value);
}
}  // namespace

void SetDataLayerHooks(DataLayerHooks hooks) {
    std::lock_guard lock(g_hooksLock);
    g_hooks = std::move(hooks);
}

const char* AdjustModeName(uint8_t mode) {
    return mode == 1 ? "上除权" : mode == 2 ? "下除权" : "不除权";
}

PicDataLayer::PicDataLayer(IPicDataOwner* owner) : m_pOwner(owner), m_code(-1, "") {}

PicDataLayer::~PicDataLayer() {
    // The series' subscriber list still holds a callback into this layer: give the
    // series back, which unsubscribes and waits for a call of it still running.
    if (m_pSeries) PicDataLayer::Detach();
}

int PicDataLayer::RecordSize() const {
    switch (m_nDataType) {
    case kIntraday: return kIntradayRecord;
    case kHistoryIntraday: return kHistoryIntradayRecord;
    case kTicks: return kTickRecord;
    default: return kBarRecord;
    }
}

uint32_t PicDataLayer::GetCurrentYear() {
    return GetAppInfo()->GetToday() / 10000;
}

std::vector<uint32_t> PicDataLayer::MinuteYears(uint32_t year) const {
    if (m_nPeriod == 1) return {year};
    return {year - 1, year};
}

// --- subscribing ---

void PicDataLayer::RequestData() {
    if (m_nDataType == kIntraday) {
        std::shared_ptr<CDayData> series = BorrowDayData(kMinute, m_code, kMinuteSourcePeriod);
        if (!series) return;
        AttachSeries(std::move(series));
        // Asked every time: the layer was reset (a new period, security or ex-rights mode)
        // and only the answer rebuilds its records. What is held is summarised, so the
        // server sends only what is missing.
        SendRequests();
        return;
    }
    // Borrowed, not read: a series whose bars are still in the store is read by the store's
    // worker, and its notification brings them (the window never waits for the disk).
    std::shared_ptr<CDayData> series = BorrowDayData(m_nDataType, m_code, m_nPeriod);
    if (!series) return;
    if (series == m_pSeries) {
        // The same series asked for as another data type (the intraday line's 1-minute
        // series, now charted as 1-minute bars) is asked for the chart's own years.
        if (!series->IsLoading() && series->Read().AdjustMode() == m_nAdjustMode &&
            m_nSentType == m_nDataType) {
            // Attached again after a new login: what was asked before went unanswered.
            if (!AskedOnThisLink()) SendRequests();
            return;
        }
    } else {
        AttachSeries(series);
    }
    // A series still being read is not touched: its load holds its lock while it builds
    // the chart bars (in this adjustment), and its notification brings the count.
    if (series->AskAdjustModeWhileLoading(m_nAdjustMode)) {
        m_nItemCount = 0;
    } else {
        series->Write().SetAdjustMode(m_nAdjustMode);
        if (m_nDataType == kDay) {
            m_nItemCount = series->GetTotalCount();
        } else if (m_nDataType == kMinute) {
            const uint32_t year = GetAppInfo()->GetToday() / 10000;
            auto view = series->Read();
            m_nItemCount = int32_t(m_nPeriod == 1 ? view.CountItemsOfDate(year)
                                                  : view.CountItemsInDates(year - 1, year));
        }
    }
    SendRequests();
}

void PicDataLayer::AttachSeries(std::shared_ptr<CDayData> series) {
    if (series == m_pSeries) return;
    Detach();
    m_pSeries = std::move(series);
}

void PicDataLayer::SendRequests() {
    if (!m_pSeries) return;
    // Held by value: a callback run at once may detach the layer.
    std::shared_ptr<CDayData> series = m_pSeries;
    auto callback = [this] { NotifyOwner(); };
    const int32_t wanted = std::max(0, GetStartIndex());
    CRequestChannel* channel = GetConnectedChannel();
    // A day chart asks for the security's whole history, a few thousand bars in one reply:
    // its indicators run from the first bar on (a long average's first window, the seed of
    // an exponential one, a stop-and-reverse's run), so a bar reads the value the whole
    // history gives it, whatever the chart loaded before. Minute charts load whole years.
    const uint32_t asked =
        m_nDataType == kDay ? CDayData::kWholeHistory
                            : uint32_t(std::min<int64_t>(int64_t(wanted) + m_nAhead, INT32_MAX));
    m_nAskedBars = int32_t(asked);
    m_bAskedOnline = channel != nullptr;
    m_nAskedEpoch = channel ? channel->GetLinkEpoch() : 0;
    m_nSentType = m_nDataType;
    if (m_nDataType == kDay) {
        series->RequestUpdate(asked, OwnerTag(this), callback);
    } else if (m_nDataType == kIntraday) {
        if (m_nIntradayYear == 0) m_nIntradayYear = GetAppInfo()->GetToday() / 10000;
        m_nAskedBars = kSessionMinutes;
        series->RequestHistory({m_nIntradayYear}, uint32_t(kSessionMinutes), m_nIntradayYear * 10000 + 9999,
                               false, OwnerTag(this), callback);
    } else if (m_nDataType == kMinute) {
        // What the series holds shows at once, as a day series' request answers first: a
        // chart switched to a minute period must not stand empty for a round trip to the
        // server when the bars are here. The answer brings what is newer. (Offline the
        // request answers at once by itself.)
        if (channel) callback();
        const uint32_t year = GetAppInfo()->GetToday() / 10000;
        series->RequestHistory(MinuteYears(year), asked, year * 10000 + 9999, false,
                               OwnerTag(this), callback);
    }
}

bool PicDataLayer::AskedOnThisLink() const {
    CRequestChannel* channel = GetConnectedChannel();
    return !channel || (m_bAskedOnline && m_nAskedEpoch == channel->GetLinkEpoch());
}

void PicDataLayer::OnVisibleStart(int32_t start) {
    if (!m_pSeries || IsIntraday() || start >= m_nBegin || start < 0) return;
    CRequestChannel* channel = GetConnectedChannel();
    if (!channel) return;
    const int32_t wanted = std::max(0, GetStartIndex());
    if (wanted <= m_nAskedBars && AskedOnThisLink()) return;
    std::shared_ptr<IChartOverlay> overlay = m_pOwner ? m_pOwner->GetChartOverlay() : nullptr;
    const int32_t ahead = overlay ? std::max(0, overlay->GetVisibleCount()) : 0;
    m_nAhead = ahead;
    m_nAskedBars = 0;
    RefreshData();
    m_nAhead = 0;
    // A layer that asks in its own way (training) is not asked again for as much either;
    // one that asked for more (a day chart's whole history) keeps that.
    m_nAskedBars = std::max(m_nAskedBars, int32_t(std::min<int64_t>(int64_t(wanted) + ahead, INT32_MAX)));
    m_bAskedOnline = true;
    m_nAskedEpoch = channel->GetLinkEpoch();
}

void PicDataLayer::RefreshData() {
    SendRequests();
}

void PicDataLayer::Detach() {
    if (m_pSeries && m_pSeries->IsPrivate()) {
        ReleasePrivateDayData(OwnerTag(this), m_pSeries);
    } else if (m_pSeries) {
        const std::string key = m_pSeries->GetName();
        m_pSeries.reset();
        GetDataCenter()->GetPool().Release(OwnerTag(this), key);
    }
    m_nFirstLoad = 0;
    m_nAskedBars = 0;
    m_bAskedOnline = false;
    m_nSentType = 0;
    m_nIntradayYear = 0;
    m_nIntradayDay = 0;
    m_bIntradayEmpty = false;
}

int32_t PicDataLayer::GetStartIndex() {
    if (m_nDataType == kIntraday || m_nDataType == kHistoryIntraday) return 0;
    std::shared_ptr<IChartOverlay> overlay = m_pOwner ? m_pOwner->GetChartOverlay() : nullptr;
    if (!overlay) return 0;
    const int32_t needed = m_nItemCount < 1 ? 0 : m_nItemCount - overlay->GetStartIndex();
    return std::max(needed, overlay->GetVisibleCount());
}

void PicDataLayer::Reset() {
    m_loadedAs = {};
    m_fPriceStep = 0.001;
    m_nCapacity = 0;
    m_nFirstLoad = 0;
    m_nBegin = m_nEnd = 0;
}

void PicDataLayer::Reserve() {
    m_nCapacity = std::max(0, m_nItemCount) + kSpareRecords;
    const size_t bytes = size_t(m_nCapacity) * size_t(RecordSize());
    // The memory of the last notification is zeroed and used again: a long series is not
    // handed back and taken anew, page by page, at every reply or switch of period (taking
    // the 8 MB of a year of minute bars anew held the window up for tens of milliseconds).
    // Much more than is needed goes back only beyond what such a series takes.
    constexpr size_t kKeptBytes = size_t(16) << 20;
    if (m_items.capacity() > kKeptBytes && m_items.capacity() > 4 * bytes + (size_t(1) << 20)) {
        m_items.clear();
        m_items.shrink_to_fit();
    }
    m_items.assign(bytes, 0);
    m_loadedAs = {};
    ItemsChanged(0);
}

bool PicDataLayer::GrowItemsInSteps() {
    const DataLayerHooks hooks = Hooks();
    if (!m_pOwner || !hooks.post || std::this_thread::get_id() != hooks.uiThread) return false;
    if (m_items.data() != m_pWritten || m_nWrittenBytes > m_items.capacity()) {
        m_pWritten = m_items.data();
        m_nWrittenBytes = m_items.size();
    }
    m_nWrittenBytes = std::max(m_nWrittenBytes, m_items.size());
    const size_t want = size_t(std::max(0, m_nItemCount) + kSpareRecords) * size_t(RecordSize());
    if (want <= m_nWrittenBytes + m_nItemsAtOnce) return false;
    // The whole buffer first (address space alone; what it holds moves along), then its
    // pages a step at a time.
    if (m_items.capacity() < want) {
        m_items.reserve(want);
        m_pWritten = m_items.data();
        ItemsChanged(0);  // the records moved
    }
    m_nWrittenBytes = std::min(want, m_nWrittenBytes + m_nItemsStep);
    if (m_items.size() < m_nWrittenBytes) m_items.resize(m_nWrittenBytes);
    hooks.post(m_pOwner->GetWindowHandle(), UM_LAYER_DATA_NOTIFY, 0, 0);
    return true;
}

void PicDataLayer::ItemsChanged(int32_t first) {
    m_itemsHistory.Written(first);
}

// --- notification ---

void PicDataLayer::NotifyOwner(int64_t code) {
    if (!m_pOwner) return;
    const DataLayerHooks hooks = Hooks();
    if (std::this_thread::get_id() == hooks.uiThread) {
        m_pOwner->OnDataNotify(0, code);
    } else if (hooks.post) {
        hooks.post(m_pOwner->GetWindowHandle(), UM_LAYER_DATA_NOTIFY, 0, code);
    }
}

bool PicDataLayer::TakeQuoteValues() {
    CSecurity* security = GetDataCenter()->FindSecurity(m_code);
    if (!security) return false;
    m_pSecurity = security;
    std::lock_guard lock(security->GetLock());
    const IndValueArray& values = security->GetValues();
    const double divisor = double(values.GetValue(kQuotePriceDivisor));
    if (divisor > 0) {
        m_fPriceStep = double(values.GetValue(kQuoteMinPriceUnit)) / divisor;
        m_fRefPrice1 = double(values.GetBlobU32(kQuoteReplyBlock, 1)) / divisor;
        m_fRefPrice2 = double(values.GetBlobU32(kQuoteReplyBlock, 2)) / divisor;
    }
    return true;
}

void PicDataLayer::OnDataNotify(uint64_t, int64_t) {
    try {
        if (!TakeQuoteValues()) return;
        // Still being read from the store: its load's notification comes when it is done.
        if (!m_pSeries || m_pSeries->IsLoading()) return;
        if (m_nDataType == kIntraday) {
            OnIntradayNotify();
            return;
        }

        const int32_t oldCount = m_nItemCount;
        std::shared_ptr<IChartOverlay> overlay = m_pOwner ? m_pOwner->GetChartOverlay() : nullptr;
        std::shared_ptr<CDayData> series = m_pSeries;
        const uint32_t year = GetAppInfo()->GetToday() / 10000;
        const bool twoYears = MultipleOfFive(m_nPeriod);
        {
            // The chart bars are rebuilt here, so the view is the writer's. Views hold the
            // lock only for their scope, whatever throws inside it, and none is held while
            // the owner is called.
            auto view = series->Write();
            // The series is shared with every chart of its security and period: each builds
            // in its own adjustment, or one chart would draw in the mode another chose
            // last while its menu and ex-rights marks say its own.
            view.SetAdjustMode(m_nAdjustMode);
            if (m_nDataType == kDay)
                view.MakeFloatItems(0, 0, 0);
            else
                view.MakeFloatItems(twoYears ? year - 1 : year, year, 0);
            if (m_nDataType == kMinute)
                m_nItemCount = int32_t(twoYears ? view.GetItemCountInDates(year - 1, year)
                                                : view.GetItemCountOfDate(year));
            else
                m_nItemCount = view.TotalCount();
        }
        if (GrowItemsInSteps()) {
            m_nItemCount = oldCount;
            return;
        }
        // The first notification after subscribing positions the chart on the newest bars
        // (below, as a moved end): a range left at the start, from before the data came,
        // would otherwise stand whenever it lies inside the loaded bars.
        bool positioned = false;
        if (overlay) positioned = FitVisibleCount(*overlay, m_nFirstLoad == 0);
        if (m_nFirstLoad == 0 && overlay) {
            overlay->SetEndIndex(m_nItemCount);
            m_nFirstLoad = 1;
            positioned = true;
        }
        {
            // Chart bars are rebuilt only on the UI thread: they are as built above.
            auto view = series->Read();
            int32_t n = 0;
            if (m_nDataType == kDay)
                n = std::min(int32_t(view.ChartBars().GetSize()), view.TotalCount());
            else if (m_nDataType == kMinute)
                n = int32_t(twoYears ? view.CountItemsInDates(year - 1, year)
                                     : view.CountItemsOfDate(year));
            n = std::clamp(n, 0, std::max(0, m_nItemCount));
            const int32_t end = m_nItemCount, begin = m_nItemCount - n;
            // A quote revises the newest bar or appends one, and a zoom step or the chart
            // shown again (its series given back while hidden and taken again) brings the
            // bars it holds: the buffer stays, and only the items from the first that
            // differs are written (the chart and its formulas go on from there). What was
            // loaded for another security, period, year or ex-rights mode, more or fewer
            // older bars, or more than the buffer holds, loads whole.
            const LoadedAs as{m_code, m_nDataType, m_nPeriod, m_nAdjustMode, year};
            const bool keep = m_loadedAs == as && begin == m_nBegin && end <= m_nCapacity &&
                              m_items.size() >= size_t(m_nCapacity) * kBarRecord && m_pSecurity &&
                              (m_nDataType == kDay || m_nDataType == kMinute);
            if (keep) {
                const int32_t first = UpdateItems(view, begin, end);
                m_nEnd = end;
                if (first != INT32_MAX) ItemsChanged(first);
            } else {
                if (m_pOwner) m_pOwner->ResetSeries();
                m_nEnd = end;
                m_nBegin = begin;
                LoadItems(view, m_nBegin, m_nEnd, 0, 0);
                m_loadedAs = as;
            }
        }

        if (overlay) {
            bool endMoved = positioned;
            if (overlay->GetEndIndex() == oldCount) {
                endMoved = endMoved || oldCount != m_nItemCount;
                overlay->SetEndIndex(m_nItemCount);
            }
            const bool inside =
                overlay->GetStartIndex() >= m_nBegin && overlay->GetEndIndex() <= m_nEnd;
            uint16_t mode = 0;
            if (!(inside && !endMoved) && m_pOwner->GetDrawToolMode(mode) && mode != 2 &&
                mode != 3)
                overlay->RelayoutKeepCursor();
            if (overlay->CalcIndicators(m_nBegin, m_nEnd)) m_pOwner->Repaint(false);
        }
    } catch (...) {
        // A notification that fails leaves the chart as it was; the next one rebuilds it.
        LogCaughtException("chart data layer: data notification failed");
    }
}

PicDataLayer::LoadSource PicDataLayer::SourceOf(const CDayDataAccess& view, int32_t n) {
    LoadSource src;
    const CSortArray<CFloatDayItem>& bars = view.ChartBars();
    int from = 0, to = int(bars.GetSize());
    if (m_nDataType == kMinute) {
        // The chart bars of the year (two for multiples of 5), read where they are.
        const uint32_t year = GetCurrentYear();
        from = LowerBoundKey(bars, uint64_t(YearKeyBegin(MultipleOfFive(m_nPeriod) ? year - 1 : year)));
        to = LowerBoundKey(bars, uint64_t(YearKeyEnd(year)) + 1);
    }
    src.count = std::min(n, std::max(0, to - from));
    src.bars = src.count > 0 ? &bars[to - src.count] : nullptr;
    return src;
}

void PicDataLayer::LoadItems(const CDayDataAccess& view, int32_t first, int32_t last, int, int) {
    if (!m_pSecurity || (m_nDataType != kMinute && m_nDataType != kDay)) return;
    if (first < 0 || last <= first) return;
    // An owner that did not reserve (or reserved for fewer items) must not make us write
    // past the buffer.
    if (last > m_nCapacity || m_items.size() < size_t(m_nCapacity) * kBarRecord) Reserve();
    const int32_t n = last - first;
    ItemsChanged(first);
    uint8_t* out = m_items.data() + size_t(first) * kBarRecord;
    // The newest bars end the loaded range.
    const LoadSource src = SourceOf(view, n);
    for (int32_t k = 0; k < src.count; ++k)
        std::memcpy(out + size_t(n - src.count + k) * kBarRecord, &src.bars[k], kBarRecord);
}

int32_t PicDataLayer::UpdateItems(const CDayDataAccess& view, int32_t begin, int32_t end) {
    // Items [begin, end) as a load would write them: the newest bars at the end, zeroes in
    // front of the bars the series holds, zeroes after the end.
    const LoadSource src = SourceOf(view, end - begin);
    const int32_t zeroEnd = end - src.count;
    static const uint8_t kZero[kBarRecord] = {};
    auto wanted = [&](int32_t i) -> const void* {
        return i < zeroEnd ? static_cast<const void*>(kZero) : &src.bars[i - zeroEnd];
    };
    uint8_t* items = m_items.data();
    // The first item that differs from what the buffer holds (bars compared from the
    // oldest: a rewritten history shows as an early difference).
    int32_t first = std::min(end, m_nEnd);
    for (int32_t i = begin; i < first; ++i)
        if (std::memcmp(items + size_t(i) * kBarRecord, wanted(i), kBarRecord) != 0) {
            first = i;
            break;
        }
    if (first == end && end == m_nEnd) return INT32_MAX;
    for (int32_t i = first; i < end; ++i)
        std::memcpy(items + size_t(i) * kBarRecord, wanted(i), kBarRecord);
    if (end < m_nEnd)
        std::memset(items + size_t(end) * kBarRecord, 0, size_t(m_nEnd - end) * kBarRecord);
    return first;
}

// --- zoom ---

bool PicDataLayer::FitVisibleCount(IChartOverlay& overlay, bool firstLoad) {
    if (IsIntraday()) return false;
    const int32_t shown = overlay.GetVisibleCount();
    // Still the count this layer narrowed it to: the trader's zoom is the one before. Any
    // other count (a zoom, a layout) is the trader's own.
    const bool narrowed = m_nNarrowedFrom > 0 && shown == m_nNarrowedTo;
    if (!firstLoad && !narrowed) {
        m_nNarrowedFrom = 0;
        return false;
    }
    const int32_t asked = narrowed ? m_nNarrowedFrom : shown;
    const int32_t widest = std::max(IChartOverlay::kDefaultVisibleCount, ZoomOutLimit(m_nItemCount));
    const int32_t fit = std::min(asked, widest);
    m_nNarrowedFrom = fit < asked ? asked : 0;
    m_nNarrowedTo = fit;
    if (fit == shown) return false;
    overlay.SetVisibleCount(fit);
    return true;
}

void PicDataLayer::OnDataChanged(bool zoomIn, int steps) {
    std::shared_ptr<IChartOverlay> overlay = m_pOwner ? m_pOwner->GetChartOverlay() : nullptr;
    if (!overlay || m_nItemCount == 0) return;
    const int32_t before = overlay->GetVisibleCount();
    int32_t visible = before;
    if (zoomIn) {
        for (int k = 0; k < steps; ++k) {
            if (visible <= 25) break;
            visible = int32_t(2LL * visible / 3);
        }
    } else {
        for (int k = 0; k < steps; ++k) {
            visible = int32_t(3LL * visible / 2);
            const int32_t cap = ZoomOutLimit(m_nItemCount);
            if (visible > cap) {
                visible = cap;
                break;
            }
        }
        if (visible < before) visible = before;
    }
    if (visible == before) return;
    overlay->SetVisibleCount(visible);

    const int32_t start = overlay->GetStartIndex();
    const int32_t end = overlay->GetEndIndex();
    overlay->Layout();
    if (overlay->GetStartIndex() != start || overlay->GetEndIndex() != end) {
        SendRequests();
        overlay->RecalcPanes();
    }
    m_pOwner->RefreshTipAtCursor();
    m_pOwner->Repaint(true);
}

// --- accessors ---

const uint8_t* PicDataLayer::GetBarRecords() const {
    if (RecordSize() != kBarRecord || m_items.empty() || m_nEnd < 0 ||
        m_items.size() < size_t(m_nEnd) * kBarRecord)
        return nullptr;
    return m_items.data();
}

const uint8_t* PicDataLayer::Record(int32_t i) const {
    if (m_items.empty() || i < m_nBegin || i >= m_nEnd || i < 0) return nullptr;
    const size_t size = size_t(RecordSize());
    if ((size_t(i) + 1) * size > m_items.size()) return nullptr;
    return m_items.data() + size_t(i) * size;
}

bool PicDataLayer::Bar(int32_t i, CFloatDayItem& bar) const {
    const uint8_t* record = Record(i);
    if (!record) return false;
    std::memcpy(&bar, record, sizeof bar);
    return true;
}

namespace {
// Offsets of the price, average price and volume in the small records.
double SinglePrice(const uint8_t* r, int16_t type) {
    switch (type) {
    case PicDataLayer::kIntraday: return ReadAt<double>(r, 8);
    case PicDataLayer::kHistoryIntraday: return ReadAt<double>(r, 4);
    default: return ReadAt<double>(r, 8);  // ticks
    }
}
}  // namespace

double PicDataLayer::BarField(int32_t i, size_t barOffset) const {
    const uint8_t* r = Record(i);
    if (!r) return 0;
    if (RecordSize() == kBarRecord) return ReadAt<double>(r, barOffset);
    return SinglePrice(r, m_nDataType);
}

double PicDataLayer::GetOpen(int32_t i) const {
    return BarField(i, offsetof(CFloatDayItem, m_fOpen));
}

double PicDataLayer::GetHigh(int32_t i) const {
    return BarField(i, offsetof(CFloatDayItem, m_fHigh));
}

double PicDataLayer::GetLow(int32_t i) const {
    return BarField(i, offsetof(CFloatDayItem, m_fLow));
}

double PicDataLayer::GetClose(int32_t i) const {
    return BarField(i, offsetof(CFloatDayItem, m_fClose));
}

double PicDataLayer::GetVolume(int32_t i) const {
    const uint8_t* r = Record(i);
    if (!r) return 0;
    switch (m_nDataType) {
    case kIntraday: return ReadAt<double>(r, 24);
    case kHistoryIntraday: return 0;
    case kTicks: return ReadAt<double>(r, 16);
    default: return ReadAt<double>(r, offsetof(CFloatDayItem, m_fVolume));
    }
}

double PicDataLayer::GetAvgPrice(int32_t i) const {
    const uint8_t* r = Record(i);
    if (!r) return 0;
    switch (m_nDataType) {
    case kIntraday: return ReadAt<double>(r, 16);
    case kHistoryIntraday: return ReadAt<double>(r, 12);
    default: return 0;
    }
}

double PicDataLayer::GetTime(int32_t i) const {
    const uint8_t* r = Record(i);
    if (!r) return 0;
    if (RecordSize() == kBarRecord) return double(ReadAt<int64_t>(r, 0));
    return double(ReadAt<uint32_t>(r, 0));
}

int64_t PicDataLayer::GetTimeAtX(int x) {
    std::shared_ptr<IChartOverlay> overlay = m_pOwner ? m_pOwner->GetChartOverlay() : nullptr;
    if (!overlay || m_items.empty() || m_nEnd <= m_nBegin) return 0;
    int32_t index = overlay->IndexAtX(x);
    if (index < 0) return 0;
    index = std::clamp(index, m_nBegin, m_nEnd - 1);
    return int64_t(GetTime(index));
}

int PicDataLayer::TimeToX(int64_t time, int32_t& index) {
    index = -1;
    std::shared_ptr<IChartOverlay> overlay = m_pOwner ? m_pOwner->GetChartOverlay() : nullptr;
    for (int32_t i = m_nBegin; i < m_nEnd; ++i) {
        if (!Record(i)) break;
        if (int64_t(GetTime(i)) >= time) {
            index = i;
            return overlay ? overlay->XOfIndex(i) : 0;
        }
    }
    return 0;
}

bool PicDataLayer::CalcRegressionChannel(int32_t last, int32_t first, double& lineStart,
                                         double& lineEnd, double& maxAbove, double& maxBelow,
                                         int32_t& highestIndex, int32_t& lowestIndex) const {
    if (m_items.empty() || first < m_nBegin || last >= m_nEnd || last < first) return false;
    const int n = last - first + 1;
    std::vector<double> closes(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) closes[size_t(k)] = GetClose(first + k);
    LinearRegressionEnds(closes.data(), n, lineStart, lineEnd);
    maxAbove = GetHigh(first) - lineStart;
    maxBelow = GetLow(first) - lineStart;
    highestIndex = lowestIndex = first;
    if (last == first) return true;
    double highest = GetHigh(first);
    double lowest = GetLow(first);
    for (int k = 0; k < n; ++k) {
        const int32_t i = first + k;
        const double line = lineStart + (lineEnd - lineStart) * k / (last - first);
        const double high = GetHigh(i);
        const double low = GetLow(i);
        maxAbove = std::max(maxAbove, high - line);
        maxBelow = std::min(maxBelow, low - line);
        if (high > highest) {
            highest = high;
            highestIndex = i;
        }
        if (low < lowest) {
            lowest = low;
            lowestIndex = i;
        }
    }
    return true;
}

bool PicDataLayer::ShowIntradayPopup(int32_t i) {
    if (m_nDataType != kDay || m_nPeriod != 1) return false;
    CFloatDayItem bar;
    if (!Bar(i, bar)) return false;
    uint32_t date = uint32_t(uint64_t(bar.m_nTime) & 0xFFFFFFFFu);
    if (CSecurity* security = GetDataCenter()->FindSecurity(m_code)) {
        std::lock_guard lock(security->GetLock());
        if (date == uint32_t(security->GetValues().GetValue(1))) date = 0;
    }
    const double reference = i > m_nBegin ? GetClose(i - 1) : GetOpen(i);
    if (m_pOwner) m_pOwner->ShowIntradayPicture(m_code, date, bar, reference);
    return true;
}

// --- intraday ---

std::vector<uint8_t> PicDataLayer::BuildIntradayRecords(const CFloatDayItem* bars, size_t count,
                                                        uint32_t date) {
    std::vector<uint8_t> out;
    if (!bars || date == 0) return out;
    const int64_t first = int64_t(date) * 10000;
    const int64_t last = first + 9999;
    const CFloatDayItem* begin = std::lower_bound(
        bars, bars + count, first, [](const CFloatDayItem& b, int64_t key) { return b.m_nTime < key; });
    double volumeSum = 0, valueSum = 0;
    for (const CFloatDayItem* b = begin; b != bars + count && b->m_nTime <= last; ++b) {
        if (out.size() / kIntradayRecord >= kMaxMinutesOfDay) break;
        const double close = b->m_fClose, volume = b->m_fVolume;
        // Weighted by the volumes, so that the average is in the prices' own unit whatever
        // unit the amount is counted in.
        if (volume > 0) {
            volumeSum += volume;
            valueSum += close * volume;
        }
        uint8_t record[kIntradayRecord] = {};
        WriteAt(record, 0, uint32_t(b->m_nTime % 10000000000LL));  // yymmddhhmm
        WriteAt(record, 8, close);
        WriteAt(record, 16, volumeSum > 0 ? valueSum / volumeSum : close);
        WriteAt(record, 24, volume);
        WriteAt(record, 32, b->m_fAmount);
        out.insert(out.end(), record, record + kIntradayRecord);
    }
    return out;
}

uint32_t PicDataLayer::LatestSessionDay(const CFloatDayItem* bars, size_t count, uint32_t today) {
    if (!bars) return 0;
    const int64_t end = (int64_t(today) + 1) * 10000;  // the first key after today
    const CFloatDayItem* after = std::lower_bound(
        bars, bars + count, end, [](const CFloatDayItem& b, int64_t key) { return b.m_nTime < key; });
    if (after == bars) return 0;
    return uint32_t((after - 1)->m_nTime / 10000);
}

bool PicDataLayer::IsAnsweredEmpty() const {
    return m_nDataType == kIntraday && m_bIntradayEmpty;
}

void PicDataLayer::OnIntradayNotify() {
    const uint32_t today = GetAppInfo()->GetToday();
    std::vector<CFloatDayItem> bars;
    {
        // Built aside: the series is shared with any 1-minute chart of the security, whose
        // chart bars and adjustment stay as that chart made them.
        std::shared_ptr<CDayData> series = m_pSeries;
        series->Read().BuildOneMinuteBarsOfYear(m_nIntradayYear, m_nAdjustMode, bars);
    }
    const uint32_t day = LatestSessionDay(bars.data(), bars.size(), today);
    // Only an answer to a request of this connection says what the server has; offline (or
    // before the answer) what is held is shown, and an empty chart waits for the login.
    const bool answered = m_bAskedOnline && AskedOnThisLink();
    if (day == 0 && answered && m_nIntradayYear == today / 10000) {
        // The first days of a year, before its first session: the year before's last day.
        --m_nIntradayYear;
        SendRequests();
        return;
    }
    m_bIntradayEmpty = day == 0 && answered;
    m_nIntradayDay = day;
    const std::vector<uint8_t> records = BuildIntradayRecords(bars.data(), bars.size(), day);
    if (!records.empty()) {
        // The day is measured against the close of the session before it; the quote's
        // reference is that of whichever series answered last (a week chart's, say).
        const int64_t dayStart = int64_t(day) * 10000;
        const auto first = std::lower_bound(bars.begin(), bars.end(), dayStart,
                                            [](const CFloatDayItem& b, int64_t key) { return b.m_nTime < key; });
        if (first != bars.begin()) m_fRefPrice1 = (first - 1)->m_fClose;
    }
    m_nItemCount = int32_t(records.size() / kIntradayRecord);
    if (m_pOwner) m_pOwner->ResetSeries();
    if (m_items.size() < records.size()) Reserve();
    if (!records.empty()) std::memcpy(m_items.data(), records.data(), records.size());
    ItemsChanged(0);
    m_nBegin = 0;
    m_nEnd = m_nItemCount;
    m_nFirstLoad = 1;

    std::shared_ptr<IChartOverlay> overlay = m_pOwner ? m_pOwner->GetChartOverlay() : nullptr;
    if (overlay) {
        overlay->SetEndIndex(m_nItemCount);
        uint16_t mode = 0;
        if (m_pOwner->GetDrawToolMode(mode) && mode != 2 && mode != 3) overlay->RelayoutKeepCursor();
        overlay->CalcIndicators(m_nBegin, m_nEnd);
        overlay->RecalcPanes();
    }
    if (m_pOwner) m_pOwner->Repaint(false);
}
