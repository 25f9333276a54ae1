#include "foundation/OrderedWork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ordered_work {

namespace {

enum : unsigned char { kWaiting = 0, kMade = 1, kThrew = 2 };
std::atomic<std::size_t> g_madeByHelpers{0};
constexpr int kSpins = 4000;  // about 20 to 100 microseconds

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

struct Batch {
    Batch(std::size_t count, const std::function<void(std::size_t)>& f, int helpers)
        : n(count), make(f), state(new std::atomic<unsigned char>[count]), errors(count),
          wanted(helpers) {
        for (std::size_t i = 0; i < n; ++i) state[i].store(kWaiting, std::memory_order_relaxed);
    }
    const std::size_t n;
    const std::function<void(std::size_t)>& make;
    std::atomic<std::size_t> next{0};
    std::unique_ptr<std::atomic<unsigned char>[]> state;
    std::vector<std::exception_ptr> errors;  // each written before its state says so
    // under the pool's lock
    int wanted;
    int joined = 0;
    int active = 0;

    void Make(std::size_t j) {
        unsigned char s = kMade;
        try {
            make(j);
        } catch (...) {
            errors[j] = std::current_exception();
            s = kThrew;
        }
        state[j].store(s, std::memory_order_release);
        state[j].notify_one();
    }
    // A helper's part: claims and makes jobs until none is left.
    void Work() {
        std::size_t made = 0;
        for (;;) {
            const std::size_t j = next.fetch_add(1, std::memory_order_relaxed);
            if (j >= n) break;
            Make(j);
            ++made;
        }
        g_madeByHelpers.fetch_add(made, std::memory_order_relaxed);
    }
};

class Pool {
public:
    static Pool& Shared() {
        static Pool pool;
        return pool;
    }
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads) t.join();
    }
    // At least `helpers` threads (as far as they can be made); how many there are.
    int Grow(int helpers) {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (int(m_threads.size()) < helpers) {
            try {
                m_threads.emplace_back([this] { Help(); });
            } catch (const std::system_error&) {
                break;  // no more threads: the run does with those there are
            }
        }
        return int(m_threads.size());
    }
    std::mutex& RunMutex() { return m_run; }
    // Waking a thread is a system call that costs the waker: the caller wakes one helper,
    // which wakes the next, and so on, so that the caller is soon back at its own work.
    void Offer(Batch& b) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_batch = &b;
        }
        m_wake.notify_one();
    }
    // Takes the batch back: no helper joins it from now on, and none is still at work in it
    // when this returns.
    void Withdraw(Batch& b) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_batch = nullptr;
        m_left.wait(lock, [&] { return b.active == 0; });
    }

private:
    void Help() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || (m_batch && m_batch->joined < m_batch->wanted); });
            if (m_stop) return;
            Batch& b = *m_batch;
            ++b.joined;
            ++b.active;
            const bool more = b.joined < b.wanted;
            lock.unlock();
            if (more) m_wake.notify_one();
            b.Work();
            lock.lock();
            if (--b.active == 0) m_left.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_left;
    Batch* m_batch = nullptr;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
    std::mutex m_run;  // one run at a time
};

void RunHere(std::size_t n, const std::function<void(std::size_t)>& make,
             const std::function<void(std::size_t)>& use) {
    for (std::size_t i = 0; i < n; ++i) {
        make(i);
        use(i);
    }
}

}  // namespace

std::size_t MadeByHelpers() {
    return g_madeByHelpers.load(std::memory_order_relaxed);
}

int SpareCores() {
    // (asking the system costs a call into it: once is enough)
    static const int spare = [] {
        const unsigned cores = std::thread::hardware_concurrency();
        return cores > 1 ? int(std::min(cores - 1, 3u)) : 0;
    }();
    return spare;
}

void Run(std::size_t n, const std::function<void(std::size_t)>& make,
         const std::function<void(std::size_t)>& use, int helpers) {
    if (n < 2 || helpers <= 0) return RunHere(n, make, use);
    Pool& pool = Pool::Shared();
    std::unique_lock<std::mutex> running(pool.RunMutex(), std::try_to_lock);
    if (!running.owns_lock()) return RunHere(n, make, use);
    helpers = std::min(pool.Grow(helpers), helpers);
    if (helpers <= 0) return RunHere(n, make, use);
    Batch batch(n, make, helpers);
    pool.Offer(batch);
    // However this ends, no helper may still be at the batch when it goes.
    struct Withdrawal {
        Pool& pool;
        Batch& batch;
        ~Withdrawal() { pool.Withdraw(batch); }
    } withdrawal{pool, batch};
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char s;
        while ((s = batch.state[i].load(std::memory_order_acquire)) == kWaiting) {
            // Rather than wait, make the next job nobody has taken yet.
            const std::size_t j = batch.next.fetch_add(1, std::memory_order_relaxed);
            if (j < n) {
                batch.Make(j);
                continue;
            }
            // Every job is taken: the one wanted is being made and mostly done in a few
            // microseconds, sooner than sleeping and being woken would take.
            for (int spin = 0; spin < kSpins && batch.state[i].load(std::memory_order_acquire) == kWaiting; ++spin)
                Pause();
            batch.state[i].wait(kWaiting, std::memory_order_acquire);
        }
        if (s == kThrew) std::rethrow_exception(batch.errors[i]);
        use(i);
    }
}

}  // namespace ordered_work
