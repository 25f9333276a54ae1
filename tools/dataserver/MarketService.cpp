/*
 * Answers the client's wire requests from a market source. Answer routes each command to a handler
 * that decodes the body, looks the security up in the source and encodes a reply. The code table
 * and the ex-rights table are built and LZHUF-packed once, in the constructor, and are sent as
 * chunk messages. So are chunked history replies, of which up to four that carried bars are cached
 * under their raw request bytes. Update, window and training replies are BarReply objects: an
 * encoded head plus runs that point into shared bar lists, copied only when Body is called. Minute
 * series are joined from every year of a security and kept in a bounded least-recently-used list
 * under a mutex, and the switches in ServerFaults damage or alter chosen replies.
 */
#include "MarketService.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "foundation/Base64.h"
#include "foundation/Buffer.h"
#include "foundation/Crc16.h"
#include "foundation/LzhufEncoder.h"
#include "foundation/ParseError.h"
#include "foundation/TextCodec.h"
#include "protocol/LoginLink.h"
#include "protocol/Bodies.h"
#include "protocol/Wire.h"

#include "PeriodGroups.h"

namespace {

// What the client says it holds: how many bars, the keys of its first and last bar, and a check
// byte over their bytes. FindHeld matches all four against the served bars.
struct HeldRun {
    uint32_t m_nCount = 0;
    uint64_t m_nFirst = 0;
    uint64_t m_nLast = 0;
    uint8_t m_nCheck = 0;
};

// The 32-bit summary of the update, window and training requests.
HeldRun ShortSummary(const wire::HeldSummary& held) {
    // The four fields are copied straight across; Update later compares the keys by their low 32
    // bits only.
    return {held.count, held.firstKey, held.lastKey, held.check};
}

// Where the held run lies in the bars: [first, end), or first = -1 when it is not a run of
// these bars (the client then gets them again, with its copy reset). An empty held run
// lies nowhere and continues nothing: [0, 0).
struct HeldPlace {
    // The -1 in end lets Continuation return -1 for "not found" without a separate test.
    long first = -1;
    long end = -1;
    bool Found() const { return first >= 0; }
};

// Finds the first key, checks that the run fits inside the bars, that its last bar has the last
// key and that the check byte over those bars matches. Example: bars keyed 1..10, held count 3,
// first 4, last 6 gives first = 3, last = 5, so the result is [3, 6).
HeldPlace FindHeld(const std::vector<CDayItem>& bars, const HeldRun& held, bool low32) {
    // An empty run continues at bar 0, so the client gets everything from the start without a
    // reset.
    if (held.m_nCount == 0) return {0, 0};
    // With low32 only the low 32 bits of each time are compared, and the order of those keys is
    // not relied on, so a linear scan looks for the first match.
    auto key = [low32](const CDayItem& b) {
        return low32 ? uint64_t(uint32_t(b.m_nTime)) : uint64_t(b.m_nTime);
    };
    size_t first = bars.size();
    if (low32) {
        for (size_t i = 0; i < bars.size(); ++i)
            if (key(bars[i]) == held.m_nFirst) {
                first = i;
                break;
            }
    } else {
        // Full keys are taken as ascending in time, so a binary search finds the first key.
        auto it =
            std::lower_bound(bars.begin(), bars.end(), held.m_nFirst,
                             [](const CDayItem& b, uint64_t k) { return uint64_t(b.m_nTime) < k; });
        if (it != bars.end() && uint64_t(it->m_nTime) == held.m_nFirst)
            first = size_t(it - bars.begin());
    }
    // The key was not found, or count bars from there would run past the end.
    if (first == bars.size() || first + held.m_nCount > bars.size()) return {};
    size_t last = first + held.m_nCount - 1;
    if (key(bars[last]) != held.m_nLast) return {};
    // The check covers the raw bytes of every field of every held bar, so any changed bar makes
    // the run unknown and the client is reset.
    if (wire::CheckByte(&bars[first], held.m_nCount * sizeof(CDayItem)) != held.m_nCheck) return {};
    return {long(first), long(last + 1)};
}

// Where the bars after the held run start, or -1 when the held run is not a run of
// these bars.
long Continuation(const std::vector<CDayItem>& bars, const HeldRun& held, bool low32) {
    // The index just after the held run, where new bars begin.
    return FindHeld(bars, held, low32).end;
}

// The granularity of the stored bars a minute period is built from.
int Granularity(int16_t period) {
    // Positive multiples of 5 are built from 5-minute bars, and any other period (including 0 and
    // negatives) from 1-minute bars. Examples: 15 gives 5, 3 gives 1, 0 gives 1.
    return (period > 0 && period % 5 == 0) ? 5 : 1;
}

// When there are bars: no reset, no front cut, and a run of bars to follow.
wire::OptionalBars SomeBars(size_t begin, size_t end) {
    // Only the present flag is set; the other fields keep their defaults, which mean no reset and
    // no cut.
    wire::OptionalBars run;
    run.present = end > begin;
    return run;
}

std::vector<uint8_t> Bytes(const CBuffer& b) {
    return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetLength());
}

template <class Body>
std::vector<uint8_t> Encoded(const Body& body) {
    CBuffer out;
    body.Encode(out);
    return Bytes(out);
}

template <class Body>
std::vector<ReplyMessage> One(const Body& body) {
    // A single whole reply whose flag is false, unlike the pieces Chunk makes, which carry true.
    return {ReplyMessage{Encoded(body), false}};
}

// The reply of a body whose bars are left empty: encoded, its bar count (the last field)
// set to the bars of the runs, which follow it on the wire.
template <class Body>
BarReply MakeBarReply(const Body& body, std::vector<BarReply::Run> runs) {
    // The head is encoded with no bars. The runs are kept as references, so no bar is copied until
    // Body is called.
    BarReply reply;
    reply.m_head = Encoded(body);
    // Runs whose end is not after their begin are dropped, so BarCount counts only bars that are
    // actually sent.
    std::erase_if(runs, [](const BarReply::Run& r) { return r.m_nEnd <= r.m_nBegin; });
    reply.m_runs = std::move(runs);
    const uint32_t count = uint32_t(reply.BarCount());
    // The count is written in host byte order over the last 4 bytes of the head. It is left as
    // encoded when there are no bars or the head is shorter than 4 bytes.
    if (count > 0 && reply.m_head.size() >= 4)
        std::memcpy(reply.m_head.data() + reply.m_head.size() - 4, &count, 4);
    return reply;
}

// Keys above 99999999 are date-times with four trailing digits, and smaller keys are dates.
// Example: 202401021030 / 10000 = 20240102.
uint32_t DateOf(int64_t key) {
    return key > 99999999 ? uint32_t(key / 10000) : uint32_t(key);
}

// The value of one query parameter of the login link, "" when absent.
std::string QueryValue(const std::string& link, const std::string& name) {
    // Looks only after the first '?'. The query is split on '&', and the value after the first '='
    // of the first pair whose name matches exactly is returned. Example: "x?a=1&mya=bob" with
    // "mya" gives "bob". Pairs without '=' are skipped.
    size_t q = link.find('?');
    if (q == std::string::npos) return "";
    std::string query = link.substr(q + 1);
    size_t pos = 0;
    // The loop ends after the pair that has no '&' behind it, so the last pair is also tried, even
    // when it is empty.
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        std::string pair =
            query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        size_t eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return "";
}

}  // namespace

// The sum of end minus begin over the runs. MakeBarReply has already removed the empty ones.
size_t BarReply::BarCount() const {
    size_t n = 0;
    for (const Run& r : m_runs) n += r.m_nEnd - r.m_nBegin;
    return n;
}

std::vector<uint8_t> BarReply::Body() const {
    std::vector<uint8_t> body;
    body.reserve(BodyLength());
    body.insert(body.end(), m_head.begin(), m_head.end());
    for (const Run& r : m_runs) {
        // The bars are appended as raw CDayItem memory, so the in-memory layout of CDayItem is
        // what goes on the wire.
        const auto* from = reinterpret_cast<const uint8_t*>(r.m_list->data() + r.m_nBegin);
        body.insert(body.end(), from, from + (r.m_nEnd - r.m_nBegin) * sizeof(CDayItem));
    }
    return body;
}

std::vector<uint8_t> PackTable(const std::vector<uint8_t>& plain) {
    return LzhufEncode(plain.data(), plain.size());
}

// Builds the code table from the source's securities, with names converted from UTF-8 to the ANSI
// code page used on the wire, then packs it and takes its CRC once for every later request.
CMarketService::CMarketService(CMarketSource& source, const ServerFaults& faults)
    : m_source(source), m_faults(faults) {
    wire::CodeTableContent codes;
    for (const auto& s : source.Securities())
        codes.entries.push_back({s.m_nMarket, s.m_strCode, Utf8ToAnsi(s.m_strName), s.m_nDecimals});
    // Made-up securities in both markets, codes from 900000 up, that no source serves.
    for (size_t i = codes.entries.size(); i < size_t(faults.m_nHugeCodeTable); ++i) {
        const std::string code = std::to_string(900000 + i / 2);
        codes.entries.push_back({uint32_t(1 + i % 2), code, Utf8ToAnsi("虚构" + code)});
    }
    std::vector<uint8_t> plain = Encoded(codes);
    // The leading count field then declares one entry more than the table holds.
    if (faults.m_bLyingCodeCount) {
        const uint32_t declared = uint32_t(codes.entries.size() + 1);
        std::memcpy(plain.data(), &declared, 4);  // little-endian, as the count is
    }
    m_codeTable = PackTable(plain);
    // This CRC is computed over the packed bytes. CodeTable compares it with the checksum the
    // client sends.
    m_nCodeTableCrc = Crc16(m_codeTable.size(), m_codeTable.data());

    wire::ExRightsContent cq;
    // Both version numbers come from the source. ExRights compares the client's pair against them.
    std::tie(cq.version1, cq.version2) = source.ExRightsVersion();
    for (const auto& e : source.ExRights())
        cq.records.push_back({e.m_nMarket, e.m_strCode, e.m_nDate, e.m_nCash, e.m_nBonus,
                              e.m_nTransfer, e.m_nRights, e.m_nRightsPrice});
    m_exRightsTable = PackTable(Encoded(cq));
}

size_t CMarketService::ChunkSize() const {
    // 512-byte chunks under the slow or cut-download faults, 60000 otherwise.
    return m_faults.m_bSlowChunks || m_faults.m_bCutDownload ? 512 : 60000;
}

// An empty vector means no reply is sent; that happens for keep-alive and for unknown commands.
std::vector<ReplyMessage> CMarketService::Answer(uint16_t command, CBuffer& body,
                                                 std::string& log) {
    switch (command) {
        case wire::kKeepAlive:
            return {};
        case wire::kLogin:
        case wire::kGuestLogin:
            return Login(command, body, log);
        case wire::kCodeTable:
            return CodeTable(body, log);
        case wire::kExRights:
            return ExRights(body, log);
        case wire::kHistory:
            return History(body, true, log);
        case wire::kHistoryPlain:
            return History(body, false, log);
        case wire::kUpdate:
        case wire::kRange:
        case wire::kRandomWindow:
        case wire::kTrainingBars: {
            BarReply reply;
            AnswerBars(command, body, reply, log);
            // The bar reply is flattened into one whole message.
            return {ReplyMessage{reply.Body(), false}};
        }
        case wire::kSupportRange:
            return SupportRange(body);
        case wire::kDataRange:
            return DataRange(body);
        case wire::kCandidates:
            return Candidates(body);
        default:
            log = "unknown command " + std::to_string(command) + ", not answered";
            return {};
    }
}

// Returns false, leaving reply untouched, for any command that is not a bar command.
bool CMarketService::AnswerBars(uint16_t command, CBuffer& body, BarReply& reply,
                                std::string& log) {
    switch (command) {
        case wire::kUpdate: reply = Update(body, log); return true;
        case wire::kRange: reply = Window(body, false); return true;
        case wire::kRandomWindow: reply = Window(body, true); return true;
        case wire::kTrainingBars: reply = TrainingBars(body); return true;
        default: return false;
    }
}

// Matches the request byte for byte against the cached ones. With null pointers it only tests
// whether the request is cached.
bool CMarketService::FindPackedHistory(const CBuffer& body, std::vector<ReplyMessage>* replies,
                                       std::string* log) {
    std::lock_guard lock(m_historyMutex);
    for (const PackedHistory& packed : m_historyCache)
        if (packed.m_request.size() == body.GetLength() &&
            std::equal(packed.m_request.begin(), packed.m_request.end(), body.GetData())) {
            if (replies) *replies = packed.m_replies;
            if (log) *log = packed.m_strLog + " (again)";
            return true;
        }
    return false;
}

// Predicts a slow answer. That is true for plain history always, for chunked history unless it is
// cached, and for update or training requests of minute data (type 3) when no series exists for
// that security and granularity.
bool CMarketService::TakesLong(uint16_t command, const CBuffer& body) {
    if (command == wire::kHistoryPlain) return true;
    if (command == wire::kHistory) return !FindPackedHistory(body, nullptr, nullptr);
    if (command != wire::kUpdate && command != wire::kTrainingBars) return false;
    // A minute series not put together yet (its bars may not even be made yet).
    CBuffer copy;
    // A copy is decoded so the caller's body keeps its read position for the real answer.
    copy.Write(body.GetData(), body.GetLength());
    wire::SecurityRef asked;
    uint16_t type = 0;
    int16_t period = 0;
    try {
        if (command == wire::kUpdate) {
            wire::UpdateRequest request;
            request.Decode(copy);
            asked = request.security;
            type = request.dataType;
            period = int16_t(request.period);
        } else {
            wire::TrainingBarsRequest request;
            request.Decode(copy);
            asked = request.security;
            type = request.dataType;
            period = int16_t(request.period);
        }
    } catch (const CParseError&) {
        return false;  // refused at once, where it is answered
    }
    const ServedSecurity* security = m_source.Find(asked.market, asked.code);
    // Unknown securities and non-minute types are answered from day bars or with nothing, which
    // takes no time.
    if (!security || type != 3) return false;
    std::lock_guard lock(m_minuteSeriesMutex);
    const int granularity = Granularity(period);
    return std::none_of(m_minuteSeries.begin(), m_minuteSeries.end(), [&](const MinuteSeries& m) {
        return m.m_nMarket == security->m_nMarket && m.m_nGranularity == granularity &&
               m.m_strCode == security->m_strCode;
    });
}

// A successful login echoes the account name, in GBK. A failed one, or one refused by the fault
// switch, sends no name.
std::vector<ReplyMessage> CMarketService::Login(uint16_t command, CBuffer& body, std::string& log) {
    wire::LoginRequest request;
    request.Decode(body);
    const std::string& link = request.link;
    uint8_t result = 1;
    std::string text = "登录成功";
    // A guest has no account name: per-account limits on the client key on it.
    std::string account;
    // An account login is always checked; a guest login is checked only when it carries a link.
    if (command == wire::kLogin || !link.empty()) {
        std::string user = QueryValue(link, "mya");
        std::string password = QueryValue(link, "ppp");
        std::string sign = QueryValue(link, "sign");
        // The sign in the link must equal MakeLoginSign of its user and password, and an empty
        // user is refused.
        if (user.empty() || sign != MakeLoginSign(user, password)) {
            result = 0;
            text = "用户名或密码错误";
        } else {
            // The user field may be Base64. When it does not decode, or decodes to nothing, the
            // raw text is the name.
            std::optional<std::string> decoded = Base64DecodeString(user);
            account = decoded && !decoded->empty() ? *decoded : user;
            // A name typed on a GBK system arrives as GBK; everything here is UTF-8.
            if (!IsValidUtf8(account)) account = AnsiToUtf8(account);
        }
        // A guest whose link checked out still gets no account name, and the log shows "(guest)".
        if (command == wire::kGuestLogin) account.clear();
    }
    // The refuse fault overrides the result and text of any login, including one that passed.
    if (m_faults.m_bRefuseLogin) {
        result = 0;
        text = "服务器暂停登录，请稍后再试";
    }
    log = std::string(result == 1 ? "login accepted: " : "login refused: ") +
          (account.empty() ? std::string("(guest)") : account);
    wire::LoginReply reply;
    reply.result = result;
    reply.text = text;
    reply.account = result == 1 ? Utf8ToAnsi(account) : std::string();  // wire text is GBK
    reply.strings = {"tarrow-dataserver"};
    return One(reply);
}

// Splits the packed stream into ChunkSize pieces. Example: 1300 bytes in 512-byte chunks give 512,
// 512 and 276. Only the first piece has scheme.first, only the last has scheme.last, and the last
// may carry a checksum. Because this is a do-while, an empty stream still yields one chunk that is
// both first and last.
std::vector<ReplyMessage> CMarketService::Chunk(const wire::SecurityRef* security,
                                                const std::vector<uint8_t>& packed,
                                                const wire::ChunkScheme& scheme,
                                                std::optional<uint16_t> checksum) {
    std::vector<ReplyMessage> messages;
    const size_t size = ChunkSize();
    size_t offset = 0;
    // With the overrun fault the first chunk announces less than the stream holds.
    uint32_t announced =
        m_faults.m_bOverrunChunk ? uint32_t(packed.size() / 2) : uint32_t(packed.size());
    do {
        size_t n = std::min(size, packed.size() - offset);
        bool first = offset == 0, last = offset + n == packed.size();
        wire::ChunkReply chunk;
        chunk.flags = uint8_t((first ? scheme.first : 0) | (last ? scheme.last : 0));
        chunk.total = announced;
        if (last && scheme.checksumInLast)
            chunk.checksum = checksum ? *checksum : Crc16(packed.size(), packed.data());
        chunk.chunk.assign(packed.begin() + long(offset), packed.begin() + long(offset + n));
        CBuffer out;
        // History chunks are prefixed with the security; the tables get no prefix.
        if (security) security->Encode(out);
        chunk.Encode(out, scheme, /*inDownload=*/!first);
        messages.push_back({Bytes(out), true});
        offset += n;
    } while (offset < packed.size());
    return messages;
}

// A checksum of 0 never counts as current, so a client without a table is always sent one.
std::vector<ReplyMessage> CMarketService::CodeTable(CBuffer& body, std::string& log) {
    wire::CodeTableRequest request;
    request.Decode(body);
    if (request.checksum != 0 && request.checksum == m_nCodeTableCrc) {
        log = "code table: current";
        CBuffer out;
        wire::ChunkReply current;
        current.flags = wire::kCodeTableCurrent;
        current.Encode(out, wire::kCodeTableChunks);
        return {ReplyMessage{Bytes(out), false}};
    }
    // fetch_add counts requests across threads, so only the first m_nDamagedCodeTables full sends
    // are damaged. One middle byte is flipped while the CRC stays the undamaged table's, so the
    // client's check fails.
    if (m_nDamagedSent.fetch_add(1) < m_faults.m_nDamagedCodeTables && !m_codeTable.empty()) {
        std::vector<uint8_t> damaged = m_codeTable;
        damaged[damaged.size() / 2] ^= 0x5A;
        auto replies = Chunk(nullptr, damaged, wire::kCodeTableChunks, m_nCodeTableCrc);
        log = "code table: sent " + std::to_string(damaged.size()) + " bytes, damaged";
        return replies;
    }
    log = "code table: sent " + std::to_string(m_codeTable.size()) + " bytes";
    return Chunk(nullptr, m_codeTable, wire::kCodeTableChunks);
}

std::vector<ReplyMessage> CMarketService::ExRights(CBuffer& body, std::string& log) {
    wire::ExRightsRequest request;
    request.Decode(body);
    auto version = m_source.ExRightsVersion();
    // Current only when both version numbers match; otherwise the whole table is sent.
    if (request.version1 == version.first && request.version2 == version.second) {
        log = "ex-rights: current";
        CBuffer out;
        wire::ChunkReply current;
        current.flags = wire::kExRightsCurrent;
        current.Encode(out, wire::kExRightsChunks);
        return {ReplyMessage{Bytes(out), false}};
    }
    log = "ex-rights: sent " + std::to_string(m_exRightsTable.size()) + " bytes";
    return Chunk(nullptr, m_exRightsTable, wire::kExRightsChunks);
}

// Day bars (type 4) come straight from the source. Any other type gets a minute series joined from
// every year's minute bars of that granularity, and that series is cached.
BarList CMarketService::StoreBars(const ServedSecurity& security, uint16_t type,
                                  int16_t period) {
    if (type == 4) return m_source.DayBars(security);
    const int granularity = Granularity(period);
    auto same = [&](const MinuteSeries& m) {
        return m.m_nMarket == security.m_nMarket && m.m_nGranularity == granularity &&
               m.m_strCode == security.m_strCode;
    };
    {
        std::lock_guard lock(m_minuteSeriesMutex);
        auto found = std::find_if(m_minuteSeries.begin(), m_minuteSeries.end(), same);
        if (found != m_minuteSeries.end()) {
            // Rotating the hit to the back keeps the list least-recently-used first, so the erase
            // below drops the oldest.
            std::rotate(found, found + 1, m_minuteSeries.end());
            return m_minuteSeries.back().m_bars;
        }
    }
    // The series is built outside the lock because making minute bars can be slow. Two threads may
    // build the same series, and the check below keeps only the first.
    auto all = std::make_shared<std::vector<CDayItem>>();
    BarList days = m_source.DayBars(security);
    if (!days->empty()) {
        int lastYear = int(DateOf(days->back().m_nTime) / 10000);
        // 31 years, from 30 before the year of the last day bar up to that year, appended in year
        // order.
        for (int year = lastYear - 30; year <= lastYear; ++year) {
            BarList bars = m_source.MinuteBars(security, granularity, year);
            all->insert(all->end(), bars->begin(), bars->end());
        }
    }
    std::lock_guard lock(m_minuteSeriesMutex);
    // Another thread may have made it meanwhile (tests ask from several): keep one.
    auto found = std::find_if(m_minuteSeries.begin(), m_minuteSeries.end(), same);
    if (found != m_minuteSeries.end()) return found->m_bars;
    // At kMinuteSeriesKept entries, the front one, the least recently used, is evicted before the
    // new one is added.
    if (m_minuteSeries.size() >= kMinuteSeriesKept) m_minuteSeries.erase(m_minuteSeries.begin());
    m_minuteSeries.push_back({security.m_nMarket, security.m_strCode, granularity, all});
    return all;
}

wire::QuoteBlock CMarketService::QuoteBlock(const std::vector<CDayItem>& bars) {
    // Date of the newest bar, the previous and the latest close, and the bar count.
    uint32_t date = bars.empty() ? 0 : DateOf(bars.back().m_nTime);
    // With a single bar the previous close equals the latest close; with none, everything is 0.
    uint32_t last = bars.empty() ? 0 : uint32_t(bars.back().m_nClose);
    uint32_t previous = bars.size() < 2 ? last : uint32_t(bars[bars.size() - 2].m_nClose);
    return {date, previous, last, uint32_t(bars.size())};
}

std::vector<ReplyMessage> CMarketService::History(CBuffer& body, bool chunked, std::string& log) {
    // The raw request is saved before Decode consumes the body, because it is the cache key.
    std::vector<uint8_t> request(body.GetData(), body.GetData() + body.GetLength());
    if (chunked) {
        std::vector<ReplyMessage> replies;
        if (FindPackedHistory(body, &replies, &log)) return replies;
    }
    // The cap covers all years of one reply together, not each year.
    const size_t cap = chunked ? kMaxBarsPerHistory : kMaxBarsPerReply;
    wire::HistoryRequest req;
    req.Decode(body, chunked ? wire::kHistory : wire::kHistoryPlain);
    const uint32_t market = req.security.market;
    const std::string& code = req.security.code;
    // Whole years are sent, whatever the bars wanted.
    const uint16_t command = chunked ? wire::kHistory : wire::kHistoryPlain;
    if (req.years.size() > 64)
        throw CParseError(std::to_string(req.years.size()) + " years asked for, at most 64",
                          "request " + std::to_string(command), "year count");
    const uint16_t type = req.dataType;
    const int16_t period = int16_t(req.period);
    std::vector<wire::HistoryReply::Group> groups;
    const ServedSecurity* security = m_source.Find(market, code);
    const int granularity = Granularity(period);
    // Used only to count the bars of the chart's period for each year.
    const CPeriodGroups periods(type, period, 0, granularity);
    size_t sent = 0;
    for (const wire::YearSummary& asked : req.years) {
        HeldRun held{asked.count, uint64_t(asked.firstKey), uint64_t(asked.lastKey), asked.check};
        const uint32_t year = asked.year;
        wire::HistoryReply::Group g{{year, 0, 0}, {}};
        // Only minute data of a known security in years 1990 to 2100 gets bars. Other years get a
        // group with zero count and no bars.
        if (security && type == 3 && year >= 1990 && year <= 2100) {
            BarList bars = m_source.MinuteBars(*security, granularity, int(year));
            std::vector<CDayItem> inYear;
            for (const CDayItem& b : *bars)
                if (req.upperDate == 0 || DateOf(b.m_nTime) <= req.upperDate) inYear.push_back(b);
            // Full keys are used here. A held run that is not found sets replace and resends the
            // year from its first bar.
            long from = Continuation(inYear, held, false);
            if (from < 0) {
                g.year.replace = 1;
                from = 0;
            }
            // The client counts the bars of its chart's period.
            g.year.count = uint32_t(periods.Count(inYear));
            // When the cap is nearly used up, a year gets only what is left, and later years get
            // none but still report their counts. Example: with 10 left under the cap and 30 bars
            // after from, 10 are taken.
            size_t take = std::min(inYear.size() - size_t(from), cap - sent);
            g.bars.assign(inYear.begin() + from, inYear.begin() + from + long(take));
            sent += take;
        }
        groups.push_back(std::move(g));
    }

    log = std::to_string(chunked ? 10801 : 10701) + " " + std::to_string(market) + ":" + code +
          ": " + std::to_string(sent) + " bars";
    if (chunked) {
        wire::HistoryContent content;
        content.security = req.security;
        content.bars.reserve(sent);
        for (const auto& g : groups) {
            content.groups.push_back(g.year);
            content.bars.insert(content.bars.end(), g.bars.begin(), g.bars.end());
        }
        auto replies = Chunk(&req.security, PackTable(Encoded(content)), wire::kHistoryChunks);
        // Only replies with bars are cached, up to four, and the oldest is dropped first.
        if (sent > 0) {
            std::lock_guard lock(m_historyMutex);
            if (m_historyCache.size() >= 4) m_historyCache.erase(m_historyCache.begin());
            m_historyCache.push_back({std::move(request), replies, log});
        }
        return replies;
    }
    // The plain reply carries the years and the unpacked groups with their bars in one message.
    wire::HistoryReply reply;
    reply.security = req.security;
    for (const auto& g : groups) reply.years.push_back(g.year.year);
    reply.groups = std::move(groups);
    return One(reply);
}

BarReply CMarketService::Update(CBuffer& body, std::string& log) {
    wire::UpdateRequest req;
    req.Decode(body);
    const uint32_t market = req.security.market;
    const std::string& code = req.security.code;
    const uint16_t type = req.dataType;
    const int16_t period = int16_t(req.period);
    // Bars wanted are bars of the asked period, counted back from the newest.
    const uint32_t wanted = req.barsWanted;
    HeldRun held = ShortSummary(req.held);

    const ServedSecurity* security = m_source.Find(market, code);
    BarList list = security && (type == 3 || type == 4)
                       ? StoreBars(*security, type, period)
                       : std::make_shared<const std::vector<CDayItem>>();
    const std::vector<CDayItem>& bars = *list;
    const CPeriodGroups periods(type, period, req.nDayCount, Granularity(period));
    const size_t size = bars.size();
    // The first stored bar the client needs; all of them when it did not say.
    const size_t needed = wanted ? periods.StartOfNewest(bars, size, wanted) : 0;

    // Update keys are compared by their low 32 bits.
    const HeldPlace place = FindHeld(bars, held, true);
    uint8_t reset = 0;
    std::vector<BarReply::Run> runs;
    auto newest = [&](size_t count) {
        // Never more bars than exist or than one reply may hold.
        count = std::min({count, size, kMaxBarsPerReply});
        runs.push_back({list, size - count, size});
    };
    if (held.m_nCount == 0) {
        newest(size - needed);
    } else if (!place.Found() || size - size_t(place.end) > kMaxBarsPerReply) {
        // The held run cannot be continued (or not in one reply): the newest bars again,
        // as many as wanted and no fewer than were held.
        reset = 1;
        // Example: 1000 bars, needed 900 and 150 held give max(100, 150) = 150 newest bars, with
        // reset set.
        newest(std::max(size - needed, size_t(held.m_nCount)));
    } else {
        // Older bars the client lacks in front of its run, then the bars after it.
        const size_t first = size_t(place.first), end = size_t(place.end);
        // Room left after the bars that follow the run. It cannot go below zero, because this
        // branch is reached only when those bars fit in one reply.
        const size_t room = kMaxBarsPerReply - (size - end);
        // Example: run at [500, 600) of 700 bars and needed 450: up to 50 older bars (450..500)
        // are sent, if room allows, then 600..700.
        const size_t older = std::min(needed < first ? first - needed : 0, room);
        runs.push_back({list, first - older, first});
        runs.push_back({list, end, size});
    }
    wire::UpdateReply reply;
    reply.security = req.security;
    reply.reset = reset;
    // The total counts bars of the asked period, not stored bars.
    reply.total = uint32_t(periods.Count(bars));
    reply.quote = QuoteBlock(bars);
    reply.cut = 0;  // no front cut
    BarReply out = MakeBarReply(reply, std::move(runs));
    log = "10901 " + std::to_string(market) + ":" + code + ": " +
          std::to_string(out.BarCount()) + " bars" + (reset ? " (reset)" : "");
    return out;
}

BarReply CMarketService::Window(CBuffer& body, bool random) {
    wire::SecurityRef asked;
    uint32_t from = 0, to = 0, count = 0;
    if (random) {
        wire::RandomWindowRequest req;
        req.Decode(body);
        asked = req.security;
        count = req.barCount;
    } else {
        wire::RangeRequest req;
        req.Decode(body);
        asked = req.security;
        from = req.from;
        to = req.to;
    }
    const uint32_t market = asked.market;
    const std::string& code = asked.code;

    const ServedSecurity* security = m_source.Find(market, code);
    BarList list = security ? m_source.DayBars(*security)
                            : std::make_shared<const std::vector<CDayItem>>();
    const std::vector<CDayItem>& bars = *list;
    size_t begin = 0, end = 0;
    if (random) {
        // A random window is made only when the count fits in the bars; otherwise it is empty.
        if (count > 0 && count <= bars.size()) {
            std::lock_guard lock(m_randomMutex);
            // A 64-bit linear congruential step under its own mutex. The high bits, modulo the
            // number of start positions, pick begin. Example: 100 bars, count 10 give 91 possible
            // starts.
            m_nRandomState = m_nRandomState * 6364136223846793005ull + 1442695040888963407ull;
            begin = size_t((m_nRandomState >> 33) % (bars.size() - count + 1));
            end = begin + count;
        }
    } else {
        // The range covers bars whose low 32 bits of time lie in [from, to]. end is held at begin
        // or above, so to < from gives an empty run.
        auto lo =
            std::lower_bound(bars.begin(), bars.end(), from,
                             [](const CDayItem& b, uint32_t k) { return uint32_t(b.m_nTime) < k; });
        auto hi = std::upper_bound(bars.begin(), bars.end(), to, [](uint32_t k, const CDayItem& b) {
            return k < uint32_t(b.m_nTime);
        });
        begin = size_t(lo - bars.begin());
        end = std::max(begin, size_t(hi - bars.begin()));
    }
    end = std::min(end, begin + kMaxBarsPerReply);
    wire::WindowReply reply;
    reply.security = asked;
    reply.quote = QuoteBlock(bars);
    // The reply echoes the range actually sent, or the asked bounds when empty (zeros for a random
    // request).
    reply.from = end > begin ? uint32_t(bars[begin].m_nTime) : from;
    reply.to = end > begin ? uint32_t(bars[end - 1].m_nTime) : to;
    reply.total = uint32_t(bars.size());
    reply.run = SomeBars(begin, end);
    return MakeBarReply(reply, {{list, begin, end}});
}

BarReply CMarketService::TrainingBars(CBuffer& body) {
    wire::TrainingBarsRequest req;
    req.Decode(body);
    const uint32_t market = req.security.market;
    const std::string& code = req.security.code;
    const uint16_t type = req.dataType;
    const int16_t period = int16_t(req.period);
    const uint32_t date = req.param1;
    const uint32_t count = req.param2;

    const ServedSecurity* security = m_source.Find(market, code);
    BarList list = security && (type == 3 || type == 4)
                       ? StoreBars(*security, type, period)
                       : std::make_shared<const std::vector<CDayItem>>();
    const std::vector<CDayItem>& bars = *list;
    // Compared by date, so every minute bar of the given day falls before end.
    size_t end = size_t(
        std::upper_bound(bars.begin(), bars.end(), date,
                         [](uint32_t d, const CDayItem& b) { return d < DateOf(b.m_nTime); }) -
        bars.begin());
    // A count of 0 means every bar up to the date, capped per reply. Example: days 0103, 0104,
    // 0105, 0108 with date 0105 and count 2 give 0104 and 0105.
    size_t want = std::min<size_t>(count ? count : end, kMaxBarsPerReply);
    size_t begin = end > want ? end - want : 0;
    wire::TrainingBarsReply reply;
    reply.security = req.security;
    reply.quote = QuoteBlock(bars);
    reply.total = uint32_t(bars.size());
    reply.run = SomeBars(begin, end);
    return MakeBarReply(reply, {{list, begin, end}});
}

std::vector<ReplyMessage> CMarketService::SupportRange(CBuffer& body) {
    wire::SupportRangeRequest req;
    req.Decode(body);
    const ServedSecurity* security = m_source.Find(req.security.market, req.security.code);
    BarList bars =
        security ? m_source.DayBars(*security) : BarList(std::make_shared<std::vector<CDayItem>>());
    wire::SupportRangeReply reply;
    reply.security = req.security;
    // Unknown securities, and securities without bars, report 0 for begin, end and maxDays.
    reply.begin = bars->empty() ? 0 : uint32_t(bars->front().m_nTime);
    reply.end = bars->empty() ? 0 : uint32_t(bars->back().m_nTime);
    reply.maxDays = uint32_t(bars->size());
    return One(reply);
}

std::vector<ReplyMessage> CMarketService::DataRange(CBuffer& body) {
    wire::DataRangeRequest req;
    req.Decode(body);
    const uint32_t market = req.security.market;
    const std::string& code = req.security.code;
    const uint32_t days = req.days;
    // The asked-for security when it has enough days, else the first stock that has.
    const ServedSecurity* chosen = nullptr;
    // The asked security is used if it has at least days day bars. Otherwise the first non-index
    // one in the source's order that has them is used, and status is 0 when none has.
    if (const ServedSecurity* asked = m_source.Find(market, code);
        asked && m_source.DayBars(*asked)->size() >= days)
        chosen = asked;
    for (const auto& s : m_source.Securities()) {
        if (chosen) break;
        if (!s.m_bIndex && m_source.DayBars(s)->size() >= days) chosen = &s;
    }
    wire::DataRangeReply reply;
    reply.status = chosen ? 1 : 0;
    if (chosen) {
        BarList bars = m_source.DayBars(*chosen);
        reply.security = {chosen->m_nMarket, chosen->m_strCode};
        // front and back are reached only for a security that passed the size test; with days 0
        // that includes one without bars.
        reply.begin = uint32_t(bars->front().m_nTime);
        reply.end = uint32_t(bars->back().m_nTime);
        reply.maxDays = uint32_t(bars->size());
    }
    return One(reply);
}

std::vector<ReplyMessage> CMarketService::Candidates(CBuffer& body) {
    wire::CandidatesRequest req;
    req.Decode(body);
    const uint16_t offset = req.offset;
    // Page sizes above 100 are cut to 100.
    const uint16_t page = std::min<uint16_t>(req.pageSize, 100);
    std::vector<const ServedSecurity*> stocks;
    for (const auto& s : m_source.Securities())
        if (!s.m_bIndex && !m_source.DayBars(s)->empty()) stocks.push_back(&s);
    wire::CandidatesReply reply;
    // The total is narrowed to 16 bits.
    reply.total = uint16_t(stocks.size());
    reply.offset = offset;
    size_t begin = std::min<size_t>(offset, stocks.size());
    // An offset past the end gives an empty page that still reports the total.
    size_t n = std::min<size_t>(page, stocks.size() - begin);
    for (size_t i = begin; i < begin + n; ++i)
        reply.entries.push_back({stocks[i]->m_nMarket, stocks[i]->m_strCode});
    // The fault swaps the first entry for a code that appears in no code table sent.
    if (m_faults.m_bUnknownCandidate && !reply.entries.empty())
        reply.entries.front() = {1, "699999"};  // in no code table this server sends
    return One(reply);
}
