#pragma once
// tarrow-dataserver's engine: listens on 127.0.0.1 only, frames requests with the
// client's own protocol code, answers them through CMarketService, and takes the report
// posts of the client on "/action/msg" on the same port (a connection that opens with an
// HTTP request line is served as HTTP). Everything runs on the thread that calls Run,
// but for the answers that take long to make (a minute history to pack): a worker thread
// makes those and hands them back to the loop.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MarketService.h"
#include "MarketSource.h"
#include "ServerOptions.h"

class CBuffer;
struct event_base;
struct evconnlistener;
class CServerSession;

class CDataServer {
public:
    // Largest request body taken from a client.
    static constexpr uint32_t kMaxRequestBody = 1u << 20;

    CDataServer(CMarketSource& source, const ServerFaults& faults,
                const ServerLimits& limits = ServerLimits());
    ~CDataServer();
    CDataServer(const CDataServer&) = delete;
    CDataServer& operator=(const CDataServer&) = delete;

    // Binds 127.0.0.1:port (0 = a free port). False with error set when that fails.
    bool Listen(uint16_t port, std::string& error);
    uint16_t GetPort() const { return m_nPort; }
    // Serves until Stop. Stop may be called from any thread.
    void Run();
    void Stop();

    // One line per event worth knowing (logins, reports, faults, dropped clients).
    std::function<void(const std::string&)> m_log;

    // How replies go out. Bar replies are encoded once, straight into the connection's
    // output buffer, their bars referenced there rather than copied (off: every reply is
    // copied out of a message buffer, as the byte-changing faults need anyway). A
    // connection whose unsent output passes the bound reads no further request until it
    // has drained to half of it (0: no bound), so a client that asks faster than it reads
    // costs the server a bounded amount of memory.
    static constexpr size_t kMaxUnsentOutput = 4u << 20;
    struct ReplyPath {
        bool m_bEncodeOnce = true;
        size_t m_nMaxUnsent = kMaxUnsentOutput;
    };
    ReplyPath m_replyPath;

    const ServerFaults& GetFaults() const { return m_faults; }
    const ServerLimits& GetLimits() const { return m_limits; }
    CMarketService& GetService() { return m_service; }
    event_base* GetBase() const { return m_pBase; }
    void Log(const std::string& line);
    void Remove(CServerSession* session);

    // Output of all connections not yet handed to their sockets (output buffers and
    // delayed queues); each session reports its changes.
    size_t GetUnsentTotal() const { return m_nUnsentTotal; }
    void AddUnsent(size_t added, size_t removed);
    // Whether a session must wait before it answers another request: the total is over
    // its bound and the session still has output unsent, or over kCeiling times the
    // bound. A client that has taken all it was sent is answered up to the ceiling, so
    // that a burst of clients that never read (each with one reply, none stalled long
    // enough yet to be dropped) does not hold up the clients that do read.
    static constexpr size_t kCeiling = 4;
    bool MustWaitForRoom(size_t sessionUnsent) const;
    // Queues a session that must wait; it is resumed (CServerSession::ResumeAfterWait)
    // once there is room, made if need be by dropping clients that take nothing.
    void WaitForRoom(CServerSession* session);
    // A session going away (the destructor): out of the queue, its output out of the total.
    void Forget(CServerSession* session, size_t unsent);

    // Has the worker answer a request that takes long (CMarketService::TakesLong); the
    // answer comes back to the session on the loop (CServerSession::FinishAside), unless
    // it has gone meanwhile. The session reads nothing more until then, so its replies
    // keep the order of its requests.
    void AnswerAside(const CServerSession& session, uint16_t command, int64_t serial,
                     const CBuffer& body);

    // How long a client must have taken nothing while its output waits before it may be
    // dropped to make room (never longer than the no-read timeout). Readers take bytes
    // every few milliseconds; clients that stopped are dropped, the longest stalled first.
    static constexpr std::chrono::milliseconds kStallBeforeDrop{250};

private:
    static void OnAccept(evconnlistener*, int fd, struct sockaddr*, int, void* arg);
    // accept failed for good (no descriptor, no memory): the listener pauses, for longer
    // each time it fails again, and one line is logged per run of failures.
    static void OnAcceptError(evconnlistener*, void* arg);
    static void OnAcceptPauseOver(int, short, void* arg);
    // Makes room when sessions wait for it and resumes the ones that may go on.
    static void OnRoom(int, short, void* arg);
    // Drops stalled sessions, the longest stalled first, until the total is under its
    // bound; returns how long until the next session may be dropped (0: none is stalled).
    std::chrono::milliseconds MakeRoom();
    void ScheduleRoom(std::chrono::milliseconds after);

    struct AsideWork {
        uint64_t m_nSession = 0;
        uint16_t m_wCommand = 0;
        int64_t m_nSerial = 0;
        std::vector<uint8_t> m_body;
        std::vector<ReplyMessage> m_replies;
        BarReply m_bars;
        bool m_bBars = false;  // the answer is m_bars
        std::string m_strLog;
        std::string m_strError;  // set when the request could not be answered
    };
    void WorkAside();  // the worker thread
    static void OnAsideDone(int, short, void* arg);
    void StopWorker();

    CMarketSource& m_source;
    ServerFaults m_faults;
    ServerLimits m_limits;
    CMarketService m_service;
    event_base* m_pBase = nullptr;
    evconnlistener* m_pListener = nullptr;
    uint16_t m_nPort = 0;
    struct event* m_pAcceptPause = nullptr;
    int m_nAcceptPauseMs = 0;   // the current pause; 0 while accepts succeed
    int m_nAcceptFailures = 0;  // in the current run of failures
    std::map<CServerSession*, std::unique_ptr<CServerSession>> m_sessions;
    std::map<uint64_t, CServerSession*> m_sessionsById;  // ids are never reused
    uint64_t m_nLastSessionId = 0;
    size_t m_nUnsentTotal = 0;
    std::deque<CServerSession*> m_waiting;  // in the order they began to wait
    struct event* m_pRoom = nullptr;

    std::thread m_worker;  // started with the first answer it is given
    std::mutex m_asideMutex;
    std::condition_variable m_asideWaiting;
    std::deque<AsideWork> m_asideToDo;
    std::vector<AsideWork> m_asideDone;
    bool m_bStopWorker = false;
    struct event* m_pAsideDone = nullptr;
};
