// Saves the disk refuses: a block file whose writes fail from any write on (a disk that fills
// up), what it holds when it is opened again, and a series whose save failed.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "common/WorkerGate.h"
#include "marketdata/DataFile.h"
#include "marketdata/DayDataPool.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/SeriesSaveFailures.h"

namespace {

constexpr uint16_t kRecords = 5;
constexpr uint32_t kBlock = 1024;

// The writes counted since the disk was last "emptied"; from write number g_fullAt on, every
// write fails as on a full disk (0: none fails).
std::atomic<int> g_writes{0};
std::atomic<int> g_fullAt{0};
int DiskFull() {
    const int n = ++g_writes;
    return g_fullAt > 0 && n >= g_fullAt ? ENOSPC : 0;
}
struct FaultScope {
    explicit FaultScope(int at) {
        g_writes = 0;
        g_fullAt = at;
        data_file_testing::SetWriteFault(DiskFull);
    }
    ~FaultScope() { data_file_testing::SetWriteFault(nullptr); }
};

// The file as its bytes say, read without the store: the chains from each entry through
// their links, and the blocks below the free counter that no chain reaches.
struct FileCheck {
    uint32_t headerBlocks = 0, blocksInFile = 0, nextFree = 0;
    std::map<std::string, std::vector<int64_t>> keys;  // counted records of each chain
    std::set<uint32_t> orphans;
    std::vector<std::string> faults;  // a chain short of its total, a block on two chains
};

uint32_t U32(const std::string& b, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) memcpy(&v, b.data() + at, 4);
    return v;
}

FileCheck CheckFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    FileCheck c;
    c.headerBlocks = (kBlock + CDataFile::kHeaderSize - 1) / kBlock;
    c.blocksInFile = U32(b, 36);
    c.nextFree = U32(b, 40);
    std::map<uint32_t, std::string> owner;
    for (uint32_t slot = 0; slot < U32(b, 44); ++slot) {
        const size_t e = CDataFile::kCounterSize + size_t(slot) * CDataFile::kEntrySize;
        const std::string code(b.data() + e + 4);
        const uint32_t total = U32(b, e + 132);
        std::vector<int64_t>& keys = c.keys[code];
        std::set<uint32_t> seen;
        for (uint32_t blk = U32(b, e + 136); blk >= c.headerBlocks && blk < c.blocksInFile &&
                                             seen.insert(blk).second;
             blk = U32(b, size_t(blk) * kBlock)) {
            if (owner.count(blk)) c.faults.push_back(code + " shares a block with " + owner[blk]);
            owner[blk] = code;
            const uint32_t n = U32(b, size_t(blk) * kBlock + 4);
            for (uint32_t i = 0; i < n && keys.size() < total; ++i) {
                int64_t key = 0;
                memcpy(&key, b.data() + size_t(blk) * kBlock + 12 + size_t(i) * 32, 8);
                keys.push_back(key);
            }
        }
        if (keys.size() != total) c.faults.push_back(code + " holds fewer records than counted");
    }
    for (uint32_t blk = c.headerBlocks; blk < c.nextFree; ++blk)
        if (!owner.count(blk)) c.orphans.insert(blk);
    return c;
}

std::vector<CDayItem> Records(int64_t from, int n) {
    std::vector<CDayItem> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)].m_nTime = v[size_t(i)].m_nClose = from + i;
    return v;
}
std::vector<int64_t> KeysOf(const std::vector<CDayItem>& v) {
    std::vector<int64_t> k;
    for (const CDayItem& b : v) k.push_back(b.m_nTime);
    return k;
}
std::vector<int64_t> Stored(CDataFile& f, const std::string& code) {
    std::vector<CDayItem> out;
    f.ReadDayItems(1, code, out);
    return KeysOf(out);
}

// The saves a disk fills in the middle of: a chain written anew longer than it was (its
// blocks reused, then new ones, the file grown), and a new security.
const std::vector<CDayItem> kNewA = Records(1000, 31);
const std::vector<CDayItem> kNewC = Records(5000, 9);
bool Save(CDataFile& f) {
    uint64_t va = f.GetChainVersion(1, "A"), vc = f.GetChainVersion(1, "C");
    const bool a = f.ReplaceItemsFrom(0, uint32_t(kNewA.size()), 1, "A", kNewA.data(), va);
    const bool c = f.ReplaceItemsFrom(0, uint32_t(kNewC.size()), 1, "C", kNewC.data(), vc);
    return a && c;
}

}  // namespace

// A disk that fills at any write of a save: the save says so; opened again, the file's chains
// are sound and every block on none is handed out again; the next save stores everything and
// the file holds no more blocks than had the disk never filled. Tried with the same store
// going on (the blocks the failed save took come back at once, or at the next open) and with
// the program ended right after the failure.
TEST(StoreFault, ADiskFullAtAnyWriteLeavesNoBlockLost) {
    ScratchDir dir;
    const std::string base = dir.File("base.dat"), work = dir.File("work.dat");
    {
        CDataFile f(32, kRecords, kBlock);
        ASSERT_TRUE(f.Open(base));
        // A: 12 records (3 blocks), B: 7, Z: 58 blocks, one block left before the file grows.
        for (auto [code, n] : std::vector<std::pair<std::string, int>>{{"A", 12}, {"B", 7}, {"Z", 290}}) {
            const auto bars = Records(code[0] * 10000, n);
            ASSERT_TRUE(f.AppendItems(uint32_t(n), 1, code, bars.data()));
        }
    }
    uint32_t cleanNextFree = 0;
    {
        std::filesystem::copy_file(base, work, std::filesystem::copy_options::overwrite_existing);
        CDataFile f(32, kRecords, kBlock);
        ASSERT_TRUE(f.Open(work));
        ASSERT_TRUE(Save(f));
        cleanNextFree = f.GetNextFreeBlock();
    }
    const std::vector<int64_t> b = KeysOf(Records('B' * 10000, 7)), z = KeysOf(Records('Z' * 10000, 290));

    int failedAt = 0;
    for (int at = 1;; ++at) {
        for (bool reopenAtOnce : {true, false}) {
            SCOPED_TRACE("disk full from write " + std::to_string(at) +
                         (reopenAtOnce ? ", program ended" : ", program going on"));
            std::filesystem::copy_file(base, work, std::filesystem::copy_options::overwrite_existing);
            auto f = std::make_unique<CDataFile>(32, kRecords, kBlock);
            ASSERT_TRUE(f->Open(work));
            bool saved;
            {
                FaultScope full(at);
                saved = Save(*f);
            }
            if (saved) {
                ASSERT_GT(at, 5);
                failedAt = at;
                break;
            }
            if (!reopenAtOnce) {
                ASSERT_TRUE(Save(*f)) << "tried again with room";
                EXPECT_EQ(Stored(*f, "A"), KeysOf(kNewA));
                EXPECT_EQ(Stored(*f, "C"), KeysOf(kNewC));
            }
            f = std::make_unique<CDataFile>(32, kRecords, kBlock);
            ASSERT_TRUE(f->Open(work));
            FileCheck check = CheckFile(work);
            EXPECT_EQ(check.faults, std::vector<std::string>{});
            EXPECT_EQ(check.orphans.size(), f->GetReusableBlocks()) << "every block on no chain is reused";
            EXPECT_EQ(Stored(*f, "B"), b);
            EXPECT_EQ(Stored(*f, "Z"), z);
            ASSERT_TRUE(Save(*f));
            EXPECT_EQ(Stored(*f, "A"), KeysOf(kNewA));
            EXPECT_EQ(Stored(*f, "C"), KeysOf(kNewC));
            EXPECT_EQ(f->GetNextFreeBlock(), cleanNextFree) << "the failed save took blocks for good";
            f.reset();
            check = CheckFile(work);
            EXPECT_EQ(check.faults, std::vector<std::string>{});
            EXPECT_EQ(check.keys["A"], KeysOf(kNewA));
            EXPECT_EQ(check.keys["C"], KeysOf(kNewC));
            EXPECT_EQ(check.orphans, std::set<uint32_t>{});
        }
        if (failedAt) break;
    }
    EXPECT_GT(failedAt, 8) << "every write of the saves was a place to fail";
}

// A block a killed process took but never linked (the free counter written, nothing else):
// the next open hands it out before the file grows.
TEST(StoreFault, ABlockTakenAndNeverLinkedIsReusedAfterTheOpen) {
    ScratchDir dir;
    const std::string path = dir.File("kill.dat");
    {
        CDataFile f(32, kRecords, kBlock);
        ASSERT_TRUE(f.Open(path));
        const auto bars = Records(1, 5);
        ASSERT_TRUE(f.AppendItems(5, 1, "A", bars.data()));
    }
    const uint32_t h = (kBlock + CDataFile::kHeaderSize - 1) / kBlock;
    {
        std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
        const uint32_t nextFree = h + 4;  // three blocks taken after A's
        io.seekp(40);
        io.write(reinterpret_cast<const char*>(&nextFree), 4);
    }
    CDataFile f(32, kRecords, kBlock);
    ASSERT_TRUE(f.Open(path));
    EXPECT_EQ(f.GetReusableBlocks(), 3u);
    const auto more = Records(100, 12);
    ASSERT_TRUE(f.AppendItems(12, 1, "B", more.data()));
    EXPECT_EQ(f.GetNextFreeBlock(), h + 4) << "the blocks on no chain were taken first";
    EXPECT_EQ(f.GetReusableBlocks(), 0u);
    EXPECT_EQ(Stored(f, "B"), KeysOf(more));
    EXPECT_EQ(Stored(f, "A"), KeysOf(Records(1, 5)));
}

class SeriesSaveFailureTest : public MarketTest {
protected:
    void SetUp() override {
        MarketTest::SetUp();
        GetAppInfo()->SetClock(20240615, 100000);
        m_sec = Add(1, "600519");
        GetDataCenter()->GetSaveFailures().SetHandler(
            [this](const std::string& message) { m_told.push_back(message); });
    }
    void TearDown() override {
        data_file_testing::SetWriteFault(nullptr);
        MarketTest::TearDown();
    }
    static std::vector<CDayItem> Minutes(int n) {
        std::vector<CDayItem> bars;
        for (int k = 0; k < n; ++k)
            bars.push_back(MakeBar(202401020931 + int64_t(k / 240) * 10000 + (k % 240) / 60 * 100 + k % 60,
                                   1000, 1010, 990, 1000 + k % 7));
        return bars;
    }
    static std::vector<int64_t> Keys(const CDayData& series) {
        auto view = series.Read();
        return KeysOf({view.RawBars().begin(), view.RawBars().end()});
    }
    CSecurity* m_sec = nullptr;
    std::vector<std::string> m_told;
};

// The disk is full when a 1-minute series is saved: the user is told once (the file and the
// reason), the series keeps its bars while the pool lets it go and lends it out again, and
// the next change saves it whole; the exit's retry saves what is still unsaved.
TEST_F(SeriesSaveFailureTest, AFailedSaveIsToldOnceKeptWholeAndSavedLater) {
    CDayDataPool& pool = GetDataCenter()->GetPool();
    CSeriesSaveFailures& failures = GetDataCenter()->GetSaveFailures();
    CDataFile& mk1 = GetDataCenter()->GetStore(CDataCenter::kMin1File);
    const std::vector<CDayItem> bars = Minutes(3000);
    auto series = GetDayData(3, m_sec->GetCode(), 1);
    const std::string key = series->GetName();
    {
        auto view = series->Write();
        for (const CDayItem& bar : bars) view.Upsert(bar);
    }
    {
        FaultScope full(1);
        EXPECT_FALSE(series->SaveLocal());
        series->Write().Upsert(MakeBar(202402010931, 1, 1, 1, 1));
        EXPECT_FALSE(series->SaveLocal()) << "still full";
    }
    ASSERT_EQ(m_told.size(), 1u) << "told once for the run of failures";
    EXPECT_NE(m_told[0].find("磁盘空间已满"), std::string::npos) << m_told[0];
    EXPECT_NE(m_told[0].find("mk1.dat"), std::string::npos) << m_told[0];
    ASSERT_EQ(failures.Files().size(), 1u);
    EXPECT_EQ(failures.Files()[0].reason, "磁盘空间已满");

    // Given back, and more series given back after it than the pool keeps: the failed one
    // is not let go of, and comes back with all its bars.
    const std::vector<int64_t> held = Keys(*series);
    ASSERT_EQ(held.size(), 3001u);
    CDayData* first = series.get();
    series.reset();
    pool.Release(OwnerTag(), key);
    for (int16_t period = 2; period < 4 + int16_t(CDayDataPool::kKeptSeries); ++period) {
        auto other = GetDayData(3, m_sec->GetCode(), period);
        const std::string name = other->GetName();
        other.reset();
        pool.Release(OwnerTag(), name);
    }
    series = GetDayData(3, m_sec->GetCode(), 1);
    EXPECT_EQ(series.get(), first);
    EXPECT_EQ(Keys(*series), held) << "the bars shown are the bars held";

    // The next change, with room again: saved whole, and off the list.
    series->Write().Upsert(MakeBar(202402010932, 2, 2, 2, 2));
    EXPECT_TRUE(series->SaveLocal());
    EXPECT_TRUE(failures.Empty());
    std::vector<CDayItem> stored;
    mk1.ReadDayItems(1, "600519", stored);
    EXPECT_EQ(KeysOf(stored), Keys(*series));

    // Failed again (told again: a save succeeded in between), then given up by every window:
    // the exit's retry stores it.
    series->Write().Upsert(MakeBar(202402010933, 3, 3, 3, 3));
    {
        FaultScope full(1);
        EXPECT_FALSE(series->SaveLocal());
    }
    EXPECT_EQ(m_told.size(), 2u);
    const std::vector<int64_t> last = Keys(*series);
    series.reset();
    pool.Release(OwnerTag(), key);
    pool.Clear();
    EXPECT_TRUE(failures.RetryAll());
    mk1.ReadDayItems(1, "600519", stored);
    EXPECT_EQ(KeysOf(stored), last);
}

// The open's repairs need the disk too: when it refuses them, nothing the file still names
// is handed out again (a chain taken by two entries: both let go of it).
TEST(StoreFault, RepairsTheDiskRefusesHandNothingNamedOut) {
    ScratchDir dir;
    const std::string base = dir.File("two.dat"), work = dir.File("work.dat");
    const uint32_t h = (kBlock + CDataFile::kHeaderSize - 1) / kBlock;
    {
        CDataFile f(32, kRecords, kBlock);
        ASSERT_TRUE(f.Open(base));
        const auto a = Records(1, 6), b = Records(100, 3);  // A: blocks h, h+1; B: h+2
        ASSERT_TRUE(f.AppendItems(6, 1, "A", a.data()));
        ASSERT_TRUE(f.AppendItems(3, 1, "B", b.data()));
    }
    {
        // B's entry names A's first block.
        std::fstream io(base, std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(CDataFile::kCounterSize + CDataFile::kEntrySize + 136);
        io.write(reinterpret_cast<const char*>(&h), 4);
    }
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "disk full at the open" : "room at the open");
        std::filesystem::copy_file(base, work, std::filesystem::copy_options::overwrite_existing);
        CDataFile f(32, kRecords, kBlock);
        {
            FaultScope scope(full ? 1 : 0);
            ASSERT_TRUE(f.Open(work));
            // Only block h+2, which no entry names any more, when the entries stay as they
            // were on disk; all three when they were written.
            EXPECT_EQ(f.GetReusableBlocks(), full ? 1u : 3u);
        }
        const auto c = Records(500, 15);
        ASSERT_TRUE(f.AppendItems(15, 1, "C", c.data()));
        EXPECT_EQ(Stored(f, "C"), KeysOf(c));
        for (const std::string& fault : CheckFile(work).faults)
            EXPECT_EQ(fault.find('C'), std::string::npos) << fault;
        // With room, the next open mends what this one could not, and C keeps its records.
        f.Close();
        CDataFile again(32, kRecords, kBlock);
        ASSERT_TRUE(again.Open(work));
        EXPECT_EQ(Stored(again, "C"), KeysOf(c));
        EXPECT_EQ(CheckFile(work).faults, std::vector<std::string>{});
    }
}
