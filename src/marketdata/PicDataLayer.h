#pragma once
// The binding between one chart window and one K-line series. The layer borrows the
// series from the pool, subscribes to it, copies the bars the chart shows into a flat
// item buffer and answers the chart's questions about them by index. It also owns the
// chart's horizontal zoom, because a wider view may need older bars from the server.
//
// Threads: series replies complete on the network thread and call NotifyOwner, which
// posts UM_DATA_NOTIFY to the owner window (or calls the owner directly when already on
// the UI thread); the owner's handler calls OnDataNotify. So the item buffer is only
// ever touched on the UI thread, and the series is read under its own lock.
//
// The chart window and its overlay live above market data; the layer reaches them only
// through the two small interfaces below, which the chart implements.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/IndSecuCode.h"
#include "foundation/WriteHistory.h"
#include "marketdata/Concealment.h"
#include "marketdata/DayItem.h"

class CDayData;
class CDayDataAccess;
class CSecurity;

// Posted to a chart window when its series changed (wParam 0, lParam 0).
inline constexpr uint32_t UM_LAYER_DATA_NOTIFY = 0x8067;

// The visible range of a chart and the work the layer asks of it. Start and end are item
// indexes (end one past the last visible bar); the visible count is 100 on a new chart.
class IChartOverlay {
public:
    // The bars a chart shows before anyone zooms it.
    static constexpr int32_t kDefaultVisibleCount = 100;

    virtual ~IChartOverlay() = default;
    virtual int32_t GetStartIndex() const = 0;
    virtual void SetStartIndex(int32_t index) = 0;
    virtual int32_t GetEndIndex() const = 0;
    virtual void SetEndIndex(int32_t index) = 0;
    virtual int32_t GetVisibleCount() const = 0;
    virtual void SetVisibleCount(int32_t count) = 0;
    // Recomputes start/end from the visible count and the widths.
    virtual void Layout() = 0;
    // Lays the chart out again after new data, the cursor staying on its bar.
    virtual void RelayoutKeepCursor() = 0;
    virtual void RecalcPanes() = 0;
    // Indicators over [begin, end); true when any result changed.
    virtual bool CalcIndicators(int32_t begin, int32_t end) = 0;
    // The chart's x <-> item index mapping (client coordinates).
    virtual int32_t IndexAtX(int x) const = 0;
    virtual int XOfIndex(int32_t index) const = 0;
};

// The chart window that owns a layer. Called on the UI thread only.
class IPicDataOwner {
public:
    virtual ~IPicDataOwner() = default;
    // The window UM_LAYER_DATA_NOTIFY is posted to (opaque here).
    virtual void* GetWindowHandle() const = 0;
    // Empty when the window has no chart overlay.
    virtual std::shared_ptr<IChartOverlay> GetChartOverlay() = 0;
    // False when the window has no drawing-tool overlay; else its mode.
    virtual bool GetDrawToolMode(uint16_t& mode) = 0;
    // Reserves the layer's items (PicDataLayer::Reserve) and sizes the indicator results.
    virtual void ResetSeries() = 0;
    // The window's data-notification slot; it calls PicDataLayer::OnDataNotify.
    virtual void OnDataNotify(uint64_t wParam, int64_t lParam) = 0;
    // Re-reads the hover tip at the cursor.
    virtual void RefreshTipAtCursor() = 0;
    // Invalidates the whole window (erasing); paints at once when updateNow.
    virtual void Repaint(bool updateNow) = 0;
    // Shows one day's intraday picture in the current-picture dialog (date 0: today).
    virtual void ShowIntradayPicture(const CIndSecuCode& code, uint32_t date,
                                     const CFloatDayItem& bar, double referencePrice) = 0;
};

// How a layer reaches the window system without depending on it: the application
// installs a poster and names its UI thread at start-up. Without a poster (tests that do
// not install one) a notification off the UI thread is dropped.
struct DataLayerHooks {
    std::function<void(void* window, uint32_t msg, uint64_t wParam, int64_t lParam)> post;
    std::thread::id uiThread;
};
void SetDataLayerHooks(DataLayerHooks hooks);

// What the chart calls an ex-rights mode: 1 "上除权" (prices after each event carried to the
// scale before it), 2 "下除权" (prices before each event carried to the scale after it), any
// other "不除权".
const char* AdjustModeName(uint8_t mode);

class PicDataLayer {
public:
    // Data types of the layer.
    static constexpr int16_t kIntraday = 2;
    static constexpr int16_t kMinute = 3;
    static constexpr int16_t kDay = 4;
    static constexpr int16_t kHistoryIntraday = 5;
    static constexpr int16_t kTicks = 13;

    // Records of the item buffer by data type.
    static constexpr int kIntradayRecord = 61;
    static constexpr int kHistoryIntradayRecord = 28;
    static constexpr int kTickRecord = 40;
    static constexpr int kBarRecord = 124;

    static constexpr int32_t kSpareRecords = 100;
    // An intraday line and a history day are cut from the 1-minute series. A trading day has
    // 240 minutes; the bound keeps a malformed series (duplicate keys from another
    // granularity, say) from growing one day's records without end.
    static constexpr int16_t kMinuteSourcePeriod = 1;
    static constexpr size_t kMaxMinutesOfDay = 24 * 60;

    explicit PicDataLayer(IPicDataOwner* owner);

    // --- virtual slots, in their fixed order ---
    // Gives the series back when it is still held (its callback points at this layer).
    virtual ~PicDataLayer();
    virtual void SetPeriod(int16_t dataType, int16_t period) {}
    virtual void RequestData();
    virtual void Detach();
    // Holds series from now on, giving back the one held before when it is another.
    void AttachSeries(std::shared_ptr<CDayData> series);
    virtual void OnDataChanged(bool zoomIn, int steps);
    virtual void OnDataNotify(uint64_t code1, int64_t code2);
    virtual uint32_t GetCurrentYear();
    // Copies the series' bars for [first, last) into the items; view is the series read
    // under the lock the notification holds. The two trailing arguments are unused.
    virtual void LoadItems(const CDayDataAccess& view, int32_t first, int32_t last, int, int);
    virtual int32_t GetStartIndex();
    virtual void Reset();
    virtual void RefreshData();
    // The chart now starts at item `start`. When that lies before the first loaded bar,
    // the bars in front are asked for (RefreshData), a screen more than is shown so that
    // scrolling on does not ask bar by bar; a count already asked on this connection is
    // not asked again.
    virtual void OnVisibleStart(int32_t start);
    // Fits the overlay's visible count to the item count (see m_nNarrowedFrom), at a first
    // load or when the layer narrowed it before; true when it changed.
    bool FitVisibleCount(IChartOverlay& overlay, bool firstLoad);

    bool IsIntraday() const { return m_nDataType == kIntraday || m_nDataType == kHistoryIntraday; }
    // The widest a chart of `bars` bars zooms out to: a tenth more slots than bars.
    static int32_t ZoomOutLimit(int32_t bars) { return int32_t(int64_t(bars) * 11 / 10); }
    // Frees the items and allocates item count + 100 zeroed records of the type's size.
    void Reserve();
    // Records of up to atOnce new bytes are taken at once, more in steps of step bytes (see
    // GrowItemsInSteps; 1 MB and 512 KB).
    void SetItemsGrowth(size_t atOnce, size_t step) {
        m_nItemsAtOnce = atOnce;
        m_nItemsStep = std::max<size_t>(step, 1);
    }

    // Accessors by item index; 0 for an index outside [begin, end) or without items.
    double GetOpen(int32_t i) const;
    double GetHigh(int32_t i) const;
    double GetLow(int32_t i) const;
    double GetClose(int32_t i) const;
    double GetVolume(int32_t i) const;
    double GetAvgPrice(int32_t i) const;
    double GetTime(int32_t i) const;
    int64_t GetTimeAtX(int x);
    // The x of the first loaded item not before time; index -1 and 0 when there is none.
    int TimeToX(int64_t time, int32_t& index);

    // Least-squares channel of the closes of first..last (drawing tools).
    bool CalcRegressionChannel(int32_t last, int32_t first, double& lineStart, double& lineEnd,
                               double& maxAbove, double& maxBelow, int32_t& highestIndex,
                               int32_t& lowestIndex) const;
    // Day bars only: shows bar i's intraday picture through the owner.
    bool ShowIntradayPopup(int32_t i);

    // --- intraday (data type 2) ---
    // The server has no intraday request of its own: the intraday line of a chart is the
    // newest session day of the security's 1-minute series, which the layer borrows (as the
    // 1-minute chart does, sharing its cache) and turns into 61-byte intraday records: the
    // time yymmddhhmm, the minute's close as the price, the day's running volume-weighted
    // average, the minute's volume and amount.
    static std::vector<uint8_t> BuildIntradayRecords(const CFloatDayItem* bars, size_t count,
                                                     uint32_t date);
    // The newest day (yyyymmdd) of ascending minute bars that is not after `today`; 0 when
    // there is none.
    static uint32_t LatestSessionDay(const CFloatDayItem* bars, size_t count, uint32_t today);
    // The day the intraday records are of (0 before any came).
    uint32_t GetIntradayDay() const { return m_nIntradayDay; }
    // The chart has been answered and there is nothing to show: an intraday chart whose
    // minute series holds no session day (a security without minute data). A chart
    // waiting for its first answer, or offline, is not answered.
    virtual bool IsAnsweredEmpty() const;
    // The series callback (any thread); code goes to the owner as lParam.
    void NotifyOwner(int64_t code = 0);

    // --- state ---
    int16_t GetDataType() const { return m_nDataType; }
    int16_t GetPeriod() const { return m_nPeriod; }
    void SetDataType(int16_t dataType, int16_t period) {
        m_nDataType = dataType;
        m_nPeriod = period;
    }
    uint8_t GetAdjustMode() const { return m_nAdjustMode; }
    void SetAdjustMode(uint8_t mode) { m_nAdjustMode = mode; }
    const CIndSecuCode& GetCode() const { return m_code; }
    void SetCode(const CIndSecuCode& code) { m_code = code; }
    int32_t GetItemCount() const { return m_nItemCount; }
    int32_t GetCapacity() const { return m_nCapacity; }
    int32_t GetBegin() const { return m_nBegin; }
    int32_t GetEnd() const { return m_nEnd; }
    double GetPriceStep() const { return m_fPriceStep; }
    double GetReferencePrice1() const { return m_fRefPrice1; }
    double GetReferencePrice2() const { return m_fRefPrice2; }
    bool IsFirstLoadDone() const { return m_nFirstLoad != 0; }
    const std::shared_ptr<CDayData>& GetSeries() const { return m_pSeries; }
    CSecurity* GetSecurity() const { return m_pSecurity; }
    IPicDataOwner* GetOwner() const { return m_pOwner; }
    // What the windows drawing from this layer must not show of its security and bars (a
    // training session's hidden dates and name); nothing for an ordinary chart.
    virtual Concealment GetConcealment() const { return {}; }
    int RecordSize() const;
    // The item buffer (records of RecordSize bytes from item 0), null when empty; what the
    // formula engine computes over.
    const void* GetRecords() const { return m_items.empty() ? nullptr : m_items.data(); }
    // The 124-byte bar records of items [0, GetEnd()) in one block, for loops over many bars;
    // null when the items are other records or the buffer falls short of them.
    const uint8_t* GetBarRecords() const;
    // Every write to the item buffer counts one revision. A reader that computed over the
    // items at one revision asks later which leading items are still as they were: items
    // [0, UnchangedItemsSince(revision)) are (INT32_MAX: every item; 0 when not known).
    uint64_t GetItemsRevision() const { return m_itemsHistory.Revision(); }
    int32_t UnchangedItemsSince(uint64_t revision) const { return m_itemsHistory.UnchangedSince(revision); }
    // The same for a reader that knows the items only by what they were (GetItemsStamp at
    // `revision`): 0 unless this layer's items had that stamp at that revision.
    int32_t UnchangedItemsSince(uint64_t revision, uint64_t stamp) const {
        return m_itemsHistory.UnchangedSince(revision, stamp);
    }
    // Changes with every write to the item buffer, and no two buffers (of this layer or any
    // other, at any time) share one: what a reader keeps a result under until the items
    // change.
    uint64_t GetItemsStamp() const { return m_itemsHistory.Stamp(); }

protected:
    // Every writer of the item buffer says so: items from `first` on may have changed.
    void ItemsChanged(int32_t first);
    // Finds the layer's security and takes its price step and reference prices from its
    // quote values (left as they were while the divisor is unknown). False without one.
    bool TakeQuoteValues();
    // The record of item i, or null when i is outside the loaded range or the buffer.
    const uint8_t* Record(int32_t i) const;
    // A price of item i: the f64 at barOffset of a 124-byte bar, the single price of the
    // smaller records.
    double BarField(int32_t i, size_t barOffset) const;
    // Bar i of a 124-byte buffer, copied out (the records are packed).
    bool Bar(int32_t i, CFloatDayItem& bar) const;
    // The year list and item count of a minute request for the current year.
    std::vector<uint32_t> MinuteYears(uint32_t year) const;
    void SendRequests();
    // Whether the last request was sent on the present connection (offline: true, there
    // is nothing to ask). A request sent offline or on an earlier connection was never
    // answered: the disconnect dropped its reply.
    bool AskedOnThisLink() const;
    // A long series needs megabytes of records the buffer never held (a year of minute bars:
    // 8 MB), which the system hands over page by page as they are first written, tens of
    // milliseconds in all: the room is then made a step at a time, each step a notification
    // of its own posted to the window, and the bars are taken once it is all there. True
    // when a step was made and the notification is to end there.
    bool GrowItemsInSteps();

    std::vector<uint8_t> m_items;
    // How much of m_items' storage has been written since it was allocated (at m_pWritten).
    size_t m_nWrittenBytes = 0;
    const uint8_t* m_pWritten = nullptr;
    size_t m_nItemsAtOnce = size_t(1) << 20;
    size_t m_nItemsStep = size_t(512) << 10;
    int32_t m_nItemCount = 0;
    int32_t m_nCapacity = 0;
    int32_t m_nBegin = 0;
    int32_t m_nEnd = 0;
    int16_t m_nDataType = kIntraday;
    int16_t m_nPeriod = 0;
    uint8_t m_nAdjustMode = 2;
    double m_fPriceStep = 0;
    double m_fRefPrice1 = 0;
    double m_fRefPrice2 = 0;
    int32_t m_nFirstLoad = 0;
    // What the last request asked for, and on which connection when it went out online.
    int32_t m_nAskedBars = 0;
    bool m_bAskedOnline = false;
    uint64_t m_nAskedEpoch = 0;
    // Bars asked for beyond the visible start while scrolling.
    int32_t m_nAhead = 0;
    // The zoom a chart takes over from another security or period stays, and shows as
    // many bars as the new one has up to it: a count wider than zooming out reaches over
    // these bars is narrowed to that widest zoom (5,000 day slots kept for 1,100 weeks drew
    // them in a fifth of the plot), never below a fresh chart's, and the trader's count comes
    // back as the bars arrive (a series fresh from the server has none at its first
    // notification) or on the next security or period that has them. The count before the
    // narrowing and the count narrowed to (0: not narrowed).
    int32_t m_nNarrowedFrom = 0;
    int32_t m_nNarrowedTo = 0;
    // Intraday: the year of minutes asked for, the day shown, and whether an answer that
    // came while connected left nothing to show.
    uint32_t m_nIntradayYear = 0;
    // The data type the held series was last asked for (0: not yet).
    int16_t m_nSentType = 0;
    uint32_t m_nIntradayDay = 0;
    bool m_bIntradayEmpty = false;
    IPicDataOwner* m_pOwner;
    std::shared_ptr<CDayData> m_pSeries;
    CIndSecuCode m_code;
    CSecurity* m_pSecurity = nullptr;

private:
    void OnIntradayNotify();
    // Where a load of n items takes its bars: the newest `count` chart bars of the series
    // (those of the chart's year for minute bars), from `bars` on.
    struct LoadSource {
        const CFloatDayItem* bars = nullptr;
        int32_t count = 0;
    };
    LoadSource SourceOf(const CDayDataAccess& view, int32_t n);
    // Brings the loaded items [begin, m_nEnd) to what a load of [begin, end) writes, writing
    // from the first item that differs; that item, INT32_MAX when none did.
    int32_t UpdateItems(const CDayDataAccess& view, int32_t begin, int32_t end);
    // What the bar items were last loaded whole for (nothing once reserved or reset).
    struct LoadedAs {
        CIndSecuCode code{-1, ""};
        int16_t type = 0, period = 0;
        uint8_t adjustMode = 0;
        uint32_t year = 0;
        bool operator==(const LoadedAs& o) const {
            return code == o.code && type == o.type && period == o.period &&
                   adjustMode == o.adjustMode && year == o.year;
        }
    };
    LoadedAs m_loadedAs;

    // The writes to the item buffer (the items as they are at first count as one).
    CWriteHistory m_itemsHistory = [] {
        CWriteHistory h;
        h.Written(0);
        return h;
    }();
};
