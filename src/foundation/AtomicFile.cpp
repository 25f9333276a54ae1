#include "foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

#include "foundation/MyLog.h"

namespace fs = std::filesystem;

namespace {

void SetError(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error) *error = what + " '" + path + "': " + std::strerror(err);
}

// Writes the pieces in order, many per call.
bool WriteAllParts(int fd, std::span<const std::string_view> parts) {
    constexpr size_t kBatch = 256;  // well below any system's IOV_MAX
    iovec iov[kBatch];
    size_t next = 0;    // the first piece not yet handed over whole
    size_t offset = 0;  // bytes of it already written
    while (next < parts.size()) {
        size_t count = 0;
        for (size_t i = next; i < parts.size() && count < kBatch; ++i) {
            const std::string_view part = i == next ? parts[i].substr(offset) : parts[i];
            if (part.empty()) continue;
            iov[count].iov_base = const_cast<char*>(part.data());
            iov[count].iov_len = part.size();
            ++count;
        }
        if (count == 0) return true;
        ssize_t n = ::writev(fd, iov, static_cast<int>(count));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {  // no progress: a full device reports ENOSPC, but never loop on it
            errno = EIO;
            return false;
        }
        size_t written = static_cast<size_t>(n);
        while (next < parts.size() && written >= parts[next].size() - offset) {
            written -= parts[next].size() - offset;
            offset = 0;
            ++next;
        }
        offset += written;
    }
    return true;
}

std::atomic<int> g_directorySyncs{0};

void SyncDirectory(const fs::path& dir) {
    ++g_directorySyncs;
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

thread_local CAtomicWriteBatch* t_batch = nullptr;

// Temporary files are ".<target name>.tmp-" and six characters of mkstemp's.
constexpr std::string_view kTempInfix = ".tmp-";
constexpr size_t kTempRandom = 6;

std::atomic<void (*)(const std::string&, bool)> g_tempHook{nullptr};
std::atomic<int (*)(const std::string&)> g_failureHook{nullptr};
std::atomic<int (*)(const std::string&)> g_readFailureHook{nullptr};
std::atomic<int (*)(const std::string&)> g_readBytesFailureHook{nullptr};

thread_local int t_lastWriteError = 0;

// The error a test makes this write fail with; 0 for none.
int InjectedFailure(const std::string& path) {
    auto hook = g_failureHook.load();
    return hook ? hook(path) : 0;
}

void CallTempHook(const std::string& temp, bool locked) {
    if (auto hook = g_tempHook.load()) hook(temp, locked);
}

int LockWaiting(int fd) {
    int r;
    do r = ::flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    return r;
}

// A new temporary file from `tmpl`, held under an exclusive lock until its descriptor is
// closed: the start-up clean-up removes only temporary files nobody holds. Between the
// creation and the lock a clean-up may take the file away; it is then made anew. -1 (and
// errno) on failure.
int CreateLockedTemp(const std::string& tmpl, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = tmpl;
        int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        CallTempHook(path, false);
        struct stat st {};
        if (LockWaiting(fd) != 0 || ::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            ::unlink(path.c_str());
            errno = err;
            return -1;
        }
        if (st.st_nlink > 0) {
            CallTempHook(path, true);
            return fd;
        }
        ::close(fd);  // removed before we held it
    }
    errno = EAGAIN;
    return -1;
}

bool IsTempName(std::string_view name) {
    const size_t at = name.rfind(kTempInfix);
    if (name.size() < 2 || name[0] != '.' || at == std::string_view::npos || at < 2 ||
        name.size() - at - kTempInfix.size() != kTempRandom)
        return false;
    for (char c : name.substr(at + kTempInfix.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

struct AtomicWriteBatchAccess {
    // The open batch of this thread takes the directory; without one it is flushed now.
    static void DeferOrSync(const std::string& dir) {
        CAtomicWriteBatch* batch = t_batch;
        if (!batch) {
            SyncDirectory(dir);
            return;
        }
        CAtomicWriteBatch::Folder folder{dir};
        struct stat st {};
        if (::stat(dir.empty() ? "." : dir.c_str(), &st) == 0) {
            folder.device = st.st_dev;
            folder.inode = st.st_ino;
        }
        std::lock_guard lock(batch->m_lock);
        for (const CAtomicWriteBatch::Folder& f : batch->m_dirs) {
            const bool same = (f.inode || folder.inode)
                                  ? f.device == folder.device && f.inode == folder.inode
                                  : f.path == folder.path;
            if (same) return;
        }
        batch->m_dirs.push_back(std::move(folder));
    }

    // Runs `task` with `batch` as the thread's batch; what it throws goes to `error`.
    static void RunWith(CAtomicWriteBatch* batch, const std::function<void()>& task,
                        std::exception_ptr& error) {
        CAtomicWriteBatch* previous = t_batch;
        t_batch = batch;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        t_batch = previous;
    }
};

CAtomicWriteBatch::CAtomicWriteBatch() : m_pOuter(t_batch) {
    t_batch = this;
}

CAtomicWriteBatch::~CAtomicWriteBatch() {
    t_batch = m_pOuter;  // an outer batch takes them over
    std::vector<Folder> dirs;
    {
        std::lock_guard lock(m_lock);
        dirs.swap(m_dirs);
    }
    for (const Folder& dir : dirs) AtomicWriteBatchAccess::DeferOrSync(dir.path);
}

void CAtomicWriteBatch::RunInParallel(const std::vector<std::function<void()>>& tasks) {
    // A few threads keep the disk's flushes overlapping; one per task only added its start
    // and its stack (more stacks than the C library keeps for reuse were mapped and
    // unmapped at every exit, each unmap stopping the other processors to flush their
    // address caches). Thread k runs task k, then each thread takes the next task no one
    // has taken until none is left, so up to kThreads tasks still run on threads of their own.
    constexpr size_t kThreads = 4;
    const size_t workers = std::min(tasks.size(), kThreads);
    std::vector<std::exception_ptr> errors(tasks.size());
    std::atomic<size_t> next{workers};
    auto work = [&](size_t first) {
        for (size_t i = first; i < tasks.size(); i = next.fetch_add(1))
            AtomicWriteBatchAccess::RunWith(this, tasks[i], errors[i]);
    };
    std::vector<std::thread> threads;
    threads.reserve(workers);
    // Starting a thread takes a while, and the first task (the biggest, by the callers'
    // habit) should not wait until all are started: a helper starts the others and works
    // beside them while this thread gets on with the first.
    auto startTheRest = [&] {
        for (size_t k = 2; k < workers; ++k) {
            try {
                threads.emplace_back(work, k);
            } catch (...) {
                LogCaughtException("atomic writes: no thread for a task, run in place");
                work(k);
            }
        }
        if (workers > 1) work(1);
        for (std::thread& t : threads) t.join();
    };
    std::thread helper;
    if (workers > 1) {
        try {
            helper = std::thread(startTheRest);
        } catch (...) {
            // The rest runs on this thread after the first task.
            LogCaughtException("atomic writes: no helper thread");
        }
    }
    if (workers > 0) work(0);
    if (helper.joinable())
        helper.join();
    else
        startTheRest();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

namespace {
// The process's umask, read without setting it: umask() only tells by changing it, and
// for that moment the files other threads make get the mask set in its place.
mode_t CurrentUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    return static_cast<mode_t>(mask & 0777);
}

// Where the new bytes of a file go. While they equal the start of the file they replace
// they are only compared with it; from the first difference on they go to a temporary file
// beside it, which first gets the equal start copied from the old file. A file that would
// be written as it stands is not replaced: it is flushed instead, so it is on the disk as
// surely as a new one would be, and the exit does not pay a write, a flush of new blocks
// and a rename for every file nothing changed.
class CReplacement {
public:
    // `mode`: the new file's permission bits, or kKeepFileMode for the old file's.
    CReplacement(const std::string& path, std::string tempTemplate, int mode)
        : m_strTemplate(std::move(tempTemplate)) {
        // A link or anything but a plain file is replaced as before, never compared.
        m_oldFd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (m_oldFd >= 0 && (::fstat(m_oldFd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(m_oldFd);
            m_oldFd = -1;
        }
        if (m_oldFd >= 0 || ::stat(path.c_str(), &st) == 0) {
            if (m_oldFd >= 0) m_oldSize = static_cast<uint64_t>(st.st_size);
            m_oldMode = m_mode = st.st_mode & 07777;
            m_oldOwner = st.st_uid;
            m_oldGroup = st.st_gid;
            m_bHadOld = true;
        } else {
            m_mode = 0666 & ~CurrentUmask();  // the usual 0644 less umask
        }
        if (mode != kKeepFileMode) m_mode = static_cast<mode_t>(mode) & 07777;
    }
    ~CReplacement() {
        if (m_oldFd >= 0) ::close(m_oldFd);
        if (m_tempFd >= 0) {
            ::unlink(m_strTemp.c_str());
            ::close(m_tempFd);
        }
    }
    CReplacement(const CReplacement&) = delete;
    CReplacement& operator=(const CReplacement&) = delete;

    // The new file's size, when it is known before its bytes: a file of another size is
    // not compared, only replaced.
    void WillHold(uint64_t size) {
        if (m_oldFd >= 0 && size != m_oldSize) CloseOld();
    }

    // 0, or the system's error number.
    int Put(std::span<const std::string_view> parts) {
        if (m_tempFd < 0) {
            // The pieces of this call are at hand: once one differs, the temporary file
            // gets the old file's equal start up to them, then all of them.
            const uint64_t before = m_matched;
            bool same = true;
            for (const std::string_view part : parts)
                if (!(same = Matches(part))) break;
            if (same) return 0;
            m_matched = before;
            if (const int err = StartTemp()) return err;
        }
        return WriteAllParts(m_tempFd, parts) ? 0 : (errno ? errno : EIO);
    }

    // After the last piece: whether the old file holds the new bytes as they are (it has
    // been flushed then); otherwise the temporary file holds them. 0 or an error number.
    int Finish(bool& unchanged) {
        unchanged = false;
        if (m_tempFd < 0 && m_oldFd >= 0 && m_matched == m_oldSize) {
            char probe;
            const ssize_t more = ::pread(m_oldFd, &probe, 1, static_cast<off_t>(m_matched));
            if (more == 0) {
                unchanged = true;
                // The bytes are there: only a mode asked for may still be to give it.
                if (m_mode != m_oldMode && ::fchmod(m_oldFd, m_mode) != 0) return errno;
                return ::fsync(m_oldFd) == 0 ? 0 : errno;
            }
        }
        return m_tempFd < 0 ? StartTemp() : 0;
    }

    bool TempFailed() const { return m_bTempFailed; }
    int TempFd() const { return m_tempFd; }
    const std::string& TempPath() const { return m_strTemp; }
    // The temporary file has its name now (or is gone): the descriptor is closed here.
    int CloseTemp() {
        const int r = ::close(m_tempFd);
        m_tempFd = -1;
        return r == 0 ? 0 : errno;
    }

private:
    // Whether `piece` equals the old file's next bytes (read a block at a time, whatever
    // the size of the pieces).
    bool Matches(std::string_view piece) {
        if (m_oldFd < 0) return piece.empty();
        while (!piece.empty()) {
            if (m_matched == m_blockEnd) {
                if (m_block.empty()) m_block.resize(kBlock);
                const ssize_t n =
                    ::pread(m_oldFd, m_block.data(), kBlock, static_cast<off_t>(m_matched));
                if (n <= 0) return false;  // the old file ends here (or cannot be read)
                m_blockStart = m_matched;
                m_blockEnd = m_matched + static_cast<uint64_t>(n);
            }
            const size_t n = std::min<size_t>(piece.size(), m_blockEnd - m_matched);
            if (std::memcmp(m_block.data() + (m_matched - m_blockStart), piece.data(), n) != 0)
                return false;
            m_matched += n;
            piece.remove_prefix(n);
        }
        return true;
    }

    void CloseOld() {
        ::close(m_oldFd);
        m_oldFd = -1;
    }

    // Makes the temporary file and copies the old file's equal start into it.
    int StartTemp() {
        m_tempFd = CreateLockedTemp(m_strTemplate, m_strTemp);
        if (m_tempFd < 0) {
            m_bTempFailed = true;
            return errno;
        }
        if (m_bHadOld && ::fchown(m_tempFd, m_oldOwner, m_oldGroup) != 0)
            (void)::fchown(m_tempFd, static_cast<uid_t>(-1), m_oldGroup);  // a group this user is in
        ::fchmod(m_tempFd, m_mode);  // after the owner: a change of owner may clear bits
        for (uint64_t copied = 0; copied < m_matched;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(m_matched - copied, kBlock));
            const ssize_t n = ::pread(m_oldFd, m_block.data(), want, static_cast<off_t>(copied));
            if (n <= 0) return n < 0 ? errno : EIO;
            const std::string_view piece(m_block.data(), static_cast<size_t>(n));
            if (!WriteAllParts(m_tempFd, std::span<const std::string_view>(&piece, 1)))
                return errno ? errno : EIO;
            copied += static_cast<uint64_t>(n);
        }
        if (m_oldFd >= 0) CloseOld();
        return 0;
    }

    static constexpr size_t kBlock = 64 * 1024;
    std::string m_strTemplate;
    std::string m_strTemp;
    int m_oldFd = -1;
    uint64_t m_oldSize = 0;
    uint64_t m_matched = 0;  // bytes at the start of the new file equal to the old one's
    uint64_t m_blockStart = 0, m_blockEnd = 0;  // the old file's bytes m_block holds
    mode_t m_mode = 0644;
    mode_t m_oldMode = 0;
    uid_t m_oldOwner = 0;
    gid_t m_oldGroup = 0;
    bool m_bHadOld = false;
    int m_tempFd = -1;
    bool m_bTempFailed = false;
    std::vector<char> m_block;
};

// The atomic write itself: `fill` hands the new bytes to the replacement and returns 0, or
// the system's error number.
bool WriteFileAtomicWith(const std::string& path, const std::function<int(CReplacement&)>& fill,
                         std::string* error, int* errorCode, int mode = kKeepFileMode);
}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes, std::string* error,
                     int* errorCode, int mode) {
    return WriteFileAtomic(path, std::span<const std::string_view>(&bytes, 1), error, errorCode, mode);
}

int LastWriteError() {
    return t_lastWriteError;
}

bool WriteFileAtomic(const std::string& path, std::span<const std::string_view> parts,
                     std::string* error, int* errorCode, int mode) {
    return WriteFileAtomicWith(
        path,
        [parts](CReplacement& out) {
            uint64_t size = 0;
            for (const std::string_view part : parts) size += part.size();
            out.WillHold(size);
            return out.Put(parts);
        },
        error, errorCode, mode);
}

bool WriteFileAtomic(const std::string& path,
                     const std::function<bool(const AtomicFileSink& write)>& produce,
                     std::string* error, int* errorCode) {
    // What `produce` throws comes out once the temporary file is gone again.
    std::exception_ptr thrown;
    const bool written = WriteFileAtomicWith(
        path,
        [&produce, &thrown](CReplacement& out) {
            int err = 0;
            const AtomicFileSink sink = [&out, &err](std::string_view piece) {
                if (err == 0) err = out.Put(std::span<const std::string_view>(&piece, 1));
                return err == 0;
            };
            bool made = false;
            try {
                made = produce(sink);
            } catch (...) {
                thrown = std::current_exception();
            }
            if (err == 0 && !made) err = ECANCELED;
            return err;
        },
        error, errorCode);
    if (thrown) std::rethrow_exception(thrown);
    return written;
}

namespace {
bool WriteFileAtomicWith(const std::string& path, const std::function<int(CReplacement&)>& fill,
                         std::string* error, int* errorCode, int mode) {
    if (errorCode) *errorCode = 0;
    t_lastWriteError = 0;
    if (path.empty()) {
        if (error) *error = "empty file name";
        if (errorCode) *errorCode = EINVAL;
        t_lastWriteError = EINVAL;
        return false;
    }
    // Every failure below sets errno's value here as well.
    auto fail = [&](const std::string& what, const std::string& name, int err) {
        SetError(error, what, name, err);
        if (errorCode) *errorCode = err;
        t_lastWriteError = err;
        return false;
    };
    // A link is the user's way of keeping the file elsewhere: the file at its end is the one
    // replaced, from a temporary file beside it (a rename cannot cross disks), and the link
    // stays.
    int linkError = 0;
    const std::string linked = LinkTarget(path, &linkError);
    if (linkError != 0) return fail("cannot follow the link", path, linkError);
    const std::string& where = linked.empty() ? path : linked;
    fs::path target(where);
    fs::path dir = target.parent_path();
    // "a/b/." and "a/b/" name the folder a/b: it goes to create_directories by its plain name.
    // Given a trailing "." while another thread creates the same folder between its checks,
    // the standard library's create_directories reads an empty list of folders to make and
    // crashes (seen with the exit's parallel saves).
    while (dir.has_relative_path() && (dir.filename() == "." || !dir.has_filename()))
        dir = dir.parent_path();
    if (!linked.empty()) {
        // The folder a link leads into may be that of a disk not mounted now: made here, it
        // would hide the file once the disk is back.
        struct stat st {};
        if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return fail("cannot write", path, errno);
        if (!S_ISDIR(st.st_mode)) return fail("cannot write", path, ENOTDIR);
    } else if (!dir.empty()) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) return fail("cannot create directory", dir.string(), ec.value());
    }

    // The rename needs the folder's permission only; the file's own is the owner's word.
    struct stat old {};
    if (::lstat(where.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
        ::faccessat(AT_FDCWD, where.c_str(), W_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
        return fail("may not write", path, EACCES);

    CReplacement out(where,
                     (dir.empty() ? fs::path(".") : dir).string() + "/." + target.filename().string() +
                         std::string(kTempInfix) + "XXXXXX",
                     mode);
    int err = InjectedFailure(path);
    if (err == 0) err = fill(out);
    bool unchanged = false;
    if (err == 0) err = out.Finish(unchanged);
    if (err != 0 && out.TempFailed()) return fail("cannot create temporary file for", path, err);
    if (err == 0 && !unchanged) {
        if (::fsync(out.TempFd()) != 0) err = errno;
        // The lock goes with the descriptor: it is closed only once the file has its name.
        if (err == 0 && ::rename(out.TempPath().c_str(), where.c_str()) != 0) err = errno;
        if (err != 0) ::unlink(out.TempPath().c_str());
        const int closed = out.CloseTemp();
        if (err == 0) err = closed;
    }
    if (err != 0) return fail("cannot write", path, err);
    AtomicWriteBatchAccess::DeferOrSync(dir.string());
    return true;
}
}  // namespace

void FlushFolderOf(const std::string& path) {
    SyncDirectory(fs::path(path).parent_path());
}

bool AppendToFile(const std::string& path, std::span<const std::string_view> parts,
                  std::string* error, int* errorCode) {
    if (errorCode) *errorCode = 0;
    t_lastWriteError = 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int err = errno;
        SetError(error, "cannot open", path, err);
        if (errorCode) *errorCode = err;
        t_lastWriteError = err;
        return false;
    }
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0;
    int err = InjectedFailure(path);
    if (err == 0 && !WriteAllParts(fd, parts)) err = errno;
    if (err != 0 && sized && ::ftruncate(fd, st.st_size) != 0)
        GetAppLog().WriteLog("AppendToFile: a torn append stays at the end of %s", path.c_str());
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        SetError(error, "cannot write", path, err);
        if (errorCode) *errorCode = err;
        t_lastWriteError = err;
        return false;
    }
    return true;
}

bool CanCreateFilesIn(const std::string& dir, int* errorCode) {
    std::string probe = (dir.empty() ? std::string(".") : dir) + "/.write-test-XXXXXX";
    int err = InjectedFailure(probe);
    if (err == 0) {
        const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
        if (fd < 0) {
            err = errno;
        } else {
            ::close(fd);
            ::unlink(probe.c_str());
        }
    }
    if (errorCode) *errorCode = err;
    return err == 0;
}

std::string LinkTarget(const std::string& path, int* errorCode) {
    if (errorCode) *errorCode = 0;
    // As many as the system follows in one name before it gives ELOOP.
    constexpr int kMaxLinks = 40;
    std::string at = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return links == 0 ? std::string() : at;
        std::error_code ec;
        const fs::path text = links < kMaxLinks ? fs::read_symlink(at, ec) : fs::path();
        if (links == kMaxLinks || ec) {
            if (errorCode) *errorCode = links == kMaxLinks ? ELOOP : ec.value();
            return {};
        }
        // Not normalised: ".." after a folder that is itself a link is the link's target's
        // parent, as the system reads it.
        at = text.is_absolute() ? text.string() : (fs::path(at).parent_path() / text).string();
    }
}

bool IsPassingError(int errorCode) {
    switch (errorCode) {
        case EMFILE:
        case ENFILE:
        case ENOMEM:
        case EINTR:
        case EAGAIN: return true;
        default: return false;
    }
}

bool IsDiskNotAnsweringError(int errorCode) {
    switch (errorCode) {
        case EIO:
        case ETIMEDOUT:
        case ESTALE:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENETDOWN:
        case ENETUNREACH:
        case ENOTCONN:
        case ECONNRESET:
        case ECONNABORTED:
        case ENOLINK:
        case ECOMM:
        case EREMOTEIO:
        case ENOMEDIUM: return true;
        default: return false;
    }
}

bool MayReadLater(int errorCode) {
    return IsPassingError(errorCode) || IsDiskNotAnsweringError(errorCode);
}

namespace {
// The path as the user finds it: whole, without "." or "..".
std::string ShownPath(const std::string& path) {
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path : full.string();
}
}  // namespace

std::string LinkErrorReason(const std::string& target, int errorCode) {
    if (target.empty()) return {};
    const std::string shown = ShownPath(target);
    switch (errorCode) {
        case ENOENT:
        case ENOTDIR: return "链接指向的文件不存在：" + shown;
        case EISDIR: return "链接指向的是一个文件夹，不是文件：" + shown;
        case kNotAFileError: return "链接指向的不是普通文件：" + shown;
        default: return {};
    }
}

std::string FileErrorReasonAt(const std::string& path, int errorCode) {
    const std::string target = LinkTarget(path);
    const std::string link = LinkErrorReason(target, errorCode);
    if (!link.empty()) return link;
    const std::string reason = FileErrorReason(errorCode);
    if (target.empty() || errorCode == 0) return reason;
    // The link lies in a home that takes files; what refused is where it leads.
    struct stat st {};
    if ((errorCode == EACCES || errorCode == EPERM) && ::stat(target.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return "文件不允许本用户写入：" + ShownPath(target);
    return reason + "，所在文件夹：" + ShownPath(fs::path(target).parent_path().string());
}

namespace {
// What the program says of each error a file's reading or writing can meet; `write` empty
// where reading and writing are told alike.
struct FileErrorWords {
    int code;
    const char* read;
    const char* write;
};
constexpr FileErrorWords kFileErrorWords[] = {
    {EACCES, "没有读取权限", "没有写入权限"},
    {EPERM, "没有读取权限", "没有写入权限"},
    {ENOSPC, "磁盘空间已满", ""},
    {EDQUOT, "超出了磁盘配额", ""},
    {EROFS, "所在磁盘只能读取，不能写入", ""},
    {EFBIG, "文件超出了允许的大小", ""},
    {EOVERFLOW, "文件超出了允许的大小", ""},
    {EISDIR, "同名的是一个文件夹，不是文件", ""},
    {kNotAFileError, "同名的不是普通文件（是管道、设备或套接字）", ""},
    {ENOENT, "文件不存在", "所在文件夹不存在"},
    {ENOTDIR, "路径中有一项不是文件夹", ""},
    {ENAMETOOLONG, "文件路径过长", ""},
    {ELOOP, "路径中的符号链接过多或循环", ""},
    {EEXIST, "同名的文件已存在", ""},
    {ENOTEMPTY, "同名的文件夹不是空的", ""},
    {EXDEV, "不能跨磁盘移动文件", ""},
    {EMLINK, "所在文件夹的项目过多", ""},
    {ETXTBSY, "文件正被执行，不能写入", ""},
    {EBUSY, "文件正被系统占用", ""},
    {EMFILE, "打开的文件过多", ""},
    {ENFILE, "打开的文件过多", ""},
    {ENOMEM, "内存不足", ""},
    {EINTR, "读取被系统中断", "写入被系统中断"},
    {EAGAIN, "系统暂时忙，请稍后再试", ""},
    {ENOLCK, "系统的文件锁已用完", ""},
    {EIO, "磁盘读写出错", ""},
    {ETIMEDOUT, "磁盘或网络存储没有响应", ""},
    {ESTALE, "网络存储上的文件已失效，需要重新挂载", ""},
    {EHOSTDOWN, "网络存储所在的主机无法访问", ""},
    {EHOSTUNREACH, "网络存储所在的主机无法访问", ""},
    {ENETDOWN, "网络不通", ""},
    {ENETUNREACH, "网络不通", ""},
    {ENOTCONN, "网络存储没有连接", ""},
    {ECONNRESET, "与网络存储的连接已断开", ""},
    {ECONNABORTED, "与网络存储的连接已断开", ""},
    {ENOLINK, "与网络存储的连接已断开", ""},
    {ECOMM, "与网络存储通信出错", ""},
    {EREMOTEIO, "网络存储读写出错", ""},
    {ENOMEDIUM, "磁盘已被移除", ""},
    {ENXIO, "设备不存在或已被移除", ""},
    {ENODEV, "设备不存在或已被移除", ""},
    {EOPNOTSUPP, "所在磁盘不支持这一操作", ""},
    {ENOSYS, "所在磁盘不支持这一操作", ""},
    {EINVAL, "文件名或操作无效", ""},
    {EBADF, "文件已被关闭", ""},
    {ECANCELED, "操作已取消", ""},
};
}  // namespace

std::string FileErrorReason(int errorCode, FileAccess access) {
    for (const FileErrorWords& w : kFileErrorWords)
        if (w.code == errorCode) return access == FileAccess::Write && *w.write ? w.write : w.read;
    return std::string(access == FileAccess::Write ? "写入出错" : "读取出错") + "（错误 " +
           std::to_string(errorCode) + "）";
}

bool SaveXmlAtomic(tinyxml2::XMLDocument& doc, const std::string& path, std::string* error) {
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    std::string_view text(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    return WriteFileAtomic(path, text, error);
}

std::string KeepAside(const std::string& path, int* errorCode) {
    auto fail = [errorCode](int err) {
        if (errorCode) *errorCode = err;
        t_lastWriteError = err;
        return std::string();
    };
    std::error_code ec;
    // A link stays where the user put it; the plain file at its end is what goes aside.
    int linkError = 0;
    const std::string target = LinkTarget(path, &linkError);
    if (linkError != 0) return fail(linkError);
    std::string moved = path;
    if (!target.empty()) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) return fail(errno);  // it leads nowhere
        if (S_ISREG(st.st_mode)) moved = target;
    } else if (!fs::exists(path, ec)) {
        return fail(ec ? ec.value() : ENOENT);
    }
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string base = moved + ".bad-" + stamp;
    std::string candidate = base;
    // (A link of that name counts, whether it leads anywhere or not.)
    auto taken = [&ec](const std::string& name) { return fs::exists(fs::symlink_status(name, ec)); };
    for (int i = 1; taken(candidate) && i < 1000; ++i)
        candidate = base + "-" + std::to_string(i);
    if (taken(candidate)) return fail(EEXIST);
    int err = InjectedFailure(path);
    if (err == 0 && ::rename(moved.c_str(), candidate.c_str()) != 0) err = errno;
    if (err != 0) return fail(err);
    if (errorCode) *errorCode = 0;
    t_lastWriteError = 0;
    return candidate;
}

bool SomethingAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

bool SetAsideFileInTheWay(const std::string& path, bool& inTheWay, std::string* aside,
                          int* errorCode) {
    if (errorCode) *errorCode = 0;
    if (!inTheWay) return true;
    if (SomethingAt(path)) {
        int err = 0;
        const std::string moved = KeepAside(path, &err);
        if (moved.empty()) {
            if (errorCode) *errorCode = err;
            return false;
        }
        if (aside) *aside = moved;
    }
    inTheWay = false;
    return true;
}

namespace {
// One reading of the whole file: 0, or the system's error number (and what failed in `what`).
int ReadWholeFileOnce(const std::string& path, std::string& out, const char*& what) {
    out.clear();
    what = "cannot open";
    const auto hook = g_readFailureHook.load();
    const int injected = hook ? hook(path) : 0;
    if (injected) return injected;
    // Only a plain file is read. A pipe or a device of that name would hold the start until
    // someone wrote to it (or forever), and is no file of the user's whatever it gives; it
    // is not even opened where it can be told beforehand (a device may act on an open).
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : kNotAFileError;
    // (not blocking in the open either, should something else have come there meanwhile)
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? EISDIR : kNotAFileError;
    }
    what = "cannot read";
    char buf[65536];
    const auto bytesHook = g_readBytesFailureHook.load();
    for (;;) {
        const int refused = bytesHook ? bytesHook(path) : 0;
        if (refused) errno = refused;
        const ssize_t n = refused ? -1 : ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            out.clear();
            return err;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return 0;
}
}  // namespace

bool ReadWholeFile(const std::string& path, std::string& out, std::string* error, int* errorCode) {
    if (errorCode) *errorCode = 0;
    // A passing want (files or memory short for a moment, an interrupted call) or a disk
    // that did not answer (a network or USB disk's moment away) says nothing of the file:
    // given as its error, a good file would be judged unreadable and set aside.
    constexpr int kAttempts = 5;
    const char* what = "";
    int err = 0;
    for (int attempt = 1;; ++attempt) {
        err = ReadWholeFileOnce(path, out, what);
        if (err == 0) return true;
        if (!MayReadLater(err) || attempt == kAttempts) break;
        // Another thread may give back what was short: a moment for it, longer each time.
        if (err != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempt));
    }
    SetError(error, what, path, err);
    if (errorCode) *errorCode = err;
    return false;
}

namespace {
// Removes the temporary file at `path` when no writer holds it: whatever is not held is left
// over from a writer that died.
bool RemoveIfStale(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat held {
    }, named{};
    const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
                         ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                         held.st_ino == named.st_ino && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

// The temporary files of saves to the file at the end of the link at `link` (in that file's
// folder, named after it): those of saves through the link that a kill interrupted.
int RemoveStaleTempsOfLinkedFile(const std::string& link) {
    const std::string target = LinkTarget(link);
    struct stat st {};
    if (target.empty() || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    const fs::path file(target);
    const std::string prefix = "." + file.filename().string() + std::string(kTempInfix);
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.rfind(prefix, 0) == 0 && IsTempName(name) && it->is_regular_file(typeError) &&
            !it->is_symlink(typeError) && RemoveIfStale(it->path().string()))
            ++removed;
    }
    return removed;
}
}  // namespace

int RemoveStaleAtomicTemps(const std::string& dir) {
    int removed = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(dir.empty() ? "." : dir,
                                        fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code typeError;
        if (entry.is_symlink(typeError)) {
            removed += RemoveStaleTempsOfLinkedFile(entry.path().string());
            continue;
        }
        if (!IsTempName(entry.path().filename().string())) continue;
        if (entry.is_regular_file(typeError) && RemoveIfStale(entry.path().string())) ++removed;
    }
    return removed;
}

void atomic_file_testing::SetTempFileHook(void (*hook)(const std::string& temp, bool locked)) {
    g_tempHook = hook;
}

int atomic_file_testing::DirectorySyncCount() {
    return g_directorySyncs.load();
}

void atomic_file_testing::SetWriteFailureHook(int (*hook)(const std::string& path)) {
    g_failureHook = hook;
}

void atomic_file_testing::SetReadFailureHook(int (*hook)(const std::string& path)) {
    g_readFailureHook = hook;
}

void atomic_file_testing::SetReadBytesFailureHook(int (*hook)(const std::string& path)) {
    g_readBytesFailureHook = hook;
}
