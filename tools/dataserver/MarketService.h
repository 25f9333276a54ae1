#pragma once
#include <atomic>
// The answers of the server: one request body in, the bodies of its reply messages out.
// No sockets here; CDataServer frames and writes what this returns.
//
// Series requests carry a summary of what the client holds (count, first and last key,
// check byte); when it matches the server's bars the reply carries only what is newer,
// otherwise the run is sent again with its reset or replace flag set.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MarketSource.h"
#include "protocol/Bodies.h"
#include "ServerOptions.h"

class CBuffer;

struct ReplyMessage {
    std::vector<uint8_t> m_body;
    bool m_bChunk = false;  // one chunk of a chunked reply (paced by the slow-chunks fault)
};

// A reply that carries bars, as it goes out: the body up to and including its bar count
// (the last field before the bars), then the bars, each run a range of a shared bar list
// that no one changes. A connection writes the runs without copying them.
struct BarReply {
    struct Run {
        BarList m_list;
        size_t m_nBegin = 0;
        size_t m_nEnd = 0;
    };
    std::vector<uint8_t> m_head;
    std::vector<Run> m_runs;

    size_t BarCount() const;
    size_t BodyLength() const { return m_head.size() + BarCount() * sizeof(CDayItem); }
    // The whole body in one piece.
    std::vector<uint8_t> Body() const;
};

class CMarketService {
public:
    // Largest number of bars one plain reply carries (it must stay below the body bound),
    // and one chunked history reply.
    static constexpr size_t kMaxBarsPerReply = 600000;
    static constexpr size_t kMaxBarsPerHistory = 2000000;

    CMarketService(CMarketSource& source, const ServerFaults& faults);

    // Replies to one request, in order; empty when the command has no reply (keep-alive)
    // or is unknown. Throws CParseError on a short or malformed request.
    std::vector<ReplyMessage> Answer(uint16_t command, CBuffer& body, std::string& log);
    // The one reply of a bar request (update, range, random window, training bars) with
    // its bars uncopied; false, with nothing read, for any other command. Throws as
    // Answer does.
    bool AnswerBars(uint16_t command, CBuffer& body, BarReply& reply, std::string& log);
    // Whether a request takes long to answer: a minute history (10801, 10701) that has
    // not been packed before, or bars of a minute series (10901, 11001) not put together
    // yet. The server answers those on a worker thread.
    bool TakesLong(uint16_t command, const CBuffer& body);

    // The compressed tables as served, and their versions.
    const std::vector<uint8_t>& GetCodeTable() const { return m_codeTable; }
    uint16_t GetCodeTableChecksum() const { return m_nCodeTableCrc; }
    const std::vector<uint8_t>& GetExRightsTable() const { return m_exRightsTable; }

    size_t ChunkSize() const;

private:
    std::vector<ReplyMessage> Login(uint16_t command, CBuffer& body, std::string& log);
    std::vector<ReplyMessage> CodeTable(CBuffer& body, std::string& log);
    std::vector<ReplyMessage> ExRights(CBuffer& body, std::string& log);
    std::vector<ReplyMessage> History(CBuffer& body, bool chunked, std::string& log);
    BarReply Update(CBuffer& body, std::string& log);
    BarReply Window(CBuffer& body, bool random);
    BarReply TrainingBars(CBuffer& body);
    std::vector<ReplyMessage> SupportRange(CBuffer& body);
    std::vector<ReplyMessage> DataRange(CBuffer& body);
    std::vector<ReplyMessage> Candidates(CBuffer& body);

    // Bars of the store the client keeps for (data type, period): day bars, or 1- or
    // 5-minute bars of every year that has them. Shared: the replies that carry them
    // reference this list, so a client asking again (or many asking) costs no copy.
    BarList StoreBars(const ServedSecurity& security, uint16_t type, int16_t period);
    wire::QuoteBlock QuoteBlock(const std::vector<CDayItem>& bars);
    // Splits a compressed stream into chunk messages. A security opens every message of
    // bar history; the scheme names the first and last chunk. checksum: what the last
    // chunk carries in place of the stream's own CRC.
    std::vector<ReplyMessage> Chunk(const wire::SecurityRef* security,
                                    const std::vector<uint8_t>& packed,
                                    const wire::ChunkScheme& scheme,
                                    std::optional<uint16_t> checksum = std::nullopt);

    CMarketSource& m_source;
    ServerFaults m_faults;
    std::vector<uint8_t> m_codeTable;
    uint16_t m_nCodeTableCrc = 0;
    std::atomic<int> m_nDamagedSent{0};  // code tables sent damaged (damage-code-table)
    std::vector<uint8_t> m_exRightsTable;
    // The last compressed history replies by request: the same request (several clients,
    // a benchmark) is answered without packing again. The data does not change while the
    // server runs. Asked from the server's loop and its worker.
    struct PackedHistory {
        std::vector<uint8_t> m_request;
        std::vector<ReplyMessage> m_replies;
        std::string m_strLog;
    };
    bool FindPackedHistory(const CBuffer& body, std::vector<ReplyMessage>* replies,
                           std::string* log);
    std::vector<PackedHistory> m_historyCache;
    std::mutex m_historyMutex;
    // The minute series of the last securities asked for, by (market, code, granularity),
    // newest use last. The data does not change while the server runs.
    static constexpr size_t kMinuteSeriesKept = 16;
    struct MinuteSeries {
        uint32_t m_nMarket = 0;
        std::string m_strCode;
        int m_nGranularity = 0;
        BarList m_bars;
    };
    std::vector<MinuteSeries> m_minuteSeries;
    std::mutex m_minuteSeriesMutex;
    uint64_t m_nRandomState = 0x5DEECE66Dull;
    std::mutex m_randomMutex;
};

// LZHUF-packs bytes as the client's decoder expects them (u32 size, then the stream).
std::vector<uint8_t> PackTable(const std::vector<uint8_t>& plain);
