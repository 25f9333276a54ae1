/*
 * Tests the ex-rights table from end to end. It checks the text made for one event and the parse
 * of a binary table: a 14-byte header of a u16, two versions and a record count, then one record
 * per event, with records of unwanted markets or overlong codes dropped and a repeated key kept
 * once. It checks a save and load round trip, a truncated file being set aside, server replies
 * whose broken chunks leave the table alone, and a read-failure hook. That hook shows an
 * unreadable file is neither moved nor overwritten until a whole download replaces the table.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FakeChannel.h"
#include "MarketFixture.h"
#include "foundation/AtomicFile.h"
#include "foundation/LzhufEncoder.h"

namespace {
class CQDataTest : public MarketTest {
protected:
    // Serialises one record in file order: market, code, date, cash, bonus, then two zero 64-bit
    // amounts and a zero 32-bit amount.
    static Bytes Record(int market, const std::string& code, uint32_t date, int64_t cash,
                        int64_t bonus = 0) {
        return Bytes()
            .u32(uint32_t(market))
            .str(code)
            .u32(date)
            .i64(cash)
            .i64(bonus)
            .i64(0)
            .i64(0)
            .u32(0);
    }
    void WriteFile(const std::string& path, const Bytes& b) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.v.data()), std::streamsize(b.v.size()));
    }
};
}  // namespace

TEST_F(CQDataTest, DescriptionText) {
    CSingleCQDataPerSecu e;
    e.m_nDate = 20150618;
    e.m_nCash = 2500000;
    e.m_nBonus = 10000000;
    // Amounts are scaled so that 2500000 shows as 2.5 yuan and 10000000 as 10 shares per 10, and a
    // rights price of 8500 shows as 8.5 yuan.
    EXPECT_EQ(e.GetDescription(), "2015/06/18(每10股红利2.5元,送股10股)");
    // Passing false leaves out the date prefix.
    EXPECT_EQ(e.GetDescription(false), "(每10股红利2.5元,送股10股)");
    CSingleCQDataPerSecu r;
    r.m_nDate = 20240105;
    r.m_nTransfer = 3000000;
    r.m_nRights = 3000000;
    r.m_nRightsPrice = 8500;
    EXPECT_EQ(r.GetDescription(), "2024/01/05(每10股转赠3股,配股3股,配股价8.5元)");
    // With no transfer and no rights price, the rights amount is worded as an expansion instead.
    r.m_nRightsPrice = 0;
    r.m_nTransfer = 0;
    EXPECT_EQ(r.GetDescription(), "2024/01/05(每10股扩股3股)");
}

TEST_F(CQDataTest, ParseKeepsOneEventPerKeyAndDropsOtherMarkets) {
    // The header announces 5 records, which matches the one appended here plus the four in the
    // loop.
    Bytes file = Bytes().u16(1).u32(7).u32(8).u32(5);
    file.raw(Record(1, "600000", 20240105, 100).v.data(),
             Record(1, "600000", 20240105, 100).v.size());
    // Market 3 and the 132-character code are dropped, and the second 600000 record on the same
    // date replaces the first, leaving two events, market 1 before market 2.
    for (auto& r :
         {Record(3, "X", 20240101, 1), Record(2, "000001", 20230101, 5),
          Record(1, "600000", 20240105, 999), Record(1, std::string(132, '9'), 20240101, 1)})
        file.raw(r.v.data(), r.v.size());
    CBuffer in = file.Buffer();
    CAllCQData table;
    table.Parse(in);
    EXPECT_EQ(table.GetVersion1(), 7u);
    EXPECT_EQ(table.GetVersion2(), 8u);
    auto all = table.GetAllEvents();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].m_code.m_strCode, "600000");
    EXPECT_EQ(all[0].m_nCash, 999);  // the later record wins
    EXPECT_EQ(all[1].m_code.m_nMarket, 2);
    CSortArray<CSingleCQDataPerSecu> events;
    EXPECT_TRUE(table.GetEvents(events, CIndSecuCode(1, "600000")));
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].m_nCash, 999);
    events.clear();
    EXPECT_FALSE(table.GetEvents(events, CIndSecuCode(1, "600001")));
    EXPECT_TRUE(events.empty());
}

TEST_F(CQDataTest, FileRoundTripAndDamage) {
    std::string path = m_dir.File("cq.dat");
    CAllCQData table;
    EXPECT_FALSE(table.Load(path));  // missing: empty
    EXPECT_EQ(table.GetEventCount(), 0u);
    // An empty table is parsed only to set versions 0x11 and 0x22, so that Save has versions to
    // write.
    CBuffer in = Bytes().u16(1).u32(0x11).u32(0x22).u32(0).Buffer();
    table.Parse(in);
    CSingleCQDataPerSecu e;
    // Enough records for the file to be written in several pieces.
    for (int i = 0; i < 3000; ++i) {
        // Precedence gives 600000 + (i*7 % 13): 13 codes over two markets, while each i has its
        // own date, so all 3000 keys are distinct.
        e.m_code = CIndSecuCode(1 + i % 2, std::to_string(600000 + i * 7 % 13));
        e.m_nDate = 20200101 + uint32_t(i);
        e.m_nCash = i * 1000;
        e.m_nBonus = -i;
        // Shifting by 33 puts the transfer beyond 32 bits, and the bonus is negative, so the round
        // trip must keep full signed 64-bit values.
        e.m_nTransfer = int64_t(i) << 33;
        e.m_nRights = i;
        e.m_nRightsPrice = uint32_t(i * 3);
        table.AddEvent(e);
    }
    ASSERT_TRUE(table.Save(path));
    // The 14-byte header plus 52 bytes per record, 46 fixed bytes and the six-character code.
    EXPECT_EQ(std::filesystem::file_size(path), 14u + 3000u * (46 + 6));

    CAllCQData back;
    EXPECT_TRUE(back.Load(path));
    EXPECT_EQ(back.GetVersion1(), 0x11u);
    EXPECT_EQ(back.GetVersion2(), 0x22u);
    auto a = table.GetAllEvents(), b = back.GetAllEvents();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].m_code, b[i].m_code);
        EXPECT_EQ(a[i].m_nDate, b[i].m_nDate);
        EXPECT_EQ(a[i].m_nCash, b[i].m_nCash);
        EXPECT_EQ(a[i].m_nBonus, b[i].m_nBonus);
        EXPECT_EQ(a[i].m_nTransfer, b[i].m_nTransfer);
        EXPECT_EQ(a[i].m_nRights, b[i].m_nRights);
        EXPECT_EQ(a[i].m_nRightsPrice, b[i].m_nRightsPrice);
    }

    // Cut short: the records before the cut load, the file is kept aside.
    auto size = std::filesystem::file_size(path);
    // Cutting 20 bytes breaks only the last 52-byte record, so every earlier record still loads,
    // while Load reports failure and moves the file to a name beginning cq.dat.bad.
    std::filesystem::resize_file(path, size - 20);
    CAllCQData cut;
    EXPECT_FALSE(cut.Load(path));
    EXPECT_EQ(cut.GetEventCount(), a.size() - 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    int aside = 0;
    for (auto& f : std::filesystem::directory_iterator(m_dir.Path()))
        aside += f.path().filename().string().rfind("cq.dat.bad", 0) == 0;
    EXPECT_EQ(aside, 1);
}

TEST_F(CQDataTest, ReplyWithCurrentTableOrBrokenChunksKeepsTheTable) {
    CAllCQData table;
    CSingleCQDataPerSecu e;
    e.m_code = CIndSecuCode(1, "600000");
    e.m_nDate = 20240101;
    table.AddEvent(e);
    std::vector<std::pair<uint32_t, int64_t>> posts;
    SetMarketUiHooks({[&](uint32_t m, uint64_t, int64_t l) {
                          posts.push_back({m, l});
                      },
                      nullptr, nullptr});

    // A one-byte reply with leading 0 returns true and changes nothing.
    CBuffer current = Bytes().u8(0).Buffer();
    EXPECT_TRUE(table.OnCQReply(current));
    EXPECT_EQ(table.GetEventCount(), 1u);

    struct Case {
        const char* what;
        std::vector<Bytes> messages;
    };
    // Each case is fed in turn to the same table, so any case that touched it would also fail the
    // later checks.
    std::vector<Case> cases = {
        {"chunk past the announced total", {Bytes().u8(2).u32(4).u16(5).raw("abcde", 5)}},
        {"later chunk without a first", {Bytes().u8(4).u16(2).raw("ab", 2)}},
        {"chunk shorter than its length", {Bytes().u8(2).u32(10).u16(8).raw("ab", 2)}},
        {"absurd total", {Bytes().u8(2).u32(0xFFFFFFFF).u16(0)}},
        {"does not decode",
         {Bytes().u8(2).u32(6).u16(3).raw("abc", 3), Bytes().u8(4).u16(3).raw("def", 3)}},
        {"cut off before the last chunk", {Bytes().u8(2).u32(6).u16(3).raw("abc", 3)}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& m : c.messages) {
            CBuffer body = m.Buffer();
            table.OnCQReply(body);
        }
        EXPECT_EQ(table.GetEventCount(), 1u);
        EXPECT_EQ(table.GetAllEvents()[0].m_nDate, 20240101u);
    }
}

// An ex-rights file that cannot be read for anything but what it holds (a permission
// refused, a disk pulled out or not answering) is held: nothing is set aside, and the empty
// table standing in for it is not written over it at exit; a whole download of the server's
// table, newer than the file's, is. (The exit wrote the empty table over the user's file.)
TEST_F(CQDataTest, AFileThatCannotBeReadIsHeldAndNotWrittenOverUntilAWholeDownload) {
    const std::string path = m_dir.File("cq.dat");
    {
        CAllCQData mine;
        CSingleCQDataPerSecu e;
        e.m_code = CIndSecuCode(1, "600000");
        e.m_nDate = 20200101;
        mine.AddEvent(e);
        ASSERT_TRUE(mine.Save(path));
    }
    auto onDisk = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = onDisk();
    // Kept static so the capture-less lambda given to the hook can read them.
    static int s_error;
    static std::string s_path;
    s_path = path;
    // The destructor removes the hook even when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { atomic_file_testing::SetReadFailureHook(nullptr); }
    } restore;
    // Only the table's own path fails, with the chosen errno; other paths read as normal.
    atomic_file_testing::SetReadFailureHook([](const std::string& p) { return p == s_path ? s_error : 0; });
    for (const int error : {EACCES, ENODEV, ENXIO, EIO}) {
        SCOPED_TRACE(error);
        s_error = error;
        CAllCQData table;
        EXPECT_FALSE(table.Load(path));
        EXPECT_EQ(table.GetEventCount(), 0u);
        // After a failed read the empty table must not replace the file, so Save refuses and the
        // bytes stay as they were.
        EXPECT_FALSE(table.Save(path)) << "not written over the user's file";
        EXPECT_EQ(onDisk(), before);
        int aside = 0;
        for (auto& f : std::filesystem::directory_iterator(m_dir.Path()))
            aside += f.path().filename().string().rfind("cq.dat.bad", 0) == 0;
        EXPECT_EQ(aside, 0);
        // Only the last error goes on to the download step; the other errors check only the hold.
        if (error != EIO) continue;
        // The server's whole table arrives: it is the one written.
        Bytes content = Bytes().u16(1).u32(5).u32(6).u32(1).u32(2).str("000001").u32(20240101).i64(7).i64(0).i64(0).i64(0).u32(0);
        const auto packed = LzhufEncode(content.v.data(), content.v.size());
        // The announced total and the chunk length are both the packed size, so a single message
        // carries the whole table.
        CBuffer reply =
            Bytes().u8(6).u32(uint32_t(packed.size())).u16(uint16_t(packed.size())).raw(packed.data(), packed.size()).Buffer();
        ASSERT_TRUE(table.OnCQReply(reply));
        ASSERT_EQ(table.GetEventCount(), 1u);
        EXPECT_TRUE(table.Save(path));
        // Clearing the error lets the reload read the file that was just written.
        s_error = 0;
        CAllCQData back;
        EXPECT_TRUE(back.Load(path));
        EXPECT_EQ(back.GetVersion1(), 5u);
        EXPECT_EQ(back.GetAllEvents()[0].m_code.m_strCode, "000001");
    }
}
