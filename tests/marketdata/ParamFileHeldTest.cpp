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
