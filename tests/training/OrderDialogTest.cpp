// The order dialog of a trend-training session: the rules of one order as tables (fraction
// buttons, hands bound, price range, index units, dates), then the real dialog run modally and
// typed into like a user would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/TestPlatform.h"
#include "foundation/CommonColors.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Gdi.h"
#include "platform/Input.h"
#include "platform/Services.h"
#include "training/TrainingOrder.h"
#include "training/TrainingRecord.h"
#include "training_ui/DlgTrainingBS.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinControls.h"
#include "ui/input/InputCodeWnd.h"

namespace {

// A session whose revealed bar is 2024-01-03, low 9.50, high 10.50, close 10.00.
CTrainingRecord MakeSession(const CIndSecuCode& code = CIndSecuCode(1, "600000"),
                            double capital = 100000) {
    CTrainingRecord r(nullptr, code, 0, 1, 0, 0, 0, capital, "测试", 0);
    r.dataType = 4;
    r.quoteTime = 20240103;
    r.open = 9.8;
    r.low = 9.5;
    r.high = 10.5;
    r.price = 10.0;
    return r;
}

TEST(TrainingOrderRules, FractionsOfAMaximumTruncateToWholeHands) {
    struct Case {
        int32_t maximum;
        int index;
        int32_t hands;
    } cases[] = {
        {10, 0, 10}, {10, 1, 6}, {10, 2, 5}, {10, 3, 3}, {10, 4, 2}, {10, 5, 1},
        {9, 1, 6},   {9, 3, 3},  {6, 5, 1},  {5, 5, 0},  {0, 1, 0},  {7, 9, 7},  // out of range = all
    };
    for (const Case& c : cases)
        EXPECT_EQ(FractionOfMaximum(c.maximum, c.index), c.hands) << c.maximum << " " << c.index;
}

TEST(TrainingOrderRules, EachKindHasItsTitleAndMaximum) {
    const TrainingOrderMaxima m{30, 20, 10};
    struct Case {
        int kind;
        const char* title;
        int32_t maximum;
    } cases[] = {{0, "买入", 30}, {1, "卖出", 20}, {2, "多开", 30}, {3, "多平", 20},
                 {4, "空开", 30}, {5, "空平", 10}, {-1, "", 0},    {6, "", 0}};
    for (const Case& c : cases) {
        EXPECT_STREQ(TrainingOrderTitle(c.kind), c.title) << c.kind;
        EXPECT_EQ(TrainingOrderMaximum(c.kind, m), c.maximum) << c.kind;
    }
}

TEST(TrainingOrderRules, PriceMustLieWithinTheRevealedBar) {
    CTrainingRecord r = MakeSession();
    struct Case {
        double price;
        bool ok;
    } cases[] = {{9.5, true}, {10.5, true}, {10.0, true}, {10.51, false}, {9.49, false}, {0, false}};
    for (const Case& c : cases) {
        TrainingOrderInput in{kOrderBuy, c.price, 1, 0, {100, 0, 0}, false, ""};
        const TrainingOrderOutcome out = PlaceTrainingOrder(r, in);
        EXPECT_EQ(out.priceRefused, !c.ok) << c.price;
        EXPECT_EQ(out.placed, c.ok) << c.price;
    }
    // Three accepted buys of one hand each; nothing from the refused ones.
    EXPECT_EQ(r.GetPositionVolume(true), 300);
}

// A price may not be finer than its security's step: the fen of a stock, the tenth of a fen
// of a fund. Typed on the same bar (9.50 to 10.50) for a stock and a fund; a refusal places
// nothing.
TEST(TrainingOrderRules, APriceFinerThanTheSecuritysStepIsRefused) {
    constexpr const char* kOk = "";
    constexpr const char* kOutside = "下单价格不在合理区间内";
    constexpr const char* kFen = "下单价格的最小变动单位为0.01元";
    constexpr const char* kTenthOfFen = "下单价格的最小变动单位为0.001元";
    struct Case {
        const char* typed;
        const char* stock;  // what a stock's order is told
        const char* fund;
    } cases[] = {
        {"10", kOk, kOk},           {"10.1", kOk, kOk},          {"10.01", kOk, kOk},
        {"10.010", kOk, kOk},       {"10.0100", kOk, kOk},       {"9.5", kOk, kOk},
        {"10.005", kFen, kOk},      {"9.999", kFen, kOk},        {"10.0051", kFen, kTenthOfFen},
        {"10.2345", kFen, kTenthOfFen}, {"10.501", kOutside, kOutside}, {"10.5005", kOutside, kOutside},
    };
    for (const Case& c : cases) {
        for (const char* code : {"600000", "510050"}) {
            const bool fund = code == std::string("510050");
            CTrainingRecord r = MakeSession(CIndSecuCode(1, code));
            TrainingOrderInput in{kOrderBuy, std::atof(c.typed), 1, 0, {100, 0, 0}, false, ""};
            const TrainingOrderOutcome out = PlaceTrainingOrder(r, in);
            const std::string told = fund ? c.fund : c.stock;
            EXPECT_EQ(out.message, told) << code << " " << c.typed;
            EXPECT_EQ(out.priceRefused, !told.empty()) << code << " " << c.typed;
            EXPECT_EQ(r.trades.size(), told.empty() ? 1u : 0u) << code << " " << c.typed;
            EXPECT_EQ(r.GetPositionVolume(true), told.empty() ? 100 : 0) << code << " " << c.typed;
        }
    }
}

// The step's own multiple is booked, not the binary neighbour of the typed text; and the
// close the dialog offers ("%.03f") is always a price, also where an ex-rights view has
// carried the bar off the step and the rounding passes the bar's high.
TEST(TrainingOrderRules, TheStepsMultipleIsBookedAndTheOfferedCloseAlwaysTaken) {
    CTrainingRecord stock = MakeSession();
    TrainingOrderInput in{kOrderBuy, 10.0100000001, 1, 0, {100, 0, 0}, false, ""};
    ASSERT_TRUE(PlaceTrainingOrder(stock, in).placed);
    EXPECT_EQ(stock.trades.at(0).TradePrice, 10.01);
    EXPECT_EQ(stock.CallPos->aveCost, 10.01);

    CTrainingRecord adjusted = MakeSession();
    adjusted.price = 9.8763;
    in.price = std::atof("9.877");
    EXPECT_EQ(PlaceTrainingOrder(adjusted, in).message, "下单价格的最小变动单位为0.01元");
    in.price = std::atof("9.876");
    const TrainingOrderOutcome offered = PlaceTrainingOrder(adjusted, in);
    EXPECT_TRUE(offered.placed) << offered.message;
    EXPECT_EQ(adjusted.trades.size(), 1u);

    // Closed at its high, which the offer's rounding passes.
    adjusted.price = adjusted.high = 9.8767;
    in.price = std::atof("9.877");
    const TrainingOrderOutcome atHigh = PlaceTrainingOrder(adjusted, in);
    EXPECT_TRUE(atHigh.placed) << atHigh.message;
    in.price = std::atof("9.878");
    EXPECT_EQ(PlaceTrainingOrder(adjusted, in).message, "下单价格不在合理区间内");
}

TEST(TrainingOrderRules, HandsAreBoundByTheChosenFractionAndDatedAtTheBar) {
    CTrainingRecord r = MakeSession();
    // 50 typed with a maximum of 10 at 2/3: 6 hands, 600 shares.
    TrainingOrderInput in{kOrderBuy, 10.0, 50, 1, {10, 0, 0}, false, "突破"};
    TrainingOrderOutcome out = PlaceTrainingOrder(r, in);
    ASSERT_TRUE(out.placed) << out.message;
    EXPECT_EQ(out.shares, 600);
    ASSERT_EQ(r.trades.size(), 1u);
    EXPECT_EQ(r.trades[0].TradeDate, 20240103);
    // Valued at the bar's close 10.00, not at the order price: cash + 600 × 10.
    ASSERT_FALSE(r.assets.empty());
    EXPECT_EQ(r.assets.back().date, 20240103u);
    EXPECT_DOUBLE_EQ(r.assets.back().asset, r.leftCapital + 600 * 10.0);

    // Typed (no fraction chosen): bounded by the whole maximum only.
    in = {kOrderBuy, 10.0, 8, kNoFraction, {10, 0, 0}, false, ""};
    EXPECT_EQ(PlaceTrainingOrder(r, in).shares, 800);
    in.typedHands = 50;
    EXPECT_EQ(PlaceTrainingOrder(r, in).shares, 1000);

    // Fewer typed than allowed: what was typed.
    in = {kOrderBuy, 10.2, 2, 0, {10, 0, 0}, false, ""};
    out = PlaceTrainingOrder(r, in);
    EXPECT_EQ(out.shares, 200);

    // Zero hands: a zero-share order the record refuses without a text.
    in = {kOrderBuy, 10.0, 0, 0, {10, 0, 0}, false, ""};
    out = PlaceTrainingOrder(r, in);
    EXPECT_FALSE(out.placed);
    EXPECT_TRUE(out.message.empty());

    // Selling more than is closable: the record's refusal text comes back.
    in = {kOrderSell, 10.0, 100, 0, {0, 100, 0}, false, ""};
    out = PlaceTrainingOrder(r, in);
    EXPECT_FALSE(out.placed);
    EXPECT_FALSE(out.message.empty());
}

TEST(TrainingOrderRules, AnOrderAskingForMoreThanItsBoundIsNamedWithTheBound) {
    const struct {
        TrainingOrderInput input;
        const char* notice;
    } cases[] = {
        {{kOrderBuy, 10.0, 1000, 0, {241, 0, 0}, false, ""}, "最多可买241手"},
        {{kOrderLongOpen, 10.0, 50, 1, {10, 0, 0}, false, ""}, "最多可买6手"},
        {{kOrderSell, 10.0, 4, 0, {0, 3, 0}, false, ""}, "最多可卖3手"},
        {{kOrderLongClose, 10.0, 9, 2, {0, 10, 0}, false, ""}, "最多可平5手"},
        {{kOrderShortOpen, 10.0, 11, 0, {10, 0, 0}, false, ""}, "最多可开10手"},
        {{kOrderShortClose, 10.0, 3, 0, {0, 0, 2}, false, ""}, "最多可平2手"},
        // A typed figure (no fraction chosen): the whole maximum.
        {{kOrderBuy, 10.0, 5000, kNoFraction, {6653, 0, 0}, false, ""}, ""},
        {{kOrderBuy, 10.0, 6654, kNoFraction, {6653, 0, 0}, false, ""}, "最多可买6653手"},
        {{kOrderLongClose, 10.0, 9, kNoFraction, {0, 10, 0}, false, ""}, ""},
        {{kOrderBuy, 10.0, 241, 0, {241, 0, 0}, false, ""}, ""},  // exactly the bound
        {{kOrderBuy, 10.0, 0, 0, {0, 0, 0}, false, ""}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderLimitNotice(c.input), c.notice) << c.input.kind << " " << c.input.typedHands;
}

TEST(TrainingOrderRules, AnIndexOrdersSingleUnitsAndMinuteBarsKeepTheirTime) {
    CTrainingRecord index = MakeSession(CIndSecuCode(1, "000001"));
    EXPECT_EQ(BuyableHands(index, 10.0, true), 10000);  // 100000 / 10, in units
    TrainingOrderInput in{kOrderBuy, 10.0, 7, 0, {10000, 0, 0}, true, ""};
    EXPECT_EQ(PlaceTrainingOrder(index, in).shares, 7);

    CTrainingRecord minute = MakeSession();
    minute.dataType = 3;
    minute.quoteTime = 202401031035;
    in = {kOrderBuy, 10.0, 1, 0, {100, 0, 0}, false, ""};
    ASSERT_TRUE(PlaceTrainingOrder(minute, in).placed);
    EXPECT_EQ(minute.trades.at(0).TradeDate, 20240103);
    EXPECT_EQ(minute.trades.at(0).TradeTime, 1035);
    EXPECT_EQ(minute.assets.back().date, 20240103u);
}

// The box follows the chosen fraction of the maximum until the trader types a figure; the
// box reports the dialog's own fills as changes too, which are not typing.
TEST(TrainingOrderRules, TheHandsBoxFollowsTheMaximumUntilTheTraderTypes) {
    TrainingOrderHands hands;
    EXPECT_EQ(hands.Fill(7621), "7621");
    hands.BoxChanged("7621");
    EXPECT_FALSE(hands.HoldsTypedFigure());
    EXPECT_EQ(hands.Follow(7692), std::optional<std::string>("7692"));
    EXPECT_EQ(hands.ChooseFraction(2, 7692), "3846");
    EXPECT_EQ(hands.FractionIndex(), 2);
    EXPECT_EQ(hands.Follow(7518), std::optional<std::string>("3759"));
    // Typed over, one key at a time: the last key gives back the fraction's figure, which
    // is still the trader's.
    EXPECT_EQ(hands.Bound(7518), 3759);
    for (const char* text : {"", "3", "37", "375", "3759"}) hands.BoxChanged(text);
    EXPECT_TRUE(hands.HoldsTypedFigure());
    EXPECT_EQ(hands.Follow(7692), std::nullopt);
    // Typed: no fraction is chosen any more, and OK bounds the figure by the whole maximum.
    EXPECT_EQ(hands.FractionIndex(), kNoFraction);
    EXPECT_EQ(hands.Bound(7692), 7692);
    // A fraction chosen again is followed again, and bounds again.
    EXPECT_EQ(hands.ChooseFraction(3, 7692), "2564");
    EXPECT_EQ(hands.FractionIndex(), 3);
    EXPECT_EQ(hands.Bound(7692), 2564);
    EXPECT_EQ(hands.ChooseFraction(0, 7692), "7692");
    EXPECT_EQ(hands.Follow(7621), std::optional<std::string>("7621"));
    // The bound put in at OK in place of a typed figure is the whole maximum: "all".
    hands.ChooseFraction(2, 7621);
    hands.BoxChanged("9000");
    EXPECT_EQ(hands.Fill(7518), "7518");
    EXPECT_EQ(hands.FractionIndex(), 0);
    EXPECT_EQ(hands.Follow(7692), std::optional<std::string>("7692"));
    EXPECT_EQ(hands.Fill(-5), "0");
}

// --- the dialog itself -----------------------------------------------------------------


struct DialogFixture : ::testing::Test {
    std::vector<std::string> boxes;
    void SetUp() override {
        EnsurePlatform();
        ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_SOURCE_DIR) +
                                                       "/resources/DlgConfig.xml"));
        SetMessageBoxHook([this](const std::string& text, const std::string& caption, UINT) {
            boxes.push_back(caption + ":" + text);
            return IDOK;
        });
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }
};

// Runs fn inside the dialog's modal loop once its controls exist.
void WhenShown(CDlgTrainingBS* dlg, std::shared_ptr<bool> running,
               std::function<void(CDlgTrainingBS*)> fn) {
    platform::PostTask([dlg, running, fn] {
        if (!*running) return;
        if (dlg->m_hWnd && dlg->m_pPriceEdit && dlg->m_pHandsEdit && dlg->m_pComment)
            fn(dlg);
        else
            WhenShown(dlg, running, fn);
    });
}

int RunDialog(CDlgTrainingBS& dlg, std::function<void(CDlgTrainingBS*)> fn) {
    auto running = std::make_shared<bool>(true);
    WhenShown(&dlg, running, std::move(fn));
    const int result = int(dlg.DoModal());
    *running = false;
    return result;
}

void Click(CWnd* w) {
    ASSERT_NE(w, nullptr);
    platform::InjectMouse(w, WM_LBUTTONDOWN, 5, 5);
    platform::InjectMouse(w, WM_LBUTTONUP, 5, 5);
}

TEST_F(DialogFixture, TypedOrderWithAFractionAndAReasonIsCarriedOut) {
    CTrainingRecord r = MakeSession();
    CDlgTrainingBS dlg;
    dlg.SetOrder(&r, kOrderBuy, {10, 0, 0});
    std::string price, hands, handsAtTwoThirds, info, comment, handsAfterFifty;
    bool stillOpenAfterFifty = false;
    size_t tradesAfterFifty = 99;
    const int result = RunDialog(dlg, [&](CDlgTrainingBS* d) {
        price = d->m_pPriceEdit->GetWindowText();
        hands = d->m_pHandsEdit->GetWindowText();
        info = d->InfoText();
        comment = d->m_pComment->GetWindowText();
        Click(d->m_pFractionButtons[1]);  // 2/3
        handsAtTwoThirds = d->m_pHandsEdit->GetWindowText();
        d->m_pComment->SetFocus();  // a click focuses, then takes the prompt away
        Click(d->m_pComment.get());
        platform::InjectText("均线金叉", d->m_pComment.get());
        d->m_pHandsEdit->SetWindowText("50");
        Click(d->m_pLayout->GetControl(IDOK).get());  // more than the maximum: told, not placed
        stillOpenAfterFifty = d->m_hWnd != nullptr;
        tradesAfterFifty = r.trades.size();
        handsAfterFifty = d->m_pHandsEdit->GetWindowText();
        Click(d->m_pLayout->GetControl(IDOK).get());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_strTitle, "买入");
    EXPECT_EQ(price, "10.000");
    EXPECT_EQ(hands, "10");
    EXPECT_EQ(handsAtTwoThirds, "6");
    EXPECT_EQ(info, "可买数量/手： 10");
    EXPECT_EQ(comment, CDlgTrainingBS::kCommentPrompt);
    // Typed after 2/3, the figure is bounded by the whole maximum, not by 2/3 of it.
    EXPECT_EQ(boxes, std::vector<std::string>{"提示:最多可买10手"});
    EXPECT_TRUE(stillOpenAfterFifty);
    EXPECT_EQ(tradesAfterFifty, 0u);
    EXPECT_EQ(handsAfterFifty, "10");
    ASSERT_EQ(r.trades.size(), 1u);
    EXPECT_EQ(r.GetPositionVolume(true), 1000);  // 50 typed, 10 allowed, told, then placed
    EXPECT_EQ(r.trades[0].TradeDate, 20240103);
    EXPECT_EQ(r.trades[0].comment, "均线金叉");
}

TEST_F(DialogFixture, PriceOutsideTheBarKeepsTheDialogOpenAndBadTextIsNamed) {
    CTrainingRecord r = MakeSession();
    CDlgTrainingBS dlg;
    dlg.SetOrder(&r, kOrderBuy, {10, 0, 0});
    int boxesAfterHighPrice = -1;
    std::string handsAtNine;
    bool stillOpen = false;
    const int result = RunDialog(dlg, [&](CDlgTrainingBS* d) {
        d->m_pPriceEdit->SetWindowText("10.51");
        Click(d->m_pLayout->GetControl(IDOK).get());
        stillOpen = d->m_hWnd != nullptr;
        boxesAfterHighPrice = int(boxes.size());
        d->m_pPriceEdit->SetWindowText("");    // cleared: not a price
        d->m_pPriceEdit->SetWindowText("20");  // buyable hands follow: 100000 / 20 / 100
        handsAtNine = d->m_pHandsEdit->GetWindowText();
        d->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(stillOpen);
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "提示:下单价格不在合理区间内");
    EXPECT_EQ(boxesAfterHighPrice, 1);
    EXPECT_EQ(boxes[1], "提示:请输入合法的下单价格");
    EXPECT_EQ(handsAtNine, "50");
    EXPECT_TRUE(r.trades.empty());
}

// Typed finer than the security's step, the price is named over the open dialog and nothing
// is booked; corrected, the order goes through.
TEST_F(DialogFixture, APriceFinerThanTheStepIsNamedAndCanBeCorrected) {
    const struct {
        const char* code;
        const char* tooFine;
        const char* told;
        const char* corrected;
        double booked;
    } cases[] = {
        {"600000", "10.005", "提示:下单价格的最小变动单位为0.01元", "10.01", 10.01},
        {"510050", "10.0051", "提示:下单价格的最小变动单位为0.001元", "10.005", 10.005},
    };
    for (const auto& c : cases) {
        boxes.clear();
        CTrainingRecord r = MakeSession(CIndSecuCode(1, c.code));
        CDlgTrainingBS dlg;
        dlg.SetOrder(&r, kOrderBuy, {10, 0, 0});
        bool stillOpen = false;
        size_t tradesWhileOpen = 99;
        const int result = RunDialog(dlg, [&](CDlgTrainingBS* d) {
            d->m_pPriceEdit->SetWindowText(c.tooFine);
            Click(d->m_pLayout->GetControl(IDOK).get());
            stillOpen = d->m_hWnd != nullptr;
            tradesWhileOpen = r.trades.size();
            d->m_pPriceEdit->SetWindowText(c.corrected);
            Click(d->m_pLayout->GetControl(IDOK).get());
        });
        EXPECT_EQ(result, IDOK) << c.code;
        EXPECT_TRUE(stillOpen) << c.code;
        EXPECT_EQ(tradesWhileOpen, 0u) << c.code;
        EXPECT_EQ(boxes, std::vector<std::string>{c.told}) << c.code;
        ASSERT_EQ(r.trades.size(), 1u) << c.code;
        EXPECT_EQ(r.trades[0].TradePrice, c.booked) << c.code;
    }
}

// A fund's session on 1,000,000 without fees: low 1.300, high 1.330, close 1.312. Buyable
// hands: 7621 at 1.312, 7630 at 1.3105, 7692 at 1.300, 7518 at 1.330.
CTrainingRecord MakeFundSession() {
    CTrainingRecord r = MakeSession(CIndSecuCode(1, "510050"), 1000000);
    r.open = 1.31;
    r.low = 1.3;
    r.high = 1.33;
    r.price = 1.312;
    return r;
}

// Types over what the edit holds, a key at a time, as a trader does after selecting it.
void TypeOver(CMyEditCtrl* edit, const std::string& text) {
    ASSERT_NE(edit, nullptr);
    edit->SetFocus();
    edit->SetSel(0, -1);
    platform::InjectText(text, edit);
}

// The quantity typed is the quantity booked: a price refused for its step and then corrected
// leaves the typed hands as they were, whether they were typed before the price or after
// its refusal; the information line follows the price.
TEST_F(DialogFixture, TypedHandsAreBookedThroughARefusedAndACorrectedPrice) {
    const struct {
        const char* what;
        bool handsFirst;
    } cases[] = {{"hands, then the price", true}, {"the price, then the hands", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        CTrainingRecord r = MakeFundSession();
        CDlgTrainingBS dlg;
        dlg.SetOrder(&r, kOrderBuy, {BuyableHands(r, r.price, false), 0, 0});
        std::string offered, afterRefusal, afterCorrection, infoAfterRefusal, infoAfterCorrection;
        bool stillOpen = false;
        const int result = RunDialog(dlg, [&](CDlgTrainingBS* d) {
            offered = d->m_pHandsEdit->GetWindowText();
            if (c.handsFirst) TypeOver(d->m_pHandsEdit, "3000");
            TypeOver(d->m_pPriceEdit, "1.3105");
            if (!c.handsFirst) TypeOver(d->m_pHandsEdit, "3000");
            Click(d->m_pLayout->GetControl(IDOK).get());
            stillOpen = d->m_hWnd != nullptr;
            afterRefusal = d->m_pHandsEdit->GetWindowText();
            infoAfterRefusal = d->InfoText();
            TypeOver(d->m_pPriceEdit, "1.312");
            afterCorrection = d->m_pHandsEdit->GetWindowText();
            infoAfterCorrection = d->InfoText();
            Click(d->m_pLayout->GetControl(IDOK).get());
        });
        EXPECT_EQ(offered, "7621");
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(boxes, std::vector<std::string>{"提示:下单价格的最小变动单位为0.001元"});
        EXPECT_EQ(afterRefusal, "3000");
        EXPECT_EQ(infoAfterRefusal, "可买数量/手： 7630");
        EXPECT_EQ(afterCorrection, "3000");
        EXPECT_EQ(infoAfterCorrection, "可买数量/手： 7621");
        EXPECT_EQ(result, IDOK);
        ASSERT_EQ(r.trades.size(), 1u);
        EXPECT_EQ(r.trades[0].vol, 300000);
        EXPECT_EQ(r.trades[0].TradePrice, 1.312);
        EXPECT_EQ(r.GetPositionVolume(true), 300000);
    }
}

// Which fraction buttons are lit, as the buttons have it and as they are drawn: "" for none,
// else their captions ("1/2"). Chosen is amber, the others grey (LooksRightOnTheDarkSkin).
std::string Lit(CDlgTrainingBS* d) {
    platform::ProcessPendingEvents();
    CBitmap shot;
    EXPECT_TRUE(platform::CaptureWindow(d, shot));
    std::string lit;
    for (MyButton* b : d->m_pFractionButtons) {
        CRect rc;
        b->GetWindowRect(&rc);
        d->ScreenToClient(&rc);
        const bool amber = shot.GetPixel(rc.left + 1, rc.top + 1) == RGB(255, 190, 0);
        EXPECT_EQ(amber, b->GetCheck() == 1) << b->m_strText;
        if (b->GetCheck() == 1) lit += (lit.empty() ? "" : " ") + b->m_strText;
    }
    return lit;
}

// The fraction's figure follows the price, before and after the trader typed one of their
// own and chose a fraction again; a typed figure does not. The lit button is the fraction
// whose figure the box holds: none while it holds a typed one.
TEST_F(DialogFixture, AFractionsFigureFollowsThePriceATypedOneStays) {
    CTrainingRecord r = MakeFundSession();
    CDlgTrainingBS dlg;
    dlg.SetOrder(&r, kOrderBuy, {BuyableHands(r, r.price, false), 0, 0});
    std::vector<std::string> shown;
    RunDialog(dlg, [&](CDlgTrainingBS* d) {
        auto note = [&] { shown.push_back(d->m_pHandsEdit->GetWindowText() + " [" + Lit(d) + "]"); };
        note();
        TypeOver(d->m_pPriceEdit, "1.300");
        note();
        Click(d->m_pFractionButtons[2]);  // 1/2
        note();
        TypeOver(d->m_pPriceEdit, "1.330");
        note();
        TypeOver(d->m_pHandsEdit, "100");
        TypeOver(d->m_pPriceEdit, "1.312");
        note();
        Click(d->m_pFractionButtons[0]);  // all
        note();
        TypeOver(d->m_pPriceEdit, "1.300");
        note();
        d->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"7621 [全部]", "7692 [全部]", "3846 [1/2]", "3759 [1/2]",
                                                "100 []", "7621 [全部]", "7692 [全部]"}));
    EXPECT_TRUE(r.trades.empty());
}

// 1/2 pressed, then a figure typed: the figure is the order, bounded at OK by the kind's whole
// maximum (7621 hands at 1.312), not by the half pressed before it; a figure above the whole
// maximum is told with that maximum, which goes into the box with 全部 lit, and the next OK
// books it. A fraction pressed after the typing is the order again, and a price change
// refills its figure.
TEST_F(DialogFixture, AFigureTypedAfterAFractionIsBoundByTheWholeMaximum) {
    const struct {
        const char* typed;
        std::vector<std::string> told;
        const char* boxAfterOk;  // "" when the first OK books
        int32_t bookedHands;
    } cases[] = {
        {"5000", {}, "", 5000},
        {"7621", {}, "", 7621},
        {"8000", {"提示:最多可买7621手"}, "7621 [全部]", 7621},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.clear();
        CTrainingRecord r = MakeFundSession();
        CDlgTrainingBS dlg;
        dlg.SetOrder(&r, kOrderBuy, {BuyableHands(r, r.price, false), 0, 0});
        std::string atHalf, typed, afterOk;
        const int result = RunDialog(dlg, [&](CDlgTrainingBS* d) {
            auto shown = [&] { return d->m_pHandsEdit->GetWindowText() + " [" + Lit(d) + "]"; };
            Click(d->m_pFractionButtons[2]);  // 1/2
            atHalf = shown();
            TypeOver(d->m_pHandsEdit, c.typed);
            typed = shown();
            Click(d->m_pLayout->GetControl(IDOK).get());
            if (!r.trades.empty()) return;  // booked: the dialog closes
            afterOk = shown();
            Click(d->m_pLayout->GetControl(IDOK).get());
        });
        EXPECT_EQ(atHalf, "3810 [1/2]");
        EXPECT_EQ(typed, std::string(c.typed) + " []");
        EXPECT_EQ(boxes, c.told);
        EXPECT_EQ(afterOk, c.boxAfterOk);
        EXPECT_EQ(result, IDOK);
        ASSERT_EQ(r.trades.size(), 1u);
        EXPECT_EQ(r.trades[0].vol, c.bookedHands * 100);
        EXPECT_EQ(r.GetPositionVolume(true), c.bookedHands * 100);
    }

    // Typed, then a fraction pressed again: its figure, refilled by a price change, bounds.
    boxes.clear();
    CTrainingRecord r = MakeFundSession();
    CDlgTrainingBS dlg;
    dlg.SetOrder(&r, kOrderBuy, {BuyableHands(r, r.price, false), 0, 0});
    std::vector<std::string> shown;
    RunDialog(dlg, [&](CDlgTrainingBS* d) {
        auto note = [&] { shown.push_back(d->m_pHandsEdit->GetWindowText() + " [" + Lit(d) + "]"); };
        Click(d->m_pFractionButtons[2]);
        TypeOver(d->m_pHandsEdit, "5000");
        TypeOver(d->m_pPriceEdit, "1.300");
        note();
        Click(d->m_pFractionButtons[3]);  // 1/3
        note();
        TypeOver(d->m_pPriceEdit, "1.330");
        note();
        Click(d->m_pLayout->GetControl(IDOK).get());
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"5000 []", "2564 [1/3]", "2506 [1/3]"}));
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(r.trades.size(), 1u);
    EXPECT_EQ(r.trades[0].vol, 250600);
}

// A typed figure the new price no longer allows stays until OK, which names the bound, puts
// it in and keeps the dialog open; the next OK books the bound.
TEST_F(DialogFixture, ATypedFigureAboveTheNewMaximumIsBoundAtOk) {
    CTrainingRecord r = MakeFundSession();
    CDlgTrainingBS dlg;
    dlg.SetOrder(&r, kOrderBuy, {BuyableHands(r, r.price, false), 0, 0});
    std::string afterPrice, info, afterOk;
    bool stillOpen = false;
    size_t tradesWhileOpen = 99;
    const int result = RunDialog(dlg, [&](CDlgTrainingBS* d) {
        TypeOver(d->m_pPriceEdit, "1.300");
        TypeOver(d->m_pHandsEdit, "7650");  // within 7692
        TypeOver(d->m_pPriceEdit, "1.330");
        afterPrice = d->m_pHandsEdit->GetWindowText();
        info = d->InfoText();
        Click(d->m_pLayout->GetControl(IDOK).get());
        stillOpen = d->m_hWnd != nullptr;
        tradesWhileOpen = r.trades.size();
        afterOk = d->m_pHandsEdit->GetWindowText();
        Click(d->m_pLayout->GetControl(IDOK).get());
    });
    EXPECT_EQ(afterPrice, "7650");
    EXPECT_EQ(info, "可买数量/手： 7518");
    EXPECT_EQ(boxes, std::vector<std::string>{"提示:最多可买7518手"});
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(tradesWhileOpen, 0u);
    EXPECT_EQ(afterOk, "7518");
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(r.trades.size(), 1u);
    EXPECT_EQ(r.trades[0].vol, 751800);
    EXPECT_EQ(r.trades[0].TradePrice, 1.33);
}

TEST_F(DialogFixture, RefusalOfTheRecordIsShownAndTheDialogCloses) {
    CTrainingRecord r = MakeSession();
    CDlgTrainingBS dlg;
    dlg.SetOrder(&r, kOrderSell, {10, 3, 0});
    std::string info, comment;
    const int result = RunDialog(dlg, [&](CDlgTrainingBS* d) {
        info = d->InfoText();
        Click(d->m_pLayout->GetControl(IDOK).get());  // 3 hands to sell, none held
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(info, "可卖数量/手： 3");
    // The sell green, lifted to read on the dark panel.
    EXPECT_GE(ContrastRatio(dlg.InfoColour(), dlg.m_clrBk2), 4.5);
    EXPECT_GT(GetGValue(dlg.InfoColour()), GetRValue(dlg.InfoColour()) + 40);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("提示:", 0), 0u);
    EXPECT_EQ(dlg.m_lastOutcome.shares, 300);
    EXPECT_FALSE(dlg.m_lastOutcome.placed);
    EXPECT_TRUE(r.trades.empty());
}

// Every message the dialog raises is owned by it and stands above it, topmost as it is:
// the refusal of too many hands, of a price, of the record, and a box raised without an
// owner while the dialog runs (the mechanism, not this dialog's calls).
TEST_F(DialogFixture, ItsMessagesAreOwnedByItAndStandAboveIt) {
    struct Box {
        std::string text;
        HWND owner;
        bool topmost;
    };
    std::vector<Box> shown;
    SetMessageBoxRequestHook([&](const MessageBoxRequest& r) {
        shown.push_back({r.text, r.owner, r.topmost});
        return IDOK;
    });
    CTrainingRecord r = MakeSession();
    CDlgTrainingBS dlg;
    dlg.SetOrder(&r, kOrderSell, {10, 3, 0});
    HWND dialog = nullptr;
    bool dialogTopmost = false;
    RunDialog(dlg, [&](CDlgTrainingBS* d) {
        dialog = d->m_hWnd;
        dialogTopmost = (d->GetExStyle() & WS_EX_TOPMOST) != 0;
        d->m_pHandsEdit->SetWindowText("9");
        Click(d->m_pLayout->GetControl(IDOK).get());  // 最多可卖3手
        ::MessageBox(nullptr, "无主", "提示", MB_OK);
        d->m_pPriceEdit->SetWindowText("99");
        Click(d->m_pLayout->GetControl(IDOK).get());  // not within the bar
        d->m_pPriceEdit->SetWindowText("10");
        Click(d->m_pLayout->GetControl(IDOK).get());  // none held: the record refuses
    });
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialogTopmost);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "最多可卖3手");
    EXPECT_EQ(shown[1].text, "无主");
    EXPECT_EQ(shown[2].text, "下单价格不在合理区间内");
    for (const Box& b : shown) {
        EXPECT_EQ(b.owner, dialog) << b.text;
        EXPECT_TRUE(b.topmost) << b.text;
    }
    SetMessageBoxHook(nullptr);
}

// Under T+1 a purchase of the revealed bar's date cannot be sold that day: the dialog offers
// none of it, and asked for more it says why (the record's own T+1 text), over the dialog,
// which stays open with what may be sold.
TEST_F(DialogFixture, UnderTPlusOneTodaysPurchaseIsNotOfferedAndTheRuleIsNamed) {
    CTrainingRecord r = MakeSession();
    std::string msg;
    ASSERT_TRUE(r.Buy(300, int64_t(r.quoteTime) * 10000, msg, true, "", 10.0)) << msg;
    ASSERT_EQ(r.GetClosableVolume(true), 0);
    std::vector<MessageBoxRequest> shown;
    SetMessageBoxRequestHook([&](const MessageBoxRequest& req) {
        shown.push_back(req);
        return IDOK;
    });
    CDlgTrainingBS dlg;
    dlg.SetOrder(&r, kOrderSell, {0, r.GetClosableVolume(true) / 100, 0});
    std::string info, handsAfter;
    HWND dialog = nullptr;
    bool stillOpen = false;
    RunDialog(dlg, [&](CDlgTrainingBS* d) {
        dialog = d->m_hWnd;
        info = d->InfoText();
        d->m_pHandsEdit->SetWindowText("3");
        Click(d->m_pLayout->GetControl(IDOK).get());
        stillOpen = d->m_hWnd != nullptr;
        handsAfter = d->m_pHandsEdit->GetWindowText();
        d->EndDialog(IDCANCEL);
    });
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(info, "可卖数量/手： 0");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, r.ClosableRefusal(true));
    EXPECT_NE(shown[0].text.find("T+1"), std::string::npos);
    EXPECT_EQ(shown[0].owner, dialog);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(handsAfter, "0");
    EXPECT_EQ(r.GetPositionVolume(true), 300);
    EXPECT_EQ(r.trades.size(), 1u) << "the purchase only";
}

TEST_F(DialogFixture, CommentLeftAtItsPromptIsStoredEmptyAndLongTextIsCut) {
    CTrainingRecord r = MakeSession();
    CDlgTrainingBS dlg;
    dlg.SetOrder(&r, kOrderBuy, {10, 0, 0});
    std::string cut;
    RunDialog(dlg, [&](CDlgTrainingBS* d) {
        Click(d->m_pLayout->GetControl(IDOK).get());
    });
    ASSERT_EQ(r.trades.size(), 1u);
    EXPECT_EQ(r.trades[0].comment, "");

    CDlgTrainingBS second;
    second.SetOrder(&r, kOrderBuy, {10, 0, 0});
    RunDialog(second, [&](CDlgTrainingBS* d) {
        d->m_pComment->SetFocus();
        Click(d->m_pComment.get());
        std::string longText;
        for (int i = 0; i < 60; ++i) longText += "涨";
        d->m_pComment->SetWindowText(longText);
        cut = d->GetComment();
        d->m_pComment->SetWindowText("");  // emptied while typing: stays empty
        EXPECT_EQ(d->m_pComment->m_bShowingPrompt, 0);
        d->m_pPriceEdit->SetFocus();  // leaving it brings the prompt back
        platform::ProcessPendingEvents();
        EXPECT_EQ(d->m_pComment->GetWindowText(), CDlgTrainingBS::kCommentPrompt);
        d->EndDialog(IDCANCEL);
    });
    std::string expected;
    for (int i = 0; i < 50; ++i) expected += "涨";
    EXPECT_EQ(cut, expected);
}

// The look: the panel and its rule, the chosen fraction amber and the others grey, the
// information line in the buy colour, which reads on the panel (可买数量 at 4.5:1 or more).
TEST_F(DialogFixture, LooksRightOnTheDarkSkin) {
    CTrainingRecord r = MakeSession();
    CDlgTrainingBS dlg;
    dlg.SetOrder(&r, kOrderBuy, {10, 0, 0});
    ASSERT_TRUE(dlg.Create(CDlgTemplate::kTemplateId, nullptr));
    dlg.ShowWindow(SW_SHOW);
    dlg.Invalidate();
    dlg.UpdateWindow();
    platform::ProcessPendingEvents();
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(&dlg, shot));
    if (const char* dir = std::getenv("TARROW_TEST_SHOTS")) shot.SavePng(std::string(dir) + "/order_dialog.png");
    EXPECT_EQ(shot.GetPixel(20, 45), dlg.m_clrBk2);
    EXPECT_EQ(shot.GetPixel(100, 82), RGB(152, 155, 160));
    EXPECT_EQ(shot.GetPixel(27, 91), RGB(255, 190, 0));   // "全部", chosen
    EXPECT_EQ(shot.GetPixel(60, 91), RGB(166, 170, 179));  // "2/3"
    const COLORREF info = dlg.InfoColour();
    EXPECT_GE(ContrastRatio(info, dlg.m_clrBk2), 4.5);
    EXPECT_GT(GetRValue(info), GetGValue(info) + 60) << "still red";
    int infoPixels = 0;
    auto near = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
                   std::abs(GetBValue(a) - GetBValue(b)) < 40;
    };
    for (int y = 55; y < 70; ++y)
        for (int x = 26; x < 200; ++x) infoPixels += near(shot.GetPixel(x, y), info);  // smoothed at the edges
    EXPECT_GT(infoPixels, 20);
    dlg.DestroyWindow();
}

}  // namespace
