#include "marketdata/QuoteFeed.h"

#include <algorithm>
#include <utility>

#include "foundation/Buffer.h"
#include "foundation/MyLog.h"
#include "foundation/ParseError.h"
#include "marketdata/DayData.h"
#include "marketdata/RequestChannel.h"
#include "marketdata/Security.h"
#include "protocol/Bodies.h"
#include "protocol/DataHead.h"
#include "protocol/Wire.h"

namespace {
// A long list scrolled through stays cheap to remember: past this many answers, the ones
// that would be asked again anyway are forgotten.
constexpr size_t kAnsweredKept = 2048;
constexpr uint16_t kDayPeriod = 1;
}  // namespace

std::shared_ptr<CQuoteFeed> CQuoteFeed::Create(std::function<void()> answered) {
    return std::shared_ptr<CQuoteFeed>(new CQuoteFeed(std::move(answered)));
}

CQuoteFeed::CQuoteFeed(std::function<void()> answered) : m_onAnswered(std::move(answered)) {}

// Nothing to cancel here: the last reference may go inside a reply's dispatch, where the
// channel's pending lock is held. Replies for a feed that is gone find nothing to update.
CQuoteFeed::~CQuoteFeed() = default;

void CQuoteFeed::Want(std::vector<CSecurity*> securities) {
    std::erase(securities, nullptr);
    {
        std::lock_guard lock(m_lock);
        m_wanted = std::move(securities);
    }
    Pump();
}

void CQuoteFeed::Stop() {
    {
        std::lock_guard lock(m_lock);
        m_wanted.clear();
        m_inFlight.clear();
    }
    if (CRequestChannel* channel = GetRequestChannel()) channel->CancelPending(OwnerTag(this));
}

size_t CQuoteFeed::InFlight() const {
    std::lock_guard lock(m_lock);
    return m_inFlight.size();
}

uint64_t CQuoteFeed::Sent() const {
    std::lock_guard lock(m_lock);
    return m_nSent;
}

void CQuoteFeed::Pump() {
    CRequestChannel* channel = GetConnectedChannel();
    if (!channel) return;
    const uint64_t epoch = channel->GetLinkEpoch();
    const Clock::time_point now = Clock::now();
    std::vector<CSecurity*> asking;
    {
        std::lock_guard lock(m_lock);
        if (epoch != m_nEpoch) {
            // Another connection: what the last one was asked is not coming, and what it
            // answered is asked again.
            m_nEpoch = epoch;
            m_inFlight.clear();
            m_answered.clear();
        }
        std::erase_if(m_inFlight, [&](const auto& entry) { return now - entry.second >= kGiveUpAfter; });
        for (CSecurity* security : m_wanted) {
            if (m_inFlight.size() >= kMaxInFlight) break;
            if (m_inFlight.count(security)) continue;
            auto answered = m_answered.find(security);
            if (answered != m_answered.end() && now - answered->second < kFreshFor) continue;
            m_inFlight[security] = now;
            asking.push_back(security);
        }
        m_nSent += asking.size();
    }
    for (CSecurity* security : asking) Ask(*channel, security, epoch);
}

void CQuoteFeed::Ask(CRequestChannel& channel, CSecurity* security, uint64_t epoch) {
    wire::UpdateRequest request;
    const CIndSecuCode& code = security->GetCode();
    request.security = {uint32_t(code.m_nMarket), code.m_strCode};
    request.dataType = uint16_t(CDayData::kDayType);
    request.period = kDayPeriod;
    request.barsWanted = 1;  // nothing held: the newest bar and the quote block
    CBuffer message;
    CDataHead::ReservePlaceholder(message);
    request.Encode(message);
    CDataHead head = CDataHead::NewRequest();
    if (!head.WriteToBuffer(message, wire::kUpdate)) return;
    std::weak_ptr<CQuoteFeed> weak = weak_from_this();
    channel.RegisterReply(head.m_nSerial, OwnerTag(this),
                          [weak, security, epoch](const CDataHead&, CBuffer& body) {
                              auto self = weak.lock();
                              return self ? self->OnReply(security, epoch, body) : true;
                          });
    channel.Send(message.GetData(), message.GetLength());
}

bool CQuoteFeed::OnReply(CSecurity* security, uint64_t epoch, CBuffer& body) {
    wire::UpdateReply reply;
    bool kept = false;
    try {
        reply.Decode(body);
        const CIndSecuCode& code = security->GetCode();
        // The newest close (third word) is the figure a list shows: a reply without one
        // leaves what the record knows.
        if (reply.security.market == uint32_t(code.m_nMarket) && reply.security.code == code.m_strCode &&
            reply.quote[2] > 0) {
            security->SetReplyQuote(reply.quote[0], reply.quote[1], reply.quote[2], reply.quote[3]);
            kept = true;
        }
    } catch (const CParseError& e) {
        GetAppLog().WriteLog("quote reply dropped: %s", e.what());
    }
    {
        std::lock_guard lock(m_lock);
        if (epoch == m_nEpoch && m_inFlight.erase(security)) {
            if (m_answered.size() >= kAnsweredKept) {
                const Clock::time_point now = Clock::now();
                std::erase_if(m_answered, [&](const auto& entry) { return now - entry.second >= kFreshFor; });
                if (m_answered.size() >= kAnsweredKept) m_answered.clear();
            }
            // Answered, kept or not: a security the server has nothing for is not asked
            // again and again.
            m_answered[security] = Clock::now();
        }
    }
    // The next ones go out after the channel has left its reply dispatch.
    std::weak_ptr<CQuoteFeed> weak = weak_from_this();
    if (CRequestChannel* channel = GetRequestChannel())
        channel->Post([weak] {
            if (auto self = weak.lock()) self->Pump();
        });
    if (kept && m_onAnswered) m_onAnswered();
    return true;
}
