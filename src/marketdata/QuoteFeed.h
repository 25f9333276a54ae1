#pragma once
// The latest figures of the securities a list has in sight, asked of the server with the
// request a chart asks its day bars with (10901, here for the newest bar only), and kept in
// each security's record as a series reply keeps them, where ReadSecurityQuote reads them.
//
// Bounded whatever the list does: only the securities of the list's last Want are asked
// for, at most kMaxInFlight requests are out at once, and the next ones go out as answers
// come back, so a list scrolled through many pages asks for the page it stops on, not for
// every page it passed. A security answered on this connection is not asked again for
// kFreshFor; a request unanswered for kGiveUpAfter no longer holds its place.
//
// Threads: Want and Stop from any thread (the list's, the UI thread: neither waits for the
// network); replies, and the answered callback, on the network thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CBuffer;
class CRequestChannel;
class CSecurity;

class CQuoteFeed : public std::enable_shared_from_this<CQuoteFeed> {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kMaxInFlight = 6;
    static constexpr std::chrono::seconds kFreshFor{60};
    static constexpr std::chrono::seconds kGiveUpAfter{20};

    // answered runs on the network thread after a reply was kept (keep it short: a post).
    static std::shared_ptr<CQuoteFeed> Create(std::function<void()> answered);
    ~CQuoteFeed();
    CQuoteFeed(const CQuoteFeed&) = delete;
    CQuoteFeed& operator=(const CQuoteFeed&) = delete;

    // The securities in sight, in the order to ask for them; replaces the last call's.
    // Sends what it may now (offline: nothing, and nothing is kept for later).
    void Want(std::vector<CSecurity*> securities);
    // Forgets what was wanted and drops the requests out (a reply being handled now may
    // still be kept). The owner calls it before it lets the feed go.
    void Stop();

    size_t InFlight() const;
    // Requests sent since the feed was made.
    uint64_t Sent() const;

private:
    explicit CQuoteFeed(std::function<void()> answered);
    // Sends the wanted securities that are neither out nor answered lately, while there
    // is room. No lock is held while it sends.
    void Pump();
    void Ask(CRequestChannel& channel, CSecurity* security, uint64_t epoch);
    bool OnReply(CSecurity* security, uint64_t epoch, CBuffer& body);

    const std::function<void()> m_onAnswered;
    mutable std::mutex m_lock;
    std::vector<CSecurity*> m_wanted;
    std::map<CSecurity*, Clock::time_point> m_inFlight;  // when asked
    std::map<CSecurity*, Clock::time_point> m_answered;  // when answered
    uint64_t m_nEpoch = 0;  // the connection the two maps are about
    uint64_t m_nSent = 0;
};
