#pragma once
// Reads of one file that fail as the system refuses them (a permission, a disk pulled out, a
// disk that does not answer), through the read hooks of foundation/AtomicFile.h; and what a
// test of a file that could not be read looks at afterwards.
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
