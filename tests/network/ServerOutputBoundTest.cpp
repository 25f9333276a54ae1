// The server binary against clients that ask for large replies and never read them: the
// output all clients together may hold is bounded (the longest stalled client dropped
// first), a client that takes nothing for the no-read timeout is dropped, and the clients
// that do read are answered meanwhile. Each test starts the server with small limits.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "common/ServerHarness.h"
#include "foundation/Buffer.h"
#include "protocol/Bodies.h"
#include "protocol/DataHead.h"
#include "protocol/Wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A socket with a small receive buffer (the kernel takes little of what the server
// sends a client that does not read), and the port it is connected from.
struct Client {
    int fd = -1;
    uint16_t localPort = 0;

    explicit Client(uint16_t port) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        const int receiveBuffer = 16 << 10;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            CloseSocket(fd);
            fd = -1;
            return;
        }
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        localPort = ntohs(address.sin_port);
    }
    ~Client() { CloseSocket(fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // How the server names this client in its log.
    std::string Peer() const { return "127.0.0.1:" + std::to_string(localPort) + ":"; }
};

Bytes ReadReply(int fd) {
    Bytes header = ReadExactly(fd, CDataHead::kSize);
    if (header.size() != CDataHead::kSize) return {};
    const CDataHead head = CDataHead::Decode(header.data());
    Bytes body = ReadExactly(fd, head.m_nBodyLength);
    if (body.size() != head.m_nBodyLength) return {};
    header.insert(header.end(), body.begin(), body.end());
    return header;
}

bool LogIn(int fd, int64_t serial) {
    CBuffer body;
    body.WriteString("");
    if (!WriteAll(fd, MakeMessage(wire::kGuestLogin, serial,
                                  Bytes(body.GetData(), body.GetData() + body.GetLength()))))
        return false;
    Bytes reply = ReadReply(fd);
    return reply.size() > CDataHead::kSize && reply[CDataHead::kSize] == 1;
}

template <class Request>
Bytes Message(uint16_t command, int64_t serial, const Request& request) {
    CBuffer body;
    request.Encode(body);
    return MakeMessage(command, serial, Bytes(body.GetData(), body.GetData() + body.GetLength()));
}

// Every 1-minute bar of a stock: a reply of a few megabytes.
Bytes MinuteSeries(int64_t serial) {
    wire::UpdateRequest request;
    request.security = {1, "600000"};
    request.dataType = 3;
    request.period = 1;
    return Message(wire::kUpdate, serial, request);
}

// A small request of a client that reads: answered with the security's data range.
bool Answered(int fd, int64_t serial) {
    wire::SupportRangeRequest request;
    request.security = {1, "600000"};
    if (!WriteAll(fd, Message(wire::kSupportRange, serial, request))) return false;
    Bytes reply = ReadReply(fd);
    return !reply.empty() && CDataHead::Decode(reply.data()).m_nSerial == serial;
}

// The server's log lines about dropped clients, in order.
std::vector<std::string> Drops(const CServerProcess& server) {
    std::vector<std::string> drops;
    for (const std::string& line : server.Lines())
        if (line.find("connection dropped") != std::string::npos) drops.push_back(line);
    return drops;
}

TEST(ServerOutputBound, ClientsThatReadNothingAreDroppedLongestStalledFirst) {
    // Room for about one minute series; every silent client asks for two, so each
    // newcomer's second reply waits for room, made by dropping the one before it, which
    // has taken nothing for longer. A client that never speaks is closed after the
    // message timeout: the server's own clock puts that long between the silent ones.
    CServerProcess server({"--max-unsent-total", "4", "--message-timeout", "1"});
    ASSERT_TRUE(server.Running());
    Client reader(server.Port());
    ASSERT_TRUE(LogIn(reader.fd, 1));

    constexpr int kSilent = 4;
    std::vector<std::unique_ptr<Client>> silent;
    int64_t serial = 100;
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(std::make_unique<Client>(server.Port()));
        Client& c = *silent.back();
        ASSERT_TRUE(LogIn(c.fd, serial++));
        Bytes asks = MinuteSeries(serial++);
        Bytes again = MinuteSeries(serial++);
        asks.insert(asks.end(), again.begin(), again.end());
        ASSERT_TRUE(WriteAll(c.fd, asks));
        if (i > 0) {
            ASSERT_EQ(server.WaitForCount("connection dropped", size_t(i)), size_t(i))
                << "client " << i;
        }
        ASSERT_EQ(server.WaitForCount(": 10901 ", size_t(2 * (i + 1))), size_t(2 * (i + 1)))
            << "client " << i;
        // A client with nothing unsent is answered meanwhile.
        EXPECT_TRUE(Answered(reader.fd, serial++)) << "the reader after silent client " << i;
        Client mute(server.Port());
        ASSERT_EQ(server.WaitForCount("silent for", size_t(i + 1)), size_t(i + 1));
    }
    // The last one stays: no one waits for room, so no one is dropped to make it.
    EXPECT_TRUE(Answered(reader.fd, serial++));
    const std::vector<std::string> drops = Drops(server);
    ASSERT_EQ(drops.size(), size_t(kSilent - 1));
    for (int i = 0; i + 1 < kSilent; ++i) {
        EXPECT_EQ(drops[size_t(i)].rfind(silent[size_t(i)]->Peer(), 0), 0u) << drops[size_t(i)];
        EXPECT_NE(drops[size_t(i)].find("over its bound"), std::string::npos) << drops[size_t(i)];
        EXPECT_TRUE(WaitForClose(silent[size_t(i)]->fd)) << "client " << i;
    }
}

TEST(ServerOutputBound, AClientThatTakesNothingIsDroppedAfterTheNoReadTimeout) {
    CServerProcess server({"--no-read-timeout", "0.5"});
    ASSERT_TRUE(server.Running());
    // Logged in and idle: nothing waits for it, so it is never held to the timeout.
    Client idle(server.Port());
    ASSERT_TRUE(LogIn(idle.fd, 1));
    Client reader(server.Port());
    ASSERT_TRUE(LogIn(reader.fd, 2));

    Client silent(server.Port());
    ASSERT_TRUE(LogIn(silent.fd, 3));
    ASSERT_TRUE(WriteAll(silent.fd, MinuteSeries(4)));
    // Answered while the silent client's output waits, and after it was dropped.
    EXPECT_TRUE(Answered(reader.fd, 10));
    EXPECT_FALSE(server.WaitForLine("connection dropped").empty());
    EXPECT_TRUE(Answered(reader.fd, 11));
    EXPECT_TRUE(WaitForClose(silent.fd));
    const std::vector<std::string> drops = Drops(server);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].rfind(silent.Peer(), 0), 0u) << drops[0];
    EXPECT_NE(drops[0].find("took nothing of"), std::string::npos) << drops[0];
    EXPECT_TRUE(Answered(idle.fd, 20000)) << "the idle client was cut";
}

}  // namespace
