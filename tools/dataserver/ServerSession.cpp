/*
 * Serves one client connection on the server's libevent loop. The first four bytes decide between
 * HTTP, which is answered once and then closed, and the wire protocol. Wire requests are taken by
 * ReadWire and answered by Handle through the market service, on the loop or, for slow ones, on
 * the server's worker. Replies go through a queue that can delay pieces for the test faults; bars
 * can instead go straight into the output by reference. Timers and flags throttle a client, and
 * Close makes the server delete the session.
 */
#include "ServerSession.h"

#include <arpa/inet.h>
#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <netinet/in.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "DataServer.h"
#include "MarketService.h"
#include "foundation/MyLog.h"
#include "foundation/ParseError.h"
#include "protocol/DataHead.h"
#include "net/WireProtocol.h"

namespace {
constexpr size_t kMaxHttpHead = 16 * 1024;
constexpr size_t kMaxHttpBody = 1 << 20;
constexpr int kSlowChunkMs = 20;
constexpr int kSplitPieceMs = 2;
// The longest the loop answers one client's requests before it serves the others.
constexpr std::chrono::milliseconds kReadSlice{2};

// Splits a duration into whole seconds and microseconds: 1.5 s gives {1, 500000}.
timeval TimevalOf(std::chrono::steady_clock::duration d) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    return {time_t(micros / 1000000), suseconds_t(micros % 1000000)};
}
}  // namespace

// The output callback is registered before reading starts, so every byte the session buffers
// reaches the server's unsent total. The deadline is armed at once, so a client that sends nothing
// is closed after the message timeout.
CServerSession::CServerSession(CDataServer& server, int fd, uint64_t id)
    : m_server(server), m_nId(id) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length);
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
    m_strPeer = std::string(ip) + ":" + std::to_string(ntohs(peer.sin_port));

    m_pEvent = bufferevent_socket_new(server.GetBase(), fd, BEV_OPT_CLOSE_ON_FREE);
    m_pTimer = evtimer_new(server.GetBase(), OnTimer, this);
    m_pDeadline = evtimer_new(server.GetBase(), OnDeadline, this);
    m_pContinue = evtimer_new(server.GetBase(), OnContinue, this);
    m_pNoRead = evtimer_new(server.GetBase(), OnNoRead, this);
    m_lastTaken = std::chrono::steady_clock::now();
    m_pOutputCb = evbuffer_add_cb(bufferevent_get_output(m_pEvent), OnOutputChanged, this);
    bufferevent_setcb(m_pEvent, OnRead, OnWrite, OnEvent, this);
    bufferevent_enable(m_pEvent, EV_READ | EV_WRITE);
    ArmDeadline(true);
}

// The output callback is removed first, so freeing the bufferevent cannot report into a session
// being destroyed; Forget is given the bytes still unsent.
CServerSession::~CServerSession() {
    evbuffer_remove_cb_entry(bufferevent_get_output(m_pEvent), m_pOutputCb);
    m_server.Forget(this, Unsent());
    event_free(m_pNoRead);
    event_free(m_pContinue);
    event_free(m_pDeadline);
    event_free(m_pTimer);
    bufferevent_free(m_pEvent);
}

void CServerSession::OnRead(bufferevent*, void* arg) {
    auto* self = static_cast<CServerSession*>(arg);
    if (self->m_bClosing) {
        evbuffer* input = bufferevent_get_input(self->m_pEvent);
        evbuffer_drain(input, evbuffer_get_length(input));
        return;
    }
    if (self->m_mode == Mode::kUnknown) {
        evbuffer* input = bufferevent_get_input(self->m_pEvent);
        // The mode is decided once, from the first four bytes; with fewer than four it stays
        // unknown until more arrive.
        if (evbuffer_get_length(input) < 4) return;
        char start[4];
        evbuffer_copyout(input, start, 4);
        bool http = !std::memcmp(start, "POST", 4) || !std::memcmp(start, "GET ", 4) ||
                    !std::memcmp(start, "HEAD", 4) || !std::memcmp(start, "PUT ", 4);
        self->m_mode = http ? Mode::kHttp : Mode::kWire;
    }
    if (self->m_mode == Mode::kHttp)
        self->ReadHttp();
    else
        self->ReadWire();
}

// Runs when output falls to the write low watermark, which is 0 normally and half the per-client
// bound while paused; a closing session with an empty queue closes here.
void CServerSession::OnWrite(bufferevent*, void* arg) {
    auto* self = static_cast<CServerSession*>(arg);
    if (self->m_bClosing && self->m_queue.empty()) {
        self->Close();
        return;
    }
    const size_t bound = self->m_server.m_replyPath.m_nMaxUnsent;
    if (self->m_bPaused && self->Unsent() <= bound / 2) {
        self->m_bPaused = false;
        bufferevent_setwatermark(self->m_pEvent, EV_WRITE, 0, 0);
        self->UpdateReading();
        self->ReadWire();  // the requests that arrived meanwhile
    }
}

// Every add to or removal from the output goes to the server's total. The stall clock restarts
// when bytes leave and also when output starts from empty, so a stall counts from when something
// began to wait.
void CServerSession::OnOutputChanged(evbuffer*, const evbuffer_cb_info* info, void* arg) {
    auto* self = static_cast<CServerSession*>(arg);
    self->m_server.AddUnsent(info->n_added, info->n_deleted);
    const bool began = info->orig_size == 0 && info->n_added > 0;
    if (info->n_deleted > 0 || began) self->m_lastTaken = std::chrono::steady_clock::now();
    if (began && !evtimer_pending(self->m_pNoRead, nullptr)) {
        const timeval limit = TimevalOf(self->NoReadLimit());
        evtimer_add(self->m_pNoRead, &limit);
    }
}

std::chrono::steady_clock::duration CServerSession::NoReadLimit() const {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(m_server.GetLimits().m_fNoReadTimeout));
}

// Bytes taken since arming move m_lastTaken. With a 60 s limit and bytes taken 20 s after arming,
// stalled is 40 s when the timer fires, and the timer is set again for the remaining 20 s.
void CServerSession::OnNoRead(int, short, void* arg) {
    auto* self = static_cast<CServerSession*>(arg);
    const size_t waiting = evbuffer_get_length(bufferevent_get_output(self->m_pEvent));
    if (waiting == 0) return;  // armed again when output is added
    const auto limit = self->NoReadLimit();
    const auto stalled = self->StalledFor(std::chrono::steady_clock::now());
    if (stalled < limit) {
        const timeval rest = TimevalOf(limit - stalled);
        evtimer_add(self->m_pNoRead, &rest);
        return;
    }
    self->m_server.Log(self->m_strPeer + ": took nothing of " + std::to_string(self->Unsent()) +
                       " unsent bytes for " +
                       std::to_string(self->m_server.GetLimits().m_fNoReadTimeout) +
                       " s, connection dropped");
    self->Drop();  // deletes self
}

void CServerSession::OnContinue(int, short, void* arg) {
    static_cast<CServerSession*>(arg)->ReadWire();
}

// Only bytes in the output buffer count; pieces still held in the queue by a delay do not make a
// stall.
std::chrono::steady_clock::duration CServerSession::StalledFor(
    std::chrono::steady_clock::time_point now) const {
    if (evbuffer_get_length(bufferevent_get_output(m_pEvent)) == 0)
        return std::chrono::steady_clock::duration::zero();
    return now - m_lastTaken;
}

void CServerSession::Drop() {
    Close();
}

// Clears the waiting-room hold set in ReadWire and takes up the requests left unread.
void CServerSession::ResumeAfterWait() {
    m_bWaitingRoom = false;
    UpdateReading();
    ReadWire();
}

// Reading stays on only while none of the four holds applies; with reading off, requests stay in
// the socket.
void CServerSession::UpdateReading() {
    if (!m_bClosing && !m_bPaused && !m_bWaitingRoom && !m_bAwaitingAside)
        bufferevent_enable(m_pEvent, EV_READ);
    else
        bufferevent_disable(m_pEvent, EV_READ);
}

// Bytes in the output buffer plus queued pieces not yet written, such as split or slow pieces
// waiting for their timer.
size_t CServerSession::Unsent() const {
    return evbuffer_get_length(bufferevent_get_output(m_pEvent)) + m_nQueuedBytes;
}

bool CServerSession::PauseWhenFull() {
    const size_t bound = m_server.m_replyPath.m_nMaxUnsent;
    // A bound of 0 turns the pause off. With a bound of 8 MB, the session pauses above 8 MB, and
    // OnWrite resumes it at 4 MB or less.
    if (bound == 0 || Unsent() <= bound) return false;
    // The client reads slower than it asks: leave its requests in the socket until half
    // the output has gone; OnWrite is called at that mark.
    m_bPaused = true;
    UpdateReading();
    bufferevent_setwatermark(m_pEvent, EV_WRITE, bound / 2, 0);
    return true;
}

void CServerSession::OnEvent(bufferevent*, short what, void* arg) {
    if (what & (BEV_EVENT_EOF | BEV_EVENT_ERROR | BEV_EVENT_TIMEOUT))
        static_cast<CServerSession*>(arg)->Close();
}

// A partial message keeps the deadline set at its first bytes, so trickling bytes cannot extend
// it. A complete message restarts the clock: the message timeout applies until login, and the idle
// timeout after it. Adding a pending timer again reschedules it.
void CServerSession::ArmDeadline(bool messageComplete) {
    if (!messageComplete && m_bPartial) return;  // the running message keeps its deadline
    m_bPartial = !messageComplete;
    const ServerLimits& limits = m_server.GetLimits();
    double seconds = m_bPartial || !m_bLoggedIn ? limits.m_fMessageTimeout : limits.m_fIdleTimeout;
    auto micros = int64_t(seconds * 1e6);
    timeval tv{time_t(micros / 1000000), suseconds_t(micros % 1000000)};
    evtimer_add(m_pDeadline, &tv);
}

void CServerSession::OnDeadline(int, short, void* arg) {
    auto* self = static_cast<CServerSession*>(arg);
    const ServerLimits& limits = self->m_server.GetLimits();
    if (self->m_bPartial)
        self->m_server.Log(self->m_strPeer + ": no complete message within " +
                           std::to_string(limits.m_fMessageTimeout) + " s, connection closed");
    else
        self->m_server.Log(self->m_strPeer + ": silent for " +
                           std::to_string(self->m_bLoggedIn ? limits.m_fIdleTimeout
                                                            : limits.m_fMessageTimeout) +
                           " s, connection closed");
    self->Close();  // deletes self
}

// Clearing the front piece's delay lets Pump write it and arm the timer for the next delayed
// piece. SendBars also arms this timer with no delay; Pump then finds the queue empty and the
// output drained, and closes.
void CServerSession::OnTimer(int, short, void* arg) {
    auto* self = static_cast<CServerSession*>(arg);
    self->m_bTimerArmed = false;
    if (!self->m_queue.empty()) self->m_queue.front().m_nDelayMs = 0;
    self->Pump();
}

// Takes and answers whole requests until the input runs short or a hold applies. The room check
// runs only when bytes are waiting, so an idle client is never put in the waiting room.
void CServerSession::ReadWire() {
    evbuffer* input = bufferevent_get_input(m_pEvent);
    CDataHead head;
    const auto start = std::chrono::steady_clock::now();
    while (!m_bClosing) {
        if (m_bAwaitingAside || m_bWaitingRoom || m_bPaused || PauseWhenFull()) return;
        if (evbuffer_get_length(input) > 0 && m_server.MustWaitForRoom(Unsent())) {
            // The server holds all the unsent output it may: this client's request stays
            // unread until there is room.
            m_bWaitingRoom = true;
            UpdateReading();
            m_server.WaitForRoom(this);
            return;
        }
        wire::FrameResult result =
            wire::TakeMessage(input, head, m_body, CDataServer::kMaxRequestBody);
        if (result == wire::FrameResult::kNeedMore) {
            // Bytes of a message that has not arrived whole: its clock runs.
            if (evbuffer_get_length(input) > 0) ArmDeadline(false);
            return;
        }
        if (result != wire::FrameResult::kMessage) {
            m_server.Log(m_strPeer + ": " +
                         (result == wire::FrameResult::kBadMarker ? "not a message header"
                                                                  : "request too long") +
                         ", connection closed");
            Close();
            return;
        }
        ++m_nReceived;
        ArmDeadline(true);
        Handle(head.m_wCommand, head.m_nSerial, m_body);
        // An aside request holds further requests until FinishAside runs; a fault close may
        // already have deleted the session, so nothing here may run after it.
        if (m_bAwaitingAside || ClosesAfterFault()) return;
        // After 2 ms of answering, the rest waits for a zero timer, so other clients' events run
        // in between.
        if (std::chrono::steady_clock::now() - start >= kReadSlice &&
            evbuffer_get_length(input) > 0) {
            // The other clients first; the rest of these requests after them.
            const timeval now{0, 0};
            evtimer_add(m_pContinue, &now);
            return;
        }
    }
}

// Counts the current message: with close-after=3, the third request is answered before closing
// begins. Callers return at once on true, because CloseWhenFlushed may already have deleted the
// session.
bool CServerSession::ClosesAfterFault() {
    const int closeAfter = m_server.GetFaults().m_nCloseAfter;
    if (closeAfter <= 0 || m_nReceived < closeAfter) return false;
    m_server.Log(m_strPeer + ": closing after " + std::to_string(m_nReceived) +
                 " messages (fault)");
    CloseWhenFlushed();
    return true;
}

// Runs on the loop with the worker's answer to the request Handle sent aside. An error is only
// logged, and that request gets no reply.
void CServerSession::FinishAside(uint16_t command, int64_t serial,
                                 std::vector<ReplyMessage>& replies, const BarReply* bars,
                                 const std::string& log, const std::string& error) {
    m_bAwaitingAside = false;
    if (!error.empty()) {
        m_server.Log(m_strPeer + ": " + error);
    } else {
        if (!log.empty()) m_server.Log(m_strPeer + ": " + log);
        if (bars)
            SendBars(command, serial, *bars);
        else
            SendReplies(command, serial, replies);
    }
    if (m_bClosing || ClosesAfterFault()) return;
    UpdateReading();
    ReadWire();  // the requests that arrived meanwhile
}

// Bars go out by reference only when the server encodes once and no fault rewrites or splits the
// bytes. No queued piece may be waiting, because writing past the queue would reorder replies.
bool CServerSession::WritesDirectly() const {
    const ServerFaults& faults = m_server.GetFaults();
    return m_server.m_replyPath.m_bEncodeOnce && !faults.m_bBadMarker && !faults.m_bOversized &&
           !faults.m_bSplitChunks && m_queue.empty();
}

// The header's body length covers the head plus all runs, so the bytes added here must match it
// exactly. False leaves whatever was already added in the output.
bool CServerSession::WriteBars(uint16_t command, int64_t serial, const BarReply& reply) {
    evbuffer* out = bufferevent_get_output(m_pEvent);
    CDataHead head;
    head.m_wCommand = command;
    head.m_wSubtype = CDataHead::kRequestSubtype;
    head.m_nSerial = serial;
    head.m_nBodyLength = uint32_t(reply.BodyLength());
    uint8_t bytes[CDataHead::kSize];
    head.Encode(bytes);
    if (evbuffer_add(out, bytes, sizeof bytes) != 0 ||
        evbuffer_add(out, reply.m_head.data(), reply.m_head.size()) != 0)
        return false;
    for (const BarReply::Run& run : reply.m_runs) {
        // The output holds a reference to the bar list until the bytes have gone.
        auto* keep = new BarList(run.m_list);
        auto release = [](const void*, size_t, void* extra) { delete static_cast<BarList*>(extra); };
        if (evbuffer_add_reference(out, run.m_list->data() + run.m_nBegin,
                                   (run.m_nEnd - run.m_nBegin) * sizeof(CDayItem), release,
                                   keep) != 0) {
            // A failed add never calls release, so the copy is freed here.
            delete keep;
            return false;
        }
    }
    return true;
}

// AnswerBars returns false without reading the body, so Answer still reads it from the start. A
// malformed or failing request is logged and gets no reply.
void CServerSession::Handle(uint16_t command, int64_t serial, CBuffer& body) {
    if (m_server.GetService().TakesLong(command, body)) {
        // Made on the worker; this client's next request waits for it.
        m_bAwaitingAside = true;
        UpdateReading();
        m_server.AnswerAside(*this, command, serial, body);
        return;
    }
    std::vector<ReplyMessage> replies;
    BarReply bars;
    bool direct = false;
    std::string log;
    try {
        direct = WritesDirectly() && m_server.GetService().AnswerBars(command, body, bars, log);
        if (!direct) replies = m_server.GetService().Answer(command, body, log);
    } catch (const CParseError& e) {
        m_server.Log(m_strPeer + ": malformed request, not answered: " + e.what());
        return;
    } catch (const std::exception& e) {
        m_server.Log(m_strPeer + ": request " + std::to_string(command) + " failed: " + e.what());
        return;
    }
    if (!log.empty()) m_server.Log(m_strPeer + ": " + log);
    if (direct)
        SendBars(command, serial, bars);
    else
        SendReplies(command, serial, replies);
}

void CServerSession::SendBars(uint16_t command, int64_t serial, const BarReply& bars) {
    if (!WritesDirectly()) {
        // Faults or queued pieces rule out the direct path: the bars are copied into one body and
        // sent like any other reply.
        std::vector<ReplyMessage> replies{ReplyMessage{bars.Body(), false}};
        SendReplies(command, serial, replies);
        return;
    }
    if (WriteBars(command, serial, bars)) return;
    // A part of a message went out: the stream has lost its place. What is buffered is
    // dropped and the connection closes from the loop (the caller still runs on this
    // session).
    m_server.Log(m_strPeer + ": reply " + std::to_string(command) +
                 " could not be buffered, connection closed");
    evbuffer* out = bufferevent_get_output(m_pEvent);
    evbuffer_drain(out, evbuffer_get_length(out));
    m_bClosing = true;
    bufferevent_disable(m_pEvent, EV_READ);
    timeval now{0, 0};
    evtimer_add(m_pTimer, &now);
    m_bTimerArmed = true;
}

void CServerSession::SendReplies(uint16_t command, int64_t serial,
                                 std::vector<ReplyMessage>& replies) {
    // Logins are exempt from the marker and oversize faults, so a client can log in and then meet
    // them on later replies; a first reply byte of 1 marks the session logged in.
    const bool login = command == wire::kLogin || command == wire::kGuestLogin;
    if (login && !replies.empty() && !replies[0].m_body.empty()) {
        m_bLoggedIn = replies[0].m_body[0] == 1;
        ArmDeadline(true);  // the idle timeout from now on
    }
    const ServerFaults& faults = m_server.GetFaults();

    for (size_t i = 0; i < replies.size(); ++i) {
        CBuffer message;
        wire::AppendMessage(message, command, serial, replies[i].m_body.data(),
                            uint32_t(replies[i].m_body.size()));
        std::vector<uint8_t> bytes(message.GetData(), message.GetData() + message.GetLength());
        if (!login && faults.m_bBadMarker) {
            bytes[0] = 0x47;
            bytes[1] = 0x45;
        }
        if (!login && faults.m_bOversized) {
            // A header announcing a body far beyond any bound, and nothing after it.
            const uint32_t huge = 1u << 30;
            std::memcpy(&bytes[14], &huge, 4);
            bytes.resize(CDataHead::kSize);
            Queue(std::move(bytes), 0);
            return;
        }
        if (faults.m_bSplitChunks && bytes.size() > 8) {
            // Header and body cut apart and sent a few milliseconds apart.
            size_t cuts[] = {0, 5, 25, 25 + (bytes.size() - 25) / 2, bytes.size()};
            for (size_t c = 0; c + 1 < std::size(cuts); ++c)
                if (cuts[c + 1] > cuts[c])
                    Queue(std::vector<uint8_t>(bytes.begin() + long(cuts[c]),
                                               bytes.begin() + long(cuts[c + 1])),
                          kSplitPieceMs);
        } else {
            // The first message goes at once, and each later chunk waits 20 ms after the one
            // before it.
            Queue(std::move(bytes),
                  replies[i].m_bChunk && faults.m_bSlowChunks && i > 0 ? kSlowChunkMs : 0);
        }
        // Only the first chunk is queued, and the connection closes once it has gone.
        if (replies[i].m_bChunk && faults.m_bCutDownload && replies.size() > 1) {
            m_server.Log(m_strPeer + ": download cut after its first chunk (fault)");
            CloseWhenFlushed();
            return;
        }
    }
}

// Queued bytes count toward the server's total at once. Pump takes them off when it writes them,
// and the output callback adds them back, so each byte is counted once.
void CServerSession::Queue(std::vector<uint8_t> bytes, int delayMs) {
    m_nQueuedBytes += bytes.size();
    m_server.AddUnsent(bytes.size(), 0);
    m_queue.push_back({std::move(bytes), delayMs});
    Pump();
}

// Pieces leave in order: a delayed front piece holds back everything behind it until OnTimer
// clears its delay.
void CServerSession::Pump() {
    while (!m_queue.empty()) {
        Pending& front = m_queue.front();
        if (front.m_nDelayMs > 0) {
            if (!m_bTimerArmed) {
                timeval tv{0, front.m_nDelayMs * 1000};
                evtimer_add(m_pTimer, &tv);
                m_bTimerArmed = true;
            }
            return;
        }
        bufferevent_write(m_pEvent, front.m_bytes.data(), front.m_bytes.size());
        m_nQueuedBytes -= front.m_bytes.size();
        m_server.AddUnsent(0, front.m_bytes.size());
        m_queue.pop_front();
    }
    if (m_bClosing && evbuffer_get_length(bufferevent_get_output(m_pEvent)) == 0) Close();
}

// Reading stops at once. The session closes now if nothing is left; otherwise Pump or OnWrite
// closes it once the last bytes have gone.
void CServerSession::CloseWhenFlushed() {
    m_bClosing = true;
    bufferevent_disable(m_pEvent, EV_READ);
    if (m_queue.empty() && evbuffer_get_length(bufferevent_get_output(m_pEvent)) == 0) Close();
}

// The server deletes this session inside Remove, so callers must not touch members after Close.
void CServerSession::Close() {
    m_server.Remove(this);  // deletes this
}

// Serves one HTTP request per connection. pullup makes the input contiguous so it can be searched
// as text, and a head is awaited for up to 16 KiB before the connection closes.
void CServerSession::ReadHttp() {
    evbuffer* input = bufferevent_get_input(m_pEvent);
    size_t length = evbuffer_get_length(input);
    const char* data = reinterpret_cast<const char*>(evbuffer_pullup(input, -1));
    std::string_view text(data, length);
    size_t headEnd = text.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) {
        if (length > kMaxHttpHead) Close();
        return;
    }
    std::string_view head = text.substr(0, headEnd);
    // Copied: the input is drained below, and the view would point into freed memory.
    const std::string requestLine(head.substr(0, head.find("\r\n")));
    size_t contentLength = 0;
    for (size_t pos = head.find("\r\n"); pos != std::string_view::npos;) {
        size_t next = head.find("\r\n", pos + 2);
        std::string line(head.substr(
            pos + 2, next == std::string_view::npos ? std::string_view::npos : next - pos - 2));
        // Header names match case-insensitively: only the part before the colon is lowercased, so
        // values keep their case.
        for (size_t i = 0; i < line.size() && line[i] != ':'; ++i)
            line[i] = char(std::tolower(static_cast<unsigned char>(line[i])));
        if (line.starts_with("content-length:")) {
            try {
                // stoul skips the space after the colon, so "content-length: 12" gives 12; a value
                // that is not a number, or is too big, throws.
                contentLength = std::stoul(line.substr(15));
            } catch (...) {
                // Refused below as too long.
                m_server.Log(m_strPeer + ": unreadable Content-Length (" + CaughtExceptionText() +
                             ")");
                contentLength = kMaxHttpBody + 1;
            }
        }
        pos = next;
    }
    if (contentLength > kMaxHttpBody) {
        Close();
        return;
    }
    // Waits for the whole body: a 100-byte head with Content-Length 20 needs 124 bytes, the extra
    // four being the blank line.
    if (length < headEnd + 4 + contentLength) return;
    std::string body(text.substr(headEnd + 4, contentLength));
    evbuffer_drain(input, length);

    // Every request is answered "ok" and closed, but only POST /action/msg gets 200. Its body is
    // logged compact when it parses as JSON, and as sent otherwise.
    std::string status = "404 Not Found";
    if (requestLine.starts_with("POST /action/msg ")) {
        status = "200 OK";
        nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
        m_server.Log("report " + (parsed.is_discarded() ? body : parsed.dump()));
    }
    std::string answer = "HTTP/1.1 " + status +
                         "\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
                         "Connection: close\r\n\r\nok";
    Queue(std::vector<uint8_t>(answer.begin(), answer.end()), 0);
    CloseWhenFlushed();
}
