#pragma once
// A client logged in to a data server of its own on loopback, and a host window to put
// charts in: what the chart tests against the server stand on. The data layers' notes are
// posted to their windows and dispatched by this thread, as the window's message loop does.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChartTestSupport.h"
#include "common/ClientHarness.h"
#include "common/ServerHarness.h"
#include "marketdata/MarketHooks.h"
#include "net/MarketLink.h"
#include "platform/App.h"

namespace chart_test {

class ServerChartTest : public ::testing::Test {
protected:
    // Starts the server with args, logs in, waits for the code table and makes the host.
    void Connect(std::vector<std::string> args = {}, CRect hostRect = CRect(0, 0, 900, 600)) {
        EnsureChartEnvironment();
        server = std::make_unique<CServerProcess>(std::move(args));
        ASSERT_TRUE(server->Running());
        TestLoop();
        SetDataLayerHooks({[](void* window, uint32_t msg, uint64_t wParam, int64_t lParam) {
                               ::PostMessage(static_cast<HWND>(window), msg, (WPARAM)wParam, (LPARAM)lParam);
                           },
                           std::this_thread::get_id()});
        link = std::make_unique<CMarketLink>(std::vector<HostAddress>{{"127.0.0.1", server->Port()}}, TestLoop());
        link->Connect("127.0.0.1", server->Port());
        ASSERT_TRUE(WaitUntil([&] { return home.Count(UM_CODELIST_READY) == 1; }));
        ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, hostRect, nullptr, 0));
    }
    void TearDown() override {
        if (host.m_hWnd) host.DestroyWindow();
        link.reset();
        SetDataLayerHooks({});
        DrainLoop();
    }

    CScratchHome home;
    std::unique_ptr<CServerProcess> server;
    std::unique_ptr<CMarketLink> link;
    CWnd host;
};

}  // namespace chart_test
