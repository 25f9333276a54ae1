#include "training/TrainingOrder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "training/RecordText.h"
#include "training/TrainingRecord.h"

namespace {
constexpr const char* kTitles[] = {"买入", "卖出", "多开", "多平", "空开", "空平"};

int PriceDecimals(const CTrainingRecord& record) {
    return record.PricesHaveThreeDecimals() ? 3 : 2;
}

// Whether `price` is a whole number of steps of `decimals` decimals; *onStep gets that
// multiple. A typed price arrives as its nearest double: counted in steps it lies far closer
// to a whole number than the tolerance, for any price a bar has.
bool IsOnPriceStep(double price, int decimals, double* onStep) {
    const double perUnit = decimals == 3 ? 1000.0 : 100.0;
    const double steps = price * perUnit;
    const double whole = std::nearbyint(steps);
    if (!std::isfinite(steps) || std::fabs(steps - whole) > 1e-6) return false;
    if (onStep) *onStep = whole / perUnit;
    return true;
}

// The revealed bar's close as the dialog offers it: "%.03f".
bool IsOfferedClose(const CTrainingRecord& record, double price) {
    return price == ParseDouble(FormatFixed(record.price, 3));
}
}  // namespace

const char* TrainingOrderTitle(int kind) {
    return kind >= 0 && kind < 6 ? kTitles[kind] : "";
}

int32_t TrainingOrderMaximum(int kind, const TrainingOrderMaxima& maxima) {
    switch (kind) {
        case kOrderBuy:
        case kOrderLongOpen:
        case kOrderShortOpen:
            return maxima.buyable;
        case kOrderSell:
        case kOrderLongClose:
            return maxima.closableLong;
        case kOrderShortClose:
            return maxima.closableShort;
        default:
            return 0;
    }
}

int32_t FractionOfMaximum(int32_t maximum, int fractionIndex) {
    // Divided rather than multiplied by a rounded third, so that 9 × 2 / 3 is exactly 6.
    const double m = maximum;
    double part = m;
    switch (fractionIndex) {
        case 1: part = m * 2 / 3; break;
        case 2: part = m * 0.5; break;
        case 3: part = m / 3; break;
        case 4: part = m * 0.25; break;
        case 5: part = m / 6; break;
        default: break;
    }
    return static_cast<int32_t>(part);  // truncated toward zero
}

std::string TrainingOrderHands::Fill(int32_t maximum) {
    // A typed figure was bounded by the whole maximum: that is the figure of "all".
    if (m_typed) m_fraction = 0;
    m_typed = false;
    m_filled = std::to_string(std::max(0, FractionOfMaximum(maximum, m_fraction)));
    return m_filled;
}

std::string TrainingOrderHands::ChooseFraction(int fractionIndex, int32_t maximum) {
    m_typed = false;
    m_fraction = fractionIndex;
    return Fill(maximum);
}

std::optional<std::string> TrainingOrderHands::Follow(int32_t maximum) {
    if (m_typed) return std::nullopt;
    return Fill(maximum);
}

void TrainingOrderHands::BoxChanged(const std::string& text) {
    if (text != m_filled) m_typed = true;
}

int32_t BuyableHands(const CTrainingRecord& record, double price, bool isIndex) {
    return record.GetMaxBuyVolume(price) / SharesPerHand(isIndex);
}

bool IsOrderPriceInRange(const CTrainingRecord& record, double price) {
    return !std::isnan(price) && price <= record.high && price >= record.low;
}

std::string OrderPriceRefusal(const CTrainingRecord& record, double price) {
    // The dialog's own offer is the bar's close, whatever its rounding to the thousandth
    // does at the bar's edge.
    if (IsOfferedClose(record, price)) return {};
    if (!IsOrderPriceInRange(record, price)) return "下单价格不在合理区间内";
    const int decimals = PriceDecimals(record);
    if (IsOnPriceStep(price, decimals, nullptr)) return {};
    return decimals == 3 ? "下单价格的最小变动单位为0.001元" : "下单价格的最小变动单位为0.01元";
}

int32_t OrderHandsBound(const TrainingOrderInput& input) {
    return FractionOfMaximum(TrainingOrderMaximum(input.kind, input.maxima), input.fractionIndex);
}

std::string OrderLimitNotice(const TrainingOrderInput& input) {
    const int32_t bound = OrderHandsBound(input);
    if (input.typedHands <= bound) return {};
    const char* verb = "买";
    if (input.kind == kOrderSell) verb = "卖";
    if (input.kind == kOrderShortOpen) verb = "开";
    if (input.kind == kOrderLongClose || input.kind == kOrderShortClose) verb = "平";
    return "最多可" + std::string(verb) + std::to_string(bound) + "手";
}

TrainingOrderOutcome PlaceTrainingOrder(CTrainingRecord& record, const TrainingOrderInput& input) {
    TrainingOrderOutcome outcome;
    if (std::string refusal = OrderPriceRefusal(record, input.price); !refusal.empty()) {
        outcome.priceRefused = true;
        outcome.message = std::move(refusal);
        return outcome;
    }
    // The step's own multiple, not the binary neighbour of what was typed, goes into the
    // journal and the average cost.
    double price = input.price;
    IsOnPriceStep(input.price, PriceDecimals(record), &price);
    const int32_t hands = std::min(input.typedHands, OrderHandsBound(input));
    // Bounded by the maxima, which come from share counts; the clamp only guards a panel
    // that passes nonsense.
    const int64_t shares = std::clamp<int64_t>(int64_t(hands) * SharesPerHand(input.isIndex),
                                               std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max());
    outcome.shares = static_cast<int32_t>(shares);
    const int64_t datetime = record.dataType == 4 ? record.quoteTime * 10000 : record.quoteTime;
    const uint32_t date = static_cast<uint32_t>(datetime / 10000);
    std::string& msg = outcome.message;
    switch (input.kind) {
        case kOrderBuy:
        case kOrderLongOpen:
            outcome.placed = record.Buy(outcome.shares, datetime, msg, true, input.comment, price);
            break;
        case kOrderSell:
        case kOrderLongClose:
            outcome.placed = record.Sell(outcome.shares, datetime, msg, input.comment, price);
            break;
        case kOrderShortOpen:
            outcome.placed = record.ShortSell(outcome.shares, datetime, msg, input.comment, price);
            break;
        case kOrderShortClose:
            outcome.placed = record.CoverShort(outcome.shares, datetime, msg, input.comment, price);
            break;
        default:
            return outcome;  // no kind set: nothing to carry out
    }
    // Valued at the bar's close, not at the order price.
    record.UpdateAsset(date, record.price);
    return outcome;
}
