// The trend-training set-up page against the real data server on loopback, logged in as a
// guest: the ranges arrive over the network, five sessions a day, the sixth refused until
// the next day.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ClientHarness.h"
#include "common/ServerHarness.h"
#include "common/TestPlatform.h"
#include "foundation/Config.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "marketdata/RequestChannel.h"
#include "marketdata/Security.h"
#include "net/LoginSession.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Input.h"
#include "training/TotalTrainingRecord.h"
#include "training_ui/TrainingReportWnd.h"
#include "training_ui/TrendTrainingSetWnd.h"
#include "ui/CommonVar.h"
#include "ui/dialog/CtrlLayout.h"
#include "ui/dialog/SkinControls.h"
#include "ui/input/InputCodeWnd.h"

namespace {


TEST(TrendSetupAgainstServer, AGuestsSixthSessionOfADayIsRefusedTheNextDayItIsNot) {
    EnsurePlatform();
    ResetDataCenter();
    CScratchHome home;
    WriteFile((home.Path() / "appconfig.xml").string(),
              "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<config><system></system></config>\n");
    ASSERT_TRUE(LoadConfig((home.Path() / "appconfig.xml").string()));
    SetGuestLogin(true);
    GetCommonVar()->LoadColours();
    GetAppInfo()->SetClock(20240610, 100000);
    TrainedNumCounter().clear();
    auto records = std::make_shared<CTotalTrainingRecord>((home.Path() / "totalRecord.xml").string());
    GetDataCenter()->SetTrainingRecords(records, [] {});
    for (const char* code : {"600000", "600036", "600519"}) {
        auto s = std::make_unique<CSecurity>();
        s->SetCode(CIndSecuCode(1, code));
        s->SetName(code);
        s->SetSecurityType();
        GetDataCenter()->AddSecurity(s);
    }
    std::vector<std::string> boxes;
    SetMessageBoxHook([&](const std::string& text, const std::string& caption, UINT) {
        boxes.push_back(caption + ":" + text);
        return IDOK;
    });
    std::vector<std::shared_ptr<CTrainingRecord>> opened;
    SetTrainingSessionOpener([&](const std::shared_ptr<CTrainingRecord>& r) { opened.push_back(r); });

    {
        CServerProcess server;
        ASSERT_TRUE(server.Running());
        CClientHarness client({{"127.0.0.1", server.Port()}}, {"127.0.0.1", server.Port()});
        client.Connect();
        ASSERT_TRUE(WaitUntil([&] { return client.Client().IsConnected(); }));
        ASSERT_EQ(GetAccountName(), "");
        SetRequestChannel(&client.Client());

        HostWnd host;
        host.Create(380, 680);
        auto page = std::make_unique<TrendTrainingSetWnd>();
        ASSERT_TRUE(page->Create(&host));
        page->MoveWindow(0, 0, 360, 660);
        auto startEnabled = [&] { return page->m_buttons[8]->IsWindowEnabled() != FALSE; };
        auto startOnce = [&] {
            page->AttachData();
            EXPECT_TRUE(platform::PumpUntil(startEnabled, int(HangBound(std::chrono::seconds(20)).count())));
            const TrendSupportRange& range = page->GetRange();
            EXPECT_TRUE(range.Complete());
            EXPECT_LT(range.begin, range.end);
            page->m_pDays->SetWindowText("20");
            page->Start();
        };
        for (int i = 0; i < kGuestSessionsPerDay; ++i) {
            startOnce();
            ASSERT_EQ(opened.size(), size_t(i + 1)) << (boxes.empty() ? "" : boxes.back());
            records->EndSession(*opened.back());
        }
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(TrainedNumCounter()[20240610], kGuestSessionsPerDay);
        startOnce();
        EXPECT_EQ(opened.size(), size_t(kGuestSessionsPerDay));
        EXPECT_EQ(boxes, (std::vector<std::string>{
                             "提示:游客权限一天只能训练5只股票。请您到官网注册账号，使用账号登录"}));
        // The next day counts afresh.
        GetAppInfo()->SetClock(20240611, 93000);
        page->Start();
        EXPECT_EQ(opened.size(), size_t(kGuestSessionsPerDay) + 1);
        EXPECT_EQ(TrainedNumCounter()[20240611], 1);
        EXPECT_GT(server.CountLines("login accepted: (guest)"), 0u);

        page->DetachData();
        page.reset();
        host.DestroyWindow();
        SetRequestChannel(nullptr);
    }
    SetMessageBoxHook(nullptr);
    SetTrainingSessionOpener(nullptr);
    SetGuestLogin(false);
    ResetConfig();
    TrainedNumCounter().clear();
    ResetDataCenter();
}


// A start when the market data cannot be reached tells so, never blames the code or does
// nothing: a server that stops answering (its range request waited for, then given up), a
// server that goes away while a start waits for a range, and a home whose server port
// nobody listens on (no security table, no connection).
class TrendSetupWithoutServer : public ::testing::Test {
protected:
    void SetUp() override {
        EnsurePlatform();
        ResetDataCenter();
        home = std::make_unique<CScratchHome>();
        WriteFile((home->Path() / "appconfig.xml").string(),
                  "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<config><system></system></config>\n");
        ASSERT_TRUE(LoadConfig((home->Path() / "appconfig.xml").string()));
        SetGuestLogin(true);
        GetCommonVar()->LoadColours();
        TrainedNumCounter().clear();
        records = std::make_shared<CTotalTrainingRecord>((home->Path() / "totalRecord.xml").string());
        GetDataCenter()->SetTrainingRecords(records, [] {});
        SetMessageBoxHook([this](const std::string& text, const std::string& caption, UINT) {
            boxes.push_back(caption + ":" + text);
            return IDOK;
        });
        SetTrainingSessionOpener([this](const std::shared_ptr<CTrainingRecord>& r) { opened.push_back(r); });
    }
    // The page and the channel let go of the test's client before it goes at the body's end.
    void ForgetChannel() {
        if (page) page->DetachData();
        SetRequestChannel(nullptr);
    }
    void TearDown() override {
        if (page) page->DetachData();
        page.reset();
        if (host.m_hWnd) host.DestroyWindow();
        SetRequestChannel(nullptr);
        SetMessageBoxHook(nullptr);
        SetTrainingSessionOpener(nullptr);
        SetGuestLogin(false);
        ResetConfig();
        TrainedNumCounter().clear();
        ResetDataCenter();
        home.reset();
    }
    void AddSecurities() {
        for (const char* code : {"600000", "600036", "600519"}) {
            auto s = std::make_unique<CSecurity>();
            s->SetCode(CIndSecuCode(1, code));
            s->SetName(code);
            s->SetSecurityType();
            GetDataCenter()->AddSecurity(s);
        }
    }
    void MakePage() {
        host.Create(380, 680);
        host.ShowWindow(SW_SHOW);
        page = std::make_unique<TrendTrainingSetWnd>();
        ASSERT_TRUE(page->Create(&host));
        page->MoveWindow(0, 0, 360, 660);
        platform::ProcessPendingEvents();
    }
    bool StartEnabled() const { return page->m_buttons[8]->IsWindowEnabled() != FALSE; }
    // The chosen-security mode, a code typed into the box and left for the days, 20 days.
    void TypeCodeAndDays(const std::string& code) {
        auto click = [](CWnd* wnd) {
            platform::InjectMouse(wnd, WM_LBUTTONDOWN, 5, 5);
            platform::InjectMouse(wnd, WM_LBUTTONUP, 5, 5);
            platform::ProcessPendingEvents();
        };
        page->StartTraining(TrendTrainingSetWnd::kChosenSecurityId);
        click(&page->m_pCode->m_edit);
        platform::InjectText(code);
        platform::ProcessPendingEvents();
        page->m_pDays->EnableWindow(TRUE);  // as it is once a range came
        click(page->m_pDays.get());
        page->m_pDays->SetWindowText("20");
        platform::ProcessPendingEvents();
    }
    std::vector<std::string> Told(const char* text) { return {std::string("提示:") + text}; }

    std::unique_ptr<CScratchHome> home;
    std::shared_ptr<CTotalTrainingRecord> records;
    std::vector<std::string> boxes;
    std::vector<std::shared_ptr<CTrainingRecord>> opened;
    HostWnd host;
    std::unique_ptr<TrendTrainingSetWnd> page;
};

TEST_F(TrendSetupWithoutServer, AServerThatStopsAnsweringOrGoesAwayIsTold) {
    AddSecurities();
    CServerProcess server;
    ASSERT_TRUE(server.Running());
    CClientHarness client({{"127.0.0.1", server.Port()}}, {"127.0.0.1", server.Port()});
    client.Connect();
    ASSERT_TRUE(WaitUntil([&] { return client.Client().IsConnected() && client.Client().m_nLoggedIn != 0; }));
    SetRequestChannel(&client.Client());
    MakePage();
    page->AttachData();
    const int bound = int(HangBound(std::chrono::seconds(20)).count());
    ASSERT_TRUE(platform::PumpUntil([&] { return StartEnabled(); }, bound));
    CSecurity* held = page->GetCurrentSecurity();
    ASSERT_NE(held, nullptr);
    auto another = [&](std::initializer_list<const char*> codes) {
        for (const char* c : codes)
            if (page->GetCurrentSecurity()->GetCode().m_strCode != c) return std::string(c);
        return std::string();
    };

    // The server stops (its socket stays open): the start waits for the typed code's range,
    // and is told once the wait is given up.
    ASSERT_EQ(kill(server.Pid(), SIGSTOP), 0);
    TypeCodeAndDays(another({"600036", "600000"}));
    page->Start();
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(opened.empty());
    for (int i = 0; i < TrendTrainingSetWnd::kRangeWaitTicks; ++i)
        page->SendMessage(WM_TIMER, TrendTrainingSetWnd::kRangeWaitTimer, 0);
    EXPECT_EQ(boxes, Told(TrendTrainingSetWnd::kNoAnswerText));
    boxes.clear();
    page->Start();
    EXPECT_EQ(boxes, Told(TrendTrainingSetWnd::kNoAnswerText));
    boxes.clear();

    // Another code, and the server dies while the start waits for its range.
    TypeCodeAndDays(another({"600519", "600000"}));
    page->Start();
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(kill(server.Pid(), SIGKILL), 0);
    EXPECT_TRUE(platform::PumpUntil([&] { return !boxes.empty(); }, bound));
    EXPECT_EQ(boxes, Told(TrendTrainingSetWnd::kUnreachableText));
    EXPECT_FALSE(client.Client().IsConnected());
    boxes.clear();
    // Pressed again, and with a whole code typed anew: the same words.
    page->Start();
    TypeCodeAndDays(held->GetCode().m_strCode);
    page->Start();
    EXPECT_EQ(boxes, (std::vector<std::string>{Told(TrendTrainingSetWnd::kUnreachableText)[0],
                                               Told(TrendTrainingSetWnd::kUnreachableText)[0]}));
    EXPECT_TRUE(opened.empty());
    client.Client().Stop();
    ForgetChannel();
}

TEST_F(TrendSetupWithoutServer, AHomePointedAtADeadPortIsToldNotTheCode) {
    uint16_t dead = 0;
    {
        CLoopbackListener listener;  // a port of loopback that nobody listens on once it closes
        dead = listener.Port();
    }
    ASSERT_NE(dead, 0);
    CClientHarness client({{"127.0.0.1", dead}}, {"127.0.0.1", dead});
    client.Client().SetRetryDelays(50, 200);
    client.Connect();
    SetRequestChannel(&client.Client());
    ASSERT_EQ(GetDataCenter()->GetSecurityCount(), 0u) << "the table never came";
    MakePage();
    page->AttachData();
    // Random security: none to pick, yet the start answers.
    EXPECT_TRUE(StartEnabled());
    page->Start();
    EXPECT_EQ(boxes, Told(TrendTrainingSetWnd::kUnreachableText));
    boxes.clear();
    // A whole code typed into the box: the connection is told, not the code.
    TypeCodeAndDays("600000");
    EXPECT_EQ(page->m_pCode->GetEditText(), "600000");
    page->Start();
    EXPECT_EQ(boxes, Told(TrendTrainingSetWnd::kUnreachableText));
    EXPECT_EQ(page->m_pCode->GetEditText(), "600000");
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(client.Client().IsConnected());
    client.Client().Stop();
    ForgetChannel();
}

}  // namespace
