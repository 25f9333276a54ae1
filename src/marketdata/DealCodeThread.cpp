/*
 * Queues parse requests under one mutex and serves them on a worker thread that loops until
 * nothing is pending. Both StartParse forms set m_bPending and start the worker only when none is
 * running. Run clears the flag, takes any waiting download, and either hands it to
 * CAppInfo::AcceptCodeTable or parses the held table again. It posts UM_CODELIST_READY after each
 * successful parse. m_bRunning is cleared under the same lock that finds no pending work, so a
 * request arriving as the loop ends starts a new run instead of being lost.
 */
#include "marketdata/DealCodeThread.h"

#include "marketdata/AppInfo.h"
#include "marketdata/MarketHooks.h"

CDealCodeThread::~CDealCodeThread() {
    Stop();
}

void CDealCodeThread::StartParse() {
    {
        std::lock_guard lock(m_lock);
        m_bPending = true;
        if (m_bRunning) return;  // the running parse picks it up
        m_bRunning = true;
    }
    Wake();
}

void CDealCodeThread::StartParse(std::vector<uint8_t> fresh) {
    {
        std::lock_guard lock(m_lock);
        m_fresh = std::move(fresh);
        m_bPending = true;
        if (m_bRunning) return;
        m_bRunning = true;
    }
    Wake();
}

void CDealCodeThread::Wake() {
    if (!Start(-1)) {
        // The previous run has left its loop but its thread has not ended yet.
        Stop();
        Start(-1);
    }
}

int CDealCodeThread::Run() {
    const CodeTableCancel stopping = [this] { return IsStopRequested(); };
    for (;;) {
        std::optional<std::vector<uint8_t>> fresh;
        {
            std::lock_guard lock(m_lock);
            if (!m_bPending || IsStopRequested()) {
                m_bRunning = false;
                return 0;
            }
            m_bPending = false;
            // Swapping leaves m_fresh empty, so each download is parsed once. A newer one arriving
            // during this parse waits for the next pass.
            fresh.swap(m_fresh);
        }
        CAppInfo* info = GetAppInfo();
        bool parsed = false;
        if (fresh) {
            bool refused = false;
            parsed = info->AcceptCodeTable(std::move(*fresh), stopping, &refused);
            if (refused && m_onRefused) m_onRefused();
        } else {
            info->RecomputeChecksum();
            const std::vector<uint8_t> held = info->GetCodeTable();
            // An empty held table counts as not parsed, so no ready message is posted.
            parsed = !held.empty() && ParseCodeTable(held, true, nullptr, stopping);
        }
        if (parsed) PostToMainFrame(UM_CODELIST_READY, 0, 0);
    }
}
