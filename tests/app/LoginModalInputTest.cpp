// The login dialog holds the frame under it: a click on the 分析走势 tab, as the window system
// delivers it, switches no workspace while the dialog stands; the same click without the
// dialog opens the trend workspace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/AppNetwork.h"
#include "app/AppServices.h"
#include "app/DlgLogin.h"
#include "app/MainFrame.h"
#include "app/StockMenuBar.h"
#include "app/TarrowApp.h"
#include "QuietServices.h"
#include "common/ScratchDir.h"
#include "foundation/Config.h"
#include "marketdata/AppInfo.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Input.h"
#include "platform/SingleInstance.h"
#include "ui/dialog/DlgTemplate.h"

namespace fs = std::filesystem;

namespace {

// The program in a scratch home with the shipped layouts.
struct App {
    ScratchDir scratch{ScratchDir::Enter};
    CQuietServices services{scratch.Path().string(), /*readSettings=*/true};
    C_Tarrow_App app;
    explicit App(bool login) {
        fs::current_path(scratch.Path());
        fs::create_directories(scratch.Path() / "layout");
        for (const char* f : {"training.xlay", "trend.xlay"})
            fs::copy_file(fs::path(TARROW_RESOURCES) / "layout" / f, scratch.Path() / "layout" / f);
        SetMessageBoxHook([](const std::string&, const std::string&, UINT) { return IDOK; });
        app.m_options.loginAuto = !login;
        app.SetServices(&services);
        app.m_strInstanceName = "_Tarrow_modal_test_" + std::to_string(::getpid());
    }
    ~App() {
        if (CWnd* main = app.m_pMainWnd) {
            main->DestroyWindow();
            app.Run();
        }
        fs::remove(CSingleInstance::LockPath(app.InstanceLockName()));
        SetMessageBoxHook(nullptr);
    }
};

// The window system's click in the middle of a tab of the frame's bar.
void ClickTab(CMainFrame& frame, const std::string& title) {
    CStockMenuBar& bar = frame.GetMenuBar();
    for (int i = 0; i < bar.GetTabCount(); ++i) {
        if (bar.GetTabText(i) != title) continue;
        const CPoint at = bar.GetTabRect(i).CenterPoint();
        platform::DeliverSystemMouse(&bar, WM_MOUSEMOVE, at.x, at.y);
        platform::DeliverSystemMouse(&bar, WM_LBUTTONDOWN, at.x, at.y);
        platform::DeliverSystemMouse(&bar, WM_LBUTTONUP, at.x, at.y);
        return;
    }
    ADD_FAILURE() << "no tab " << title;
}

std::string SelectedTab(CMainFrame& frame) {
    return frame.GetMenuBar().GetTabText(frame.GetMenuBar().GetSelectedTab());
}

TEST(LoginModalInput, UnderTheLoginDialogAClickOnAWorkspaceTabSwitchesNothing) {
    App t(true);
    ASSERT_TRUE(
        GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_RESOURCES) + "/DlgConfig.xml"));
    StartAppNetwork({});  // the flow asks for the account only when there is a link to log in on
    ASSERT_TRUE(t.app.InitInstance());
    CMainFrame* frame = t.app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    const HWND main = frame->m_hWnd;
    // Inside the dialog's loop once it stands: the click, what it did, then 取消 (which
    // leaves the program).
    bool shown = false;
    std::string selectedUnder;
    bool trendUnder = true;
    auto stop = std::make_shared<bool>(false);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&, stop, poll] {
        if (*stop) return;
        auto* dlg = dynamic_cast<CDlgLogin*>(CWnd::GetActiveWindow());
        if (!dlg || !dlg->m_pUserEdit) {
            platform::PostTask(*poll);
            return;
        }
        shown = true;
        EXPECT_EQ(SelectedTab(*frame), "特训场");
        ClickTab(*frame, "分析走势");
        selectedUnder = SelectedTab(*frame);
        trendUnder = t.app.FindViewByTitle("分析走势") != nullptr;
        dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
    };
    platform::PostTask(*poll);
    const bool closed =
        platform::PumpUntil([&] { return CWnd::FromHandle(main) == nullptr; }, 10000);
    *stop = true;
    *poll = nullptr;
    t.app.Run();
    StopAppNetwork();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(closed);
    EXPECT_EQ(selectedUnder, "特训场");
    EXPECT_FALSE(trendUnder) << "the trend workspace opened under the login dialog";
}

TEST(LoginModalInput, WithoutADialogTheSameClickOpensTheTrendWorkspace) {
    App t(false);
    ASSERT_TRUE(t.app.InitInstance());
    CMainFrame* frame = t.app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(platform::PumpUntil([&] { return frame->m_nLoginRuns == 1; }, 5000));
    EXPECT_EQ(SelectedTab(*frame), "特训场");
    ClickTab(*frame, "分析走势");
    EXPECT_EQ(SelectedTab(*frame), "分析走势");
    EXPECT_NE(t.app.FindViewByTitle("分析走势"), nullptr);
}

}  // namespace
