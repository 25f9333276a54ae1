#pragma once
// The rules of one order typed into the trend-training order dialog, apart from the dialog:
// the six order kinds and the maximum each is bounded by, the fraction buttons, the hands the
// price allows, the price check against the revealed bar and the security's price step, and
// the order carried out on the record. UI thread only, like the record.
#include <cstdint>
#include <optional>
#include <string>

class CTrainingRecord;

enum TrainingOrderKind : int {
    kOrderBuy = 0,        // "买入"
    kOrderSell = 1,       // "卖出"
    kOrderLongOpen = 2,   // "多开"
    kOrderLongClose = 3,  // "多平"
    kOrderShortOpen = 4,  // "空开"
    kOrderShortClose = 5  // "空平"
};

// The three maxima the panel shows in its account box, in hands.
struct TrainingOrderMaxima {
    int32_t buyable = 0;
    int32_t closableLong = 0;
    int32_t closableShort = 0;
};

// "" for a kind outside 0..5.
const char* TrainingOrderTitle(int kind);
// The maximum that bounds an order of this kind (0 for an unknown kind).
int32_t TrainingOrderMaximum(int kind, const TrainingOrderMaxima& maxima);
// No fraction chosen: the hands box holds a figure the trader typed.
inline constexpr int kNoFraction = -1;
// Fraction buttons 0..5: all, 2/3, 1/2, 1/3, 1/4, 1/6 of the maximum, truncated to whole
// hands. kNoFraction, or any index outside 0..5, counts as "all".
int32_t FractionOfMaximum(int32_t maximum, int fractionIndex);
// Shares per hand: 100, or 1 for an index, whose "hands" are single units.
inline int32_t SharesPerHand(bool isIndex) {
    return isIndex ? 1 : 100;
}
// Hands the account can buy at `price`.
int32_t BuyableHands(const CTrainingRecord& record, double price, bool isIndex);
// The price must lie within the revealed bar's low..high, both ends included.
bool IsOrderPriceInRange(const CTrainingRecord& record, double price);
// What an order at `price` is refused with before anything is placed: outside the revealed
// bar, "下单价格不在合理区间内"; finer than the security's price step (0.01, or 0.001 for
// one quoted to the tenth of a fen: a third decimal on a stock, a fourth on a fund), a
// text naming the step. Empty for a price the order may have. The revealed bar's close as
// the dialog offers it (to the thousandth) is always one, also where an ex-rights view
// carries it off the step, or its rounding past the bar's high or low.
std::string OrderPriceRefusal(const CTrainingRecord& record, double price);

// The hands box of the order dialog, where its figure came from and which fraction button
// is lit. The dialog puts the chosen fraction of the kind's maximum into it and puts it in
// again whenever the maximum moves with the price. Once the trader types a figure, no
// fraction is chosen (no button lit): the figure stays whatever the price does, and OK
// bounds it by the kind's whole maximum, not by the fraction pressed before the typing; a
// fraction button pressed again chooses that fraction and its figure again.
class TrainingOrderHands {
public:
    // The box's text for the chosen fraction of `maximum` (never below 0); the box follows
    // the maximum from now on. Used at opening and by OK when it puts the bound in place of
    // a typed figure above it: a typed figure's bound is the whole maximum, so "all" is
    // chosen then.
    std::string Fill(int32_t maximum);
    // A fraction button: that fraction of `maximum`, followed from now on.
    std::string ChooseFraction(int fractionIndex, int32_t maximum);
    // The maximum moved: the box's new text while it holds the fraction's figure, nothing
    // while it holds the trader's.
    std::optional<std::string> Follow(int32_t maximum);
    // The box now reads `text`. Any text other than the one Fill last gave is the trader's
    // (the box reports its own fills as well as typing), and stays theirs once typed: from
    // then on no fraction is chosen.
    void BoxChanged(const std::string& text);

    // 0..5, the fraction whose figure the box holds; kNoFraction while it holds the trader's.
    int FractionIndex() const { return m_typed ? kNoFraction : m_fraction; }
    bool HoldsTypedFigure() const { return m_typed; }
    // The most hands OK may place for a kind whose maximum is `maximum`: the chosen
    // fraction of it, or all of it for a typed figure.
    int32_t Bound(int32_t maximum) const { return FractionOfMaximum(maximum, FractionIndex()); }

private:
    int m_fraction = 0;
    bool m_typed = false;
    std::string m_filled;  // what Fill last gave the box
};

struct TrainingOrderInput {
    int kind = -1;
    double price = 0;
    int32_t typedHands = 0;  // what the hands edit holds
    int fractionIndex = 0;   // TrainingOrderHands::FractionIndex (kNoFraction: typed)
    TrainingOrderMaxima maxima;
    bool isIndex = false;
    std::string comment;
};

struct TrainingOrderOutcome {
    bool priceRefused = false;  // the dialog stays open
    bool placed = false;        // the record took the order
    int32_t shares = 0;         // what was ordered
    std::string message;        // the price's or the record's refusal text, if any
};

// The hands an order may have at most: the chosen fraction of its kind's maximum, the whole
// maximum for a typed figure (kNoFraction).
int32_t OrderHandsBound(const TrainingOrderInput& input);
// What the dialog tells before it places an order that asks for more hands than it may
// ("最多可买241手", "最多可卖3手", "最多可平3手"); empty when the typed hands fit.
std::string OrderLimitNotice(const TrainingOrderInput& input);

// The dialog's OK: price check (OrderPriceRefusal), hands bounded by OrderHandsBound, the
// kind's operation dated at the revealed bar, then the asset curve at the bar's close. A price on the step is placed as the step's multiple it is.
TrainingOrderOutcome PlaceTrainingOrder(CTrainingRecord& record, const TrainingOrderInput& input);
