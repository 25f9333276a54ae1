#pragma once
// The process-wide services the application brings up at start and saves at exit, one
// operation per step, so that the order is written down in one place (RunStartup,
// RunShutdown) and tests can record it with a table of their own.
#include <functional>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CAppServices {
public:
    virtual ~CAppServices() = default;

    // -- start-up, in the order RunStartup calls them --
    // "appconfig.xml" of the current directory; false: missing or damaged (start-up
    // goes on with the settings' defaults).
    virtual bool LoadConfig() = 0;
    // Program directory, clock, and "code.dat" loaded on a thread of its own meanwhile.
    virtual void InitAppInfo() = 0;
    virtual void OpenLog() = 0;
    // Temporary files that saves of an earlier run left when it was killed (logged).
    virtual void RemoveStaleTemporaryFiles() = 0;
    // Whether the home can be written at all; the user hears of it when not.
    virtual void CheckHome() = 0;
    virtual void InitDataCenter() = 0;
    virtual void InitCommon() = 0;            // common resources, then common variables
    virtual void LoadExRights() = 0;          // "cq.dat"
    virtual void LoadDrawToolImages() = 0;
    virtual void ReadIndicators() = 0;        // "Sys.xml", then the engine's call-backs
    virtual void LoadDlgConfig() = 0;         // "DlgConfig.xml"
    virtual void LoadHostInfo() = 0;          // "HostInfo.xml"
    virtual void CreateSkinManager() = 0;
    virtual void LoadDrawToolSettings() = 0;
    // The securities of "code.dat" are in the table before a window looks for them, or
    // (a list larger than usual) a moment has passed; they are then announced when in.
    virtual void WaitForCodeTable() = 0;
    virtual void StartNetwork() = 0;

    // -- shut-down: the first two in this order, then the saves at the same time, each on
    // a thread of its own (they share nothing but thread-safe services), then the log --
    virtual void FreeSkinManager() = 0;
    // Ends the connection and the network thread (and a load of "code.dat" still under
    // way), so that no reply handler changes a table while it is being written.
    virtual void StopNetwork() = 0;
    virtual void WriteIndicators() = 0;       // "Sys.xml"
    virtual void SaveHostInfo() = 0;          // "HostInfo.xml"
    virtual void SaveCodeTable() = 0;         // "code.dat"
    virtual void SaveExRights() = 0;          // "cq.dat"
    virtual void SaveTrainingRecords() = 0;   // "Data/training/totalRecord.xml"
    // "appconfig.xml" "self"/"freqPeriod"; with it the settings whose save failed during
    // the run
    virtual void SaveFreqPeriods() = 0;
    // Once all saves have ended: the user's own files that could not be written (the
    // indicator formulas, the server list, the settings) are named, and may be tried again.
    virtual void RetryFailedSaves() {}
    virtual void CloseLog() = 0;
};

// Runs every start-up step in order; none stops the others. Returns LoadConfig's result.
bool RunStartup(CAppServices& services);
// Runs every shut-down step: the network stops before anything is saved, the saves run
// side by side, and the log closes once all of them have ended.
void RunShutdown(CAppServices& services);

class CHostInfo;

// The table that reaches the real services.
// An exit save's failure as the user is asked it: what went wrong, then what 重试 and 取消
// do. `keptForLater`: the run's changes wait beside the file for a later start.
std::string ExitQuestion(const std::string& message, bool keptForLater);

class CDefaultAppServices : public CAppServices {
public:
    explicit CDefaultAppServices(CHostInfo& hosts) : m_hosts(hosts) {}
    bool LoadConfig() override;
    void InitAppInfo() override;
    void OpenLog() override;
    void RemoveStaleTemporaryFiles() override;
    void CheckHome() override;
    void InitDataCenter() override;
    void InitCommon() override;
    void LoadExRights() override;
    void LoadDrawToolImages() override;
    void ReadIndicators() override;
    void LoadDlgConfig() override;
    void LoadHostInfo() override;
    void CreateSkinManager() override;
    void LoadDrawToolSettings() override;
    void WaitForCodeTable() override;
    void StartNetwork() override;
    void FreeSkinManager() override;
    void StopNetwork() override;
    void WriteIndicators() override;
    void SaveHostInfo() override;
    void SaveCodeTable() override;
    void SaveExRights() override;
    void SaveTrainingRecords() override;
    void SaveFreqPeriods() override;
    void RetryFailedSaves() override;
    void CloseLog() override;

    // Asked on the UI thread when the record file, the indicator formulas, the server list
    // or the settings cannot be saved at exit, with the message; true: try again. None
    // (unattended runs): the failure is logged. The message is the whole question
    // (ExitQuestion): it ends in what 取消 gives up.
    void SetExitRetry(std::function<bool(const std::string& message)> ask) { m_askRetry = std::move(ask); }

private:
    CHostInfo& m_hosts;
    std::function<bool(const std::string&)> m_askRetry;
    // The catalogue could not be taken and nothing of the installation's took its place:
    // the empty one in memory must not become the file.
    bool m_bIndicatorsLost = false;
    // What stands in the place of the catalogue's, the server list's or the settings' file
    // when the run could not take it.
    struct Untaken {
        // It is still there: the exit sets it aside before it writes, and never writes over it.
        bool inTheWay = false;
        // It may be a good file (a passing read error, a link that leads nowhere): nothing
        // is written there until the user answers the exit's question with 重试.
        bool held = false;
        int readError = 0;  // why it could not be read (the system's error number)
        // For a held file, the bytes of what stood in for it as the run began: a run that
        // changed nothing has nothing to save there, and the exit does not ask; one that
        // did has its changes from these.
        std::string standInBytes;
        // The user answered 重试 for it: it is read again before the save.
        bool reread = false;
    };
    Untaken m_indicatorsFile, m_hostsFile, m_settingsFile;
    // The list of frequently used periods as the start read it from the settings.
    std::optional<std::vector<uint32_t>> m_periodsRead;
    // Where the elements of a list file are (ApplyListChanges).
    struct ListShape {
        const char* list;  // null: the root
        const char* item;
        const char* key;   // empty: the whole element
    };
    // Saves a list file (`write`, whose bytes are `bytes`), through the way kept clear of one
    // the run could not take; a held file the user answered 重试 for gets the run's changes
    // set into it as it is now. False, its reason in LastWriteError or `untaken`, when not.
    bool SaveListFile(const std::string& path, Untaken& untaken, const std::string& bytes,
                      const ListShape& shape, const std::function<bool()>& write);
    // False, its reason in LastWriteError, while such a file cannot be set aside (or is held).
    bool ClearTheWay(const std::string& path, Untaken& untaken);
    // A held file whose stand-in the run left as it was: nothing to write, nothing to ask.
    static bool UnchangedHeld(const Untaken& untaken, const std::string& bytes);
    // The exit's saves of the user's own files that failed (they run side by side), each
    // with the step that tries it again.
    using SaveStep = void (CDefaultAppServices::*)();
    struct FailedSave {
        std::string what, path, reason;
        SaveStep again;
    };
    std::mutex m_failedLock;
    std::vector<FailedSave> m_failedSaves;
    void SaveFailed(const char* what, const std::string& path, SaveStep again, const Untaken& untaken);
    // The settings, when a save of them failed and none has reached the file since.
    void SaveSettings();
};
