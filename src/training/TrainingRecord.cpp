/*
 * Keeps the account of one training session: cash, frozen short-sale cash, a long book and a short
 * book, the trade list and the asset curve by date. Every buy, sell, short sale and cover goes
 * through PlaceOrder, which checks price, cash or closable shares, then moves money and shares and
 * appends a trade entry. Bar by bar, SettleBar records the asset value and fires the stop-loss or
 * take-profit orders. Cash dividends, bonus shares and rights issues are applied to the books.
 * GetCloseTradeStats reads the trade list back.
 */
#include "training/TrainingRecord.h"

#include <algorithm>
#include <cmath>

#include "foundation/DateTime.h"
#include "marketdata/Security.h"
#include "training/RecordText.h"

namespace {

constexpr double kCashTolerance = 0.01;  // a shortfall up to one cent is accepted
// Threshold for treating a stop level, frozen cash or an average cost as zero.
constexpr double kEpsilon = 0.000001;

// An order's datetime is a date times 10000 plus hhmm: 202403151030 gives date 20240315 and time
// 1030.
int32_t OrderDate(int64_t datetime) {
    return static_cast<int32_t>(datetime / 10000);
}
int32_t OrderTime(int64_t datetime) {
    return static_cast<int32_t>(datetime % 10000);
}

// One order as the trade list shows it, with the book's average cost after the order;
// what a closing order earned the caller adds.
TradeDetailItem MakeTrade(int8_t opdir, int8_t bsdir, int64_t datetime, double price, int32_t vol,
                          double fee, const CFullPositon& book, const std::string& comment) {
    TradeDetailItem item;
    item.TradeDate = OrderDate(datetime);
    item.TradeTime = OrderTime(datetime);
    item.opdir = opdir;
    item.bsdir = bsdir;
    item.TradePrice = price;
    // The cost shown is the book's average cost as it stands after the order was applied.
    item.cost = book.aveCost;
    item.vol = vol;
    item.Turnover = vol * price;
    item.comment = comment;
    item.commit = fee;
    return item;
}

// A closing order's result; "praise" marks a gain.
void SetResult(TradeDetailItem& item, double gainLoss, double percent) {
    item.GainLoss = gainLoss;
    item.GLPercent = percent;
    // A zero result counts as a loss (-1), not a gain.
    item.praise = gainLoss > 0 ? 1 : -1;
}

// A bar without trades (close 0) or a damaged price must not trade: shares for nothing,
// or a NaN that would stay in the account and its file for good.
bool IsTradablePrice(double price) {
    return price > 0 && std::isfinite(price);
}

int32_t TruncShares(double shares) {
    // The negated test also sends NaN to 0; values at or above INT32_MAX are capped rather than
    // wrapped.
    if (!(shares > 0)) return 0;
    if (shares >= 2147483647.0) return 2147483647;
    return static_cast<int32_t>(shares);
}

}  // namespace

CTrainingRecord::CTrainingRecord()
    : PutPos(std::make_shared<CFullPositon>()), CallPos(std::make_shared<CFullPositon>()) {}

CTrainingRecord::CTrainingRecord(CSecurity* security_, const CIndSecuCode& code_, int32_t t0,
                                 int32_t canPut, int32_t hideDate_, int32_t hideName_,
                                 int32_t trainPeriodType, double capital, const std::string& name_,
                                 double commitRate)
    : leftCapital(capital),
      InitCapital(capital),
      T0(t0),
      CanPut(canPut),
      security(security_),
      code(code_),
      name(name_),
      commitrate(commitRate),
      hideDate(hideDate_),
      hideName(hideName_),
      TrainPeriodType(trainPeriodType),
      PutPos(std::make_shared<CFullPositon>()),
      CallPos(std::make_shared<CFullPositon>()) {
    // The record is stamped with the current China time when created.
    const ChinaDateTime now = ChinaNow();
    TrainingDate = static_cast<int32_t>(now.date);
    TrainingTime = static_cast<int32_t>(now.time);
}

// The four order operations differ in the book they work on (long or short) and whether
// the order opens or closes a position; the checks, the refusals and the trade list
// entry go one way for all of them.
bool CTrainingRecord::PlaceOrder(OrderKind kind, int32_t vol, int64_t datetime, std::string& msg,
                                 bool addTrade, const std::string& comment, double price) {
    const bool isLong = kind == OrderKind::Buy || kind == OrderKind::Sell;
    const bool opens = kind == OrderKind::Buy || kind == OrderKind::ShortSell;
    // Buy and Sell work on CallPos, ShortSell and CoverShort on PutPos.
    CFullPositon& book = isLong ? *CallPos : *PutPos;
    // The order dialog passes 0 when the user entered no hands or can afford none: no
    // order, and nothing to say about it.
    if (vol <= 0) return false;
    if (!IsTradablePrice(price)) {
        msg = kRefusedPrice;
        return false;
    }
    const int32_t date = OrderDate(datetime);
    // Example: 100 shares at 10 with commitrate 0.0003 give amount 1000 and fee 0.3; opening needs
    // 1000.29 or less of cash not frozen.
    const double amount = vol * price;
    const double fee = amount * commitrate;
    if (opens) {
        if (amount + fee - kCashTolerance > leftCapital - FrozenCapital) {
            msg = isLong ? "资金不够" : "剩余资金不够融券!!";
            return false;
        }
        if (!book.CanAddShares(vol, date)) {
            msg = kRefusedBookFull;
            return false;
        }
    } else if (book.GetClosableVolume(date, T0 != 0) < vol) {
        msg = ClosableRefusal(isLong);
        return false;
    }

    const int8_t opdir = isLong ? 1 : -1;
    if (opens) {
        book.AddShares(vol, date, amount);
        if (isLong) {
            leftCapital -= amount + fee;
        } else {
            // A short sale freezes its whole proceeds and pays only the fee from free cash.
            FrozenCapital += amount;
            leftCapital -= fee;
        }
        if (addTrade) trades.push_back(MakeTrade(opdir, 1, datetime, price, vol, fee, book, comment));
        return true;
    }

    book.RemoveShares(vol);
    // avehl is the per-share dividend booked on the position, so div is what the closed shares
    // received (long) or owe (short).
    const double div = vol * book.avehl;
    TradeDetailItem item = MakeTrade(opdir, -1, datetime, price, vol, fee, book, comment);
    if (isLong) {
        const double net = amount - fee;
        leftCapital += net;
        // The basis includes the buy-side fee at the same rate, so a round trip at the same price
        // shows a loss of both fees.
        const double basis = book.aveCost * vol * (1 + commitrate);
        // Shares that cost nothing have no return to speak of.
        SetResult(item, net - basis + div, basis > 0 ? (div + net) / basis - 1 : 0);
    } else {
        const double basis = book.aveCost * vol;
        // Example: shorted at average 10, covered 100 at 9, fee 0.27, no dividend: cash rises by
        // 99.73 and 1000 is released from FrozenCapital.
        leftCapital += (book.aveCost - price) * vol - fee - div;
        FrozenCapital -= basis;
        if (book.IsEmpty()) {
            // With no short shares left nothing stays frozen. What the averages left over
            // (rounding, bonus shares cut to whole shares) is the account's own cash.
            leftCapital += FrozenCapital;
            FrozenCapital = 0;
        } else if (FrozenCapital < 0) {
            FrozenCapital = 0;
        }
        const double proceeds = (1 - commitrate) * basis;
        SetResult(item, proceeds - amount - fee - div,
                  proceeds > 0 ? 1 - (div + amount + fee) / proceeds : 0);
    }
    trades.push_back(std::move(item));
    // An emptied book drops its averages so the next position starts from zero.
    if (book.IsEmpty()) {
        book.aveCost = 0;
        book.avehl = 0;
    }
    return true;
}

bool CTrainingRecord::Buy(int32_t vol, int64_t datetime, std::string& msg, bool addTrade,
                          const std::string& comment, double price) {
    return PlaceOrder(OrderKind::Buy, vol, datetime, msg, addTrade, comment, price);
}

bool CTrainingRecord::Sell(int32_t vol, int64_t datetime, std::string& msg,
                           const std::string& comment, double price) {
    // Closing orders always write a trade entry; only Buy lets the caller suppress it.
    return PlaceOrder(OrderKind::Sell, vol, datetime, msg, true, comment, price);
}

bool CTrainingRecord::ShortSell(int32_t vol, int64_t datetime, std::string& msg,
                                const std::string& comment, double price) {
    return PlaceOrder(OrderKind::ShortSell, vol, datetime, msg, true, comment, price);
}

bool CTrainingRecord::CoverShort(int32_t vol, int64_t datetime, std::string& msg,
                                 const std::string& comment, double price) {
    return PlaceOrder(OrderKind::CoverShort, vol, datetime, msg, true, comment, price);
}

int32_t CTrainingRecord::GetPositionVolume(bool isLong) const {
    return isLong ? CallPos->GetVolume() : PutPos->GetVolume();
}

int32_t CTrainingRecord::GetClosableVolume(bool isLong) const {
    // Closability is judged at the current quote's date with the session's T0 setting.
    return (isLong ? CallPos : PutPos)->GetClosableVolume(QuoteOrderDate(), T0 != 0);
}

const char* CTrainingRecord::ClosableRefusal(bool isLong) const {
    if (isLong)
        return T0 ? "仓位不够!您当前正在进行T+0交易,根据全部多单信息设置仓位"
                  : "仓位不够!您当前正在进行T+1交易,根据截止到昨天的多单信息设置仓位";
    return T0 ? "仓位不够您当前正在进行T+0交易,根据全部空单信息设置仓位"
              : "仓位不够您当前正在进行T+1交易,根据截止到昨天的空单信息设置仓位";
}

int32_t CTrainingRecord::GetMaxBuyVolume(double price_) const {
    if (price_ <= 0) return 0;
    // Divides by 1 + commitrate so the fee fits too: 100000 free cash at price 10 with rate 0.0003
    // gives 9997 shares.
    return TruncShares((leftCapital - FrozenCapital) / (1 + commitrate) / price_);
}

void CTrainingRecord::UpdateAsset(uint32_t date, double price_) {
    // Net worth: long shares at market, plus cash and frozen cash, minus what buying back the
    // short shares would cost.
    const double asset =
        CallPos->GetVolume() * price_ + leftCapital + FrozenCapital - PutPos->GetVolume() * price_;
    // Points stay sorted by date; a second update on the same date overwrites that point instead
    // of adding one.
    auto it = std::lower_bound(assets.begin(), assets.end(), date,
                               [](const AssetPoint& p, uint32_t d) { return p.date < d; });
    if (it != assets.end() && it->date == date)
        it->asset = asset;
    else
        assets.insert(it, AssetPoint{date, asset});
}

void CTrainingRecord::AddStartAssetPoint() {
    // Appends without a search, so it keeps the curve sorted only when called before any
    // later-dated point exists.
    assets.push_back(AssetPoint{static_cast<uint32_t>(StartDate), InitCapital});
}

int32_t CTrainingRecord::QuoteOrderDate() const {
    // With dataType 3 quoteTime carries hhmm and is cut to its date; otherwise it already is a
    // date.
    return static_cast<int32_t>(dataType == 3 ? quoteTime / 10000 : quoteTime);
}

int64_t CTrainingRecord::QuoteOrderDateTime() const {
    // A day bar's time is yyyymmdd; a time from a damaged file must not overflow.
    if (dataType != 4) return quoteTime;
    return static_cast<int64_t>(static_cast<uint64_t>(quoteTime) * 10000u);
}

bool CTrainingRecord::CheckStopProfitLoss(bool isProfit) {
    const double level = isProfit ? zy : zs;
    // A level of zero means that stop is off.
    if (level >= -kEpsilon && level <= kEpsilon) return false;
    if (!IsTradablePrice(price)) return false;

    const int32_t longShares = CallPos->GetVolume();
    const int32_t shortShares = PutPos->GetVolume();
    if (int64_t{longShares} + shortShares == 0) return false;
    const double p = price;
    // A short's return is measured against the frozen cash, a long's against its average cost.
    const double shortReturn =
        FrozenCapital > kEpsilon ? (FrozenCapital - shortShares * p) / FrozenCapital : 0;
    const double c = CallPos->aveCost;
    const double longReturn = c > kEpsilon ? (p - c) / c : 0;
    // The combined return weights each side by its share count: 100 long shares bought at 10 now
    // at 11 give 0.1, which fires a take-profit set to 0.08.
    const double r = (shortReturn * shortShares + longReturn * longShares) /
                     (static_cast<double>(shortShares) + longShares);
    // The loss stop fires when the return falls below minus zs, so zs is held as a positive
    // fraction.
    if (isProfit ? !(r > zy) : !(r < -zs)) return false;

    const int32_t date = QuoteOrderDate();
    const int64_t datetime = QuoteOrderDateTime();
    const int32_t closableLong = CallPos->GetClosableVolume(date, T0 != 0);
    const int32_t closableShort = PutPos->GetClosableVolume(date, T0 != 0);
    // A stop protects short positions as well as long ones.
    if (closableLong == 0 && closableShort == 0) return false;

    const std::string comment = FormatFixed(level * 100, 2) + (isProfit ? "% 止盈" : "% 止损");
    std::string msg;
    // Shorts are covered before longs are sold, both at the current price with a comment naming
    // the level.
    if (closableShort > 0) CoverShort(closableShort, datetime, msg, comment, p);
    if (closableLong > 0) Sell(closableLong, datetime, msg, comment, p);
    // True means the stop fired and closing orders were sent; the orders' own results are not
    // checked.
    return true;
}

bool CTrainingRecord::SettleBar(uint32_t date) {
    UpdateAsset(date, price);
    // The loss stop is tried first; when it places orders the profit stop is not checked.
    const bool ordered = CheckStopProfitLoss(false) || CheckStopProfitLoss(true);
    // The asset point is written again so that day's value reflects the trades just made.
    if (ordered) UpdateAsset(date, price);
    return ordered;
}

void CTrainingRecord::ApplyCashDividend(int32_t date, double dividend) {
    if (!std::isfinite(dividend)) return;
    const int32_t longShares = CallPos->GetVolume();
    if (longShares > 0) {
        // Dates are yyyymmdd, so subtracting 10000 gives the same day a year earlier, and date /
        // 100 * 100 gives the month's start (20240315 to 20240300).
        const int32_t yearAgo = date - 10000;
        const int32_t monthStart = date / 100 * 100;
        double credited = 0;
        for (const PositionHolding& h : CallPos->holdings) {
            // Holdings older than a year receive the full dividend, those dated this month 0.8 of
            // it, the rest 0.9.
            if (h.date < yearAgo)
                credited += h.pos * dividend;
            else if (h.date >= monthStart)
                credited += h.pos * dividend * 0.8;
            else
                credited += h.pos * dividend * 0.9;
        }
        leftCapital += credited;
        // The gain of a later sale counts the dividend the account really received.
        CallPos->avehl += credited / longShares;
    }
    // A short position owes the full dividend per share, settled when it is covered.
    if (PutPos->GetVolume() != 0) PutPos->avehl += dividend;
}

namespace {

// Bonus shares follow the shares they were granted on, so their holding date (T+1, the
// dividend brackets) is that of the original shares. Cutting to whole shares is settled
// on the newest holding, which keeps the book's total at trunc(N + N × bonus).
void AddBonusShares(CFullPositon& book, double bonus) {
    const int32_t shares = book.GetVolume();
    // Example: holdings of 15 and 15 with bonus 0.1 give a total of trunc(33) - 30 = 3 but one
    // share per holding, 2, so the newest holding takes the remaining one and ends at 17.
    const int64_t total = TruncShares(shares + shares * bonus) - static_cast<int64_t>(shares);
    int64_t given = 0;
    for (PositionHolding& h : book.holdings) {
        const int64_t part = TruncShares(h.pos + h.pos * bonus) - static_cast<int64_t>(h.pos);
        h.pos = static_cast<int32_t>(h.pos + part);
        given += part;
    }
    if (!book.holdings.empty()) {
        PositionHolding& newest = book.holdings.back();
        newest.pos = static_cast<int32_t>(
            std::clamp<int64_t>(newest.pos + total - given, INT32_MIN, INT32_MAX));
    }
    // Averages are spread over the enlarged share count so the position's total cost stays the
    // same.
    book.aveCost /= 1 + bonus;
    book.avehl /= 1 + bonus;
}

}  // namespace

void CTrainingRecord::ApplyShareBonus(double bonus) {
    // Bonus must exceed -1 so that 1 + bonus, the divisor of the averages, stays positive.
    if (!(bonus > -1.0) || !std::isfinite(bonus)) return;
    if (CallPos->GetVolume() > 0) AddBonusShares(*CallPos, bonus);
    if (PutPos->GetVolume() != 0) AddBonusShares(*PutPos, bonus);
}

bool CTrainingRecord::BuyRightsIssue(int32_t date, std::string& msg, double sharesPerShare,
                                     double price_) {
    const int32_t held = CallPos->GetVolume();
    if (held == 0) return true;
    // Example: 1000 shares held with 0.3 rights per share buy 300 at the rights price.
    const int32_t vol = TruncShares(held * sharesPerShare);
    if (vol == 0) return true;
    // Bought at time 0000 of the event date and left out of the trade list; the usual cash check
    // can refuse it and fill msg.
    return Buy(vol, static_cast<int64_t>(date) * 10000, msg, false, std::string(), price_);
}

const char* CTrainingRecord::GetStatusText() const {
    switch (TrainStatus) {
        case kTrainStatusStart:
            return "开始";
        case kTrainStatusRunning:
            return "进行中";
        case kTrainStatusEnded:
            return "已结束";
        default:
            return "";
    }
}

Concealment CTrainingRecord::Concealed() const {
    const bool running = TrainStatus != kTrainStatusEnded;
    // Date and name stay hidden while the session has not ended, each only if the session asked
    // for it.
    return {running && hideDate != 0, running && hideName != 0};
}

bool CTrainingRecord::PricesHaveThreeDecimals() const {
    const int32_t kept = KeptPriceDecimals();
    // Decimals from a bound security or the stored count win; the code itself is consulted only
    // when neither gives 2 or 3.
    return kept != 0 ? kept == 3 : HasThreeDecimals(code);
}

int32_t CTrainingRecord::KeptPriceDecimals() const {
    if (security) return security->GetThreeDecimals() ? 3 : 2;
    return priceDecimals == 2 || priceDecimals == 3 ? priceDecimals : 0;
}

void CTrainingRecord::GetCloseTradeStats(CloseTradeStats& stats) const {
    bool anyWin = false;
    bool anyLoss = false;
    for (const TradeDetailItem& item : trades) {
        // Only closing orders (bsdir -1) count; a zero result is counted as a loss.
        if (item.bsdir != -1) continue;
        // Counts and extremes add to what the caller's stats already holds.
        ++stats.count;
        if (item.GainLoss > 0) {
            ++stats.winCount;
            if (!anyWin || item.GainLoss > stats.maxGain) {
                anyWin = true;
                stats.maxGain = item.GainLoss;
                stats.maxGainPercent = item.GLPercent;
            }
        } else {
            ++stats.lossCount;
            if (!anyLoss || item.GainLoss < stats.maxLoss) {
                anyLoss = true;
                stats.maxLoss = item.GainLoss;
                stats.maxLossPercent = item.GLPercent;
            }
        }
    }
    // Percentages are stored as fractions in the trades and turned into percent only here.
    stats.maxGainPercent *= 100;
    stats.maxLossPercent *= 100;
}
