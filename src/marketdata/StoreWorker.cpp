#include "marketdata/StoreWorker.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/MyLog.h"

namespace {
constexpr int kNiceness = 5;
}  // namespace

CStoreWorker::~CStoreWorker() {
    {
        std::lock_guard lock(m_mutex);
        m_bEnding = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void CStoreWorker::SetThreaded(bool threaded) {
    std::lock_guard lock(m_mutex);
    m_bThreaded = threaded;
}

bool CStoreWorker::IsThreaded() const {
    std::lock_guard lock(m_mutex);
    return m_bThreaded;
}

bool CStoreWorker::IsWorkerThread() const {
    std::lock_guard lock(m_mutex);
    return m_bRunning && std::this_thread::get_id() == m_workerId;
}

uint64_t CStoreWorker::RunCount() const {
    std::lock_guard lock(m_mutex);
    return m_nDone;
}

void CStoreWorker::Post(std::function<void()> job) {
    if (!job) return;
    {
        std::unique_lock lock(m_mutex);
        if (m_bThreaded) {
            if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
            m_jobs.push_back(std::move(job));
            ++m_nPosted;
            lock.unlock();
            m_wake.notify_one();
            return;
        }
    }
    // At once, but after whatever the thread still has: a save must not overtake an
    // earlier save of the same series.
    Drain();
    RunJob(job);
    std::lock_guard lock(m_mutex);
    ++m_nPosted;
    ++m_nDone;
}

void CStoreWorker::Drain() {
    std::unique_lock lock(m_mutex);
    if (m_bRunning && std::this_thread::get_id() == m_workerId) return;
    // Jobs that the queued ones post count too: a load that ends with its series given back
    // posts the save of that series, and a drained worker holds no series any more.
    m_idle.wait(lock, [&] { return m_nDone >= m_nPosted; });
}

void CStoreWorker::RunJob(const std::function<void()>& job) {
    try {
        job();
    } catch (...) {
        LogCaughtException("block-file worker: a job failed");
    }
}

void CStoreWorker::Run() {
    // Below the windows' thread: on a busy machine a load or save behind waits for the CPU,
    // not the window that shows its result.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), kNiceness);
    std::unique_lock lock(m_mutex);
    m_workerId = std::this_thread::get_id();
    for (;;) {
        m_wake.wait(lock, [&] { return m_bEnding || !m_jobs.empty(); });
        if (m_jobs.empty()) break;  // ending, and nothing left
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_bRunning = true;
        lock.unlock();
        RunJob(job);
        job = nullptr;  // what it holds (a series) goes before the job counts as done
        lock.lock();
        m_bRunning = false;
        ++m_nDone;
        m_idle.notify_all();
    }
}
