#pragma once
// A guard for tests of readers that must never wait on a pipe: should one wait on the pipe at
// `path` after all, the pipe's other end is opened and closed every long while, so that the
// reader returns (and its test fails) rather than hangs.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class PipeUnblocker {
public:
    explicit PipeUnblocker(const std::string& path)
        : m_thread([this, path] {
              std::unique_lock lock(m_mutex);
              while (!m_done.wait_for(lock, std::chrono::seconds(20), [this] { return m_finished; })) {
                  lock.unlock();
                  // Both ends at once: a reader and a writer waiting on it both go on.
                  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) ::close(fd);
                  lock.lock();
              }
          }) {}
    ~PipeUnblocker() {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};
