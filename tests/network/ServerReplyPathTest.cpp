// How the server's replies go out: bar replies encoded once into the connection's output
// buffer give the very bytes of the copying path, and a client that asks faster than it
// reads stops being read until its output drains, then gets every reply, in order.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "DataServer.h"
#include "DemoMarket.h"
#include "common/ServerHarness.h"
#include "foundation/Buffer.h"
#include "protocol/Bodies.h"
#include "protocol/DataHead.h"
#include "protocol/Wire.h"

namespace {

// A single demo market, built on first use and shared by every server and service in this file, so
// both reply paths answer from the same data.
CDemoMarket& Demo() {
    static CDemoMarket demo(20241231, 30);
    return demo;
}

// The server engine on a thread of its own.
struct InProcessServer {
    CDataServer server;
    std::thread loop;
    // Counts log lines that contain ": 10901 "; the last test compares it with the number of
    // update requests it sent. The log is written on the server's thread, which is why the counter
    // is atomic.
    std::atomic<int> updates{0};

    explicit InProcessServer(CDataServer::ReplyPath path) : server(Demo(), ServerFaults{}) {
        // The reply path is set before Listen and before the loop thread starts, so it is in place
        // from the first request.
        server.m_replyPath = path;
        server.m_log = [this](const std::string& line) {
            if (line.find(": 10901 ") != std::string::npos) ++updates;
        };
        std::string error;
        // Port 0 lets the system pick a free port, which tests read back with GetPort; a failure
        // is only reported, and construction goes on.
        EXPECT_TRUE(server.Listen(0, error)) << error;
        loop = std::thread([this] { server.Run(); });
    }
    ~InProcessServer() {
        // Stop comes first so that Run returns and the join can finish.
        server.Stop();
        loop.join();
    }
};

int Connect(uint16_t port, int receiveBuffer = 0) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The receive buffer is set before connect so the smaller size applies to this connection;
    // with 0 the system default stays.
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the socket is closed and -1 returned; callers check with ASSERT_GE(fd, 0).
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        CloseSocket(fd);
        return -1;
    }
    return fd;
}

// Encodes the request into a body, then frames it with the command and serial into one message
// ready to write.
template <class Request>
std::vector<uint8_t> Message(uint16_t command, int64_t serial, const Request& request) {
    CBuffer body;
    request.Encode(body);
    return MakeMessage(command, serial,
                       std::vector<uint8_t>(body.GetData(), body.GetData() + body.GetLength()));
}

// One whole reply message (header and body), empty on failure.
std::vector<uint8_t> ReadReply(int fd) {
    // The header is read first because only it gives the body length; a short read at either step
    // returns empty, which callers treat as a failed reply.
    std::vector<uint8_t> head = ReadExactly(fd, CDataHead::kSize);
    if (head.size() != CDataHead::kSize) return {};
    const CDataHead h = CDataHead::Decode(head.data());
    std::vector<uint8_t> body = ReadExactly(fd, h.m_nBodyLength);
    if (body.size() != h.m_nBodyLength) return {};
    // Header and body are joined so the two paths' replies can be compared byte for byte.
    head.insert(head.end(), body.begin(), body.end());
    return head;
}

// The name, and BarRequests' use of DayBars for the same code, treat type 4 with period 1 as day
// bars; other fields keep their defaults, so no held run is sent.
wire::UpdateRequest AllDayBars(uint32_t market, const char* code) {
    wire::UpdateRequest request;
    request.security = {market, code};
    request.dataType = 4;
    request.period = 1;
    return request;
}

// Every bar request, with held runs that continue, that do not, and bars wanted in front.
std::vector<std::vector<uint8_t>> BarRequests() {
    // Both pointers are dereferenced unchecked, so 600000 must exist in the demo market with day
    // bars.
    const std::vector<CDayItem>& days = *Demo().DayBars(*Demo().Find(1, "600000"));
    const size_t n = days.size();
    std::vector<std::vector<uint8_t>> messages;
    int64_t serial = 100;
    // Gives 4 × 2 = 8 requests: each wanted count, first with nothing held, then with the last 100
    // bars held; serials run from 100 upward.
    for (uint32_t wanted : {0u, 1u, 250u, 100000u}) {
        for (size_t held : {size_t(0), size_t(100)}) {
            wire::UpdateRequest r = AllDayBars(1, "600000");
            r.barsWanted = wanted;
            // The held run is count, first time, last time and a check byte over the raw bytes of
            // days[n-100] to days[n-1], so it matches what the server has.
            if (held)
                r.held = {uint32_t(held), uint32_t(days[n - held].m_nTime),
                          uint32_t(days[n - 1].m_nTime),
                          wire::CheckByte(&days[n - held], held * sizeof(CDayItem))};
            messages.push_back(Message(wire::kUpdate, serial++, r));
        }
    }
    wire::UpdateRequest weeks = AllDayBars(2, "399001");
    weeks.period = 2;
    weeks.barsWanted = 300;
    weeks.held = {5, 20240102, 20240108, 1};  // not the server's: a reset
    messages.push_back(Message(wire::kUpdate, serial++, weeks));
    wire::UpdateRequest hours = AllDayBars(1, "600036");
    hours.dataType = 3;
    hours.period = 60;
    hours.barsWanted = 40;
    messages.push_back(Message(wire::kUpdate, serial++, hours));
    // A code the test treats as unknown; it still needs a whole reply for it.
    wire::UpdateRequest unknown = AllDayBars(1, "999999");
    messages.push_back(Message(wire::kUpdate, serial++, unknown));
    wire::RangeRequest range;
    range.security = {1, "600000"};
    range.from = 20230101;
    range.to = 20230630;
    messages.push_back(Message(wire::kRange, serial++, range));
    range.from = 20300101;  // nothing there: no bars
    range.to = 20300201;
    messages.push_back(Message(wire::kRange, serial++, range));
    wire::RandomWindowRequest window;
    window.security = {2, "000001"};
    window.barCount = 120;
    messages.push_back(Message(wire::kRandomWindow, serial++, window));
    wire::TrainingBarsRequest training;
    training.security = {1, "600519"};
    training.dataType = 4;
    training.period = 1;
    training.param1 = 20230630;
    training.param2 = 50;
    messages.push_back(Message(wire::kTrainingBars, serial++, training));
    return messages;
}

TEST(ServerReplyPath, EncodeOnceSendsTheBytesOfTheCopyingPath) {
    std::vector<std::vector<uint8_t>> answers[2];
    for (bool encodeOnce : {false, true}) {
        // The reply path is {encode once, unsent bound}; the bound stays at kMaxUnsentOutput here,
        // so only the encoding differs between the two runs.
        InProcessServer running({encodeOnce, CDataServer::kMaxUnsentOutput});
        int fd = Connect(running.server.GetPort());
        ASSERT_GE(fd, 0);
        for (const auto& message : BarRequests()) {
            // Each reply is read before the next request goes out, so answers[0][i] and
            // answers[1][i] answer the same request.
            ASSERT_TRUE(WriteAll(fd, message));
            answers[encodeOnce].push_back(ReadReply(fd));
            ASSERT_FALSE(answers[encodeOnce].back().empty());
        }
        CloseSocket(fd);
    }
    ASSERT_EQ(answers[0].size(), answers[1].size());
    for (size_t i = 0; i < answers[0].size(); ++i) {
        EXPECT_EQ(answers[0][i], answers[1][i]) << "reply " << i;
        // Each reply decodes whole as what it answers.
        CDataHead head = CDataHead::Decode(answers[1][i].data());
        CBuffer body;
        body.Write(answers[1][i].data() + CDataHead::kSize, head.m_nBodyLength);
        // Update and training replies have types of their own; the range and random-window replies
        // both decode as WindowReply, which is given the command to tell them apart.
        if (head.m_wCommand == wire::kUpdate) {
            wire::UpdateReply reply;
            reply.Decode(body);
        } else if (head.m_wCommand == wire::kTrainingBars) {
            wire::TrainingBarsReply reply;
            reply.Decode(body);
        } else {
            wire::WindowReply reply;
            reply.Decode(body, head.m_wCommand);
        }
        // Decode consumes from the buffer, so a length of 0 means the body held exactly one reply
        // with no bytes left over.
        EXPECT_EQ(body.GetLength(), 0u) << "reply " << i;
    }
}

TEST(ServerReplyPath, MinuteSeriesRepliesShareOneListOfBars) {
    // Every reply of a minute series references the bars: many clients asking, or one
    // asking again, cost no copy of them each.
    CMarketService service(Demo(), ServerFaults{});
    for (int16_t period : {1, 5, 60}) {
        SCOPED_TRACE(period);
        wire::UpdateRequest request = AllDayBars(1, "600036");
        request.dataType = 3;
        request.period = uint16_t(period);
        // Two replies to the same request from one service, the second standing for a repeat or
        // another client.
        BarReply replies[2];
        for (BarReply& reply : replies) {
            CBuffer body;
            request.Encode(body);
            std::string log;
            ASSERT_TRUE(service.AnswerBars(wire::kUpdate, body, reply, log));
            ASSERT_EQ(reply.m_runs.size(), 1u);
            EXPECT_GT(reply.BarCount(), 1000u);
        }
        // Equal pointers mean both replies point at one list rather than at copies.
        EXPECT_EQ(replies[0].m_runs[0].m_list.get(), replies[1].m_runs[0].m_list.get());
    }
}

TEST(ServerReplyPath, RepliesKeepTheOrderOfRequestsWhenAHistoryIsPackedAside) {
    // A minute history not packed before is made on the server's worker; what the client
    // asked after it, of every kind (a plain bar reply, the same history again, now
    // packed, a small answer, a history of another period), still comes after it.
    InProcessServer running({true, CDataServer::kMaxUnsentOutput});
    int fd = Connect(running.server.GetPort());
    ASSERT_GE(fd, 0);
    wire::HistoryRequest history;
    history.security = {1, "601318"};
    history.dataType = 3;
    history.period = 1;
    history.years = {{2023}, {2024}};
    wire::UpdateRequest days = AllDayBars(1, "601318");
    days.barsWanted = 5;
    wire::SupportRangeRequest range;
    range.security = {1, "601318"};
    wire::HistoryRequest fives = history;
    fives.period = 5;
    std::vector<uint8_t> all;
    // All six requests go out in one write, so the later ones are already waiting while the first
    // history is being made.
    for (const auto& m : {Message(wire::kHistory, 1, history), Message(wire::kUpdate, 2, days),
                          Message(wire::kHistory, 3, history), Message(wire::kSupportRange, 4, range),
                          Message(wire::kHistoryPlain, 5, fives), Message(wire::kSupportRange, 6, range)})
        all.insert(all.end(), m.begin(), m.end());
    ASSERT_TRUE(WriteAll(fd, all));
    std::vector<int64_t> serials;
    // A reply may come in several messages with the same serial, so only a change of serial is
    // recorded: received 1,1,2,3,3,4,5,6 gives {1,2,3,4,5,6}.
    while (serials.empty() || serials.back() != 6) {
        std::vector<uint8_t> reply = ReadReply(fd);
        ASSERT_FALSE(reply.empty()) << "after serial " << (serials.empty() ? 0 : serials.back());
        const int64_t serial = CDataHead::Decode(reply.data()).m_nSerial;
        if (serials.empty() || serials.back() != serial) serials.push_back(serial);
    }
    EXPECT_EQ(serials, (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
    CloseSocket(fd);
}

TEST(ServerReplyPath, AClientThatDoesNotReadIsNotReadEitherUntilItDrains) {
    constexpr int kRequests = 300;  // about 160 kB of bars each
    struct Case {
        size_t bound;
        bool stalls;
    } cases[] = {{256u << 10, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        InProcessServer running({true, c.bound});
        // A 64 kB receive buffer keeps the kernel from taking in the replies, so unsent output
        // builds up on the server.
        int fd = Connect(running.server.GetPort(), 64 << 10);
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> all;
        for (int i = 0; i < kRequests; ++i) {
            auto m = Message(wire::kUpdate, 1000 + i, AllDayBars(1, "000001"));
            all.insert(all.end(), m.begin(), m.end());
        }
        ASSERT_TRUE(WriteAll(fd, all));
        if (c.stalls) {
            // Answered until the output passes the bound, then nothing more is read.
            int seen = -1;
            // Polls until the count has not moved across a 300 ms sleep, meaning the server has
            // stopped answering.
            while (seen != running.updates.load()) {
                seen = running.updates.load();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            // Fewer than 150 of the 300 answers may come before the client reads anything.
            EXPECT_LT(seen, kRequests / 2) << "requests answered while nothing was read";
        } else {
            EXPECT_TRUE(WaitUntil([&] { return running.updates.load() == kRequests; }));
        }
        // Reading drains the output, the server reads again, and every reply arrives in request
        // order, serials 1000 to 1299.
        for (int i = 0; i < kRequests; ++i) {
            std::vector<uint8_t> reply = ReadReply(fd);
            ASSERT_FALSE(reply.empty()) << i;
            EXPECT_EQ(CDataHead::Decode(reply.data()).m_nSerial, 1000 + i);
        }
        EXPECT_EQ(running.updates.load(), kRequests);
        CloseSocket(fd);
    }
}

}  // namespace
