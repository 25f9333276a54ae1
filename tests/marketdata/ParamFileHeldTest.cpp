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
#include <string>
#include <utility>
#include <vector>

#include "common/ScratchDir.h"
#include "foundation/AtomicFile.h"
#include "marketdata/SecurityIndParam.h"

namespace fs = std::filesystem;

namespace {

// The bytes at `path` as the disk has them, past the failures the test makes.
std::string OnDisk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> AsideOf(const std::string& path) {
    std::vector<std::string> aside;
    const fs::path file(path);
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (e.path().filename().string().rfind(file.filename().string() + ".bad-", 0) == 0)
            aside.push_back(e.path().string());
    return aside;
}

std::string s_file;
int s_error = 0;
bool s_lasting = false;
int Refuse(const std::string& path) {
    if (s_error == 0 || path != s_file) return 0;
    return s_lasting ? s_error : std::exchange(s_error, 0);
}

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
    enum class Outcome { Loaded, Held, SetAside };
    const struct Case {
        const char* kind;
        int error;  // 0: the file is damaged
        bool lasting;
        bool whileReading;
        Outcome outcome;
    } cases[] = {
        {"an I/O error, once", EIO, false, true, Outcome::Loaded},
        {"no permission to read", EACCES, true, false, Outcome::Held},
        {"a device gone (ENODEV)", ENODEV, true, false, Outcome::Held},
        {"a device gone while reading (ENXIO)", ENXIO, true, true, Outcome::Held},
        {"an I/O error, lasting", EIO, true, true, Outcome::Held},
        {"a damaged file", 0, false, false, Outcome::SetAside},
    };
    struct Restore {
        ~Restore() {
            atomic_file_testing::SetReadFailureHook(nullptr);
            atomic_file_testing::SetReadBytesFailureHook(nullptr);
            SecurityIndParam::s_strProgramDir.clear();
            s_error = 0;
        }
    } restore;
    const std::string damaged = "<?xml version=\"1.0\"?>\n<IndPar><Parv Ind=\"MA\"";
    for (const Half& half : Halves()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.kind);
            SCOPED_TRACE(half.name);
            ScratchDir dir;
            SecurityIndParam::s_strProgramDir = dir.Path().string() + "/";
            const CIndSecuCode code(1, "600000");
            const std::string path = (SecurityIndParam(code).*half.path)();
            const std::string before = c.error == 0 ? damaged : half.mine;
            WriteText(path, before);
            s_file = path;
            s_error = c.error;
            s_lasting = c.lasting;
            atomic_file_testing::SetReadFailureHook(c.error && !c.whileReading ? Refuse : nullptr);
            atomic_file_testing::SetReadBytesFailureHook(c.error && c.whileReading ? Refuse : nullptr);
            {
                SecurityIndParam set(code);
                half.acquire(set);
                const std::vector<std::string> read =
                    c.outcome == Outcome::Loaded ? std::vector<std::string>{"M1"} : std::vector<std::string>{};
                EXPECT_EQ(half.keys(set), read);
                half.change(set);
                half.release(set);  // the last user lets go of a changed set
                const std::vector<std::string> aside = AsideOf(path);
                if (c.outcome == Outcome::Held) {
                    EXPECT_TRUE(aside.empty());
                    EXPECT_EQ(OnDisk(path), before) << "nothing written over the user's file";
                    // Again, while it still cannot be read.
                    half.acquire(set);
                    half.release(set);
                    EXPECT_EQ(OnDisk(path), before);
                    // The disk answers again: the next use reads the file, and the run's
                    // change goes in with the user's record.
                    atomic_file_testing::SetReadFailureHook(nullptr);
                    atomic_file_testing::SetReadBytesFailureHook(nullptr);
                    half.acquire(set);
                    EXPECT_EQ(half.keys(set), (std::vector<std::string>{"M1", "M2"}));
                    half.release(set);
                } else if (c.outcome == Outcome::SetAside) {
                    ASSERT_EQ(aside.size(), 1u);
                    EXPECT_EQ(OnDisk(aside[0]), damaged);
                } else {
                    EXPECT_TRUE(aside.empty());
                }
            }
            atomic_file_testing::SetReadFailureHook(nullptr);
            atomic_file_testing::SetReadBytesFailureHook(nullptr);
            SecurityIndParam back(code);
            half.acquire(back);
            const std::vector<std::string> kept =
                c.outcome == Outcome::SetAside ? std::vector<std::string>{"M2"} : std::vector<std::string>{"M1", "M2"};
            EXPECT_EQ(half.keys(back), kept);
            half.release(back);
        }
    }
}
