// The trend-training set-up page: the start checks in their order, the fee text, the range
// text and the offline range, then the page driven like a user against a scripted request
// channel (replies decoded off the page, stale and incomplete replies, the days query).
#include <gtest/gtest.h>

#include "PageScrollChecks.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/TestPlatform.h"
#include "marketdata/FakeChannel.h"
#include "marketdata/MarketFixture.h"
#include "net/LoginSession.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Services.h"
#include "protocol/Bodies.h"
#include "training/TotalTrainingRecord.h"
#include "training_ui/AnalysisAndTrainingWnd.h"
#include "training_ui/TrainingReportWnd.h"
#include "training_ui/TrendTrainingSetWnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/DateTimeCtrl.h"
#include "ui/dialog/SkinControls.h"
#include "platform/Input.h"
#include "ui/input/InputCodeWnd.h"

namespace {

const char* const kNoRange =
    "无法获取数据支持的日期，原因可能是：没有连网；服务器没有相关代码的数据；网速较慢。请换只代码看看!!!";
const char* const kGuestLimit = "游客权限一天只能训练5只股票。请您到官网注册账号，使用账号登录";

TEST(TrendStartChecksTest, EachCheckInItsOrder) {
    TrendStartState ok;
    ok.accountName = "";
    ok.hasSecurity = true;
    ok.range = {20050104, 20241231, 300};
    ok.daysText = "20";
    struct Case {
        const char* what;
        std::function<void(TrendStartState&)> change;
        const char* message;
        int days;
    } cases[] = {
        {"valid days", [](TrendStartState&) {}, "", 20},
        {"guest's sixth", [](TrendStartState& s) { s.guestSessionsToday = 5; }, kGuestLimit, 0},
        {"guest's fifth", [](TrendStartState& s) { s.guestSessionsToday = 4; }, "", 20},
        {"account never counted", [](TrendStartState& s) { s.accountName = "lee"; s.guestSessionsToday = 9; }, "", 20},
        {"guest limit comes first",
         [](TrendStartState& s) { s.guestSessionsToday = 5; s.sessionRunning = true; s.range = {}; }, kGuestLimit, 0},
        {"running session", [](TrendStartState& s) { s.sessionRunning = true; }, "请先结束正在进行的趋势训练!!!", 0},
        {"chosen mode, none chosen",
         [](TrendStartState& s) { s.chosenSecurityMode = true; s.hasSecurity = false; }, "请先指定股票代码!!!", 0},
        {"random mode needs no choice", [](TrendStartState& s) { s.hasSecurity = false; }, "", 20},
        {"range unknown", [](TrendStartState& s) { s.range = {}; }, kNoRange, 0},
        {"end date unknown", [](TrendStartState& s) { s.range.end = 0; }, kNoRange, 0},
        {"no range, unreachable", [](TrendStartState& s) { s.range = {}; s.unreachable = "X"; }, "X", 0},
        {"range known, unreachable", [](TrendStartState& s) { s.unreachable = "X"; }, "", 20},
        {"chosen, none, no table, unreachable",
         [](TrendStartState& s) {
             s.chosenSecurityMode = true, s.hasSecurity = false, s.noSecurities = true, s.unreachable = "X";
         },
         "X", 0},
        {"chosen, none, a table, unreachable",
         [](TrendStartState& s) { s.chosenSecurityMode = true, s.hasSecurity = false, s.unreachable = "X"; },
         "请先指定股票代码!!!", 0},
        {"chosen, none, no table, reachable",
         [](TrendStartState& s) { s.chosenSecurityMode = true, s.hasSecurity = false, s.noSecurities = true; },
         "请先指定股票代码!!!", 0},
        {"empty days", [](TrendStartState& s) { s.daysText = ""; }, "请输入训练天数", 0},
        {"12a", [](TrendStartState& s) { s.daysText = "12a"; }, "训练天数输入有误!!!", 0},
        {"1.5 trains 1 day", [](TrendStartState& s) { s.daysText = "1.5"; }, "", 1},
        {"0", [](TrendStartState& s) { s.daysText = "0"; }, "请输入训练天数", 0},
        {"the maximum", [](TrendStartState& s) { s.daysText = "300"; }, "", 300},
        {"one more", [](TrendStartState& s) { s.daysText = "301"; }, "训练天数最多300天", 0},
        {"huge", [](TrendStartState& s) { s.daysText = "99999999999999"; }, "训练天数最多300天", 0},
        {"dates inside",
         [](TrendStartState& s) { s.datesMode = true; s.startDate = 20100104; s.endDate = 20120104; }, "", 0},
        {"dates: days text ignored",
         [](TrendStartState& s) {
             s.datesMode = true;
             s.daysText = "x";
             s.startDate = 20050104;
             s.endDate = 20241231;
         },
         "", 0},
        {"start equals end",
         [](TrendStartState& s) { s.datesMode = true; s.startDate = 20100104; s.endDate = 20100104; },
         "开始时间必须小于结束时间", 0},
        {"start after end",
         [](TrendStartState& s) { s.datesMode = true; s.startDate = 20120104; s.endDate = 20100104; },
         "开始时间必须小于结束时间", 0},
        {"start before the range",
         [](TrendStartState& s) { s.datesMode = true; s.startDate = 20050103; s.endDate = 20100104; },
         "起止日期不在合理的区间内", 0},
        {"end after the range",
         [](TrendStartState& s) { s.datesMode = true; s.startDate = 20100104; s.endDate = 20250102; },
         "起止日期不在合理的区间内", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrendStartState s = ok;
        c.change(s);
        int days = -1;
        EXPECT_EQ(CheckTrendStart(s, days), c.message);
        EXPECT_EQ(days, c.days);
    }
}

TEST(TrendStartChecksTest, FeeTextAndRangeText) {
    struct Case {
        const char* text;
        bool ok;
        double rate;
        const char* label;
        const char* message;
    } cases[] = {
        {"10", true, 0.001, "10", ""},
        {"3", true, 0.0003, "3", ""},
        {"0", true, 0, "0", ""},
        {"", true, 0, "", ""},           // empty counts as a number: no fee
        {"2.5", true, 0.0002, "2", ""},  // whole parts of ten thousand, and the label says so
        {"11", false, 9, "x", "费率不得超过10‱!"},
        {"1e3", false, 9, "x", "输入不合法!"},
        {"-1", false, 9, "x", "输入不合法!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double rate = 9;
        std::string label = "x", message;
        EXPECT_EQ(ParseFeeText(c.text, rate, label, message), c.ok);
        EXPECT_DOUBLE_EQ(rate, c.rate);
        EXPECT_EQ(label, c.label);
        EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(FormatSupportRange({20050104, 20241231, 4800}), "2005-01-04至2024-12-31");
    EXPECT_EQ(FormatSupportRange({20050104, 0, 4800}), "--");
}

class OfflineRangeTest : public MarketTest {};

TEST_F(OfflineRangeTest, ComesFromTheStoredDayBars) {
    CSecurity* stored = Add(1, "600000", "浦发银行");
    CSecurity* empty = Add(1, "600036", "招商银行");
    {
        auto series = GetDayData(4, CIndSecuCode(1, "600000"), 1);
        ASSERT_TRUE(series);
        {
            auto edit = series->Write();
            for (int d : {20240102, 20240103, 20240104, 20240105})
                edit.RawBars().Insert(MakeBar(d, 1000, 1100, 900, 1050, 500));
        }
        ASSERT_TRUE(series->SaveLocal());
    }
    EXPECT_EQ(LocalSupportRange(stored), (TrendSupportRange{20240102, 20240105, 4}));
    EXPECT_EQ(LocalSupportRange(empty), TrendSupportRange{});
    EXPECT_EQ(LocalSupportRange(nullptr), TrendSupportRange{});
}

// ---------------------------------------------------------------- the page



CBuffer Encode(const auto& body) {
    CBuffer b;
    body.Encode(b);
    return b;
}

template <class Body>
Body Decode(const FakeChannel::Sent& sent) {
    CBuffer b;
    b.Write(sent.body.data(), uint32_t(sent.body.size()));
    Body body;
    body.Decode(b);
    return body;
}

class TrendPageTest : public MarketTest {
protected:
    void SetUp() override {
        MarketTest::SetUp();
        EnsurePlatform();
        GetCommonVar()->LoadColours();
        GetAppInfo()->SetClock(20240610, 100000);
        TrainedNumCounter().clear();
        m_records = std::make_shared<CTotalTrainingRecord>((m_dir.Path() / "totalRecord.xml").string());
        GetDataCenter()->SetTrainingRecords(m_records, [] {});
        m_a = Add(1, "600000", "浦发 银行");
        m_b = Add(1, "600036", "招商 银行");
        SetMessageBoxHook([this](const std::string& text, const std::string& caption, UINT) {
            boxes.push_back(caption + ":" + text);
            return IDOK;
        });
        SetTrainingSessionOpener([this](const std::shared_ptr<CTrainingRecord>& r) { opened.push_back(r); });
        host = std::make_unique<HostWnd>(380, 680);
        page = std::make_unique<TrendTrainingSetWnd>();
        ASSERT_TRUE(page->Create(host.get()));
        host->ShowWindow(SW_SHOW);
        page->MoveWindow(0, 0, 360, 660);
        platform::ProcessPendingEvents();
    }
    void TearDown() override {
        page.reset();
        host.reset();
        SetMessageBoxHook(nullptr);
        SetTrainingSessionOpener(nullptr);
        TrainedNumCounter().clear();
        MarketTest::TearDown();
    }
    void Click(int id) {
        MyButton* b = page->m_buttons[size_t(id - TrendTrainingSetWnd::kRandomDateId)].get();
        b->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
        b->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    }
    // Answers the newest request (12001) with a range for the security it named.
    void AnswerRange(TrendSupportRange range, bool withRange = true) {
        ASSERT_FALSE(channel.m_sent.empty());
        auto request = Decode<wire::SupportRangeRequest>(channel.m_sent.back());
        wire::SupportRangeReply reply;
        reply.security = request.security;
        reply.hasRange = withRange;
        reply.begin = range.begin;
        reply.end = range.end;
        reply.maxDays = range.maxDays;
        channel.ReplyToLast(Encode(reply));
        platform::ProcessPendingEvents();
    }
    void ChooseCode(const std::string& key) {
        page->m_pCode->m_list.m_chosen.kind = 3;
        page->m_pCode->m_list.m_chosen.key = key;
        page->SendMessage(UM_CODE_CHOSEN, 0, 0);
    }
    bool StartEnabled() { return page->m_buttons[8]->IsWindowEnabled(); }
    size_t Sent(uint16_t command) {
        size_t n = 0;
        for (auto& s : channel.m_sent) n += s.head.m_wCommand == command;
        return n;
    }

    FakeChannel channel;
    std::shared_ptr<CTotalTrainingRecord> m_records;
    CSecurity* m_a = nullptr;
    CSecurity* m_b = nullptr;
    std::unique_ptr<HostWnd> host;
    std::unique_ptr<TrendTrainingSetWnd> page;
    std::vector<std::string> boxes;
    std::vector<std::shared_ptr<CTrainingRecord>> opened;
};

TEST_F(TrendPageTest, ALowPageScrollsToItsStartButtonByWheelAndBar) {
    for (const int height : {520, 300}) {  // a 768- and a 700-pixel screen's place, and less
        SCOPED_TRACE(height);
        page->MoveWindow(0, 0, 360, height);
        platform::ProcessPendingEvents();
        ExpectScrollsTo(*page, *page->m_buttons[8]);
    }
    // Tall enough: nothing to scroll, the page stays at its top.
    page->MoveWindow(0, 0, 360, 700);
    EXPECT_EQ(page->m_nScrollPos, 0);
    EXPECT_EQ(page->OnElementMouseWheel(0, -120, 10, 10), 0);
    EXPECT_TRUE(WhollyInside(*page, *page->m_buttons[8]));
}

TEST_F(TrendPageTest, StartsOnlyOnceTheRangeOfTheSecurityArrived) {
    EXPECT_FALSE(StartEnabled());
    EXPECT_FALSE(page->m_pDays->IsWindowEnabled());
    EXPECT_EQ(page->m_nPeriodMode, 1);
    EXPECT_EQ(page->m_nSecurityMode, 1);
    // A stored session on 600000: attaching settles on the other one.
    auto old = m_records->CreateRecord(0, 0, m_a, m_a->GetCode(), "浦发银行", 0, 0, 0, 1e6, 0.0003).record;
    m_records->EndSession(*old);
    page->AttachData();
    ASSERT_EQ(page->GetCurrentSecurity(), m_b);
    ASSERT_EQ(Sent(wire::kSupportRange), 1u);
    EXPECT_EQ(Decode<wire::SupportRangeRequest>(channel.m_sent.back()).security, (wire::SecurityRef{1, "600036"}));
    // A reply about another security changes nothing.
    wire::SupportRangeReply stale;
    stale.security = {1, "600000"};
    stale.begin = 20050104, stale.end = 20241231, stale.maxDays = 4000;
    channel.ReplyToLast(Encode(stale));
    platform::ProcessPendingEvents();
    EXPECT_EQ(page->GetRange(), TrendSupportRange{});
    EXPECT_EQ(Sent(wire::kSupportRange), 1u);  // and asks for nothing else

    page->AttachData();
    AnswerRange({20050104, 20241231, 4000});
    EXPECT_EQ(page->GetRange(), (TrendSupportRange{20050104, 20241231, 4000}));
    EXPECT_TRUE(StartEnabled());
    EXPECT_TRUE(page->m_pDays->IsWindowEnabled());
    EXPECT_EQ(page->m_pDays->GetWindowText(), "");
    EXPECT_EQ(TrendTrainingSetWnd::FieldDate(*page->m_dates[0]), 20050104u);
    EXPECT_EQ(TrendTrainingSetWnd::FieldDate(*page->m_dates[1]), 20241231u);
    EXPECT_EQ(page->SupportRangeText(), "--");  // days mode
    Click(TrendTrainingSetWnd::kChosenDatesId);
    EXPECT_EQ(page->SupportRangeText(), "2005-01-04至2024-12-31");
    EXPECT_FALSE(page->m_pDays->IsWindowEnabled());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TrendPageTest, ChangingTheSecurityForgetsTheRangeAndTheStartSaysSo) {
    page->AttachData();
    AnswerRange({20050104, 20241231, 4000});
    ASSERT_TRUE(StartEnabled());
    CSecurity* before = page->GetCurrentSecurity();
    Click(TrendTrainingSetWnd::kChosenSecurityId);
    EXPECT_EQ(page->GetCurrentSecurity(), before);  // choosing the mode keeps the security
    ChooseCode(before == m_a ? "0001600036" : "0001600000");
    CSecurity* chosen = before == m_a ? m_b : m_a;
    ASSERT_EQ(page->GetCurrentSecurity(), chosen);
    EXPECT_EQ(page->GetRange(), TrendSupportRange{});
    EXPECT_FALSE(StartEnabled());
    EXPECT_EQ(Decode<wire::SupportRangeRequest>(channel.m_sent.back()).security.code, chosen->GetCode().m_strCode);
    EXPECT_EQ(page->m_pCode->GetEditText(), chosen == m_a ? "600000 浦发银行" : "600036 招商银行");
    page->m_pDays->SetWindowText("20");
    page->Start();
    EXPECT_EQ(boxes, (std::vector<std::string>{std::string("提示:") + kNoRange}));
    EXPECT_TRUE(opened.empty());
    // An unknown code leaves no security: the start asks for one.
    ChooseCode("0001999999");
    EXPECT_EQ(page->GetCurrentSecurity(), nullptr);
    page->Start();
    EXPECT_EQ(boxes.back(), "提示:请先指定股票代码!!!");
}

TEST_F(TrendPageTest, ACodeTypedIntoThePagesInputIsListedAndChosenWithEnter) {
    Click(TrendTrainingSetWnd::kChosenSecurityId);
    CKeyBoardEdit& edit = page->m_pCode->m_edit;
    ASSERT_TRUE(edit.IsWindowEnabled());
    platform::InjectMouse(&edit, WM_LBUTTONDOWN, 5, 5);
    platform::InjectMouse(&edit, WM_LBUTTONUP, 5, 5);
    platform::InjectText("600036", &edit);
    platform::ProcessPendingEvents();
    EXPECT_TRUE(page->m_pCode->IsListShown()) << "the candidates under the typed code";
    platform::InjectKey(VK_RETURN, "\r", 0, false, &edit);
    platform::ProcessPendingEvents();
    EXPECT_EQ(page->GetCurrentSecurity(), m_b);
    EXPECT_EQ(page->m_pCode->GetEditText(), "600036 招商银行");
}

// A click into the box that shows the chosen security, and a code typed at once: the keys
// go where the system sends them and replace what the box showed. However the typing ends,
// the box never stands empty while a security stays chosen, and the start trains the one
// it shows (none while it shows the prompt).
TEST_F(TrendPageTest, TheCodeBoxShowsTheSecurityTheStartTrains) {
    const TrendSupportRange range{20050104, 20241231, 4000};
    page->AttachData();
    AnswerRange(range);
    page->m_pDays->SetWindowText("20");
    Click(TrendTrainingSetWnd::kChosenSecurityId);
    CKeyBoardEdit& edit = page->m_pCode->m_edit;
    // The user's way: the focus elsewhere, a click into the box and keys straight after it.
    auto clickAndType = [&](const std::string& keys) {
        host->SetForegroundWindow();  // the window system activates the window clicked
        ASSERT_TRUE(platform::PumpUntil([] { return CWnd::GetActiveWindow() != nullptr; }, 2000));
        page->m_pDays->SetFocus();
        platform::ProcessPendingEvents();
        platform::InjectMouse(&edit, WM_LBUTTONDOWN, 30, 8);
        platform::InjectMouse(&edit, WM_LBUTTONUP, 30, 8);
        for (char ch : keys) EXPECT_TRUE(platform::InjectSystemKey(UINT(ch), std::string(1, ch)));
        platform::ProcessPendingEvents();
    };
    auto key = [](UINT vk, const char* text) {
        EXPECT_TRUE(platform::InjectSystemKey(vk, text));
        platform::ProcessPendingEvents();
    };
    auto started = [&]() -> CSecurity* {
        const size_t before = opened.size();
        TrainedNumCounter().clear();  // more starts than a guest's day allows
        page->Start();
        if (opened.size() == before) return nullptr;
        m_records->EndSession(*opened.back());
        return GetDataCenter()->FindSecurity(opened.back()->code);
    };
    const std::string cmb = "600036 招商银行", spdb = "600000 浦发银行";

    // The prompt names no security: the one still held (the random one) is not trained.
    EXPECT_EQ(page->m_pCode->GetEditText(), InputCodeWnd::kPrompt);
    EXPECT_EQ(started(), nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示:请先指定股票代码!!!"}));
    boxes.clear();

    clickAndType("600036");
    EXPECT_EQ(page->m_pCode->GetEditText(), "600036");
    key(VK_RETURN, "\r");
    ASSERT_EQ(page->GetCurrentSecurity(), m_b);
    EXPECT_EQ(page->m_pCode->GetEditText(), cmb);
    AnswerRange(range);
    EXPECT_EQ(started(), m_b);

    const struct {
        const char* what;
        std::function<void()> end;
    } endings[] = {
        {"Escape", [&] { key(VK_ESCAPE, "\x1b"); }},
        {"Backspace to nothing", [&] { for (int i = 0; i < 5; ++i) key(VK_BACK, "\b"); }},
        {"Enter on no match", [&] { key('Q', "q"), key(VK_RETURN, "\r"); }},
        {"the radio pressed again", [&] { Click(TrendTrainingSetWnd::kChosenSecurityId); }},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.what);
        // Half way to another security (what a start says then is told below).
        clickAndType("60000");
        EXPECT_EQ(page->m_pCode->GetEditText(), "60000") << "every key after the click";
        ASSERT_TRUE(page->m_pCode->IsListShown());
        e.end();
        EXPECT_FALSE(page->m_pCode->IsListShown());
        EXPECT_EQ(page->m_pCode->GetEditText(), cmb);
        EXPECT_EQ(page->GetCurrentSecurity(), m_b);
        EXPECT_EQ(started(), m_b);
    }
    // A click on the choice alone selects it, and Enter breaks no line into it.
    clickAndType("");
    int from = -1, to = -1;
    edit.GetSel(from, to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, int(std::u32string(U"600036 招商银行").size()));
    key(VK_RETURN, "\r");
    EXPECT_EQ(page->m_pCode->GetEditText(), cmb);

    clickAndType("600000");
    key(VK_RETURN, "\r");
    ASSERT_EQ(page->GetCurrentSecurity(), m_a);
    EXPECT_EQ(page->m_pCode->GetEditText(), spdb);
    AnswerRange(range);
    EXPECT_EQ(started(), m_a);
    // Random again: the box is shut and names nothing; back in chosen mode it asks anew.
    Click(TrendTrainingSetWnd::kRandomSecurityId);
    Click(TrendTrainingSetWnd::kChosenSecurityId);
    EXPECT_EQ(page->m_pCode->GetEditText(), InputCodeWnd::kPrompt);
    EXPECT_EQ(started(), nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示:请先指定股票代码!!!"}));
}

// A whole code typed into the box, which the list matches, is what the start trains, once
// that security's range has arrived (at once when the page holds it already). Part of a code,
// or one no security has, is refused as before, and the box keeps what was typed, with no
// list left open for the key that answers the message to act on.
TEST_F(TrendPageTest, AWholeCodeTypedIntoTheBoxIsStartedAnyOtherIsRefusedAndKept) {
    const TrendSupportRange range{20050104, 20241231, 4000};
    page->AttachData();
    AnswerRange(range);
    page->m_pDays->SetWindowText("20");
    CSecurity* held = page->GetCurrentSecurity();
    ASSERT_NE(held, nullptr);
    CSecurity* other = held == m_a ? m_b : m_a;
    CKeyBoardEdit& edit = page->m_pCode->m_edit;
    auto typeAfresh = [&](const std::string& text) {
        Click(TrendTrainingSetWnd::kChosenSecurityId);  // the box as the mode opens it
        platform::InjectMouse(&edit, WM_LBUTTONDOWN, 5, 5);
        platform::InjectMouse(&edit, WM_LBUTTONUP, 5, 5);
        platform::InjectText(text, &edit);
        platform::ProcessPendingEvents();
    };

    for (const char* typed : {"6000", "999999"}) {
        SCOPED_TRACE(typed);
        typeAfresh(typed);
        ASSERT_EQ(page->m_pCode->GetEditText(), typed);
        ASSERT_TRUE(page->m_pCode->IsListShown());
        const size_t requests = channel.m_sent.size();
        page->Start();
        EXPECT_EQ(boxes, (std::vector<std::string>{"提示:请先指定股票代码!!!"}));
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(page->m_pCode->GetEditText(), typed);
        EXPECT_FALSE(page->m_pCode->IsListShown());
        // Return, as the message is answered: nothing is chosen and the box keeps the text.
        platform::InjectKey(VK_RETURN, "\r", 0, false, &edit);
        platform::ProcessPendingEvents();
        EXPECT_EQ(page->m_pCode->GetEditText(), typed);
        EXPECT_EQ(page->GetCurrentSecurity(), held);
        EXPECT_EQ(channel.m_sent.size(), requests);
        boxes.clear();
    }

    // The other security's code, whole: taken as the box shows it, trained once its range
    // is there.
    const std::string code = other->GetCode().m_strCode;
    typeAfresh(code);
    page->Start();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(opened.empty()) << "not before its range";
    EXPECT_EQ(page->GetCurrentSecurity(), other);
    EXPECT_EQ(page->m_pCode->GetEditText(), other == m_a ? "600000 浦发银行" : "600036 招商银行");
    EXPECT_FALSE(page->m_pCode->IsListShown());
    EXPECT_EQ(Decode<wire::SupportRangeRequest>(channel.m_sent.back()).security.code, code);
    AnswerRange(range);
    ASSERT_EQ(opened.size(), 1u) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_EQ(opened[0]->code, other->GetCode());
    EXPECT_EQ(opened[0]->WantDays, 20);
    EXPECT_TRUE(boxes.empty());
    m_records->EndSession(*opened[0]);

    // The code of the security the page holds with its range: trained at once.
    typeAfresh(code);
    page->Start();
    ASSERT_EQ(opened.size(), 2u) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_EQ(opened[1]->code, other->GetCode());
    EXPECT_TRUE(boxes.empty());
    m_records->EndSession(*opened[1]);

    // A start waiting for a range is dropped when the user turns to a random security.
    typeAfresh(held->GetCode().m_strCode);
    page->Start();
    ASSERT_EQ(page->GetCurrentSecurity(), held);
    Click(TrendTrainingSetWnd::kRandomSecurityId);
    AnswerRange(range);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(boxes.empty());
}

// A code typed into the box and left for the next field (by Tab, the focus going elsewhere, a
// click on the page or a key into the days) stays in the box as typed, and the days typed next
// go into theirs: a whole code is what the start trains, part of one is refused at the start,
// still in the box.
TEST_F(TrendPageTest, ACodeLeftForTheNextFieldStaysInTheBoxForTheStart) {
    const TrendSupportRange range{20050104, 20241231, 4000};
    page->AttachData();
    AnswerRange(range);
    ASSERT_TRUE(page->m_pDays->IsWindowEnabled());
    CKeyBoardEdit& edit = page->m_pCode->m_edit;
    CMyEditCtrl& days = *page->m_pDays;
    const struct {
        const char* what;
        std::function<void()> leave;
    } ways[] = {
        {"Tab", [] { platform::InjectKey(VK_TAB, "\t"); }},
        {"the focus to the days (a click there)", [&] { days.SetFocus(); }},
        {"the focus to the page", [&] { page->SetFocus(); }},
        {"a click on the page's 训练天数", [&] {
             const CRect label = page->m_labels[9]->m_rect;
             platform::InjectMouse(page.get(), WM_LBUTTONDOWN, label.left + 5, label.top + 5);
             platform::InjectMouse(page.get(), WM_LBUTTONUP, label.left + 5, label.top + 5);
         }},
        {"a key into the days", [&] { platform::InjectKey('2', "2", 0, false, &days); }},
    };
    for (const auto& way : ways) {
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(std::string(way.what) + (whole ? ", a whole code" : ", part of one"));
            CSecurity* other = page->GetCurrentSecurity() == m_a ? m_b : m_a;
            const std::string typed = whole ? other->GetCode().m_strCode : "6000";
            days.SetWindowText("");
            Click(TrendTrainingSetWnd::kChosenSecurityId);
            edit.SetFocus();
            platform::InjectMouse(&edit, WM_LBUTTONDOWN, 5, 5);
            platform::InjectMouse(&edit, WM_LBUTTONUP, 5, 5);
            platform::InjectText(typed, &edit);
            platform::ProcessPendingEvents();
            ASSERT_EQ(page->m_pCode->GetEditText(), typed);
            ASSERT_TRUE(page->m_pCode->IsListShown());
            way.leave();
            platform::ProcessPendingEvents();
            EXPECT_FALSE(page->m_pCode->IsListShown());
            EXPECT_EQ(page->m_pCode->GetEditText(), typed);
            days.SetWindowText("");
            platform::InjectText("20", &days);
            platform::ProcessPendingEvents();
            EXPECT_EQ(days.GetWindowText(), "20");
            EXPECT_EQ(page->m_pCode->GetEditText(), typed);

            const size_t before = opened.size();
            TrainedNumCounter().clear();  // more starts than a guest's day allows
            page->Start();
            if (whole) {
                EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
                EXPECT_EQ(page->GetCurrentSecurity(), other);
                AnswerRange(range);
                ASSERT_EQ(opened.size(), before + 1) << (boxes.empty() ? "" : boxes[0]);
                EXPECT_EQ(opened.back()->code, other->GetCode());
                EXPECT_EQ(opened.back()->WantDays, 20);
                m_records->EndSession(*opened.back());
            } else {
                EXPECT_EQ(boxes, (std::vector<std::string>{"提示:请先指定股票代码!!!"}));
                EXPECT_EQ(opened.size(), before);
                EXPECT_EQ(page->m_pCode->GetEditText(), typed);
            }
            boxes.clear();
        }
    }
}

// A range request the connection dropped, or one the server leaves unanswered, ends the wait
// in a word on the connection rather than a start that does nothing: the start is enabled to
// tell it, a start that waited for the range is told at once, and the stored bars stand in
// where they can. A reply that still comes brings its range as usual.
TEST_F(TrendPageTest, ARangeThatCannotComeIsToldNotWaitedFor) {
    const TrendSupportRange range{20050104, 20241231, 4000};
    const std::string noAnswer = std::string("提示:") + TrendTrainingSetWnd::kNoAnswerText;
    const std::string unreachable = std::string("提示:") + TrendTrainingSetWnd::kUnreachableText;
    auto tick = [&](int n) {
        for (int i = 0; i < n; ++i) page->SendMessage(WM_TIMER, TrendTrainingSetWnd::kRangeWaitTimer, 0);
    };
    page->m_pDays->SetWindowText("20");
    page->AttachData();
    ASSERT_EQ(Sent(wire::kSupportRange), 1u);
    tick(TrendTrainingSetWnd::kRangeWaitTicks - 1);
    EXPECT_FALSE(StartEnabled()) << "still waiting";
    tick(1);
    EXPECT_TRUE(boxes.empty()) << "nobody pressed the start: nothing pops up";
    EXPECT_TRUE(StartEnabled());
    page->Start();
    EXPECT_EQ(boxes, (std::vector<std::string>{noAnswer}));
    EXPECT_TRUE(opened.empty());
    boxes.clear();
    AnswerRange(range);
    EXPECT_EQ(page->GetRange(), range);
    EXPECT_TRUE(StartEnabled());

    // A typed code whose range the connection drops: the start that waits for it is told.
    CSecurity* other = page->GetCurrentSecurity() == m_a ? m_b : m_a;
    Click(TrendTrainingSetWnd::kChosenSecurityId);
    for (char c : other->GetCode().m_strCode) page->m_pCode->AddChar(UINT(c));
    page->Start();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(page->GetCurrentSecurity(), other);
    channel.Reconnect();
    channel.m_bConnected = false;
    tick(1);
    EXPECT_EQ(boxes, (std::vector<std::string>{unreachable}));
    EXPECT_TRUE(opened.empty());
    boxes.clear();
    // Pressed again without a connection: the same, not the server's data nor the code.
    page->Start();
    EXPECT_EQ(boxes, (std::vector<std::string>{unreachable}));
    boxes.clear();

    // The connection back: asked again; dropped again with the bars stored, these stand in
    // and the waiting start goes on with them.
    channel.m_bConnected = true;
    page->Start();
    const size_t asked = Sent(wire::kSupportRange);
    {
        auto series = GetDayData(4, other->GetCode(), 1);
        auto edit = series->Write();
        for (int d : {20240102, 20240103, 20240104}) edit.RawBars().Insert(MakeBar(d, 1000, 1100, 900, 1050, 500));
    }
    ASSERT_TRUE(GetDayData(4, other->GetCode(), 1)->SaveLocal());
    channel.Reconnect();
    channel.m_bConnected = false;
    tick(1);
    EXPECT_EQ(Sent(wire::kSupportRange), asked);
    EXPECT_EQ(page->GetRange(), (TrendSupportRange{20240102, 20240104, 3}));
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示:训练天数最多3天"}));
    EXPECT_TRUE(opened.empty());
}

// The box takes a name an input method commits into it as well: the security of that
// name is listed and chosen with Enter.
TEST_F(TrendPageTest, ANameCommittedByAnInputMethodIntoThePagesInputIsListed) {
    Click(TrendTrainingSetWnd::kChosenSecurityId);
    CKeyBoardEdit& edit = page->m_pCode->m_edit;
    platform::InjectMouse(&edit, WM_LBUTTONDOWN, 5, 5);
    platform::InjectMouse(&edit, WM_LBUTTONUP, 5, 5);
    platform::InjectInputMethod("zhaoshang", "", &edit);
    platform::InjectInputMethod("", "招商", &edit);
    platform::ProcessPendingEvents();
    EXPECT_EQ(page->m_pCode->GetEditText(), "招商");
    ASSERT_TRUE(page->m_pCode->IsListShown());
    platform::InjectKey(VK_RETURN, "\r", 0, false, &edit);
    platform::ProcessPendingEvents();
    EXPECT_EQ(page->GetCurrentSecurity(), m_b);
}

TEST_F(TrendPageTest, AnIncompleteRangeIsAskedForAgainOnlySoOften) {
    Click(TrendTrainingSetWnd::kChosenSecurityId);
    ChooseCode("0001600000");
    for (int i = 0; i < 20 && channel.m_sent.size() == size_t(i + 1); ++i) AnswerRange({20050104, 0, 0});
    EXPECT_EQ(Sent(wire::kSupportRange), size_t(TrendTrainingSetWnd::kMaxRangeRounds));
    EXPECT_EQ(page->GetCurrentSecurity(), m_a);
    EXPECT_FALSE(StartEnabled());
    // Choosing again starts a new round of questions, and a full answer ends it.
    ChooseCode("0001600000");
    AnswerRange({}, false);
    AnswerRange({20050104, 20241231, 4000});
    EXPECT_TRUE(StartEnabled());
    EXPECT_EQ(Sent(wire::kSupportRange), size_t(TrendTrainingSetWnd::kMaxRangeRounds) + 2);
}

TEST_F(TrendPageTest, RandomModePassesOverASecurityWithoutData) {
    page->AttachData();
    CSecurity* first = page->GetCurrentSecurity();
    AnswerRange({0, 0, 0});
    EXPECT_NE(page->GetCurrentSecurity(), first);
    EXPECT_EQ(Decode<wire::SupportRangeRequest>(channel.m_sent.back()).security.code,
              page->GetCurrentSecurity()->GetCode().m_strCode);
    AnswerRange({20100104, 20241231, 3000});
    EXPECT_TRUE(StartEnabled());
}

TEST_F(TrendPageTest, TheDaysEditAsksOnceItsTextRestsAndKeepsAChosenSecurity) {
    page->AttachData();
    AnswerRange({20200102, 20241231, 1000});
    CSecurity* current = page->GetCurrentSecurity();
    for (const char* text : {"1", "15", "150", "1500"}) page->m_pDays->SetWindowText(text);
    EXPECT_EQ(Sent(wire::kDataRange), 0u);  // not per keystroke
    page->OnDaysSettled();
    ASSERT_EQ(Sent(wire::kDataRange), 1u);
    auto query = Decode<wire::DataRangeRequest>(channel.m_sent.back());
    EXPECT_EQ(query.days, 1500u);
    EXPECT_EQ(query.security.code, current->GetCode().m_strCode);
    // Random mode: the server's security replaces the page's.
    CSecurity* other = current == m_a ? m_b : m_a;
    wire::DataRangeReply reply;
    reply.status = 1;
    reply.security = {1, other->GetCode().m_strCode};
    reply.begin = 20000104, reply.end = 20241231, reply.maxDays = 6000;
    channel.ReplyToLast(Encode(reply));
    platform::ProcessPendingEvents();
    EXPECT_EQ(page->GetCurrentSecurity(), other);
    EXPECT_EQ(page->GetRange(), (TrendSupportRange{20000104, 20241231, 6000}));
    EXPECT_EQ(page->m_pDays->GetWindowText(), "1500");  // the user's days stay
    EXPECT_TRUE(StartEnabled());
    // A value within the range asks nothing.
    page->m_pDays->SetWindowText("600");
    page->OnDaysSettled();
    EXPECT_EQ(Sent(wire::kDataRange), 1u);

    // Chosen mode: the user's security is never replaced.
    Click(TrendTrainingSetWnd::kChosenSecurityId);
    ChooseCode("0001" + other->GetCode().m_strCode);
    page->m_pDays->SetWindowText("9000");
    page->OnDaysSettled();
    ASSERT_EQ(Sent(wire::kDataRange), 2u);
    reply.security = {1, current->GetCode().m_strCode};
    channel.ReplyToLast(Encode(reply));
    platform::ProcessPendingEvents();
    EXPECT_EQ(page->GetCurrentSecurity(), other);
    page->Start();
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示:训练天数最多6000天"}));

    // No security supports the days.
    page->m_pDays->SetWindowText("90000");
    page->OnDaysSettled();
    channel.ReplyToLast(Encode(wire::DataRangeReply{}));
    platform::ProcessPendingEvents();
    EXPECT_EQ(boxes.back(), "提示:设置天数过大，没有品种能够支持");
    // Not a number: told at once.
    page->m_pDays->SetWindowText("12a");
    EXPECT_EQ(boxes.back(), "提示:训练天数输入有误!!!");
}

TEST_F(TrendPageTest, AReplyArrivingAfterDetachingIsDropped) {
    page->AttachData();
    const int64_t serial = channel.m_sent.back().head.m_nSerial;
    auto request = Decode<wire::SupportRangeRequest>(channel.m_sent.back());
    // The handler already ran on the network side and its task waits for the UI thread.
    wire::SupportRangeReply reply;
    reply.security = request.security;
    reply.begin = 20050104, reply.end = 20241231, reply.maxDays = 4000;
    channel.Reply(serial, Encode(reply));
    page->DetachData();
    platform::ProcessPendingEvents();
    EXPECT_EQ(page->GetRange(), TrendSupportRange{});
    EXPECT_FALSE(StartEnabled());
}

TEST_F(TrendPageTest, OfflineTheRangeComesFromTheStoredBarsAndTheDaysQueryAsksForTheNetwork) {
    channel.m_bConnected = false;
    {
        auto series = GetDayData(4, CIndSecuCode(1, "600036"), 1);
        auto edit = series->Write();
        for (int d : {20240102, 20240103, 20240104}) edit.RawBars().Insert(MakeBar(d, 1000, 1100, 900, 1050, 500));
    }
    ASSERT_TRUE(GetDayData(4, CIndSecuCode(1, "600036"), 1)->SaveLocal());
    page->AttachData();  // random: the one without bars is passed over
    EXPECT_EQ(page->GetCurrentSecurity(), m_b);
    EXPECT_EQ(page->GetRange(), (TrendSupportRange{20240102, 20240104, 3}));
    EXPECT_TRUE(StartEnabled());
    page->m_pDays->SetWindowText("4");
    page->OnDaysSettled();
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示:请保持联网状态"}));
    EXPECT_TRUE(channel.m_sent.empty());
}

TEST_F(TrendPageTest, AStartCreatesTheSessionCountsTheGuestAndOpensItsWorkspace) {
    page->AttachData();
    AnswerRange({20050104, 20241231, 4000});
    CSecurity* security = page->GetCurrentSecurity();
    Click(TrendTrainingSetWnd::kHideDateId);
    Click(TrendTrainingSetWnd::kShortSellId);
    ASSERT_TRUE(page->ApplyFeeText("5"));
    EXPECT_EQ(page->m_labels[4]->m_strText, "5");
    EXPECT_FALSE(page->ApplyFeeText("11"));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("费率不得超过10‱!"), std::string::npos);
    boxes.clear();
    page->m_pDays->SetWindowText("30");
    page->Start();
    ASSERT_TRUE(boxes.empty()) << boxes[0];
    ASSERT_EQ(opened.size(), 1u);
    const CTrainingRecord& r = *opened[0];
    EXPECT_EQ(m_records->GetSelectedRecord(), opened[0]);
    EXPECT_EQ(r.code, security->GetCode());
    EXPECT_EQ(r.WantDays, 30);
    EXPECT_EQ(r.TrainPeriodType, 0);
    EXPECT_EQ(r.hideDate, 1);
    EXPECT_EQ(r.hideName, 0);
    EXPECT_EQ(r.CanPut, 1);
    EXPECT_EQ(r.T0, 0);
    EXPECT_DOUBLE_EQ(r.commitrate, 0.0005);
    EXPECT_EQ(TrainedNumCounter()[20240610], 1);
    // The file holds the session with its days and the guest's count.
    CTotalTrainingRecord reread(m_records->GetFilePath());
    TrainedNumCounter().clear();
    ASSERT_TRUE(reread.Load());
    ASSERT_EQ(reread.records.size(), 1u);
    EXPECT_EQ(reread.records[0]->WantDays, 30);
    EXPECT_EQ(TrainedNumCounter()[20240610], 1);

    // Dates mode.
    m_records->EndSession(*opened[0]);
    Click(TrendTrainingSetWnd::kChosenDatesId);
    page->m_dates[0]->m_value = CalDate{2010, 1, 4};
    page->m_dates[1]->m_value = CalDate{2012, 6, 29};
    page->Start();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1]->TrainPeriodType, 1);
    EXPECT_EQ(opened[1]->StartDate, 20100104);
    EXPECT_EQ(opened[1]->EndDate, 20120629);
    EXPECT_EQ(opened[1]->WantDays, 0);
    EXPECT_TRUE(boxes.empty());
}

// The dates a user chose stay when the page comes back after a start with the next
// security's range, moved inside it where it is shorter; dates never chosen follow the range.
TEST_F(TrendPageTest, ChosenDatesStayAfterAStart) {
    page->AttachData();
    AnswerRange({20050104, 20241231, 4000});
    Click(TrendTrainingSetWnd::kChosenDatesId);
    page->m_dates[0]->m_value = CalDate{2010, 1, 4};
    page->m_dates[1]->m_value = CalDate{2012, 6, 29};
    page->Start();
    ASSERT_EQ(opened.size(), 1u);
    m_records->EndSession(*opened[0]);

    const struct {
        TrendSupportRange range;
        uint32_t start, end;
    } comebacks[] = {
        {{20080102, 20241231, 4000}, 20100104, 20120629},  // inside: as chosen
        {{20110103, 20241231, 3000}, 20110103, 20120629},  // starts later: moved in
        {{20130104, 20241231, 2000}, 20130104, 20241231},  // nothing of them left: the range
    };
    for (const auto& c : comebacks) {
        page->DetachData();  // the session's workspace opens; the page comes back after it
        page->AttachData();
        AnswerRange(c.range);
        EXPECT_EQ(page->m_nPeriodMode, 0);
        EXPECT_EQ(TrendTrainingSetWnd::FieldDate(*page->m_dates[0]), c.start) << c.range.begin;
        EXPECT_EQ(TrendTrainingSetWnd::FieldDate(*page->m_dates[1]), c.end) << c.range.begin;
    }
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front());
}

// The days a user typed stay like the dates when the page comes back after a start, from
// the network's range or the stored bars'; a next security that supports fewer days is
// told at the next start, with the days still there.
TEST_F(TrendPageTest, TrainingDaysStayAfterAStart) {
    page->AttachData();
    AnswerRange({20050104, 20241231, 4000});
    page->m_pDays->SetWindowText("120");
    page->Start();
    ASSERT_EQ(opened.size(), 1u);
    m_records->EndSession(*opened[0]);

    for (const TrendSupportRange& range : {TrendSupportRange{20080102, 20241231, 3000},
                                           TrendSupportRange{20240102, 20240531, 100}}) {
        page->DetachData();
        page->AttachData();
        AnswerRange(range);
        EXPECT_EQ(page->m_nPeriodMode, 1);
        EXPECT_TRUE(page->m_pDays->IsWindowEnabled());
        EXPECT_EQ(page->m_pDays->GetWindowText(), "120") << range.maxDays;
    }
    page->Start();
    EXPECT_EQ(boxes, (std::vector<std::string>{"提示:训练天数最多100天"}));
    ASSERT_EQ(opened.size(), 1u);
}

// The code list opens beside the code input: none of the page's fields lies under it.
TEST_F(TrendPageTest, TheCodeListCoversNoneOfThePagesFields) {
    page->AttachData();
    AnswerRange({20050104, 20241231, 4000});
    Click(TrendTrainingSetWnd::kChosenSecurityId);
    for (char c : std::string("600")) page->m_pCode->AddChar(UINT(c));
    platform::ProcessPendingEvents();
    ASSERT_TRUE(page->m_pCode->IsListShown());
    CRect list;
    page->m_pCode->m_list.GetWindowRect(&list);
    std::vector<CRect> fields;
    for (CWnd* w = page->GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
        if (!w->IsWindowVisible()) continue;
        CRect rc;
        w->GetWindowRect(&rc);
        if (w != page->m_pCode.get()) fields.push_back(rc);
    }
    for (const auto& label : page->m_labels) {
        CRect rc = label->m_rect;
        page->ClientToScreen(&rc);
        fields.push_back(rc);
    }
    ASSERT_GT(fields.size(), 25u);
    for (const CRect& f : fields) {
        CRect both;
        EXPECT_FALSE(both.IntersectRect(f, list)) << f.left << "," << f.top << " under the list";
    }
    page->m_pCode->Cancel();
}

TEST_F(TrendPageTest, LooksLikeTheSetUpPage) {
    page->AttachData();
    AnswerRange({20050104, 20241231, 4000});
    Click(TrendTrainingSetWnd::kChosenDatesId);
    page->Invalidate();
    page->UpdateWindow();
    platform::ProcessPendingEvents();
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(page.get(), shot));
    if (const char* dir = std::getenv("TARROW_TEST_SHOTS")) shot.SavePng(std::string(dir) + "/trend_setup.png");
    // The red start button and its black frame, the background between the rows, the
    // light fee value, the radio images: dates mode (clicked) and random security checked.
    EXPECT_EQ(shot.GetPixel(130, 560), RGB(203, 76, 76));
    EXPECT_EQ(shot.GetPixel(109, 560), RGB(0, 0, 0));
    EXPECT_EQ(shot.GetPixel(300, 100), GetCommonVar()->GetColor(CommonColor::uniBackGround));
    int light = 0;
    const CRect fee = page->m_labels[4]->m_rect;
    for (int y = fee.top; y < fee.bottom; ++y)
        for (int x = fee.left; x < fee.right; ++x) {
            const COLORREF c = shot.GetPixel(x, y);
            light += GetRValue(c) > 180 && GetGValue(c) > 180 && GetBValue(c) > 180;
        }
    EXPECT_GT(light, 3);
    const CRect days = page->m_labels[6]->m_rect, dates = page->m_labels[7]->m_rect;
    const CRect random = page->m_labels[13]->m_rect;
    EXPECT_EQ(shot.GetPixel(14 + 8, dates.top + 2 + 8), RGB(47, 111, 208));
    EXPECT_NE(shot.GetPixel(14 + 8, days.top + 2 + 8), RGB(47, 111, 208));
    EXPECT_EQ(shot.GetPixel(14 + 8, random.top + 2 + 8), RGB(47, 111, 208));
}

// The fee's unit shows whole at 100 %: the page draws what the same glyph, font and colour
// draw with all the room they want. Cut to 20 pixels, "‱" lost its last circle and read
// "‰", ten times the fee charged.
TEST_F(TrendPageTest, TheFeesUnitIsDrawnWhole) {
    page->Invalidate();
    page->UpdateWindow();
    platform::ProcessPendingEvents();
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(page.get(), shot));
    const COLORREF back = GetCommonVar()->GetColor(CommonColor::uniBackGround);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap free;
    free.CreateCompatibleBitmap(&dc, 360, 60);
    dc.SelectObject(&free);
    CRect all(0, 0, 360, 60);
    dc.FillSolidRect(&all, back);
    CFont* old = dc.SelectObject(&page->m_fontSymbol);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(140, 183, 216));
    CRect wide(255, 27, 355, 47);
    dc.DrawText("‱", &wide, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(old);
    // From the unit's left to the fee link ("设置"), the only other thing on that row.
    const int right = page->m_labels[5]->m_rect.left;
    ASSERT_GT(right, 300);
    int ink = 0, differ = 0;
    for (int y = 27; y < 47; ++y)
        for (int x = 255; x < right; ++x) {
            ink += dc.GetPixel(x, y) != back;
            differ += shot.GetPixel(x, y) != dc.GetPixel(x, y);
        }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(differ, 0) << "of " << ink << " pixels of the glyph";
}

TEST_F(TrendPageTest, TheCentresTrendTabShowsThePage) {
    RegisterTrainingElementTypes();  // the page itself, not a stand-in
    HostWnd frame;
    frame.Create(420, 760);
    AnalysisAndTrainingWnd centre;
    ASSERT_TRUE(centre.Create(&frame));
    frame.ShowWindow(SW_SHOW);
    centre.MoveWindow(0, 0, 400, 740);
    auto* trend = dynamic_cast<TrendTrainingSetWnd*>(centre.m_pages[1].get());
    ASSERT_NE(trend, nullptr);
    centre.AttachData();
    AnswerRange({20050104, 20241231, 4000});
    EXPECT_EQ(trend->GetRange(), (TrendSupportRange{20050104, 20241231, 4000}));
    centre.Invalidate();
    centre.UpdateWindow();
    platform::ProcessPendingEvents();
    CBitmap shot;
    ASSERT_TRUE(platform::CaptureWindow(&centre, shot));
    if (const char* dir = std::getenv("TARROW_TEST_SHOTS")) shot.SavePng(std::string(dir) + "/centre_trend_tab.png");
    CRect start;
    trend->m_buttons[8]->GetWindowRect(&start);
    centre.ScreenToClient(&start);
    EXPECT_EQ(shot.GetPixel(start.left + 20, start.top + 15), RGB(203, 76, 76));
    centre.DetachData();
    centre.DestroyWindow();
    frame.DestroyWindow();
}

}  // namespace
