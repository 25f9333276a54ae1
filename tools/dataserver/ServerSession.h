#pragma once
// One client connection of tarrow-dataserver: the message protocol, or one HTTP report.

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "foundation/Buffer.h"

struct BarReply;
struct ReplyMessage;

struct bufferevent;
struct event;
struct evbuffer;
struct evbuffer_cb_entry;
struct evbuffer_cb_info;
class CDataServer;

class CServerSession {
public:
    // id: the server's name for it, never given to another session.
    CServerSession(CDataServer& server, int fd, uint64_t id);
    ~CServerSession();
    CServerSession(const CServerSession&) = delete;
    CServerSession& operator=(const CServerSession&) = delete;

    const std::string& Peer() const { return m_strPeer; }
    uint64_t Id() const { return m_nId; }
    // Output not yet handed to the socket: the output buffer and the delayed queue.
    size_t Unsent() const;
    // How long the socket has taken nothing while output waits in the output buffer
    // (zero when nothing waits there).
    std::chrono::steady_clock::duration StalledFor(std::chrono::steady_clock::time_point now) const;
    // Closes the connection at once, unsent output and all (deletes this).
    void Drop();
    // The server had no room for more output when this session was to answer: it reads
    // and answers again.
    void ResumeAfterWait();
    // The answer the worker made (CDataServer::AnswerAside): sent, and the session reads
    // its next request. The answer is either replies or, for a bar request, bars (their
    // runs referenced, as on the loop); error: why there is none (logged).
    void FinishAside(uint16_t command, int64_t serial, std::vector<ReplyMessage>& replies,
                     const BarReply* bars, const std::string& log, const std::string& error);

private:
    enum class Mode { kUnknown, kWire, kHttp };
    struct Pending {
        std::vector<uint8_t> m_bytes;
        int m_nDelayMs = 0;
    };

    static void OnRead(bufferevent*, void* arg);
    static void OnWrite(bufferevent*, void* arg);
    static void OnEvent(bufferevent*, short what, void* arg);
    static void OnTimer(int, short, void* arg);
    static void OnDeadline(int, short, void* arg);
    static void OnContinue(int, short, void* arg);
    static void OnNoRead(int, short, void* arg);
    // Every change of the output buffer: the server's total, and when the socket last
    // took bytes.
    static void OnOutputChanged(evbuffer*, const evbuffer_cb_info* info, void* arg);

    void ReadWire();
    void ReadHttp();
    void Handle(uint16_t command, int64_t serial, CBuffer& body);
    // Frames, and for the faults changes, the replies of one request and queues them.
    void SendReplies(uint16_t command, int64_t serial, std::vector<ReplyMessage>& replies);
    // A bar reply: written straight into the output when it may be, else copied out as
    // one message.
    void SendBars(uint16_t command, int64_t serial, const BarReply& bars);
    // The close-after fault: true when the session now closes (after its replies).
    bool ClosesAfterFault();
    // Whether bar replies may go straight into the output buffer: the encode-once path is
    // on, no fault changes the bytes, and nothing waits in the delayed queue before them.
    bool WritesDirectly() const;
    // Header, head and the bar runs (by reference) of one reply; false when the output
    // buffer cannot take them (the stream is then broken and must close).
    bool WriteBars(uint16_t command, int64_t serial, const BarReply& reply);
    // Reads from the socket unless the session is closing, paused for its own output, or
    // waiting for room in the server's.
    void UpdateReading();
    std::chrono::steady_clock::duration NoReadLimit() const;
    // Stops reading requests while the unsent output is above the bound; OnWrite resumes.
    bool PauseWhenFull();
    void Queue(std::vector<uint8_t> bytes, int delayMs);
    void Pump();
    void CloseWhenFlushed();
    void Close();
    // Sets the time by which the client must have done something: finish the message it
    // began (the message timeout, from its first byte: a trickle does not extend it), or
    // send one (the message timeout before the login, the idle timeout after).
    void ArmDeadline(bool messageComplete);

    CDataServer& m_server;
    uint64_t m_nId = 0;
    bufferevent* m_pEvent = nullptr;
    event* m_pTimer = nullptr;
    event* m_pDeadline = nullptr;
    event* m_pContinue = nullptr;  // the rest of the requests read, after the other clients
    event* m_pNoRead = nullptr;    // the client has taken nothing for too long
    evbuffer_cb_entry* m_pOutputCb = nullptr;
    std::chrono::steady_clock::time_point m_lastTaken;  // or when output began to wait
    bool m_bWaitingRoom = false;  // for room in the server's unsent output
    bool m_bAwaitingAside = false;  // for the answer the worker makes
    bool m_bPartial = false;  // a message has begun and is not complete
    Mode m_mode = Mode::kUnknown;
    std::string m_strPeer;
    std::deque<Pending> m_queue;
    size_t m_nQueuedBytes = 0;
    bool m_bPaused = false;  // reading stopped until the output drains
    bool m_bTimerArmed = false;
    bool m_bLoggedIn = false;
    bool m_bClosing = false;
    int m_nReceived = 0;
    CBuffer m_body;
};
