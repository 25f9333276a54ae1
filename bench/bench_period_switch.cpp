// A chart's period switch as the user makes it: the UI thread's longest time away from its
// loop, from the switch until the new period has been painted, with the series' bars in the
// block files and offline (nothing to wait for but the disk and the work itself).
//
// Measured, not computed: a probe thread posts a task to the UI thread every 250 µs; each
// probe notes how long it waited and how much CPU time the UI thread spent since the probe
// before ran. The longest wait is the longest block (wall clock, so a busy machine lengthens
// it); the most CPU between two probes is the same block's own work, which the load does not
// lengthen. Each iteration takes a security never opened before (its day, 5-minute and
// 1-minute bars written to the stores beforehand, untimed) and walks it through
//   day -> 60 minutes (the 5-minute series read for the first time)
//   60 minutes -> day (back to the day series just given up)
//   day -> 60 minutes again
//   day -> 1 minute (a year of 1-minute bars, 60,000 of them)
//   1 minute -> day
//   day -> 1 minute again (the 1-minute series kept aside)
// measuring the step the benchmark names. The manual time of an iteration is its longest
// block; counters: longest_ms (wall), longest_cpu_ms, and over_16ms (the wall figure over a
// frame of 16 ms: the goal is at most 1).
//
// The _Busy variant makes the first day -> 1 minute switch on a loaded machine: every thread
// of the benchmark, and two loops that only spin, share two cores. The store's worker is then
// often off its core in the middle of its work, and anything of the UI thread that waits for
// a lock the worker holds waits that much longer.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchBars.h"
#include "BenchChartEnv.h"
#include "RatioReporter.h"
#include "chart/KlineChartWnd.h"
#include "foundation/IndSecuCode.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "marketdata/DayData.h"
#include "marketdata/PicDataLayer.h"
#include "marketdata/Security.h"
#include "platform/App.h"

namespace {

constexpr uint32_t kToday = 20241231;
constexpr int kDayBars = 5333;
constexpr int kWidth = 1920, kHeight = 1080;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Weekday day bars ending at kToday.
std::vector<CDayItem> DayBars() {
    std::vector<uint32_t> days;
    for (uint32_t d = kToday; int(days.size()) < kDayBars; d = AddDays(d, -1))
        if (DayOfWeek(d) != 1 && DayOfWeek(d) != 7) days.push_back(d);
    std::reverse(days.begin(), days.end());
    std::vector<CDayItem> bars(days.size());
    for (size_t i = 0; i < days.size(); ++i) {
        CDayItem& b = bars[i];
        b.m_nTime = days[i];
        b.m_nOpen = 10000 + int32_t(i % 97) * 10;
        b.m_nHigh = b.m_nOpen + 300;
        b.m_nLow = b.m_nOpen - 250;
        b.m_nClose = b.m_nOpen + 50;
        b.m_nVolume = 100000 + int64_t(i % 13);
    }
    return bars;
}

// Minute bars of every weekday of the years from..to, `step` minutes apart (1 or 5).
std::vector<CDayItem> MinuteBarsOf(uint32_t fromYear, uint32_t toYear, int step) {
    std::vector<CDayItem> bars;
    for (uint32_t d = fromYear * 10000 + 101; d <= toYear * 10000 + 1231; d = AddDays(d, 1)) {
        if (DayOfWeek(d) == 1 || DayOfWeek(d) == 7) continue;
        for (int m = step; m <= 240; m += step) {
            const int start = m <= 120 ? 930 : 1300, off = m <= 120 ? m : m - 120;
            const int hhmm = (start / 100 + (start % 100 + off) / 60) * 100 + (start % 100 + off) % 60;
            CDayItem b{};
            b.m_nTime = int64_t(d) * 10000 + hhmm;
            b.m_nOpen = 10000 + int32_t(bars.size() % 89) * 3;
            b.m_nHigh = b.m_nOpen + 30;
            b.m_nLow = b.m_nOpen - 25;
            b.m_nClose = b.m_nOpen + 5;
            b.m_nVolume = 1000 + int64_t(bars.size() % 13);
            bars.push_back(b);
        }
    }
    return bars;
}

// Posts probes to the UI thread while it runs.
class Prober {
public:
    // On the UI thread: what it spends from here on counts.
    void Start() {
        m_longest = m_longestCpu = 0;
        m_lastCpu = ThreadCpuSeconds();
        m_stop = false;
        m_thread = std::thread([this] {
            while (!m_stop) {
                const auto posted = std::chrono::steady_clock::now();
                platform::PostTask([this, posted] {
                    const double waited =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - posted).count();
                    const double cpu = ThreadCpuSeconds();
                    m_longest = std::max(m_longest, waited);
                    if (m_lastCpu >= 0) m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
                    m_lastCpu = cpu;
                });
                std::this_thread::sleep_for(std::chrono::microseconds(250));
            }
        });
    }
    void Stop() {
        m_stop = true;
        m_thread.join();
        platform::ProcessPendingEvents();  // the probes still queued
    }
    double Longest() const { return m_longest; }
    double LongestCpu() const { return m_longestCpu; }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // Written and read on the UI thread only.
    double m_longest = 0, m_longestCpu = 0, m_lastCpu = -1;
};

// Every thread of the process on the first two cores it may use, with two loops spinning
// there, for the life of the object; the threads' own cores again afterwards.
class BusyCores {
public:
    BusyCores() {
        CPU_ZERO(&m_all);
        sched_getaffinity(0, sizeof m_all, &m_all);
        CPU_ZERO(&m_two);
        for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
            if (CPU_ISSET(cpu, &m_all)) {
                CPU_SET(cpu, &m_two);
                ++n;
            }
        PinAll(m_two);
        for (int i = 0; i < 2; ++i)
            m_loops.emplace_back([this] {
                sched_setaffinity(0, sizeof m_two, &m_two);
                uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(++spin);
            });
    }
    ~BusyCores() {
        m_stop = true;
        for (std::thread& t : m_loops) t.join();
        PinAll(m_all);
    }

private:
    static void PinAll(const cpu_set_t& set) {
        DIR* tasks = opendir("/proc/self/task");
        if (!tasks) return;
        while (dirent* d = readdir(tasks)) {
            const int tid = atoi(d->d_name);
            if (tid > 0) sched_setaffinity(tid, sizeof set, &set);
        }
        closedir(tasks);
    }
    cpu_set_t m_all, m_two;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_loops;
};

struct SwitchWorld {
    std::filesystem::path dir;
    std::vector<CDayItem> days = DayBars();
    std::vector<CDayItem> fives = MinuteBarsOf(kToday / 10000 - 1, kToday / 10000, 5);
    std::vector<CDayItem> ones = MinuteBarsOf(kToday / 10000, kToday / 10000, 1);
    CWnd host;
    CKlineChartWnd* wnd = nullptr;
    int next = 0;

    SwitchWorld() {
        EnsureChartEnvironment();
        dir = std::filesystem::temp_directory_path() /
              ("tarrow_bench_switch_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        GetAppInfo()->SetProgramDir(dir.string());
        GetAppInfo()->SetClock(kToday, 150000);
        GetDataCenter()->OpenStores(GetAppInfo()->GetDataPath());
        SetDataLayerHooks({[](void* window, uint32_t msg, uint64_t wParam, int64_t lParam) {
                               ::PostMessage(static_cast<HWND>(window), msg, (WPARAM)wParam,
                                             (LPARAM)lParam);
                           },
                           std::this_thread::get_id()});
        // As the application runs: the series' block files are read and written behind.
        GetDataCenter()->GetStoreWorker().SetThreaded(true);
        host.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, kWidth, kHeight), nullptr, 0);
        wnd = new CKlineChartWnd;  // kept to the end: windows are not taken down after the platform
        wnd->Create(&host);
        wnd->AddDefaultPanes();
        wnd->MoveWindow(CRect(0, 0, kWidth, kHeight));
        host.ShowWindow(SW_SHOW);
        platform::ProcessPendingEvents();
    }

    // A security nobody has opened, with its bars in the stores.
    CIndSecuCode FreshSecurity() {
        char code[16];
        std::snprintf(code, sizeof code, "6%05d", next++);
        auto s = std::make_unique<CSecurity>();
        s->SetCode(CIndSecuCode(1, code));
        s->GetValues().SetValue(kQuotePriceDivisor, 1000);
        GetDataCenter()->AddSecurity(s);
        CDataCenter* dc = GetDataCenter();
        dc->GetStore(CDataCenter::kDayFile).AppendItems(uint32_t(days.size()), 1, code, days.data());
        dc->GetStore(CDataCenter::kMin5File).AppendItems(uint32_t(fives.size()), 1, code, fives.data());
        dc->GetStore(CDataCenter::kMin1File).AppendItems(uint32_t(ones.size()), 1, code, ones.data());
        return CIndSecuCode(1, code);
    }

    bool Shows(int16_t type, int16_t period) {
        auto layer = wnd->GetDataLayer();
        return layer->GetDataType() == type && layer->GetPeriod() == period &&
               layer->IsFirstLoadDone() && layer->GetEnd() > layer->GetBegin();
    }

    // Makes the switch the way the period button does and waits until the new period is
    // painted and nothing more is under way.
    bool Switch(int16_t type, int16_t period, Prober* prober) {
        if (prober) prober->Start();
        platform::PostTask([this, type, period] {
            wnd->SetPeriod(type, period);
            wnd->UpdateWindow();
        });
        const bool shown = platform::PumpUntil([&] { return Shows(type, period); }, 20000);
        // The paint the new bars asked for, and whatever else follows.
        platform::PumpUntil([] { return false; }, 60);
        if (prober) prober->Stop();
        // The saves behind, before the next step is timed.
        GetDataCenter()->GetStoreWorker().Drain();
        return shown;
    }

    bool Open(const CIndSecuCode& code) {
        if (wnd->GetDataLayer()->GetDataType() != PicDataLayer::kDay ||
            wnd->GetDataLayer()->GetPeriod() != 1)
            wnd->SetPeriod(PicDataLayer::kDay, 1);
        wnd->SetSecurity(code, nullptr);
        return platform::PumpUntil([&] { return Shows(PicDataLayer::kDay, 1); }, 20000);
    }
};

SwitchWorld& World() {
    static SwitchWorld* world = new SwitchWorld;
    return *world;
}

struct Step {
    int16_t type, period;
};
const Step kWalk[] = {{PicDataLayer::kMinute, 60}, {PicDataLayer::kDay, 1},
                      {PicDataLayer::kMinute, 60}, {PicDataLayer::kDay, 1},
                      {PicDataLayer::kMinute, 1},  {PicDataLayer::kDay, 1},
                      {PicDataLayer::kMinute, 1}};

// Runs the walk on a fresh security and measures its step `measured` (with two cores kept
// busy when `busy`).
void PeriodSwitch(benchmark::State& state, int measured, bool busy = false) {
    SwitchWorld& w = World();
    double longest = 0, longestCpu = 0;
    for (auto _ : state) {
        if (!w.Open(w.FreshSecurity())) {
            state.SkipWithError("the day chart did not load");
            return;
        }
        Prober prober;
        for (int i = 0; i <= measured; ++i) {
            std::unique_ptr<BusyCores> load;
            if (busy && i == measured) load = std::make_unique<BusyCores>();
            if (!w.Switch(kWalk[i].type, kWalk[i].period, i == measured ? &prober : nullptr)) {
                state.SkipWithError("the new period did not show");
                return;
            }
        }
        state.SetIterationTime(prober.Longest());
        longest = std::max(longest, prober.Longest());
        longestCpu = std::max(longestCpu, prober.LongestCpu());
    }
    state.counters["longest_ms"] = longest * 1e3;
    state.counters["longest_cpu_ms"] = longestCpu * 1e3;
    state.counters["over_16ms"] = longest / 0.016;
}

void Register() {
    const struct {
        const char* name;
        int step;
    } cases[] = {{"BM_PeriodSwitch_DayTo60_First", 0},
                 {"BM_PeriodSwitch_60ToDay", 1},
                 {"BM_PeriodSwitch_DayTo60_Again", 2},
                 {"BM_PeriodSwitch_DayTo1_First", 4},
                 {"BM_PeriodSwitch_1ToDay", 5},
                 {"BM_PeriodSwitch_DayTo1_Again", 6}};
    for (const auto& c : cases) {
        const int step = c.step;
        benchmark::RegisterBenchmark(c.name,
                                     [step](benchmark::State& state) { PeriodSwitch(state, step); })
            ->UseManualTime()
            ->Iterations(BenchIterations(3))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_PeriodSwitch_DayTo1_First_Busy",
                                 [](benchmark::State& state) { PeriodSwitch(state, 4, true); })
        ->UseManualTime()
        ->Iterations(BenchIterations(5))
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    RatioReporter reporter;
    // The UI thread's longest block during a switch, over one frame (16 ms).
    reporter.AddCounterRatio("chart.period_switch_day_to_60_first_longest_block_over_16ms",
                             "BM_PeriodSwitch_DayTo60_First", "over_16ms", 1.0);
    reporter.AddCounterRatio("chart.period_switch_60_to_day_longest_block_over_16ms",
                             "BM_PeriodSwitch_60ToDay", "over_16ms", 1.0);
    reporter.AddCounterRatio("chart.period_switch_day_to_60_again_longest_block_over_16ms",
                             "BM_PeriodSwitch_DayTo60_Again", "over_16ms", 1.0);
    reporter.AddCounterRatio("chart.period_switch_day_to_1_first_longest_block_over_16ms",
                             "BM_PeriodSwitch_DayTo1_First", "over_16ms", 1.0);
    reporter.AddCounterRatio("chart.period_switch_1_to_day_longest_block_over_16ms",
                             "BM_PeriodSwitch_1ToDay", "over_16ms", 1.0);
    reporter.AddCounterRatio("chart.period_switch_day_to_1_again_longest_block_over_16ms",
                             "BM_PeriodSwitch_DayTo1_Again", "over_16ms", 1.0);
    // The same first switch with two cores kept busy: the UI thread never waits for the
    // store's worker.
    reporter.AddCounterRatio("chart.period_switch_day_to_1_first_busy_longest_block_over_16ms",
                             "BM_PeriodSwitch_DayTo1_First_Busy", "over_16ms", 1.0);
    const int result = RunBenchmarks(argc, argv, reporter);
    std::error_code ec;
    std::filesystem::remove_all(World().dir, ec);
    return result;
}
