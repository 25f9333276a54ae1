#pragma once
// The block-file reads and writes of the shared series, done on a thread of their own so
// that no window waits for the disk: a chart borrowing a series whose bars are still on
// disk gets it at once and hears from it when the bars are in; a series given back or
// merged is saved behind everyone's back.
//
// Jobs run one at a time, in the order they were posted. Until SetThreaded(true) (the
// application does it at start-up, once its windows can be told of a finished load) every
// job runs at once on the thread that posts it, as tools and most tests want.
//
// Every operation may be called from any thread. No lock is held while a job runs.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CStoreWorker {
public:
    CStoreWorker() = default;
    // Runs what is still queued, then ends the thread.
    ~CStoreWorker();
    CStoreWorker(const CStoreWorker&) = delete;
    CStoreWorker& operator=(const CStoreWorker&) = delete;

    // On: jobs run on the worker thread (started on the first job). Off: jobs posted from
    // now on run at once on their poster's thread, after those already queued have run.
    void SetThreaded(bool threaded);
    bool IsThreaded() const;

    // Runs job after every job posted before it. A job that throws is logged and dropped.
    void Post(std::function<void()> job);
    // Waits until every job posted before the call has run, and every job those posted. From
    // a job itself it returns at once (the job would wait for itself).
    void Drain();
    // True on the worker thread while it runs a job.
    bool IsWorkerThread() const;
    // Jobs run so far (for tests and diagnostics).
    uint64_t RunCount() const;

private:
    void Run();
    void RunJob(const std::function<void()>& job);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;  // a job was posted, or the end
    std::condition_variable m_idle;  // a job ended
    std::deque<std::function<void()>> m_jobs;
    std::thread m_thread;
    std::thread::id m_workerId;
    bool m_bThreaded = false;
    bool m_bRunning = false;  // a job is running on the worker now
    bool m_bEnding = false;
    uint64_t m_nPosted = 0;
    uint64_t m_nDone = 0;
};
