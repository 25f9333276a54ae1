// The whole road, headless, against the server on an ephemeral port: log in, download the
// code table into the security table and "code.dat", the ex-rights table into "cq.dat",
// day and minute series through the pool into the block files; and on a second run,
// "current" answers and bars from the cache.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/ClientHarness.h"
#include "common/ServerHarness.h"
#include "foundation/Crc16.h"
#include "marketdata/AppInfo.h"
#include "marketdata/CQData.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DayData.h"
#include "marketdata/MarketHooks.h"
#include "net/MarketLink.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Requests one series and waits until its reply has been merged (the notification).
std::shared_ptr<CDayData> Fetch(int16_t type, int16_t period, bool history, int& notified) {
    // Fetch always asks for security 1:600000. Type and period pick the series, and a null series
    // from the pool returns null, so the caller's ASSERT_TRUE stops the test.
    auto series = GetDataCenter()->GetPool().GetDayData(type, CIndSecuCode(1, "600000"), period);
    if (!series) return nullptr;
    // The callback raises an atomic counter, so the WaitUntil poll can read the count while the
    // link is still delivering replies.
    std::atomic<int> calls{0};
    auto callback = [&calls] { ++calls; };
    int expected = 1;
    if (history) {
        // The window is last year and this year, with an end bound past any date this year. For a
        // today of 20240315, year is 2024, the years asked are {2023, 2024} and the bound is
        // 20249999.
        uint32_t year = GetAppInfo()->GetToday() / 10000;
        series->RequestHistory({year - 1, year}, 240, year * 10000 + 9999, true,
                               OwnerTag(&notified), callback);
    } else {
        series->RequestUpdate(0, OwnerTag(&notified), callback);
        expected = 2;  // at once with what is held, then after the reply
    }
    WaitUntil([&] { return calls.load() >= expected; });
    // A history request is awaited for one call and an update for two. Subtracting all but one of
    // the expected calls leaves notified at 1 when exactly one reply notification came, and larger
    // if more arrived before the count was read.
    notified = calls.load() - (expected - 1);
    // The owner tag is built from the same address as at the request, so it names the same
    // subscriber to remove.
    series->Unsubscribe(OwnerTag(&notified));
    return series;
}

// The first block downloads everything over a fresh login. The second block logs in again against
// the files that run left behind and checks that nothing needed to be sent.
TEST(EndToEnd, DownloadsTablesAndSeriesThenServesTheSecondRunFromCache) {
    TestLoop();
    CScratchHome home;
    // posted is the same scratch home under another name; its counts of posted messages add up
    // over both runs.
    CScratchHome& posted = home;

    CServerProcess server;
    ASSERT_TRUE(server.Running());
    // The bar counts are kept outside the first block so the second run can compare its cached
    // series with them.
    size_t dayBars = 0, minuteBars = 0;
    {
        CMarketLink link({{"127.0.0.1", server.Port()}}, TestLoop());
        link.Connect("127.0.0.1", server.Port());
        // One code-list-ready message is posted per login, so the first run waits for a count of 1
        // and the second for 2.
        ASSERT_TRUE(WaitUntil([&] { return posted.Count(UM_CODELIST_READY) == 1; }));
        EXPECT_EQ(posted.Count(UM_SERVER_TEXT), 1u);
        // Both a market-1 and a market-2 code must be in the security table after the download.
        EXPECT_NE(GetDataCenter()->FindSecurity(CIndSecuCode(1, "000001")), nullptr);
        EXPECT_NE(GetDataCenter()->FindSecurity(CIndSecuCode(2, "399001")), nullptr);
        EXPECT_GE(GetDataCenter()->GetSecurityCount(), 40u);

        // As read here, code.dat holds a little-endian CRC16 in bytes 0-1, then a little-endian
        // length in bytes 2-5, then that many payload bytes. Length bytes 05 01 00 00 give 261, so
        // the file must be 267 bytes and the CRC must cover those 261.
        const std::string codeBytes = ReadFile(home.Path() / "code.dat");
        const std::vector<uint8_t> codeFile(codeBytes.begin(), codeBytes.end());
        ASSERT_GT(codeFile.size(), 6u);
        uint32_t length =
            codeFile[2] | codeFile[3] << 8 | codeFile[4] << 16 | uint32_t(codeFile[5]) << 24;
        ASSERT_EQ(codeFile.size(), 6u + length);
        EXPECT_EQ(codeFile[0] | codeFile[1] << 8, Crc16(length, codeFile.data() + 6));

        // The ex-rights table comes after the code list, so its file is polled for rather than
        // assumed present.
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(home.Path() / "cq.dat"); }));
        EXPECT_GT(GetAllCQData()->GetEventCount(), 20u);

        int notified = 0;
        // The day series is asked for as an update. Its bars end up in day.dat and the minute
        // series' bars in mk1.dat, as the file-size checks below show.
        auto day = Fetch(4, 1, false, notified);
        ASSERT_TRUE(day);
        EXPECT_EQ(notified, 1);
        {
            auto view = day->Read();
            dayBars = size_t(view.RawBars().GetSize());
        }
        EXPECT_GT(dayBars, 4000u);
        auto minutes = Fetch(3, 1, true, notified);
        ASSERT_TRUE(minutes);
        EXPECT_EQ(notified, 1);
        {
            auto view = minutes->Read();
            minuteBars = size_t(view.RawBars().GetSize());
            ASSERT_GT(minuteBars, 240u);
            // Dividing a minute bar's m_nTime by 100000000 leaves its year. The first held bar
            // must fall in last year, the earlier of the two years requested; for example
            // 202301030931 gives 2023.
            EXPECT_EQ(view.RawBars()[0].m_nTime / 100000000,
                      GetAppInfo()->GetToday() / 10000 - 1);
        }
        // Each block file must be larger than the held bars stored as CDayItem records, which
        // shows the series were written to disk.
        EXPECT_GT(fs::file_size(home.Path() / "Data" / "day.dat"), dayBars * sizeof(CDayItem));
        EXPECT_GT(fs::file_size(home.Path() / "Data" / "mk1.dat"), minuteBars * sizeof(CDayItem));
        // The pool is emptied and the link stopped, so the second run holds no series in memory
        // and must rebuild them from the block files.
        GetDataCenter()->GetPool().Clear();
        link.Stop();
    }

    // Second run: the tables are current, the series come from the block files and the
    // server has nothing new to send.
    auto cqBefore = ReadFile(home.Path() / "cq.dat");
    {
        CMarketLink link({{"127.0.0.1", server.Port()}}, TestLoop());
        link.Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(WaitUntil([&] { return posted.Count(UM_CODELIST_READY) == 2; }));
        EXPECT_FALSE(server.WaitForLine("code table: current").empty());
        EXPECT_FALSE(server.WaitForLine("ex-rights: current").empty());
        int notified = 0;
        auto day = Fetch(4, 1, false, notified);
        ASSERT_TRUE(day);
        // The server logs that it sent 0 bars for the day request, so every bar the series holds
        // came from the block file.
        EXPECT_FALSE(server.WaitForLine("10901 1:600000: 0 bars").empty());
        auto minutes = Fetch(3, 1, true, notified);
        ASSERT_TRUE(minutes);
        EXPECT_FALSE(server.WaitForLine("10801 1:600000: 0 bars").empty());
        {
            auto dayView = day->Read();
            auto minuteView = minutes->Read();
            // The cached series must hold exactly as many bars as the first run downloaded.
            EXPECT_EQ(size_t(dayView.RawBars().GetSize()), dayBars);
            EXPECT_EQ(size_t(minuteView.RawBars().GetSize()), minuteBars);
        }
        GetDataCenter()->GetPool().Clear();
        link.Stop();
    }
    EXPECT_EQ(ReadFile(home.Path() / "cq.dat"), cqBefore);
}

}  // namespace

namespace {

// A clean server first stores this year's minute bars for 600000. Each fault run then requests
// another code whose download breaks, and checks that the block file and the stored series are
// unchanged.
TEST(EndToEnd, BrokenHistoryDownloadsLeaveTheBlockFilesAsTheyWere) {
    TestLoop();
    CScratchHome home;
    uint32_t year = GetAppInfo()->GetToday() / 10000;
    // Codes starting with '6' go to market 1 and all others to market 2. With wait false, request
    // returns at once without waiting for the callback.
    auto request = [&](const char* code, bool wait) {
        auto series =
            GetDataCenter()->GetPool().GetDayData(3, CIndSecuCode(code[0] == '6' ? 1 : 2, code), 1);
        // The flag is shared between the callback and the caller, so it stays alive if the
        // callback runs after request has returned.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // A static owner gives a tag address that outlives every call of the lambda; all requests
        // share it.
        static int owner;
        series->RequestHistory({year}, 240, year * 10000 + 9999, true, OwnerTag(&owner),
                               [done] { *done = true; });
        if (wait) WaitUntil([&] { return done->load(); });
        return series;
    };
    auto count = [](const std::shared_ptr<CDayData>& series) {
        auto view = series->Read();
        return size_t(view.RawBars().GetSize());
    };
    size_t held = 0;
    {
        CServerProcess server;
        CMarketLink link({{"127.0.0.1", server.Port()}}, TestLoop());
        link.Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(WaitUntil([&] { return home.Count(UM_CODELIST_READY) == 1; }));
        held = count(request("600000", true));
        ASSERT_GT(held, 0u);
        GetDataCenter()->GetPool().Clear();
        link.Stop();
    }
    // This snapshot, taken after one clean download, is the reference that each fault run must
    // leave byte for byte.
    const auto fileBefore = ReadFile(home.Path() / "Data" / "mk1.dat");

    for (const char* fault : {"cut-download", "overrun-chunk"}) {
        SCOPED_TRACE(fault);
        // Each fault gets a fresh server started with that fault option.
        CServerProcess server({"--fault", fault});
        // The count is taken before connecting, so the wait below sees the message from this login
        // and not an earlier one.
        size_t parsed = home.Count(UM_CODELIST_READY);
        CMarketLink link({{"127.0.0.1", server.Port()}}, TestLoop());
        link.Connect("127.0.0.1", server.Port());
        // The tables are held and current: one-message answers that the fault leaves alone.
        ASSERT_TRUE(WaitUntil([&] { return home.Count(UM_CODELIST_READY) > parsed; }));
        // The broken request is not waited on, since its callback is not relied on to come.
        auto broken = request("000858", false);
        ASSERT_FALSE(server.WaitForLine("10801 2:000858").empty());
        if (std::string(fault) == "cut-download") {
            // The server closed the connection; the client logs in again.
            ASSERT_TRUE(WaitUntil([&] { return server.CountLines("login accepted") == 2; }));
        }
        // Replies are handled in order: once a later plain request has been answered, the
        // broken download has been dealt with.
        auto day = GetDataCenter()->GetPool().GetDayData(4, CIndSecuCode(1, "600000"), 1);
        std::atomic<int> calls{0};
        // After a cut download the update is sent only once the subscriber reports it is connected
        // again.
        ASSERT_TRUE(WaitUntil([&] { return link.GetSubscriber().IsConnected(); }));
        day->RequestUpdate(0, OwnerTag(&calls), [&calls] { ++calls; });
        // Two calls are expected: one at once with what is held, and one after the server's reply.
        EXPECT_TRUE(WaitUntil([&] { return calls.load() == 2; }));
        day->Unsubscribe(OwnerTag(&calls));
        EXPECT_EQ(count(broken), 0u) << "a broken download merges nothing";
        GetDataCenter()->GetPool().Clear();
        // The count is read right after the request without waiting, so the bars must be the ones
        // already held in mk1.dat from the clean run.
        EXPECT_EQ(count(request("600000", false)), held) << "what was stored before is still there";
        GetDataCenter()->GetPool().Clear();
        EXPECT_EQ(ReadFile(home.Path() / "Data" / "mk1.dat"), fileBefore);
        link.Stop();
    }
}

}  // namespace
