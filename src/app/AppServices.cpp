#include "app/AppServices.h"

#include "foundation/AtomicFile.h"

#include <tinyxml2.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "app/AppNetwork.h"
#include "app/HomeFiles.h"
#include "app/ShellCommon.h"
#include "chart/DrawToolPicker.h"
#include "foundation/Config.h"
#include "foundation/DateTime.h"
#include "foundation/XmlFile.h"
#include "foundation/MyLog.h"
#include "foundation/WriteBehind.h"
#include "formula/YBIndClass.h"
#include "marketdata/AppInfo.h"
#include "marketdata/CQData.h"
#include "marketdata/DataCenter.h"
#include "marketdata/SecurityIndParam.h"
#include "net/HostInfo.h"
#include "net/HostSettings.h"
#include "training/TotalTrainingRecord.h"
#include "ui/dialog/DlgTemplate.h"

bool RunStartup(CAppServices& s) {
    const bool config = s.LoadConfig();
    s.InitAppInfo();
    s.OpenLog();
    s.RemoveStaleTemporaryFiles();
    s.CheckHome();
    s.InitDataCenter();
    s.InitCommon();
    s.LoadExRights();
    s.LoadDrawToolImages();
    s.ReadIndicators();
    s.LoadDlgConfig();
    s.LoadHostInfo();
    s.CreateSkinManager();
    s.LoadDrawToolSettings();
    s.WaitForCodeTable();
    s.StartNetwork();
    return config;
}

void RunShutdown(CAppServices& s) {
    s.FreeSkinManager();
    // Replies must not change the tables while they are written, and a half-downloaded
    // table must not become the saved one: the network goes first.
    s.StopNetwork();
    {
        // The files have nothing in common, so each is made and written on a thread of its
        // own: the biggest (the record file) no longer waits for the others' flushes, and
        // the flushes overlap. Every save still replaces its file atomically and logs its
        // own failure; the batch flushes each folder once when all are written. The drawing
        // files and the series' block-file saves still on their way are waited for
        // meanwhile (failures logged).
        CAtomicWriteBatch saves;
        saves.RunInParallel({[&s] { s.SaveTrainingRecords(); }, [&s] { s.SaveExRights(); },
                             [&s] { s.SaveCodeTable(); }, [&s] { s.WriteIndicators(); },
                             [&s] { s.SaveHostInfo(); }, [&s] { s.SaveFreqPeriods(); },
                             [] { GetWriteBehind().Drain(); },
                             [] { GetDataCenter()->GetStoreWorker().Drain(); }});
    }
    s.RetryFailedSaves();
    s.CloseLog();
}

namespace {
std::string ProgramPath(const char* name) {
    return GetAppInfo()->GetProgramDir() + name;
}
}  // namespace

bool CDefaultAppServices::LoadConfig() {
    XmlLoadReport report;
    if (::LoadConfig(kConfigFileName, &report.result, &report.readError)) return true;
    // The log is not open yet; the settings keep their defaults.
    std::fprintf(stderr, "Err appConfig\n");
    if (report.result == XmlLoadResult::Missing) return false;
    // A file that cannot be taken, damaged or a folder of that name, goes aside with all it
    // holds (the user's settings may still be read out of it) and the shipped one takes its
    // place, so the program connects and can save settings again. Otherwise the run still
    // keeps what the user sets, in memory until a save gets it to the file; a file that
    // could not be set aside is set aside by that save, never written over, and a save that
    // cannot do it is named at exit. One that could not be read (a permission refused, a
    // disk gone or not answering, a link that leads nowhere) may be good: it stays as it
    // is, and no save touches it until the user answers the exit's question.
    KeepAsideWhatWasNotTaken(kConfigFileName, report);
    m_settingsFile.readError = report.readError;  // (the settings keep their own flags)
    // The server and the account of a file set aside are gone from the settings for good,
    // to be set again; those of a held one stay in it, and are the settings' again once it
    // reads (the exit's 重试 writes into it only what this run set).
    const StandIn standIn = StandInForHomeFile(
        kConfigFileName, report,
        {"设置文件", "设置",
         report.held ? "本次运行使用默认设置。" : "本次运行使用默认设置，服务器地址和账号需要重新设置。", true},
        [](const std::string& path) { return ::LoadConfig(path); },
        [held = report.held, err = report.readError](const std::string& source) {
            return LoadConfigInstead(source, kConfigFileName, held, err);
        });
    AddStartupNotice(standIn.notice +
                     (standIn.held ? "原文件中的服务器地址和账号仍然保留，能够读取该文件后照常使用；"
                                     "本次运行如需登录，请在登录窗口中填写。"
                      : standIn.loaded || standIn.instead ? "服务器地址和账号请重新设置。"
                                                          : ""));
    return standIn.loaded;
}

void CDefaultAppServices::InitAppInfo() {
    GetAppInfo()->Init();
}

void CDefaultAppServices::OpenLog() {
    SetLogDirectory(GetAppInfo()->GetProgramDir());
    GetAppLog().Open(LogFilePath("log.txt"));
}

void CDefaultAppServices::RemoveStaleTemporaryFiles() {
    // Only files no running save holds are taken: another program on the same home, or a
    // save already started on another thread, keeps its file.
    const int removed = RemoveStaleAtomicTemps(GetAppInfo()->GetProgramDir());
    if (removed > 0)
        GetAppLog().WriteLog("%s %d removed %d temporary files of interrupted saves",
                             "RemoveStaleTemporaryFiles", 1, removed);
}

void CDefaultAppServices::CheckHome() {
    std::string reason;
    if (HomeIsWritable(GetAppInfo()->GetProgramDir(), &reason)) return;
    AddStartupNotice("数据目录无法写入：\n" + GetAppInfo()->GetProgramDir() + "\n原因：" + reason +
                     "\n本次运行的交易记录、训练进度、画线和设置都不能保存。");
}

void CDefaultAppServices::InitDataCenter() {
    CDataCenter* dc = GetDataCenter();
    if (!dc->GetTrainingRecords()) {
        auto records = std::make_shared<CTotalTrainingRecord>();
        std::weak_ptr<CTotalTrainingRecord> weak = records;
        dc->SetTrainingRecords(records, [weak] {
            if (auto r = weak.lock()) r->Load();
        });
    }
    dc->Init();
    // A record file that could not be read is told as the held settings files are.
    if (auto records = dc->GetTrainingRecords())
        if (std::string notice = records->TakeStartNotice(); !notice.empty()) AddStartupNotice(std::move(notice));
    m_periodsRead = dc->GetFreqPeriods();
}

void CDefaultAppServices::InitCommon() {
    InitShellCommon();
}

void CDefaultAppServices::LoadExRights() {
    GetAllCQData()->Load();
}

void CDefaultAppServices::LoadDrawToolImages() {
    // The pictures are decoded while the start goes on; the first chart waits for them.
    ElementBarDrawTool::LoadImageListInBackground();
}

void CDefaultAppServices::ReadIndicators() {
    const std::string path = ProgramPath("Sys.xml");
    XmlLoadReport report;
    GetYBIndClass()->Read(path, &report);
    if (report.result != XmlLoadResult::Ok && report.result != XmlLoadResult::Missing) {
        // Every chart needs the catalogue: the shipped one stands in for the one that could
        // not be taken.
        const StandIn standIn = StandInForHomeFile(
            path, report, {"指标公式文件", "指标公式", "本次运行没有可用的指标，退出时也不会写入该文件。", false},
            [](const std::string& p) { return GetYBIndClass()->Read(p) == XmlLoadResult::Ok; },
            [](const std::string& source) {
                return GetYBIndClass()->Read(source, nullptr, false) == XmlLoadResult::Ok;
            });
        m_bIndicatorsLost = !standIn.loaded && !standIn.instead;
        m_indicatorsFile = {standIn.inTheWay, standIn.held, report.readError,
                            standIn.held ? GetYBIndClass()->Bytes() : std::string()};
        AddStartupNotice(standIn.notice);
    }
    CYBIndClass::SetUp();
}

void CDefaultAppServices::LoadDlgConfig() {
    // Once, before any dialog is made: every skinned dialog reads its element from it.
    GetDlgFactory()->LoadDlgConfig();
}

void CDefaultAppServices::LoadHostInfo() {
    const std::string path = ProgramPath(CHostInfo::kFileName);
    XmlLoadReport report;
    if (m_hosts.Load(path, &report) || report.result == XmlLoadResult::Ok ||
        report.result == XmlLoadResult::Missing)
        return;
    const StandIn standIn = StandInForHomeFile(
        path, report, {"服务器列表文件", "服务器列表", "服务器列表为空，请在登录窗口中设置服务器。", true},
        [this](const std::string& p) { return m_hosts.Load(p); },
        [this](const std::string& source) { return m_hosts.Load(source, nullptr, false); });
    m_hostsFile = {standIn.inTheWay, standIn.held, report.readError,
                   standIn.held ? m_hosts.Bytes() : std::string()};
    AddStartupNotice(standIn.notice);
}

void CDefaultAppServices::CreateSkinManager() {
    CreateShellSkin();
}

void CDefaultAppServices::LoadDrawToolSettings() {
    // Read by the drawing tools when they are built.
}

void CDefaultAppServices::WaitForCodeTable() {
    // A list of the usual size is in by now. A larger one is not waited for beyond a
    // moment: it says when it is in, and the windows look their securities up again.
    GetAppInfo()->WaitForCodeTable(std::chrono::milliseconds(250));
}

void CDefaultAppServices::StartNetwork() {
    // The proxy the host editor stored last time applies from the first connect on.
    RestoreProxySettings();
    StartAppNetwork(m_hosts.m_addresses);
}

void CDefaultAppServices::FreeSkinManager() {
    FreeShellSkin();
}

void CDefaultAppServices::StopNetwork() {
    StopAppNetwork();
    // Nor does a start-up load of "code.dat" still under way.
    GetAppInfo()->CancelCodeTableLoad();
    GetAppInfo()->WaitForCodeTable();
}

bool CDefaultAppServices::UnchangedHeld(const Untaken& untaken, const std::string& bytes) {
    return untaken.held && !bytes.empty() && bytes == untaken.standInBytes;
}

bool CDefaultAppServices::SaveListFile(const std::string& path, Untaken& untaken, const std::string& bytes,
                                       const ListShape& shape, const std::function<bool()>& write) {
    if (untaken.reread) {
        // The user said 重试 for a file that could not be read at start: it is read now, and
        // what the run changed goes into what it holds, the rest of it the user's as it was.
        tinyxml2::XMLDocument now;
        int err = 0;
        const HeldFileAgain again = ReadHeldFileAgain(now, path, err);
        if (again == HeldFileAgain::StillHeld) {
            untaken.held = true;
            untaken.readError = err;
            return false;
        }
        untaken.reread = false;
        if (again == HeldFileAgain::Taken) {
            tinyxml2::XMLDocument before, after;
            untaken.inTheWay = false;
            return ParseXmlText(before, untaken.standInBytes) == XmlLoadResult::Ok &&
                   ParseXmlText(after, bytes) == XmlLoadResult::Ok &&
                   ApplyListChanges(before, after, now, shape.list, shape.item, shape.key) && SaveXmlFile(now, path);
        }
        // Damaged by now, or unreadable for good: set aside before the run's is written.
        untaken.inTheWay = SomethingAt(path);
    }
    return ClearTheWay(path, untaken) && write();
}

bool CDefaultAppServices::ClearTheWay(const std::string& path, Untaken& untaken) {
    if (untaken.held) return false;
    std::string aside;
    if (!SetAsideFileInTheWay(path, untaken.inTheWay, &aside)) return false;
    if (!aside.empty())
        GetAppLog().WriteLog("%s %d %s was in the way and is set aside as %s", "ClearTheWay", 1,
                             path.c_str(), aside.c_str());
    return true;
}

void CDefaultAppServices::WriteIndicators() {
    if (m_bIndicatorsLost) return;  // the next start seeds the missing file anew
    const std::string path = ProgramPath("Sys.xml");
    const std::string bytes = GetYBIndClass()->Bytes();
    if (UnchangedHeld(m_indicatorsFile, bytes)) return;
    if (!SaveListFile(path, m_indicatorsFile, bytes, {nullptr, "IndItem", "Name"},
                      [&path] { return GetYBIndClass()->Write(path); }))
        SaveFailed("指标公式", path, &CDefaultAppServices::WriteIndicators, m_indicatorsFile);
}

void CDefaultAppServices::SaveHostInfo() {
    const std::string path = ProgramPath(CHostInfo::kFileName);
    const std::string bytes = m_hosts.Bytes();
    if (UnchangedHeld(m_hostsFile, bytes)) return;
    if (!SaveListFile(path, m_hostsFile, bytes, {"HostList", "item", ""}, [this, &path] { return m_hosts.Save(path); }))
        SaveFailed("服务器列表", path, &CDefaultAppServices::SaveHostInfo, m_hostsFile);
}

void CDefaultAppServices::SaveSettings() {
    // The settings' last save failed, during the run or just now with the periods: tried
    // once more, here where its error number is this thread's for the message.
    if (!ConfigSavePending() || SaveConfig()) return;
    m_settingsFile.held = ConfigSaveHeld(&m_settingsFile.readError);
    SaveFailed("设置", ProgramPath(kConfigFileName), &CDefaultAppServices::SaveSettings, m_settingsFile);
}

void CDefaultAppServices::SaveFailed(const char* what, const std::string& path, SaveStep again,
                                     const Untaken& untaken) {
    // Runs on the save's own thread, where its error number was left.
    FailedSave failed{what, path, SaveFailureReason(path, LastWriteError(), untaken.held, untaken.readError),
                      again};
    GetAppLog().WriteLog("%s %d %s not saved: %s", "SaveFailed", 1, path.c_str(),
                         failed.reason.c_str());
    std::lock_guard<std::mutex> hold(m_failedLock);
    m_failedSaves.push_back(std::move(failed));
}

void CDefaultAppServices::RetryFailedSaves() {
    // The series whose block-file save failed are still held whole, each logged already.
    CSeriesSaveFailures& series = GetDataCenter()->GetSaveFailures();
    for (;;) {
        std::vector<FailedSave> failed;
        {
            std::lock_guard<std::mutex> hold(m_failedLock);
            failed.swap(m_failedSaves);
        }
        const std::vector<CSeriesSaveFailures::Failure> files = series.Files();
        // The securities' indicator parameters and line settings whose files could not be
        // read: each read again now, and written once it reads.
        SecurityIndParam::StoreWaiting();
        const std::vector<SecurityIndParam::WaitingFile> params = SecurityIndParam::WaitingFiles();
        if ((failed.empty() && files.empty() && params.empty()) || !m_askRetry) return;
        std::string message = "以下文件未能保存，本次运行对它们的改动将会丢失：";
        for (const FailedSave& f : failed)
            message += "\n" + f.what + "：" + f.path + "\n原因：" + f.reason;
        for (const CSeriesSaveFailures::Failure& f : files)
            message += "\nK线数据（" + std::to_string(f.series) + "组）：" + f.file + "\n原因：" + f.reason;
        for (const SecurityIndParam::WaitingFile& f : params)
            message += std::string("\n") + (f.params ? "指标参数" : "指标线型设置") + "：" + f.path +
                       "\n原因：" + SaveFailureReason(f.path, 0, true, f.readError);
        if (!m_askRetry(ExitQuestion(message, false))) return;
        // The user's word for the files held back: each is read as it is now, and the run's
        // changes are written into it.
        for (Untaken* untaken : {&m_indicatorsFile, &m_hostsFile})
            if (std::exchange(untaken->held, false)) untaken->reread = true;
        ReleaseConfigHold();
        series.RetryAll();
        for (const FailedSave& f : failed) (this->*f.again)();
    }
}

std::string ExitQuestion(const std::string& message, bool keptForLater) {
    return message + (keptForLater ? "\n\n问题解决后点“重试”；点“取消”则先退出，暂存的训练和交易在下次启动时并入。"
                                   : "\n\n请腾出空间或解决问题后点“重试”；点“取消”则放弃这些改动并退出。");
}

void CDefaultAppServices::SaveCodeTable() {
    GetAppInfo()->SaveCodeTable();
}

void CDefaultAppServices::SaveExRights() {
    GetAllCQData()->Save();
}

void CDefaultAppServices::SaveTrainingRecords() {
    std::shared_ptr<CTotalTrainingRecord> records = GetDataCenter()->GetTrainingRecords();
    if (!records) return;
    // Runs on the thread that ends the program (the first of the exit's saves), so it may
    // ask: trades that never reached the file are lost once the program ends.
    std::string failure;
    while (!records->Save(ChinaToday(), &failure)) {
        GetAppLog().WriteLog("SaveTrainingRecords: %s", failure.c_str());
        // Sessions kept beside an unreadable file are not given up by 取消: they go into it at
        // the next start that reads it.
        if (!m_askRetry || !m_askRetry(ExitQuestion(failure, records->KeepsRunsSessions()))) break;
    }
}

void CDefaultAppServices::SaveFreqPeriods() {
    // Only a list the run changed: one stored as it was read changes no setting, and a run
    // on settings that stand in for a file it could not read would have it to save.
    if (!m_periodsRead || GetDataCenter()->GetFreqPeriods() != *m_periodsRead) GetDataCenter()->SaveFreqPeriods();
    SaveSettings();
}

void CDefaultAppServices::CloseLog() {
    GetAppLog().Close();
}
