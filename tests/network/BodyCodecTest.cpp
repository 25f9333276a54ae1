// Every message body against bytes written out by hand from the documented layouts (never
// produced by the codec under test): each encoder must give exactly these bytes and each
// decoder must read them back field by field, consuming all of them. A body cut short
// anywhere must fail with a CParseError that names the message and the field.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/Buffer.h"
#include "foundation/ParseError.h"
#include "protocol/Bodies.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Joins the byte vectors in the order given into one new vector, so shared pieces such as
// kSecurity, kBar and kSummary are spelled once and reused inside longer bodies; an empty list
// gives an empty body.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Market 1, code "600000": u32, then u16 length and the six digits.
const Bytes kSecurity = {0x01, 0x00, 0x00, 0x00, 0x06, 0x00, '6', '0', '0', '0', '0', '0'};
// Market 2, code "000001".
const Bytes kSecurity2 = {0x02, 0x00, 0x00, 0x00, 0x06, 0x00, '0', '0', '0', '0', '0', '1'};

// One 32-byte bar: key 20230103 (i64), open 1000, high 1100, low 900, close 1050,
// volume 123456 (i64).
const Bytes kBar = {0xD7, 0xAF, 0x34, 0x01, 0x00, 0x00, 0x00, 0x00,  // key
                    0xE8, 0x03, 0x00, 0x00, 0x4C, 0x04, 0x00, 0x00,  // open, high
                    0x84, 0x03, 0x00, 0x00, 0x1A, 0x04, 0x00, 0x00,  // low, close
                    0x40, 0xE2, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};  // volume
// The value that kBar's 32 bytes spell, so the bytes and this value must change together. Each
// field is little-endian: open 1000 is 0x03E8, written E8 03 00 00, and the key 20230103 is
// 0x0134AFD7, written D7 AF 34 01 and then four zero bytes for the upper half of the i64.
const CDayItem kBarItem{20230103, 1000, 1100, 900, 1050, 123456};

// Held summary: count 2, first key low half 0x1A14C213, last key low half 0x1AC094AC,
// check byte 0x5A.
const Bytes kSummary = {0x02, 0x00, 0x00, 0x00, 0x13, 0xC2, 0x14, 0x1A,
                        0xAC, 0x94, 0xC0, 0x1A, 0x5A};
// The value kSummary spells in 13 bytes: a u32 count, two u32 key halves and a u8 check byte. For
// example, 0x1A14C213 is written 13 C2 14 1A. The first half is also the low 32 bits of the key
// 202301030931 in the history request.
const wire::HeldSummary kSummaryValue{2, 0x1A14C213, 0x1AC094AC, 0x5A};

// Quote block q1..q4 = 20230103, 1000, 1050, 250.
const Bytes kQuote = {0xD7, 0xAF, 0x34, 0x01, 0xE8, 0x03, 0x00, 0x00,
                      0x1A, 0x04, 0x00, 0x00, 0xFA, 0x00, 0x00, 0x00};
// The value kQuote spells as four little-endian u32 fields. For example, 250 is 0xFA, written FA
// 00 00 00.
const wire::QuoteBlock kQuoteValue{20230103, 1000, 1050, 250};

// The value kSecurity spells. Decoders are checked against it, and encoders given it must write
// exactly kSecurity's 12 bytes.
const wire::SecurityRef kRef{1, "600000"};

// Compares field by field, so a failure names the field that differs. Because EXPECT is non-fatal,
// every differing field is reported, not only the first.
void ExpectBar(const CDayItem& bar) {
    EXPECT_EQ(bar.m_nTime, kBarItem.m_nTime);
    EXPECT_EQ(bar.m_nOpen, kBarItem.m_nOpen);
    EXPECT_EQ(bar.m_nHigh, kBarItem.m_nHigh);
    EXPECT_EQ(bar.m_nLow, kBarItem.m_nLow);
    EXPECT_EQ(bar.m_nClose, kBarItem.m_nClose);
    EXPECT_EQ(bar.m_nVolume, kBarItem.m_nVolume);
}

// One parameter of the BodyCodec suite. Each case feeds three tests: encode and compare with
// bytes, decode all of bytes, and decode every shorter prefix, which must fail naming where.
struct BodyCase {
    std::string name;
    Bytes bytes;
    std::string where;  // what a parse error must name
    // Encodes the body this case describes; empty for decode-only cases.
    std::function<void(CBuffer&)> encode;
    // Decodes from the buffer and checks every field.
    std::function<void(CBuffer&)> decode;
    // A cut at this length is itself a whole body (0: none is).
    size_t wholeAt = 0;
};

// Builds every case afresh when the suite is instantiated. Each name becomes a test name, so names
// must stay unique and use only letters, digits and underscores.
std::vector<BodyCase> Cases() {
    std::vector<BodyCase> c;

    // --- connection start ---
    c.push_back({"LoginRequestGuestWithoutName", {0x00, 0x00}, "request 13301",
                 [](CBuffer& out) { wire::LoginRequest{""}.Encode(out); },
                 [](CBuffer& in) {
                     // Seeding link with a non-empty value proves the decoder overwrites it. A
                     // zero-length string, the two bytes 00 00, must leave link empty rather than
                     // keep what was there.
                     wire::LoginRequest r;
                     r.link = "stale";
                     r.Decode(in);
                     EXPECT_EQ(r.link, "");
                 }});
    // u16 length 5 and then the five characters, with no terminator.
    c.push_back({"LoginRequestWithLink", {0x05, 0x00, 'h', 't', 't', 'p', ':'}, "request 13301",
                 [](CBuffer& out) { wire::LoginRequest{"http:"}.Encode(out); },
                 [](CBuffer& in) {
                     wire::LoginRequest r;
                     r.Decode(in);
                     EXPECT_EQ(r.link, "http:");
                 }});
    // u8 result, string text, string account, u16 count, count strings.
    c.push_back({"LoginReply",
                 {0x01, 0x02, 0x00, 'O', 'K', 0x02, 0x00, 'a', 'b', 0x02, 0x00, 0x01, 0x00, 'x',
                  0x00, 0x00},
                 "reply 13301",
                 [](CBuffer& out) {
                     // Encoded as u8 1, then u16 2 and "OK", u16 2 and "ab", u16 count 2, then "x"
                     // as 01 00 'x' and the empty string as 00 00, which makes 16 bytes.
                     wire::LoginReply r;
                     r.result = 1;
                     r.text = "OK";
                     r.account = "ab";
                     r.strings = {"x", ""};
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::LoginReply r;
                     r.Decode(in);
                     EXPECT_EQ(r.result, 1);
                     EXPECT_EQ(r.text, "OK");
                     EXPECT_EQ(r.account, "ab");
                     EXPECT_EQ(r.strings, (std::vector<std::string>{"x", ""}));
                 }});
    // The count of further strings is a signed 16-bit number: 0x8000 reads none.
    c.push_back({"LoginReplyCountAboveSignedRange",
                 {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
                 "reply 13301", nullptr, [](CBuffer& in) {
                     // Decode-only: the 7 bytes are result 0, two empty strings and the count 00
                     // 80. Read as signed 16-bit, 0x8000 is -32768, so the decoder reads no
                     // strings. The encode is null because this count cannot come from a vector,
                     // and EncodesTheDocumentedBytes skips the case.
                     wire::LoginReply r;
                     r.Decode(in);
                     EXPECT_EQ(r.result, 0);
                     EXPECT_TRUE(r.strings.empty());
                 }});
    // A u16 written little-endian: 0x1234 gives 34 12.
    c.push_back({"CodeTableRequest", {0x34, 0x12}, "request 10201",
                 [](CBuffer& out) { wire::CodeTableRequest{0x1234}.Encode(out); },
                 [](CBuffer& in) {
                     wire::CodeTableRequest r;
                     r.Decode(in);
                     EXPECT_EQ(r.checksum, 0x1234);
                 }});
    // Two u32 fields in order: 0x01020304 gives 04 03 02 01, and 5 gives 05 00 00 00.
    c.push_back({"ExRightsRequest", {0x04, 0x03, 0x02, 0x01, 0x05, 0x00, 0x00, 0x00},
                 "request 13101",
                 [](CBuffer& out) { wire::ExRightsRequest{0x01020304, 5}.Encode(out); },
                 [](CBuffer& in) {
                     wire::ExRightsRequest r;
                     r.Decode(in);
                     EXPECT_EQ(r.version1, 0x01020304u);
                     EXPECT_EQ(r.version2, 5u);
                 }});

    // --- chunked downloads ---
    struct Chunk {
        // Becomes the BodyCase name and so the test name.
        const char* name;
        // The flag layout the encoder and decoder follow. It decides which flag bits bring a u32
        // total or a u16 checksum, and its where is the name parse errors must carry.
        const wire::ChunkScheme* scheme;
        // Whether a download is under way. The same flag byte can mean different chunks: for
        // ex-rights, flags 0 is the current answer outside a download and a middle chunk inside
        // one.
        bool inDownload;
        Bytes bytes;
        // The flags, total, checksum and chunk bytes the encoder is given and the decoder must
        // return. Total and checksum stay 0 where the scheme writes neither.
        uint8_t flags;
        uint32_t total;
        uint16_t checksum;
        Bytes chunk;
        // What IsCurrent must answer for these flags under this scheme and download state.
        bool current;
    };
    // Each body is the flag byte, an optional u32 total, an optional u16 checksum, then a u16
    // length and the chunk bytes. For example, CodeTableFirst is 04, total 05 00 00 00, length 02
    // 00, then 01 02. A current chunk is the flag byte alone.
    const std::vector<Chunk> chunks = {
        // Code table: 1 current; 4 first (u32 total); 2 last (u16 checksum); 6 both, the
        // total before the checksum.
        {"CodeTableCurrent", &wire::kCodeTableChunks, false, {0x01}, 1, 0, 0, {}, true},
        {"CodeTableFirst", &wire::kCodeTableChunks, false,
         {0x04, 0x05, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x02}, 4, 5, 0, {1, 2}, false},
        {"CodeTableMiddle", &wire::kCodeTableChunks, true, {0x00, 0x01, 0x00, 0x03}, 0, 0, 0,
         {3}, false},
        {"CodeTableLast", &wire::kCodeTableChunks, true, {0x02, 0xCD, 0xAB, 0x01, 0x00, 0x04}, 2,
         0, 0xABCD, {4}, false},
        {"CodeTableSingle", &wire::kCodeTableChunks, false,
         {0x06, 0x03, 0x00, 0x00, 0x00, 0xCD, 0xAB, 0x03, 0x00, 0xAA, 0xBB, 0xCC}, 6, 3, 0xABCD,
         {0xAA, 0xBB, 0xCC}, false},
        // Ex-rights: 0 current (outside a download); 2 first (u32 total); 4 last, no
        // checksum; 0 inside a download is a middle chunk.
        {"ExRightsCurrent", &wire::kExRightsChunks, false, {0x00}, 0, 0, 0, {}, true},
        {"ExRightsFirst", &wire::kExRightsChunks, false,
         {0x02, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x02}, 2, 4, 0, {1, 2}, false},
        {"ExRightsMiddle", &wire::kExRightsChunks, true, {0x00, 0x01, 0x00, 0x03}, 0, 0, 0, {3},
         false},
        {"ExRightsLast", &wire::kExRightsChunks, true, {0x04, 0x01, 0x00, 0x04}, 4, 0, 0, {4},
         false},
        {"ExRightsSingle", &wire::kExRightsChunks, false,
         {0x06, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x09}, 6, 1, 0, {9}, false},
    };
    // The lambdas capture k by value because chunks is local to Cases and is destroyed when Cases
    // returns, while the std::function objects in each BodyCase live on in the test parameters.
    for (const Chunk& k : chunks) {
        c.push_back({k.name, k.bytes, k.scheme->where,
                     [k](CBuffer& out) {
                         // Every field is set, including zero ones. The scheme alone decides which
                         // of total and checksum reach the bytes, so a field written when the
                         // scheme excludes it would make the bytes differ.
                         wire::ChunkReply r;
                         r.flags = k.flags;
                         r.total = k.total;
                         r.checksum = k.checksum;
                         r.chunk = k.chunk;
                         r.Encode(out, *k.scheme, k.inDownload);
                     },
                     [k](CBuffer& in) {
                         // Decoding needs the same scheme and download state as encoding, since
                         // the flag byte alone does not say which optional fields follow.
                         wire::ChunkReply r;
                         r.Decode(in, *k.scheme, k.inDownload);
                         EXPECT_EQ(r.flags, k.flags);
                         EXPECT_EQ(r.IsCurrent(*k.scheme, k.inDownload), k.current);
                         EXPECT_EQ(r.total, k.total);
                         EXPECT_EQ(r.checksum, k.checksum);
                         EXPECT_EQ(r.chunk, k.chunk);
                     }});
    }
    // History chunks open with the security; 4 first (u32 announced size), 2 last.
    c.push_back({"HistoryChunkFirst",
                 Cat({kSecurity, {0x04, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00, 0x07, 0x08}}),
                 "reply 10801",
                 [](CBuffer& out) {
                     // The security comes first, then a chunk with flags 4 and a u32 total 16 (10
                     // 00 00 00), then length 2 and the bytes 07 08.
                     wire::HistoryChunkReply r;
                     r.security = kRef;
                     r.chunk.flags = 4;
                     r.chunk.total = 16;
                     r.chunk.chunk = {7, 8};
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::HistoryChunkReply r;
                     r.Decode(in);
                     EXPECT_EQ(r.security, kRef);
                     EXPECT_EQ(r.chunk.flags, 4);
                     EXPECT_EQ(r.chunk.total, 16u);
                     EXPECT_EQ(r.chunk.chunk, (Bytes{7, 8}));
                 }});
    c.push_back({"HistoryChunkMiddle", Cat({kSecurity, {0x00, 0x01, 0x00, 0x09}}), "reply 10801",
                 [](CBuffer& out) {
                     // Only the chunk bytes are set. Flags stay 0, so the body after the security
                     // is 00, length 01 00, and 09, with no total.
                     wire::HistoryChunkReply r;
                     r.security = kRef;
                     r.chunk.chunk = {9};
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::HistoryChunkReply r;
                     r.Decode(in);
                     // A middle chunk must decode with flags 0 and no announced total.
                     EXPECT_EQ(r.chunk.flags, 0);
                     EXPECT_EQ(r.chunk.chunk, (Bytes{9}));
                 }});

    // --- series requests ---
    // 10801/10701: security, u16 type 3, u16 period 1, u32 bars wanted 240, u32 upper
    // date 20231231, u16 one year; year 2023, u32 count 2, i64 first key 202301030931,
    // i64 last key 202312291500, u8 check 0x5A.
    c.push_back({"HistoryRequest",
                 Cat({kSecurity,
                      {0x03, 0x00, 0x01, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x3F, 0xB4, 0x34, 0x01,
                       0x01, 0x00, 0xE7, 0x07, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                       0x13, 0xC2, 0x14, 0x1A, 0x2F, 0x00, 0x00, 0x00,
                       0xAC, 0x94, 0xC0, 0x1A, 0x2F, 0x00, 0x00, 0x00, 0x5A}}),
                 "request 10801",
                 [](CBuffer& out) {
                     // After the security the body is type 03 00, period 01 00, bars 240 (F0 00 00
                     // 00), upper date 20231231 = 0x0134B43F (3F B4 34 01), a u16 year count 01
                     // 00, then the one summary. The year is a u32 (E7 07 00 00), and 202301030931
                     // = 0x2F1A14C213 is written 13 C2 14 1A 2F 00 00 00.
                     wire::HistoryRequest r;
                     r.security = kRef;
                     r.dataType = 3;
                     r.period = 1;
                     r.barsWanted = 240;
                     r.upperDate = 20231231;
                     r.years = {{2023, 2, 202301030931, 202312291500, 0x5A}};
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::HistoryRequest r;
                     r.Decode(in);
                     EXPECT_EQ(r.security, kRef);
                     EXPECT_EQ(r.dataType, 3);
                     EXPECT_EQ(r.period, 1);
                     EXPECT_EQ(r.barsWanted, 240u);
                     EXPECT_EQ(r.upperDate, 20231231u);
                     // ASSERT rather than EXPECT, because years[0] would be read out of range if
                     // the count came out 0.
                     ASSERT_EQ(r.years.size(), 1u);
                     EXPECT_EQ(r.years[0],
                               (wire::YearSummary{2023, 2, 202301030931, 202312291500, 0x5A}));
                 }});
    // 10901: security, u16 type 4, u16 period 1, u16 n-day count 7, u32 bars wanted 500,
    // summary.
    c.push_back({"UpdateRequest",
                 Cat({kSecurity, {0x04, 0x00, 0x01, 0x00, 0x07, 0x00, 0xF4, 0x01, 0x00, 0x00},
                      kSummary}),
                 "request 10901",
                 [](CBuffer& out) {
                     // After the security the body is type 04 00, period 01 00, n-day count 07 00,
                     // bars 500 = 0x1F4 (F4 01 00 00), and then kSummary's 13 bytes for held.
                     wire::UpdateRequest r;
                     r.security = kRef;
                     r.dataType = 4;
                     r.period = 1;
                     r.nDayCount = 7;
                     r.barsWanted = 500;
                     r.held = kSummaryValue;
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::UpdateRequest r;
                     r.Decode(in);
                     EXPECT_EQ(r.security, kRef);
                     EXPECT_EQ(r.dataType, 4);
                     EXPECT_EQ(r.period, 1);
                     EXPECT_EQ(r.nDayCount, 7);
                     EXPECT_EQ(r.barsWanted, 500u);
                     EXPECT_EQ(r.held, kSummaryValue);
                 }});
    // 11001: security, u16 type 4, u16 period 2 (week), u16 n-day count 7, u32 parameter
    // 1 = 20230630, u32 parameter 2 = 100, summary.
    c.push_back({"TrainingBarsRequest",
                 Cat({kSecurity,
                      {0x04, 0x00, 0x02, 0x00, 0x07, 0x00, 0xE6, 0xB1, 0x34, 0x01, 0x64, 0x00,
                       0x00, 0x00},
                      kSummary}),
                 "request 11001",
                 [](CBuffer& out) {
                     // param1 20230630 = 0x0134B1E6 is written E6 B1 34 01, and param2 100 = 0x64
                     // is written 64 00 00 00, before the summary.
                     wire::TrainingBarsRequest r;
                     r.security = kRef;
                     r.dataType = 4;
                     r.period = 2;
                     r.nDayCount = 7;
                     r.param1 = 20230630;
                     r.param2 = 100;
                     r.held = kSummaryValue;
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::TrainingBarsRequest r;
                     r.Decode(in);
                     EXPECT_EQ(r.security, kRef);
                     EXPECT_EQ(r.dataType, 4);
                     EXPECT_EQ(r.period, 2);
                     EXPECT_EQ(r.nDayCount, 7);
                     EXPECT_EQ(r.param1, 20230630u);
                     EXPECT_EQ(r.param2, 100u);
                     EXPECT_EQ(r.held, kSummaryValue);
                 }});
    // 10401: security, u32 from 20230103, u32 to 20230630, summary.
    c.push_back({"RangeRequest",
                 Cat({kSecurity, {0xD7, 0xAF, 0x34, 0x01, 0xE6, 0xB1, 0x34, 0x01}, kSummary}),
                 "request 10401",
                 [](CBuffer& out) { wire::RangeRequest{kRef, 20230103, 20230630, kSummaryValue}.Encode(out); },
                 [](CBuffer& in) {
                     // The aggregate order used by the encoder is security, from, to, held. The
                     // decoder must fill the same fields from the two u32 dates D7 AF 34 01 and E6
                     // B1 34 01.
                     wire::RangeRequest r;
                     r.Decode(in);
                     EXPECT_EQ(r.security, kRef);
                     EXPECT_EQ(r.from, 20230103u);
                     EXPECT_EQ(r.to, 20230630u);
                     EXPECT_EQ(r.held, kSummaryValue);
                 }});
    // 10501: security, u32 window bar count 120, summary (nothing held: all zero).
    c.push_back({"RandomWindowRequest",
                 Cat({kSecurity, {0x78, 0x00, 0x00, 0x00}, Bytes(13, 0x00)}), "request 10501",
                 [](CBuffer& out) { wire::RandomWindowRequest{kRef, 120, {}}.Encode(out); },
                 [](CBuffer& in) {
                     // held is seeded with kSummaryValue so the decoder must overwrite every
                     // field. The 13 zero bytes must give a summary equal to a default
                     // HeldSummary.
                     wire::RandomWindowRequest r;
                     r.held = kSummaryValue;
                     r.Decode(in);
                     EXPECT_EQ(r.security, kRef);
                     EXPECT_EQ(r.barCount, 120u);
                     EXPECT_EQ(r.held, wire::HeldSummary{});
                 }});

    // --- series replies ---
    // Decompressed 10801: security, u16 m = 2; {2022, replace 1, 0 bars},
    // {2023, replace 0, 250 bars}; u32 n = 1; one bar.
    c.push_back({"HistoryContent",
                 Cat({kSecurity,
                      {0x02, 0x00, 0xE6, 0x07, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                       0xE7, 0x07, 0x00, 0x00, 0x00, 0xFA, 0x00, 0x00, 0x00,
                       0x01, 0x00, 0x00, 0x00},
                      kBar}),
                 "reply 10801 content",
                 [](CBuffer& out) {
                     // The u16 group count 02 00 comes first. Each group is a u32 year, a u8
                     // replace and a u32 count: 2022 (E6 07 00 00) with 01 and count 0, then 2023
                     // with 00 and count 250 (FA 00 00 00). A separate u32 n = 1 and the bars
                     // follow. The groups' counts are not tied to how many bars are written.
                     wire::HistoryContent r;
                     r.security = kRef;
                     r.groups = {{2022, 1, 0}, {2023, 0, 250}};
                     r.bars = {kBarItem};
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::HistoryContent r;
                     r.Decode(in);
                     EXPECT_EQ(r.security, kRef);
                     EXPECT_EQ(r.groups,
                               (std::vector<wire::YearGroup>{{2022, 1, 0}, {2023, 0, 250}}));
                     ASSERT_EQ(r.bars.size(), 1u);
                     ExpectBar(r.bars[0]);
                 }});
    // 10701: security, u16 k = 1, year 2023; u16 g = 1; {2023, replace 1, count 250,
    // u32 n = 1, one bar}.
    c.push_back({"HistoryReply",
                 Cat({kSecurity,
                      {0x01, 0x00, 0xE7, 0x07, 0x00, 0x00, 0x01, 0x00, 0xE7, 0x07, 0x00, 0x00,
                       0x01, 0xFA, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
                      kBar}),
                 "reply 10701",
                 [](CBuffer& out) {
                     // A u16 year count and u32 years come first, then a u16 group count. Each
                     // group is year, u8 replace, u32 count, then its own u32 bar count and bars:
                     // 01 00 E7 07 00 00, 01 00, E7 07 00 00, 01, FA 00 00 00, 01 00 00 00, kBar.
                     wire::HistoryReply r;
                     r.security = kRef;
                     r.years = {2023};
                     r.groups = {{{2023, 1, 250}, {kBarItem}}};
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::HistoryReply r;
                     r.Decode(in);
                     EXPECT_EQ(r.security, kRef);
                     EXPECT_EQ(r.years, (std::vector<uint32_t>{2023}));
                     ASSERT_EQ(r.groups.size(), 1u);
                     EXPECT_EQ(r.groups[0].year, (wire::YearGroup{2023, 1, 250}));
                     ASSERT_EQ(r.groups[0].bars.size(), 1u);
                     ExpectBar(r.groups[0].bars[0]);
                 }});
    // 10901: security, u8 reset 1, u32 total 3000, quote, u32 cut 20000101, u32 n = 1, bar.
    c.push_back({"UpdateReply",
                 Cat({kSecurity, {0x01, 0xB8, 0x0B, 0x00, 0x00}, kQuote,
                      {0x65, 0x2D, 0x31, 0x01, 0x01, 0x00, 0x00, 0x00}, kBar}),
                 "reply 10901",
                 [](CBuffer& out) {
                     // After the security: reset 01, total 3000 = 0xBB8 (B8 0B 00 00), the 16-byte
                     // quote, cut 20000101 = 0x01312D65 (65 2D 31 01), bar count 1, and the bar.
                     wire::UpdateReply r;
                     r.security = kRef;
                     r.reset = 1;
                     r.total = 3000;
                     r.quote = kQuoteValue;
                     r.cut = 20000101;
                     r.bars = {kBarItem};
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::UpdateReply r;
                     r.Decode(in);
                     EXPECT_EQ(r.security, kRef);
                     EXPECT_EQ(r.reset, 1);
                     EXPECT_EQ(r.total, 3000u);
                     EXPECT_EQ(r.quote, kQuoteValue);
                     EXPECT_EQ(r.cut, 20000101u);
                     ASSERT_EQ(r.bars.size(), 1u);
                     ExpectBar(r.bars[0]);
                 }});
    // 10401/10501: security, quote, u32 from, u32 to, u32 total 3000, u8 has-bars 1,
    // u8 reset 0, u32 cut 0, u32 n = 1, bar.
    c.push_back({"WindowReplyWithBars",
                 Cat({kSecurity, kQuote,
                      {0xD7, 0xAF, 0x34, 0x01, 0xE6, 0xB1, 0x34, 0x01, 0xB8, 0x0B, 0x00, 0x00,
                       0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
                      kBar}),
                 "reply 10401",
                 [](CBuffer& out) {
                     // With run.present set, the body after the total carries has-bars 01, then
                     // reset and cut, left at their zero defaults here, then bar count 1 and the
                     // bar.
                     wire::WindowReply r;
                     r.security = kRef;
                     r.quote = kQuoteValue;
                     r.from = 20230103;
                     r.to = 20230630;
                     r.total = 3000;
                     r.run.present = true;
                     r.run.bars = {kBarItem};
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     // Decoded without a message number, so a short body of this case must raise
                     // errors naming reply 10401.
                     wire::WindowReply r;
                     r.Decode(in);
                     EXPECT_EQ(r.security, kRef);
                     EXPECT_EQ(r.quote, kQuoteValue);
                     EXPECT_EQ(r.from, 20230103u);
                     EXPECT_EQ(r.to, 20230630u);
                     EXPECT_EQ(r.total, 3000u);
                     EXPECT_TRUE(r.run.present);
                     EXPECT_EQ(r.run.reset, 0);
                     EXPECT_EQ(r.run.cut, 0u);
                     ASSERT_EQ(r.run.bars.size(), 1u);
                     ExpectBar(r.run.bars[0]);
                 }});
    // Has-bars 0: nothing follows it.
    c.push_back({"WindowReplyWithoutBars",
                 Cat({kSecurity, kQuote,
                      {0xD7, 0xAF, 0x34, 0x01, 0xE6, 0xB1, 0x34, 0x01, 0x00, 0x00, 0x00, 0x00,
                       0x00}}),
                 "reply 10501",
                 [](CBuffer& out) {
                     // total and run stay at defaults, so the body ends with total 00 00 00 00 and
                     // has-bars 00. Nothing follows, which is why this body is 5 bytes shorter
                     // than the one above before the bar count.
                     wire::WindowReply r;
                     r.security = kRef;
                     r.quote = kQuoteValue;
                     r.from = 20230103;
                     r.to = 20230630;
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::WindowReply r;
                     // The 10501 argument makes parse errors name reply 10501, which this case's
                     // where demands for every cut. The same layout decoded without it is expected
                     // to name reply 10401.
                     r.Decode(in, 10501);
                     EXPECT_EQ(r.total, 0u);
                     EXPECT_FALSE(r.run.present);
                     EXPECT_TRUE(r.run.bars.empty());
                 }});
    // 11001: as the window reply without the two range fields; here reset 1, cut
    // 20000101.
    c.push_back({"TrainingBarsReply",
                 Cat({kSecurity, kQuote,
                      {0xB8, 0x0B, 0x00, 0x00, 0x01, 0x01, 0x65, 0x2D, 0x31, 0x01, 0x01, 0x00,
                       0x00, 0x00},
                      kBar}),
                 "reply 11001",
                 [](CBuffer& out) {
                     // After the quote: total B8 0B 00 00, has-bars 01, reset 01, cut 65 2D 31 01,
                     // bar count 1 and the bar. The from and to fields of the window reply are
                     // absent.
                     wire::TrainingBarsReply r;
                     r.security = kRef;
                     r.quote = kQuoteValue;
                     r.total = 3000;
                     r.run.present = true;
                     r.run.reset = 1;
                     r.run.cut = 20000101;
                     r.run.bars = {kBarItem};
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::TrainingBarsReply r;
                     r.Decode(in);
                     EXPECT_EQ(r.security, kRef);
                     EXPECT_EQ(r.quote, kQuoteValue);
                     EXPECT_EQ(r.total, 3000u);
                     EXPECT_TRUE(r.run.present);
                     EXPECT_EQ(r.run.reset, 1);
                     EXPECT_EQ(r.run.cut, 20000101u);
                     ASSERT_EQ(r.run.bars.size(), 1u);
                     ExpectBar(r.run.bars[0]);
                 }});

    // --- training services ---
    c.push_back({"SupportRangeRequest", kSecurity, "request 12001",
                 [](CBuffer& out) { wire::SupportRangeRequest{kRef}.Encode(out); },
                 [](CBuffer& in) {
                     // The whole body is the 12 bytes of the security.
                     wire::SupportRangeRequest r;
                     r.Decode(in);
                     EXPECT_EQ(r.security, kRef);
                 }});
    // security, u32 begin 19900101, u32 end 20231231, u32 maximum days 123456.
    c.push_back({"SupportRangeReply",
                 Cat({kSecurity, {0xC5, 0xA6, 0x2F, 0x01, 0x3F, 0xB4, 0x34, 0x01, 0x40, 0xE2,
                                  0x01, 0x00}}),
                 "reply 12001",
                 [](CBuffer& out) {
                     // Aggregate order is security, hasRange, begin, end, maxDays. begin 19900101
                     // = 0x012FA6C5 gives C5 A6 2F 01, and 123456 = 0x1E240 gives 40 E2 01 00.
                     // With wholeAt at 12, a cut right after the code is itself a whole reply
                     // without a range, so the truncation test does not expect an error there.
                     wire::SupportRangeReply{kRef, true, 19900101, 20231231, 123456}.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::SupportRangeReply r;
                     r.Decode(in);
                     EXPECT_EQ(r.security, kRef);
                     EXPECT_TRUE(r.hasRange);
                     EXPECT_EQ(r.begin, 19900101u);
                     EXPECT_EQ(r.end, 20231231u);
                     EXPECT_EQ(r.maxDays, 123456u);
                 },
                 kSecurity.size()});
    // A reply about another security may end after its code.
    c.push_back({"SupportRangeReplyWithoutRange", kSecurity2, "reply 12001",
                 [](CBuffer& out) {
                     // hasRange false makes the encoder stop after the security, so the body is
                     // kSecurity2 alone.
                     wire::SupportRangeReply r;
                     r.security = {2, "000001"};
                     r.hasRange = false;
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     // begin is seeded with 1 so the decoder must reset it to 0 when the body ends
                     // after the code.
                     wire::SupportRangeReply r;
                     r.begin = 1;
                     r.Decode(in);
                     EXPECT_EQ(r.security, (wire::SecurityRef{2, "000001"}));
                     EXPECT_FALSE(r.hasRange);
                     EXPECT_EQ(r.begin, 0u);
                 }});
    // u32 market 0 and a code of length 0 when no security is chosen; u32 days 250.
    c.push_back({"DataRangeRequestWithoutSecurity",
                 {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFA, 0x00, 0x00, 0x00}, "request 12101",
                 [](CBuffer& out) { wire::DataRangeRequest{{}, 250}.Encode(out); },
                 [](CBuffer& in) {
                     // A default SecurityRef encodes as u32 market 0 and u16 length 0, six zero
                     // bytes, followed by days 250 (FA 00 00 00).
                     wire::DataRangeRequest r;
                     r.Decode(in);
                     EXPECT_EQ(r.security, wire::SecurityRef{});
                     EXPECT_EQ(r.days, 250u);
                 }});
    c.push_back({"DataRangeRequest", Cat({kSecurity2, {0xFA, 0x00, 0x00, 0x00}}),
                 "request 12101",
                 [](CBuffer& out) { wire::DataRangeRequest{{2, "000001"}, 250}.Encode(out); },
                 [](CBuffer& in) {
                     wire::DataRangeRequest r;
                     r.Decode(in);
                     EXPECT_EQ(r.security, (wire::SecurityRef{2, "000001"}));
                     EXPECT_EQ(r.days, 250u);
                 }});
    // u8 status 1, then security, begin, end, maximum days.
    c.push_back({"DataRangeReply",
                 Cat({{0x01}, kSecurity2,
                      {0xC5, 0xA6, 0x2F, 0x01, 0x3F, 0xB4, 0x34, 0x01, 0x40, 0xE2, 0x01, 0x00}}),
                 "reply 12101",
                 [](CBuffer& out) {
                     // A status byte 01 comes before the security here, unlike the other replies,
                     // which open with the security. The range fields follow in the same order and
                     // encoding as in SupportRangeReply.
                     wire::DataRangeReply{1, {2, "000001"}, 19900101, 20231231, 123456}.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::DataRangeReply r;
                     r.Decode(in);
                     EXPECT_EQ(r.status, 1);
                     EXPECT_EQ(r.security, (wire::SecurityRef{2, "000001"}));
                     EXPECT_EQ(r.begin, 19900101u);
                     EXPECT_EQ(r.end, 20231231u);
                     EXPECT_EQ(r.maxDays, 123456u);
                 }});
    // Status 0 ends the reply.
    c.push_back({"DataRangeReplyRefused", {0x00}, "reply 12101",
                 [](CBuffer& out) { wire::DataRangeReply{}.Encode(out); },
                 [](CBuffer& in) {
                     // A default-constructed reply must encode to the single byte 00, and decoding
                     // that byte must end the body with nothing else read.
                     wire::DataRangeReply r;
                     r.Decode(in);
                     EXPECT_EQ(r.status, 0);
                 }});
    // u16 offset 6, u16 page size 6.
    c.push_back({"CandidatesRequest", {0x06, 0x00, 0x06, 0x00}, "request 13001",
                 [](CBuffer& out) { wire::CandidatesRequest{6, 6}.Encode(out); },
                 [](CBuffer& in) {
                     // Two u16 fields, offset then page size, each 06 00.
                     wire::CandidatesRequest r;
                     r.Decode(in);
                     EXPECT_EQ(r.offset, 6);
                     EXPECT_EQ(r.pageSize, 6);
                 }});
    // u16 total 40, u16 offset 6, u16 n 2, then {u32 market, u16 length, code} each.
    c.push_back({"CandidatesReply",
                 Cat({{0x28, 0x00, 0x06, 0x00, 0x02, 0x00}, kSecurity, kSecurity2}),
                 "reply 13001",
                 [](CBuffer& out) {
                     // total 40 = 0x28 (28 00), offset 06 00, a u16 entry count 02 00, then each
                     // security as market, length and code.
                     wire::CandidatesReply{40, 6, {kRef, {2, "000001"}}}.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::CandidatesReply r;
                     r.Decode(in);
                     EXPECT_EQ(r.total, 40);
                     EXPECT_EQ(r.offset, 6);
                     EXPECT_EQ(r.entries,
                               (std::vector<wire::SecurityRef>{kRef, {2, "000001"}}));
                 }});

    // --- table contents ---
    // u32 N = 1; u32 market 1, string code "600000", string name (two GBK bytes).
    c.push_back({"CodeTableContent",
                 Cat({{0x01, 0x00, 0x00, 0x00}, kSecurity, {0x02, 0x00, 0xC6, 0xD6}}),
                 "code table",
                 [](CBuffer& out) {
                     // The entry is market, code and name. The name is a u16 length 02 00 and the
                     // two raw bytes, which are compared byte for byte with no conversion.
                     wire::CodeTableContent r;
                     r.entries = {{1, "600000", "\xC6\xD6"}};
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::CodeTableContent r;
                     r.Decode(in);
                     ASSERT_EQ(r.entries.size(), 1u);
                     EXPECT_EQ(r.entries[0].market, 1u);
                     EXPECT_EQ(r.entries[0].code, "600000");
                     EXPECT_EQ(r.entries[0].name, "\xC6\xD6");
                 }});
    // Two entries, then the decimals section: the string "decimals" and a byte per entry,
    // 3 for the first, 0 (as its code says) for the second. Cut after the entries it is a
    // table that declares nothing.
    c.push_back({"CodeTableContentWithDecimals",
                 Cat({{0x02, 0x00, 0x00, 0x00}, kSecurity, {0x00, 0x00}, kSecurity2, {0x00, 0x00},
                      {0x08, 0x00, 'd', 'e', 'c', 'i', 'm', 'a', 'l', 's', 0x03, 0x00}}),
                 "code table",
                 [](CBuffer& out) {
                     // Because one entry declares 3 decimals, the encoder appends the section:
                     // tag, then 03 for the first entry and 00 for the second. wholeAt is 4 + 2 *
                     // (12 + 2) = 32: the u32 count plus each entry's 12-byte security and empty
                     // name, which is where the entries end.
                     wire::CodeTableContent r;
                     r.entries = {{1, "600000", "", 3}, {2, "000001", "", 0}};
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::CodeTableContent r;
                     r.Decode(in);
                     ASSERT_EQ(r.entries.size(), 2u);
                     EXPECT_EQ(r.entries[0].code, "600000");
                     EXPECT_EQ(r.entries[0].decimals, 3);
                     EXPECT_EQ(r.entries[1].code, "000001");
                     EXPECT_EQ(r.entries[1].decimals, 0);
                 },
                 4 + 2 * (12 + 2)});
    // cq.dat: u16 version 1, u32 version words 7 and 9, u32 N = 1; one event: market 1,
    // "600000", date 20150618, cash 2,500,000, bonus 10,000,000, transfer 0, rights
    // 3,000,000, rights price 8,000.
    c.push_back({"ExRightsContent",
                 Cat({{0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x01, 0x00,
                       0x00, 0x00},
                      kSecurity,
                      {0x5A, 0x79, 0x33, 0x01,                          // date
                       0xA0, 0x25, 0x26, 0x00, 0x00, 0x00, 0x00, 0x00,  // cash
                       0x80, 0x96, 0x98, 0x00, 0x00, 0x00, 0x00, 0x00,  // bonus
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // transfer
                       0xC0, 0xC6, 0x2D, 0x00, 0x00, 0x00, 0x00, 0x00,  // rights
                       0x40, 0x1F, 0x00, 0x00}}),                       // rights price
                 "reply 13101",
                 [](CBuffer& out) {
                     // format is not set here, yet the bytes must open with 01 00 and the decoder
                     // must report format 1. The record fields are market, code, date 20150618 =
                     // 0x0133795A, four i64 amounts (cash 2500000 = 0x2625A0) and the u32 rights
                     // price 8000 = 0x1F40.
                     wire::ExRightsContent r;
                     r.version1 = 7;
                     r.version2 = 9;
                     r.records = {{1, "600000", 20150618, 2500000, 10000000, 0, 3000000, 8000}};
                     r.Encode(out);
                 },
                 [](CBuffer& in) {
                     wire::ExRightsContent r;
                     r.Decode(in);
                     EXPECT_EQ(r.format, 1);
                     EXPECT_EQ(r.version1, 7u);
                     EXPECT_EQ(r.version2, 9u);
                     ASSERT_EQ(r.records.size(), 1u);
                     const wire::ExRightsRecord& e = r.records[0];
                     EXPECT_EQ(e.market, 1u);
                     EXPECT_EQ(e.code, "600000");
                     EXPECT_EQ(e.date, 20150618u);
                     EXPECT_EQ(e.cash, 2500000);
                     EXPECT_EQ(e.bonus, 10000000);
                     EXPECT_EQ(e.transfer, 0);
                     EXPECT_EQ(e.rights, 3000000);
                     EXPECT_EQ(e.rightsPrice, 8000u);
                 }});
    // The vector is returned to ValuesIn, which holds the cases for the parameterized tests.
    return c;
}

// Puts the first length bytes of bytes into a fresh buffer. A length below bytes.size() yields a
// body cut short, and 0 yields an empty buffer.
CBuffer Load(const Bytes& bytes, size_t length) {
    CBuffer b;
    b.Write(bytes.data(), uint32_t(length));
    return b;
}

// The suite fixture adds nothing; each test reads its case through GetParam.
class BodyCodec : public testing::TestWithParam<BodyCase> {};

TEST_P(BodyCodec, EncodesTheDocumentedBytes) {
    const BodyCase& c = GetParam();
    // Decode-only cases hold bytes no encoder is meant to produce, so they are reported as skipped
    // rather than passed.
    if (!c.encode) GTEST_SKIP() << "decode-only case";
    CBuffer out;
    c.encode(out);
    // Compares the whole output with the documented bytes, so an extra, missing or reordered byte
    // fails the test.
    EXPECT_EQ(Bytes(out.GetData(), out.GetData() + out.GetLength()), c.bytes);
}

TEST_P(BodyCodec, DecodesEveryFieldAndConsumesTheBody) {
    const BodyCase& c = GetParam();
    CBuffer in = Load(c.bytes, c.bytes.size());
    // Decoding consumes what it reads from the buffer. A length left over therefore means the
    // decoder stopped before the end of the documented body.
    c.decode(in);
    EXPECT_EQ(in.GetLength(), 0u) << "bytes left unread";
}

TEST_P(BodyCodec, ShortBodyNamesTheMessageAndTheField) {
    const BodyCase& c = GetParam();
    // Tries every prefix, from the empty body up to one byte short. Any cut inside a field or
    // between fields must raise an error.
    for (size_t length = 0; length < c.bytes.size(); ++length) {
        // The wholeAt check comes first because 0 means no whole prefix exists; without it the
        // empty cut at length 0 would be skipped.
        if (c.wholeAt && length == c.wholeAt) continue;
        CBuffer in = Load(c.bytes, length);
        try {
            // The decoder is expected to throw before the case's EXPECT checks run. Only a decode
            // that returns normally adds the failure below.
            c.decode(in);
            ADD_FAILURE() << "cut to " << length << " bytes: no error";
        } catch (const CParseError& e) {
            // Both the message name and a non-empty field are required for every cut. A different
            // exception type escapes the catch and is reported by the test framework as a failure.
            EXPECT_EQ(e.Where(), c.where) << "cut to " << length << ": " << e.what();
            EXPECT_FALSE(e.Field().empty()) << "cut to " << length << ": " << e.what();
        }
    }
}

// The case name is used as the test name, so each case shows as its own test such as
// Bodies/BodyCodec.EncodesTheDocumentedBytes/LoginReply.
INSTANTIATE_TEST_SUITE_P(Bodies, BodyCodec, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<BodyCase>& info) {
                             return info.param.name;
                         });

TEST(BodyCodec, LyingCountsFailBeforeAnythingIsReserved) {
    // A bar count far beyond the bytes that follow; a year count likewise.
    Bytes update = Cat({kSecurity, {0x00, 0x00, 0x00, 0x00, 0x00}, kQuote,
                        {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}});
    // The body is a whole update reply up to the bar count: reset 00, total 0, quote, cut 0. Then
    // comes the count FF FF FF 7F, which is 0x7FFFFFFF = 2147483647, with no bar bytes after it.
    CBuffer in = Load(update, update.size());
    wire::UpdateReply reply;
    try {
        reply.Decode(in);
        ADD_FAILURE() << "no error";
    } catch (const CParseError& e) {
        EXPECT_EQ(e.Where(), "reply 10901");
        // The error must name the bars field and quote the announced count, so the count is
        // checked against the bytes that remain.
        EXPECT_EQ(e.Field(), "bars");
        EXPECT_NE(std::string(e.what()).find("2147483647 bars announced"), std::string::npos)
            << e.what();
    }
    // A u16 group count 0xFFFF, that is 65535, right after the security, with no group bytes after
    // it.
    Bytes history = Cat({kSecurity, {0xFF, 0xFF}});
    CBuffer in2 = Load(history, history.size());
    wire::HistoryContent content;
    EXPECT_THROW(content.Decode(in2), CParseError);
}

TEST(BodyCodec, ShortTablesKeepTheRecordsBeforeTheBreak) {
    // Two entries announced, one and a half present.
    Bytes table = Cat({{0x02, 0x00, 0x00, 0x00}, kSecurity, {0x00, 0x00}, kSecurity2});
    // Two entries are announced. The first is whole (security and empty name 00 00); the second
    // stops after its security, before its name length.
    CBuffer in = Load(table, table.size());
    wire::CodeTableContent content;
    EXPECT_THROW(content.Decode(in), CParseError);
    // After the throw, the entries read before the break stay in content: exactly one, the first.
    ASSERT_EQ(content.entries.size(), 1u);
    EXPECT_EQ(content.entries[0].code, "600000");
}

// After the entries only a whole decimals section may follow: one byte per entry, each 0, 2
// or 3. Anything else is a malformed table, with the entries read before kept.
TEST(BodyCodec, BytesAfterTheEntriesAreADecimalsSectionOrMalformed) {
    // The u32 count 2 and two entries of 12 + 2 bytes each, 32 bytes in all; this is what an
    // encoder writes when no entry declares decimals.
    const Bytes entries = Cat({{0x02, 0x00, 0x00, 0x00}, kSecurity, {0x00, 0x00}, kSecurity2, {0x00, 0x00}});
    // The u16 length 8 and the eight letters make a 10-byte tag. A full section for two entries is
    // therefore the tag plus 2 bytes, 12 bytes.
    const Bytes tag = {0x08, 0x00, 'd', 'e', 'c', 'i', 'm', 'a', 'l', 's'};
    // Each case appends something after the entries and gives a fragment of the message the error
    // must contain.
    const struct {
        const char* what;
        Bytes after;
        const char* message;
    } cases[] = {
        {"a stray byte", {0x00}, "1 bytes follow the 2 entries"},
        {"a byte short", Cat({tag, {0x03}}), "11 bytes follow the 2 entries"},
        {"a byte too many", Cat({tag, {0x03, 0x00, 0x00}}), "13 bytes follow the 2 entries"},
        {"another tag", Cat({{0x08, 0x00, 'd', 'e', 'c', 'i', 'm', 'a', 'l', 'S'}, {0x03, 0x00}}),
         "12 bytes follow the 2 entries"},
        {"one decimal", Cat({tag, {0x00, 0x01}}), "entry 2 declares 1 decimals"},
        {"four decimals", Cat({tag, {0x04, 0x00}}), "entry 1 declares 4 decimals"},
    };
    // A fresh content per case, so entries kept from one case cannot leak into the next.
    for (const auto& c : cases) {
        const Bytes table = Cat({entries, c.after});
        CBuffer in = Load(table, table.size());
        wire::CodeTableContent content;
        try {
            content.Decode(in);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const CParseError& e) {
            EXPECT_EQ(e.Where(), "code table") << c.what;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
        // Both entries must survive even though the section after them is refused.
        EXPECT_EQ(content.entries.size(), 2u) << c.what;
    }
    // A table that declares nothing is written as a vendor's: the entries alone.
    wire::CodeTableContent plain;
    // With every decimals value 0, the encoder must write no section at all, so the output equals
    // the 32 entry bytes exactly.
    plain.entries = {{1, "600000", "", 0}, {2, "000001", "", 0}};
    CBuffer out;
    plain.Encode(out);
    EXPECT_EQ(Bytes(out.GetData(), out.GetData() + out.GetLength()), entries);
}

TEST(ParseError, MessageSaysWhereWhichFieldAndWhat) {
    // The error starts with only its message; Locate adds the message name and field in front of
    // it.
    CParseError e("short read: 4 bytes wanted, 1 left");
    // After the first Locate, what() reads "where: field: message", exactly as the next line
    // expects.
    e.Locate("reply 10901", "total count");
    EXPECT_STREQ(e.what(), "reply 10901: total count: short read: 4 bytes wanted, 1 left");
    // A second Locate leaves the names from the first in place, so the innermost message and field
    // are what Where and Field report.
    e.Locate("outer", "outer field");  // the innermost name stays
    EXPECT_EQ(e.Where(), "reply 10901");
    EXPECT_EQ(e.Field(), "total count");
}

}  // namespace
