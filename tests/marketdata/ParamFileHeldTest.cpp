// A security's indicator parameter file (".par") or line settings file (".exp") that cannot
// be read for anything but what it holds (a permission refused, a disk pulled out, a disk
// that does not answer) is held: nothing is set aside, and the change the run makes is not
// written over it but waits, to go in with the file's own records once the file reads. A
// damaged file is kept aside as before. (A file that could not be read was taken as empty,
// and the next save wrote the run's records over the user's.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ReadFault.h"
#include "common/ScratchDir.h"
#include "foundation/AtomicFile.h"
#include "marketdata/SecurityIndParam.h"

namespace fs = std::filesystem;

namespace {

// One of the two files: how the user's record is written, how the run changes the set,
// and how a set is asked for its records.
struct Half {
    const char* name;
    std::string (SecurityIndParam::*path)() const;
    std::string mine;  // the user's file: one record, "M1"
    std::function<void(SecurityIndParam&)> acquire, release, change;  // change: adds "M2"
    std::function<std::vector<std::string>(const SecurityIndParam&)> keys;
};

std::vector<Half> Halves() {
    return {
        {"parameters (.par)", &SecurityIndParam::ParamFilePath,
         "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<IndPar>"
         "<Parv version=\"0\" Class=\"0\" Ind=\"MA\" Param=\"M1\" DataType=\"4\" pe=\"1\" fParam=\"7\"/></IndPar>\n",
         [](SecurityIndParam& s) { s.AcquireParams(); }, [](SecurityIndParam& s) { s.ReleaseParams(); },
         [](SecurityIndParam& s) {
             CParamValue v;
             v.m_strInd = "MA";
             v.m_strParam = "M2";
             v.m_fParam = 9;
             s.SetParamValue(v);
         },
         [](const SecurityIndParam& s) {
             std::vector<std::string> keys;
             for (const CParamValue& v : s.m_aParams) keys.push_back(v.m_strParam);
             return keys;
         }},
        {"line settings (.exp)", &SecurityIndParam::ExpFilePath,
         "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<IndExpPar>"
         "<ExpPar version=\"0\" Class=\"0\" Ind=\"MA\" SearchName=\"M1\" Thick=\"2\" Color=\"255\" SelfThick=\"1\" "
         "SelfColor=\"1\"/></IndExpPar>\n",
         [](SecurityIndParam& s) { s.AcquireExps(); }, [](SecurityIndParam& s) { s.ReleaseExps(); },
         [](SecurityIndParam& s) {
             CExpParam e;
             e.m_strInd = "MA";
             e.m_strSearchName = "M2";
             e.m_nThick = 3;
             s.SetExpParam(e);
         },
         [](const SecurityIndParam& s) {
             std::vector<std::string> keys;
             for (const CExpParam& e : s.m_aExps) keys.push_back(e.m_strSearchName);
             return keys;
         }},
    };
}

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

TEST(ParamFileHeld, AFileThatCannotBeReadIsHeldAndNeverWrittenOverADamagedOneGoesAside) {
    struct Restore {
        ~Restore() { SecurityIndParam::s_strProgramDir.clear(); }
    } restore;
    const std::string damaged = "<?xml version=\"1.0\"?>\n<IndPar><Parv Ind=\"MA\"";
    for (const Half& half : Halves()) {
        for (const ReadErrorCase& c : kReadErrorCases) {
            SCOPED_TRACE(c.kind);
            SCOPED_TRACE(half.name);
            ScratchDir dir;
            SecurityIndParam::s_strProgramDir = dir.Path().string() + "/";
            const CIndSecuCode code(1, "600000");
            const std::string path = (SecurityIndParam(code).*half.path)();
            const std::string before = c.error == 0 ? damaged : half.mine;
            WriteText(path, before);
            std::optional<ReadFault> fault;
            if (c.error) fault.emplace(path, c.error, c.lasting, c.whileReading);
            {
                SecurityIndParam set(code);
                half.acquire(set);
                const std::vector<std::string> read =
                    c.outcome == ReadOutcome::Loaded ? std::vector<std::string>{"M1"} : std::vector<std::string>{};
                EXPECT_EQ(half.keys(set), read);
                half.change(set);
                half.release(set);  // the last user lets go of a changed set
                const std::vector<std::string> aside = SetAsideCopies(path);
                if (c.outcome == ReadOutcome::Held) {
                    EXPECT_TRUE(aside.empty());
                    EXPECT_EQ(BytesOnDisk(path), before) << "nothing written over the user's file";
                    // Again, while it still cannot be read.
                    half.acquire(set);
                    half.release(set);
                    EXPECT_EQ(BytesOnDisk(path), before);
                    // The disk answers again: the next use reads the file, and the run's
                    // change goes in with the user's record.
                    fault.reset();
                    half.acquire(set);
                    EXPECT_EQ(half.keys(set), (std::vector<std::string>{"M1", "M2"}));
                    half.release(set);
                } else if (c.outcome == ReadOutcome::SetAside) {
                    ASSERT_EQ(aside.size(), 1u);
                    EXPECT_EQ(BytesOnDisk(aside[0]), damaged);
                } else {
                    EXPECT_TRUE(aside.empty());
                }
            }
            fault.reset();
            SecurityIndParam back(code);
            half.acquire(back);
            const std::vector<std::string> kept =
                c.outcome == ReadOutcome::SetAside ? std::vector<std::string>{"M2"} : std::vector<std::string>{"M1", "M2"};
            EXPECT_EQ(half.keys(back), kept);
            half.release(back);
        }
    }
}

// A change of the run that waits for a held file is told and kept: the user hears once of
// each file (which records are not in use, and that the change waits), the file is listed for
// the exit's question while a save cannot reach it, and the save that can (the exit's, or
// its 重试 once the disk answers) writes the change with the file's own records. (The change
// was dropped when its set ended, with a log line the user never saw.)
TEST(ParamFileHeld, AChangeThatWaitsForAHeldFileIsToldAndKeptUntilASaveReachesIt) {
    struct Restore {
        ~Restore() {
            SecurityIndParam::s_strProgramDir.clear();
            SecurityIndParam::SetHeldFileHandler(nullptr);
        }
    } restore;
    for (const Half& half : Halves()) {
        SCOPED_TRACE(half.name);
        const bool params = half.path == &SecurityIndParam::ParamFilePath;
        ScratchDir dir;
        SecurityIndParam::s_strProgramDir = dir.Path().string() + "/";
        const CIndSecuCode code(1, "600000");
        const std::string path = (SecurityIndParam(code).*half.path)();
        WriteText(path, half.mine);
        std::vector<std::string> told;
        SecurityIndParam::SetHeldFileHandler([&told](const std::string& message) { told.push_back(message); });
        std::optional<ReadFault> fault(std::in_place, path, EACCES, true, false);
        {
            SecurityIndParam set(code);
            half.acquire(set);
            half.change(set);
            half.release(set);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find(std::string(params ? "指标参数文件" : "指标线型设置文件") + "无法读取：\n" + path +
                                   "\n原因：" + FileErrorReason(EACCES, FileAccess::Read)),
                      std::string::npos)
                << told[0];
            EXPECT_NE(told[0].find("退出时会询问是否重试"), std::string::npos) << told[0];
            half.acquire(set);
            half.release(set);
            EXPECT_EQ(told.size(), 1u) << "told once";

            // A save that cannot reach the file keeps the change, and names the file.
            EXPECT_FALSE(SecurityIndParam::StoreWaiting());
            const std::vector<SecurityIndParam::WaitingFile> waiting = SecurityIndParam::WaitingFiles();
            ASSERT_EQ(waiting.size(), 1u);
            EXPECT_EQ(waiting[0].path, path);
            EXPECT_EQ(waiting[0].params, params);
            EXPECT_EQ(waiting[0].readError, EACCES);
            EXPECT_EQ(BytesOnDisk(path), half.mine);

            // The disk answers: the next save writes the change beside the user's record.
            fault.reset();
            EXPECT_TRUE(SecurityIndParam::StoreWaiting());
            EXPECT_TRUE(SecurityIndParam::WaitingFiles().empty());
        }
        SecurityIndParam back(code);
        half.acquire(back);
        EXPECT_EQ(half.keys(back), (std::vector<std::string>{"M1", "M2"}));
        half.release(back);
    }
}
