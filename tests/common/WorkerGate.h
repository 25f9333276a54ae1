#pragma once

#include <future>

#include "marketdata/StoreWorker.h"

// Holds a store worker's queue: the jobs posted after it wait until Open(). A test that
// ends early opens it on the way out, so the worker never waits for ever.
class CWorkerGate {
public:
    explicit CWorkerGate(CStoreWorker& worker) {
        worker.Post([gate = m_open.get_future().share()] { gate.wait(); });
    }
    ~CWorkerGate() { Open(); }
    CWorkerGate(const CWorkerGate&) = delete;
    CWorkerGate& operator=(const CWorkerGate&) = delete;

    void Open() {
        if (m_opened) return;
        m_opened = true;
        m_open.set_value();
    }

private:
    std::promise<void> m_open;
    bool m_opened = false;
};
