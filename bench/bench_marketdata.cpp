// Market-data core: loading a long minute series from its block file, and building chart
// bars of another period, each against a plain copy of the same bytes in the same run;
// loading a full-size security list against a plain sort of its entries; opening a 1 GB
// block file (its index and the walk of its chains) against reading the same headers.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchBars.h"
#include "ByTurns.h"
#include "RatioReporter.h"
#include "foundation/Buffer.h"
#include "foundation/Crc16.h"
#include "foundation/DateTime.h"
#include "foundation/IndSecuCode.h"
#include "foundation/LzhufEncoder.h"
#include "foundation/TextCodec.h"
#include "protocol/Bodies.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DayData.h"
#include "marketdata/Security.h"

namespace {
constexpr int kMinuteBars = 1000000;

std::vector<CDayItem> DailyBars(int n) {
    std::vector<CDayItem> bars;
    uint32_t date = 19950102;
    while (int(bars.size()) < n) {
        if (IsValidDate(date) && DayOfWeek(date) != 1 && DayOfWeek(date) != 7) {
            CDayItem b;
            b.m_nTime = date;
            b.m_nOpen = 10000 + int32_t(bars.size() % 101);
            b.m_nHigh = b.m_nOpen + 50;
            b.m_nLow = b.m_nOpen - 40;
            b.m_nClose = b.m_nOpen + 10;
            b.m_nVolume = 50000;
            bars.push_back(b);
        }
        date = AddDays(date, 1);
    }
    return bars;
}

struct Fixture {
    std::filesystem::path dir;
    CSecurity* security = nullptr;
    std::vector<CDayItem> minutes;

    Fixture() {
        dir = std::filesystem::temp_directory_path() /
              ("tarrow_bench_md_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Attach();
        minutes = MinuteBars(kMinuteBars);
        GetDataCenter()
            ->GetStore(CDataCenter::kMin1File)
            .AppendItems(kMinuteBars, 1, "600000", minutes.data());
    }
    // The data centre opened on this folder's stores, with the security. Again after another
    // benchmark started the data centre afresh: the bars are still in the stores.
    void Attach() {
        GetAppInfo()->SetProgramDir(dir.string());
        GetDataCenter()->OpenStores(GetAppInfo()->GetDataPath());
        auto s = std::make_unique<CSecurity>();
        s->SetCode(CIndSecuCode(1, "600000"));
        s->GetValues().SetValue(kQuotePriceDivisor, 1000);
        security = s.get();
        GetDataCenter()->AddSecurity(s);
    }
    ~Fixture() {
        ResetDataCenter();
        std::filesystem::remove_all(dir);
    }
};

bool g_minutesMade = false;

Fixture& Data() {
    static Fixture fixture;
    g_minutesMade = true;
    return fixture;
}

void BM_LoadMinuteSeries(benchmark::State& state) {
    Fixture& f = Data();
    for (auto _ : state) {
        auto series = std::make_shared<CDayData>("bench", f.security, 3, 1);
        series->LoadLocal();
        auto view = series->Read();
        benchmark::DoNotOptimize(view.RawBars().data());
        if (view.RawBars().size() != size_t(kMinuteBars))
            state.SkipWithError("series not loaded whole");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMinuteBars * 32);
}

// The same records read with one read() of the chain's bytes (records and the few block
// headers between them), then copied into place.
void BM_ReadPlusMemcpy(benchmark::State& state) {
    Fixture& f = Data();
    CDataFile& store = GetDataCenter()->GetStore(CDataCenter::kMin1File);
    const uint64_t first = uint64_t(store.GetHeaderBlocks()) * store.GetBlockSize();
    const size_t blocks =
        (kMinuteBars + store.GetRecordsPerBlock() - 1) / store.GetRecordsPerBlock();
    const size_t span = size_t(kMinuteBars) * 32 + blocks * 12;
    std::string path = (f.dir / "Data" / "mk1.dat").string();
    std::vector<uint8_t> buffer(span);
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY);
        if (pread(fd, buffer.data(), span, off_t(first)) != ssize_t(span))
            state.SkipWithError("short read");
        close(fd);
        std::vector<CDayItem> out(kMinuteBars);
        std::memcpy(static_cast<void*>(out.data()), buffer.data(), size_t(kMinuteBars) * 32);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMinuteBars * 32);
}

std::shared_ptr<CDayData> SeriesOf(int16_t type, int16_t period, const std::vector<CDayItem>& raw) {
    auto series = std::make_shared<CDayData>("bench", Data().security, type, period);
    auto edit = series->Write();
    edit.RawBars().assign(raw.begin(), raw.end());
    edit.SetAdjustMode(0);
    return series;
}

// The chart bars of `series` built whole: every raw bar counts as changed, as after a reply
// that rewrote the series, so nothing is carried on from the last build.
void BuildWhole(CDayData& series) {
    auto edit = series.Write();
    edit.RawBars();
    edit.MakeFloatItems(0, 0, 0);
    benchmark::DoNotOptimize(edit.ChartBars().data());
}

// A plain copy of the source bars, made and freed.
void CopyBars(const std::vector<CDayItem>& raw) {
    std::vector<CDayItem> copy(raw);
    benchmark::DoNotOptimize(copy.data());
}

std::vector<CDayItem> HalfMillionMinuteBars() {
    return std::vector<CDayItem>(Data().minutes.begin(), Data().minutes.begin() + 500000);
}

void BM_Build60MinuteBars(benchmark::State& state) {
    auto series = SeriesOf(3, 60, HalfMillionMinuteBars());
    for (auto _ : state) BuildWhole(*series);
    state.counters["bars"] = double(series->Read().ChartBars().size());
}

void BM_CopyHalfMillionMinuteBars(benchmark::State& state) {
    const std::vector<CDayItem> raw = HalfMillionMinuteBars();
    for (auto _ : state) CopyBars(raw);
}

void BM_BuildWeeklyBars(benchmark::State& state) {
    auto series = SeriesOf(4, 2, DailyBars(5000));
    for (auto _ : state) BuildWhole(*series);
    state.counters["bars"] = double(series->Read().ChartBars().size());
}

void BM_CopyDailyBars(benchmark::State& state) {
    const std::vector<CDayItem> raw = DailyBars(5000);
    for (auto _ : state) CopyBars(raw);
}

// `n` builds by turns with `n` copies of their source bars; "over_copy" is the builds' time
// over the copies'. Each side's turn follows an untimed run of its own: alone, the copy reads
// its source from the cache, which a build in between evicts (the 500,000 bars' copy took
// 1.09 ms after a build against 0.70 ms after a copy).
void BuildByTurnsWithCopy(benchmark::State& state, int16_t type, int16_t period,
                          const std::vector<CDayItem>& raw, int n) {
    auto series = SeriesOf(type, period, raw);
    RunByTurns(state, "over_copy", [&] { return SecondsAfterOne(n, [&] { BuildWhole(*series); }); },
               [&] { return SecondsAfterOne(n, [&] { CopyBars(raw); }); });
    state.counters["bars"] = double(series->Read().ChartBars().size());
}

void BM_Build60MinuteBarsByTurnsWithCopy(benchmark::State& state) {
    BuildByTurnsWithCopy(state, 3, 60, HalfMillionMinuteBars(), 1);
}

// Ten of each per turn: a copy of 5,000 bars takes about 2 us, and reading the clock 30 ns.
void BM_BuildWeeklyBarsByTurnsWithCopy(benchmark::State& state) {
    BuildByTurnsWithCopy(state, 4, 2, DailyBars(5000), 10);
}

// A full-size security list: 100,000 securities in each market, in a shuffled order, with
// names of three to four Chinese characters and a digit or letter here and there.
struct CodeEntry {
    uint32_t market;
    std::string code;
    std::string name;  // GBK
};

std::vector<CodeEntry> CodeEntries() {
    static const char* const kNames[] = {"浦发银行", "平安银行", "万科Ａ", "招商银行", "贵州茅台",
                                         "宁德时代", "中国平安", "格力电器", "长江电力", "重庆啤酒",
                                         "厦门钨业", "华夏成长", "上证指数", "深证成指", "南方基金"};
    std::vector<CodeEntry> entries;
    for (uint32_t market : {1u, 2u})
        for (uint32_t i = 0; i < 100000; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%06u", (market == 1 ? 600000 : 0) + i * 3 % 400000);
            std::string name = Utf8ToAnsi(kNames[i % std::size(kNames)]);
            name += std::to_string(i % 97);
            entries.push_back({market, code, name});
        }
    std::mt19937 rng(2024);
    std::shuffle(entries.begin(), entries.end(), rng);
    return entries;
}

int CompareEntry(const CodeEntry& a, const CodeEntry& b) {
    if (a.market != b.market) return a.market < b.market ? -1 : 1;
    return strcasecmp(a.code.c_str(), b.code.c_str());
}

struct CodeTableFixture {
    std::filesystem::path dir;
    std::vector<CodeEntry> entries = CodeEntries();

    CodeTableFixture() {
        dir = std::filesystem::temp_directory_path() /
              ("tarrow_bench_code_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        wire::CodeTableContent table;
        for (const CodeEntry& e : entries) table.entries.push_back({e.market, e.code, e.name});
        CBuffer plain;
        table.Encode(plain);
        const std::vector<uint8_t> block = LzhufEncode(plain.GetData(), plain.GetLength());
        CBuffer file;
        file.WriteUInt16(Crc16(block.size(), block.data()));
        file.WriteUInt32(uint32_t(block.size()));
        file.Write(block.data(), uint32_t(block.size()));
        file.SaveToFile((dir / "code.dat").string());
    }
    ~CodeTableFixture() { std::filesystem::remove_all(dir); }
};

CodeTableFixture& CodeTable() {
    static CodeTableFixture f;
    return f;
}

// Start-up's load of "code.dat": read, decode, check, sort and merge, and every record
// made with its name, values and abbreviations.
void BM_LoadCodeTable(benchmark::State& state) {
    CodeTableFixture& f = CodeTable();
    const std::string before = GetAppInfo()->GetProgramDir();
    GetAppInfo()->SetProgramDir(f.dir.string());
    // One load first, untimed: the process's first load also pays for growing the heap to a
    // table's size (page faults, about a second at this size on a virtual machine), which
    // the baseline's sort, working in memory already touched, does not.
    static bool warmed = false;
    if (!warmed) {
        ResetDataCenter();
        GetAppInfo()->LoadCodeTable();
        warmed = true;
    }
    for (auto _ : state) {
        state.PauseTiming();
        ResetDataCenter();
        GetDataCenter();
        state.ResumeTiming();
        if (!GetAppInfo()->LoadCodeTable()) state.SkipWithError("code.dat not loaded");
        benchmark::DoNotOptimize(GetDataCenter()->GetSecurityCount());
    }
    ResetDataCenter();
    GetAppInfo()->SetCodeTable({});
    GetAppInfo()->SetProgramDir(before);
    // The runs are interleaved: the minute bars' benchmarks may come after this one.
    if (g_minutesMade) Data().Attach();
}

// The baseline: the same entries sorted as the table is, from a copy.
void BM_SortCodeEntries(benchmark::State& state) {
    CodeTableFixture& f = CodeTable();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CodeEntry> copy = f.entries;
        state.ResumeTiming();
        std::sort(copy.begin(), copy.end(),
                  [](const CodeEntry& a, const CodeEntry& b) { return CompareEntry(a, b) < 0; });
        benchmark::DoNotOptimize(copy.data());
    }
}

BENCHMARK(BM_LoadMinuteSeries)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2));
BENCHMARK(BM_ReadPlusMemcpy)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2));
BENCHMARK(BM_Build60MinuteBars)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1));
BENCHMARK(BM_CopyHalfMillionMinuteBars)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1));
BENCHMARK(BM_BuildWeeklyBars)->Unit(benchmark::kMicrosecond)->MinTime(BenchMinTime(1));
BENCHMARK(BM_CopyDailyBars)->Unit(benchmark::kMicrosecond)->MinTime(BenchMinTime(1));
BENCHMARK(BM_Build60MinuteBarsByTurnsWithCopy)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(BenchMinTime(2));
BENCHMARK(BM_BuildWeeklyBarsByTurnsWithCopy)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(BenchMinTime(2));
// A day.dat of 1 GB: 20,000 securities of four full blocks each, their blocks interleaved
// as securities appended by turns leave them. Only the counters, the entries and the block
// headers are written; the records are the file's holes (the walk never reads them).
struct BigStore {
    static constexpr uint32_t kSecurities = 20000, kChainBlocks = 4, kBlockSize = 12800,
                              kRecords = 399;
    std::filesystem::path dir, path;
    uint32_t headerBlocks = (kBlockSize + CDataFile::kHeaderSize - 1) / kBlockSize;
    uint32_t blocks = headerBlocks + kSecurities * kChainBlocks;

    BigStore() {
        dir = std::filesystem::temp_directory_path() /
              ("tarrow_bench_bigstore_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        path = dir / "day.dat";
        std::vector<uint8_t> header(CDataFile::kCounterSize + size_t(kSecurities) * CDataFile::kEntrySize);
        auto put = [](uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); };
        std::memcpy(header.data(), "DataFile", 8);
        put(&header[32], kBlockSize);
        put(&header[36], blocks);
        put(&header[40], blocks);
        put(&header[44], kSecurities);
        auto blockOf = [&](uint32_t security, uint32_t k) {
            return headerBlocks + k * kSecurities + security;
        };
        for (uint32_t i = 0; i < kSecurities; ++i) {
            uint8_t* e = &header[CDataFile::kCounterSize + size_t(i) * CDataFile::kEntrySize];
            put(e, 1);
            std::snprintf(reinterpret_cast<char*>(e + 4), 128, "%06u", i);
            put(e + 132, kChainBlocks * kRecords);
            put(e + 136, blockOf(i, 0));
            put(e + 140, blockOf(i, kChainBlocks - 1));
        }
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        bool ok = fd >= 0 && ftruncate(fd, off_t(uint64_t(blocks) * kBlockSize + 1)) == 0 &&
                  pwrite(fd, header.data(), header.size(), 0) == ssize_t(header.size());
        for (uint32_t i = 0; ok && i < kSecurities; ++i)
            for (uint32_t k = 0; ok && k < kChainBlocks; ++k) {
                uint32_t h[3] = {k + 1 < kChainBlocks ? blockOf(i, k + 1) : 0, kRecords, 0};
                ok = pwrite(fd, h, sizeof h, off_t(uint64_t(blockOf(i, k)) * kBlockSize)) == sizeof h;
            }
        if (fd >= 0) close(fd);
        if (!ok) std::fprintf(stderr, "bench: the 1 GB store could not be written\n");
    }
    ~BigStore() { std::filesystem::remove_all(dir); }
};

BigStore& Big() {
    static BigStore store;
    return store;
}

// The open of the store, its walk of every chain included (waited for).
void BM_OpenBigStore(benchmark::State& state) {
    BigStore& big = Big();
    for (auto _ : state) {
        CDataFile store(32, BigStore::kRecords, BigStore::kBlockSize);
        if (!store.Open(big.path.string())) state.SkipWithError("not opened");
        if (store.GetRepairsAtOpen() != 0 || store.GetReusableBlocks() != 0)
            state.SkipWithError("the store was not sound");
        benchmark::DoNotOptimize(store.GetEntriesInUse());
    }
}

// The same bytes read bare: the counters and entries in one read, then the 12-byte header of
// every block in file order.
void BM_ReadBigStoreHeaders(benchmark::State& state) {
    BigStore& big = Big();
    std::vector<uint8_t> index(CDataFile::kCounterSize +
                               size_t(BigStore::kSecurities) * CDataFile::kEntrySize);
    for (auto _ : state) {
        int fd = open(big.path.c_str(), O_RDONLY);
        uint64_t sum = 0;
        if (pread(fd, index.data(), index.size(), 0) != ssize_t(index.size()))
            state.SkipWithError("short read");
        for (uint32_t b = big.headerBlocks; b < big.blocks; ++b) {
            uint32_t h[3];
            if (pread(fd, h, sizeof h, off_t(uint64_t(b) * BigStore::kBlockSize)) != sizeof h)
                state.SkipWithError("short read");
            sum += h[0];
        }
        close(fd);
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_OpenBigStore)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1));
BENCHMARK(BM_ReadBigStoreHeaders)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1));
BENCHMARK(BM_LoadCodeTable)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1));
BENCHMARK(BM_SortCodeEntries)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1));

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    // Loading 1,000,000 minute bars from mk1.dat against read() and memcpy of the file.
    reporter.AddRatio("marketdata.load_minute_bars_over_read_memcpy", "BM_LoadMinuteSeries",
                      "BM_ReadPlusMemcpy", 1.5);
    // 60-minute bars from 500,000 minute bars, and weekly bars from 5,000 daily bars,
    // against a plain copy of the source bars.
    // Each build by turns with its copy in one loop.
    reporter.AddCounterRatio("marketdata.build_60min_bars_over_copy",
                             "BM_Build60MinuteBarsByTurnsWithCopy", "over_copy", 12);
    reporter.AddCounterRatio("marketdata.build_weekly_bars_over_copy",
                             "BM_BuildWeeklyBarsByTurnsWithCopy", "over_copy", 60);
    // Loading a code.dat of 200,000 securities at start-up against std::sort of the same
    // entries.
    reporter.AddRatio("marketdata.load_code_table_over_sort", "BM_LoadCodeTable",
                      "BM_SortCodeEntries", 3);
    // Opening a 1 GB day.dat, the walk of its 20,000 chains included, against a bare read
    // of its index and of every block header.
    reporter.AddRatio("marketdata.open_1gb_store_over_read_headers", "BM_OpenBigStore",
                      "BM_ReadBigStoreHeaders", 1.5);
    return RunBenchmarks(argc, argv, reporter);
}
