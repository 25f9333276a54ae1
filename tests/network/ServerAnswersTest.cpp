// The server answers every request the client makes. Series requests go through the real
// series (their request bodies and reply handlers); the training requests 12001, 12101
// and 13001, built by training windows, are sent by hand.

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "common/ClientHarness.h"
#include "common/ServerHarness.h"
#include "foundation/Buffer.h"
#include "marketdata/AppInfo.h"
#include "marketdata/CQData.h"
#include "marketdata/DataCenter.h"
#include "protocol/DataHead.h"
#include "marketdata/DayData.h"
#include "marketdata/MarketHooks.h"
#include "net/MarketLink.h"
#include "net/WireProtocol.h"

namespace {

// Adds to the shared online client a way to send requests that no series builds; the server and
// link members come from the base class.
struct Online : COnlineClient {
    // Sends one hand-built request and returns its reply body.
    std::vector<uint8_t> Ask(uint16_t command, const std::function<void(CBuffer&)>& body) {
        CBuffer message;
        // Room for the header goes first and the body after it, so the head is written only once
        // the body is in place.
        CDataHead::ReservePlaceholder(message);
        body(message);
        // A fresh serial is the only thing that ties this request to the reply handler registered
        // below.
        int64_t serial = CDataHead::NextSerial();
        CDataHead head;
        head.m_nSerial = serial;
        head.WriteToBuffer(message, command);
        // The promise is held through a shared_ptr captured by the handler, so it stays alive even
        // if the wait below times out and the reply arrives later.
        auto reply = std::make_shared<std::promise<std::vector<uint8_t>>>();
        auto future = reply->get_future();
        // The handler is registered before Send, so a quick reply cannot arrive for a serial with
        // no handler.
        link->GetSubscriber().RegisterReply(
            serial, OwnerTag(this), [reply](const CDataHead&, CBuffer& b) {
                // The reply buffer is only lent to the handler, so its bytes are copied into the
                // promise.
                reply->set_value(std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetLength()));
                return true;
            });
        link->GetSubscriber().Send(message);
        // After 20 s with no reply an empty body is returned, which callers check with empty().
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return {};
        return future.get();
    }
};

// Market 1 is chosen for codes starting with '6' and market 2 for the rest, e.g. "600036" gives 1
// and "000002" gives 2; type and period pass straight to the pool.
std::shared_ptr<CDayData> Series(const char* code, int16_t type, int16_t period) {
    return GetDataCenter()->GetPool().GetDayData(type, CIndSecuCode(code[0] == '6' ? 1 : 2, code),
                                                 period);
}

// Runs request with a callback and waits for the merged reply's notification.
bool Await(const std::function<void(OwnerTag, CData::Callback)>& request) {
    // The flag is shared with the callback, so a late callback after a timeout still writes to
    // live memory.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The address of a static gives an owner tag that stays valid for the whole run.
    static int owner;
    request(OwnerTag(&owner), [done] { *done = true; });
    // The result is false if the callback never fires within WaitUntil's limit.
    return WaitUntil([&] { return done->load(); });
}

// Counts the bars in the series' raw store through a read view.
size_t RawCount(CDayData& s) {
    auto view = s.Read();
    return size_t(view.RawBars().GetSize());
}

TEST(ServerAnswers, SeriesRequestsOfEveryKindMergeTheirBars) {
    Online online;
    ASSERT_TRUE(online.server.Running());
    ASSERT_NE(GetDataCenter()->FindSecurity(CIndSecuCode(1, "600036")), nullptr);

    auto range = Series("600036", 4, 1);
    ASSERT_TRUE(Await(
        [&](OwnerTag o, CData::Callback cb) { range->RequestRange(20240102, 20240131, o, cb); }));
    // 22 bars are expected between 20240102 and 20240131 inclusive.
    EXPECT_EQ(RawCount(*range), 22u) << "the trading days of January 2024";
    EXPECT_EQ(range->Read().RangeFrom(), 20240102u);
    EXPECT_EQ(range->Read().RangeTo(), 20240131u);

    auto window = Series("000002", 4, 1);
    ASSERT_TRUE(
        Await([&](OwnerTag o, CData::Callback cb) { window->RequestRandomWindow(120, o, cb); }));
    EXPECT_EQ(RawCount(*window), 120u);
    EXPECT_LT(window->Read().RangeFrom(), window->Read().RangeTo());

    auto training = Series("600519", 4, 1);
    ASSERT_TRUE(Await([&](OwnerTag o, CData::Callback cb) {
        training->RequestTrainingBars(20230630, 50, o, cb);
    }));
    {
        auto view = training->Read();
        ASSERT_EQ(view.RawBars().GetSize(), 50);
        // Index 49 is the last of the 50 requested bars.
        EXPECT_EQ(view.RawBars()[49].m_nTime, 20230630)
            << "a trading day: the last bar is the date itself";
    }

    auto plain = Series("000651", 3, 5);
    // The year comes from today's date, e.g. 20240315 / 10000 = 2024; the upper date
    // 2024*10000+9999 = 20249999 lies above every day of that year.
    uint32_t year = GetAppInfo()->GetToday() / 10000;
    ASSERT_TRUE(Await([&](OwnerTag o, CData::Callback cb) {
        plain->RequestHistory({year}, 48, year * 10000 + 9999, false, o, cb);
    }));
    {
        auto view = plain->Read();
        ASSERT_GT(view.RawBars().GetSize(), 0);
        // The remainder mod 5 checks the minute part of the bar key; for a time ending in 0935 it
        // is 0.
        EXPECT_EQ(view.RawBars()[0].m_nTime % 5, 0)
            << "5-minute bars end on a multiple of five";
    }
    // The server logs each command it answers with its market and code, so this line shows that
    // command 10701 reached it for 2:000651.
    EXPECT_FALSE(online.server.WaitForLine("10701 2:000651").empty());
}

TEST(ServerAnswers, TrainingRangeRequestsAndCandidates) {
    Online online;
    ASSERT_TRUE(online.server.Running());
    // The body is a market and a code; the reply echoes both, then holds two dates and a number
    // that must exceed 4000.
    auto support = online.Ask(wire::kSupportRange, [](CBuffer& b) {
        b.WriteUInt32(1);
        b.WriteString("600000");
    });
    CBuffer r;
    r.Write(support.data(), uint32_t(support.size()));
    EXPECT_EQ(r.ReadUInt32(), 1u);
    std::string code;
    r.ReadString(code);
    EXPECT_EQ(code, "600000");
    EXPECT_EQ(r.ReadUInt32(), 20050104u);
    EXPECT_EQ(r.ReadUInt32(), kPinnedToday) << "the newest session closed by the server's pinned moment";
    EXPECT_GT(r.ReadUInt32(), 4000u);

    auto enough = online.Ask(wire::kDataRange, [](CBuffer& b) {
        b.WriteUInt32(2);
        b.WriteString("300750");  // listed 2018: too few days, another security is offered
        b.WriteUInt32(3000);
    });
    ASSERT_FALSE(enough.empty());
    // The first reply byte is a status; with 1, a market and code follow it.
    EXPECT_EQ(enough[0], 1);
    CBuffer e;
    e.Write(enough.data() + 1, uint32_t(enough.size() - 1));
    // Skips the market so the offered code can be read.
    e.ReadUInt32();
    e.ReadString(code);
    EXPECT_NE(code, "300750");
    auto tooMany = online.Ask(wire::kDataRange, [](CBuffer& b) {
        b.WriteUInt32(0);
        b.WriteString("");
        b.WriteUInt32(100000);
    });
    // Asking for 100000 days without naming a security yields only the status byte 0.
    EXPECT_EQ(tooMany, std::vector<uint8_t>{0}) << "status 0 and nothing else";

    // The reply holds a total of at least 36, then the first 6 echoed back, then a count of 6
    // entries, each a market and a six-character code.
    auto page = online.Ask(wire::kCandidates, [](CBuffer& b) {
        b.WriteUInt16(6);
        b.WriteUInt16(6);
    });
    CBuffer p;
    p.Write(page.data(), uint32_t(page.size()));
    uint16_t total = p.ReadUInt16();
    EXPECT_GE(total, 36);
    EXPECT_EQ(p.ReadUInt16(), 6);
    ASSERT_EQ(p.ReadUInt16(), 6);
    for (int i = 0; i < 6; ++i) {
        uint32_t market = p.ReadUInt32();
        p.ReadString(code);
        EXPECT_TRUE(market == 1 || market == 2);
        EXPECT_EQ(code.size(), 6u);
    }
    EXPECT_EQ(p.GetLength(), 0u);
}

TEST(ServerAnswers, UpdateSendsOnlyWhatIsNewerThanTheHeldRun) {
    Online online;
    ASSERT_TRUE(online.server.Running());
    auto series = Series("601318", 4, 1);
    ASSERT_TRUE(Await(
        [&](OwnerTag o, CData::Callback cb) { series->RequestRange(20070301, 20200630, o, cb); }));
    size_t held = RawCount(*series);
    ASSERT_GT(held, 2000u);
    // The final count check expects this series to begin with the bars held from the range request
    // above.
    auto again = Series("601318", 4, 1);
    int calls = 0;
    ASSERT_TRUE(Await([&](OwnerTag o, CData::Callback cb) {
        // The update callback fires twice, first for what is held and then for the merged reply,
        // so cb runs only on the second.
        again->RequestUpdate(0, o, [cb, &calls] {
            if (++calls == 2) cb();
        });
    }));
    std::string line = online.server.WaitForLine("10901 1:601318");
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.find("reset"), std::string::npos) << line;
    // The log line ends with ": N", the number of bars sent; rfind(": ") + 2 parses N, e.g. "...:
    // 37" gives 37.
    size_t sent = std::stoul(line.substr(line.rfind(": ") + 2));
    EXPECT_EQ(RawCount(*again), held + sent);
}

// The application's wiring of the table downloads to the main frame: each many-chunk
// download shows the popup once, titled and ranged, on its first chunk.
TEST(ServerAnswers, ManyChunkTableDownloadsShowThePopupUnderTheirTitles) {
    CScratchHome home;
    GetAppInfo()->SetCodeTable({});  // nothing held: both tables come in full
    GetAllCQData()->Clear();
    // The hooks may run on another thread, so every field is read and written under the mutex; the
    // shared_ptr keeps it alive inside the copied hooks.
    struct Seen {
        std::mutex mutex;
        std::vector<std::string> titles;
        std::vector<uint32_t> totals;
        int shown = 0, hidden = 0;
    };
    auto seen = std::make_shared<Seen>();
    MarketUiHooks hooks;
    hooks.postToMainFrame = [seen](uint32_t msg, uint64_t, int64_t lParam) {
        std::lock_guard lock(seen->mutex);
        // A progress message with lParam 0 counts as shown and any other value as hidden.
        if (msg == UM_DOWNLOAD_PROGRESS) ++(lParam ? seen->hidden : seen->shown);
        // A server-text message carries a heap char array that the receiver frees with delete[].
        if (msg == UM_SERVER_TEXT && lParam) delete[] reinterpret_cast<char*>(lParam);
    };
    hooks.setDownloadRange = [seen](const std::string& title, uint32_t total) {
        std::lock_guard lock(seen->mutex);
        seen->titles.push_back(title);
        seen->totals.push_back(total);
    };
    hooks.setDownloadPosition = [](uint32_t) {};
    SetMarketUiHooks(hooks);

    CServerProcess server({"--fault", "slow-chunks"});
    ASSERT_TRUE(server.Running());
    CMarketLink link({{"127.0.0.1", server.Port()}}, TestLoop());
    link.Connect("127.0.0.1", server.Port());
    // Two hides are awaited, one for each table.
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard lock(seen->mutex);
        return seen->hidden >= 2;
    }));
    // The link is stopped before the lists are checked, so no hook adds to them afterwards.
    link.Stop();
    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->titles, (std::vector<std::string>{"正在下载码表...", "正在下载除权数据..."}));
    EXPECT_EQ(seen->shown, 2);
    for (uint32_t total : seen->totals) EXPECT_GT(total, 512u) << "the announced size";
}

}  // namespace
