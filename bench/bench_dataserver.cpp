// Many clients at once, each downloading every day bar of every security (request 10901
// with nothing held, all bars wanted), from tarrow-dataserver's engine running in a child
// process of its own: the server's CPU time per bar and its peak resident memory. The
// subject writes bar replies once into each connection's output buffer, the bars by
// reference, and stops reading a connection whose unsent output passes its bound; the
// baseline is the copying path without a bound, run in the same program. The time of each
// benchmark is the server's CPU time (manual time), so the ratio is bars per second of
// server CPU, old over new.
//
// Counters: clients, bars (per iteration), bars_per_cpu_s, rss_MB (the server's peak) and
// rss_over_100MB. One row per client count makes the growth table.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DataServer.h"
#include "DemoMarket.h"
#include "RatioReporter.h"
#include "foundation/Buffer.h"
#include "protocol/Bodies.h"
#include "protocol/DataHead.h"
#include "protocol/Wire.h"

namespace {

constexpr uint32_t kLastDay = 20241231;
// The longest a download round may take: the copying path with 100 clients needs tens of
// seconds of server CPU, more on a busy machine.
constexpr int kRoundSeconds = 600;

// The server in a forked child: its memory and CPU are its own. Forked before the
// benchmark makes any thread or large allocation, so the child starts small.
struct ServerChild {
    pid_t pid = -1;
    uint16_t port = 0;

    // minuteDays: how far back the demo's minute bars go (731: two years, as served).
    ServerChild(bool encodeOnce, int minuteDays = 1) {
        int pipes[2];
        if (pipe(pipes) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(pipes[0]);
            CDemoMarket market(kLastDay, minuteDays);
            // The clients never log in, and after their requests they only read: the
            // server's bound on a silent connection before its login (30 s for a real
            // client) would cut them off while a long round is still being answered.
            ServerLimits limits;
            limits.m_fMessageTimeout = kRoundSeconds;
            // The baseline holds its output without any bound, as it did before.
            if (!encodeOnce) limits.m_nMaxUnsentTotal = 0;
            CDataServer server(market, ServerFaults{}, limits);
            server.m_replyPath.m_bEncodeOnce = encodeOnce;
            server.m_replyPath.m_nMaxUnsent = encodeOnce ? CDataServer::kMaxUnsentOutput : 0;
            std::string error;
            uint16_t port = server.Listen(0, error) ? server.GetPort() : 0;
            if (write(pipes[1], &port, sizeof port) != sizeof port) _exit(1);
            close(pipes[1]);
            if (port) server.Run();
            _exit(0);
        }
        close(pipes[1]);
        if (pid > 0 && read(pipes[0], &port, sizeof port) != sizeof port) port = 0;
        close(pipes[0]);
    }
    ~ServerChild() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Why the server went away while it should be serving: "" while it runs.
    std::string Death() {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, WNOHANG) != pid) return "";
        pid = -1;
        if (WIFSIGNALED(status)) return "the server died of signal " + std::to_string(WTERMSIG(status));
        return "the server exited with " + std::to_string(WEXITSTATUS(status));
    }

    // CPU time so far, in seconds (the scheduler's nanoseconds when it keeps them).
    double CpuSeconds() const {
        std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
        double ns = 0;
        if (sched >> ns) return ns / 1e9;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string f;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i)
            if (i == 14 || i == 15) ticks += std::stod(f);
        return ticks / double(sysconf(_SC_CLK_TCK));
    }
    // Peak resident memory, in MB.
    double PeakRssMb() const {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
        return 0;
    }
};

// One client: its socket and where it is in the reply stream.
struct Client {
    int fd = -1;
    uint8_t head[CDataHead::kSize];
    size_t headHave = 0;
    size_t bodyLeft = 0;
    int replies = 0;
};

std::vector<uint8_t> AllRequests(const std::vector<std::pair<uint32_t, std::string>>& codes) {
    std::vector<uint8_t> all;
    int64_t serial = 1;
    for (const auto& [market, code] : codes) {
        wire::UpdateRequest request;
        request.security = {market, code};
        request.dataType = 4;
        request.period = 1;
        CBuffer message;
        CDataHead::ReservePlaceholder(message);
        request.Encode(message);
        CDataHead head;
        head.m_nSerial = serial++;
        head.WriteToBuffer(message, wire::kUpdate);
        all.insert(all.end(), message.GetData(), message.GetData() + message.GetLength());
    }
    return all;
}

// Every client asks for every security at once and reads until all replies are in;
// returns the bars received (0 on failure).
size_t DownloadRound(std::vector<Client>& clients, const std::vector<uint8_t>& requests,
                     int perClient) {
    for (Client& c : clients) {
        c.replies = 0;
        size_t sent = 0;
        while (sent < requests.size()) {
            ssize_t n = send(c.fd, requests.data() + sent, requests.size() - sent, 0);
            if (n <= 0) return 0;
            sent += size_t(n);
        }
    }
    static std::vector<uint8_t> scratch(1 << 18);
    size_t bars = 0;
    size_t done = 0;
    std::vector<pollfd> fds(clients.size());
    while (done < clients.size()) {
        for (size_t i = 0; i < clients.size(); ++i)
            fds[i] = {clients[i].fd, short(clients[i].replies < perClient ? POLLIN : 0), 0};
        const int ready = poll(fds.data(), fds.size(), kRoundSeconds * 1000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return 0;
        for (size_t i = 0; i < clients.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            Client& c = clients[i];
            ssize_t n = recv(c.fd, scratch.data(), scratch.size(), 0);
            if (n <= 0) return 0;
            size_t at = 0;
            while (at < size_t(n)) {
                if (c.bodyLeft == 0 && c.headHave < CDataHead::kSize) {
                    size_t take = std::min(CDataHead::kSize - c.headHave, size_t(n) - at);
                    std::memcpy(c.head + c.headHave, scratch.data() + at, take);
                    c.headHave += take;
                    at += take;
                    if (c.headHave == CDataHead::kSize) {
                        c.bodyLeft = CDataHead::Decode(c.head).m_nBodyLength;
                        // Market, a six-letter code, reset, total, quote, cut, count.
                        bars += (c.bodyLeft - 41) / sizeof(CDayItem);
                        if (c.bodyLeft == 0) {
                            c.headHave = 0;
                            if (++c.replies == perClient) ++done;
                        }
                    }
                    continue;
                }
                size_t take = std::min(c.bodyLeft, size_t(n) - at);
                c.bodyLeft -= take;
                at += take;
                if (c.bodyLeft == 0) {
                    c.headHave = 0;
                    if (++c.replies == perClient) ++done;
                }
            }
        }
    }
    return bars;
}

void Download(benchmark::State& state, bool encodeOnce, int clientCount) {
    ServerChild server(encodeOnce);
    if (server.port == 0) {
        state.SkipWithError("the server did not start");
        return;
    }
    // The securities, as the server's demo data lists them.
    std::vector<std::pair<uint32_t, std::string>> codes;
    {
        CDemoMarket names(kLastDay, 1);
        for (const ServedSecurity& s : names.Securities())
            codes.emplace_back(s.m_nMarket, s.m_strCode);
    }
    const std::vector<uint8_t> requests = AllRequests(codes);
    std::vector<Client> clients{static_cast<size_t>(clientCount)};
    for (Client& c : clients) {
        c.fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server.port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            state.SkipWithError("connect failed");
            return;
        }
    }
    size_t bars = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double before = server.CpuSeconds();
        bars = DownloadRound(clients, requests, int(codes.size()));
        const double spent = server.CpuSeconds() - before;
        if (bars == 0) {
            static std::string why;
            why = server.Death();
            state.SkipWithError(why.empty() ? "a download failed" : why.c_str());
            break;
        }
        cpu += spent;
        state.SetIterationTime(std::max(spent, 1e-6));
    }
    for (Client& c : clients) close(c.fd);
    const double rss = server.PeakRssMb();
    state.counters["clients"] = clientCount;
    state.counters["bars"] = double(bars);
    state.counters["bars_per_cpu_s"] =
        cpu > 0 ? double(bars) * double(state.iterations()) / cpu : 0;
    state.counters["rss_MB"] = rss;
    state.counters["rss_over_100MB"] = rss / 100.0;
}

// Sends a whole buffer on a blocking socket.
bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, 0);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

template <class Request>
std::vector<uint8_t> Message(uint16_t command, int64_t serial, const Request& request) {
    CBuffer message;
    CDataHead::ReservePlaceholder(message);
    request.Encode(message);
    CDataHead head;
    head.m_nSerial = serial;
    head.WriteToBuffer(message, command);
    return std::vector<uint8_t>(message.GetData(), message.GetData() + message.GetLength());
}

int ConnectTo(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    timeval limit{20, 0};  // a hang bound for the reader's answers
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// Reads one whole reply; false on a close or after the hang bound.
bool ReadReply(int fd) {
    uint8_t head[CDataHead::kSize];
    size_t have = 0;
    while (have < sizeof head) {
        ssize_t n = recv(fd, head + have, sizeof head - have, 0);
        if (n <= 0) return false;
        have += size_t(n);
    }
    size_t left = CDataHead::Decode(head).m_nBodyLength;
    std::vector<uint8_t> body(std::min<size_t>(left, 1 << 16));
    while (left > 0) {
        ssize_t n = recv(fd, body.data(), std::min(left, body.size()), 0);
        if (n <= 0) return false;
        left -= size_t(n);
    }
    return true;
}

// 200 logged-in clients ask four times each for a stock's whole 1-minute series (a few
// megabytes a reply) and never read, while one more client asks for a data range again
// and again and reads every answer. The time is the reader's slowest answer; counters:
// the server's peak resident memory over 300 MB and the slowest answer over 1 s.
void NeverReaders(benchmark::State& state) {
    constexpr int kSilent = 200;
    constexpr int kAsks = 150;  // the reader's requests, a few milliseconds apart
    ServerChild server(true, 731);
    if (server.port == 0) {
        state.SkipWithError("the server did not start");
        return;
    }
    wire::LoginRequest guest;
    const std::vector<uint8_t> login = Message(wire::kGuestLogin, 1, guest);
    std::vector<uint8_t> silentAsks = login;
    for (int k = 0; k < 4; ++k) {
        wire::UpdateRequest series;
        series.security = {1, "600000"};
        series.dataType = 3;
        series.period = 1;
        const std::vector<uint8_t> m = Message(wire::kUpdate, 2 + k, series);
        silentAsks.insert(silentAsks.end(), m.begin(), m.end());
    }
    wire::SupportRangeRequest range;
    range.security = {1, "600000"};
    const std::vector<uint8_t> ask = Message(wire::kSupportRange, 100, range);
    double slowest = 0;
    for (auto _ : state) {
        const int reader = ConnectTo(server.port);
        if (reader < 0 || !SendAll(reader, login) || !ReadReply(reader)) {
            state.SkipWithError("the reader could not log in");
            break;
        }
        std::vector<int> silent;
        double worst = 0;
        bool failed = false;
        for (int i = 0; i < kAsks && !failed; ++i) {
            // The silent clients arrive while the reader asks.
            for (int k = 0; k < 2 && int(silent.size()) < kSilent; ++k) {
                const int fd = ConnectTo(server.port);
                if (fd >= 0 && SendAll(fd, silentAsks)) silent.push_back(fd);
            }
            const auto start = std::chrono::steady_clock::now();
            failed = !SendAll(reader, ask) || !ReadReply(reader);
            worst = std::max(worst, std::chrono::duration<double>(
                                        std::chrono::steady_clock::now() - start).count());
            usleep(10000);
        }
        for (int fd : silent) close(fd);
        close(reader);
        if (failed) {
            static std::string why;
            why = server.Death();
            state.SkipWithError(why.empty() ? "the reader got no answer" : why.c_str());
            break;
        }
        slowest = std::max(slowest, worst);
        state.SetIterationTime(std::max(worst, 1e-6));
    }
    state.counters["slowest_answer_over_1s"] = slowest;
    state.counters["rss_MB"] = server.PeakRssMb();
    state.counters["rss_over_300MB"] = server.PeakRssMb() / 300.0;
}

void Register() {
    for (int clients : {1, 10, 50, 100}) {
        for (bool encodeOnce : {false, true}) {
            std::string name = std::string(encodeOnce ? "BM_EncodeOnce_" : "BM_CopyPath_") +
                               std::to_string(clients);
            benchmark::RegisterBenchmark(name.c_str(),
                                         [encodeOnce, clients](benchmark::State& state) {
                                             Download(state, encodeOnce, clients);
                                         })
                ->UseManualTime()
                ->Iterations(BenchIterations(clients >= 50 ? 2 : 8))
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("BM_NeverReaders_200", NeverReaders)
        ->UseManualTime()
        ->Iterations(BenchIterations(2))
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    Register();
    RatioReporter reporter;
    // Server CPU per bar with 100 clients downloading every day bar: the encode-once path
    // over the copying path (at most half: at least twice the bars per CPU second).
    reporter.AddRatio("dataserver.encode_once_cpu_per_bar_over_copy_path", "BM_EncodeOnce_100",
                      "BM_CopyPath_100", 0.5);
    // The server's peak resident memory with 100 such clients, over 100 MB.
    reporter.AddCounterRatio("dataserver.rss_at_100_clients_over_100MB", "BM_EncodeOnce_100",
                             "rss_over_100MB", 1.0);
    // 200 clients that never read their minute series: the server's peak resident memory
    // over 300 MB, and the slowest answer another client got meanwhile over 1 s.
    reporter.AddCounterRatio("dataserver.rss_at_200_never_readers_over_300MB",
                             "BM_NeverReaders_200", "rss_over_300MB", 1.0);
    reporter.AddCounterRatio("dataserver.slowest_answer_beside_200_never_readers_over_1s",
                             "BM_NeverReaders_200", "slowest_answer_over_1s", 1.0);
    return RunBenchmarks(argc, argv, reporter);
}
