/*
 * Drives one outgoing connect at a time on the loop thread. Connect starts a non-blocking connect
 * on a buffer event with a write timeout, OnConnectEvent hands a connected socket to the
 * new-connection callback, and failures pass through OnConnectError to Retry, which schedules the
 * next step after a growing delay. The failure count lives in m_pFailureCount, and m_bConnect,
 * cleared by Stop, is checked again in every scheduled task.
 */
#include "net/Connector.h"

#include <arpa/inet.h>
#include <event2/bufferevent.h>
#include <event2/event.h>

#include <algorithm>
#include <cerrno>

#include "net/EventLoopThread.h"

Connector::Connector(RunningLoop* loop, const sockaddr_in& server)
    : m_pLoop(loop), m_serverAddr(server) {}

Connector::~Connector() {
    // The attempt's buffer event was made without close-on-free, so its socket is read out first
    // and closed separately after the free.
    if (m_pPending) {
        evutil_socket_t fd = bufferevent_getfd(m_pPending);
        bufferevent_free(m_pPending);
        if (fd >= 0) evutil_closesocket(fd);
    }
    delete m_pCallbackSelf;
}

int Connector::BackoffMs(int failures) const {
    // Failure n waits base shifted left by n-1, with the shift clamped to 0..16 and done in 64
    // bits before the cap. With base 100 and cap 5000, failures 1, 2 and 3 give 100, 200 and 400
    // ms, and failure 7 would give 6400, capped to 5000.
    int shift = std::clamp(failures - 1, 0, 16);
    return int(std::min<int64_t>(int64_t(m_nBackoffBaseMs) << shift, m_nBackoffCapMs));
}

void Connector::Start() {
    m_bConnect = true;
    std::weak_ptr<Connector> weak = shared_from_this();
    RunInLoop(m_pLoop, [weak] {
        if (auto self = weak.lock(); self && self->m_bConnect) self->Connect();
    });
}

void Connector::Stop() {
    m_bConnect = false;
    // On the loop thread the attempt is dropped at once; from elsewhere the cancel is posted to
    // the loop thread.
    if (m_pLoop->IsInLoopThread()) {
        CancelConnect();
        return;
    }
    std::weak_ptr<Connector> weak = shared_from_this();
    RunInLoop(m_pLoop, [weak] {
        if (auto self = weak.lock()) self->CancelConnect();
    });
}

void Connector::Connect() {
    // A new attempt replaces any earlier one, freeing its buffer event and socket first.
    if (m_pPending) DropAttempt();
    if (!m_pCallbackSelf) m_pCallbackSelf = new std::weak_ptr<Connector>(shared_from_this());
    // With fd -1, bufferevent_socket_connect creates the socket itself.
    m_pPending = bufferevent_socket_new(m_pLoop->m_pBase, -1, BEV_OPT_THREADSAFE);
    bufferevent_setcb(m_pPending, nullptr, nullptr, OnConnectEvent, m_pCallbackSelf);
    m_bConnecting = true;
    // An address that swallows the handshake would otherwise hold the attempt for the
    // kernel's two minutes.
    timeval limit{kConnectTimeoutSeconds, 0};
    bufferevent_set_timeouts(m_pPending, nullptr, &limit);
    errno = 0;
    if (bufferevent_socket_connect(m_pPending, reinterpret_cast<const sockaddr*>(&m_serverAddr),
                                   sizeof m_serverAddr) != 0) {
        // Some failures leave errno at zero; counting them as refused still sends them through
        // Retry.
        int error = errno ? errno : ECONNREFUSED;
        // Failing before any event: go through the same path, but off this call stack.
        std::weak_ptr<Connector> weak = shared_from_this();
        RunInLoop(m_pLoop, [weak, error] {
            if (auto self = weak.lock(); self && self->m_bConnect) self->OnConnectError(error);
        });
    }
}

void Connector::OnConnectEvent(bufferevent* bev, short what, void* arg) {
    auto self = static_cast<std::weak_ptr<Connector>*>(arg)->lock();
    // Events from an attempt that has already been replaced or dropped are ignored, by comparing
    // the buffer event with m_pPending.
    if (!self || bev != self->m_pPending) return;
    if (what & BEV_EVENT_CONNECTED) {
        evutil_socket_t fd = bufferevent_getfd(bev);
        bufferevent_free(bev);  // created without close-on-free: the socket stays open
        self->m_pPending = nullptr;
        self->m_bConnecting = false;
        // If Stop ran while the connect was in flight, or no callback takes the socket, the socket
        // is closed rather than left open.
        if (self->m_bConnect && self->m_newConnectionCallback)
            self->m_newConnectionCallback(fd);
        else
            evutil_closesocket(fd);
        return;
    }
    if (what & (BEV_EVENT_ERROR | BEV_EVENT_EOF | BEV_EVENT_TIMEOUT)) {
        // A timeout or EOF may carry no socket error, so zero is counted as refused, and the
        // attempt is retried.
        int error = EVUTIL_SOCKET_ERROR();
        self->OnConnectError(error ? error : ECONNREFUSED);
    }
}

void Connector::OnConnectError(int error) {
    // These errors mean the connect is still under way rather than failed, so no failure is
    // counted.
    if (error == EINPROGRESS || error == EINTR || error == EISCONN) {
        m_bConnecting = true;  // the next event settles it
        return;
    }
    // Every other error is worth another try, host unreachable included: networks come
    // back, and the back-off keeps the retries cheap.
    Retry();
}

void Connector::Retry() {
    // The count is raised before the check, so the 16th failure in a row calls the give-up
    // callback exactly once, and every later failure only returns.
    int failures = ++*m_pFailureCount;
    if (failures > kMaxFailures) {
        // The attempt is left for Stop to cancel, as nothing more is tried from here.
        if (failures == kMaxFailures + 1 && m_giveUpCallback) m_giveUpCallback();
        return;
    }
    DropAttempt();
    if (!m_bConnect) return;
    std::weak_ptr<Connector> weak = shared_from_this();
    // With a failure callback installed, the delayed task reports the address and port instead of
    // reconnecting, leaving the next step to that callback. The address is captured as text, so
    // the task needs only the connector's flag.
    if (m_failureCallback) {
        char ip[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &m_serverAddr.sin_addr, ip, sizeof ip);
        std::string address = ip;
        uint16_t port = ntohs(m_serverAddr.sin_port);
        RunInLoopAfter(m_pLoop, BackoffMs(failures), [weak, address, port] {
            if (auto self = weak.lock(); self && self->m_bConnect && self->m_failureCallback)
                self->m_failureCallback(address, port);
        });
    } else {
        RunInLoopAfter(m_pLoop, BackoffMs(failures), [weak] {
            if (auto self = weak.lock(); self && self->m_bConnect) self->Connect();
        });
    }
}

void Connector::CancelConnect() {
    m_bConnecting = false;
    DropAttempt();
}

// Used by CancelConnect and before every new or retried attempt. When no attempt is pending it
// only clears the flag.
void Connector::DropAttempt() {
    m_bConnecting = false;
    if (!m_pPending) return;
    evutil_socket_t fd = bufferevent_getfd(m_pPending);
    bufferevent_free(m_pPending);
    m_pPending = nullptr;
    if (fd >= 0) evutil_closesocket(fd);
}
