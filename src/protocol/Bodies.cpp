/*
 * Writes and reads the binary bodies of the protocol's requests and replies in a CBuffer. Each
 * body's Encode writes its fields in wire order, and its Decode reads them back in the same order
 * through CFieldReader. CFieldReader wraps the buffer, attaches the message and field name to
 * every CParseError, and checks announced counts and lengths against the bytes left before
 * anything is allocated. Shared pieces (the security reference, held summaries, year groups, the
 * quote block, bar arrays and chunk replies) go through helpers, so every message lays them out
 * alike. A body's Encode and Decode must change together: a field added to one only shifts every
 * field after it.
 */
#include "protocol/Bodies.h"

#include <algorithm>

#include "foundation/Buffer.h"
#include "foundation/ParseError.h"
#include "protocol/Wire.h"

namespace wire {

// --- CFieldReader -------------------------------------------------------------------------

namespace {
// Runs the read and returns its value. A CParseError raised inside gets the message name and field
// attached and is rethrown as the same object; other exceptions pass through untouched.
template <class Read>
auto Located(std::string_view where, const char* field, Read read) {
    try {
        return read();
    } catch (CParseError& e) {
        e.Locate(where, field);
        throw;
    }
}
}  // namespace

// Each fixed-size read is the buffer's own read wrapped by Located, so a parse error from it names
// the field.
uint8_t CFieldReader::U8(const char* field) {
    return Located(m_where, field, [&] { return m_in.ReadUInt8(); });
}
uint16_t CFieldReader::U16(const char* field) {
    return Located(m_where, field, [&] { return m_in.ReadUInt16(); });
}
uint32_t CFieldReader::U32(const char* field) {
    return Located(m_where, field, [&] { return m_in.ReadUInt32(); });
}
int64_t CFieldReader::I64(const char* field) {
    return Located(m_where, field, [&] { return m_in.ReadInt64(); });
}
// Reads a run of fixed fields in one call; a failure names the whole record, not one field.
template <class... T>
std::tuple<T...> CFieldReader::Record(const char* record) {
    return Located(m_where, record, [&] { return m_in.ReadRecord<T...>(); });
}
std::string CFieldReader::String(const char* field) {
    return Located(m_where, field, [&] {
        std::string s;
        m_in.ReadString(s);
        return s;
    });
}

std::vector<uint8_t> CFieldReader::Bytes(uint32_t n, const char* field) {
    // The length is checked before allocating, so a corrupt length fails with a message instead of
    // allocating up to 4 GiB.
    if (n > Left())
        Fail(std::to_string(n) + " bytes announced, " + std::to_string(Left()) + " left", field);
    std::vector<uint8_t> bytes(n);
    // A zero length returns an empty vector without touching the buffer.
    if (n) m_in.Read(bytes.data(), n);
    return bytes;
}

std::vector<CDayItem> CFieldReader::Bars(const char* field) {
    uint32_t n = U32(field);
    // The product is taken in 64 bits, so a huge count cannot wrap to a small size and pass the
    // check.
    if (uint64_t(n) * sizeof(CDayItem) > Left())
        Fail(std::to_string(n) + " bars announced, " + std::to_string(Left()) + " bytes left",
             field);
    std::vector<CDayItem> bars(n);
    // The product is at most Left(), a 32-bit value, so the cast loses nothing.
    if (n) m_in.Read(bars.data(), uint32_t(n * sizeof(CDayItem)));
    return bars;
}

// minSize is the fewest bytes one entry can take, so this is only a lower bound; later reads can
// still fail. Example: 10 years at 25 bytes need 250 bytes, so 200 left fails here.
uint32_t CFieldReader::Count(uint32_t n, uint32_t minSize, const char* field) {
    if (uint64_t(n) * minSize > Left())
        Fail(std::to_string(n) + " entries announced, " + std::to_string(Left()) + " bytes left",
             field);
    return n;
}

// Always throws; callers go on as though it never returns.
void CFieldReader::Fail(const std::string& problem, const char* field) const {
    throw CParseError(problem, std::string(m_where), field);
}

uint32_t CFieldReader::Left() const {
    // In peek mode this is the bytes after the peek cursor, 0 if the cursor is past the end.
    // Otherwise the buffer's whole length is taken as what is left.
    return m_in.m_bPeekMode ? (m_in.m_nPeekCursor <= m_in.GetLength()
                                   ? m_in.GetLength() - m_in.m_nPeekCursor
                                   : 0)
                            : m_in.GetLength();
}

void EncodeBars(CBuffer& out, const CDayItem* bars, size_t n) {
    // A 32-bit count, then the bars' raw bytes: the layout Bars reads back.
    out.WriteUInt32(uint32_t(n));
    if (n) out.Write(bars, uint32_t(n * sizeof(CDayItem)));
}

namespace {
void EncodeQuote(CBuffer& out, const QuoteBlock& quote) {
    // The quote block's words are written in order with no count, since the type fixes how many
    // there are.
    for (uint32_t q : quote) out.WriteUInt32(q);
}
void DecodeQuote(CFieldReader& in, QuoteBlock& quote) {
    for (uint32_t& q : quote) q = in.U32("quote block");
}
// Takes 4 + 4 + 8 + 8 + 1 = 25 bytes, the minimum HistoryRequest::Decode checks per year.
void EncodeYearSummary(CBuffer& out, const YearSummary& y) {
    out.WriteUInt32(y.year);
    out.WriteUInt32(y.count);
    out.WriteInt64(y.firstKey);
    out.WriteInt64(y.lastKey);
    out.WriteUInt8(y.check);
}
// Takes 4 + 1 + 4 = 9 bytes, the minimum HistoryContent::Decode checks per group.
void EncodeYearGroup(CBuffer& out, const YearGroup& g) {
    out.WriteUInt32(g.year);
    out.WriteUInt8(g.replace);
    out.WriteUInt32(g.count);
}
void DecodeYearGroup(CFieldReader& in, YearGroup& g) {
    g.year = in.U32("year");
    g.replace = in.U8("replace flag");
    g.count = in.U32("year bar count");
}
}  // namespace

// --- shared pieces ------------------------------------------------------------------------

void SecurityRef::Encode(CBuffer& out) const {
    // The market, then the code as a string.
    out.WriteUInt32(market);
    out.WriteString(code);
}
void SecurityRef::Decode(CFieldReader& in) {
    market = in.U32("market");
    code = in.String("code");
}

void HeldSummary::Encode(CBuffer& out) const {
    out.WriteUInt32(count);
    // Unlike YearSummary, the held keys here are 32-bit.
    out.WriteUInt32(firstKey);
    out.WriteUInt32(lastKey);
    out.WriteUInt8(check);
}
void HeldSummary::Decode(CFieldReader& in) {
    count = in.U32("held count");
    firstKey = in.U32("held first key");
    lastKey = in.U32("held last key");
    check = in.U8("held check byte");
}

// --- connection start ---------------------------------------------------------------------

void LoginRequest::Encode(CBuffer& out) const {
    out.WriteString(link);
}
void LoginRequest::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "request 13301");
    link = in.String("account link");
}

void LoginReply::Encode(CBuffer& out) const {
    out.WriteUInt8(result);
    out.WriteString(text);
    out.WriteString(account);
    out.WriteUInt16(uint16_t(strings.size()));
    for (const std::string& s : strings) out.WriteString(s);
}
void LoginReply::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "reply 13301");
    result = in.U8("result");
    text = in.String("message text");
    account = in.String("account name");
    // The count is read unsigned and then cast signed: 32768 or more becomes negative, and no
    // strings are read.
    const int16_t count = int16_t(in.U16("string count"));
    strings.clear();
    for (int16_t i = 0; i < count; ++i) strings.push_back(in.String("further string"));
}

void CodeTableRequest::Encode(CBuffer& out) const {
    out.WriteUInt16(checksum);
}
void CodeTableRequest::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "request 10201");
    checksum = in.U16("checksum");
}

void ExRightsRequest::Encode(CBuffer& out) const {
    out.WriteUInt32(version1);
    out.WriteUInt32(version2);
}
void ExRightsRequest::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "request 13101");
    version1 = in.U32("version word 1");
    version2 = in.U32("version word 2");
}

void ChunkReply::Encode(CBuffer& out, const ChunkScheme& scheme, bool inDownload) const {
    out.WriteUInt8(flags);
    // A chunk that IsCurrent carries only its flags byte.
    if (IsCurrent(scheme, inDownload)) return;
    // Only the first chunk carries the total size, and only the last carries the checksum, when
    // the scheme has one. The 16-bit length and the bytes follow.
    if (IsFirst(scheme)) out.WriteUInt32(total);
    if (IsLast(scheme) && scheme.checksumInLast) out.WriteUInt16(checksum);
    out.WriteUInt16(uint16_t(chunk.size()));
    if (!chunk.empty()) out.Write(chunk.data(), uint32_t(chunk.size()));
}
void ChunkReply::Decode(CBuffer& buffer, const ChunkScheme& scheme, bool inDownload) {
    CFieldReader in(buffer, scheme.where);
    Decode(in, scheme, inDownload);
}
void ChunkReply::Decode(CFieldReader& in, const ChunkScheme& scheme, bool inDownload) {
    flags = in.U8("flags");
    // These are reset first, so a field this chunk does not carry reads as 0 or empty instead of
    // keeping an earlier chunk's value.
    total = 0;
    checksum = 0;
    chunk.clear();
    if (IsCurrent(scheme, inDownload)) return;
    if (IsFirst(scheme)) total = in.U32("total size");
    if (IsLast(scheme) && scheme.checksumInLast) checksum = in.U16("checksum");
    // The length is read before Bytes runs and is checked there against what is left.
    chunk = in.Bytes(in.U16("chunk length"), "chunk");
}

// --- series -------------------------------------------------------------------------------

void HistoryRequest::Encode(CBuffer& out) const {
    security.Encode(out);
    out.WriteUInt16(dataType);
    out.WriteUInt16(period);
    out.WriteUInt32(barsWanted);
    out.WriteUInt32(upperDate);
    out.WriteUInt16(uint16_t(years.size()));
    for (const YearSummary& y : years) EncodeYearSummary(out, y);
}
void HistoryRequest::Decode(CBuffer& buffer, uint16_t command) {
    // The name is built from the command, so every command sharing this layout reports its own
    // number.
    const std::string where = "request " + std::to_string(command);
    CFieldReader in(buffer, where);
    security.Decode(in);
    dataType = in.U16("data type");
    period = in.U16("period");
    barsWanted = in.U32("bars wanted");
    upperDate = in.U32("upper date");
    // 25 bytes is one year summary's fixed size.
    uint32_t n = in.Count(in.U16("year count"), 25, "year count");
    years.clear();
    years.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        YearSummary y;
        y.year = in.U32("year");
        y.count = in.U32("held count");
        y.firstKey = in.I64("held first key");
        y.lastKey = in.I64("held last key");
        y.check = in.U8("held check byte");
        years.push_back(y);
    }
}

void HistoryChunkReply::Encode(CBuffer& out) const {
    security.Encode(out);
    chunk.Encode(out, kHistoryChunks, true);
}
void HistoryChunkReply::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, kHistoryChunks.where);
    security.Decode(in);
    chunk.Decode(in, kHistoryChunks);
}

void HistoryContent::Encode(CBuffer& out) const {
    security.Encode(out);
    out.WriteUInt16(uint16_t(groups.size()));
    for (const YearGroup& g : groups) EncodeYearGroup(out, g);
    EncodeBars(out, bars.data(), bars.size());
}
void HistoryContent::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "reply 10801 content");
    security.Decode(in);
    uint32_t n = in.Count(in.U16("year count"), 9, "year count");
    // Default groups are made first and then filled in place.
    groups.assign(n, YearGroup{});
    for (YearGroup& g : groups) DecodeYearGroup(in, g);
    bars = in.Bars("bars");
}

void HistoryReply::Encode(CBuffer& out) const {
    security.Encode(out);
    out.WriteUInt16(uint16_t(years.size()));
    for (uint32_t y : years) out.WriteUInt32(y);
    out.WriteUInt16(uint16_t(groups.size()));
    for (const Group& g : groups) {
        EncodeYearGroup(out, g.year);
        EncodeBars(out, g.bars.data(), g.bars.size());
    }
}
void HistoryReply::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "reply 10701");
    security.Decode(in);
    // Each year is a 4-byte word.
    uint32_t k = in.Count(in.U16("year count"), 4, "year count");
    years.assign(k, 0);
    for (uint32_t& y : years) y = in.U32("year");
    // 13 bytes is a 9-byte year group plus the 4-byte bar count of an empty bar array.
    uint32_t n = in.Count(in.U16("group count"), 13, "group count");
    groups.clear();
    groups.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        Group g;
        DecodeYearGroup(in, g.year);
        g.bars = in.Bars("bars");
        groups.push_back(std::move(g));
    }
}

void UpdateRequest::Encode(CBuffer& out) const {
    security.Encode(out);
    out.WriteUInt16(dataType);
    out.WriteUInt16(period);
    out.WriteUInt16(nDayCount);
    out.WriteUInt32(barsWanted);
    held.Encode(out);
}
void UpdateRequest::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "request 10901");
    security.Decode(in);
    dataType = in.U16("data type");
    period = in.U16("period");
    nDayCount = in.U16("n-day count");
    barsWanted = in.U32("bars wanted");
    held.Decode(in);
}

void UpdateReply::Encode(CBuffer& out) const {
    security.Encode(out);
    out.WriteUInt8(reset);
    out.WriteUInt32(total);
    EncodeQuote(out, quote);
    out.WriteUInt32(cut);
    EncodeBars(out, bars.data(), bars.size());
}
void UpdateReply::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "reply 10901");
    security.Decode(in);
    reset = in.U8("reset flag");
    total = in.U32("total count");
    DecodeQuote(in, quote);
    cut = in.U32("front cut");
    bars = in.Bars("bars");
}

void TrainingBarsRequest::Encode(CBuffer& out) const {
    security.Encode(out);
    out.WriteUInt16(dataType);
    out.WriteUInt16(period);
    out.WriteUInt16(nDayCount);
    out.WriteUInt32(param1);
    out.WriteUInt32(param2);
    held.Encode(out);
}
void TrainingBarsRequest::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "request 11001");
    security.Decode(in);
    dataType = in.U16("data type");
    period = in.U16("period");
    nDayCount = in.U16("n-day count");
    param1 = in.U32("training parameter 1");
    param2 = in.U32("training parameter 2");
    held.Decode(in);
}

void RangeRequest::Encode(CBuffer& out) const {
    security.Encode(out);
    out.WriteUInt32(from);
    out.WriteUInt32(to);
    held.Encode(out);
}
void RangeRequest::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "request 10401");
    security.Decode(in);
    from = in.U32("range from");
    to = in.U32("range to");
    held.Decode(in);
}

void RandomWindowRequest::Encode(CBuffer& out) const {
    security.Encode(out);
    out.WriteUInt32(barCount);
    held.Encode(out);
}
void RandomWindowRequest::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "request 10501");
    security.Decode(in);
    barCount = in.U32("window bar count");
    held.Decode(in);
}

void OptionalBars::Encode(CBuffer& out) const {
    // Encode writes 1 or 0. Decode takes any nonzero byte as present, and when absent nothing else
    // follows.
    out.WriteUInt8(present ? 1 : 0);
    if (!present) return;
    out.WriteUInt8(reset);
    out.WriteUInt32(cut);
    EncodeBars(out, bars.data(), bars.size());
}
void OptionalBars::Decode(CFieldReader& in) {
    present = in.U8("has-bars flag") != 0;
    // Reset first, so a body without bars decodes to zeroed fields and an empty array.
    reset = 0;
    cut = 0;
    bars.clear();
    if (!present) return;
    reset = in.U8("reset flag");
    cut = in.U32("front cut");
    bars = in.Bars("bars");
}

void WindowReply::Encode(CBuffer& out) const {
    security.Encode(out);
    EncodeQuote(out, quote);
    out.WriteUInt32(from);
    out.WriteUInt32(to);
    out.WriteUInt32(total);
    run.Encode(out);
}
void WindowReply::Decode(CBuffer& buffer, uint16_t command) {
    const std::string where = "reply " + std::to_string(command);
    CFieldReader in(buffer, where);
    security.Decode(in);
    DecodeQuote(in, quote);
    from = in.U32("range from");
    to = in.U32("range to");
    total = in.U32("total count");
    run.Decode(in);
}

void TrainingBarsReply::Encode(CBuffer& out) const {
    security.Encode(out);
    EncodeQuote(out, quote);
    out.WriteUInt32(total);
    run.Encode(out);
}
void TrainingBarsReply::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "reply 11001");
    security.Decode(in);
    DecodeQuote(in, quote);
    total = in.U32("total count");
    run.Decode(in);
}

// --- training services --------------------------------------------------------------------

void SupportRangeRequest::Encode(CBuffer& out) const {
    security.Encode(out);
}
void SupportRangeRequest::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "request 12001");
    security.Decode(in);
}

void SupportRangeReply::Encode(CBuffer& out) const {
    security.Encode(out);
    // With no range, nothing follows the security reference.
    if (!hasRange) return;
    out.WriteUInt32(begin);
    out.WriteUInt32(end);
    out.WriteUInt32(maxDays);
}
void SupportRangeReply::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "reply 12001");
    security.Decode(in);
    // There is no flag on the wire: any bytes after the security reference mean a range, and fewer
    // than the three words it needs fail.
    hasRange = in.Left() > 0;
    begin = end = maxDays = 0;
    if (!hasRange) return;
    begin = in.U32("begin date");
    end = in.U32("end date");
    maxDays = in.U32("maximum days");
}

void DataRangeRequest::Encode(CBuffer& out) const {
    security.Encode(out);
    out.WriteUInt32(days);
}
void DataRangeRequest::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "request 12101");
    security.Decode(in);
    days = in.U32("wanted days");
}

void DataRangeReply::Encode(CBuffer& out) const {
    out.WriteUInt8(status);
    // Status 0 ends the body. Decode then returns at once, and the other fields are not written.
    if (!status) return;
    security.Encode(out);
    out.WriteUInt32(begin);
    out.WriteUInt32(end);
    out.WriteUInt32(maxDays);
}
void DataRangeReply::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "reply 12101");
    status = in.U8("status");
    if (!status) return;
    security.Decode(in);
    begin = in.U32("begin date");
    end = in.U32("end date");
    maxDays = in.U32("maximum days");
}

void CandidatesRequest::Encode(CBuffer& out) const {
    out.WriteUInt16(offset);
    out.WriteUInt16(pageSize);
}
void CandidatesRequest::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "request 13001");
    offset = in.U16("offset");
    pageSize = in.U16("page size");
}

void CandidatesReply::Encode(CBuffer& out) const {
    out.WriteUInt16(total);
    out.WriteUInt16(offset);
    out.WriteUInt16(uint16_t(entries.size()));
    for (const SecurityRef& e : entries) e.Encode(out);
}
void CandidatesReply::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "reply 13001");
    total = in.U16("total");
    offset = in.U16("offset");
    // 6 bytes is the minimum checked per entry.
    uint32_t n = in.Count(in.U16("entry count"), 6, "entry count");
    entries.assign(n, SecurityRef{});
    for (SecurityRef& e : entries) e.Decode(in);
}

// --- table contents -----------------------------------------------------------------------

void CodeTableContent::Encode(CBuffer& out) const {
    out.WriteUInt32(uint32_t(entries.size()));
    for (const Entry& e : entries) {
        out.WriteUInt32(e.market);
        out.WriteString(e.code);
        out.WriteString(e.name);
    }
    // The decimals section is written only when some entry has nonzero decimals, so a table
    // without them keeps the plain layout.
    if (std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return e.decimals != 0; }))
        return;
    // The section is the tag string followed by one byte per entry, in entry order.
    out.WriteString(kDecimalsSection);
    for (const Entry& e : entries) out.WriteUInt8(e.decimals);
}
void CodeTableContent::Decode(CBuffer& buffer) {
    CFieldReader in(buffer, "code table");
    entries.clear();
    const uint32_t declared = in.U32("entry count");
    // A table is taken whole or not at all: more entries than any market lists, a count
    // the bytes cannot hold, or bytes left after the last entry are all malformed. The
    // entries read before a break stay in `entries` for a reader that wants to know.
    if (declared > kMaxCodeTableEntries)
        in.Fail(std::to_string(declared) + " entries is more than any market lists (at most " +
                    std::to_string(kMaxCodeTableEntries) + ")",
                "entry count");
    // 8 bytes is the minimum checked per entry.
    const uint32_t n = in.Count(declared, 8, "entry count");
    entries.reserve(n);
    // A linear list; kMaxCodeTableMarkets keeps it short.
    std::vector<std::pair<uint32_t, uint32_t>> perMarket;  // a market and its entries; a few
    for (uint32_t i = 0; i < n; ++i) {
        // This check comes before each entry, so a short table says how many entries it held.
        if (in.Left() == 0)
            in.Fail("the table ends after " + std::to_string(i) + " of the " + std::to_string(n) +
                        " entries the count declares",
                    "entry count");
        Entry e;
        e.market = in.U32("market");
        e.code = in.String("code");
        e.name = in.String("name");
        auto market = std::find_if(perMarket.begin(), perMarket.end(),
                                   [&e](const auto& m) { return m.first == e.market; });
        if (market == perMarket.end()) {
            // No more markets than entries a market may list: the search stays short.
            if (perMarket.size() == kMaxCodeTableMarkets)
                in.Fail("more than " + std::to_string(kMaxCodeTableMarkets) + " markets", "market");
            market = perMarket.insert(perMarket.end(), {e.market, 0});
        }
        // A market's count rises with each entry; one past the cap fails.
        if (++market->second > kMaxCodeTableMarketEntries)
            in.Fail("market " + std::to_string(e.market) + " lists more than " +
                        std::to_string(kMaxCodeTableMarketEntries) + " securities",
                    "market");
        entries.push_back(std::move(e));
    }
    // With no bytes left, the entries keep the decimals an Entry starts with.
    if (in.Left() == 0) return;
    // Bytes after the entries are the decimals section or malformed.
    const uint32_t left = in.Left();
    const auto trailing = [&] {
        in.Fail(std::to_string(left) + " bytes follow the " + std::to_string(n) +
                    " entries the count declares",
                "entry count");
    };
    const std::string_view tag = kDecimalsSection;
    // The section must be exactly the tag with its two length bytes plus one byte per entry.
    // Example: a 7-character tag and 100 entries need 109 bytes.
    if (left != 2 + tag.size() + n) trailing();
    const std::vector<uint8_t> head = in.Bytes(uint32_t(2 + tag.size()), "decimals");
    // The two bytes before the tag must hold its length with the high byte zero, followed by the
    // tag's own characters.
    if (head[0] != tag.size() || head[1] != 0 ||
        !std::equal(tag.begin(), tag.end(), head.begin() + 2))
        trailing();
    const std::vector<uint8_t> decimals = in.Bytes(n, "decimals");
    for (uint32_t i = 0; i < n; ++i) {
        // Only 0, 2 and 3 decimals are accepted; any other value fails and names the entry,
        // counting from 1.
        if (decimals[i] != 0 && decimals[i] != 2 && decimals[i] != 3)
            in.Fail("entry " + std::to_string(i + 1) + " declares " + std::to_string(decimals[i]) +
                        " decimals (0, 2 or 3)",
                    "decimals");
        entries[i].decimals = decimals[i];
    }
}

void ExRightsRecord::Encode(CBuffer& out) const {
    out.WriteUInt32(market);
    out.WriteString(code);
    out.WriteUInt32(date);
    out.WriteInt64(cash);
    out.WriteInt64(bonus);
    out.WriteInt64(transfer);
    out.WriteInt64(rights);
    out.WriteUInt32(rightsPrice);
}
void ExRightsRecord::Decode(CFieldReader& in) {
    market = in.U32("market");
    code = in.String("code");
    // A file holds tens of thousands of these: the numbers after the code are one record.
    std::tie(date, cash, bonus, transfer, rights, rightsPrice) =
        in.Record<uint32_t, int64_t, int64_t, int64_t, int64_t, uint32_t>(
            "date and amounts");
}

void ExRightsContent::Encode(CBuffer& out, uint32_t pieceBytes,
                             const std::function<void(CBuffer&)>& piece) const {
    // Hands the buffer to the caller and empties it, so the next piece starts at zero.
    auto handOver = [&] {
        piece(out);
        out.Clear();
    };
    // The header goes into the first piece with whatever out already held.
    out.WriteUInt16(format);
    out.WriteUInt32(version1);
    out.WriteUInt32(version2);
    out.WriteUInt32(uint32_t(records.size()));
    for (const ExRightsRecord& r : records) {
        r.Encode(out);
        // A piece is cut after the record that brings it to pieceBytes or more, so no record is
        // split. Every piece but the last is at least pieceBytes long.
        if (out.GetLength() >= pieceBytes) handOver();
    }
    // The remainder becomes the last piece; an empty table still hands over its header.
    if (!out.IsEmpty()) handOver();
}

void ExRightsContent::Encode(CBuffer& out) const {
    out.WriteUInt16(format);
    out.WriteUInt32(version1);
    out.WriteUInt32(version2);
    out.WriteUInt32(uint32_t(records.size()));
    // The whole content at once: grown by doubling, a table of tens of thousands of
    // records was copied over again and again (cq.dat is written at every exit).
    uint64_t size = out.GetLength();
    // Adds up the fixed part and the code of each record.
    for (const ExRightsRecord& r : records) size += kExRightsRecordFixedBytes + r.code.size();
    // The reservation is skipped when the total does not fit in 32 bits, and the buffer grows as
    // it is written.
    if (size <= UINT32_MAX) out.Reserve(uint32_t(size));
    for (const ExRightsRecord& r : records) r.Encode(out);
}
void ExRightsContent::Decode(CBuffer& buffer, std::string_view where) {
    CFieldReader in(buffer, where);
    records.clear();
    format = in.U16("format version");
    version1 = in.U32("version word 1");
    version2 = in.U32("version word 2");
    uint32_t n = in.U32("record count");
    // The count is checked against a ceiling before it is used.
    if (n > kMaxExRightsRecords)
        in.Fail(std::to_string(n) + " records is more than any market holds (at most " +
                    std::to_string(kMaxExRightsRecords) + ")",
                "record count");
    // A short file keeps the records before the break, so the count only bounds the
    // reservation.
    records.reserve(std::min<uint32_t>(n, in.Left() / kExRightsRecordFixedBytes));
    for (uint32_t i = 0; i < n; ++i) {
        ExRightsRecord record;
        // A record that runs past the end throws out of this loop.
        record.Decode(in);
        records.push_back(std::move(record));
    }
}

}  // namespace wire
