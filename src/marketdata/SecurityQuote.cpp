/*
 * Builds one security's price, previous close and last-trade volume without a request. It reads
 * the quote block under the record's lock, then prefers the day series if the pool lists one.
 */
#include "marketdata/SecurityQuote.h"

#include <memory>
#include <mutex>

#include "marketdata/DataCenter.h"
#include "marketdata/DayData.h"
#include "marketdata/Security.h"

namespace {
constexpr int16_t kFieldLastVolume = 1009;  // 现手
constexpr int16_t kDayPeriod = 1;
}  // namespace

int64_t SecurityQuote::ChangeHundredths() const {
    if (!HasChange()) return 0;
    // For example, price 1050 and previous close 1000 give 5000 thousandths, which rounds to 500
    // hundredths (5.00%). A diff of -1235 gives (-1240)/10 = -124.
    const int64_t diff = (price - previousClose) * 100000 / previousClose;  // thousandths of a percent
    return diff >= 0 ? (diff + 5) / 10 : (diff - 5) / 10;
}

SecurityQuote ReadSecurityQuote(const CSecurity& security) {
    SecurityQuote quote;
    {
        std::lock_guard lock(security.GetLock());
        const IndValueArray& values = security.GetValues();
        quote.price = int32_t(values.GetBlobU32(kQuoteReplyBlock, 2));
        quote.previousClose = int32_t(values.GetBlobU32(kQuoteReplyBlock, 1));
        const int64_t volume = values.GetValue(kFieldLastVolume);
        quote.lastVolume = volume > 0 ? security.VolumeToHands(volume) : 0;
    }
    // A missing price also clears the previous close, so HasChange stays false.
    if (quote.price <= 0) quote.price = quote.previousClose = 0;
    // Outside the record's lock: the series has a lock of its own.
    std::shared_ptr<CDayData> series =
        GetDataCenter()->GetPool().FindListed(CDayData::kDayType, security.GetCode(), kDayPeriod);
    if (!series) return quote;
    CDayData::ReadView view = series->Read();
    const auto& bars = view.RawBars();
    const size_t n = bars.size();
    // An empty series, or a newest bar without a close, leaves the quote-block figures in place.
    if (n == 0 || bars[n - 1].m_nClose <= 0) return quote;
    quote.price = bars[n - 1].m_nClose;
    quote.previousClose = n >= 2 && bars[n - 2].m_nClose > 0 ? bars[n - 2].m_nClose : 0;
    return quote;
}
