// The data server's CSV bar files read with a header that names the columns, beside the
// same rows read by position (no header), through the server's own path (CCsvMarket: the
// directory opened, the file read line by line, sorted). Two files: 20 years of day bars
// and a year of 1-minute bars. The headed file's header is Chinese with volume in 手, so
// its column map is resolved and its volumes scaled; its rows are the positional file's.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CsvMarket.h"
#include "RatioReporter.h"

namespace {

namespace fs = std::filesystem;

// Rows of trading-day-like dates (weekdays), prices wandering around 10 yuan.
std::string Rows(bool minutes, int days) {
    std::string text;
    char line[128];
    int y = 2005, m = 1, d = 3, weekday = 1;  // 2005-01-03 was a Monday
    double price = 10.0;
    unsigned seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 1000) / 1000.0;  // 0 .. 1
    };
    for (int n = 0; n < days;) {
        if (weekday < 6) {
            const int slots = minutes ? 240 : 1;
            for (int s = 0; s < slots; ++s) {
                double open = price, close = price * (0.99 + 0.02 * next());
                double high = std::max(open, close) * (1 + 0.005 * next());
                double low = std::min(open, close) * (1 - 0.005 * next());
                price = close;
                long volume = long(100000 + 900000 * next());
                if (minutes) {
                    // 09:31-11:30 and 13:01-15:00
                    int minute = s < 120 ? 9 * 60 + 31 + s : 13 * 60 + 1 + (s - 120);
                    int t = minute / 60 * 100 + minute % 60;
                    std::snprintf(line, sizeof line,
                                  "%04d-%02d-%02d,%02d:%02d,%.2f,%.2f,%.2f,%.2f,%ld\n", y, m, d,
                                  t / 100, t % 100, open, high, low, close, volume);
                } else {
                    std::snprintf(line, sizeof line, "%04d-%02d-%02d,%.2f,%.2f,%.2f,%.2f,%ld\n", y,
                                  m, d, open, high, low, close, volume);
                }
                text += line;
            }
            ++n;
        }
        weekday = weekday % 7 + 1;
        if (++d > 28) {  // every month of 28 days keeps the dates valid
            d = 1;
            if (++m > 12) m = 1, ++y;
        }
    }
    return text;
}

struct Files {
    fs::path dir;
    Files() {
        std::string tmpl = (fs::temp_directory_path() / "tarrow-bench-csv-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        const std::string days = Rows(false, 20 * 243), minutes = Rows(true, 243);
        for (const char* kind : {"positional", "headed"}) {
            fs::create_directories(dir / kind);
            const bool headed = std::string(kind) == "headed";
            std::ofstream(dir / kind / "1_600000.csv")
                << (headed ? "日期,开盘,最高,最低,收盘,成交量(手)\n" : "") << days;
            std::ofstream(dir / kind / "1_600000.1m.csv")
                << (headed ? "日期,时间,开盘,最高,最低,收盘,成交量(手)\n" : "") << minutes;
        }
    }
    ~Files() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

void Read(benchmark::State& state, const char* kind, bool minutes) {
    const std::string dir = (TheFiles().dir / kind).string();
    size_t bars = 0;
    for (auto _ : state) {
        CCsvMarket csv;
        std::string error;
        if (!csv.Open(dir, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        BarList list = minutes ? csv.MinuteBars(csv.Securities()[0], 1, 2005)
                               : csv.DayBars(csv.Securities()[0]);
        bars = list->size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["bars"] = double(bars);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(bars));
}

void BM_DayFile20Years_Headed(benchmark::State& s) {
    Read(s, "headed", false);
}
void BM_DayFile20Years_Positional(benchmark::State& s) {
    Read(s, "positional", false);
}
void BM_MinuteFile1Year_Headed(benchmark::State& s) {
    Read(s, "headed", true);
}
void BM_MinuteFile1Year_Positional(benchmark::State& s) {
    Read(s, "positional", true);
}

}  // namespace

int main(int argc, char** argv) {
    const double minTime = BenchMinTime(0.5);
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> benchmarks[] = {
        {"BM_DayFile20Years_Headed", BM_DayFile20Years_Headed},
        {"BM_DayFile20Years_Positional", BM_DayFile20Years_Positional},
        {"BM_MinuteFile1Year_Headed", BM_MinuteFile1Year_Headed},
        {"BM_MinuteFile1Year_Positional", BM_MinuteFile1Year_Positional}};
    for (auto [name, fn] : benchmarks)
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->MinTime(minTime);
    RatioReporter reporter;
    reporter.AddRatio("dataserver.csv_day_file_headed_over_positional", "BM_DayFile20Years_Headed",
                      "BM_DayFile20Years_Positional", 1.2);
    reporter.AddRatio("dataserver.csv_minute_file_headed_over_positional",
                      "BM_MinuteFile1Year_Headed", "BM_MinuteFile1Year_Positional", 1.2);
    return RunBenchmarks(argc, argv, reporter);
}
