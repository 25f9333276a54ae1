// A block store whose reads fail (a disk gone or not answering) is not a damaged store: it
// is never set aside, nothing of it is mended or written over on what could not be read,
// and the run does without it. A passing error is tried again. Only a file that is no store
// of this kind is set aside. (A failed read of the index set the user's store aside and
// started an empty one; one during the walk after the open cut the chains it could not read.)
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "common/OpenWatch.h"
#include "common/ScratchDir.h"
#include "marketdata/DataFile.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<CDayItem> Bars(int64_t from, int n) {
    std::vector<CDayItem> v;
    for (int i = 0; i < n; ++i) {
        CDayItem b;
        b.m_nTime = from + i;
        b.m_nOpen = b.m_nHigh = b.m_nLow = b.m_nClose = int32_t(i + 1);
        v.push_back(b);
    }
    return v;
}

std::vector<std::string> SetAside(const ScratchDir& dir) {
    std::vector<std::string> aside;
    for (const auto& e : fs::directory_iterator(dir.Path()))
        if (e.path().filename().string().find(".bad-") != std::string::npos) aside.push_back(e.path().string());
    return aside;
}

// The reads of every store from the `s_from`th on fail with s_error, every time or once.
int s_error = 0;
int s_from = 0;
bool s_lasting = false;
int s_reads = 0;
int Fault() {
    if (s_error == 0 || s_reads++ < s_from) return 0;
    return s_lasting ? s_error : std::exchange(s_error, 0);
}

}  // namespace

TEST(StoreReadError, AStoreThatCannotBeReadIsNeverSetAsideNorMendedOnlyADamagedOneIs) {
    enum class Outcome { Opened, DoneWithout, SetAside };
    const struct Case {
        const char* kind;
        int error;       // 0: no read fails
        int from;        // the read that fails first (0, 1: the index; 2 on: the walk's)
        bool lasting;
        bool cutShort;   // the file is cut inside its header
        Outcome outcome;
    } cases[] = {
        {"an I/O error once, reading the index", EIO, 0, false, false, Outcome::Opened},
        {"an I/O error reading the counters", EIO, 0, true, false, Outcome::DoneWithout},
        {"a device gone reading the entries (ENODEV)", ENODEV, 1, true, false, Outcome::DoneWithout},
        {"a device gone in the walk (ENXIO)", ENXIO, 2, true, false, Outcome::DoneWithout},
        {"an I/O error in the walk", EIO, 3, true, false, Outcome::DoneWithout},
        {"no permission to read in the walk", EACCES, 2, true, false, Outcome::DoneWithout},
        {"a header cut short", 0, 0, false, true, Outcome::SetAside},
    };
    struct Restore {
        ~Restore() { data_file_testing::SetReadFault(nullptr); }
    } restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ScratchDir dir;
        const std::string path = dir.File("day.dat");
        {
            CDataFile store(32, 399, 12800);
            ASSERT_TRUE(store.Open(path));
            ASSERT_TRUE(store.AppendItems(900, 1, "600000", Bars(20000101, 900).data()));
            ASSERT_TRUE(store.AppendItems(500, 2, "000001", Bars(20100101, 500).data()));
        }
        if (c.cutShort) fs::resize_file(path, 40);
        const std::string before = Bytes(path);
        s_error = c.error;
        s_from = c.from;
        s_lasting = c.lasting;
        s_reads = 0;
        data_file_testing::SetReadFault(Fault);
        {
            CDataFile store(32, 399, 12800);
            const bool opened = store.Open(path);
            std::vector<CDayItem> bars;
            const uint32_t read = opened ? store.ReadDayItems(1, "600000", bars) : 0;
            switch (c.outcome) {
                case Outcome::Opened:
                    EXPECT_TRUE(opened);
                    EXPECT_EQ(read, 900u);
                    EXPECT_TRUE(store.IsOpen());
                    break;
                case Outcome::DoneWithout:
                    // Whether the open or the walk met the error: no records, nothing stored.
                    EXPECT_EQ(read, 0u);
                    EXPECT_FALSE(store.IsOpen());
                    EXPECT_FALSE(store.AppendItems(1, 1, "600000", Bars(20300101, 1).data()));
                    EXPECT_TRUE(store.GetKeptAsidePath().empty());
                    break;
                case Outcome::SetAside:
                    EXPECT_TRUE(opened);
                    EXPECT_FALSE(store.GetKeptAsidePath().empty());
                    break;
            }
        }
        data_file_testing::SetReadFault(nullptr);
        const std::vector<std::string> aside = SetAside(dir);
        if (c.outcome == Outcome::SetAside) {
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(Bytes(aside[0]), before);
            continue;
        }
        EXPECT_TRUE(aside.empty());
        EXPECT_EQ(Bytes(path), before) << "the store is left as it was";
        // Read again once the disk answers: every bar is there.
        CDataFile again(32, 399, 12800);
        ASSERT_TRUE(again.Open(path));
        std::vector<CDayItem> bars;
        EXPECT_EQ(again.ReadDayItems(1, "600000", bars), 900u);
        EXPECT_EQ(again.ReadDayItems(2, "000001", bars), 500u);
        EXPECT_EQ(again.GetRepairsAtOpen(), 0u);
    }
}

// A pipe, a socket or a folder named like a block store is no store: it is looked at before
// anything opens it (a device may act on an open, a pipe waits for its other end), never
// opened, set aside nor replaced, and the run does without the store. (It was opened first,
// and only then found to be no file.)
TEST(StoreReadError, ANameThatIsNoFileIsNeverOpened) {
    enum class Kind { Pipe, Socket, Folder };
    const struct Case {
        const char* kind;
        Kind is;
    } cases[] = {{"a pipe", Kind::Pipe}, {"a socket", Kind::Socket}, {"a folder", Kind::Folder}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ScratchDir dir;
        const std::string path = dir.File("day.dat");
        int listener = -1;
        switch (c.is) {
            case Kind::Pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
            case Kind::Socket: {
                listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
                ASSERT_GE(listener, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                ASSERT_LT(path.size(), sizeof addr.sun_path);
                std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
                ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
                break;
            }
            case Kind::Folder: fs::create_directory(path); break;
        }
        OpenWatch watch(path);
        ASSERT_TRUE(watch.Watching());
        {
            CDataFile store(32, 399, 12800);
            EXPECT_FALSE(store.Open(path));
            EXPECT_FALSE(store.IsOpen());
            EXPECT_TRUE(store.GetKeptAsidePath().empty());
        }
        EXPECT_FALSE(watch.Opened()) << "looked at, never opened";
        EXPECT_TRUE(SetAside(dir).empty());
        const fs::file_status st = fs::symlink_status(path);
        EXPECT_EQ(st.type(), c.is == Kind::Pipe     ? fs::file_type::fifo
                             : c.is == Kind::Socket ? fs::file_type::socket
                                                    : fs::file_type::directory);
        if (listener >= 0) ::close(listener);
    }
}
