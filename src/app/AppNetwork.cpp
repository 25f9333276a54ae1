#include "app/AppNetwork.h"

#include <cstdlib>
#include <memory>

#include "net/EventLoopThread.h"
#include "net/MarketLink.h"
#include "ui/status/BarStatus.h"
#include "ui/status/StatusLayout.h"

namespace {
std::unique_ptr<CMarketLink> g_link;
}  // namespace

void StartAppNetwork(const std::vector<HostAddress>& hosts) {
    if (g_link) return;
    RunningLoop* loop = CReactor::Start();
    if (!loop) return;
    g_link = std::make_unique<CMarketLink>(hosts, loop);
    CConnectionStatusWnd::SetStateSource(AppConnectionState);
    // A process that ends by exit() without coming back through the shutdown (the toolkit
    // exits so when the display goes away) would destroy the link after the network thread,
    // whose statics go first, and the link's stop would post to a freed loop. Handlers
    // registered now run before those destructors, so the link stops while its loop runs.
    // Every start registers anew: a network started again after a stop must stop before
    // whatever was made since the first start too (the older handlers find it stopped).
    std::atexit(StopAppNetwork);
}

void StopAppNetwork() {
    if (!g_link) return;
    g_link->Stop();
    g_link.reset();
    CReactor::Stop();
}

CMarketLink* GetAppMarketLink() {
    return g_link.get();
}

int AppConnectionState() {
    CSubscriber* client = GetSubscriber();
    if (!client) return ComputeConnectionState(false, false, false);
    return ComputeConnectionState(true, client->m_nLoginPending.load() != 0, client->m_nLoggedIn.load() != 0);
}
