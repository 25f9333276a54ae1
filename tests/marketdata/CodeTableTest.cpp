#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include "MarketFixture.h"
#include "foundation/AtomicFile.h"
#include "foundation/Crc16.h"
#include "foundation/LzhufEncoder.h"
#include "foundation/MyLog.h"
#include "foundation/TextCodec.h"
#include "marketdata/DealCodeThread.h"
#include "marketdata/PriceText.h"

namespace {
struct Entry {
    uint32_t market;
    std::string code;
    std::string name;  // UTF-8; sent as GBK
};

std::vector<uint8_t> Table(const std::vector<Entry>& entries, uint32_t declared = 0) {
    Bytes b;
    b.u32(declared ? declared : uint32_t(entries.size()));
    for (auto& e : entries) b.u32(e.market).str(e.code).str(Utf8ToAnsi(e.name));
    return LzhufEncode(b.v.data(), b.v.size());
}

// The process log, written to a file of the test's own while this lives.
class LogCapture {
public:
    explicit LogCapture(const std::filesystem::path& dir) : m_dir(dir) {
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "log.dat").put('\n');  // logging is on while the marker is there
        SetLogDirectory(dir.string());
        GetAppLog().Open(LogFilePath("log.txt"));
    }
    ~LogCapture() { Stop(); }
    std::string Text() {
        Stop();
        std::ifstream in(m_dir / "log.txt");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

private:
    void Stop() {
        GetAppLog().Close();
        SetLogDirectory("");
    }
    std::filesystem::path m_dir;
};

// The UM_CODELIST_READY posts to the main frame, by their wParam, from any thread.
class CodeListPosts {
public:
    CodeListPosts() {
        SetMarketUiHooks({[this](uint32_t msg, uint64_t wParam, int64_t) {
                              if (msg != UM_CODELIST_READY) return;
                              std::lock_guard l(m_lock);
                              m_posts.push_back(wParam);
                              m_posted.notify_all();
                          },
                          nullptr, nullptr});
    }
    ~CodeListPosts() { SetMarketUiHooks({}); }
    std::vector<uint64_t> Posts() {
        std::lock_guard l(m_lock);
        return m_posts;
    }
    void Clear() {
        std::lock_guard l(m_lock);
        m_posts.clear();
    }
    // True once n have come, within a bound far beyond any parse here.
    bool WaitFor(size_t n) {
        std::unique_lock l(m_lock);
        return m_posted.wait_for(l, std::chrono::seconds(20), [&] { return m_posts.size() >= n; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::vector<uint64_t> m_posts;
};

class CodeTableTest : public MarketTest {
protected:
    void SetUp() override {
        MarketTest::SetUp();
        GetAppInfo()->SetCodeTable({});
        GetAppInfo()->SetCodeTableChecksum(0);
    }
    void TearDown() override {
        GetAppInfo()->SetCodeTable({});
        GetAppInfo()->SetCodeTableChecksum(0);
        MarketTest::TearDown();
    }
    std::string CodeFile() { return GetAppInfo()->GetDataPath() + "code.dat"; }
    void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    const std::vector<Entry> m_entries = {{1, "600000", "浦发 银行"},
                                          {2, "000001", "平安银行"},
                                          {2, "300750", "宁德时代"},
                                          {3, "AAPL", "苹果"}};
};
}  // namespace

TEST_F(CodeTableTest, CodeFileRoundTripWithGbkNames) {
    auto block = Table(m_entries);
    GetAppInfo()->SetCodeTable(block);
    uint16_t crc = GetAppInfo()->GetCodeTableChecksum();
    EXPECT_EQ(crc, Crc16(block.size(), block.data()));
    ASSERT_TRUE(GetAppInfo()->SaveCodeTable());

    // The file: u16 CRC, u32 length, the block as is.
    std::ifstream f(CodeFile(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(bytes.size(), 6 + block.size());
    EXPECT_EQ(bytes[0] | bytes[1] << 8, crc);
    EXPECT_EQ(0, memcmp(bytes.data() + 6, block.data(), block.size()));

    GetAppInfo()->SetCodeTable({});
    ASSERT_TRUE(GetAppInfo()->LoadCodeTable());
    EXPECT_EQ(GetAppInfo()->GetCodeTable(), block);
    EXPECT_EQ(GetAppInfo()->GetCodeTableChecksum(), crc);
    CDataCenter* dc = GetDataCenter();
    ASSERT_EQ(dc->GetSecurityCount(), 4u);
    CSecurity* s = dc->FindSecurity(CIndSecuCode(1, "600000"));
    ASSERT_TRUE(s);
    // The form the data centre's start-up leaves: no spaces, abbreviations built.
    EXPECT_EQ(s->GetName(), "浦发银行");
    EXPECT_EQ(s->GetAbbreviations(), (std::vector<std::string>{"PFYX", "PFYH"}));
    EXPECT_EQ(s->GetValues().GetValue(kQuotePriceDivisor), 1000);
    EXPECT_EQ(s->GetTypeMask(), 0x2u);
    EXPECT_EQ(dc->FindSecurity(CIndSecuCode(3, "AAPL"))->GetTypeMask(), 0u);
    EXPECT_EQ(dc->FindSecurity(CIndSecuCode(2, "000001"))->GetName(), "平安银行");
}

TEST_F(CodeTableTest, DamagedCodeFilesAreRejected) {
    auto block = Table(m_entries);
    uint16_t crc = Crc16(block.size(), block.data());
    auto file = [&](uint16_t c, uint32_t length, size_t keep) {
        Bytes b = Bytes().u16(c).u32(length).raw(block.data(), block.size());
        b.v.resize(std::min(b.v.size(), keep));
        return b.v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const uint8_t junk[3] = {1, 2, 3};
    std::vector<Case> cases = {
        {"bad CRC", file(uint16_t(crc ^ 1), uint32_t(block.size()), 99999)},
        {"length past the end", file(crc, uint32_t(block.size() + 10), 99999)},
        {"cut inside the header", file(crc, uint32_t(block.size()), 4)},
        // A block that does not decode, behind its right checksum: held, it would be
        // named to the server as current and no list would ever come.
        {"undecodable block", Bytes().u16(Crc16(3, junk)).u32(3).raw(junk, 3).v},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(CodeFile());
        Write(CodeFile(), c.bytes);
        EXPECT_FALSE(GetAppInfo()->LoadCodeTable());
        EXPECT_EQ(GetDataCenter()->GetSecurityCount(), 0u);
        EXPECT_EQ(GetAppInfo()->GetCodeTableLength(), 0u);
        EXPECT_FALSE(std::filesystem::exists(CodeFile())) << "kept aside";
    }
    // A header with length 0: no securities, the checksum as stored, nothing written back.
    Write(CodeFile(), Bytes().u16(0x1234).u32(0).v);
    EXPECT_TRUE(GetAppInfo()->LoadCodeTable());
    EXPECT_EQ(GetAppInfo()->GetCodeTableChecksum(), 0x1234);
    EXPECT_EQ(GetDataCenter()->GetSecurityCount(), 0u);
    std::filesystem::remove(CodeFile());
    EXPECT_TRUE(GetAppInfo()->SaveCodeTable());
    EXPECT_FALSE(std::filesystem::exists(CodeFile()));
}

TEST_F(CodeTableTest, WorkerParseStripsSpacesBuildsAbbreviationsAndPosts) {
    CodeListPosts posts;
    GetDataCenter()->BuildPinyinTables();
    GetDataCenter()->BuildAbbreviations();
    ASSERT_TRUE(ParseCodeTable(Table(m_entries), false));  // start-up first
    auto block = Table(m_entries);
    GetAppInfo()->SetCodeTable(block);
    GetAppInfo()->SetCodeTableChecksum(1);  // the worker recomputes it
    CDealCodeThread worker;
    worker.StartParse();
    worker.StartParse();  // while one may be running: parsed again, never lost
    ASSERT_TRUE(posts.WaitFor(1));
    worker.Stop();
    EXPECT_EQ(GetAppInfo()->GetCodeTableChecksum(), Crc16(block.size(), block.data()));
    CDataCenter* dc = GetDataCenter();
    EXPECT_EQ(dc->GetSecurityCount(), 4u);  // one record per security after two parses
    CSecurity* s = dc->FindSecurity(CIndSecuCode(1, "600000"));
    EXPECT_EQ(s->GetName(), "浦发银行");
    EXPECT_EQ(s->GetAbbreviations(), (std::vector<std::string>{"PFYX", "PFYH"}));
    uint16_t size = 0;
    const uint8_t* flags = s->GetValues().GetBlob(kQuoteFlags13, &size);
    ASSERT_EQ(size, 2);
    EXPECT_EQ(flags[0], 3);
    EXPECT_EQ(flags[1], 3);
}

// The price-decimals flag of each security: what the table declares (of a code listed twice
// the last), else its kind by code; the next table sets it again, at start-up and in the
// worker alike. A table declaring decimals no price has is refused whole.
TEST_F(CodeTableTest, EachSecurityTakesTheDecimalsTheTableDeclaresOrItsKinds) {
    struct Declared {
        uint32_t market;
        const char* code;
        uint8_t decimals;
    };
    auto table = [](const std::vector<Declared>& entries) {
        Bytes b;
        b.u32(uint32_t(entries.size()));
        for (const auto& e : entries) b.u32(e.market).str(e.code).str("x");
        b.str("decimals");
        for (const auto& e : entries) b.u8(e.decimals);
        return LzhufEncode(b.v.data(), b.v.size());
    };
    auto shown = [](uint32_t market, const char* code) {
        const CSecurity* s = GetDataCenter()->FindSecurity(CIndSecuCode(int32_t(market), code));
        EXPECT_NE(s, nullptr) << code;
        return s ? DigitsOf(s).shown : -1;
    };
    for (const bool worker : {false, true}) {
        ASSERT_TRUE(ParseCodeTable(table({{1, "510050", 0},
                                          {1, "510300", 2},
                                          {1, "600000", 0},
                                          {2, "888001", 3},
                                          {1, "000001", 0},
                                          {2, "888002", 2},
                                          {2, "888002", 3}}),
                                   worker));
        EXPECT_EQ(shown(1, "510050"), 3) << worker;  // a fund by its code
        EXPECT_EQ(shown(1, "510300"), 2) << worker;  // a fund declared two
        EXPECT_EQ(shown(1, "600000"), 2) << worker;
        EXPECT_EQ(shown(2, "888001"), 3) << worker;  // declared three
        EXPECT_EQ(shown(1, "000001"), 2) << worker;
        EXPECT_EQ(shown(2, "888002"), 3) << worker;  // listed twice: the last counts
        // A vendor's table declares nothing: every security as its code says.
        ASSERT_TRUE(ParseCodeTable(Table({{1, "510050", "a"}, {1, "510300", "b"}, {2, "888001", "c"}}), worker));
        EXPECT_EQ(shown(1, "510050"), 3) << worker;
        EXPECT_EQ(shown(1, "510300"), 3) << worker;
        EXPECT_EQ(shown(2, "888001"), 2) << worker;
        EXPECT_FALSE(ParseCodeTable(table({{1, "510300", 2}, {1, "600000", 4}}), worker));
        EXPECT_EQ(shown(1, "510300"), 3) << "a refused table changes nothing";
    }
}

TEST_F(CodeTableTest, ShortOrUndecodableTables) {
    uint32_t applied = 0;
    // A table shorter than it declares is taken not even in part.
    EXPECT_FALSE(ParseCodeTable(Table(m_entries, 10), true, &applied));  // declares 10, holds 4
    EXPECT_EQ(applied, 0u);
    EXPECT_EQ(GetDataCenter()->GetSecurityCount(), 0u);
    ASSERT_TRUE(ParseCodeTable(Table(m_entries), true, &applied));
    EXPECT_EQ(applied, 4u);
    std::vector<uint8_t> garbage = {0x10, 0, 0, 0, 1, 2, 3};
    EXPECT_FALSE(ParseCodeTable(garbage, true, &applied));
    EXPECT_FALSE(ParseCodeTable({}, true, &applied));
    EXPECT_EQ(GetDataCenter()->GetSecurityCount(), 4u);
    // Codes that fit no table are skipped; the rest go on.
    EXPECT_TRUE(
        ParseCodeTable(Table({{1, std::string(200, '6'), "x"}, {1, "", "y"}, {1, "601318", "z"}}),
                       true, &applied));
    EXPECT_EQ(applied, 1u);
}

TEST_F(CodeTableTest, DownloadReplacesTheHeldBlockOnlyWhenComplete) {
    CAppInfo* info = GetAppInfo();
    auto old = Table(m_entries);
    info->SetCodeTable(old);
    auto fresh = Table({{1, "600519", "贵州茅台"}});

    ASSERT_TRUE(info->BeginCodeTableDownload(uint32_t(fresh.size())));
    ASSERT_TRUE(info->AppendCodeTableChunk(fresh.data(), 5));
    EXPECT_FALSE(info->CommitCodeTableDownload());  // cut off: the old block stays
    EXPECT_EQ(info->GetCodeTable(), old);

    ASSERT_TRUE(info->BeginCodeTableDownload(uint32_t(fresh.size())));
    EXPECT_FALSE(
        info->AppendCodeTableChunk(fresh.data(), uint32_t(fresh.size() + 1)));  // past the total
    EXPECT_FALSE(info->CommitCodeTableDownload());
    EXPECT_EQ(info->GetCodeTable(), old);
    EXPECT_FALSE(info->BeginCodeTableDownload(CAppInfo::kMaxCodeTable + 1));

    ASSERT_TRUE(info->BeginCodeTableDownload(uint32_t(fresh.size())));
    ASSERT_TRUE(info->AppendCodeTableChunk(fresh.data(), 3));
    ASSERT_TRUE(info->AppendCodeTableChunk(fresh.data() + 3, uint32_t(fresh.size() - 3)));
    EXPECT_TRUE(info->CommitCodeTableDownload());
    EXPECT_EQ(info->GetCodeTable(), fresh);
    EXPECT_EQ(info->GetCodeTableChecksum(), Crc16(fresh.size(), fresh.data()));
}

TEST_F(CodeTableTest, CodesUnfitForTheTableAreRefusedWithALogLineAndTheRestKept) {
    LogCapture capture(GetAppInfo()->GetDataPath() + "codelog");

    const std::vector<Entry> entries = {
        {1, "600000", "a"},
        {1, "../../../../OUTSIDE", "b"},
        {1, "sh/600001", "c"},
        {2, "..", "d"},
        {2, "0000\\01", "e"},
        {2, "000 002", "f"},
        {2,
         std::string("00\x01"
                     "003"),
         "g"},
        {2, "\xE4\xB8\xAD", "h"},  // not ASCII
        {1, std::string(128, '6'), "i"},
        {1, "", "j"},
        {2, "300750", "k"},
        {7, "AAPL", "l"},
    };
    uint32_t applied = 0;
    ASSERT_TRUE(ParseCodeTable(Table(entries), true, &applied));
    const std::string log = capture.Text();

    EXPECT_EQ(applied, 3u);
    CDataCenter* dc = GetDataCenter();
    EXPECT_EQ(dc->GetSecurityCount(), 3u);
    for (const Entry& e : entries) {
        const bool good = e.code == "600000" || e.code == "300750" || e.code == "AAPL";
        EXPECT_EQ(dc->FindSecurity(CIndSecuCode(int32_t(e.market), e.code)) != nullptr, good)
            << e.code;
    }
    EXPECT_NE(log.find("\"../../../../OUTSIDE\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"00\\x01003\""), std::string::npos) << log;  // shown, not written raw
    size_t lines = 0;
    for (size_t at = log.find("refused"); at != std::string::npos; at = log.find("refused", at + 1))
        ++lines;
    EXPECT_EQ(lines, 9u);
}

TEST_F(CodeTableTest, ATableOfBadCodesCannotFloodTheLog) {
    LogCapture capture(GetAppInfo()->GetDataPath() + "codelog");
    std::vector<Entry> entries;
    for (int i = 0; i < 5000; ++i) entries.push_back({1, "../" + std::to_string(i), "x"});
    uint32_t applied = 0;
    ASSERT_TRUE(ParseCodeTable(Table(entries), true, &applied));
    const std::string log = capture.Text();
    EXPECT_EQ(applied, 0u);
    EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 20) << log;
    EXPECT_NE(log.find("5000 entries refused"), std::string::npos) << log;
}

namespace {
// Many securities of two markets in a shuffled order, as entries of one table.
std::vector<Entry> Many(uint32_t inMarket1, uint32_t inMarket2, uint32_t seed = 7) {
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < inMarket1; ++i) entries.push_back({1, std::to_string(600000 + i), "沪" + std::to_string(i)});
    for (uint32_t i = 0; i < inMarket2; ++i) entries.push_back({2, std::to_string(i), "深 " + std::to_string(i)});
    std::mt19937 rng(seed);
    std::shuffle(entries.begin(), entries.end(), rng);
    return entries;
}

// One security in each of n markets.
std::vector<Entry> ManyMarkets(uint32_t n) {
    std::vector<Entry> entries;
    for (uint32_t market = 1; market <= n; ++market) entries.push_back({market, "600000", "x"});
    return entries;
}
}  // namespace

TEST_F(CodeTableTest, AShuffledTableMergesIntoTheHeldSecuritiesInTableOrder) {
    CDataCenter* dc = GetDataCenter();
    // Securities held before: some the table names again, some it does not.
    for (const char* code : {"600005", "600999", "999999"}) {
        auto held = std::make_unique<CSecurity>();
        held->SetCode(CIndSecuCode(1, code));
        held->SetName("旧");
        ASSERT_GE(dc->AddSecurity(held), 0);
    }
    CSecurity* kept = dc->FindSecurity(CIndSecuCode(1, "600005"));
    std::vector<Entry> entries = Many(3000, 2000);
    // The same code twice (letter case aside): one record, the first spelling, the last name.
    entries.push_back({7, "aapl", "苹果"});
    entries.push_back({7, "AAPL", "苹果公司"});
    uint32_t applied = 0;
    ASSERT_TRUE(ParseCodeTable(Table(entries), true, &applied));
    EXPECT_EQ(applied, entries.size());
    EXPECT_EQ(dc->GetSecurityCount(), 5000u + 1 + 1);  // 600999 is in the table, 999999 not
    const std::vector<CSecurity*> all = dc->GetSecurities();
    for (size_t i = 1; i < all.size(); ++i)
        ASSERT_LT(CDataCenter::CompareCode(all[i - 1]->GetCode(), all[i]->GetCode()), 0) << i;
    for (const Entry& e : entries) {
        CSecurity* s = dc->FindSecurity(CIndSecuCode(int32_t(e.market), e.code));
        ASSERT_NE(s, nullptr) << e.market << ":" << e.code;
    }
    EXPECT_EQ(dc->FindSecurity(CIndSecuCode(1, "600005")), kept) << "the held record is updated, not replaced";
    EXPECT_EQ(kept->GetName(), "沪5");
    EXPECT_EQ(dc->FindSecurity(CIndSecuCode(1, "999999"))->GetName(), "旧");
    EXPECT_EQ(dc->FindSecurity(CIndSecuCode(2, "17"))->GetName(), "深17");
    CSecurity* apple = dc->FindSecurity(CIndSecuCode(7, "AAPL"));
    ASSERT_NE(apple, nullptr);
    EXPECT_EQ(apple->GetCode().m_strCode, "aapl");
    EXPECT_EQ(apple->GetName(), "苹果公司");
}

TEST_F(CodeTableTest, TablesBeyondAnyMarketOrWithALyingCountAreRefusedAndTheHeldOneKept) {
    LogCapture capture(GetAppInfo()->GetDataPath() + "codelog");
    CAppInfo* info = GetAppInfo();
    const std::vector<uint8_t> held = Table(m_entries);
    ASSERT_TRUE(info->AcceptCodeTable(held));
    const std::string file = ReadFile(CodeFile());
    ASSERT_EQ(file.size(), 6 + held.size());
    CDataCenter* dc = GetDataCenter();
    ASSERT_EQ(dc->GetSecurityCount(), 4u);

    // A stream that says it decodes to more than any market's table.
    Bytes oversized = Bytes().u32(wire::kMaxCodeTableBytes + 1);
    oversized.v.resize(4096, 0x5A);
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"a market past its bound", Table(Many(wire::kMaxCodeTableMarketEntries + 1, 5)),
         "lists more than 100000 securities"},
        {"more entries than any table", Table(Many(0, 3), wire::kMaxCodeTableEntries + 1),
         "more than any market lists"},
        {"more markets than any list", Table(ManyMarkets(wire::kMaxCodeTableMarkets + 1)),
         "more than 16 markets"},
        {"a count one too many", Table(m_entries, 5), "ends after 4 of the 5 entries"},
        {"a count one too few", Table(m_entries, 3), "bytes follow the 3 entries"},
        {"decodes past the bound", oversized.v, "more than any market's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool refused = false;
        EXPECT_FALSE(info->AcceptCodeTable(c.block, {}, &refused));
        EXPECT_TRUE(refused) << "a refusal is told apart from a cancel: it is asked for again";
        EXPECT_EQ(info->GetCodeTable(), held);
        EXPECT_EQ(info->GetCodeTableChecksum(), Crc16(held.size(), held.data()));
        EXPECT_EQ(ReadFile(CodeFile()), file);
        EXPECT_EQ(dc->GetSecurityCount(), 4u);
        EXPECT_EQ(dc->FindSecurity(CIndSecuCode(1, "600000"))->GetName(), "浦发银行");
    }
    const std::string log = capture.Text();
    for (const Case& c : cases) EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << "\n" << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), std::ptrdiff_t(cases.size())) << log;

    // The same tables in "code.dat" at start-up: set aside, nothing held or made.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetDataCenter();
        info->SetCodeTable({});
        Write(CodeFile(), Bytes().u16(Crc16(c.block.size(), c.block.data())).u32(uint32_t(c.block.size())).raw(c.block.data(), c.block.size()).v);
        EXPECT_FALSE(info->LoadCodeTable());
        EXPECT_EQ(GetDataCenter()->GetSecurityCount(), 0u);
        EXPECT_EQ(info->GetCodeTableLength(), 0u);
        EXPECT_FALSE(std::filesystem::exists(CodeFile())) << "kept aside";
    }
}

TEST_F(CodeTableTest, StartUpLoadsOffTheStartingThreadAndACancelTouchesNothing) {
    const std::vector<uint8_t> block = Table(m_entries);
    const std::vector<uint8_t> file = Bytes()
                                          .u16(Crc16(block.size(), block.data()))
                                          .u32(uint32_t(block.size()))
                                          .raw(block.data(), block.size())
                                          .v;
    Write(CodeFile(), file);
    CodeListPosts announced;
    CAppInfo* info = GetAppInfo();
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "loaded");
        CDataCenter* dc = GetDataCenter();
        // While the table is locked no load can finish: a start that parsed on its own
        // thread would not come back from here.
        dc->GetGuard().WriteLock();
        auto started = std::async(std::launch::async, [&] { info->StartCodeTableLoad(); });
        const bool returned = started.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(returned) << "the start waits for the parse";
        // Start-up waits a moment, then goes on without the list.
        EXPECT_FALSE(info->WaitForCodeTable(std::chrono::milliseconds(1)));
        EXPECT_EQ(info->GetCodeTableLength(), 0u);
        if (cancel) info->CancelCodeTableLoad();
        dc->GetGuard().WriteUnlock();
        started.wait();
        info->WaitForCodeTable();
        if (cancel) {
            EXPECT_EQ(dc->GetSecurityCount(), 0u);
            EXPECT_EQ(info->GetCodeTableLength(), 0u);
            EXPECT_EQ(ReadFile(CodeFile()), std::string(file.begin(), file.end())) << "left as it was";
            EXPECT_TRUE(announced.Posts().empty());
        } else {
            EXPECT_EQ(dc->GetSecurityCount(), 4u);
            EXPECT_EQ(info->GetCodeTable(), block);
            EXPECT_EQ(dc->FindSecurity(CIndSecuCode(2, "300750"))->GetName(), "宁德时代");
            // In after the windows opened: they are told, as after a download but apart from it.
            EXPECT_EQ(announced.Posts(), (std::vector<uint64_t>{kCodeListFromFile}));
        }
    }
    // A load that ends within the wait is not announced: the windows come after it.
    ResetDataCenter();
    info->SetCodeTable({});
    announced.Clear();
    info->StartCodeTableLoad();
    EXPECT_TRUE(info->WaitForCodeTable(std::chrono::seconds(20)));
    EXPECT_EQ(GetDataCenter()->GetSecurityCount(), 4u);
    EXPECT_TRUE(announced.Posts().empty());
}

TEST_F(CodeTableTest, ADownloadIsKeptOnlyWhenTheWorkerTakesItWhole) {
    CodeListPosts posts;
    CDealCodeThread worker;
    worker.StartParse(Table({{1, "600519", "贵州茅台"}}, 2));  // lies: refused
    // The worker ends when it has nothing left to parse (a later table would take the
    // place of one still waiting).
    for (int i = 0; i < 20000000 && !worker.IsIdle(); ++i) std::this_thread::yield();
    ASSERT_TRUE(worker.IsIdle());
    const std::vector<uint8_t> good = Table(m_entries);
    worker.StartParse(good);
    ASSERT_TRUE(posts.WaitFor(1));
    worker.Stop();
    EXPECT_EQ(posts.Posts().size(), 1u) << "the refused table is not announced";
    EXPECT_EQ(GetDataCenter()->FindSecurity(CIndSecuCode(1, "600519")), nullptr);
    EXPECT_EQ(GetDataCenter()->GetSecurityCount(), 4u);
    EXPECT_EQ(GetAppInfo()->GetCodeTable(), good);
    const std::string file = ReadFile(CodeFile());
    ASSERT_EQ(file.size(), 6 + good.size()) << "written at once";
    EXPECT_EQ(0, memcmp(file.data() + 6, good.data(), good.size()));
}

// A "code.dat" that cannot be read for anything but what it holds (a permission refused, a
// disk pulled out or not answering, even once the retries are spent) is left as it is: the
// list comes from the server. (A read that failed in the header set the file aside as if
// it were cut short.)
TEST_F(CodeTableTest, AFileThatCannotBeReadIsNeverSetAside) {
    const std::vector<uint8_t> block = Table(m_entries);
    const std::vector<uint8_t> file =
        Bytes().u16(Crc16(block.size(), block.data())).u32(uint32_t(block.size())).raw(block.data(), block.size()).v;
    Write(CodeFile(), file);
    static int s_error;
    struct Restore {
        ~Restore() { atomic_file_testing::SetReadFailureHook(nullptr); }
    } restore;
    atomic_file_testing::SetReadFailureHook([](const std::string& p) {
        return p.size() >= 8 && p.compare(p.size() - 8, 8, "code.dat") == 0 ? s_error : 0;
    });
    for (const int error : {EACCES, ENODEV, ENXIO, EIO}) {
        SCOPED_TRACE(error);
        s_error = error;
        ResetDataCenter();
        GetAppInfo()->SetCodeTable({});
        EXPECT_FALSE(GetAppInfo()->LoadCodeTable());
        EXPECT_EQ(GetAppInfo()->GetCodeTableLength(), 0u);
        EXPECT_EQ(ReadFile(CodeFile()), std::string(file.begin(), file.end())) << "left as it was";
        EXPECT_TRUE(GetAppInfo()->SaveCodeTable());
        EXPECT_EQ(ReadFile(CodeFile()), std::string(file.begin(), file.end())) << "not written over";
    }
    s_error = 0;
    ResetDataCenter();
    EXPECT_TRUE(GetAppInfo()->LoadCodeTable());
    EXPECT_EQ(GetAppInfo()->GetCodeTable(), block);
}
