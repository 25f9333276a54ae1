/*
 * Shares one log directory guarded by its own mutex, builds file paths from it, and checks the
 * "log.dat" marker afresh on every WriteLog. CMyLog guards one FILE* and its backlog with m_mutex.
 * Lines are either written and flushed at once or held in m_backlog until FlushBacklog. The
 * destructor flushes the backlog before closing the file. GetAppLog hands out the one process-wide
 * instance.
 */
#include "foundation/MyLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <exception>

namespace {

std::mutex g_dirMutex;
std::string g_dir;

}  // namespace

void SetLogDirectory(const std::string& dir) {
    std::lock_guard lock(g_dirMutex);
    g_dir = dir;
}

std::string GetLogDirectory() {
    std::lock_guard lock(g_dirMutex);
    return g_dir;
}

std::string LogFilePath(const std::string& name) {
    std::string dir = GetLogDirectory();
    if (dir.empty()) return name;
    // "logs" and "logs/" both give "logs/log.dat".
    if (dir.back() != '/') dir += '/';
    return dir + name;
}

bool IsLogEnabled() {
    // The descriptor is closed at once: all that counts is that the marker opens for reading and
    // writing, so a read-only marker leaves logging off.
    int fd = ::open(LogFilePath("log.dat").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

CMyLog::~CMyLog() {
    // Must come before Close: FlushBacklog writes nothing once the file is closed.
    FlushBacklog();
    Close();
}

void CMyLog::Open(const std::string& path) {
    std::lock_guard lock(m_mutex);
    // A second Open while a file is open is ignored, even for another path.
    if (m_file) return;
    // Opened without waiting: a pipe of that name with no reader would hold the start for
    // ever. Only a plain file is written; anything else leaves the log closed.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat st {};
    // The F_SETFL call clears O_NONBLOCK while keeping O_APPEND, so later writes block as usual.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND) != 0) {
        ::close(fd);
        return;
    }
    // On success the FILE owns fd and Close releases it; on failure fd is closed here.
    m_file = ::fdopen(fd, "ab");
    if (!m_file) ::close(fd);
}

int CMyLog::WriteLog(const char* format, ...) {
    if (!IsLogEnabled()) return 0;
    // 260 bytes hold 259 characters and the terminating NUL.
    char line[260];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) line[0] = '\0';
    size_t length = std::strlen(line);
    // n is the length the whole text needed, so 260 or more means it was cut.
    if (n >= static_cast<int>(sizeof line)) {
        // Cut before a character the limit split, so the line stays valid UTF-8.
        size_t start = length;
        while (start > 0 && (static_cast<unsigned char>(line[start - 1]) & 0xC0) == 0x80) --start;
        // Example: the text ends in lead 0xE4 and one continuation byte. start backs up over the
        // continuation byte, the lead needs 3 bytes but has 2, and both are dropped.
        if (start > 0 && static_cast<unsigned char>(line[start - 1]) >= 0xC0) {
            const auto lead = static_cast<unsigned char>(line[start - 1]);
            const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (length - (start - 1) < need) length = start - 1;
        }
    }
    AppendLine(std::string(line, length), true);
    return 1;
}

void CMyLog::AppendLine(const std::string& text, bool immediate) {
    std::lock_guard lock(m_mutex);
    if (!m_file) return;
    // CR LF is added here, so backlog entries already carry it.
    std::string line = text + "\r\n";
    if (!immediate) {
        m_backlog.push_back(std::move(line));
        return;
    }
    std::fwrite(line.data(), 1, line.size(), m_file);
    std::fflush(m_file);
}

void CMyLog::FlushBacklog() {
    std::lock_guard lock(m_mutex);
    // While the file is closed, the backlog is kept rather than cleared.
    if (!m_file) return;
    for (const std::string& line : m_backlog) std::fwrite(line.data(), 1, line.size(), m_file);
    m_backlog.clear();
    std::fflush(m_file);
}

void CMyLog::Close() {
    std::lock_guard lock(m_mutex);
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool CMyLog::IsOpen() {
    std::lock_guard lock(m_mutex);
    return m_file != nullptr;
}

CMyLog& GetAppLog() {
    // Built on the first call, with the language making that first construction thread-safe, and
    // destroyed at exit, where its destructor flushes and closes.
    static CMyLog log;
    return log;
}

std::string CaughtExceptionText() {
    try {
        // Rethrowing is how the active exception's type is examined; with no exception being
        // handled, throw; calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        // Not a std::exception: nothing to say but that it was one; the caller logs this.
        return "unknown exception";
    }
}

void LogCaughtException(const std::string& where) {
    const std::string what = CaughtExceptionText();
    GetAppLog().WriteLog("%s: %s", where.c_str(), what.c_str());
}
