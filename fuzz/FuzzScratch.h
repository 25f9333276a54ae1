#pragma once
// A folder of the fuzz program's own (named by process id, so that several programs can run
// at once) for readers that take a file name. Emptied before each input: readers keep
// damaged files aside under new names, which would otherwise pile up over millions of
// inputs. Removed when the program ends by exit(); libFuzzer mostly ends its programs
// without running exit handlers, so each program also removes the folders of programs
// that are gone.

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class FuzzScratch {
public:
    // Never destroyed: the exit handler that removes the folder runs after the destructors
    // of statics made before it was registered, and would read a destroyed one.
    static FuzzScratch& Get() {
        static FuzzScratch* scratch = new FuzzScratch;
        return *scratch;
    }

    const std::filesystem::path& Dir() const { return m_dir; }
    std::string File(const std::string& name) const { return (m_dir / name).string(); }

    // Empties the folder.
    void Clear() {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }

    // Empties the folder and writes `name` with the bytes; returns its full name.
    std::string Write(const std::string& name, const void* data, size_t size) {
        Clear();
        return Put(name, data, size);
    }
    // Writes `name` beside what is there.
    std::string Put(const std::string& name, const void* data, size_t size) {
        const std::string path = File(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::abort();
        }
        return path;
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    FuzzScratch()
        : m_dir(std::filesystem::temp_directory_path() /
                ("tarrow-fuzz-" + std::to_string(::getpid()))) {
        RemoveFoldersOfEndedPrograms();
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Get().m_dir, ec);
        });
    }

    static void RemoveFoldersOfEndedPrograms() {
        std::error_code ec;
        const std::string prefix = "tarrow-fuzz-";
        for (const auto& entry :
             std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
            const std::string name = entry.path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string digits = name.substr(prefix.size());
            if (digits.empty() || digits.size() > 9 ||
                digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            if (::kill(pid_t(std::stol(digits)), 0) == 0 || errno != ESRCH) continue;
            std::filesystem::remove_all(entry.path(), ec);
        }
    }

    std::filesystem::path m_dir;
};
