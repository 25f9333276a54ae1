/*
 * Runs the loopback market-data server on a libevent loop that accepts connections and owns the
 * sessions. It keeps a running total of unsent output across all sessions; when that total passes
 * the bound, sessions queue in m_waiting and the m_pRoom timer resumes them in order, dropping the
 * clients that have stalled longest if it must. Requests that take long are copied into
 * m_asideToDo for one worker thread, and the answers come back through m_asideDone. The worker
 * wakes the loop with event_active, and the loop hands each answer to its session by id. All other
 * state is touched only on the loop thread.
 */
#include "DataServer.h"

#include <arpa/inet.h>
#include <event2/event.h>
#include <event2/listener.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>

#include "ServerSession.h"
#include "foundation/Buffer.h"
#include "foundation/ParseError.h"
#include "net/EventLoopThread.h"

namespace {
// The first pause after a failed accept; each further failure in the same run doubles it, up to
// ServerLimits::m_nAcceptPauseMaxMs.
constexpr int kFirstAcceptPauseMs = 10;
constexpr int kListenBacklog = 1024;  // the kernel caps it at net.core.somaxconn
}  // namespace

CDataServer::CDataServer(CMarketSource& source, const ServerFaults& faults,
                         const ServerLimits& limits)
    : m_source(source), m_faults(faults), m_limits(limits), m_service(source, faults) {
    // Called before event_base_new so that it applies to m_pBase. The worker later calls
    // event_active on m_pAsideDone from its own thread.
    EnableEventThreads();
    m_pBase = event_base_new();
    m_pAcceptPause = evtimer_new(m_pBase, OnAcceptPauseOver, this);
    m_pRoom = evtimer_new(m_pBase, OnRoom, this);
    // No descriptor and no flags: this event fires only when event_active is called on it, and it
    // is not re-armed.
    m_pAsideDone = event_new(m_pBase, -1, 0, OnAsideDone, this);
}

CDataServer::~CDataServer() {
    // The worker is joined first so that it cannot call event_active on m_pAsideDone after that
    // event is freed. Sessions are destroyed next, while the base they were built on still exists.
    StopWorker();
    m_sessions.clear();
    if (m_pListener) evconnlistener_free(m_pListener);
    event_free(m_pAcceptPause);
    event_free(m_pRoom);
    event_free(m_pAsideDone);
    event_base_free(m_pBase);
}

bool CDataServer::Listen(uint16_t port, std::string& error) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Loopback only, so only processes on this host can connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A burst of connects (hundreds of clients starting at once) waits in the kernel's
    // queue while the loop is busy, rather than in the clients' SYN retries a second later.
    m_pListener =
        evconnlistener_new_bind(m_pBase, OnAccept, this, LEV_OPT_REUSEABLE | LEV_OPT_CLOSE_ON_FREE,
                                kListenBacklog, reinterpret_cast<sockaddr*>(&address),
                                sizeof address);
    if (!m_pListener) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port);
        return false;
    }
    evconnlistener_set_error_cb(m_pListener, OnAcceptError);
    // With port 0 the kernel picks the port. Reading the bound address back is the only way
    // GetPort can report it.
    socklen_t length = sizeof address;
    getsockname(evconnlistener_get_fd(m_pListener), reinterpret_cast<sockaddr*>(&address), &length);
    m_nPort = ntohs(address.sin_port);
    return true;
}

void CDataServer::Run() {
    // Blocks until Stop's loopexit runs, or until no events are left.
    event_base_dispatch(m_pBase);
}

void CDataServer::Stop() {
    event_base_loopexit(m_pBase, nullptr);
}

void CDataServer::Log(const std::string& line) {
    if (m_log) m_log(line);
}

void CDataServer::Remove(CServerSession* session) {
    // Erasing the owning unique_ptr destroys the session.
    m_sessions.erase(session);
}

void CDataServer::AddUnsent(size_t added, size_t removed) {
    // `before` is kept so the check below can see a crossing. Waiters are woken only when the
    // total falls across the bound or across kCeiling times the bound, not on every change.
    // Example: with a bound of 8 MB, a fall from 9 MB to 7 MB schedules m_pRoom, while a fall from
    // 7 MB to 6 MB does not.
    const size_t before = m_nUnsentTotal;
    m_nUnsentTotal = m_nUnsentTotal + added - removed;
    const size_t bound = m_limits.m_nMaxUnsentTotal;
    // Sessions wait for the total to fall under the bound (or the ceiling): when it does,
    // they are resumed from the loop, never from inside another session's callback.
    if (removed > added && !m_waiting.empty() && bound &&
        ((before > bound && m_nUnsentTotal <= bound) ||
         (before > kCeiling * bound && m_nUnsentTotal <= kCeiling * bound)))
        ScheduleRoom(std::chrono::milliseconds(0));
}

bool CDataServer::MustWaitForRoom(size_t sessionUnsent) const {
    const size_t bound = m_limits.m_nMaxUnsentTotal;
    // Example with a bound of 8 MB and kCeiling 4: at a total of 20 MB a session with nothing
    // unsent may go on, but at 33 MB every session waits.
    if (bound == 0 || m_nUnsentTotal <= bound) return false;
    return sessionUnsent > 0 || m_nUnsentTotal > kCeiling * bound;
}

void CDataServer::WaitForRoom(CServerSession* session) {
    // A session is queued once, keeping its first place, even if it asks again.
    if (std::find(m_waiting.begin(), m_waiting.end(), session) == m_waiting.end())
        m_waiting.push_back(session);
    ScheduleRoom(std::chrono::milliseconds(0));
}

void CDataServer::Forget(CServerSession* session, size_t unsent) {
    // The min stops the total from wrapping below zero if a session reports more than is counted.
    std::erase(m_waiting, session);
    m_sessionsById.erase(session->Id());
    m_nUnsentTotal -= std::min(unsent, m_nUnsentTotal);
}

void CDataServer::ScheduleRoom(std::chrono::milliseconds after) {
    // Example: 1250 ms becomes {1 s, 250000 µs}. A delay of 0 runs OnRoom on the loop's next pass,
    // never inside the caller.
    timeval tv{time_t(after.count() / 1000), suseconds_t(after.count() % 1000 * 1000)};
    evtimer_add(m_pRoom, &tv);
}

std::chrono::milliseconds CDataServer::MakeRoom() {
    using namespace std::chrono;
    const size_t bound = m_limits.m_nMaxUnsentTotal;
    if (bound == 0 || m_nUnsentTotal <= bound) return milliseconds(0);
    const auto now = steady_clock::now();
    // The grace is 250 ms, or the no-read timeout if that is shorter.
    const auto grace = std::min<steady_clock::duration>(
        kStallBeforeDrop, duration_cast<steady_clock::duration>(
                              duration<double>(m_limits.m_fNoReadTimeout)));
    std::vector<std::pair<steady_clock::duration, CServerSession*>> stalled;
    auto nextDue = steady_clock::duration::max();
    for (const auto& [key, session] : m_sessions) {
        const steady_clock::duration d = session->StalledFor(now);
        // A session with nothing stalled is skipped. One below the grace adds its remaining time
        // to nextDue, the earliest moment another session could become droppable.
        if (d <= steady_clock::duration::zero()) continue;
        if (d >= grace)
            stalled.emplace_back(d, key);
        else
            nextDue = std::min(nextDue, grace - d);
    }
    // Longest stalled first. Each drop lowers the total, and the check at the top of the loop
    // stops dropping as soon as it is back under the bound.
    std::sort(stalled.begin(), stalled.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [d, session] : stalled) {
        if (m_nUnsentTotal <= bound) break;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", duration<double>(d).count());
        Log(session->Peer() + ": took nothing of " + std::to_string(session->Unsent()) +
            " unsent bytes for " + seconds + " s while the unsent output of all clients (" +
            std::to_string(m_nUnsentTotal >> 20) + " MB) is over its bound, connection dropped");
        // `stalled` holds raw pointers copied before any drop, so it stays valid to iterate while
        // sessions are deleted from m_sessions.
        session->Drop();  // deletes it
    }
    if (m_nUnsentTotal <= bound || nextDue == steady_clock::duration::max())
        return milliseconds(0);
    // The extra millisecond makes the next attempt land just after that session reaches the grace,
    // not just before it.
    return duration_cast<milliseconds>(nextDue) + milliseconds(1);
}

void CDataServer::OnRoom(int, short, void* arg) {
    auto* self = static_cast<CDataServer*>(arg);
    const std::chrono::milliseconds next = self->MakeRoom();
    // In the order they began to wait; a session resumed may wait again, or close.
    const std::vector<CServerSession*> waiting(self->m_waiting.begin(), self->m_waiting.end());
    for (CServerSession* session : waiting) {
        auto at = std::find(self->m_waiting.begin(), self->m_waiting.end(), session);
        if (at == self->m_waiting.end() || self->MustWaitForRoom(session->Unsent())) continue;
        self->m_waiting.erase(at);
        session->ResumeAfterWait();
    }
    // Still waiting: try again when the next client has stalled long enough, or after a
    // while (the total also falls as readers take their output, which wakes them).
    if (!self->m_waiting.empty())
        self->ScheduleRoom(next.count() > 0 ? next : kStallBeforeDrop);
}

void CDataServer::AnswerAside(const CServerSession& session, uint16_t command, int64_t serial,
                              const CBuffer& body) {
    AsideWork work;
    work.m_nSession = session.Id();
    work.m_wCommand = command;
    work.m_nSerial = serial;
    // The body is copied because the CBuffer belongs to the session, and the worker reads it after
    // this call returns.
    work.m_body.assign(body.GetData(), body.GetData() + body.GetLength());
    {
        std::lock_guard lock(m_asideMutex);
        m_asideToDo.push_back(std::move(work));
    }
    m_asideWaiting.notify_one();
    // The worker starts lazily, on the first aside request. Notifying before it exists is
    // harmless, because its wait checks the queue first.
    if (!m_worker.joinable()) m_worker = std::thread([this] { WorkAside(); });
}

void CDataServer::WorkAside() {
    for (;;) {
        AsideWork work;
        {
            std::unique_lock lock(m_asideMutex);
            m_asideWaiting.wait(lock, [this] { return m_bStopWorker || !m_asideToDo.empty(); });
            // A stop request wins over queued work. Anything still in m_asideToDo is never
            // answered.
            if (m_bStopWorker) return;
            work = std::move(m_asideToDo.front());
            m_asideToDo.pop_front();
        }
        CBuffer body;
        // Each request gets its own CBuffer rebuilt from the copied bytes, so nothing is shared
        // with the loop thread.
        body.Write(work.m_body.data(), uint32_t(work.m_body.size()));
        try {
            // Bar answers are tried first; only when AnswerBars declines does the general Answer
            // make the replies. A failure is recorded in m_strError and handed back, so the loop
            // still learns the request ended.
            work.m_bBars = m_service.AnswerBars(work.m_wCommand, body, work.m_bars, work.m_strLog);
            if (!work.m_bBars)
                work.m_replies = m_service.Answer(work.m_wCommand, body, work.m_strLog);
        } catch (const CParseError& e) {
            work.m_strError = std::string("malformed request, not answered: ") + e.what();
        } catch (const std::exception& e) {
            work.m_strError =
                "request " + std::to_string(work.m_wCommand) + " failed: " + e.what();
        }
        {
            std::lock_guard lock(m_asideMutex);
            m_asideDone.push_back(std::move(work));
        }
        // Wakes the loop, which runs OnAsideDone there. Several results queued before it runs are
        // taken in one pass.
        event_active(m_pAsideDone, 0, 0);
    }
}

void CDataServer::OnAsideDone(int, short, void* arg) {
    auto* self = static_cast<CDataServer*>(arg);
    std::vector<AsideWork> done;
    {
        std::lock_guard lock(self->m_asideMutex);
        // Swapped out under the lock, then handled without it, so the worker can keep queueing.
        done.swap(self->m_asideDone);
    }
    for (AsideWork& work : done) {
        // Lookup by id, not by pointer. A session deleted meanwhile is simply not found, and since
        // ids are never reused, a stale id cannot reach a newer session.
        auto session = self->m_sessionsById.find(work.m_nSession);
        if (session == self->m_sessionsById.end()) continue;  // the client has gone
        session->second->FinishAside(work.m_wCommand, work.m_nSerial, work.m_replies,
                                     work.m_bBars ? &work.m_bars : nullptr, work.m_strLog,
                                     work.m_strError);
    }
}

void CDataServer::StopWorker() {
    {
        std::lock_guard lock(m_asideMutex);
        m_bStopWorker = true;
    }
    m_asideWaiting.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

void CDataServer::OnAcceptError(evconnlistener* listener, void* arg) {
    auto* self = static_cast<CDataServer*>(arg);
    const int error = EVUTIL_SOCKET_ERROR();
    // Left enabled, the listener would be readable again at once: a busy loop of
    // failures. It waits instead, and tries again after the pause.
    evconnlistener_disable(listener);
    if (self->m_nAcceptFailures++ == 0) {
        self->Log(std::string("accept failed: ") + evutil_socket_error_to_string(error) +
                  "; pausing new connections until it succeeds again");
        self->m_nAcceptPauseMs = kFirstAcceptPauseMs;
    } else {
        self->m_nAcceptPauseMs = std::min(self->m_nAcceptPauseMs * 2, self->m_limits.m_nAcceptPauseMaxMs);
    }
    // Example with a maximum of 1000 ms: pauses of 10, 20, 40 … 640, then 1000 ms for every later
    // failure. The min also caps the first pause when the maximum is below 10 ms.
    int ms = std::min(self->m_nAcceptPauseMs, self->m_limits.m_nAcceptPauseMaxMs);
    timeval pause{ms / 1000, (ms % 1000) * 1000};
    evtimer_add(self->m_pAcceptPause, &pause);
}

void CDataServer::OnAcceptPauseOver(int, short, void* arg) {
    auto* self = static_cast<CDataServer*>(arg);
    if (self->m_pListener) evconnlistener_enable(self->m_pListener);
}

void CDataServer::OnAccept(evconnlistener*, int fd, sockaddr*, int, void* arg) {
    auto* self = static_cast<CDataServer*>(arg);
    // The first successful accept after a run of failures logs once and resets the backoff.
    if (self->m_nAcceptFailures) {
        self->Log("accepting again after " + std::to_string(self->m_nAcceptFailures) +
                  " failed accepts");
        self->m_nAcceptFailures = 0;
        self->m_nAcceptPauseMs = 0;
    }
    // Ids start at 1 and only increase. The session is registered both by id (for aside answers)
    // and by pointer (ownership).
    auto session = std::make_unique<CServerSession>(*self, fd, ++self->m_nLastSessionId);
    CServerSession* key = session.get();
    self->m_sessionsById[key->Id()] = key;
    self->m_sessions[key] = std::move(session);
}
