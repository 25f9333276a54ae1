// Tarrow: starts in the user's home ($TARROW_HOME), brings up its services, shows the main
// window with the training workspace and logs in to the configured server.
//   tarrow [--screenshot FILE [--screenshot-delay MS]] [--quit-after-first-paint]
//          [--exit-when-ready]
// SIGINT and SIGTERM close the main window, so the exit saves everything as usual.
#include <signal.h>

#include <cstdio>
#include <string>
#include <thread>

#include "app/HomeFiles.h"
#include "app/TarrowApp.h"
#include "marketdata/AppInfo.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/CrashDump.h"
#include "home/ProgramDir.h"

namespace {
// Waits for SIGINT/SIGTERM on a thread of its own (they are blocked everywhere else) and
// asks the UI thread to close the main window. A start-up still loading "code.dat" gives
// that up first, so that the window it waits for comes, and closes, at once.
void WatchSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            GetAppInfo()->CancelCodeTableLoad();
            platform::PostTask([] {
                CWnd* main = AfxGetMainWnd();
                if (main && main->m_hWnd)
                    main->PostMessage(WM_CLOSE);
                else
                    PostQuitMessage(0);
            });
        }
    }).detach();
}
}  // namespace

int main(int argc, char** argv) {
    WatchSignals();
    const platform::ToolkitWarmUp warmUp;  // from the very start
    platform::Initialize(argc, argv);
    AppOptions options;
    std::string error;
    if (!options.Parse(argc, argv, &error)) {
        std::fprintf(stderr, "tarrow: %s\n", error.c_str());
        return 2;
    }
    // The home comes before the application that lives in it. A start from the desktop's
    // menu has no terminal for the line: a window says it too.
    platform::HomeFailure failure;
    if (!platform::PrepareProgramDir(&error, &failure)) {
        std::fprintf(stderr, "tarrow: %s\n", error.c_str());
        if (!options.Unattended()) ShowHomeFailure(failure);
        return 1;
    }
    if (!error.empty()) std::fprintf(stderr, "tarrow: %s\n", error.c_str());
    C_Tarrow_App app;
    app.m_options = options;
    InstallCrashHandler(platform::GetProgramDir());
    if (!app.InitInstance()) {
        if (app.m_bSecondInstance) {
            // The running copy of this home comes forward; this start ends here, and an
            // unattended run that wanted a picture of its own window has none.
            if (!app.m_bHolderUnreached) {
                std::fprintf(stderr,
                             "tarrow: Tarrow is already running in %s; handed over to the running "
                             "program, which comes to the front\n",
                             platform::GetProgramDir().c_str());
            } else {
                // Its window could not be asked forward (another machine on a shared home,
                // a program that does not answer): this start says why it shows nothing.
                std::fprintf(stderr,
                             "tarrow: Tarrow is already running in %s and did not answer; this "
                             "start ends\n",
                             platform::GetProgramDir().c_str());
                if (!app.m_options.Unattended()) {
                    const std::string text = "Tarrow 已经在使用数据目录：\n" + platform::GetProgramDir() +
                                             "\n未能把它的窗口调到前面。同一数据目录只能运行一个程序。";
                    ::MessageBox(nullptr, text.c_str(), "提示", MB_OK | MB_ICONINFORMATION);
                }
            }
            if (!app.m_options.screenshot.empty()) {
                std::fprintf(stderr, "tarrow: no screenshot taken (the running program was not started by this run)\n");
                return 3;
            }
            return 0;
        }
        std::fprintf(stderr, "tarrow: the main window could not be created\n");
        app.ExitInstance();
        return 1;
    }
    int code = app.Run();
    if (!app.m_options.screenshot.empty()) {
        // Run() has saved everything; say whether the picture was taken.
        // (The frame is gone; the result was recorded before it closed.)
    }
    return code;
}
