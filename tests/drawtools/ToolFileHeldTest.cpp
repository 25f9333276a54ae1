// A chart's drawing file that cannot be read for anything but what it holds (a permission
// refused, a disk pulled out, a disk that does not answer) is held: the chart shows none of
// its drawings and tells why once, no save writes over it, and the drawings made meanwhile
// wait for it and are written with its own once it reads. A damaged file is kept aside as
// before. (A read error was taken for no file: the next drawing saved wrote over the
// user's drawings.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FakeChart.h"
#include "common/ReadFault.h"
#include "common/ScratchDir.h"
#include "drawtools/DrawToolOverlay.h"
#include "drawtools/StraightLines.h"
#include "drawtools/ToolFile.h"
#include "foundation/AtomicFile.h"
#include "foundation/WriteBehind.h"
#include "marketdata/DataCenter.h"
#include "marketdata/StoreWorker.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"

namespace fs = std::filesystem;

namespace {

std::shared_ptr<CRecRgnLines> Segment(double top) {
    auto t = std::make_shared<CSegmentLine>();
    t->m_lLeft = 20200105;
    t->m_lRight = 20200120;
    t->m_fTop = top;
    t->m_fBottom = top + 1;
    return t;
}

// The tops of the segments the file at `path` holds, in order; empty when it cannot be read.
std::vector<double> TopsOnDisk(const std::string& path) {
    std::vector<std::shared_ptr<CRecRgnLines>> tools;
    std::vector<double> tops;
    if (LoadToolFile(path, tools) != ToolFileLoad::Ok) return tops;
    for (const auto& t : tools) tops.push_back(t->m_fTop);
    return tops;
}

class ToolFileHeld : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.File("Data/Tools");
        SetMessageBoxHook([this](const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        UsePeriod(1);
    }
    // The chart shows the period; its file holds the user's two drawings.
    void UsePeriod(int16_t period) {
        chart.period = period;
        path = folder + "/" + ToolFileName(chart.security.m_nMarket, chart.security.m_strCode,
                                           chart.GetDataType(), chart.GetPeriod());
        ASSERT_TRUE(SaveToolFile(path, ToolFileInfo{chart.security.m_nMarket, chart.security.m_strCode,
                                                    chart.GetDataType(), chart.GetPeriod()},
                                 {Segment(11), Segment(12)}));
        mine = BytesOnDisk(path);
        ASSERT_FALSE(mine.empty());
    }
    void TearDown() override {
        fault.reset();
        GetDataCenter()->GetStoreWorker().Drain();
        platform::ProcessPendingEvents();
        GetWriteBehind().Drain();
        SetMessageBoxHook(nullptr);
    }
    void Fail(int error, bool lasting, bool whileReading) { fault.emplace(path, error, lasting, whileReading); }
    void DiskAnswersAgain() { fault.reset(); }
    // Every answer of the worker in, and every write and message through.
    static void Settle() {
        GetDataCenter()->GetStoreWorker().Drain();
        platform::ProcessPendingEvents();
        GetWriteBehind().Drain();
        platform::ProcessPendingEvents();
    }

    ScratchDir dir;
    FakeChart chart;
    std::string folder, path, mine;
    std::vector<std::string> boxes;
    std::optional<ReadFault> fault;
};

}  // namespace

TEST_F(ToolFileHeld, AFileThatCannotBeReadIsHeldAndToldAndNeverWrittenOverADamagedOneGoesAside) {
    int16_t period = 1;
    for (const ReadErrorCase& c : kReadErrorCases) {
        SCOPED_TRACE(c.kind);
        UsePeriod(period++);  // a file of its own: each is told once
        const std::string damaged = "<_Tarrow_DrawTool><ToolsInfo><element";
        if (c.error == 0)
            ASSERT_TRUE(WriteFileAtomic(path, damaged));
        else
            Fail(c.error, c.lasting, c.whileReading);
        boxes.clear();
        {
            DrawToolOverlay overlay(&chart);
            overlay.SetToolDirectory(folder);
            const bool taken = overlay.LoadTools();
            Settle();
            EXPECT_EQ(taken, c.outcome == ReadOutcome::Loaded);
            EXPECT_EQ(overlay.Tools().size(), c.outcome == ReadOutcome::Loaded ? 2u : 0u);
            if (c.outcome == ReadOutcome::Held) {
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_NE(boxes[0].find("画线文件无法读取：\n" + path + "\n原因：" +
                                        FileErrorReason(c.error, FileAccess::Read)),
                          std::string::npos)
                    << boxes[0];
                EXPECT_NE(boxes[0].find("不会被覆盖"), std::string::npos) << boxes[0];
            } else {
                EXPECT_TRUE(boxes.empty()) << boxes[0];
            }

            // The user draws twice meanwhile.
            overlay.AddTool(Segment(21));
            overlay.SaveTools();
            overlay.AddTool(Segment(22));
            overlay.SaveTools();
            Settle();
            const std::vector<std::string> aside = SetAsideCopies(path);
            switch (c.outcome) {
                case ReadOutcome::Loaded:
                    EXPECT_TRUE(aside.empty());
                    EXPECT_EQ(TopsOnDisk(path), (std::vector<double>{11, 12, 21, 22}));
                    break;
                case ReadOutcome::Held:
                    // Nothing set aside, nothing written, the user told once.
                    EXPECT_TRUE(aside.empty());
                    EXPECT_EQ(BytesOnDisk(path), mine);
                    EXPECT_EQ(overlay.Tools().size(), 2u);
                    EXPECT_EQ(boxes.size(), 1u);
                    break;
                case ReadOutcome::SetAside: {
                    ASSERT_EQ(aside.size(), 1u);
                    std::string kept;
                    ASSERT_TRUE(ReadWholeFile(aside[0], kept));
                    EXPECT_EQ(kept, damaged);
                    EXPECT_EQ(TopsOnDisk(path), (std::vector<double>{21, 22}));
                    break;
                }
            }
            if (c.outcome != ReadOutcome::Held) continue;

            // The disk answers again: the next change reads the file, and the drawings
            // that waited go in after the user's own, nothing of either lost.
            DiskAnswersAgain();
            overlay.AddTool(Segment(23));
            overlay.SaveTools();
            Settle();
            EXPECT_EQ(TopsOnDisk(path), (std::vector<double>{11, 12, 21, 22, 23}));
            ASSERT_EQ(overlay.Tools().size(), 5u);
            EXPECT_DOUBLE_EQ(overlay.Tools()[0]->m_fTop, 11);
            EXPECT_EQ(overlay.Tools()[0]->m_pOwner, &chart);
            EXPECT_TRUE(SetAsideCopies(path).empty());
        }
        Settle();
        DiskAnswersAgain();
    }
}

// The drawings made over a held file wait for it while the chart shows another security
// and come back with it; the chart that finds it readable at last writes them with its own.
// So does a chart closed once the disk answers again.
TEST_F(ToolFileHeld, DrawingsMadeOverAHeldFileWaitForItAndAreWrittenWithItsOwn) {
    GetDataCenter()->GetStoreWorker().SetThreaded(true);
    struct Threaded {
        ~Threaded() { GetDataCenter()->GetStoreWorker().SetThreaded(false); }
    } threaded;
    auto answered = [](DrawToolOverlay& o) { return platform::PumpUntil([&] { return !o.IsLoading(); }, 10000); };
    Fail(ENODEV, true, false);
    {
        DrawToolOverlay overlay(&chart);
        overlay.SetToolDirectory(folder);
        overlay.LoadToolsBehind();
        ASSERT_TRUE(answered(overlay));
        EXPECT_TRUE(overlay.Tools().empty());
        overlay.AddTool(Segment(31));
        overlay.SaveTools();
        ASSERT_TRUE(answered(overlay));

        // Another period, and back: the drawing is shown again, the file still untouched.
        chart.period = 2;
        overlay.LoadToolsBehind();
        ASSERT_TRUE(answered(overlay));
        chart.period = 1;
        overlay.LoadToolsBehind();
        ASSERT_TRUE(answered(overlay));
        ASSERT_EQ(overlay.Tools().size(), 1u);
        EXPECT_DOUBLE_EQ(overlay.Tools()[0]->m_fTop, 31);
        Settle();
        EXPECT_EQ(BytesOnDisk(path), mine);

        // Another drawing, and the chart closes after the disk answers again.
        overlay.AddTool(Segment(32));
        overlay.SaveTools();
        ASSERT_TRUE(answered(overlay));
        Settle();
        EXPECT_EQ(BytesOnDisk(path), mine);
        DiskAnswersAgain();
    }
    Settle();
    EXPECT_EQ(TopsOnDisk(path), (std::vector<double>{11, 12, 31, 32}));
    ASSERT_EQ(boxes.size(), 1u) << "told once per file";

    // Held again at another start of the chart: the next load that reads the file writes
    // what waited for it.
    const std::string before = BytesOnDisk(path);
    Fail(EACCES, true, false);
    {
        DrawToolOverlay overlay(&chart);
        overlay.SetToolDirectory(folder);
        overlay.LoadToolsBehind();
        ASSERT_TRUE(answered(overlay));
        overlay.AddTool(Segment(33));
        overlay.SaveTools();
        ASSERT_TRUE(answered(overlay));
        chart.period = 2;
        overlay.LoadToolsBehind();  // the chart shows another period; its file waits
        ASSERT_TRUE(answered(overlay));
        chart.period = 1;
    }
    Settle();
    EXPECT_EQ(BytesOnDisk(path), before);
    DiskAnswersAgain();
    {
        DrawToolOverlay overlay(&chart);
        overlay.SetToolDirectory(folder);
        overlay.LoadToolsBehind();
        ASSERT_TRUE(answered(overlay));
        EXPECT_EQ(overlay.Tools().size(), 5u);
    }
    Settle();
    EXPECT_EQ(TopsOnDisk(path), (std::vector<double>{11, 12, 31, 32, 33}));
}

// A chart that read its file and saves while another chart's load holds it writes nothing;
// its drawings, the file's own among them, take the file's place once a load reads it,
// neither lost nor doubled.
TEST_F(ToolFileHeld, ASaveRefusedWhileAnotherChartHoldsTheFileTakesItsPlaceOnceItReads) {
    DrawToolOverlay first(&chart);
    first.SetToolDirectory(folder);
    ASSERT_TRUE(first.LoadTools());
    ASSERT_EQ(first.Tools().size(), 2u);
    Fail(EIO, true, true);
    {
        DrawToolOverlay second(&chart);
        second.SetToolDirectory(folder);
        EXPECT_FALSE(second.LoadTools());
    }
    first.AddTool(Segment(41));
    EXPECT_FALSE(first.SaveTools()) << "not written while the file is held";
    Settle();
    EXPECT_EQ(BytesOnDisk(path), mine);
    DiskAnswersAgain();
    DrawToolOverlay third(&chart);
    third.SetToolDirectory(folder);
    ASSERT_TRUE(third.LoadTools());
    ASSERT_EQ(third.Tools().size(), 3u);
    Settle();
    EXPECT_EQ(TopsOnDisk(path), (std::vector<double>{11, 12, 41}));
}

// Something else than a file where a chart's drawing file should be (a pipe, a folder, a link
// to a pipe) is moved aside, as before, and the user is told so, once, as of a held file: why
// it could not be read and where it went. (It went aside without a word, and the chart showed
// no drawings with nothing to say why.) The next drawing is written to a new file.
TEST_F(ToolFileHeld, SomethingNotAFileInItsPlaceIsMovedAsideAndTold) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;  // puts it where the file was
        bool behind;                                   // loaded on the store worker
        std::function<std::string(const std::string&)> reason;
    };
    const auto pipeReason = [](const std::string&) { return FileErrorReason(kNotAFileError, FileAccess::Read); };
    const auto makePipe = [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); };
    const Case cases[] = {
        {"a pipe", makePipe, false, pipeReason},
        {"a pipe, loaded behind", makePipe, true, pipeReason},
        {"a folder", [](const std::string& at) { fs::create_directory(at); }, false,
         [](const std::string&) { return FileErrorReason(EISDIR, FileAccess::Read); }},
        {"a link to a pipe",
         [](const std::string& at) {
             ASSERT_EQ(::mkfifo((at + ".fifo").c_str(), 0600), 0);
             fs::create_symlink(at + ".fifo", at);
         },
         true, [](const std::string& at) { return LinkErrorReason(at + ".fifo", kNotAFileError); }},
    };
    int16_t period = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsePeriod(period++);  // a file of its own: each is told once
        fs::remove(path);
        c.make(path);
        boxes.clear();
        {
            DrawToolOverlay overlay(&chart);
            overlay.SetToolDirectory(folder);
            if (c.behind)
                overlay.LoadToolsBehind();
            else
                EXPECT_FALSE(overlay.LoadTools());
            Settle();
            EXPECT_TRUE(overlay.Tools().empty());
            const std::vector<std::string> aside = SetAsideCopies(path);
            ASSERT_EQ(aside.size(), 1u);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find("画线文件无法读取：\n" + path + "\n原因：" + c.reason(path) + "\n"),
                      std::string::npos)
                << boxes[0];
            EXPECT_NE(boxes[0].find("另存为：\n" + aside[0] + "\n"), std::string::npos) << boxes[0];

            // The user draws: a new file takes the place, and nothing more is said.
            overlay.AddTool(Segment(21));
            overlay.SaveTools();
            Settle();
            EXPECT_EQ(TopsOnDisk(path), (std::vector<double>{21}));
            overlay.LoadTools();
            Settle();
            EXPECT_EQ(boxes.size(), 1u);
        }
        Settle();
    }
}
