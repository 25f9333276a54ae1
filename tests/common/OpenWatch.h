#pragma once
// Whether anything opened the file at a path while the watch lived (inotify): for tests of
// readers that must look at what a name is before they open it (a device may act on an open,
// a pipe may wait for a writer).
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

class OpenWatch {
public:
    explicit OpenWatch(const std::string& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) m_watch = ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    // Whether the watch could be set up.
    bool Watching() const { return m_fd >= 0 && m_watch >= 0; }
    // Whether the file was opened since the watch began.
    bool Opened() {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0) return m_opened;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if (e->mask & IN_OPEN) m_opened = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    int m_fd = -1;
    int m_watch = -1;
    bool m_opened = false;
};
