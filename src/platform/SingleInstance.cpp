// One running copy: flock on a lock file, and a Unix socket on which the holder hears
// "activate" from later starts. The holder writes the socket's address into the lock file.
#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/PlatformPrivate.h"

struct CSingleInstance::Impl {
    int lockFd = -1;
    int serverFd = -1;
    bool reached = false;
    std::string lockPath, socketPath;  // socketPath: a file's path, unlinked at release
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> onActivate;
};

namespace {
// An address as the lock file holds it: "unix <path>" or "abstract <name>".
struct Address {
    bool abstract = false;
    std::string name;
};

bool FillAddress(sockaddr_un& addr, socklen_t& length, const Address& where) {
    // An abstract name starts with a zero byte and is not terminated.
    const size_t room = sizeof(addr.sun_path) - 1;
    if (where.name.empty() || where.name.size() > room) return false;
    memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    if (where.abstract) {
        memcpy(addr.sun_path + 1, where.name.data(), where.name.size());
        length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + where.name.size());
    } else {
        memcpy(addr.sun_path, where.name.c_str(), where.name.size() + 1);
        length = socklen_t(sizeof(addr));
    }
    return true;
}

// The socket file beside the lock file.
std::string SiblingSocket(const std::string& lockPath) {
    const std::string stem = lockPath.size() > 5 && lockPath.compare(lockPath.size() - 5, 5, ".lock") == 0
                                 ? lockPath.substr(0, lockPath.size() - 5)
                                 : lockPath;
    return stem + ".sock";
}

// A name in the abstract namespace for a lock file whose folder cannot hold a socket (or
// whose path is too long for one): the same for every spelling of the folder.
std::string AbstractName(const std::string& lockPath) {
    std::string real = lockPath;
    const size_t slash = lockPath.rfind('/');
    char buf[PATH_MAX];
    if (slash != std::string::npos && ::realpath(lockPath.substr(0, slash + 1).c_str(), buf))
        real = std::string(buf) + lockPath.substr(slash);
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : real) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char text[48];
    std::snprintf(text, sizeof text, "tarrow-instance-%016llx", static_cast<unsigned long long>(h));
    return text;
}

int ListenAt(const Address& where) {
    sockaddr_un addr;
    socklen_t length = 0;
    if (!FillAddress(addr, length, where)) return -1;
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), length) == 0 && listen(s, 4) == 0) return s;
    close(s);
    return -1;
}

// The holder's address as its lock file says; empty until the holder has written it.
Address ReadAddress(int fd) {
    char buf[256] = {};
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    Address where;
    if (n <= 0) return where;
    std::string text(buf, size_t(n));
    const size_t eol = text.find('\n');
    if (eol == std::string::npos) return where;  // still being written
    text.resize(eol);
    if (text.rfind("unix ", 0) == 0) {
        where.name = text.substr(5);
    } else if (text.rfind("abstract ", 0) == 0) {
        where.abstract = true;
        where.name = text.substr(9);
    }
    return where;
}

bool SendActivate(const Address& where) {
    sockaddr_un addr;
    socklen_t length = 0;
    if (!FillAddress(addr, length, where)) return false;
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    bool sent = false;
    if (connect(s, reinterpret_cast<sockaddr*>(&addr), length) == 0) {
        const char msg[] = "activate\n";
        sent = write(s, msg, sizeof(msg) - 1) == ssize_t(sizeof(msg) - 1);
    }
    close(s);
    return sent;
}
}  // namespace

CSingleInstance::CSingleInstance() : d(std::make_unique<Impl>()) {}
CSingleInstance::~CSingleInstance() {
    Release();
}

std::string CSingleInstance::LockPath(const std::string& name) {
    const char* dir = getenv("XDG_RUNTIME_DIR");
    std::string base =
        dir && *dir ? dir : (getenv("TMPDIR") && *getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    std::string safe;
    for (char c : name)
        safe += (isalnum((unsigned char)c) || c == '_' || c == '-' || c == '.') ? c : '_';
    return base + "/" + safe + "-" + std::to_string(getuid()) + ".lock";
}

bool CSingleInstance::IsHolder() const {
    return d->lockFd >= 0;
}

bool CSingleInstance::ReachedHolder() const {
    return d->reached;
}

std::string CSingleInstance::HeldPath() const {
    return d->lockPath;
}

bool CSingleInstance::Acquire(const std::string& dir, const std::string& name,
                              const std::string& runtimeName, std::function<void()> onActivate) {
    if (d->lockFd >= 0) return true;
    std::string folder = dir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const int held = AcquireAt(folder + "/" + name + ".lock", onActivate);
    if (held >= 0) return held == 1;
    // A home that cannot hold a lock file cannot be written either: two programs on it
    // can do it no harm, and the runtime folder's lock still keeps one per session.
    return Acquire(runtimeName, std::move(onActivate));
}

bool CSingleInstance::Acquire(const std::string& name, std::function<void()> onActivate) {
    if (d->lockFd >= 0) return true;
    const int held = AcquireAt(LockPath(name), onActivate);
    if (held >= 0) return held == 1;
    std::fprintf(stderr, "tarrow: no lock file can be made at %s; the program runs unguarded\n",
                 LockPath(name).c_str());
    return true;
}

int CSingleInstance::AcquireAt(const std::string& lockPath, std::function<void()>& onActivate) {
    d->lockPath = lockPath;
    d->reached = false;
    // Readable by all, so that a start under another account can still find the holder.
    bool writable = true;
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        writable = false;
        fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) return -1;
    // Someone may hold it: ask them to come forward. The holder writes its address right
    // after taking the lock; a start that comes in between waits a moment for it, and one
    // that comes while the holder ends takes the lock after it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            close(fd);
            return -1;  // a file system without locks
        }
        const Address where = ReadAddress(fd);
        // A holder that could not write its address listens where it would have.
        const bool sent = where.name.empty() ? SendActivate({false, SiblingSocket(lockPath)}) ||
                                                   SendActivate({true, AbstractName(lockPath)})
                                             : SendActivate(where);
        if (sent || std::chrono::steady_clock::now() >= until) {
            d->reached = sent;
            close(fd);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    d->lockFd = fd;
    d->onActivate = std::move(onActivate);
    // The lock is ours, so any socket file left behind is stale.
    const std::string sibling = SiblingSocket(lockPath);
    unlink(sibling.c_str());
    Address where{false, sibling};
    int s = ListenAt(where);
    if (s >= 0) {
        d->socketPath = sibling;
    } else {
        // A folder that holds no socket (or a path too long for one): the abstract
        // namespace, which needs no file.
        where = {true, AbstractName(lockPath)};
        s = ListenAt(where);
    }
    if (s < 0) return 1;  // held, but nobody can ask this one forward
    d->serverFd = s;
    if (writable) {
        const std::string text = (where.abstract ? "abstract " : "unix ") + where.name + "\n";
        if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != ssize_t(text.size()))
            std::fprintf(stderr, "tarrow: cannot write %s\n", lockPath.c_str());
    }
    if (platform::IsInitialized()) {
        d->notifier = std::make_unique<QSocketNotifier>(s, QSocketNotifier::Read);
        Impl* impl = d.get();
        QObject::connect(d->notifier.get(), &QSocketNotifier::activated, [impl] {
            int c = accept4(impl->serverFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            char buf[32] = {0};
            // the caller writes one short line and closes; never wait on a silent peer
            timeval tv{0, 200000};
            setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
            ssize_t n = read(c, buf, sizeof(buf) - 1);
            close(c);
            if (n > 0 && strncmp(buf, "activate", 8) == 0 && impl->onActivate)
                impl->onActivate();
        });
    }
    return 1;
}

void CSingleInstance::Release() {
    d->notifier.reset();
    if (d->serverFd >= 0) {
        close(d->serverFd);
        d->serverFd = -1;
        if (!d->socketPath.empty()) unlink(d->socketPath.c_str());
        d->socketPath.clear();
    }
    if (d->lockFd >= 0) {
        // The address goes with the holder; the file stays (removing it would race with a
        // start that has just opened it).
        const int cleared = ftruncate(d->lockFd, 0);
        (void)cleared;
        flock(d->lockFd, LOCK_UN);
        close(d->lockFd);
        d->lockFd = -1;
    }
}
