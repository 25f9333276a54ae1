#pragma once
// Start-up services that only point the program at a scratch home: the steps that read or
// write the home, start the network or load skins do nothing, so a test runs the frame alone.
#include <string>
#include <utility>

#include "app/AppServices.h"
#include "foundation/Config.h"
#include "marketdata/AppInfo.h"

class CQuietServices : public CAppServices {
public:
    // readSettings: the settings are read from the scratch home's "appconfig.xml".
    explicit CQuietServices(std::string dir, bool readSettings = false)
        : m_dir(std::move(dir)), m_bReadSettings(readSettings) {}
    bool LoadConfig() override { return m_bReadSettings && ::LoadConfig(); }
    void InitAppInfo() override { GetAppInfo()->SetProgramDir(m_dir); }
    void OpenLog() override {}
    void RemoveStaleTemporaryFiles() override {}
    void CheckHome() override {}
    void InitDataCenter() override {}
    void InitCommon() override {}
    void LoadExRights() override {}
    void LoadDrawToolImages() override {}
    void ReadIndicators() override {}
    void LoadDlgConfig() override {}
    void LoadHostInfo() override {}
    void CreateSkinManager() override {}
    void LoadDrawToolSettings() override {}
    void WaitForCodeTable() override {}
    void StartNetwork() override {}
    void FreeSkinManager() override {}
    void StopNetwork() override {}
    void WriteIndicators() override {}
    void SaveHostInfo() override {}
    void SaveCodeTable() override {}
    void SaveExRights() override {}
    void SaveTrainingRecords() override {}
    void SaveFreqPeriods() override {}
    void CloseLog() override {}

private:
    std::string m_dir;
    bool m_bReadSettings;
};
