// Loading and saving the training record file against tinyxml2 alone parsing and printing
// the same file: the record layer should cost little beyond the XML work itself.
// One step of a trend-training session on a chart with four indicator panes over 2,000 day
// bars (the reveal, the indicators of the revealed range, the stop check, the panel and the
// repaint) against one full repaint of the same chart: a step must not cost much more than
// showing the chart once. The same step with 100, 1,000 and 5,000 bars of history: it must
// not grow with the history.

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "BenchBars.h"
#include "BenchChartEnv.h"
#include "ByTurns.h"
#include "RatioReporter.h"
#include "chart/ChartPic.h"
#include "formula/YBIndClass.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "marketdata/MarketHooks.h"
#include "marketdata/Security.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "home/ProgramDir.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingPicData.h"
#include "training/TrainingRecord.h"
#include "training_ui/TrainingAssistWnd.h"
#include "training_ui/TrainingKlineWnd.h"
#include "ui/CommonVar.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSessions = 1000;
constexpr int kTradesPerSession = 200;

const fs::path& WorkDir() {
    // One per run: several checkouts may run this benchmark at the same time.
    static const fs::path dir =
        fs::temp_directory_path() / ("tarrow_bench_training_" + std::to_string(::getpid()));
    return dir;
}

std::string SourcePath() {
    return (WorkDir() / "source" / "totalRecord.xml").string();
}

// 1,000 sessions of 200 trades each: alternating buys and sells with Chinese comments.
void WriteSourceFile() {
    CTotalTrainingRecord list(SourcePath());
    for (int s = 0; s < kSessions; ++s) {
        auto r = std::make_shared<CTrainingRecord>(
            nullptr, CIndSecuCode(1 + s % 2, std::to_string(600000 + s)), 0, 1, 0, 0, 0, 1e6,
            s % 3 ? "浦发银行" : "Bank", 0.0003);
        r->zy = 0.055;
        r->zs = 0.035;
        std::string msg;
        int date = 20200102;
        for (int t = 0; t < kTradesPerSession; t += 2) {
            const double price = 10 + (t % 17) * 0.13;
            r->Buy(1000, date * 10000LL + 930, msg, true, t % 4 ? "突破买入" : "", price);
            r->Sell(1000, (date + 1) * 10000LL + 1030, msg, t % 4 ? "" : "止盈卖出", price * 1.013);
            r->UpdateAsset(static_cast<uint32_t>(date), price);
            date += 2;
        }
        list.records.push_back(r);
    }
    list.Select(3);
    if (!list.Save(20240105)) std::fprintf(stderr, "could not write %s\n", SourcePath().c_str());
}

std::string RecordOutPath() {
    return (WorkDir() / "records" / "totalRecord.xml").string();
}

// The source file loaded as the record list and saved to `out`, as at a start and an exit.
void RecordLoadSave(const std::string& out) {
    CTotalTrainingRecord list(SourcePath());
    list.Load();
    list.SetFilePath(out);
    list.Save(20240105);
    benchmark::DoNotOptimize(list.records.data());
}

std::string PlainOutPath() {
    fs::create_directories(WorkDir() / "plain");
    return (WorkDir() / "plain" / "totalRecord.xml").string();
}

// The source file parsed and printed to `out` by tinyxml2 alone.
void XmlParsePrint(const std::string& out) {
    tinyxml2::XMLDocument doc;
    doc.LoadFile(SourcePath().c_str());
    doc.SaveFile(out.c_str());
    benchmark::DoNotOptimize(doc.RootElement());
}

void BM_RecordFileLoadSave(benchmark::State& state) {
    const std::string out = RecordOutPath();
    for (auto _ : state) RecordLoadSave(out);
}

void BM_Tinyxml2ParsePrint(benchmark::State& state) {
    const std::string out = PlainOutPath();
    for (auto _ : state) XmlParsePrint(out);
}

// The trader's case: the file loaded at a start, one session changed in the session run
// (an order with its comment, the asset of the day), and saved at the exit. A new trade
// every turn, so the file's bytes are never those of a save before.
void RecordLoadChangeSave(const std::string& out, int turn) {
    CTotalTrainingRecord list(SourcePath());
    list.Load();
    list.SetFilePath(out);
    if (!list.records.empty()) {
        CTrainingRecord& r = *list.records[size_t(turn) % list.records.size()];
        std::string msg;
        const double price = 10 + (turn % 89) * 0.07;
        r.Buy(100, 20240104LL * 10000 + 1000 + turn % 50, msg, true, "回踩买入 " + std::to_string(turn), price);
        r.UpdateAsset(20240104u, price);
        r.zy = 0.05 + (turn % 1000) * 1e-5;
    }
    list.Save(20240105);
    benchmark::DoNotOptimize(list.records.data());
}

// Both of the above by turns, to the same files; "over_parse_print" is the record layer's
// time over tinyxml2's. They meet the disk unalike, as they do apart: from the second save
// on, the record file already holds the bytes, so the record layer writes nothing and only
// flushes the file and its folder (under a millisecond each on a quiet disk), while tinyxml2
// writes its 52 MB into the page cache every time and is held back when the disk lags.
// The same file saved again at every turn: the _revisit in the name.
void BM_RecordFileByTurnsWithParsePrint_revisit(benchmark::State& state) {
    const std::string out = RecordOutPath(), plain = PlainOutPath();
    RunByTurns(state, "over_parse_print", [&] { return Seconds([&] { RecordLoadSave(out); }); },
               [&] { return Seconds([&] { XmlParsePrint(plain); }); });
}

// The load, one session's change and the save by turns with tinyxml2 parsing and printing
// the file: the save writes a file it never wrote before, as at every real exit after a
// session.
void BM_RecordFileOneSessionChangedByTurnsWithParsePrint(benchmark::State& state) {
    const std::string out = RecordOutPath(), plain = PlainOutPath();
    int turn = 0;
    RunByTurns(state, "over_parse_print", [&] { return Seconds([&] { RecordLoadChangeSave(out, ++turn); }); },
               [&] { return Seconds([&] { XmlParsePrint(plain); }); });
}


// ---- an order's save on the UI thread, with 10 and with 3,000 sessions kept ----

// A list of `sessions` sessions of 200 trades each in a folder of its own.
std::unique_ptr<CTotalTrainingRecord> HistoryOf(int sessions) {
    const fs::path dir = WorkDir() / ("orders_" + std::to_string(sessions));
    fs::create_directories(dir);
    auto list = std::make_unique<CTotalTrainingRecord>((dir / "totalRecord.xml").string());
    for (int s = 0; s < sessions; ++s) {
        auto r = std::make_shared<CTrainingRecord>(nullptr, CIndSecuCode(1, std::to_string(600000 + s % 900)), 0,
                                                   1, 0, 0, 0, 1e6, "浦发银行", 0.0003);
        std::string msg;
        int date = 20200102;
        for (int t = 0; t < kTradesPerSession; t += 2) {
            const double price = 10 + (t % 17) * 0.13;
            r->Buy(1000, date * 10000LL + 930, msg, true, t % 4 ? "突破买入" : "", price);
            r->Sell(1000, (date + 1) * 10000LL + 1030, msg, "", price * 1.013);
            r->UpdateAsset(static_cast<uint32_t>(date), price);
            date += 2;
        }
        list->records.push_back(std::move(r));
    }
    list->Save(20240105);
    return list;
}

// The UI thread's part of one order's save: the running session printed and appended to the
// journal, the new version handed to the writer thread.
void BM_OrderSave(benchmark::State& state) {
    std::unique_ptr<CTotalTrainingRecord> list = HistoryOf(int(state.range(0)));
    CTrainingRecord& running = *list->records.back();
    list->SaveSession(running, 20240105);  // every other session's text ready, as after a load
    bool flip = false;
    for (auto _ : state) {
        // A change of the running session (of its 200 trades' size every time); not timed.
        state.PauseTiming();
        running.zy = (flip = !flip) ? 0.05 : 0.06;
        state.ResumeTiming();
        list->SaveSession(running, 20240105);
    }
    list->Flush();
}

// What a revealed bar adds to a step on the UI thread: the running session's step entry
// printed and appended to the journal (a session of 200 trades and 100 asset points, 1,000
// sessions kept).
void BM_RevealedBarKept(benchmark::State& state) {
    std::unique_ptr<CTotalTrainingRecord> list = HistoryOf(kSessions);
    CTrainingRecord& running = *list->records.back();
    list->SaveSession(running, 20240105);
    uint32_t date = 20230103;
    for (auto _ : state) {
        state.PauseTiming();  // the bar, as the chart reveals it
        date = NextWeekday(date);
        running.EndTrainDate = int32_t(date);
        running.quoteTime = date;
        running.price += 0.01;
        running.UpdateAsset(date, running.price);
        state.ResumeTiming();
        list->KeepRevealed(running, 20240105);
    }
    list->Flush();
}

// The whole file written at once (what each order used to cost), for the growth table.
void BM_WholeFileSave(benchmark::State& state) {
    std::unique_ptr<CTotalTrainingRecord> list = HistoryOf(int(state.range(0)));
    CTrainingRecord& running = *list->records.back();
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        running.zy = (flip = !flip) ? 0.05 : 0.06;
        state.ResumeTiming();
        list->Save(20240105);
    }
}

// ---- a session step against a repaint, and at three lengths of history ----

constexpr int kHistoryDays = 2000;  // revealed before the session's first step
constexpr int kSessionDays = 1000;  // steps before the chart is opened again
constexpr int kFillSteps = 60;      // steps that fill the view before anything is measured
// The growth benchmarks open their sessions again after fewer steps, so that the history
// stays near the length they are named by.
constexpr int kGrowthSessionDays = 200;

// Counts its paints: a step paints the chart once.
int g_chartPaints = 0;
struct CountingChart : TrainingKlineWnd {
    void DrawClient(CDC* dc) override {
        ++g_chartPaints;
        TrainingKlineWnd::DrawClient(dc);
    }
};

// The program directory, stores, hooks and record list every training chart of this run
// shares: every step keeps its bar in the record file's journal.
struct ChartEnvironment {
    fs::path dir;
    std::shared_ptr<CTotalTrainingRecord> records;
    ChartEnvironment() {
        EnsureChartEnvironment();
        // No one answers a message box here: it is logged and taken as read.
        SetMessageBoxHook([](const std::string& text, const std::string&, UINT) {
            std::fprintf(stderr, "message: %s\n", text.c_str());
            return IDOK;
        });
        dir = fs::temp_directory_path() / ("tarrow_bench_trainchart_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        GetAppInfo()->SetProgramDir(dir.string());
        GetDataCenter()->OpenStores(GetAppInfo()->GetDataPath());
        SetDataLayerHooks({{}, std::this_thread::get_id()});
        records = std::make_shared<CTotalTrainingRecord>((dir / "Data" / "training" / "totalRecord.xml").string());
        GetDataCenter()->SetTrainingRecords(records, nullptr);
    }
    ~ChartEnvironment() {
        records->Flush();
        GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
        ResetDataCenter();
        fs::remove_all(dir);
    }
};

std::unique_ptr<ChartEnvironment>& EnvironmentHolder() {
    static std::unique_ptr<ChartEnvironment> env;
    return env;
}

CTotalTrainingRecord& Records() {
    return *EnvironmentHolder()->records;
}

struct ChartBench {
    CWnd host;
    std::unique_ptr<TrainingKlineWnd> chart;
    std::unique_ptr<CTrainingAssistWnd> panel;
    std::shared_ptr<CTrainingRecord> record;
    std::vector<uint32_t> dates;
    CSecurity* security = nullptr;
    CIndSecuCode code;
    int history, session;

    // A security of its own with `history` day bars before the session and `session` in it.
    ChartBench(const std::string& number, int historyDays, int sessionDays)
        : code(1, number), history(historyDays), session(sessionDays) {
        auto s = std::make_unique<CSecurity>();
        s->SetCode(code);
        s->SetName("浦发银行");
        s->GetValues().SetValue(kQuotePriceDivisor, 1000);
        s->SetSecurityType();
        security = s.get();
        GetDataCenter()->AddSecurity(s);
        // A wandering price, so that every indicator has something to follow.
        std::vector<CDayItem> bars;
        uint32_t day = 20000104;
        for (int i = 0; i < history + session + 10; ++i) {
            CDayItem b;
            b.m_nTime = day;
            const double mid = 10000 + 2000 * std::sin(i * 0.05) + 700 * std::cos(i * 0.31);
            b.m_nOpen = int32_t(mid);
            b.m_nClose = int32_t(mid + 150 * std::sin(i * 1.7));
            b.m_nHigh = std::max(b.m_nOpen, b.m_nClose) + 80;
            b.m_nLow = std::min(b.m_nOpen, b.m_nClose) - 80;
            b.m_nVolume = 100000 + (i * 7919) % 50000;
            bars.push_back(b);
            dates.push_back(day);
            day = NextWeekday(day);
        }
        GetDataCenter()->GetStore(CDataCenter::kDayFile)
            .ReplaceItems(uint32_t(bars.size()), 1, number.c_str(), bars.data());
        host.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 1280, 800), nullptr, 0);
        host.ShowWindow(SW_SHOW);
        Open();
    }
    ~ChartBench() {
        Close();
        host.DestroyWindow();
    }

    // A session whose first bar has `history` bars before it, on a chart with the price pane
    // and four indicator panes, beside its control panel.
    void Open() {
        record = std::make_shared<CTrainingRecord>(security, code, 0, 1, 0, 0, 1, 1000000,
                                                   "浦发银行", 0.0003);
        Records().records.push_back(record);
        record->StartDate = int32_t(dates[size_t(history)]);
        record->EndDate = int32_t(dates[size_t(history + session)]);
        panel = std::make_unique<CTrainingAssistWnd>();
        panel->SetContextObject(record.get());
        panel->Create(&host);
        panel->MoveWindow(980, 0, 300, 800);
        chart = std::make_unique<CountingChart>();
        chart->Create(&host);
        chart->MoveWindow(0, 0, 980, 800);
        chart->SetPanel(panel.get());
        panel->SetChart(chart.get());
        chart->OnDataChanged();  // the price with MA, VOL and MACD
        auto overlay = chart->GetTrainingOverlay();
        for (const char* name : {"KDJ", "BIAS"}) {
            chart::ChartPicProp& p = overlay->AddPane()->Prop();
            p.BindIndicatorByName(name);
            p.SetIndicatorPeriod(4, 1);
        }
        chart->SetContextObject(record.get());
        panel->AttachData();
        chart->RecalcLayout();
        chart->RedrawWindow();
        platform::ProcessPendingEvents();
        record->zs = 0.05;  // a stop level to check at every bar
        // The view starts with fifty bars of history; both benchmarks measure it full.
        for (int i = 0; i < kFillSteps; ++i) chart->StepNextBar(false);
        platform::ProcessPendingEvents();
        steps = kFillSteps;
    }
    void Close() {
        if (chart) chart->DestroyWindow();
        if (panel) panel->DestroyWindow();
        chart.reset();
        panel.reset();
        auto& listed = Records().records;
        listed.erase(std::remove(listed.begin(), listed.end(), record), listed.end());
        record.reset();
        // The program's loop deletes a closed window's widgets as it returns to them; there
        // is no loop here, and left to wait they would grow every later step's event pass.
        platform::DeleteDestroyedWindows();
    }
    int32_t Revealed() { return chart->GetReveal()->revealedCount; }

    // Opens the session again before it runs out; the reopening's paints are no step's.
    void ReopenIfDue() {
        if (steps + 1 < session - 5) return;
        const int paints = g_chartPaints;
        Close();
        Open();
        g_chartPaints = paints;
    }
    // One step and what it posted; false when it moved nothing.
    bool StepOnce() {
        ++steps;
        if (!chart->StepNextBar(false)) return false;
        platform::ProcessPendingEvents();
        return true;
    }
    // One step, the session opened again (untimed) before it runs out.
    bool Step(benchmark::State& state) {
        if (steps + 1 >= session - 5) {
            state.PauseTiming();
            ReopenIfDue();
            state.ResumeTiming();
        }
        return StepOnce();
    }

    int steps = 0;  // since the session was opened
};

// One chart per history length, each on its own security; all kept until the end.
std::map<int, std::unique_ptr<ChartBench>>& ChartHolder() {
    static std::map<int, std::unique_ptr<ChartBench>> charts;
    return charts;
}

// `twin`: a second chart like the first, on a security with the same bars.
ChartBench& Chart(int history, int session, bool twin = false) {
    if (!EnvironmentHolder()) EnvironmentHolder() = std::make_unique<ChartEnvironment>();
    std::unique_ptr<ChartBench>& b = ChartHolder()[twin ? -history : history];
    if (!b) b = std::make_unique<ChartBench>(std::to_string(600000 + ChartHolder().size()), history,
                                             session);
    return *b;
}

void RunSteps(benchmark::State& state, ChartBench& b) {
    g_chartPaints = 0;
    for (auto _ : state) {
        if (!b.Step(state)) {
            state.SkipWithError("the step moved nothing");
            break;
        }
    }
    if (b.Revealed() < b.history) state.SkipWithError("the history did not load");
    state.counters["paints"] = double(g_chartPaints) / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["bars"] = b.Revealed();
    g_chartPaints = 0;
}

void BM_TrainingStep(benchmark::State& state) {
    RunSteps(state, Chart(kHistoryDays, kSessionDays));
}

// Seconds one step of `b` takes, its session opened again first (untimed) when it runs
// out; negative when the step moved nothing.
double TimedStep(ChartBench& b) {
    b.ReopenIfDue();
    bool moved = false;
    const double seconds = Seconds([&] { moved = b.StepOnce(); });
    return moved ? seconds : -1;
}

// Seconds one full repaint of `b`'s chart takes.
double TimedRepaint(ChartBench& b) {
    return Seconds([&] {
        b.chart->RedrawWindow();
        platform::ProcessPendingEvents();
    });
}

// A step by turns with a full repaint of a twin of its chart. The twin shows the same
// thing at every repaint, as BM_ChartRepaint's chart does (a repaint of the stepping chart
// itself would be the first after each step, not one like BM_ChartRepaint's).
void BM_TrainingStepByTurnsWithRepaint(benchmark::State& state) {
    ChartBench& b = Chart(kHistoryDays, kSessionDays);
    ChartBench& twin = Chart(kHistoryDays, kSessionDays, true);
    RunByTurns(state, "over_repaint", [&] { return TimedStep(b); },
               [&] { return TimedRepaint(twin); }, TurnTime::Subject, "the step moved nothing");
    if (b.Revealed() < b.history) state.SkipWithError("the history did not load");
}

// A step with state.range(0) bars of history before the session, by turns with a step with
// 100 bars of history.
void BM_TrainingStepAtHistory(benchmark::State& state) {
    ChartBench& subject = Chart(int(state.range(0)), kGrowthSessionDays);
    ChartBench& base = Chart(100, kGrowthSessionDays);
    RunByTurns(state, "over_100", [&] { return TimedStep(subject); },
               [&] { return TimedStep(base); }, TurnTime::Subject, "the step moved nothing");
    if (subject.Revealed() < subject.history || base.Revealed() < base.history)
        state.SkipWithError("the history did not load");
    state.counters["bars"] = subject.Revealed();
}

void BM_ChartRepaint(benchmark::State& state) {
    ChartBench& b = Chart(kHistoryDays, kSessionDays);
    g_chartPaints = 0;
    for (auto _ : state) {
        b.chart->RedrawWindow();
        platform::ProcessPendingEvents();
    }
}

BENCHMARK(BM_Tinyxml2ParsePrint)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(3));
BENCHMARK(BM_RecordFileLoadSave)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(3));
BENCHMARK(BM_RecordFileByTurnsWithParsePrint_revisit)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(BenchMinTime(6));
BENCHMARK(BM_RecordFileOneSessionChangedByTurnsWithParsePrint)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(BenchMinTime(6));
BENCHMARK(BM_OrderSave)->Arg(10)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RevealedBarKept)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeFileSave)
    ->Arg(10)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(BenchMinTime(1));
BENCHMARK(BM_ChartRepaint)->Unit(benchmark::kMicrosecond)->MinTime(BenchMinTime(2));
BENCHMARK(BM_TrainingStep)->Unit(benchmark::kMicrosecond)->MinTime(BenchMinTime(2));
BENCHMARK(BM_TrainingStepByTurnsWithRepaint)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(BenchMinTime(2));
// Their goal leaves a tenth: each step with the long history runs by turns with one with the
// short, so that a passing disturbance of the machine weighs on both.
BENCHMARK(BM_TrainingStepAtHistory)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(BenchMinTime(2));

}  // namespace

int main(int argc, char** argv) {
    WriteSourceFile();
    std::printf("source file: %.1f MB\n",
                static_cast<double>(fs::file_size(SourcePath())) / (1024 * 1024));
    RatioReporter reporter;
    // Loading and saving the record file against tinyxml2 parsing and printing it.
    // Both by turns in one loop.
    reporter.AddCounterRatio("training.record_file_load_save_revisit_over_xml_parse_print",
                             "BM_RecordFileByTurnsWithParsePrint_revisit", "over_parse_print", 1.5);
    // The same after one session changed: the save writes the file anew.
    reporter.AddCounterRatio("training.record_file_load_change_save_over_xml_parse_print",
                             "BM_RecordFileOneSessionChangedByTurnsWithParsePrint", "over_parse_print", 1.5);
    // One step of a session with four indicator panes on 2,000 day bars against one full
    // repaint of the same chart.
    // Both by turns in one loop (the repaint on a twin of the stepping chart).
    reporter.AddCounterRatio("training.session_step_over_chart_repaint",
                             "BM_TrainingStepByTurnsWithRepaint", "over_repaint", 1.5);
    // Keeping a revealed bar against the whole step it belongs to (which includes it): a
    // kill-proof bar must cost the step little.
    reporter.AddRatio("training.revealed_bar_kept_over_session_step", "BM_RevealedBarKept",
                      "BM_TrainingStep", 0.1);
    // An order's save on the UI thread with 3,000 sessions kept against 10.
    reporter.AddRatio("training.order_save_3000_over_10_sessions", "BM_OrderSave/3000",
                      "BM_OrderSave/10", 1.5);
    // A step with 1,000 and 5,000 bars of history against one with 100: the indicators
    // compute the revealed bar, not the history. Each pair by turns in one loop.
    reporter.AddCounterRatio("training.step_1000_over_100_bars_history",
                             "BM_TrainingStepAtHistory/1000", "over_100", 1.1);
    reporter.AddCounterRatio("training.step_5000_over_100_bars_history",
                             "BM_TrainingStepAtHistory/5000", "over_100", 1.1);
    int status = RunBenchmarks(argc, argv, reporter);
    // The windows go while the platform is still there.
    ChartHolder().clear();
    EnvironmentHolder().reset();
    fs::remove_all(WorkDir());
    return status;
}
