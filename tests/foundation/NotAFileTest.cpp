// A pipe, a socket or a device named like a home file, or one a link leads to, is no file of
// the user's: it is never waited for (a pipe without a writer held the start for ever) nor
// opened where that can be told first, reads as kNotAFileError, and a loader that writes
// its file back sets it aside as it does a folder, never holds it for a later read.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/PipeUnblocker.h"
#include "common/ScratchDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/XmlFile.h"

namespace fs = std::filesystem;

namespace {

// A listening socket bound at `path`; -1 when none can be made.
int BindSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TEST(NotAFile, APipeASocketOrALinkToOneIsNeverWaitedForAndReadsAsNoFile) {
    ScratchDir dir;
    const std::string pipe = dir.File("appconfig.xml"), socket = dir.File("s.xml"), link = dir.File("Sys.xml");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int bound = BindSocket(socket);
    ASSERT_GE(bound, 0);
    fs::create_symlink("appconfig.xml", link);
    PipeUnblocker unblock(pipe);
    for (const std::string& path : {pipe, socket, link}) {
        SCOPED_TRACE(path);
        std::string bytes = "stale";
        int errorCode = 0;
        EXPECT_FALSE(ReadWholeFile(path, bytes, nullptr, &errorCode));
        EXPECT_EQ(errorCode, kNotAFileError);
        EXPECT_TRUE(bytes.empty());
        EXPECT_FALSE(MayBeGoodFile(path, XmlLoadResult::Unreadable, errorCode)) << "not held for a later read";
    }
    EXPECT_EQ(FileErrorReason(kNotAFileError, FileAccess::Read), "同名的不是普通文件（是管道、设备或套接字）");
    EXPECT_EQ(LinkErrorReason(pipe, kNotAFileError), "链接指向的不是普通文件：" + pipe);
    ::close(bound);
}

TEST(NotAFile, ALoaderThatWritesBackSetsAPipeAsideAsItDoesAFolder) {
    ScratchDir dir;
    const std::string path = dir.File("HostInfo.xml");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    PipeUnblocker unblock(path);
    tinyxml2::XMLDocument doc;
    const XmlLoadReport report = LoadXmlFileToRewrite(doc, path);
    EXPECT_EQ(report.result, XmlLoadResult::Unreadable);
    EXPECT_EQ(report.readError, kNotAFileError);
    EXPECT_FALSE(report.held);
    ASSERT_FALSE(report.aside.empty());
    struct stat st {};
    ASSERT_EQ(::lstat(report.aside.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe itself went aside";
    EXPECT_FALSE(SomethingAt(path));

    // One that comes back at the name is not taken by a read again either.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    int readError = 0;
    EXPECT_EQ(ReadHeldFileAgain(doc, path, readError), HeldFileAgain::NotTaken);
    EXPECT_EQ(readError, kNotAFileError);
}
