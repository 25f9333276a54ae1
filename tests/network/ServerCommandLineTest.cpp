// The data server's command line: --help, what it refuses, and its exit codes.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/ServerHarness.h"

namespace {

struct ServerRun {
    int exitCode = -1;  // -1: did not exit by itself
    std::string output;  // stdout and stderr together
};

// Starts the server with `args`; when `stopOn` appears in its output it gets SIGTERM.
// Waits at most 20 s for it to end.
ServerRun RunServer(std::vector<std::string> args, const std::string& stopOn = "") {
    ServerRun run;
    int pipes[2];
    // If pipe fails, the run is returned with exitCode -1 and empty output.
    if (pipe(pipes) != 0) return run;
    // The binary path becomes argv[0]; the char pointers into args stay valid because args is not
    // changed after this.
    args.insert(args.begin(), TARROW_DATASERVER);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // In the child both stdout and stderr go to the pipe's write end, and 127 is the exit code
        // if execv fails.
        dup2(pipes[1], 1);
        dup2(pipes[1], 2);
        close(pipes[0]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes its write end so that read returns 0 once the child's output closes.
    close(pipes[1]);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool signalled = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{pipes[0], POLLIN, 0};
        // Each poll waits only for what remains of the 20 s budget; on a timeout or an error,
        // reading stops.
        if (poll(&p, 1, int(left.count())) <= 0) break;
        char chunk[4096];
        ssize_t n = read(pipes[0], chunk, sizeof chunk);
        if (n <= 0) break;  // the server closed its output: it ended
        run.output.append(chunk, size_t(n));
        // SIGTERM is sent once, the first time stopOn appears, and reading goes on until the
        // output closes.
        if (!stopOn.empty() && !signalled && run.output.find(stopOn) != std::string::npos) {
            kill(pid, SIGTERM);
            signalled = true;
        }
    }
    close(pipes[0]);
    // Its output closes a moment before it has exited.
    int status = 0;
    // waitpid with WNOHANG is polled; if the child never exits it is killed with SIGKILL and
    // reaped, and exitCode stays -1.
    if (!WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return run;
    }
    // Only a normal exit sets exitCode; death by a signal leaves -1.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

TEST(ServerCommandLine, HelpPrintsTheUsageWithTheExitCodes) {
    for (const char* flag : {"--help", "-h"}) {
        ServerRun run = RunServer({flag});
        EXPECT_EQ(run.exitCode, 0) << flag;
        EXPECT_NE(run.output.find("usage: tarrow-dataserver"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("exit: 0"), std::string::npos) << run.output;
        for (const char* limit : {"--max-unsent-total MB", "--no-read-timeout S"})
            EXPECT_NE(run.output.find(limit), std::string::npos) << limit;
        EXPECT_EQ(run.output.find("listening"), std::string::npos) << "help does not serve";
    }
}

TEST(ServerCommandLine, ABadCommandLineExitsWithTwoAndTheUsage) {
    // Each list must exit with 2: a non-numeric or out-of-range port, an unknown fault, an unknown
    // flag, a flag missing its value, and zero or non-numeric limits.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--port", "seventy"}, {"--port", "70000"}, {"--fault", "fly"},
          {"--verbose"}, {"--data"}, {"--max-unsent-total", "0"},
          {"--max-unsent-total", "lots"}, {"--no-read-timeout", "0"},
          {"--no-read-timeout"}}) {
        ServerRun run = RunServer(args);
        EXPECT_EQ(run.exitCode, 2) << args[0] << ": " << run.output;
        EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
    }
}

TEST(ServerCommandLine, WhatCannotBeServedExitsWithOne) {
    ServerRun missing = RunServer({"--data", "/nonexistent/tarrow-data"});
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_FALSE(missing.output.empty()) << "it says why";

    // The listener holds a port, so the server cannot bind it and must exit with 1 before it
    // reports listening.
    CLoopbackListener taken;
    ServerRun busy = RunServer({"--port", std::to_string(taken.Port())});
    EXPECT_EQ(busy.exitCode, 1) << busy.output;
    EXPECT_EQ(busy.output.find("listening"), std::string::npos) << busy.output;
}

TEST(ServerCommandLine, SigtermEndsAServingServerWithZero) {
    // Port 0 lets the system choose; SIGTERM is sent once the server reports where it listens, and
    // it must then exit with 0.
    ServerRun run = RunServer({"--port", "0"}, "listening on 127.0.0.1:");
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

}  // namespace
