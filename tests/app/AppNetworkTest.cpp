// The status bar's connection icon as the program wires it: the state comes from the
// process's market-data client, which the status bar reaches only through the source the
// program installs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "app/AppNetwork.h"
#include "common/TestPlatform.h"
#include "ui/status/BarStatus.h"
#include "ui/status/StatusLayout.h"

namespace {

TEST(AppNetwork, TheStatusIconShowsTheClientsLoginState) {
    CConnectionStatusWnd::SetStateSource(nullptr);
    const int none = ComputeConnectionState(false, false, false);
    EXPECT_EQ(AppConnectionState(), none);  // no client yet
    StartAppNetwork({});
    CSubscriber* client = GetSubscriber();
    ASSERT_TRUE(client);
    HostWnd host(200, 40);
    CConnectionStatusWnd icon;
    ASSERT_TRUE(icon.Create(&host));
    const struct {
        uint32_t pending, loggedIn;
        int state;
    } cases[] = {
        {0, 0, ComputeConnectionState(true, false, false)},
        {1, 0, ComputeConnectionState(true, true, false)},  // waiting for the login reply
        {0, 1, ComputeConnectionState(true, false, true)},
        {1, 1, ComputeConnectionState(true, true, true)},
    };
    for (const auto& c : cases) {
        client->m_nLoginPending = c.pending;
        client->m_nLoggedIn = c.loggedIn;
        EXPECT_EQ(AppConnectionState(), c.state) << c.pending << c.loggedIn;
        icon.UpdateState();  // what its timer does
        EXPECT_EQ(icon.m_nState, c.state) << c.pending << c.loggedIn;
    }
    EXPECT_NE(ComputeConnectionState(true, true, false), none);  // the cases tell states apart
    client->m_nLoginPending = 0;
    client->m_nLoggedIn = 0;
    icon.DestroyWindow();
    StopAppNetwork();
    EXPECT_EQ(AppConnectionState(), none);
    CConnectionStatusWnd::SetStateSource(nullptr);
}

// The toolkit ends the process with exit() when the display goes away. The network thread's
// statics, made before the link, are destroyed before it then, so the link must have stopped
// by the time anything registered before the network is torn down, or its stop posts to a
// freed loop. The child's own exit handler, registered just before the network starts, runs
// after everything the network registers and says what it finds: so too when the network
// was started and stopped once before (a restart), and whatever an earlier case in this
// process started.
TEST(AppNetwork, AnExitWithTheNetworkRunningStopsItBeforeEarlierStatics) {
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "started anew after a stop" : "started once");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (restarted) {
                StartAppNetwork({});
                StopAppNetwork();
            }
            std::atexit([] { _exit(GetSubscriber() ? 4 : 1); });
            StartAppNetwork({});
            if (!GetSubscriber()) _exit(3);
            std::exit(2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "4: the link was still running; 3: it did not start";
    }
}

}  // namespace
