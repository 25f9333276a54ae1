#pragma once
// Reads of one file that fail as the system refuses them (a permission, a disk pulled out, a
// disk that does not answer), through the read hooks of foundation/AtomicFile.h; and what a
// test of a file that could not be read looks at afterwards.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "foundation/AtomicFile.h"

// While it lives, the reads of `path` fail with `error`: at the open, or `whileReading` as
// the file's bytes are read; `lasting` every time, else once (a passing error). One at a time.
class ReadFault {
public:
    ReadFault(std::string path, int error, bool lasting, bool whileReading) {
        File() = std::move(path);
        Error() = error;
        Lasting() = lasting;
        if (whileReading)
            atomic_file_testing::SetReadBytesFailureHook(Refuse);
        else
            atomic_file_testing::SetReadFailureHook(Refuse);
    }
    ~ReadFault() {
        atomic_file_testing::SetReadFailureHook(nullptr);
        atomic_file_testing::SetReadBytesFailureHook(nullptr);
        Error() = 0;
    }
    ReadFault(const ReadFault&) = delete;
    ReadFault& operator=(const ReadFault&) = delete;

private:
    static std::string& File() {
        static std::string file;
        return file;
    }
    static int& Error() {
        static int error = 0;
        return error;
    }
    static bool& Lasting() {
        static bool lasting = false;
        return lasting;
    }
    static int Refuse(const std::string& path) {
        if (Error() == 0 || path != File()) return 0;
        return Lasting() ? Error() : std::exchange(Error(), 0);
    }
};

// What a loader of a home file makes of a file whose read fails: it loads after all (a
// passing error tried again), it is held (it may be a good file that cannot be read now), or
// it is set aside (what it holds is no file of the program's).
enum class ReadOutcome { Loaded, Held, SetAside };
struct ReadErrorCase {
    const char* kind;
    int error;  // 0: the file reads but is damaged
    bool lasting;
    bool whileReading;
    ReadOutcome outcome;
};
// The reads every file the program rewrites is tried with: an error once, those that last (a
// permission refused, a device gone at the open or while reading, an I/O error), and a
// damaged file.
inline constexpr ReadErrorCase kReadErrorCases[] = {
    {"an I/O error, once", EIO, false, true, ReadOutcome::Loaded},
    {"no permission to read", EACCES, true, false, ReadOutcome::Held},
    {"a device gone (ENODEV)", ENODEV, true, false, ReadOutcome::Held},
    {"a device gone while reading (ENXIO)", ENXIO, true, true, ReadOutcome::Held},
    {"an I/O error, lasting", EIO, true, true, ReadOutcome::Held},
    {"a damaged file", 0, false, false, ReadOutcome::SetAside},
};

// The copies of `path` a loader set aside beside it ("<name>.bad-…").
inline std::vector<std::string> SetAsideCopies(const std::string& path) {
    std::vector<std::string> aside;
    const std::filesystem::path file(path);
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
        if (e.path().filename().string().rfind(file.filename().string() + ".bad-", 0) == 0)
            aside.push_back(e.path().string());
    return aside;
}

// The bytes at `path` as the disk has them, past the failures a test makes.
inline std::string BytesOnDisk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
