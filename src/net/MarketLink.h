#pragma once
// The network client wired to the market-data core: one CSubscriber with the login chain,
// the code table parsed on the CDealCodeThread worker and, when taken whole, held in
// CAppInfo and saved to "code.dat", the ex-rights table landing in CAllCQData (saved to "cq.dat"),
// the login result and the download popup going to the main frame through the market
// hooks, and the login's usage report. The application creates one at start-up and
// destroys it (Stop) before the stores are saved.

#include <memory>

#include "net/LoginSession.h"
#include "net/Subscriber.h"

class CDealCodeThread;

// Posted to the main frame with the login result: wParam the result (1 logged in), lParam
// 0, or for a refusal a new[]'d NUL-terminated copy of the server's text that the main
// frame frees.
inline constexpr uint32_t UM_SERVER_TEXT = 0x8070;
// Posted to the main frame when the code table came damaged on every try of a connection:
// lParam a new[]'d NUL-terminated reason in the user's words that the main frame frees.
inline constexpr uint32_t UM_CODETABLE_FAILED = 0x8076;
// Posted to the main frame after more than 15 failed connects in a row.
inline constexpr uint32_t UM_LOGIN = 0x8064;

class CMarketLink {
public:
    // hosts: the server list (HostInfo.xml) in fail-over order.
    CMarketLink(std::vector<HostAddress> hosts, RunningLoop* loop);
    ~CMarketLink();
    CMarketLink(const CMarketLink&) = delete;
    CMarketLink& operator=(const CMarketLink&) = delete;

    // Connects to host:port; later closes fail over along the list.
    void Connect(const std::string& host, uint16_t port);
    // Ends the connection and waits for the parse worker.
    void Stop();

    CSubscriber& GetSubscriber() { return *m_pSubscriber; }

private:
    std::shared_ptr<CSubscriber> m_pSubscriber;
    std::shared_ptr<CLoginSession> m_pSession;
    // Shared with the code-table callback, which may still be running on the network
    // thread while the link is taken down (stopping does not wait for that thread).
    std::shared_ptr<CDealCodeThread> m_pDealCode;
};
