// The application object: start-up and shut-down order through a recording service table,
// start without settings, one running copy, opening layouts in frames, and layouts saved
// when frames close or the program exits; a damaged layout file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

#include "common/LayoutTestHost.h"
#include "common/WindowTree.h"
#include "app/AppNetwork.h"
#include "app/AppServices.h"
#include "app/HomeFiles.h"
#include "app/DlgLogin.h"
#include "app/MainFrame.h"
#include "app/TarrowApp.h"
#include "app/TarrowView.h"
#include "chart/ChartActions.h"
#include "chart/ChartOverlay.h"
#include "chart/ChartPic.h"
#include "chart/IndicatorBar.h"
#include "chart/KlineChartWnd.h"
#include "drawtools/ToolSettings.h"
#include "formula/YBIndClass.h"
#include "foundation/AtomicFile.h"
#include "foundation/Base64.h"
#include "foundation/XmlFile.h"
#include "foundation/Format.h"
#include "foundation/XmlAttr.h"
#include "home/ProgramDir.h"
#include "platform/Resource.h"
#include "platform/SingleInstance.h"
#include "platform/SkinMenu.h"
#include "common/ReadFault.h"
#include "common/ScratchDir.h"
#include "foundation/Config.h"
#include "marketdata/AppInfo.h"
#include "marketdata/DataCenter.h"
#include "marketdata/Security.h"
#include "marketdata/SecurityIndParam.h"
#include "net/HostInfo.h"
#include "net/HostSettings.h"
#include "net/LoginConfig.h"
#include "net/LoginSession.h"
#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "platform/Print.h"
#include "platform/Services.h"
#include "training/TotalTrainingRecord.h"
#include "ui/CommonVar.h"
#include "ui/dialog/DlgTemplate.h"
#include "ui/grid/ReportWnd.h"
#include "ui/input/InputCodeWnd.h"
#include "platform/Input.h"

namespace fs = std::filesystem;

namespace {

class CRecordingServices : public CAppServices {
public:
    explicit CRecordingServices(std::string programDir) : m_dir(std::move(programDir)) {}
    std::vector<std::string> calls;

    bool LoadConfig() override {
        calls.push_back("LoadConfig");
        return ::LoadConfig();
    }
    void InitAppInfo() override {
        calls.push_back("InitAppInfo");
        GetAppInfo()->SetProgramDir(m_dir);
    }
    void OpenLog() override { calls.push_back("OpenLog"); }
    void RemoveStaleTemporaryFiles() override { calls.push_back("RemoveStaleTemporaryFiles"); }
    void CheckHome() override { calls.push_back("CheckHome"); }
    void InitDataCenter() override { calls.push_back("InitDataCenter"); }
    void InitCommon() override { calls.push_back("InitCommon"); }
    void LoadExRights() override { calls.push_back("LoadExRights"); }
    void LoadDrawToolImages() override { calls.push_back("LoadDrawToolImages"); }
    void ReadIndicators() override { calls.push_back("ReadIndicators"); }
    void LoadDlgConfig() override { calls.push_back("LoadDlgConfig"); }
    void LoadHostInfo() override { calls.push_back("LoadHostInfo"); }
    void CreateSkinManager() override { calls.push_back("CreateSkinManager"); }
    void LoadDrawToolSettings() override { calls.push_back("LoadDrawToolSettings"); }
    void WaitForCodeTable() override { calls.push_back("WaitForCodeTable"); }
    void StartNetwork() override { calls.push_back("StartNetwork"); }
    void FreeSkinManager() override { calls.push_back("FreeSkinManager"); }
    void StopNetwork() override { calls.push_back("StopNetwork"); }
    // The saves run side by side, each on a thread of its own.
    void WriteIndicators() override { RecordSave("WriteIndicators"); }
    void SaveHostInfo() override { RecordSave("SaveHostInfo"); }
    void SaveCodeTable() override { RecordSave("SaveCodeTable"); }
    void SaveExRights() override { RecordSave("SaveExRights"); }
    void SaveTrainingRecords() override { RecordSave("SaveTrainingRecords"); }
    void SaveFreqPeriods() override { RecordSave("SaveFreqPeriods"); }
    void CloseLog() override { calls.push_back("CloseLog"); }

private:
    void RecordSave(const char* name) {
        std::lock_guard lock(m_savesLock);
        calls.push_back(name);
    }

    std::string m_dir;
    std::mutex m_savesLock;
};

// The file's inode number; 0 when there is none.
ino_t InodeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What the disk refuses until the hook is cleared: every write fails as on a read-only
// disk when readOnly.
bool s_readOnly;
void RefuseWrites(bool readOnly) {
    s_readOnly = readOnly;
    atomic_file_testing::SetWriteFailureHook([](const std::string&) { return s_readOnly ? EROFS : 0; });
}
// The user has made the disk writable again (the answer 重试 stands for).
void DiskWritableAgain() {
    s_readOnly = false;
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A started application in a scratch home with the shipped layouts and a recording table.
// The home is the scratch folder itself, or a folder of the given name inside it.
struct RunningApp {
    ScratchDir scratch{ScratchDir::Enter};
    fs::path home;
    CRecordingServices services;
    C_Tarrow_App app;
    std::vector<std::string> messages;

    explicit RunningApp(bool withLayouts = true, const std::string& folder = {})
        : home(folder.empty() ? scratch.Path() : scratch.Path() / folder), services(home.string()) {
        fs::create_directories(home);
        fs::current_path(home);  // as the program does with its home
        app.m_options.loginAuto = true;  // no login dialog to answer
        if (withLayouts) {
            fs::create_directories(home / "layout");
            for (const char* f : {"training.xlay", "trend.xlay"})
                fs::copy_file(fs::path(TARROW_RESOURCES) / "layout" / f, home / "layout" / f);
        }
        SetMessageBoxHook([this](const std::string& text, const std::string&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        app.SetServices(&services);
        app.m_strInstanceName = "_Tarrow_test_" + std::to_string(::getpid());
    }
    ~RunningApp() {
        Exit();
        // the runtime folder's lock of this process's own name is no one else's
        fs::remove(CSingleInstance::LockPath(app.InstanceLockName()));
        SetMessageBoxHook(nullptr);
    }
    CMainFrame* Frame() { return app.GetMainFrame(); }
    std::string Layout(const char* name) { return (home / "layout" / name).string(); }
    // Closes the main window and runs what the message loop's end runs.
    void Exit() {
        if (CWnd* main = app.m_pMainWnd) {
            main->DestroyWindow();
            app.Run();
        }
    }
};

TEST(AppStartup, StartAndExitRunEveryStepInOrder) {
    CRecordingServices rec("/tmp/");
    RunStartup(rec);
    RunShutdown(rec);
    const std::vector<std::string> expected = {
        "LoadConfig", "InitAppInfo", "OpenLog", "RemoveStaleTemporaryFiles", "CheckHome", "InitDataCenter",
        "InitCommon", "LoadExRights", "LoadDrawToolImages", "ReadIndicators", "LoadDlgConfig",
        "LoadHostInfo", "CreateSkinManager", "LoadDrawToolSettings", "WaitForCodeTable",
        "StartNetwork",
        // exit: the network stops before anything is saved, the log closes last
        "FreeSkinManager", "StopNetwork", "SaveCodeTable", "SaveExRights", "SaveFreqPeriods",
        "SaveHostInfo", "SaveTrainingRecords", "WriteIndicators", "CloseLog"};
    ASSERT_EQ(rec.calls.size(), expected.size());
    // The saves between the two come in any order.
    std::sort(rec.calls.end() - 7, rec.calls.end() - 1);
    EXPECT_EQ(rec.calls, expected);
}

TEST(AppStartup, StartRemovesTheTemporaryFilesOfSavesAKillInterrupted) {
    ScratchDir home;
    const std::string before = GetAppInfo()->GetProgramDir();
    GetAppInfo()->SetProgramDir(home.Path().string() + "/");
    const fs::path training = home.Path() / "Data" / "training";
    fs::create_directories(training);
    std::ofstream(training / ".totalRecord.xml.tmp-a1B2c3") << "<TrainingRecord";
    std::ofstream(home.Path() / ".appconfig.xml.tmp-Zz9Yy8") << "<system";
    std::ofstream(training / "totalRecord.xml") << "<TrainingRecord/>";
    CHostInfo hosts;
    CDefaultAppServices services(hosts);
    services.RemoveStaleTemporaryFiles();
    GetAppInfo()->SetProgramDir(before);
    EXPECT_FALSE(fs::exists(training / ".totalRecord.xml.tmp-a1B2c3"));
    EXPECT_FALSE(fs::exists(home.Path() / ".appconfig.xml.tmp-Zz9Yy8"));
    EXPECT_EQ(ReadText(training / "totalRecord.xml"), "<TrainingRecord/>");
}

TEST(AppStartup, WithoutSettingsTheFrameComesUpAndAsksToLogIn) {
    RunningApp t;
    ASSERT_FALSE(fs::exists(t.home / "appconfig.xml"));
    ASSERT_TRUE(t.app.InitInstance());
    CMainFrame* frame = t.Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsZoomed());
    ASSERT_TRUE(platform::PumpUntil([&] { return frame->m_nLoginRuns == 1; }, 5000));
    // The training workspace is open under its mode title, with the layout's panes.
    C_Tarrow_View* view = t.app.FindViewByTitle("特训场");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetLayoutKey(), "training");
    EXPECT_EQ(view->GetRoot()->CountLeaves(), 3);
    EXPECT_EQ(view->GetRoot()->FirstLeaf()->m_pWnd->GetTypeName(), "AnalysisAndTrainingWnd");
    EXPECT_TRUE(view->IsHostActive());
    EXPECT_EQ(t.app.FindViewByTitle("特训"), nullptr);
    EXPECT_EQ(frame->GetMenuBar().GetTabText(frame->GetMenuBar().GetSelectedTab()), "特训场");
    const size_t started = t.services.calls.size();
    EXPECT_EQ(t.services.calls.back(), "StartNetwork");
    t.Exit();
    ASSERT_EQ(t.services.calls.size(), started + 9);
    EXPECT_EQ(t.services.calls[started], "FreeSkinManager");
    EXPECT_EQ(t.services.calls[started + 1], "StopNetwork");
    EXPECT_EQ(t.services.calls.back(), "CloseLog");
}

// What the start finds wrong with the home is shown over the drawn window, before the
// login; a run nobody watches has it on stderr instead.
TEST(AppStartup, StartUpNoticesAreShownOverTheWindow) {
    RunningApp t;
    AddStartupNotice("第一条");
    AddStartupNotice("第二条");
    ASSERT_TRUE(t.app.InitInstance());
    ASSERT_TRUE(platform::PumpUntil([&] { return !t.messages.empty(); }, 5000));
    EXPECT_EQ(t.messages, std::vector<std::string>{"第一条\n\n第二条"});
    EXPECT_TRUE(TakeStartupNotices().empty());
}

// Damaged files the installation ships (the settings, the indicator catalogue, the server
// list) are kept aside with their bytes and replaced by the shipped ones, so the charts have
// their indicators and the program its server; each is told, naming where it went. Without
// a shipped file the program says what it does instead, and the empty catalogue is never
// written over the damaged one.
// A settings file whose head the writer cannot write back (a gb2312 declaration behind a
// processing instruction and a byte-order mark) is damaged as well: taken as it was, every
// later save was refused.
TEST(AppStartup, DamagedHomeFilesAreSetAsideAndComeBackWhole) {
    ScratchDir empty;
    const char* const settingsFiles[] = {
        "<?xml version=\"1.0\"?><config><system><host address=",
        "<?&xml \xEF\xBB\xBF<?xmlencoding\"gb2312\"?>\n<H/>",
    };
    for (const auto& [settings, shipped] :
         {std::pair{settingsFiles[0], true}, std::pair{settingsFiles[0], false},
          std::pair{settingsFiles[1], true}, std::pair{settingsFiles[1], false}}) {
        SCOPED_TRACE(shipped ? "shipped" : "none shipped");
        SCOPED_TRACE(settings);
        ScratchDir home(ScratchDir::Enter);
        const std::string before = GetAppInfo()->GetProgramDir();
        // The settings come first, before the application knows its paths (it knows
        // another folder here): the home is the current directory.
        GetAppInfo()->SetProgramDir(empty.Path().string());
        if (!shipped) ::setenv("TARROW_RESOURCES", empty.Path().c_str(), 1);
        const std::pair<const char*, const char*> files[] = {
            {"appconfig.xml", settings},
            {"Sys.xml", "<IndClass><IndItem name=\"MA\"><Exp>MA5:MA(C,5)"},
            {"HostInfo.xml", "\x01\x02 not a list"},
        };
        for (const auto& [name, text] : files) std::ofstream(home.Path() / name) << text;
        CHostInfo hosts;
        CDefaultAppServices services(hosts);
        GetYBIndClass()->Clear();
        EXPECT_EQ(services.LoadConfig(), shipped);
        GetAppInfo()->SetProgramDir(home.Path().string());
        services.ReadIndicators();
        services.LoadHostInfo();
        const std::vector<std::string> notices = TakeStartupNotices();
        ::unsetenv("TARROW_RESOURCES");
        ASSERT_EQ(notices.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const auto& [name, text] = files[i];
            SCOPED_TRACE(name);
            std::string aside;
            for (const auto& e : fs::directory_iterator(home.Path()))
                if (e.path().filename().string().rfind(std::string(name) + ".bad-", 0) == 0) aside = e.path().string();
            ASSERT_FALSE(aside.empty());
            EXPECT_EQ(ReadText(aside), text);
            EXPECT_NE(notices[i].find((home.Path() / name).string()), std::string::npos) << notices[i];
            EXPECT_NE(notices[i].find(aside), std::string::npos) << notices[i];
            EXPECT_EQ(notices[i].find("已换用安装时附带的") != std::string::npos, shipped) << notices[i];
            EXPECT_EQ(fs::exists(home.Path() / name), shipped);
        }
        if (shipped) {
            EXPECT_TRUE(IsConfigLoaded());
            EXPECT_EQ(GetConfigString("system", "host", "address", ""), "127.0.0.1");
            EXPECT_GE(GetYBIndClass()->Find("MACD"), 0);
            EXPECT_FALSE(hosts.m_hosts.empty());
        } else {
            EXPECT_EQ(GetYBIndClass()->GetSize(), 0);
            EXPECT_TRUE(hosts.m_hosts.empty());
        }
        // The exit writes the catalogue only when it is whole.
        services.WriteIndicators();
        if (shipped) {
            CYBIndClass reread;
            EXPECT_EQ(reread.Read((home.Path() / "Sys.xml").string()), XmlLoadResult::Ok);
            EXPECT_EQ(reread.GetSize(), GetYBIndClass()->GetSize());
        } else {
            EXPECT_FALSE(fs::exists(home.Path() / "Sys.xml"));
        }
        ResetConfig();
        GetAppInfo()->SetProgramDir(before);
    }
}

// A settings file the program cannot take is told at start like a damaged one: a folder of
// that name, a file with no root element (one that cannot be read is held instead:
// AReadErrorIsTriedAgainAndOneThatLastsHoldsTheFileNeverSetAside). Where the home lets it,
// it goes aside whole and the shipped settings take its place; where it does not, it is named with its reason, the
// run goes on with the shipped settings, what the user sets is kept, and the exit names the
// save that could not reach the file with "重试" (which sets the file aside once the disk
// lets it, and saves). Each of these was taken as missing: nothing was said on screen and
// every setting of the run was lost. A good file is never set aside.
TEST(AppStartup, SettingsThatCannotBeTakenAreToldAndTheRunsSettingsKept) {
    ScratchDir program;
    const struct Case {
        const char* kind;
        std::string text;  // none: a folder of that name (with a file in it)
        const char* reason;  // what the notice says of it; null for a good file
    } cases[] = {
        {"a folder", {}, "原因：同名的是一个文件夹，不是文件"},
        {"no root element", "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<!-- <config/> -->\n", "已损坏"},
        {"good: byte-order mark and CR LF",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<config>\r\n<system><host address=\"10.0.0.1\"/></system>\r\n</config>",
         nullptr},
        {"good: doctype, comments, unknown elements, GBK",
         "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<!DOCTYPE config>\n<!-- mine -->\n<config><x/><system>"
         "<host address=\"10.0.0.1\" username=\"\xD5\xC5\xC8\xFD\"/></system></config>",
         nullptr},
    };
    for (const Case& c : cases) {
        for (const bool homeWritable : {true, false}) {
            SCOPED_TRACE(homeWritable ? "the home can be written" : "a read-only home");
            SCOPED_TRACE(c.kind);
            ScratchDir home(ScratchDir::Enter);
            const fs::path settings = home.Path() / "appconfig.xml";
            if (c.text.empty()) {
                fs::create_directory(settings);
                WriteFile(settings / "mine.txt", "kept");
            } else {
                WriteFile(settings, c.text);
            }
            const std::string before = GetAppInfo()->GetProgramDir();
            GetAppInfo()->SetProgramDir(program.Path().string());  // not known yet: the settings come first
            RefuseWrites(!homeWritable);
            CHostInfo hosts;
            CDefaultAppServices services(hosts);
            const bool loaded = services.LoadConfig();
            GetAppInfo()->SetProgramDir(home.Path().string() + "/");
            const std::vector<std::string> notices = TakeStartupNotices();
            std::vector<fs::path> aside;
            for (const auto& e : fs::directory_iterator(home.Path()))
                if (e.path().filename().string().rfind("appconfig.xml.bad-", 0) == 0) aside.push_back(e.path());
            auto keptWhole = [&](const fs::path& p) {
                return c.text.empty() ? ReadText(p / "mine.txt") == "kept" : ReadFile(p) == c.text;
            };
            if (!c.reason) {
                EXPECT_TRUE(loaded);
                EXPECT_TRUE(notices.empty());
                EXPECT_TRUE(aside.empty());
                EXPECT_EQ(ReadFile(settings), c.text);
                EXPECT_EQ(GetConfigString("system", "host", "address", ""), "10.0.0.1");
            } else {
                ASSERT_EQ(notices.size(), 1u);
                const std::string& notice = notices[0];
                EXPECT_NE(notice.find("设置文件"), std::string::npos) << notice;
                EXPECT_NE(notice.find(settings.string()), std::string::npos) << notice;
                EXPECT_NE(notice.find(c.reason), std::string::npos) << notice;
                // The run has the shipped settings either way.
                ASSERT_TRUE(IsConfigLoaded());
                EXPECT_EQ(GetConfigString("system", "host", "address", ""), "127.0.0.1");
                if (homeWritable) {
                    EXPECT_TRUE(loaded);
                    ASSERT_EQ(aside.size(), 1u);
                    EXPECT_TRUE(keptWhole(aside[0]));
                    EXPECT_NE(notice.find(aside[0].string()), std::string::npos) << notice;
                    EXPECT_NE(notice.find("已换用安装时附带的设置文件"), std::string::npos) << notice;
                } else {
                    EXPECT_FALSE(loaded);
                    EXPECT_TRUE(aside.empty());
                    EXPECT_TRUE(keptWhole(settings));
                    EXPECT_NE(notice.find("所在磁盘只能读取，不能写入"), std::string::npos) << notice;
                    EXPECT_NE(notice.find("安装时附带的设置"), std::string::npos) << notice;
                }
            }
            // The user logs in: the name is kept, and reaches the file now or at the exit.
            SetConfigString("system", "host", "username", "trader", true);
            EXPECT_EQ(GetConfigString("system", "host", "username", ""), "trader");
            std::vector<std::string> asked;
            services.SetExitRetry([&](const std::string& message) {
                asked.push_back(message);
                DiskWritableAgain();
                return true;
            });
            services.SaveFreqPeriods();
            services.RetryFailedSaves();
            atomic_file_testing::SetWriteFailureHook(nullptr);
            if (homeWritable || !c.reason) {
                // A good file in a read-only home is asked about as well: its save failed.
                EXPECT_EQ(asked.empty(), homeWritable);
            } else {
                ASSERT_EQ(asked.size(), 1u);
                EXPECT_NE(asked[0].find("设置：" + settings.string() + "\n原因：所在磁盘只能读取，不能写入"),
                          std::string::npos)
                    << asked[0];
                // "重试" set the file aside whole before the settings took its place.
                aside.clear();
                for (const auto& e : fs::directory_iterator(home.Path()))
                    if (e.path().filename().string().rfind("appconfig.xml.bad-", 0) == 0) aside.push_back(e.path());
                ASSERT_EQ(aside.size(), 1u);
                EXPECT_TRUE(keptWhole(aside[0]));
            }
            ResetConfig();
            ASSERT_TRUE(::LoadConfig()) << ReadText(settings);
            EXPECT_EQ(GetConfigString("system", "host", "username", ""), "trader");
            ResetConfig();
            GetAppInfo()->SetProgramDir(before);
        }
    }
}

// The indicator catalogue and the server list are written back whole at exit. One that
// cannot be taken (a folder of that name, a file with no root element) is told at start as the settings are: where the home lets it, it goes aside whole and the
// shipped one takes its place; where it does not, it is named with its reason, the run goes
// on with the shipped one, and the exit names the save with "重试", which sets the file
// aside before it writes. Each was taken as missing (or as an empty catalogue): nothing was
// said, and the exit's save replaced the user's file. A good file is taken as it is.
TEST(AppStartup, CatalogueAndServerListThatCannotBeTakenAreToldAndNeverWrittenOver) {
    struct HomeFile {
        const char* name;
        const char* what;     // in the start's notice
        const char* content;  // in the exit's question
        std::string good;
        std::function<void(CDefaultAppServices&)> load, save;
        std::function<bool(const CHostInfo&)> hasMine, hasShipped;
    };
    const HomeFile files[] = {
        {"Sys.xml", "指标公式文件", "指标公式",
         "<IndClass><IndItem Name=\"MINE\" Desc=\"m\" Main=\"0\"><Formula>M:MA(CLOSE,5);</Formula></IndItem></IndClass>",
         [](CDefaultAppServices& s) { s.ReadIndicators(); }, [](CDefaultAppServices& s) { s.WriteIndicators(); },
         [](const CHostInfo&) { return GetYBIndClass()->Find("MINE") >= 0; },
         [](const CHostInfo&) { return GetYBIndClass()->Find("MACD") >= 0; }},
        {"HostInfo.xml", "服务器列表文件", "服务器列表",
         "<HostInfo><HostList><item name=\"mine\" ip=\"10.0.0.1\" port=\"7000\"/></HostList></HostInfo>",
         [](CDefaultAppServices& s) { s.LoadHostInfo(); }, [](CDefaultAppServices& s) { s.SaveHostInfo(); },
         [](const CHostInfo& h) { return h.m_hosts.size() == 1 && h.m_hosts[0].ip == "10.0.0.1"; },
         [](const CHostInfo& h) { return !h.m_hosts.empty() && h.m_hosts[0].ip == "127.0.0.1"; }},
    };
    const struct Case {
        const char* kind;
        bool folder;       // a folder of that name (with a file in it)
        bool good;         // the good file; else `text`
        std::string text;
        const char* reason;  // what the notice says of it; null for a good file
    } cases[] = {
        {"a folder", true, false, {}, "原因：同名的是一个文件夹，不是文件"},
        {"no root element", false, false, "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<!-- <mine/> -->\n",
         "已损坏"},
        {"good", false, true, {}, nullptr},
    };
    // One case: a fatal check ends that case alone.
    auto run = [&](const HomeFile& file, const Case& c, bool homeWritable) {
        const std::string before = GetAppInfo()->GetProgramDir();
        struct Restore {
            std::string dir;
            ~Restore() {
                atomic_file_testing::SetReadFailureHook(nullptr);
                atomic_file_testing::SetWriteFailureHook(nullptr);
                GetYBIndClass()->Clear();
                GetAppInfo()->SetProgramDir(dir);
                TakeStartupNotices();
            }
        } restore{before};
        ScratchDir home;
        const fs::path path = home.Path() / file.name;
        const std::string text = c.good ? file.good : c.text;
        if (c.folder) {
            fs::create_directory(path);
            WriteFile(path / "mine.txt", "kept");
        } else {
            WriteFile(path, text);
        }
        auto keptWhole = [&](const fs::path& p) {
            return c.folder ? ReadText(p / "mine.txt") == "kept" : ReadFile(p) == text;
        };
        auto setAside = [&] {
            std::vector<fs::path> aside;
            for (const auto& e : fs::directory_iterator(home.Path()))
                if (e.path().filename().string().rfind(std::string(file.name) + ".bad-", 0) == 0)
                    aside.push_back(e.path());
            return aside;
        };
        GetAppInfo()->SetProgramDir(home.Path().string() + "/");
        RefuseWrites(!homeWritable);
        GetYBIndClass()->Clear();
        CHostInfo hosts;
        CDefaultAppServices services(hosts);
        file.load(services);
        const std::vector<std::string> notices = TakeStartupNotices();
        std::vector<fs::path> aside = setAside();
        if (!c.reason) {
            EXPECT_TRUE(notices.empty());
            EXPECT_TRUE(aside.empty());
            EXPECT_TRUE(file.hasMine(hosts));
        } else {
            ASSERT_EQ(notices.size(), 1u);
            const std::string& notice = notices[0];
            EXPECT_NE(notice.find(file.what), std::string::npos) << notice;
            EXPECT_NE(notice.find(path.string()), std::string::npos) << notice;
            EXPECT_NE(notice.find(c.reason), std::string::npos) << notice;
            EXPECT_TRUE(file.hasShipped(hosts));
            if (homeWritable) {
                ASSERT_EQ(aside.size(), 1u);
                EXPECT_TRUE(keptWhole(aside[0]));
                EXPECT_NE(notice.find(aside[0].string()), std::string::npos) << notice;
                EXPECT_NE(notice.find(std::string("已换用安装时附带的") + file.what), std::string::npos)
                    << notice;
            } else {
                EXPECT_TRUE(aside.empty());
                EXPECT_TRUE(keptWhole(path));
                EXPECT_NE(notice.find("所在磁盘只能读取，不能写入"), std::string::npos) << notice;
                EXPECT_NE(notice.find(std::string("本次运行使用安装时附带的") + file.content),
                          std::string::npos)
                    << notice;
            }
        }
        // The exit: a save that cannot reach the file is named, and "重试" sets the
        // file aside whole before it writes.
        std::vector<std::string> asked;
        services.SetExitRetry([&](const std::string& message) {
            asked.push_back(message);
            DiskWritableAgain();
            return true;
        });
        file.save(services);
        services.RetryFailedSaves();
        atomic_file_testing::SetWriteFailureHook(nullptr);
        EXPECT_EQ(asked.empty(), homeWritable);
        if (!asked.empty()) {
            EXPECT_NE(asked[0].find(std::string(file.content) + "：" + path.string() +
                                    "\n原因：所在磁盘只能读取，不能写入"),
                      std::string::npos)
                << asked[0];
        }
        aside = setAside();
        if (c.reason) {
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_TRUE(keptWhole(aside[0]));
        } else {
            EXPECT_TRUE(aside.empty());
        }
        // What the run had is what the file holds now.
        GetYBIndClass()->Clear();
        CHostInfo reread;
        CDefaultAppServices again(reread);
        file.load(again);
        EXPECT_TRUE(TakeStartupNotices().empty());
        EXPECT_TRUE(c.reason ? file.hasShipped(reread) : file.hasMine(reread));
        GetYBIndClass()->Clear();
    };
    for (const HomeFile& file : files) {
        for (const Case& c : cases) {
            for (const bool homeWritable : {true, false}) {
                SCOPED_TRACE(homeWritable ? "the home can be written" : "a read-only home");
                SCOPED_TRACE(c.kind);
                SCOPED_TRACE(file.name);
                run(file, c, homeWritable);
            }
        }
    }
}

// The home files the program writes back (the settings, the indicator catalogue, the server
// list) kept elsewhere through a symbolic link, as a user keeps them on another disk.
// - A link to a good file (through a chain, each link relative to its own folder) loads, and
//   the save replaces the file at its end, the links kept (a link was replaced by a plain
//   file, and the user's own file kept the old bytes).
// - A link that leads nowhere (its disk not mounted) is told, the run has the shipped copy,
//   and nothing is written through the link or in its place: the exit names the save with
//   "重试", which, once the disk is back, reads the user's file there and writes the run's
//   change into it, the rest of it kept (taken as missing, nothing was said, and the exit
//   wrote the run's empty catalogue over the link; later "重试" set the user's file aside
//   and wrote the shipped one with the change in its place).
// - A link to a folder is told as one, and the link itself goes aside, never the folder.
// - A link to a damaged file: the file goes aside in its own folder, the shipped one takes
//   its place there, and the link stays.
// The end of a case on one of the home files: the hook, the catalogue, the settings, the
// program folder and the notices as they were.
struct HomeFileCaseEnd {
    std::string dir;
    ~HomeFileCaseEnd() {
        atomic_file_testing::SetReadFailureHook(nullptr);
        atomic_file_testing::SetReadBytesFailureHook(nullptr);
        GetYBIndClass()->Clear();
        ResetConfig();
        GetAppInfo()->SetProgramDir(dir);
        TakeStartupNotices();
    }
};

// The three home files the program writes back whole, as the cases below load, change and
// save them through the application's services.
struct HomeFile {
    const char* name;
    const char* what;     // in the start's notice
    const char* content;  // in the exit's question
    std::string good;     // a user's file
    std::function<void(CDefaultAppServices&)> load, change, save;
    std::function<bool(const CHostInfo&)> hasMine, hasShipped, hasChange;
    const char* added;  // in the file's text once the change is saved
};
const std::vector<HomeFile>& HomeFilesWrittenBack() {
    static const std::vector<HomeFile> files = {
        // The user's server, account and remembered password; the run changes another setting.
        {"appconfig.xml", "设置文件", "设置",
         "<config><system><host address=\"10.0.0.1\" port=\"7000\" username=\"me\" userpwd=\"c2VjcmV0\" "
         "rempwd=\"1\"/></system></config>",
         [](CDefaultAppServices& s) { s.LoadConfig(); },
         [](CDefaultAppServices&) { SetConfigInt("DrawTool", "lineset", "linewidth", 3, true); },
         [](CDefaultAppServices& s) { s.SaveFreqPeriods(); },
         [](const CHostInfo&) {
             return GetConfigString("system", "host", "address", "") == "10.0.0.1" &&
                    GetConfigString("system", "host", "username", "") == "me" &&
                    GetConfigString("system", "host", "userpwd", "") == "c2VjcmV0" &&
                    GetConfigInt("system", "host", "rempwd", 0) == 1;
         },
         [](const CHostInfo&) { return GetConfigString("system", "host", "address", "") == "127.0.0.1"; },
         [](const CHostInfo&) { return GetConfigInt("DrawTool", "lineset", "linewidth", 1) == 3; },
         "linewidth"},
        {"Sys.xml", "指标公式文件", "指标公式",
         "<IndClass><IndItem Name=\"MINE\" Desc=\"m\" Main=\"0\"><Formula>M:MA(CLOSE,5);</Formula></IndItem></IndClass>",
         [](CDefaultAppServices& s) { s.ReadIndicators(); },
         [](CDefaultAppServices&) {
             CKlineLight added = GetYBIndClass()->GetAt(0);
             added.m_strName = "ADDED";
             GetYBIndClass()->Insert(added);
         },
         [](CDefaultAppServices& s) { s.WriteIndicators(); },
         [](const CHostInfo&) { return GetYBIndClass()->Find("MINE") >= 0; },
         [](const CHostInfo&) { return GetYBIndClass()->Find("MACD") >= 0; },
         [](const CHostInfo&) { return GetYBIndClass()->Find("ADDED") >= 0; },
         "ADDED"},
        {"HostInfo.xml", "服务器列表文件", "服务器列表",
         "<HostInfo><HostList><item name=\"mine\" ip=\"10.0.0.1\" port=\"7000\"/></HostList></HostInfo>",
         [](CDefaultAppServices& s) { s.LoadHostInfo(); }, nullptr,
         [](CDefaultAppServices& s) { s.SaveHostInfo(); },
         [](const CHostInfo& h) { return !h.m_hosts.empty() && h.m_hosts[0].ip == "10.0.0.1"; },
         [](const CHostInfo& h) { return !h.m_hosts.empty() && h.m_hosts[0].ip == "127.0.0.1"; },
         [](const CHostInfo& h) { return h.m_hosts.size() > 1 && h.m_hosts.back().ip == "10.0.0.2"; },
         "10.0.0.2"},
    };
    return files;
}

// The run's change to a home file (HomeFile::change; the server list's is a server added).
void ChangeHomeFile(const HomeFile& file, CDefaultAppServices& services, CHostInfo& hosts) {
    if (file.change)
        file.change(services);
    else
        hosts.m_hosts.push_back({"added", "10.0.0.2", 7001});
}

// The file as the next start reads it (the catalogue and the settings emptied first), which
// tells nothing; the server list read.
std::unique_ptr<CHostInfo> LoadAgain(const HomeFile& file) {
    GetYBIndClass()->Clear();
    ResetConfig();
    auto hosts = std::make_unique<CHostInfo>();
    CDefaultAppServices again(*hosts);
    file.load(again);
    const std::vector<std::string> notices = TakeStartupNotices();
    EXPECT_TRUE(notices.empty()) << notices[0];
    return hosts;
}

// What went aside in `folder` as "<name>.bad-<time>".
std::vector<fs::path> SetAsideIn(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> aside;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(name + ".bad-", 0) == 0) aside.push_back(e.path());
    return aside;
}

TEST(AppStartup, HomeFilesBehindALinkKeepItAndAPassingReadErrorSetsNothingAside) {
    enum class Kind { LinkLeadsNowhere, LinkToGood, LinkToFolder, LinkToDamaged };
    const struct Case {
        const char* kind;
        Kind is;
    } cases[] = {
        {"a link that leads nowhere", Kind::LinkLeadsNowhere},
        {"a chain of links to a good file", Kind::LinkToGood},
        {"a link to a folder", Kind::LinkToFolder},
        {"a link to a damaged file", Kind::LinkToDamaged},
    };
    // One case: a fatal check ends that case alone.
    auto run = [&](const HomeFile& file, const Case& c) {
        ScratchDir scratch(ScratchDir::Enter);
        const fs::path home = scratch.Path() / "home", disk = scratch.Path() / "disk";
        fs::create_directories(home);
        fs::create_directories(disk);
        fs::current_path(home);  // the settings are the current directory's
        const std::string before = GetAppInfo()->GetProgramDir();
        const HomeFileCaseEnd restore{before};
        const fs::path path = home / file.name;
        fs::path target;  // the file at the link's end
        fs::path linkText;
        const std::string damaged = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<!-- <mine/> -->\n";
        switch (c.is) {
            case Kind::LinkLeadsNowhere:
                linkText = fs::path("../disk/unmounted") / file.name;
                target = disk / "unmounted" / file.name;
                break;
            case Kind::LinkToGood:
                linkText = fs::path("../disk") / (std::string(file.name) + ".link");
                fs::create_symlink(file.name, disk / (std::string(file.name) + ".link"));
                target = disk / file.name;
                WriteFile(target, file.good);
                break;
            case Kind::LinkToFolder:
                target = disk / (std::string(file.name) + ".d");
                linkText = target;
                WriteFile(target / "mine.txt", "kept");
                break;
            case Kind::LinkToDamaged:
                linkText = fs::path("../disk") / file.name;
                target = disk / file.name;
                WriteFile(target, damaged);
                break;
        }
        fs::create_symlink(linkText, path);
        auto setAsideIn = SetAsideIn;
        auto linkKept = [&] { return fs::is_symlink(path) && fs::read_symlink(path) == linkText; };
        GetAppInfo()->SetProgramDir(home.string() + "/");
        GetYBIndClass()->Clear();
        ResetConfig();
        CHostInfo hosts;
        CDefaultAppServices services(hosts);
        file.load(services);
        const std::vector<std::string> notices = TakeStartupNotices();
        switch (c.is) {
            case Kind::LinkToGood:
                EXPECT_TRUE(notices.empty()) << (notices.empty() ? "" : notices[0]);
                EXPECT_TRUE(file.hasMine(hosts));
                EXPECT_TRUE(setAsideIn(home, file.name).empty());
                EXPECT_TRUE(setAsideIn(disk, file.name).empty());
                EXPECT_EQ(ReadFile(path), file.good);
                break;
            default: {
                ASSERT_EQ(notices.size(), 1u);
                const std::string& notice = notices[0];
                EXPECT_NE(notice.find(file.what), std::string::npos) << notice;
                EXPECT_NE(notice.find(path.string()), std::string::npos) << notice;
                EXPECT_TRUE(file.hasShipped(hosts));
                const std::string reason =
                    c.is == Kind::LinkLeadsNowhere ? "原因：链接指向的文件不存在：" + fs::weakly_canonical(target).string()
                    : c.is == Kind::LinkToFolder   ? "原因：链接指向的是一个文件夹，不是文件：" + fs::canonical(target).string()
                                                   : std::string("已损坏");
                EXPECT_NE(notice.find(reason), std::string::npos) << notice;
                break;
            }
        }
        switch (c.is) {
            case Kind::LinkLeadsNowhere:
                EXPECT_TRUE(linkKept());
                EXPECT_TRUE(setAsideIn(home, file.name).empty());
                EXPECT_FALSE(fs::exists(disk / "unmounted"));
                break;
            case Kind::LinkToGood:
                EXPECT_TRUE(linkKept());
                break;
            case Kind::LinkToFolder: {
                // The link went aside as it was; the shipped file took its place.
                const std::vector<fs::path> aside = setAsideIn(home, file.name);
                ASSERT_EQ(aside.size(), 1u);
                EXPECT_TRUE(fs::is_symlink(aside[0]));
                EXPECT_EQ(fs::read_symlink(aside[0]), linkText);
                EXPECT_EQ(ReadText(target / "mine.txt"), "kept");
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
                break;
            }
            case Kind::LinkToDamaged: {
                const std::vector<fs::path> aside = setAsideIn(disk, file.name);
                ASSERT_EQ(aside.size(), 1u);
                EXPECT_EQ(ReadFile(aside[0]), damaged);
                EXPECT_TRUE(linkKept());
                EXPECT_TRUE(setAsideIn(home, file.name).empty());
                break;
            }
        }

        // The run changes the file's content; the exit saves it.
        ChangeHomeFile(file, services, hosts);
        std::vector<std::string> asked;
        services.SetExitRetry([&](const std::string& message) {
            asked.push_back(message);
            // The disk is mounted again, with the user's file.
            if (c.is == Kind::LinkLeadsNowhere) WriteFile(target, file.good);
            return true;
        });
        file.save(services);
        services.RetryFailedSaves();
        if (c.is == Kind::LinkLeadsNowhere) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_NE(asked[0].find(std::string(file.content) + "：" + path.string() + "\n原因：链接指向的文件不存在：" +
                                    fs::weakly_canonical(target).string()),
                      std::string::npos)
                << asked[0];
            // "重试" read the user's file, back at the link's end, and wrote the run's
            // change into it: nothing of it went aside.
            EXPECT_TRUE(setAsideIn(disk / "unmounted", file.name).empty());
        } else {
            EXPECT_TRUE(asked.empty()) << asked[0];
        }
        const bool linked = c.is != Kind::LinkToFolder;
        if (linked) {
            EXPECT_TRUE(linkKept());
        }

        // What the run had is what the file holds now, read through the link where there is one.
        const std::unique_ptr<CHostInfo> reread = LoadAgain(file);
        EXPECT_TRUE(file.hasChange(*reread));
        EXPECT_TRUE(c.is == Kind::LinkToGood || c.is == Kind::LinkLeadsNowhere ? file.hasMine(*reread)
                                                                                : file.hasShipped(*reread));
        if (linked) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
            EXPECT_NE(ReadFile(target).find(file.added), std::string::npos) << "the file at the link's end has it";
        }
        for (const fs::path& folder : {home, disk})
            for (const auto& e : fs::directory_iterator(folder))
                EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    };
    for (const HomeFile& file : HomeFilesWrittenBack()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.kind);
            SCOPED_TRACE(file.name);
            run(file, c);
        }
    }
}

// A home file, plain or behind a link, that a read error keeps from being read at start. A
// passing want of the system's or a disk that did not answer for a moment (a network or USB
// disk) is tried again, and the file loads where it is. One that lasts, whatever it is, may
// still be a good file: a permission refused (a network home whose ticket has run out), a
// disk pulled out (ENODEV, ENXIO), an I/O error. It is told with the reason, held (nothing
// set aside, nothing written there), and the run has the shipped copy; the exit asks about
// the run's change with "重试", which reads the file once it can be read and writes the change
// into it. Only what the content or the name's kind tells is no file of the user's goes aside,
// the shipped one in its place: a damaged file and a folder. (A single I/O error set the
// user's file aside and wrote the shipped one at the link's end; then a refused permission,
// a device gone, did.)
TEST(AppStartup, AReadErrorIsTriedAgainAndOneThatLastsHoldsTheFileNeverSetAside) {
    enum class Outcome { Loaded, Held, SetAside };
    enum class There { Good, Damaged, Folder };
    const struct Case {
        const char* kind;
        There there;
        int error;          // what reading it fails with (0: what the system gives)
        bool lasting;
        bool whileReading;  // the bytes' read fails, not the opening
        Outcome outcome;
    } cases[] = {
        {"an interrupted call, once", There::Good, EINTR, false, false, Outcome::Loaded},
        {"a resource busy for a moment, once", There::Good, EAGAIN, false, true, Outcome::Loaded},
        {"too many open files, once", There::Good, EMFILE, false, false, Outcome::Loaded},
        {"an I/O error, once", There::Good, EIO, false, true, Outcome::Loaded},
        {"a timed-out disk, once", There::Good, ETIMEDOUT, false, false, Outcome::Loaded},
        {"a stale network file, once", There::Good, ESTALE, false, true, Outcome::Loaded},
        {"a host down, once", There::Good, EHOSTDOWN, false, false, Outcome::Loaded},
        {"too many open files, lasting", There::Good, EMFILE, true, false, Outcome::Held},
        {"an I/O error, lasting", There::Good, EIO, true, true, Outcome::Held},
        {"a host down, lasting", There::Good, EHOSTDOWN, true, false, Outcome::Held},
        {"no permission to read", There::Good, EACCES, true, false, Outcome::Held},
        {"a device gone (ENODEV)", There::Good, ENODEV, true, false, Outcome::Held},
        {"a device gone while reading (ENXIO)", There::Good, ENXIO, true, true, Outcome::Held},
        {"a damaged file", There::Damaged, 0, false, false, Outcome::SetAside},
        {"a folder", There::Folder, 0, false, false, Outcome::SetAside},
    };
    const std::string damaged = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<!-- <mine/> -->\n";
    static ino_t s_file;
    static int s_error;
    static bool s_lasting;
    auto refuse = [](const std::string& p) {
        if (s_error == 0 || InodeOf(p) != s_file) return 0;
        return s_lasting ? s_error : std::exchange(s_error, 0);
    };
    auto run = [&](const HomeFile& file, const Case& c, bool linked) {
        ScratchDir scratch(ScratchDir::Enter);
        const fs::path home = scratch.Path() / "home", disk = scratch.Path() / "disk";
        fs::create_directories(home);
        fs::create_directories(disk);
        fs::current_path(home);
        const HomeFileCaseEnd restore{GetAppInfo()->GetProgramDir()};
        const fs::path path = home / file.name;
        const fs::path real = linked ? disk / file.name : path;  // where the file is
        switch (c.there) {
            case There::Good: WriteFile(real, file.good); break;
            case There::Damaged: WriteFile(real, damaged); break;
            case There::Folder: WriteFile(real / "mine.txt", "kept"); break;
        }
        if (linked) fs::create_symlink(fs::path("../disk") / file.name, path);
        GetAppInfo()->SetProgramDir(home.string() + "/");
        s_file = InodeOf(real);
        s_error = c.error;
        s_lasting = c.lasting;
        if (c.whileReading)
            atomic_file_testing::SetReadBytesFailureHook(refuse);
        else
            atomic_file_testing::SetReadFailureHook(refuse);
        GetYBIndClass()->Clear();
        ResetConfig();
        CHostInfo hosts;
        CDefaultAppServices services(hosts);
        file.load(services);
        const std::vector<std::string> notices = TakeStartupNotices();
        const std::string reason = "原因：" + FileErrorReason(c.error, FileAccess::Read);
        switch (c.outcome) {
            case Outcome::Loaded:
                EXPECT_TRUE(notices.empty()) << notices[0];
                EXPECT_TRUE(file.hasMine(hosts));
                break;
            case Outcome::Held:
                ASSERT_EQ(notices.size(), 1u);
                EXPECT_NE(notices[0].find(std::string(file.what) + "无法读取：\n" + path.string() + "\n" + reason +
                                          "\n" + (linked ? "链接保持原样" : "原文件保持原样")),
                          std::string::npos)
                    << notices[0];
                EXPECT_TRUE(file.hasShipped(hosts));
                break;
            case Outcome::SetAside: {
                ASSERT_EQ(notices.size(), 1u);
                const std::string told = c.there == There::Damaged ? "已损坏，无法读取：\n" + path.string()
                                         : linked ? "原因：链接指向的是一个文件夹，不是文件"
                                                  : "原因：同名的是一个文件夹，不是文件\n原文件已另存为";
                EXPECT_NE(notices[0].find(told), std::string::npos) << notices[0];
                EXPECT_NE(notices[0].find(std::string("已换用安装时附带的") + file.what), std::string::npos)
                    << notices[0];
                EXPECT_TRUE(file.hasShipped(hosts));
                break;
            }
        }
        if (c.outcome == Outcome::SetAside) {
            // The damaged file goes aside in its own folder, the link kept; a link to a folder
            // goes aside itself, the folder untouched.
            const bool linkAside = linked && c.there == There::Folder;
            const std::vector<fs::path> aside = SetAsideIn(linkAside ? home : real.parent_path(), file.name);
            ASSERT_EQ(aside.size(), 1u);
            if (c.there == There::Damaged)
                EXPECT_EQ(ReadFile(aside[0]), damaged);
            else
                EXPECT_EQ(ReadText(aside[0] / "mine.txt"), "kept");
            EXPECT_EQ(fs::is_symlink(aside[0]), linkAside);
            EXPECT_EQ(fs::is_symlink(path), linked && !linkAside);
            return;
        }
        EXPECT_EQ(fs::is_symlink(path), linked);
        EXPECT_TRUE(SetAsideIn(real.parent_path(), file.name).empty());
        EXPECT_TRUE(SetAsideIn(home, file.name).empty());
        EXPECT_EQ(ReadFile(real), file.good);

        // The run changes the file; at exit the disk answers again.
        ChangeHomeFile(file, services, hosts);
        std::vector<std::string> asked;
        services.SetExitRetry([&](const std::string& message) {
            asked.push_back(message);
            s_error = 0;
            return true;
        });
        file.save(services);
        services.RetryFailedSaves();
        if (c.outcome == Outcome::Held) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_NE(asked[0].find(std::string(file.content) + "：" + path.string() + "\n原因：未能读取（" +
                                    FileErrorReason(c.error, FileAccess::Read) + "），为免覆盖没有写入"),
                      std::string::npos)
                << asked[0];
        } else {
            EXPECT_TRUE(asked.empty()) << asked[0];
        }
        EXPECT_TRUE(SetAsideIn(real.parent_path(), file.name).empty());
        EXPECT_EQ(fs::is_symlink(path), linked);
        // The user's file with the run's change, nothing of it lost.
        atomic_file_testing::SetReadFailureHook(nullptr);
        atomic_file_testing::SetReadBytesFailureHook(nullptr);
        const std::unique_ptr<CHostInfo> reread = LoadAgain(file);
        EXPECT_TRUE(file.hasMine(*reread));
        EXPECT_TRUE(file.hasChange(*reread));
        EXPECT_NE(ReadFile(real).find(file.added), std::string::npos);
    };
    for (const HomeFile& file : HomeFilesWrittenBack()) {
        for (const Case& c : cases) {
            for (const bool linked : {false, true}) {
                SCOPED_TRACE(linked ? "behind a link" : "plain");
                SCOPED_TRACE(c.kind);
                SCOPED_TRACE(file.name);
                run(file, c, linked);
            }
        }
    }
}

// A run on the shipped copy of a file behind a link that leads nowhere, or round in a loop,
// which changed none of it, has nothing to lose: the exit writes nothing and asks nothing,
// and the link stays. The settings too: the list of periods stored as the start read it is
// no change (it was always stored, and always unlike the stand-in's, so every exit asked).
TEST(AppStartup, AHeldFileTheRunLeftAsItWasIsNeitherWrittenNorAskedAbout) {
    for (const HomeFile& file : HomeFilesWrittenBack()) {
        for (const bool loop : {false, true}) {
            SCOPED_TRACE(loop ? "a link loop" : "a link that leads nowhere");
            SCOPED_TRACE(file.name);
            ScratchDir scratch(ScratchDir::Enter);
            const fs::path home = scratch.Path() / "home";
            fs::create_directories(home);
            fs::current_path(home);
            const HomeFileCaseEnd restore{GetAppInfo()->GetProgramDir()};
            const fs::path path = home / file.name;
            const fs::path linkText = loop ? fs::path(file.name) : fs::path("../disk/unmounted") / file.name;
            fs::create_symlink(linkText, path);
            GetAppInfo()->SetProgramDir(home.string() + "/");
            GetYBIndClass()->Clear();
            ResetConfig();
            CHostInfo hosts;
            CDefaultAppServices services(hosts);
            file.load(services);
            services.InitDataCenter();  // reads the periods from the settings
            const std::vector<std::string> notices = TakeStartupNotices();
            ASSERT_EQ(notices.size(), 1u) << "the link is told at start";
            EXPECT_NE(notices[0].find("链接保持原样"), std::string::npos) << notices[0];
            std::vector<std::string> asked;
            services.SetExitRetry([&](const std::string& message) {
                asked.push_back(message);
                return false;
            });
            file.save(services);
            services.RetryFailedSaves();
            EXPECT_TRUE(asked.empty()) << asked[0];
            EXPECT_TRUE(fs::is_symlink(path));
            EXPECT_EQ(fs::read_symlink(path), linkText);
            EXPECT_FALSE(fs::exists(scratch.Path() / "disk"));
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(home))
                if (e.path().filename().string().find(file.name) != std::string::npos)
                    left.push_back(e.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{file.name});
        }
    }
}

// The settings behind a link that leads nowhere: a run that changed one, whose exit the user
// answers with "重试" once the disk is back, keeps the user's server, account and remembered
// password in the file there and adds the run's change (the file went aside and the shipped
// settings took its place, the user's all gone from view).
TEST(AppStartup, RetryingTheSettingsOnceTheirDiskIsBackKeepsTheUsersOwn) {
    ScratchDir scratch(ScratchDir::Enter);
    const fs::path home = scratch.Path() / "home", disk = scratch.Path() / "disk";
    fs::create_directories(home);
    fs::current_path(home);
    const HomeFileCaseEnd restore{GetAppInfo()->GetProgramDir()};
    fs::create_symlink("../disk/appconfig.xml", home / "appconfig.xml");
    GetAppInfo()->SetProgramDir(home.string() + "/");
    ResetConfig();
    CHostInfo hosts;
    CDefaultAppServices services(hosts);
    services.LoadConfig();
    services.InitDataCenter();
    TakeStartupNotices();
    EXPECT_EQ(GetConfigString("system", "host", "address", ""), "127.0.0.1") << "the shipped settings stand in";
    // The login dialog remembers a guest name; the drawing tools change a default.
    SetConfigString("system", "host", "username", "guest", false);
    SetConfigInt("DrawTool", "lineset", "linewidth", 3, true);
    std::vector<std::string> asked;
    services.SetExitRetry([&](const std::string& message) {
        asked.push_back(message);
        fs::create_directories(disk);
        WriteFile(disk / "appconfig.xml",
                  "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<config><system><host address=\"10.0.0.1\" "
                  "port=\"7000\" username=\"me\" userpwd=\"c2VjcmV0\" rempwd=\"1\"/></system>"
                  "<DrawTool><lineset linetype=\"2\"/></DrawTool></config>");
        return true;
    });
    services.SaveFreqPeriods();
    services.RetryFailedSaves();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("链接指向的文件不存在"), std::string::npos) << asked[0];
    EXPECT_TRUE(SetAsideIn(disk, "appconfig.xml").empty());
    EXPECT_TRUE(fs::is_symlink(home / "appconfig.xml"));
    ResetConfig();
    ASSERT_TRUE(LoadConfig());
    EXPECT_EQ(GetConfigString("system", "host", "address", ""), "10.0.0.1");
    EXPECT_EQ(GetConfigInt("system", "host", "port", 0), 7000);
    EXPECT_EQ(GetConfigString("system", "host", "userpwd", ""), "c2VjcmV0");
    EXPECT_EQ(GetConfigInt("system", "host", "rempwd", 0), 1);
    EXPECT_EQ(GetConfigInt("DrawTool", "lineset", "linetype", 0), 2);
    EXPECT_EQ(GetConfigString("system", "host", "username", ""), "guest") << "the run's changes";
    EXPECT_EQ(GetConfigInt("DrawTool", "lineset", "linewidth", 1), 3);
    EXPECT_EQ(GetConfigInt("self", "freqPeriod", "size", -1), -1) << "the periods were not changed";
    struct stat st {};
    ASSERT_EQ(::stat((disk / "appconfig.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// The start's notice of a settings file it could not take says what becomes of the user's
// server and account. A file held for a read error (a permission refused, a disk pulled out
// or not answering, plain or behind a link) keeps them, and the notice says so: the run
// uses the shipped settings, and a login now is typed in the login window. (It ended "服务器
// 地址和账号请重新设置。" as if they were lost, though the file is kept and they are the
// settings' again once it reads.) A file set aside has lost them to the settings: they are to
// be set again.
TEST(AppStartup, TheNoticeOfHeldSettingsSaysTheServerAndAccountAreKept) {
    const struct Case {
        const char* kind;
        int error;  // 0: a folder of that name
        bool linked;
        bool held;
    } cases[] = {
        {"no permission to read", EACCES, false, true},
        {"a device gone (ENODEV)", ENODEV, false, true},
        {"an I/O error, behind a link", EIO, true, true},
        {"a device gone (ENXIO), behind a link", ENXIO, true, true},
        {"a folder", 0, false, false},
    };
    static ino_t s_file;
    static int s_error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ScratchDir scratch(ScratchDir::Enter);
        const fs::path home = scratch.Path() / "home", disk = scratch.Path() / "disk";
        fs::create_directories(home);
        fs::create_directories(disk);
        fs::current_path(home);
        const HomeFileCaseEnd restore{GetAppInfo()->GetProgramDir()};
        const HomeFile& settings = HomeFilesWrittenBack()[0];
        const fs::path real = (c.linked ? disk : home) / "appconfig.xml";
        if (c.error)
            WriteFile(real, settings.good);
        else
            WriteFile(real / "mine.txt", "kept");
        if (c.linked) fs::create_symlink("../disk/appconfig.xml", home / "appconfig.xml");
        GetAppInfo()->SetProgramDir(home.string() + "/");
        s_file = InodeOf(real);
        s_error = c.error;
        atomic_file_testing::SetReadFailureHook(
            [](const std::string& p) { return s_error && InodeOf(p) == s_file ? s_error : 0; });
        ResetConfig();
        CHostInfo hosts;
        CDefaultAppServices services(hosts);
        services.LoadConfig();
        const std::vector<std::string> notices = TakeStartupNotices();
        ASSERT_EQ(notices.size(), 1u);
        const std::string& notice = notices[0];
        EXPECT_TRUE(settings.hasShipped(hosts)) << "the run has the shipped settings";
        if (c.held) {
            EXPECT_NE(notice.find(std::string(c.linked ? "链接保持原样" : "原文件保持原样") +
                                  "，本次运行使用安装时附带的设置。设置的改动暂时只保存在程序中，退出时会询问是否保存。"
                                  "原文件中的服务器地址和账号仍然保留，能够读取该文件后照常使用；"
                                  "本次运行如需登录，请在登录窗口中填写。"),
                      std::string::npos)
                << notice;
            EXPECT_EQ(notice.find("重新设置"), std::string::npos) << notice;
            // And so it is: once the disk answers, the file has them.
            atomic_file_testing::SetReadFailureHook(nullptr);
            const std::unique_ptr<CHostInfo> reread = LoadAgain(settings);
            EXPECT_TRUE(settings.hasMine(*reread));
        } else {
            EXPECT_NE(notice.find("已换用安装时附带的设置文件。服务器地址和账号请重新设置。"), std::string::npos) << notice;
        }
    }
}

// Every setting the settings file holds, one "section/key attr=value" each, in order.
std::vector<std::string> SettingsIn(const fs::path& file) {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(LoadXmlFile(doc, file.string()), XmlLoadResult::Ok) << ReadFile(file);
    std::vector<std::string> settings;
    const tinyxml2::XMLElement* root = doc.RootElement();
    for (auto* section = root ? root->FirstChildElement() : nullptr; section; section = section->NextSiblingElement())
        for (auto* key = section->FirstChildElement(); key; key = key->NextSiblingElement())
            for (auto* a = key->FirstAttribute(); a; a = a->Next())
                settings.push_back(std::string(section->Name()) + "/" + key->Name() + " " + a->Name() + "=" + a->Value());
    std::sort(settings.begin(), settings.end());
    return settings;
}

// Settings that could not be read at start (held), and what "重试" at exit writes into the
// user's file: exactly what the run set, each group that belongs together whole, nothing it
// did not. A login without 记住密码 after another account's writes the new account with
// 记住密码 off and no password (only the name went in, beside the other account's remembered
// password: the next start offered trader02 with trader01's password); the line width changed
// alone writes the width (the type, continue-drawing and lock went in too, the settings
// standing in's over the user's); the server chosen writes its address with its port; what
// the run showed and was confirmed as it was, or a guest's login, writes nothing and asks
// nothing.
TEST(AppStartup, RetryWritesExactlyWhatTheRunSetEachGroupWhole) {
    const std::string trader01 = Base64EncodeString("trader01"), pw01 = Base64EncodeString("pw01");
    const std::string mine =
        "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<config><system><host address=\"10.0.0.1\" port=\"7000\" "
        "username=\"" + trader01 + "\" rempwd=\"1\" userpwd=\"" + pw01 + "\"/>"
        "<Socket UseProxy=\"1\" ProxyAddress=\"10.0.0.9\" ProxyPort=\"1080\" ProxyName=\"me\" ProxyPassword=\"pw\" "
        "ProxyType=\"103\"/></system>"
        "<DrawTool><lineset linetype=\"2\" linewidth=\"4\" continuedraw=\"1\" lockdrawline=\"1\"/></DrawTool>"
        "<self><freqPeriod size=\"2\" p1=\"65540\" p2=\"131076\"/></self></config>";
    const struct Case {
        const char* kind;
        std::function<void()> run;                    // what the trader does in the run
        std::map<std::string, std::string> written;  // "section/key attr" -> what the file gets
    } cases[] = {
        {"a login without 记住密码 after another account's", [] { StoreLogin("trader02", "pw02", 0); },
         {{"system/host username", Base64EncodeString("trader02")}, {"system/host rempwd", "0"},
          {"system/host userpwd", ""}}},
        {"a login with 记住密码", [] { StoreLogin("trader02", "pw02", 1); },
         {{"system/host username", Base64EncodeString("trader02")}, {"system/host rempwd", "1"},
          {"system/host userpwd", Base64EncodeString("pw02")}}},
        {"a guest's login", [] { ChooseGuestLogin(); }, {}},
        {"the line width alone",
         [] {
             GetToolSettings().lineWidth = 3;
             saveLineSettings();
         },
         {{"DrawTool/lineset linewidth", "3"}}},
        {"the line settings confirmed as they were", [] { saveLineSettings(); }, {}},
        // (the first confirm made the settings' element with the type alone; the second read
        // the width it lacks as 0, took the 1 in use for a change and wrote it over the 4)
        {"the line type confirmed twice, dashed then solid again, the width never touched",
         [] {
             GetToolSettings().lineType = 1;
             saveLineSettings();
             GetToolSettings().lineType = 0;
             saveLineSettings();
         },
         {{"DrawTool/lineset linetype", "0"}}},
        {"a server's address and port", [] { StoreChosenHost({"本地", "127.0.0.1", 45655}); },
         {{"system/host address", "127.0.0.1"}, {"system/host port", "45655"}}},
        {"the server editor confirmed with the proxy it showed", [] { ApplyProxySettings(GetProxySettings()); }, {}},
        {"a proxy set in the server editor",
         [] { ApplyProxySettings({true, kProxyHttp, "10.0.0.7", 3128, "", ""}); },
         {{"system/Socket UseProxy", "1"}, {"system/Socket ProxyType", "104"},
          {"system/Socket ProxyAddress", "10.0.0.7"}, {"system/Socket ProxyPort", "3128"},
          {"system/Socket ProxyName", ""}, {"system/Socket ProxyPassword", ""}}},
        {"the periods list changed", [] { GetDataCenter()->GetFreqPeriods() = {65540}; },
         {{"self/freqPeriod size", "1"}, {"self/freqPeriod p1", "65540"}}},
    };
    static ino_t s_held;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ScratchDir home(ScratchDir::Enter);
        const HomeFileCaseEnd restore{GetAppInfo()->GetProgramDir()};
        struct Reset {
            ~Reset() {
                GetToolSettings() = ToolSettings{};
                SetProxySettings({});
                SetGuestLogin(false);
                GetDataCenter()->LoadFreqPeriods();
            }
        } reset;
        const fs::path file = home.Path() / "appconfig.xml";
        WriteFile(file, mine);
        const std::vector<std::string> before = SettingsIn(file);
        GetAppInfo()->SetProgramDir(home.Path().string() + "/");
        // A disk that does not answer at start: the settings are held.
        s_held = InodeOf(file);
        atomic_file_testing::SetReadFailureHook([](const std::string& p) { return InodeOf(p) == s_held ? EIO : 0; });
        CHostInfo hosts;
        CDefaultAppServices services(hosts);
        services.LoadConfig();
        services.InitDataCenter();
        RestoreProxySettings();
        LoadDrawToolSettings();
        EXPECT_EQ(TakeStartupNotices().size(), 1u);
        ASSERT_TRUE(ConfigSaveHeld());
        c.run();
        std::vector<std::string> asked;
        services.SetExitRetry([&](const std::string& message) {
            asked.push_back(message);
            atomic_file_testing::SetReadFailureHook(nullptr);  // the disk answers again
            return true;
        });
        services.SaveFreqPeriods();
        services.RetryFailedSaves();
        atomic_file_testing::SetReadFailureHook(nullptr);
        if (c.written.empty()) {
            EXPECT_TRUE(asked.empty()) << asked[0];
            EXPECT_EQ(ReadFile(file), mine);
            continue;
        }
        EXPECT_EQ(asked.size(), 1u);
        std::map<std::string, std::string> expected;
        for (const std::string& setting : before) {
            const size_t equals = setting.find('=');
            expected[setting.substr(0, equals)] = setting.substr(equals + 1);
        }
        for (const auto& [where, value] : c.written) expected[where] = value;
        std::vector<std::string> settings;
        for (const auto& [where, value] : expected) settings.push_back(where + "=" + value);
        std::sort(settings.begin(), settings.end());
        EXPECT_EQ(SettingsIn(file), settings);
    }
}

// Every value a list file (the indicator catalogue, the server list) holds, one
// "item:part attr=value" each, its items in order: an item is named by its attribute `key`
// (its place in the list where none), a part by its element's name and attribute "Name".
std::vector<std::string> ListValuesIn(const fs::path& file, const char* list, const char* item, const char* key) {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(LoadXmlFile(doc, file.string()), XmlLoadResult::Ok) << ReadFile(file);
    std::vector<std::string> values;
    const tinyxml2::XMLElement* root = doc.RootElement();
    const tinyxml2::XMLElement* items = root && list ? root->FirstChildElement(list) : root;
    int place = 0;
    for (auto* e = items ? items->FirstChildElement(item) : nullptr; e; e = e->NextSiblingElement(item), ++place) {
        const std::string name = key && e->Attribute(key) ? e->Attribute(key) : std::to_string(place);
        for (auto* a = e->FirstAttribute(); a; a = a->Next()) values.push_back(name + " " + a->Name() + "=" + a->Value());
        for (auto* part = e->FirstChildElement(); part; part = part->NextSiblingElement()) {
            const std::string where = name + ":" + part->Name() + (part->Attribute("Name") ? part->Attribute("Name") : "");
            for (auto* a = part->FirstAttribute(); a; a = a->Next())
                values.push_back(where + " " + a->Name() + "=" + a->Value());
            if (part->GetText()) values.push_back(where + " text=" + part->GetText());
        }
    }
    return values;
}

// A list file held at start (a disk that does not answer), the run's change, and the exit's
// 重试 once the disk answers: the values the file holds then.
struct HeldListRun {
    const char* name;
    std::function<void(CDefaultAppServices&)> load, save;
};
std::optional<std::vector<std::string>> RetryHeldList(const HeldListRun& file, const std::string& mine,
                                                      const std::function<void(CHostInfo&)>& change,
                                                      const char* list, const char* item, const char* key,
                                                      bool& asked) {
    static ino_t s_held;
    ScratchDir home(ScratchDir::Enter);
    const HomeFileCaseEnd restore{GetAppInfo()->GetProgramDir()};
    const fs::path path = home.Path() / file.name;
    WriteFile(path, mine);
    GetAppInfo()->SetProgramDir(home.Path().string() + "/");
    s_held = InodeOf(path);
    atomic_file_testing::SetReadFailureHook([](const std::string& p) { return InodeOf(p) == s_held ? EIO : 0; });
    GetYBIndClass()->Clear();
    CHostInfo hosts;
    CDefaultAppServices services(hosts);
    file.load(services);
    EXPECT_EQ(TakeStartupNotices().size(), 1u);
    change(hosts);
    asked = false;
    services.SetExitRetry([&](const std::string&) {
        asked = true;
        atomic_file_testing::SetReadFailureHook(nullptr);  // the disk answers again
        return true;
    });
    file.save(services);
    services.RetryFailedSaves();
    atomic_file_testing::SetReadFailureHook(nullptr);
    if (!asked && ReadFile(path) == mine) return std::nullopt;  // untouched
    return ListValuesIn(path, list, item, key);
}

// The indicator catalogue held at start, and what "重试" writes into the user's file: what
// the run changed and nothing else. A parameter is its own value: one parameter of MA changed
// (M1 5 → 8) writes that parameter, the user's M2 of 14 stays (the whole MA went in, the
// shipped M2 of 10 over the user's); a formula edited writes the formula, the user's
// parameters stay; an indicator added goes in beside the user's; the parameters confirmed as
// they were write nothing and ask nothing.
TEST(AppStartup, RetryOfTheCatalogueWritesOnlyWhatTheRunChanged) {
    auto param = [](const char* name, const char* def) {
        return std::string("<Param Name=\"") + name + "\" Min=\"1\" Max=\"500\" Def=\"" + def +
               "\" Step=\"1\" StepCount=\"0\" Fixed=\"0\" FixedValue=\"0\"/>";
    };
    const std::string mine =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<IndClass><IndItem Name=\"MA\" Desc=\"mine\" Main=\"1\">" +
        param("M1", "5") + param("M2", "14") +
        "<Formula>MA1:MA(CLOSE,M1);\nMA2:MA(CLOSE,M2);</Formula></IndItem>"
        "<IndItem Name=\"MINE\" Desc=\"m\" Main=\"0\"><Formula>M:MA(CLOSE,5);</Formula></IndItem></IndClass>";
    auto edit = [](const char* name, const std::function<void(CKlineLight&)>& change) {
        CKlineLight entry = GetYBIndClass()->GetAt(GetYBIndClass()->Find(std::string(name)));
        change(entry);
        ASSERT_GE(GetYBIndClass()->Update(entry), 0);
    };
    const struct Case {
        const char* kind;
        std::function<void()> run;
        std::vector<std::string> written;  // what the file holds after, in its order; empty: untouched
    } cases[] = {
        {"one parameter of MA", [&] { edit("MA", [](CKlineLight& ma) { ma.m_aParams[0].m_dDefault = 8; }); },
         {"MA Name=MA", "MA Desc=mine", "MA Main=1", "MA:ParamM1 Name=M1", "MA:ParamM1 Min=1", "MA:ParamM1 Max=500",
          "MA:ParamM1 Def=8", "MA:ParamM1 Step=1", "MA:ParamM1 StepCount=0", "MA:ParamM1 Fixed=0",
          "MA:ParamM1 FixedValue=0", "MA:ParamM2 Name=M2", "MA:ParamM2 Min=1", "MA:ParamM2 Max=500",
          "MA:ParamM2 Def=14", "MA:ParamM2 Step=1", "MA:ParamM2 StepCount=0", "MA:ParamM2 Fixed=0",
          "MA:ParamM2 FixedValue=0", "MA:Formula text=MA1:MA(CLOSE,M1);\nMA2:MA(CLOSE,M2);", "MINE Name=MINE",
          "MINE Desc=m", "MINE Main=0", "MINE:Formula text=M:MA(CLOSE,5);"}},
        {"MA's formula edited",
         [&] { edit("MA", [](CKlineLight& ma) { ma.m_strFormula = "MA1:MA(CLOSE,M1);"; }); },
         {"MA Name=MA", "MA Desc=mine", "MA Main=1", "MA:ParamM1 Name=M1", "MA:ParamM1 Min=1", "MA:ParamM1 Max=500",
          "MA:ParamM1 Def=5", "MA:ParamM1 Step=1", "MA:ParamM1 StepCount=0", "MA:ParamM1 Fixed=0",
          "MA:ParamM1 FixedValue=0", "MA:ParamM2 Name=M2", "MA:ParamM2 Min=1", "MA:ParamM2 Max=500",
          "MA:ParamM2 Def=14", "MA:ParamM2 Step=1", "MA:ParamM2 StepCount=0", "MA:ParamM2 Fixed=0",
          "MA:ParamM2 FixedValue=0", "MA:Formula text=MA1:MA(CLOSE,M1);", "MINE Name=MINE", "MINE Desc=m",
          "MINE Main=0", "MINE:Formula text=M:MA(CLOSE,5);"}},
        {"MA's parameters confirmed as they were", [&] { edit("MA", [](CKlineLight&) {}); }, {}},
    };
    const HeldListRun catalogue{"Sys.xml", [](CDefaultAppServices& s) { s.ReadIndicators(); },
                                [](CDefaultAppServices& s) { s.WriteIndicators(); }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        bool asked = false;
        const auto written = RetryHeldList(catalogue, mine, [&](CHostInfo&) { c.run(); }, nullptr, "IndItem", "Name", asked);
        EXPECT_EQ(asked, !c.written.empty());
        if (c.written.empty()) {
            EXPECT_FALSE(written.has_value());
            continue;
        }
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(*written, c.written);
    }
    // An indicator the run added goes in beside the user's, theirs kept as they were.
    bool asked = false;
    const auto written = RetryHeldList(
        catalogue, mine,
        [](CHostInfo&) {
            CKlineLight added = GetYBIndClass()->GetAt(GetYBIndClass()->Find(std::string("MA")));
            added.m_strName = "ADDED";
            GetYBIndClass()->Insert(added);
        },
        nullptr, "IndItem", "Name", asked);
    ASSERT_TRUE(written.has_value());
    EXPECT_TRUE(asked);
    std::vector<std::string> items;
    for (const std::string& v : *written)
        if (v.find(" Name=") != std::string::npos && v.find(':') == std::string::npos) items.push_back(v);
    EXPECT_EQ(items, (std::vector<std::string>{"ADDED Name=ADDED", "MA Name=MA", "MINE Name=MINE"}));
    EXPECT_NE(std::find(written->begin(), written->end(), "MA:ParamM2 Def=14"), written->end());
}

// The server list held at start, and what "重试" writes into the user's file: the servers
// the run added or changed, beside the user's own, each in its place (a server added after
// one the file has goes after it, not at the end of the list); a list the run left as it
// was writes nothing and asks nothing.
TEST(AppStartup, RetryOfTheServerListWritesOnlyWhatTheRunChanged) {
    const std::string mine =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<HostInfo><HostList>"
        "<item name=\"mine\" ip=\"10.0.0.1\" port=\"7000\"/><item name=\"本地行情主站\" ip=\"127.0.0.1\" port=\"17709\"/>"
        "<item name=\"other\" ip=\"10.0.0.3\" port=\"7003\"/>"
        "</HostList></HostInfo>";
    const struct Case {
        const char* kind;
        std::function<void(CHostInfo&)> run;
        std::vector<std::string> written;  // the file's servers after, "name ip:port" in order; empty: untouched
    } cases[] = {
        {"a server added", [](CHostInfo& h) { h.m_hosts.push_back({"added", "10.0.0.2", 7001}); },
         {"mine 10.0.0.1:7000", "本地行情主站 127.0.0.1:17709", "added 10.0.0.2:7001", "other 10.0.0.3:7003"}},
        {"the shipped server's port changed, a server added after it",
         [](CHostInfo& h) {
             h.m_hosts[0].port = 7709;
             h.m_hosts.push_back({"added", "10.0.0.2", 7001});
         },
         {"mine 10.0.0.1:7000", "other 10.0.0.3:7003", "本地行情主站 127.0.0.1:7709", "added 10.0.0.2:7001"}},
        {"the list left as it was", [](CHostInfo&) {}, {}},
    };
    const HeldListRun servers{"HostInfo.xml", [](CDefaultAppServices& s) { s.LoadHostInfo(); },
                              [](CDefaultAppServices& s) { s.SaveHostInfo(); }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        bool asked = false;
        const auto values = RetryHeldList(servers, mine, c.run, "HostList", "item", nullptr, asked);
        EXPECT_EQ(asked, !c.written.empty());
        if (c.written.empty()) {
            EXPECT_FALSE(values.has_value());
            continue;
        }
        ASSERT_TRUE(values.has_value());
        std::map<std::string, std::string> fields;
        std::vector<std::string> order;
        for (const std::string& v : *values) {
            const std::string item = v.substr(0, v.find(' '));
            if (fields.find(item) == fields.end()) order.push_back(item);
            const std::string attr = v.substr(v.find(' ') + 1);
            fields[item] += attr.substr(0, attr.find('=')) == "name" ? attr.substr(5) + " "
                            : attr.substr(0, attr.find('=')) == "ip" ? attr.substr(3) + ":"
                                                                      : attr.substr(5);
        }
        std::vector<std::string> shown;
        for (const std::string& item : order) shown.push_back(fields[item]);
        EXPECT_EQ(shown, c.written);
    }
}

// The exit's question gives the reason in the program's own words: a folder put in the
// settings' place during the run, a disk at a link's end that takes nothing. Behind a link,
// it names the folder there that refused the write, not the link's in a home that takes
// files.
TEST(AppStartup, TheExitQuestionSaysWhyInChinese) {
    const struct {
        const char* kind;
        bool linked;
        int refused;  // every write fails so; 0: none does
    } cases[] = {
        {"a folder in its place", false, 0},
        {"a read-only disk at the link's end", true, EROFS},
        {"a full disk at the link's end", true, ENOSPC},
    };
    static int s_refused;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ScratchDir home(ScratchDir::Enter);
        const fs::path conf = home.Path() / "disk" / "conf";
        const fs::path file = c.linked ? conf / "appconfig.xml" : home.Path() / "appconfig.xml";
        WriteFile(file, "<config><system/></config>");
        if (c.linked) fs::create_symlink("disk/conf/appconfig.xml", home.Path() / "appconfig.xml");
        ASSERT_TRUE(LoadConfig());
        if (!c.linked) {
            fs::remove(file);
            fs::create_directory(file);
        }
        const HomeFileCaseEnd restore{GetAppInfo()->GetProgramDir()};
        GetAppInfo()->SetProgramDir(home.Path().string() + "/");
        CHostInfo hosts;
        CDefaultAppServices services(hosts);
        std::vector<std::string> asked;
        services.SetExitRetry([&](const std::string& message) {
            asked.push_back(message);
            return false;
        });
        s_refused = c.refused;
        atomic_file_testing::SetWriteFailureHook([](const std::string&) { return s_refused; });
        SetConfigString("system", "host", "username", "trader", true);
        services.SaveFreqPeriods();
        services.RetryFailedSaves();
        atomic_file_testing::SetWriteFailureHook(nullptr);
        ASSERT_EQ(asked.size(), 1u);
        const std::string reason = c.linked ? FileErrorReason(c.refused) + "，所在文件夹：" + fs::canonical(conf).string()
                                            : std::string("同名的是一个文件夹，不是文件");
        EXPECT_NE(asked[0].find("设置：" + (home.Path() / "appconfig.xml").string() + "\n原因：" + reason),
                  std::string::npos)
            << asked[0];
    }
}

// A home that cannot be made or entered ends the start before anything else is up. Started
// from the desktop's menu, the program has no terminal for its line on stderr: a window
// tells it, in Chinese, naming the folder and why, with no window of the program's and no
// application object behind it (nothing was shown at all).
TEST(AppStartup, AHomeThatCannotBeMadeIsToldInAWindow) {
    ScratchDir scratch;
    WriteFile(scratch.Path() / "blocker", "x");
    const struct {
        const char* kind;
        fs::path home;
        const char* reason;
    } cases[] = {
        {"a file on its way", scratch.Path() / "blocker" / "home", "路径中有一项不是文件夹"},
        {"a file of its name", scratch.Path() / "blocker", "同名的是一个文件，不是文件夹"},
    };
    const char* const saved = std::getenv("TARROW_HOME");
    const std::string savedHome = saved ? saved : "";
    SetMessageBoxHook(nullptr);
    SetMessageBoxRequestHook(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ::setenv("TARROW_HOME", c.home.c_str(), 1);
        std::string error;
        platform::HomeFailure failure;
        const fs::path cwd = fs::current_path();
        EXPECT_FALSE(platform::PrepareProgramDir(&error, &failure));
        EXPECT_EQ(fs::current_path(), cwd);
        EXPECT_EQ(failure.home, c.home.string());
        EXPECT_FALSE(failure.entering);
        // The box as the program shows it, answered once it is up.
        std::vector<std::string> shown;
        platform::SetShownTextWatch([&](const std::string& text) { shown.push_back(text); });
        bool up = false;
        platform::PostTask([&] { up = platform::CancelModalLoops(); });
        ShowHomeFailure(failure);
        platform::SetShownTextWatch(nullptr);
        EXPECT_TRUE(up) << "the box was up";
        const std::string told = "数据目录无法创建：\n" + c.home.string() + "\n原因：" + c.reason + "\n";
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0], "Tarrow 无法启动");
        EXPECT_EQ(shown[1].rfind(told, 0), 0u) << shown[1];
    }
    // One that is there but cannot be entered (a permission this user lacks; the tests run as
    // root, whom none stops).
    const std::string entering = HomeFailureText({"/srv/tarrow", true, EACCES});
    EXPECT_EQ(entering.rfind("数据目录无法进入：\n/srv/tarrow\n原因：没有进入该文件夹的权限\n", 0), 0u) << entering;
    if (saved)
        ::setenv("TARROW_HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("TARROW_HOME");
}

// A home the program cannot write is said at start, with the folder and the reason.
TEST(AppStartup, AHomeThatCannotBeWrittenIsSaidAtStart) {
    ScratchDir home;
    const std::string before = GetAppInfo()->GetProgramDir();
    GetAppInfo()->SetProgramDir(home.Path().string());
    CHostInfo hosts;
    CDefaultAppServices services(hosts);
    services.CheckHome();
    EXPECT_TRUE(TakeStartupNotices().empty()) << "a writable home says nothing";
    atomic_file_testing::SetWriteFailureHook([](const std::string&) { return EROFS; });
    services.CheckHome();
    atomic_file_testing::SetWriteFailureHook(nullptr);
    GetAppInfo()->SetProgramDir(before);
    const std::vector<std::string> notices = TakeStartupNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("数据目录无法写入"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find(home.Path().string()), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("所在磁盘只能读取"), std::string::npos) << notices[0];
}

// A record file that cannot be read at start is told over the window as a held settings file
// is, with where the run's sessions are kept; the exit's 重试 reads it again, and once it reads
// the run's session and its trade go into it beside the trader's own.
TEST(AppStartup, ARecordFileUnreadableAtStartIsToldAndTakesTheRunsSessionAtRetry) {
    ScratchDir home(ScratchDir::Enter);  // the record file is the current directory's
    const std::string before = GetAppInfo()->GetProgramDir();
    GetAppInfo()->SetProgramDir(home.Path().string() + "/");
    const std::string path = CTotalTrainingRecord::kDefaultPath;
    {
        CTotalTrainingRecord own(path);
        auto mine = own.CreateRecord(0, 1, nullptr, CIndSecuCode(1, "600036"), "招商银行", 0, 0, 1, 100000, 0.0003);
        ASSERT_TRUE(mine.record);
        own.EndSession(*mine.record);
    }
    GetDataCenter()->SetTrainingRecords(nullptr, nullptr);  // this start's list
    std::optional<ReadFault> fault(std::in_place, path, EACCES, /*lasting*/ true, /*whileReading*/ false);
    CHostInfo hosts;
    CDefaultAppServices services(hosts);
    services.InitDataCenter();
    const std::vector<std::string> notices = TakeStartupNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("交易记录文件无法读取：\n" + (home.Path() / path).string() + "\n原因：" +
                              FileErrorReason(EACCES, FileAccess::Read)),
              std::string::npos)
        << notices[0];
    EXPECT_NE(notices[0].find("totalRecord.xml.held"), std::string::npos) << notices[0];
    const std::shared_ptr<CTotalTrainingRecord> list = GetDataCenter()->GetTrainingRecords();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->records.empty());
    auto run = list->CreateRecord(0, 1, nullptr, CIndSecuCode(1, "600000"), "浦发银行", 0, 0, 1, 100000, 0.0003);
    ASSERT_TRUE(run.record);
    run.record->TrainStatus = kTrainStatusRunning;
    run.record->AddStartAssetPoint();
    std::string msg;
    ASSERT_TRUE(run.record->Buy(1000, int64_t(20230103) * 10000, msg, true, "run", 10)) << msg;
    EXPECT_FALSE(list->SaveSession(*run.record));
    std::vector<std::string> asked;
    services.SetExitRetry([&](const std::string& message) {
        asked.push_back(message);
        fault.reset();  // the disk is back
        return true;
    });
    services.SaveTrainingRecords();
    GetDataCenter()->SetTrainingRecords(nullptr, nullptr);
    GetAppInfo()->SetProgramDir(before);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("交易记录文件无法读取"), std::string::npos) << asked[0];
    // 取消 would give nothing up: the question does not say it would.
    EXPECT_NE(asked[0].find("点“取消”则先退出，暂存的训练和交易在下次启动时并入"), std::string::npos) << asked[0];
    EXPECT_EQ(asked[0].find("放弃"), std::string::npos) << asked[0];
    CTotalTrainingRecord disk(path);
    ASSERT_TRUE(disk.Load());
    ASSERT_EQ(disk.records.size(), 2u);
    EXPECT_EQ(disk.records[0]->name, "招商银行");
    EXPECT_EQ(disk.records[1]->name, "浦发银行");
    ASSERT_EQ(disk.records[1]->trades.size(), 1u);
    EXPECT_EQ(disk.records[1]->trades[0].comment, "run");
}

// The exit's saves of the user's own files that fail (a read-only disk) are named in one
// question with the reason; "重试" writes them once the disk takes them, "取消" leaves. So is
// the settings file when a save of a setting failed during the run: that setting was lost
// without a word.
TEST(AppStartup, ExitSavesThatFailAreNamedAndTriedAgain) {
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "retry" : "cancel");
        ScratchDir home(ScratchDir::Enter);  // the settings file is the current directory's
        WriteFile(home.Path() / "appconfig.xml", "<config><system/></config>");
        ASSERT_TRUE(LoadConfig());
        const std::string before = GetAppInfo()->GetProgramDir();
        GetAppInfo()->SetProgramDir(home.Path().string() + "/");
        CHostInfo hosts;
        CDefaultAppServices services(hosts);
        static bool s_readOnly;
        s_readOnly = true;
        atomic_file_testing::SetWriteFailureHook([](const std::string&) { return s_readOnly ? EROFS : 0; });
        std::vector<std::string> asked;
        services.SetExitRetry([&](const std::string& message) {
            asked.push_back(message);
            s_readOnly = false;
            return retry;
        });
        // A setting changed during the run whose save failed then.
        SetConfigString("system", "host", "username", "trader", true);
        services.WriteIndicators();
        services.SaveHostInfo();
        services.SaveFreqPeriods();
        services.RetryFailedSaves();
        atomic_file_testing::SetWriteFailureHook(nullptr);
        GetAppInfo()->SetProgramDir(before);
        ResetConfig();
        ASSERT_EQ(asked.size(), 1u) << "all files in one question, asked once";
        for (const char* name : {"Sys.xml", "HostInfo.xml", "appconfig.xml"})
            EXPECT_NE(asked[0].find((home.Path() / name).string()), std::string::npos) << asked[0];
        for (const char* name : {"Sys.xml", "HostInfo.xml"})
            EXPECT_EQ(fs::exists(home.Path() / name), retry) << name;
        const std::string settings = ReadText(home.Path() / "appconfig.xml");
        EXPECT_EQ(settings.find("trader") != std::string::npos, retry) << settings;
        for (const char* what : {"指标公式", "设置", "所在磁盘只能读取", "点“取消”则放弃这些改动并退出"})
            EXPECT_NE(asked[0].find(what), std::string::npos) << asked[0];
    }
}

// A security's indicator parameters changed over a parameter file that could not be read
// (held) wait for it: the exit's question names the file and why, and its 重试, once the
// disk answers, writes the change beside the user's own; 取消 leaves the file as it was.
// (The change was dropped at the end with a log line, and the exit asked nothing.)
TEST(AppStartup, AHeldParameterFilesChangeIsAskedAboutAtExitAndWrittenByItsRetry) {
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "retry" : "cancel");
        ScratchDir home(ScratchDir::Enter);
        struct Restore {
            ~Restore() {
                SecurityIndParam::s_strProgramDir.clear();
                atomic_file_testing::SetReadFailureHook(nullptr);
            }
        } restore;
        SecurityIndParam::s_strProgramDir = home.Path().string() + "/";
        const CIndSecuCode code(1, "600000");
        SecurityIndParam set(code);
        const std::string path = set.ParamFilePath();
        const std::string mine =
            "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<IndPar>"
            "<Parv version=\"0\" Class=\"0\" Ind=\"MA\" Param=\"M1\" DataType=\"4\" pe=\"1\" fParam=\"7\"/></IndPar>\n";
        WriteFile(path, mine);
        static ino_t s_held;
        s_held = InodeOf(path);
        atomic_file_testing::SetReadFailureHook([](const std::string& p) { return InodeOf(p) == s_held ? EACCES : 0; });
        set.AcquireParams();
        CParamValue m2;
        m2.m_strInd = "MA";
        m2.m_strParam = "M2";
        m2.m_fParam = 9;
        set.SetParamValue(m2);
        set.ReleaseParams();
        CHostInfo hosts;
        CDefaultAppServices services(hosts);
        std::vector<std::string> asked;
        services.SetExitRetry([&](const std::string& message) {
            asked.push_back(message);
            atomic_file_testing::SetReadFailureHook(nullptr);  // the disk answers again
            return retry;
        });
        services.RetryFailedSaves();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find("指标参数：" + path + "\n原因：未能读取（" + FileErrorReason(EACCES, FileAccess::Read)),
                  std::string::npos)
            << asked[0];
        const std::string now = ReadFile(path);
        EXPECT_EQ(now.find("\"M2\"") != std::string::npos, retry) << now;
        EXPECT_NE(now.find("\"M1\""), std::string::npos) << now;
        if (!retry) {
            EXPECT_EQ(now, mine);
        }
        EXPECT_EQ(SecurityIndParam::WaitingFiles().empty(), retry);
        // (a set given up on keeps its change until it ends, when it is tried once more)
        if (!retry) set.m_bParamsChanged = 0;
    }
}

// Every connect asks for the account first; cancelling the login dialog leaves the program:
// the main window goes and the exit steps run.
// Watches for the login dialog with posted tasks and answers it once it shows. What the
// tasks use outlives the test's frame; they stop with the watch.
class LoginDialogWatch {
public:
    explicit LoginDialogWatch(std::function<void(CDlgLogin&)> answer) : m_state(std::make_shared<State>()) {
        m_state->answer = std::move(answer);
    }
    ~LoginDialogWatch() { Stop(); }
    LoginDialogWatch(const LoginDialogWatch&) = delete;
    LoginDialogWatch& operator=(const LoginDialogWatch&) = delete;
    void Start() { Poll(m_state); }
    void Stop() { m_state->stop = true; }
    bool Shown() const { return m_state->shown; }

private:
    struct State {
        bool shown = false, stop = false;
        std::function<void(CDlgLogin&)> answer;
    };
    static void Poll(std::shared_ptr<State> state) {
        platform::PostTask([state] {
            if (state->stop) return;
            auto* dlg = dynamic_cast<CDlgLogin*>(CWnd::GetActiveWindow());
            if (dlg && dlg->m_pUserEdit) {
                state->shown = true;
                state->answer(*dlg);
                return;
            }
            Poll(state);
        });
    }
    std::shared_ptr<State> m_state;
};

TEST(AppStartup, CancellingTheLoginDialogClosesTheProgram) {
    RunningApp t;
    t.app.m_options.loginAuto = false;
    ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_RESOURCES) + "/DlgConfig.xml"));
    LoginDialogWatch watch([](CDlgLogin& dlg) { dlg.SendMessage(WM_COMMAND, IDCANCEL, 0); });
    StartAppNetwork({});  // the flow asks for the account only when there is a link to log in on
    ASSERT_TRUE(t.app.InitInstance());
    const HWND main = t.Frame()->m_hWnd;
    watch.Start();
    const bool closed = platform::PumpUntil([&] { return CWnd::FromHandle(main) == nullptr; }, 10000);
    watch.Stop();
    t.app.Run();  // the main loop ends on the quit the closing window asked for
    StopAppNetwork();
    EXPECT_TRUE(watch.Shown());
    EXPECT_TRUE(closed);
}

// A close posted while the login dialog is up (as the signal watcher posts one on SIGTERM)
// ends the dialog first: the frame is destroyed only once the dialog's DoModal, which runs
// inside a handler of the frame, has returned.
namespace {
bool g_loginDialogRunning = false;
}  // namespace

TEST(AppStartup, AClosePostedWhileTheLoginDialogIsUpEndsTheDialogFirst) {
    RunningApp t;
    t.app.m_options.loginAuto = false;
    ASSERT_TRUE(GetDlgFactory()->LoadDlgConfigFile(std::string(TARROW_RESOURCES) + "/DlgConfig.xml"));
    HWND main = nullptr;
    LoginDialogWatch watch([&main](CDlgLogin&) { ::PostMessage(main, WM_CLOSE, 0, 0); });
    StartAppNetwork({});
    ASSERT_TRUE(t.app.InitInstance());
    CMainFrame* frame = t.Frame();
    main = frame->m_hWnd;
    // What the dialog answered, and whether the frame went while it still ran.
    struct Outcome {
        bool destroyedUnderTheDialog = false, destroyed = false;
        int result = 0;
    };
    auto outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(frame->m_runLoginDialog);
    frame->m_runLoginDialog = [inner = frame->m_runLoginDialog, outcome] {
        g_loginDialogRunning = true;
        const int result = inner();
        g_loginDialogRunning = false;
        outcome->result = result;
        return result;
    };
    frame->SubclassWindowProc([outcome](UINT msg, WPARAM wp, LPARAM lp, const CWnd::WndProcPrevious& previous) {
        if (msg == WM_DESTROY) {
            outcome->destroyed = true;
            outcome->destroyedUnderTheDialog = g_loginDialogRunning;
        }
        return previous(msg, wp, lp);
    });
    watch.Start();
    const bool closed = platform::PumpUntil([&] { return CWnd::FromHandle(main) == nullptr; }, 10000);
    watch.Stop();
    t.app.Run();
    StopAppNetwork();
    EXPECT_TRUE(watch.Shown());
    EXPECT_TRUE(closed);
    EXPECT_TRUE(outcome->destroyed);
    EXPECT_FALSE(outcome->destroyedUnderTheDialog);
    EXPECT_EQ(outcome->result, IDCANCEL);
    g_loginDialogRunning = false;
}

TEST(AppStartup, SecondInstanceRaisesTheFirstAndExits) {
    auto first = std::make_unique<RunningApp>();
    ASSERT_TRUE(first->app.InitInstance());
    CMainFrame* frame = first->Frame();
    frame->ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(frame->IsIconic());
    const size_t calls = first->services.calls.size();
    {
        CSingleInstance second;
        EXPECT_FALSE(first->app.AcquireInstanceLock(second, [] {}));
        EXPECT_TRUE(second.ReachedHolder());
    }
    EXPECT_TRUE(platform::PumpUntil([&] { return !frame->IsIconic(); }, 5000));
    // Nothing of the first was started again.
    EXPECT_EQ(first->services.calls.size(), calls);
    first.reset();
}

TEST(AppStartup, ASecondApplicationObjectStopsBeforeStarting) {
    ScratchDir lockHolderHome;
    CSingleInstance holder;
    const std::string name = "_Tarrow_test_second_" + std::to_string(::getpid());
    ASSERT_TRUE(holder.Acquire(platform::GetProgramDir(), name,
                               platform::HomeInstanceName(name, platform::GetProgramDir()), [] {}));
    CRecordingServices rec(lockHolderHome.Path().string());
    C_Tarrow_App app;
    app.SetServices(&rec);
    app.m_strInstanceName = name;
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(app.m_bSecondInstance);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    if (holder.HeldPath().rfind(platform::GetProgramDir(), 0) != 0) fs::remove(holder.HeldPath());
}

// Each home has its own running copy: the lock's name follows the home's real path, so two
// homes never meet and two spellings of one home do.
TEST(AppStartup, TheRunningCopyLockBelongsToAHome) {
    ScratchDir a, b;
    const std::string name = "_Tarrow_test_homes_" + std::to_string(::getpid());
    fs::create_symlink(a.Path(), b.Path() / "link-to-a");
    const std::string lockA = platform::HomeInstanceName(name, a.Path().string());
    EXPECT_EQ(platform::HomeInstanceName(name, a.Path().string() + "/"), lockA);
    EXPECT_EQ(platform::HomeInstanceName(name, a.Path().string() + "/./"), lockA);
    EXPECT_EQ(platform::HomeInstanceName(name, (b.Path() / "link-to-a").string()), lockA);
    EXPECT_NE(platform::HomeInstanceName(name, b.Path().string()), lockA);
    EXPECT_EQ(lockA.rfind(name + "-", 0), 0u);

    // The lock file lives in the home; the digest names the runtime folder's lock of a home
    // that cannot hold one.
    auto take = [&](CSingleInstance& lock, const fs::path& home) {
        return lock.Acquire(home.string(), name, platform::HomeInstanceName(name, home.string()), [] {});
    };
    CSingleInstance inA, inB, againInA;
    ASSERT_TRUE(take(inA, a.Path()));
    EXPECT_EQ(inA.HeldPath(), a.Path().string() + "/" + name + ".lock");
    EXPECT_TRUE(take(inB, b.Path())) << "another home runs side by side";
    EXPECT_FALSE(take(againInA, b.Path() / "link-to-a")) << "the same home reached through a link hands over";
    EXPECT_TRUE(againInA.ReachedHolder());

    // A home where no lock file can be made falls back to the runtime folder's lock.
    CSingleInstance nowhere, nowhereAgain;
    const fs::path missing = a.Path() / "no" / "such" / "home";
    EXPECT_TRUE(take(nowhere, missing));
    EXPECT_EQ(nowhere.HeldPath(), CSingleInstance::LockPath(platform::HomeInstanceName(name, missing.string())));
    EXPECT_FALSE(take(nowhereAgain, missing));
    fs::remove(nowhere.HeldPath());
}

// A run of the whole program leaves the process as it found it: the window classes it
// registers for layouts and the drawing tools it installs go with it, so a layout built
// afterwards in the same process makes the windows it made before the run.
TEST(AppStartup, ARunLeavesTheWindowFactoryAsItFoundIt) {
    EnsureElementEnvironment();
    RegisterRecordingElement();
    const std::vector<std::string> types = {"CKlineChartWnd", "CReportWnd", "TrainingReportWnd",
                                            "TrainingKlineWnd", "MultiTrainingKlineWnd", "RecordingElement"};
    std::vector<bool> before;
    for (const std::string& t : types) before.push_back(IsElementTypeRegistered(t));
    EXPECT_TRUE(IsElementTypeRegistered("RecordingElement"));
    {
        RunningApp t;
        ASSERT_TRUE(t.app.InitInstance());
        EXPECT_TRUE(IsElementTypeRegistered("CKlineChartWnd"));
        EXPECT_TRUE(IsElementTypeRegistered("TrainingKlineWnd"));
    }
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(IsElementTypeRegistered(types[i]), before[i]) << types[i];
    // What the layout files of the tests then see: the chart type without its class.
    std::unique_ptr<CElementWnd> chart = CreateElementByType("CKlineChartWnd");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->GetTypeName(), "CKlineChartWnd");
    if (!before[0]) { EXPECT_EQ(dynamic_cast<CKlineChartWnd*>(chart.get()), nullptr); }
}

// The document template's menus show the icons of tool bar 179 beside cut, copy and paste.
TEST(AppStartup, TheTemplatesMenusGetTheEditToolBarsIcons) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    EXPECT_TRUE(t.app.m_bTemplateToolBar);
    int w = 0, h = 0;
    std::vector<UINT> ids;
    ASSERT_TRUE(platform::LoadToolBarResource(C_Tarrow_App::kTemplateToolBarId, w, h, ids));
    // Cut, copy and paste: the commands of the view's edit menu.
    EXPECT_EQ(ids, (std::vector<UINT>{57635, 57634, 57637}));
    for (UINT id : ids) EXPECT_GE(CSkinMenu::SharedIcons()->MatchIcon(id), 0) << id;
    EXPECT_EQ(CSkinMenu::SharedIcons()->GetIconSize(), CSize(w, h));
}

TEST(AppLayouts, OpeningAnOpenKeyReusesItsFrame) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    C_Tarrow_View* trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"));
    ASSERT_NE(trend, nullptr);
    EXPECT_EQ(t.app.FindViewByTitle("分析走势"), trend);
    const size_t docs = t.app.GetDocTemplate()->GetDocuments().size();
    EXPECT_EQ(docs, 2u);
    C_Tarrow_View* training = t.app.OpenLayoutFrame(t.Layout("training.xlay"));
    EXPECT_EQ(training, t.app.FindViewByTitle("特训场"));
    EXPECT_EQ(t.Frame()->GetActiveFrame()->GetActiveView(), training);
    // Open again: the same frame comes forward with its layout reloaded.
    const CIndSecuCode code(1, "600000");
    EXPECT_EQ(t.app.OpenLayoutFrame(t.Layout("trend.xlay"), 1, &code), trend);
    EXPECT_EQ(t.app.GetDocTemplate()->GetDocuments().size(), docs);
    EXPECT_EQ(t.Frame()->GetActiveFrame()->GetActiveView(), trend);
    EXPECT_EQ(trend->GetRoot()->FirstLeaf()->m_pWnd->m_code.m_strCode, "600000");
    // Keys differ by letter case: another frame.
    fs::copy_file(t.Layout("trend.xlay"), t.Layout("Trend.xlay"));
    C_Tarrow_View* other = t.app.OpenLayoutFrame(t.Layout("Trend.xlay"));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, trend);
    EXPECT_EQ(t.app.GetDocTemplate()->GetDocuments().size(), docs + 1);
}

TEST(AppLayouts, AChosenSecurityOpensTheTrendWorkspaceWithIt) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    auto security = std::make_unique<CSecurity>();
    security->SetCode(CIndSecuCode(1, "600519"));
    ASSERT_GE(GetDataCenter()->AddSecurity(security), 0);
    C_Tarrow_View* training = t.app.FindViewByTitle("特训场");
    ASSERT_NE(training, nullptr);
    training->OnViewNotify(3, "0001999999");  // not a known security: nothing opens
    EXPECT_EQ(t.app.FindViewByTitle("分析走势"), nullptr);
    training->OnViewNotify(3, "0001600519");
    C_Tarrow_View* trend = t.app.FindViewByTitle("分析走势");
    ASSERT_NE(trend, nullptr);
    EXPECT_EQ(t.Frame()->GetActiveFrame()->GetActiveView(), trend);
    CElementWnd* chart = trend->GetRoot()->FirstLeaf()->m_pWnd;
    EXPECT_EQ(chart->m_code.m_nMarket, 1);
    EXPECT_EQ(chart->m_code.m_strCode, "600519");
}

TEST(AppLayouts, TypingPinyinInitialsIntoTheStatusBarOpensTheTrendWorkspace) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    auto security = std::make_unique<CSecurity>();
    security->SetCode(CIndSecuCode(2, "000001"));
    security->SetName("平安银行");
    security->SetAbbreviations({"PAYH"});
    ASSERT_GE(GetDataCenter()->AddSecurity(security), 0);
    InputCodeWnd& input = t.Frame()->GetCodeInput();
    ASSERT_NE(input.m_hWnd, nullptr);
    EXPECT_EQ(t.Frame()->GetStatusBar().GetCodeInput(), &input);
    // Typed over a pane, the letters reach the input through the frame.
    ASSERT_TRUE(t.Frame()->m_onCodeChar);
    for (char c : std::string("payh")) t.Frame()->m_onCodeChar(UINT(c));
    platform::ProcessPendingEvents();
    EXPECT_EQ(input.GetEditText(), "PAYH");
    ASSERT_TRUE(platform::PumpUntil([&] { return input.m_list.m_results.size() == 1; }, 3000));
    input.OnListKey(VK_RETURN);
    ASSERT_TRUE(platform::PumpUntil([&] { return t.app.FindViewByTitle("分析走势") != nullptr; }, 5000));
    EXPECT_EQ(t.Frame()->m_nCandidateKind, 3);
    EXPECT_EQ(t.Frame()->m_strCandidate, "0002000001");
    CElementWnd* chart = t.app.FindViewByTitle("分析走势")->GetRoot()->FirstLeaf()->m_pWnd;
    EXPECT_EQ(chart->m_code.m_strCode, "000001");
}

// Drags the cutter of the root split 100 pixels to the left, as the mouse would (the quote
// list on the right has no room to give at the test screen's width).
void DragRootCutter(C_Tarrow_View* view) {
    CLayoutCutter* cutter = view->GetRoot()->m_pCutter;
    ASSERT_NE(cutter, nullptr);
    CRect rc;
    cutter->GetClientRect(&rc);
    const int y = rc.Height() / 4;  // off the arrow buttons
    cutter->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, y));
    cutter->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-98, y));
    cutter->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(-98, y));
}

TEST(AppLayouts, ChangedLayoutsAreSavedWhenTheirFrameCloses) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    C_Tarrow_View* trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"));
    ASSERT_NE(trend, nullptr);
    const std::string before = ReadText(t.Layout("trend.xlay"));
    const int firstWidth = trend->GetRoot()->m_pFirst->m_rect.Width();
    DragRootCutter(trend);
    EXPECT_EQ(trend->GetRoot()->m_pFirst->m_rect.Width(), firstWidth - 100);
    EXPECT_EQ(trend->IsLayoutModified(), 1);
    trend->GetParentFrame()->SendMessage(WM_CLOSE);
    Pump();
    EXPECT_EQ(t.app.FindViewByTitle("分析走势"), nullptr);
    const std::string after = ReadText(t.Layout("trend.xlay"));
    EXPECT_NE(after, before);
    EXPECT_NE(after.find("LeftSize=\"" + std::to_string(firstWidth - 100) + "\""), std::string::npos)
        << after;
}

// The indicators of a trend chart's panes, top to bottom.
std::vector<std::string> PaneIndicators(CKlineChartWnd& chart) {
    std::vector<std::string> names;
    if (auto overlay = chart.GetChartOverlayPtr())
        for (const auto& pane : overlay->m_aPanes) names.push_back(pane->Prop().m_strIndicatorName);
    return names;
}

CKlineChartWnd* TrendChart(C_Tarrow_View* view) {
    return view ? dynamic_cast<CKlineChartWnd*>(view->GetRoot()->FirstLeaf()->m_pWnd) : nullptr;
}

TEST(AppLayouts, WhatTheUserAddsToAChartOutlivesAnotherSecurityPeriodAndReload) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    // The program's indicator catalogue, as start-up reads it.
    GetYBIndClass()->Read(std::string(TARROW_RESOURCES) + "/Sys.xml");
    CYBIndClass::SetUp();
    if (GetDataCenter()->GetDefaultIndicatorNames().GetSize() == 0) GetDataCenter()->AddDefaultIndicatorNames();
    for (const char* code : {"600519", "600000"}) {
        auto security = std::make_unique<CSecurity>();
        security->SetCode(CIndSecuCode(1, code));
        GetDataCenter()->AddSecurity(security);
    }
    const CIndSecuCode first(1, "600000");
    C_Tarrow_View* trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"), 1, &first);
    CKlineChartWnd* chart = TrendChart(trend);
    ASSERT_NE(chart, nullptr);
    const std::vector<std::string> bar = BarIndicatorNames();
    const auto kdj = std::find(bar.begin(), bar.end(), "KDJ");
    ASSERT_NE(kdj, bar.end());
    // KDJ from the indicator bar, the drawing-tool bar opened.
    const size_t before = PaneIndicators(*chart).size();
    chart->SendMessage(WM_COMMAND, chart::kCmdIndicatorFirst + int(kdj - bar.begin()), 0);
    chart->SendMessage(WM_COMMAND, chart::kCmdDrawLine, 0);
    ASSERT_EQ(PaneIndicators(*chart).size(), before + 1);
    ASSERT_EQ(PaneIndicators(*chart).back(), "KDJ");
    EXPECT_EQ(trend->IsLayoutModified(), 1);
    // Another security chosen in the workspace reloads its layout; then 60 minutes.
    trend->OnViewNotify(3, "0001600519");
    chart = TrendChart(t.app.FindViewByTitle("分析走势"));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->m_code.m_strCode, "600519");
    chart->SendMessage(WM_COMMAND, PeriodToCommandId(DATATYPE_MINUTE, 60), 0);
    EXPECT_EQ(chart->GetDataLayer()->GetPeriod(), 60);
    EXPECT_EQ(PaneIndicators(*chart).back(), "KDJ");
    EXPECT_EQ(chart->m_bDrawLineMode, 1);
    CRect tools;
    chart->m_drawToolBar.GetWindowRect(&tools);
    EXPECT_GT(tools.Height(), 0) << "the drawing-tool bar stays shown";
    const std::vector<std::string> shown = PaneIndicators(*chart);
    // Closed and opened again from its file: the same panes, period and bars.
    t.app.FindViewByTitle("分析走势")->GetParentFrame()->SendMessage(WM_CLOSE);
    Pump();
    ASSERT_EQ(t.app.FindViewByTitle("分析走势"), nullptr);
    EXPECT_NE(ReadText(t.Layout("trend.xlay")).find("KDJ"), std::string::npos);
    chart = TrendChart(t.app.OpenLayoutFrame(t.Layout("trend.xlay")));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(PaneIndicators(*chart), shown);
    EXPECT_EQ(chart->GetDataLayer()->GetDataType(), DATATYPE_MINUTE);
    EXPECT_EQ(chart->GetDataLayer()->GetPeriod(), 60);
    EXPECT_EQ(chart->m_bDrawLineMode, 1);
    // Taken off again through the bar: gone after the next security too.
    chart->SendMessage(chart::kMsgButtonReleased, chart::kCmdIndicatorFirst + int(kdj - bar.begin()), 0);
    EXPECT_EQ(PaneIndicators(*chart).size(), shown.size() - 1);
    t.app.FindViewByTitle("分析走势")->OnViewNotify(3, "0001600000");
    chart = TrendChart(t.app.FindViewByTitle("分析走势"));
    ASSERT_NE(chart, nullptr);
    const std::vector<std::string> after = PaneIndicators(*chart);
    EXPECT_EQ(std::count(after.begin(), after.end(), "KDJ"), 0);
}

// The quote list of the trend workspace (its second pane).
CReportWnd* TrendQuoteList(C_Tarrow_View* view) {
    if (!view || !view->GetRoot()) return nullptr;
    for (CLayoutManager* leaf = view->GetRoot()->FirstLeaf(); leaf;
         leaf = CLayoutManager::NextLeaf(leaf, view->GetRoot()))
        if (auto* list = dynamic_cast<CReportWnd*>(leaf->m_pWnd)) return list;
    return nullptr;
}

// The quote list shows the securities of the table, takes the table again when the main
// frame hears that the security list is ready, and opens the chart of the row chosen with
// Enter or a double-click, as the code input would.
TEST(AppLayouts, TheQuoteListFollowsTheTableAndOpensTheChartOfItsRow) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    // Codes no other test of the program uses, so that the count follows this test alone.
    auto add = [](int from, int to) {
        for (int i = from; i < to; ++i) {
            auto security = std::make_unique<CSecurity>();
            security->SetCode(CIndSecuCode(2, std::to_string(300700 + i)));
            security->SetName("股票" + std::to_string(i));
            ASSERT_GE(GetDataCenter()->AddSecurity(security), 0);
        }
    };
    const int before = int(GetDataCenter()->GetSecurityCount());
    add(0, 3);
    const CIndSecuCode first(2, "300700");
    C_Tarrow_View* trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"), 1, &first);
    CReportWnd* list = TrendQuoteList(trend);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->m_grid.m_nRowCount, before + 3);
    EXPECT_EQ(list->GetSelectedSecurity()->GetCode(), first);
    // The download brings the rest of the table: the frame is told, the list follows.
    add(3, 40);
    t.Frame()->PostMessage(UM_CODE_LIST_READY, 0, 0);
    ASSERT_TRUE(platform::PumpUntil([&] { return list->m_grid.m_nRowCount == before + 40; }, 3000));
    ASSERT_GE(list->m_grid.m_rows.size(), 5u);
    auto rowPoint = [&](int i) {
        const GridLine& row = *list->m_grid.m_rows[size_t(i)];
        return CPoint((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    };
    auto codeOfRow = [&](int i) { return list->m_securities[size_t(list->m_grid.m_nTopRow + i)]->GetCode(); };
    auto chartShows = [&](const CIndSecuCode& code) {
        CKlineChartWnd* chart = TrendChart(t.app.FindViewByTitle("分析走势"));
        return chart && chart->m_code == code;
    };
    // A click on the third visible row, then Enter on the workspace.
    const CIndSecuCode third = codeOfRow(2);
    ASSERT_FALSE(chartShows(third));
    CPoint pt = rowPoint(2);
    platform::InjectMouse(list, WM_LBUTTONDOWN, pt.x, pt.y);
    platform::InjectMouse(list, WM_LBUTTONUP, pt.x, pt.y);
    ASSERT_EQ(list->GetSelectedSecurity()->GetCode(), third);
    platform::InjectKey(VK_RETURN, "", 0, false, trend);
    ASSERT_TRUE(platform::PumpUntil([&] { return chartShows(third); }, 3000));
    EXPECT_EQ(t.Frame()->m_nCandidateKind, 3);
    EXPECT_EQ(t.Frame()->m_strCandidate, MakeSecurityKey(third));
    // The workspace was reloaded with the security: its list selects that row.
    list = TrendQuoteList(t.app.FindViewByTitle("分析走势"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSelectedSecurity()->GetCode(), third);
    // A double-click on another row.
    const CIndSecuCode fifth = codeOfRow(4);
    pt = rowPoint(4);
    for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        platform::InjectMouse(list, msg, pt.x, pt.y);
    ASSERT_TRUE(platform::PumpUntil([&] { return chartShows(fifth); }, 3000)) << fifth.m_strCode;
}

// `count` Shenzhen stocks with codes from `first` on, known to the data centre.
void AddStocks(int first, int count) {
    for (int i = 0; i < count; ++i) {
        auto security = std::make_unique<CSecurity>();
        security->SetCode(CIndSecuCode(2, std::to_string(first + i)));
        ASSERT_GE(GetDataCenter()->AddSecurity(security), 0);
    }
}

// PgDn and PgUp over the analysis chart step through the quote list's securities in the
// list's order, round from the last to the first; the list's selection follows the chart.
TEST(AppLayouts, PageKeysStepTheAnalysisChartThroughTheQuoteList) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    ASSERT_NO_FATAL_FAILURE(AddStocks(300800, 3));
    const CIndSecuCode first(2, "300800");
    C_Tarrow_View* trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"), 1, &first);
    CKlineChartWnd* chart = TrendChart(trend);
    CReportWnd* list = TrendQuoteList(trend);
    ASSERT_TRUE(chart && list);
    ASSERT_EQ(trend->GetActiveElement(), chart);
    const std::vector<CSecurity*> rows = list->m_securities;
    ASSERT_GE(rows.size(), 3u);
    auto at = [&](size_t i) { return rows[i % rows.size()]->GetCode(); };
    auto press = [&](UINT vk) {
        platform::InjectKey(vk, "", 0, false, trend);
        platform::ProcessPendingEvents();
    };
    size_t row = size_t(std::find(rows.begin(), rows.end(), GetDataCenter()->FindSecurity(first)) - rows.begin());
    ASSERT_LT(row, rows.size());
    for (int step = 0; step < 3; ++step) {
        press(VK_NEXT);
        row = (row + 1) % rows.size();
        ASSERT_EQ(chart->GetDataLayer()->GetCode(), at(row)) << step;
        EXPECT_EQ(list->GetSelectedSecurity(), rows[row]) << step;
    }
    // From the last row PgDn goes round to the first, and PgUp back to the last.
    while (row != rows.size() - 1) {
        press(VK_NEXT);
        row = (row + 1) % rows.size();
    }
    ASSERT_EQ(chart->GetDataLayer()->GetCode(), at(rows.size() - 1));
    press(VK_NEXT);
    EXPECT_EQ(chart->GetDataLayer()->GetCode(), at(0));
    EXPECT_EQ(list->GetSelectedSecurity(), rows[0]);
    EXPECT_EQ(list->m_grid.m_nTopRow, 0);  // the row is in sight
    press(VK_PRIOR);
    EXPECT_EQ(chart->GetDataLayer()->GetCode(), at(rows.size() - 1));
    EXPECT_EQ(list->GetSelectedSecurity(), rows.back());
    EXPECT_EQ(trend->IsLayoutModified(), 1);  // the workspace keeps the security it shows
}

// The security PgDn steps the analysis chart to is the workspace's: written with the layout
// without the workspace closing, and the workspace opened again from its file shows it in
// the chart and selects it in the quote list.
TEST(AppLayouts, TheSecurityPageKeysStepToIsTheWorkspacesWhenItComesBack) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    ASSERT_NO_FATAL_FAILURE(AddStocks(300900, 3));
    const CIndSecuCode first(2, "300900");
    C_Tarrow_View* trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"), 1, &first);
    ASSERT_TRUE(TrendChart(trend) && TrendQuoteList(trend));
    trend->m_nAutoSaveDelayMs = 1;
    platform::InjectKey(VK_NEXT, "", 0, false, trend);
    Pump();
    const CIndSecuCode next = TrendChart(trend)->GetDataLayer()->GetCode();
    ASSERT_NE(next, first);
    ASSERT_TRUE(platform::PumpUntil([&] { return trend->IsLayoutModified() == 0; }, 5000));
    EXPECT_EQ(trend->GetRoot()->m_code, next);
    const std::string left = ReadText(t.Layout("trend.xlay"));
    EXPECT_NE(left.find("NameCode=\"" + next.m_strCode + "\""), std::string::npos) << left;

    // What a kill leaves is what the next start opens.
    trend->m_bLayoutModified = 0;
    trend->GetParentFrame()->SendMessage(WM_CLOSE);
    Pump();
    ASSERT_EQ(ReadText(t.Layout("trend.xlay")), left);
    trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"));
    Pump();
    ASSERT_TRUE(TrendChart(trend) && TrendQuoteList(trend));
    EXPECT_EQ(TrendChart(trend)->m_code, next);
    ASSERT_NE(TrendQuoteList(trend)->GetSelectedSecurity(), nullptr);
    EXPECT_EQ(TrendQuoteList(trend)->GetSelectedSecurity()->GetCode(), next);
}

// Once the quote list has been clicked, the paging keys the window system hands over reach
// it (not the chart beside it): they page the list's selection and rows, and the chart keeps
// its security.
TEST(AppLayouts, PageKeysPageTheQuoteListOnceItIsClicked) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    for (int i = 0; i < 120; ++i) {
        auto security = std::make_unique<CSecurity>();
        security->SetCode(CIndSecuCode(2, std::to_string(300500 + i)));
        ASSERT_GE(GetDataCenter()->AddSecurity(security), 0);
    }
    const CIndSecuCode shown(2, "300500");
    C_Tarrow_View* trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"), 1, &shown);
    CKlineChartWnd* chart = TrendChart(trend);
    CReportWnd* list = TrendQuoteList(trend);
    ASSERT_TRUE(chart && list);
    platform::ProcessPendingEvents();
    ASSERT_FALSE(list->m_grid.m_rows.empty());
    const GridLine& first = *list->m_grid.m_rows[0];
    const int x = (first.left + first.right) / 2, y = (first.top + first.bottom) / 2;
    platform::InjectMouse(list, WM_LBUTTONDOWN, x, y);
    platform::InjectMouse(list, WM_LBUTTONUP, x, y);
    ASSERT_EQ(trend->GetActiveElement(), list);
    const int top = list->m_grid.m_nTopRow, page = list->m_grid.m_nPageRows;
    const int rows = list->m_grid.m_nRowCount, maxTop = list->m_grid.m_nMaxTopRow;
    ASSERT_EQ(list->m_grid.m_nSelectedRow, top);
    ASSERT_GT(maxTop, top + page) << "room for a whole page down";
    struct Step {
        UINT key;
        int selected, top;
    } steps[] = {
        {VK_NEXT, top + page, top + page},
        {VK_END, rows - 1, maxTop},
        {VK_PRIOR, rows - 1 - page, maxTop - page},
        {VK_HOME, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "key " << s.key);
        ASSERT_TRUE(platform::InjectSystemKey(s.key));
        ASSERT_TRUE(platform::PumpUntil([&] { return list->m_grid.m_nSelectedRow == s.selected; }, 3000));
        EXPECT_EQ(list->m_grid.m_nTopRow, s.top);
    }
    EXPECT_EQ(chart->GetDataLayer()->GetCode(), shown) << "the chart did not step";
}

// The period codes typed over the chart as the user types them, on the main keyboard and
// on the keypad: each reaches the code input whole, and Enter sets the chart's period. The
// chart's security is a record of its own: the table starts empty, as at a first start
// without "code.dat" (earlier cases in the process leave theirs in it).
TEST(AppLayouts, PeriodCodesTypedOverTheChartSetItsPeriod) {
    ResetDataCenter();
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    auto security = std::make_unique<CSecurity>();
    security->SetCode(CIndSecuCode(2, "300900"));
    ASSERT_GE(GetDataCenter()->AddSecurity(security), 0);
    const CIndSecuCode code(2, "300900");
    C_Tarrow_View* trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"), 1, &code);
    CKlineChartWnd* chart = TrendChart(trend);
    ASSERT_NE(chart, nullptr);
    InputCodeWnd& input = t.Frame()->GetCodeInput();
    // "9/" opens the n-minute bars of the configured count, as the period menu's entry does.
    const int16_t minutes = GetCommonVar()->m_nMinuteCount;
    struct Case {
        const char* name;
        std::vector<std::pair<UINT, const char*>> keys;
        const char* typed;
        int16_t type, period;
    } cases[] = {
        {"9. on the main keyboard", {{'9', "9"}, {VK_OEM_PERIOD, "."}}, "9.", 3, 1},
        {"9/ on the main keyboard", {{'9', "9"}, {VK_OEM_2, "/"}}, "9/", 3, minutes},
        {"92 on the main keyboard", {{'9', "9"}, {'2', "2"}}, "92", 4, 2},
        {"9. on the keypad", {{VK_NUMPAD0 + 9, "9"}, {VK_DECIMAL, "."}}, "9.", 3, 1},
        {"9/ on the keypad", {{VK_NUMPAD0 + 9, "9"}, {VK_DIVIDE, "/"}}, "9/", 3, minutes},
        {"96 on the keypad", {{VK_NUMPAD0 + 9, "9"}, {VK_NUMPAD0 + 6, "6"}}, "96", 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chart->SetPeriod(4, 1);
        trend->SetFocus();
        for (const auto& [vk, text] : c.keys) platform::InjectKey(vk, text, 0, false, trend);
        platform::ProcessPendingEvents();
        EXPECT_EQ(input.GetEditText(), c.typed);
        platform::InjectKey(VK_RETURN, "\r", 0, false, trend);
        auto layer = chart->GetDataLayer();
        EXPECT_TRUE(platform::PumpUntil(
            [&] { return layer->GetDataType() == c.type && layer->GetPeriod() == c.period; }, 3000))
            << layer->GetDataType() << " " << layer->GetPeriod();
    }
}

// Chinese text an input method commits over the chart reaches the code input, which lists
// the security of that name; Enter opens it.
TEST(AppLayouts, ANameCommittedByAnInputMethodOverTheChartOpensItsSecurity) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    for (const auto& [code, name] : {std::pair{"300910", "码中甲"}, std::pair{"300911", "码中乙"}}) {
        auto security = std::make_unique<CSecurity>();
        security->SetCode(CIndSecuCode(2, code));
        security->SetName(name);
        ASSERT_GE(GetDataCenter()->AddSecurity(security), 0);
    }
    const CIndSecuCode first(2, "300910");
    C_Tarrow_View* trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"), 1, &first);
    ASSERT_NE(TrendChart(trend), nullptr);
    trend->SetFocus();
    platform::InjectInputMethod("ma", "", trend);
    platform::InjectInputMethod("", "码中乙", trend);
    platform::ProcessPendingEvents();
    InputCodeWnd& input = t.Frame()->GetCodeInput();
    EXPECT_EQ(input.GetEditText(), "码中乙");
    ASSERT_TRUE(platform::PumpUntil([&] { return input.m_list.m_results.size() == 1; }, 3000));
    input.OnListKey(VK_RETURN);
    ASSERT_TRUE(platform::PumpUntil(
        [&] { return TrendChart(t.app.FindViewByTitle("分析走势"))->m_code == CIndSecuCode(2, "300911"); }, 3000));
}

// A workspace reopened from its file, as the next start opens it, selects in its quote list
// the security its chart shows, on the page in sight, not the first row of the table.
TEST(AppLayouts, AReopenedTrendWorkspacesListSelectsTheSecurityOfItsChart) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    // Codes no other test of the program uses.
    for (int i = 0; i < 40; ++i) {
        auto security = std::make_unique<CSecurity>();
        security->SetCode(CIndSecuCode(2, std::to_string(301000 + i)));
        security->SetName("股票" + std::to_string(i));
        ASSERT_GE(GetDataCenter()->AddSecurity(security), 0);
    }
    const CIndSecuCode shown(2, "301035");
    C_Tarrow_View* trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"), 1, &shown);
    ASSERT_NE(trend, nullptr);
    DragRootCutter(trend);  // a change: the workspace writes its file when it closes
    trend->GetParentFrame()->SendMessage(WM_CLOSE);
    Pump();
    ASSERT_EQ(t.app.FindViewByTitle("分析走势"), nullptr);
    ASSERT_NE(ReadText(t.Layout("trend.xlay")).find("301035"), std::string::npos);

    trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"));  // no security given: the file's
    ASSERT_NE(trend, nullptr);
    Pump();
    CKlineChartWnd* chart = TrendChart(trend);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->m_code, shown);
    CReportWnd* list = TrendQuoteList(trend);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetSelectedSecurity(), nullptr);
    EXPECT_EQ(list->GetSelectedSecurity()->GetCode(), shown);
    const int row = list->m_grid.m_nSelectedRow;
    EXPECT_GE(row, list->m_grid.m_nTopRow);
    EXPECT_LT(row, list->m_grid.m_nTopRow + list->m_grid.m_nPageRows);
}

// A security chosen by its code (the status bar's input and the quote list hand it to the
// workspace alike) changes what the layout file keeps: the layout is marked changed and
// written a moment later, so that a program killed then shows that security when it starts
// again. Showing the security the file already has changes nothing.
TEST(AppLayouts, ASecurityChosenByItsCodeIsKeptByTheLayoutThroughAKill) {
    std::string left;  // the layout file as a kill leaves it
    {
        RunningApp t;
        ASSERT_TRUE(t.app.InitInstance());
        for (const char* code : {"600519", "600000"}) {
            auto security = std::make_unique<CSecurity>();
            security->SetCode(CIndSecuCode(1, code));
            GetDataCenter()->AddSecurity(security);
        }
        const CIndSecuCode first(1, "600000");
        C_Tarrow_View* trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"), 1, &first);
        ASSERT_NE(trend, nullptr);
        trend->m_nAutoSaveDelayMs = 1;
        ASSERT_TRUE(trend->SaveModifiedLayout());  // the shipped layout's security was another
        // The same security again: nothing to keep.
        trend->OnViewNotify(3, "0001600000");
        EXPECT_EQ(trend->IsLayoutModified(), 0);

        trend->OnViewNotify(3, "0001600519");
        ASSERT_EQ(t.app.FindViewByTitle("分析走势"), trend);
        ASSERT_EQ(TrendChart(trend)->m_code, CIndSecuCode(1, "600519"));
        EXPECT_EQ(trend->IsLayoutModified(), 1);
        ASSERT_TRUE(platform::PumpUntil([&] { return trend->IsLayoutModified() == 0; }, 5000))
            << "the changed layout is written without the workspace closing";
        left = ReadText(t.Layout("trend.xlay"));
        EXPECT_NE(left.find("NameCode=\"600519\""), std::string::npos) << left;
    }
    RunningApp again;
    std::ofstream(again.Layout("trend.xlay"), std::ios::trunc) << left;
    ASSERT_TRUE(again.app.InitInstance());
    CKlineChartWnd* chart = TrendChart(again.app.OpenLayoutFrame(again.Layout("trend.xlay")));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->m_code, CIndSecuCode(1, "600519"));
    EXPECT_EQ(chart->GetDataLayer()->GetCode(), CIndSecuCode(1, "600519"));
}

using window_tree::CollectWindows;
using window_tree::CountTopLevelWindows;

// A workspace opened and closed again and again, each time with another security: the
// program keeps nothing of it, neither its windows (in the window registry or among the
// top-level windows) nor its document or tab.
TEST(AppLayouts, OpeningAndClosingAWorkspaceManyTimesKeepsNothingOfIt) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    for (const char* code : {"600519", "600000"}) {
        auto security = std::make_unique<CSecurity>();
        security->SetCode(CIndSecuCode(1, code));
        GetDataCenter()->AddSecurity(security);
    }
    Pump();
    const size_t documents = t.app.GetDocTemplate()->GetDocuments().size();
    const size_t topLevel = CountTopLevelWindows(t.Frame());
    const int tabs = t.Frame()->GetMenuBar().GetTabCount();
    std::vector<HWND> made;
    for (int i = 0; i < 30; ++i) {
        const CIndSecuCode code(1, i % 2 ? "600519" : "600000");
        C_Tarrow_View* trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"), 1, &code);
        ASSERT_NE(trend, nullptr);
        Pump();
        CollectWindows(trend->GetParentFrame(), made);
        trend->GetParentFrame()->SendMessage(WM_CLOSE);
        Pump();
        platform::DeleteDestroyedWindows();  // what the program's loop does once a message is handled
        ASSERT_EQ(t.app.GetDocTemplate()->GetDocuments().size(), documents) << i;
        ASSERT_EQ(CountTopLevelWindows(t.Frame()), topLevel) << i;
        ASSERT_EQ(t.Frame()->GetMenuBar().GetTabCount(), tabs) << i;
    }
    ASSERT_GT(made.size(), 30u * 5u) << "the workspace was built with its windows";
    size_t kept = 0;
    for (HWND h : made) kept += ::IsWindow(h) ? 1 : 0;
    EXPECT_EQ(kept, 0u) << "of " << made.size() << " windows made";
}

// The print commands of the main frame reach the active workspace, which prints itself.
TEST(AppLayouts, PrintCommandsPrintTheActiveWorkspace) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    C_Tarrow_View* trend = t.app.OpenLayoutFrame(t.Layout("trend.xlay"));
    ASSERT_NE(trend, nullptr);
    std::vector<std::tuple<CWnd*, std::string, bool>> asked;
    platform::SetPrintHook([&](CWnd* wnd, const std::string& title, bool preview) {
        asked.emplace_back(wnd, title, preview);
        return TRUE;
    });
    t.Frame()->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
    t.Frame()->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    platform::SetPrintHook(nullptr);
    using Asked = std::tuple<CWnd*, std::string, bool>;
    EXPECT_EQ(asked, (std::vector<Asked>{{trend, "分析走势", true}, {trend, "分析走势", false}}));
    // What the preview's pages show: the workspace's pixels.
    CBitmap page;
    ASSERT_TRUE(platform::RenderWindowPage(trend, CSize(800, 800), page));
    CRect client;
    trend->GetClientRect(&client);
    const CRect placed = platform::FitOnPage(client.Size(), CRect(0, 0, 800, 800));
    EXPECT_EQ(page.GetPixel(400, placed.bottom + 5), RGB(255, 255, 255));
    EXPECT_NE(page.GetPixel(400, placed.top + placed.Height() / 2), RGB(255, 255, 255));
}

TEST(AppLayouts, ChangedLayoutsAreSavedAtExit) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    C_Tarrow_View* training = t.app.FindViewByTitle("特训场");
    ASSERT_NE(training, nullptr);
    const int firstHeight = training->GetRoot()->m_pFirst->m_rect.Height();
    CLayoutCutter* cutter = training->GetRoot()->m_pCutter;
    cutter->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 2));
    cutter->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 42));
    cutter->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 42));
    EXPECT_EQ(training->GetRoot()->m_pFirst->m_rect.Height(), firstHeight + 40);
    t.Exit();
    EXPECT_NE(ReadText(t.Layout("training.xlay")).find("LeftSize=\"" + std::to_string(firstHeight + 40)),
              std::string::npos);
}

// A layout file that does not load is kept aside with its bytes and the user told, naming
// where it went. A layout the installation ships comes back whole and shows at once; one it
// does not ship leaves one plain pane, and nothing is written over the damaged file at exit.
TEST(AppLayouts, DamagedLayoutIsKeptAsideTheShippedOneShowsAtOnce) {
    const std::pair<const char*, const char*> files[] = {
        {"unknown node type",
         "<view><ViewProp/><Split Type=\"1\" Style=\"1\"><Split Type=\"0\"><Element "
         "wndtype=\"CReportWnd\"/></Split><Split Type=\"9\"/></Split></view>"},
        {"not XML", "<view><Split Type=\"1\"><Split"},
    };
    const std::string shipped = ReadText(fs::path(TARROW_RESOURCES) / "layout" / "training.xlay");
    for (const bool ships : {true, false}) {
        for (const auto& [what, text] : files) {
            SCOPED_TRACE(std::string(what) + (ships ? ", shipped" : ", the user's own"));
            RunningApp t;
            const char* name = ships ? "training.xlay" : "mine.xlay";
            std::ofstream(t.Layout(name), std::ios::trunc) << text;
            ASSERT_TRUE(t.app.InitInstance());
            C_Tarrow_View* view = ships ? t.app.FindViewByTitle("特训场") : t.app.OpenLayoutFrame(t.Layout(name));
            ASSERT_NE(view, nullptr);
            // The start's layout is told over the window once it is drawn; one opened later
            // at once.
            if (ships) {
                EXPECT_TRUE(t.messages.empty());
                ASSERT_TRUE(platform::PumpUntil([&] { return !t.messages.empty(); }, 5000));
            }
            ASSERT_EQ(t.messages.size(), 1u);
            EXPECT_NE(t.messages[0].find(name), std::string::npos) << t.messages[0];
            // The damaged file is out of the way, under another name, with its bytes.
            std::string aside;
            for (const auto& e : fs::directory_iterator(t.home / "layout")) {
                if (e.path().filename().string().rfind(std::string(name) + ".bad", 0) == 0) {
                    EXPECT_TRUE(aside.empty()) << "one file set aside";
                    aside = e.path().string();
                    EXPECT_EQ(ReadText(e.path()), text);
                }
            }
            ASSERT_FALSE(aside.empty());
            EXPECT_NE(t.messages[0].find(aside), std::string::npos) << t.messages[0];
            if (ships) {
                // The shipped layout, in the workspace now, not after a restart.
                EXPECT_EQ(ReadText(t.Layout(name)), shipped);
                EXPECT_FALSE(view->GetRoot()->IsLeaf());
                EXPECT_NE(view->GetRoot()->FindLeafById(2), nullptr) << "the centre's pages are there";
                EXPECT_NE(t.messages[0].find("已换用安装时附带的布局文件"), std::string::npos) << t.messages[0];
            } else {
                // No half-built tree: one plain pane.
                ASSERT_TRUE(view->GetRoot()->IsLeaf());
                ASSERT_NE(view->GetRoot()->m_pWnd, nullptr);
                EXPECT_EQ(view->GetRoot()->m_pWnd->GetTypeName(), "CElementWnd");
                EXPECT_FALSE(fs::exists(t.Layout(name)));
            }
            view->SetLayoutModified();
            t.Exit();
            // Nothing was written over it at exit.
            EXPECT_EQ(ReadText(aside), text);
            if (!ships) {
                EXPECT_FALSE(fs::exists(t.Layout(name)));
            }
        }
    }
}

// A layout name that is there but cannot be read (a folder of that name, a file on a disk
// that is gone) is not set aside or written over: the workspace shows one plain pane, the
// user is told why, and opening it again comes back to the same workspace.
TEST(AppLayouts, ALayoutThatCannotBeReadIsToldAndLeavesAPlainPane) {
    RunningApp t;
    ASSERT_TRUE(t.app.InitInstance());
    fs::remove(t.Layout("trend.xlay"));
    fs::create_directory(t.Layout("trend.xlay"));
    std::ofstream(fs::path(t.Layout("trend.xlay")) / "mine.txt") << "kept";
    C_Tarrow_View* first = nullptr;
    for (int round = 0; round < 2; ++round) {
        C_Tarrow_View* view = t.app.OpenLayoutFrame(t.Layout("trend.xlay"));
        ASSERT_NE(view, nullptr) << round;
        if (round == 0) first = view;
        EXPECT_EQ(view, first) << round;
        EXPECT_EQ(view, t.app.FindViewByTitle("分析走势"));
        ASSERT_TRUE(view->GetRoot()->IsLeaf());
        ASSERT_NE(view->GetRoot()->m_pWnd, nullptr);
        EXPECT_EQ(view->GetRoot()->m_pWnd->GetTypeName(), "CElementWnd");
        ASSERT_EQ(t.messages.size(), size_t(round + 1));
        EXPECT_NE(t.messages[round].find(t.Layout("trend.xlay")), std::string::npos) << t.messages[round];
        EXPECT_NE(t.messages[round].find("文件夹"), std::string::npos) << t.messages[round];
    }
    EXPECT_EQ(t.app.GetDocTemplate()->GetDocuments().size(), 2u);
    EXPECT_EQ(t.Frame()->GetMenuBar().GetTabCount(), 2);
    // The file again, on a disk that is gone: told with its reason, nothing set aside.
    const fs::path other = t.home / "layout" / "mine.xlay";
    fs::copy_file(fs::path(TARROW_RESOURCES) / "layout" / "trend.xlay", other);
    const std::string text = ReadText(other);
    static ino_t s_gone;
    s_gone = InodeOf(other);
    atomic_file_testing::SetReadFailureHook([](const std::string& p) { return InodeOf(p) == s_gone ? ENODEV : 0; });
    ASSERT_NE(t.app.OpenLayoutFrame(other.string()), nullptr);
    atomic_file_testing::SetReadFailureHook(nullptr);
    ASSERT_EQ(t.messages.size(), 3u);
    EXPECT_NE(t.messages[2].find(other.string() + "\n原因：设备不存在或已被移除"), std::string::npos) << t.messages[2];
    t.Exit();
    EXPECT_EQ(ReadText(fs::path(t.Layout("trend.xlay")) / "mine.txt"), "kept");
    EXPECT_EQ(ReadText(other), text);
    EXPECT_TRUE(SetAsideIn(other.parent_path(), "mine.xlay").empty());
}

// The program closed while a damaged layout's notice is up (a signal's close runs in the
// box's loop) takes the workspace and its document with it: opening the layout, first or
// again, gives no workspace back and touches none after the box.
TEST(AppLayouts, ClosingWhileADamagedLayoutIsToldLeavesNoWorkspaceBehind) {
    for (const bool alreadyOpen : {false, true}) {
        SCOPED_TRACE(alreadyOpen ? "reloaded" : "opened");
        RunningApp t;
        ASSERT_TRUE(t.app.InitInstance());
        if (alreadyOpen) {
            ASSERT_NE(t.app.OpenLayoutFrame(t.Layout("trend.xlay")), nullptr);
        }
        std::ofstream(t.Layout("trend.xlay"), std::ios::trunc) << "<view><Split Type=\"1\"><Split";
        const HWND main = t.Frame()->m_hWnd;
        SetMessageBoxHook([&](const std::string& text, const std::string&, UINT) {
            t.messages.push_back(text);
            if (t.messages.size() == 1) ::SendMessage(main, WM_CLOSE, 0, 0);
            return IDOK;
        });
        EXPECT_EQ(t.app.OpenLayoutFrame(t.Layout("trend.xlay")), nullptr);
        ASSERT_FALSE(t.messages.empty());
        EXPECT_NE(t.messages[0].find("trend.xlay"), std::string::npos) << t.messages[0];
        EXPECT_FALSE(::IsWindow(main));
        EXPECT_TRUE(t.app.GetDocTemplate() == nullptr || t.app.GetDocTemplate()->GetDocuments().empty());
        t.app.Run();
    }
}

// A workspace is named by its layout file alone. A home in a folder whose own name has
// ".xlay" in it ("home-layout_trend.xlay", as a tester names a home after the file under
// test) opens 特训场 and 分析走势 under their own tabs, by the tab or by a typed code, and a
// damaged trend layout set aside and restored there comes back in the tab it has.
TEST(AppLayouts, WorkspacesKeepTheirTabsWhateverTheHomeFolderIsCalled) {
    const std::string shipped = ReadText(fs::path(TARROW_RESOURCES) / "layout" / "trend.xlay");
    for (const bool damaged : {false, true}) {
        for (const bool byTab : {true, false}) {
            SCOPED_TRACE(std::string(damaged ? "damaged" : "whole") + (byTab ? ", by its tab" : ", by a code"));
            RunningApp t(true, "home-layout_trend.xlay");
            if (damaged) std::ofstream(t.Layout("trend.xlay"), std::ios::trunc) << "<view><Split Type=\"1\"><Split";
            ASSERT_TRUE(t.app.InitInstance());
            CStockMenuBar& bar = t.Frame()->GetMenuBar();
            ASSERT_EQ(bar.GetTabCount(), 2);
            EXPECT_EQ(bar.GetTabText(0), "特训场");
            EXPECT_EQ(bar.GetTabText(1), "分析走势");
            C_Tarrow_View* training = t.app.FindViewByTitle("特训场");
            ASSERT_NE(training, nullptr);
            EXPECT_EQ(training->GetLayoutKey(), "training");
            for (int round = 0; round < 2; ++round) {  // the second time finds the same workspace
                if (byTab) {
                    bar.SelectTabByIndex(0);
                    bar.SelectTabByIndex(1);
                } else {
                    // what a code typed into any workspace opens
                    t.app.OpenLayoutFrame(GetAppInfo()->GetProgramDir() + "layout/trend.xlay", 0);
                }
                EXPECT_EQ(bar.GetTabCount(), 2) << round;
                C_Tarrow_View* trend = t.app.FindViewByTitle("分析走势");
                ASSERT_NE(trend, nullptr) << round;
                EXPECT_EQ(trend->GetLayoutKey(), "trend");
                EXPECT_EQ(bar.GetTabFrame(1), trend->GetParentFrame()->m_hWnd);
                EXPECT_EQ(t.Frame()->GetActiveFrame()->GetActiveView(), trend);
                EXPECT_FALSE(trend->GetRoot()->IsLeaf()) << "the shipped layout shows";
                EXPECT_EQ(t.app.FindViewByTitle("特训场"), training) << "training keeps its own";
            }
            EXPECT_EQ(t.app.GetDocTemplate()->GetDocuments().size(), 2u);
            EXPECT_EQ(t.messages.size(), damaged ? 1u : 0u);
            if (damaged) {
                EXPECT_EQ(ReadText(t.Layout("trend.xlay")), shipped);
            }
        }
    }
}

}  // namespace
