// The window manager's request to close the main window (its close button, Alt+F4, a task
// bar's close) while one of the program's dialogs is up is held as a click on the frame is:
// the program goes on, the dialog comes forward and keeps what was typed into it. Without a
// dialog the same request ends the program; a signal's close (a posted WM_CLOSE) still ends
// it under a dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "QuietServices.h"
#include "app/MainFrame.h"
#include "app/TarrowApp.h"
#include "app/TarrowView.h"
#include "chart/ChartActions.h"
#include "chart/KlineChartWnd.h"
#include "common/ModalRunGuard.h"
#include "common/ScratchDir.h"
#include "formula_ui/DlgFormula.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Input.h"
#include "platform/Print.h"
#include "platform/SingleInstance.h"
#include "ui/dialog/DlgTemplate.h"
#include "ui/dialog/SkinControls.h"

namespace fs = std::filesystem;

namespace {

// The program in a scratch home with the shipped layouts and dialog looks, logged in without
// a dialog, the trend workspace open.
struct App {
    ScratchDir scratch{ScratchDir::Enter};
    CQuietServices services{scratch.Path().string()};
    C_Tarrow_App app;
    HWND main = nullptr;
    App() {
        fs::create_directories(scratch.Path() / "layout");
        for (const char* f : {"training.xlay", "trend.xlay"})
            fs::copy_file(fs::path(TARROW_RESOURCES) / "layout" / f, scratch.Path() / "layout" / f);
        SetMessageBoxHook([](const std::string&, const std::string&, UINT) { return IDOK; });
        platform::SetPrintHook(nullptr);
        app.m_options.loginAuto = true;
        app.SetServices(&services);
        app.m_strInstanceName = "_Tarrow_close_test_" + std::to_string(::getpid());
        EXPECT_TRUE(
            GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_RESOURCES) + "/DlgConfig.xml"));
        EXPECT_TRUE(app.InitInstance());
        if (Frame()) main = Frame()->m_hWnd;
    }
    ~App() {
        chart::SetChartDialogObserver(nullptr);
        if (main) {
            if (CWnd* frame = app.m_pMainWnd) frame->DestroyWindow();
            app.Run();  // what the end of the program's loop runs, once the frame has gone
        }
        fs::remove(CSingleInstance::LockPath(app.InstanceLockName()));
        SetMessageBoxHook(nullptr);
    }
    CMainFrame* Frame() { return app.GetMainFrame(); }
    bool Running() { return ::IsWindow(main); }
    CKlineChartWnd* TrendChart() {
        C_Tarrow_View* view =
            app.OpenLayoutFrame((scratch.Path() / "layout" / "trend.xlay").string());
        return view ? dynamic_cast<CKlineChartWnd*>(view->GetRoot()->FirstLeaf()->m_pWnd) : nullptr;
    }
    // As the user does from the task bar: the frame is the active window again.
    void ActivateFrame() {
        Frame()->SetForegroundWindow();
        platform::ProcessPendingEvents();
    }
};

// Runs fn once the dialog is on screen, from inside its modal loop.
void WhenShown(CDlgTemplate* dlg, std::function<void(CDlgTemplate*)> fn) {
    platform::PostTask([dlg, fn] {
        if (dlg->m_hWnd && dlg->IsWindowVisible())
            fn(dlg);
        else
            WhenShown(dlg, fn);
    });
}

TEST(CloseRequest, UnderTheFormulaEditorTheTypedLineStaysAndTheEditorComesForward) {
    App t;
    CKlineChartWnd* chart = t.TrendChart();
    ASSERT_NE(chart, nullptr);
    const std::string line = "X:CLOSE;";
    struct Under {
        bool shown = false, running = false, editorActive = false;
        std::string typed, kept;
    } under;
    chart::SetChartDialogObserver([&](CDlgTemplate& d) {
        WhenShown(&d, [&](CDlgTemplate* dlg) {
            auto* editor = dynamic_cast<CDlgFormula*>(dlg);
            if (!editor || !editor->m_pEditor) {
                dlg->EndDialog(IDCANCEL);
                return;
            }
            under.shown = true;
            editor->m_pEditor->SetWindowText("");
            platform::InjectText(line, editor->m_pEditor);
            under.typed = editor->m_pEditor->GetWindowText();
            t.ActivateFrame();
            platform::DeliverSystemClose(t.Frame());
            platform::ProcessPendingEvents();
            under.running = t.Running();
            under.editorActive = CWnd::GetActiveWindow() == editor;
            under.kept = editor->m_pEditor->GetWindowText();
            editor->SendMessage(WM_COMMAND, IDCANCEL, 0);
        });
    });
    chart->SendMessage(WM_COMMAND, chart::kCmdFormula, 0);
    chart::SetChartDialogObserver(nullptr);
    platform::ProcessPendingEvents();
    ASSERT_TRUE(under.shown);
    EXPECT_EQ(under.typed, line);
    EXPECT_EQ(under.kept, line);
    EXPECT_TRUE(under.running);
    EXPECT_TRUE(under.editorActive);
    EXPECT_TRUE(t.Running()) << "the request was kept for after the editor";
    // Without a dialog the same request ends the program.
    platform::DeliverSystemClose(t.Frame());
    EXPECT_TRUE(platform::PumpUntil([&] { return !t.Running(); }, 10000));
}

TEST(CloseRequest, UnderThePrintPreviewThePreviewComesForwardAndItsOwnCloseEndsIt) {
    App t;
    ASSERT_NE(t.TrendChart(), nullptr);
    bool runningUnder = false;
    platform::PostTask([&] {
        t.ActivateFrame();
        platform::DeliverSystemClose(t.Frame());
        platform::ProcessPendingEvents();
        runningUnder = t.Running();
        // the next request is for the active window: the preview's own
        platform::DeliverSystemClose(nullptr);
    });
    {
        ModalRunGuard guard;
        t.Frame()->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
        EXPECT_FALSE(guard.Fired()) << "the preview's own close did not end it";
    }
    platform::ProcessPendingEvents();
    EXPECT_TRUE(runningUnder);
    EXPECT_TRUE(t.Running());
    // A signal's close under the preview ends the preview, then the program.
    platform::PostTask([&] { ::PostMessage(t.main, WM_CLOSE, 0, 0); });
    {
        ModalRunGuard guard;
        t.Frame()->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
        EXPECT_FALSE(guard.Fired()) << "the signal's close did not end the preview";
    }
    EXPECT_TRUE(platform::PumpUntil([&] { return !t.Running(); }, 10000));
}

}  // namespace
