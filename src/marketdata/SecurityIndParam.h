#pragma once
// Per-security indicator settings: stored parameter values (".par") and display settings of
// output lines (".exp"), kept as a member of each security record. Each half is loaded when
// its first user acquires it and written back when the last user releases a changed set,
// or when the set is destroyed.
//
// It lives with the security record that owns it; the formula bridge, above market data,
// reads and writes it through the record.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/IndSecuCode.h"
#include "foundation/SortArray.h"

// One stored parameter value. Order and equality: class, indicator, parameter (case-
// sensitive), data type, period; value and version take no part.
struct CParamValue {
    int16_t m_nClass = 0;
    std::string m_strInd;
    std::string m_strParam;
    int16_t m_nDataType = 4;
    int16_t m_nPeriod = 1;
    double m_fParam = 0;
    int32_t m_nVersion = 0;
};
int SortArrayCompare(const CParamValue& a, const CParamValue& b);

// Display settings of one output line. Order and equality: class, indicator, line name.
struct CExpParam {
    int16_t m_nClass = 0;
    std::string m_strInd;
    std::string m_strSearchName;
    uint8_t m_bSelfThick = 0;
    uint8_t m_bSelfColor = 0;
    int16_t m_nThick = 0;
    uint32_t m_crColor = 0;
    int32_t m_nVersion = 0;
};
int SortArrayCompare(const CExpParam& a, const CExpParam& b);

class SecurityIndParam {
public:
    explicit SecurityIndParam(const CIndSecuCode& owner = {});
    SecurityIndParam(const SecurityIndParam&) = delete;
    SecurityIndParam& operator=(const SecurityIndParam&) = delete;
    // Saves each changed half, then frees both arrays.
    virtual ~SecurityIndParam();

    // "Self/" + market part ("sh", "sz" or empty) + "/Tool/" + code + ".par" / ".exp",
    // under the program directory (a prefix ending in '/', empty for the current directory);
    // empty when the code cannot be part of a file name (MakeFileName), and then nothing is
    // loaded or saved.
    std::string ParamFilePath() const;
    std::string ExpFilePath() const;

    void AcquireParams();
    void ReleaseParams();
    void AcquireExps();
    void ReleaseExps();

    // Loading inserts the file's records into the arrays (records already held stay);
    // a missing or damaged file changes nothing (a damaged one, or a folder or a pipe of
    // that name, is kept aside so that no save writes over it). A file that is there but
    // cannot be read for anything but what it holds (a permission refused, a disk gone or
    // not answering: MayBeGoodFile; a passing error is tried again first) is held: it stays
    // as it is, logged, and no save writes it until a load reads it. Saving writes the whole
    // array atomically; false for a held file.
    void LoadParams();
    void LoadExps();
    bool SaveParams() const;
    bool SaveExps() const;
    // Whether the file is held, with why it could not be read (the system's error number).
    bool IsParamsFileHeld(int* readError = nullptr) const;
    bool IsExpsFileHeld(int* readError = nullptr) const;

    // The files held (IsParamsFileHeld) that a change of the run waits for: told to the
    // handler once per file when it is first found held (the message in the user's words),
    // listed for the exit's question, and written by StoreWaiting once they read. A change
    // waits for its file as long as its set lives (the set is the security's, which lives
    // for the run).
    struct WaitingFile {
        std::string path;
        bool params = false;  // the parameters (.par), else the line settings (.exp)
        int readError = 0;    // why it could not be read (the system's error number)
    };
    static void SetHeldFileHandler(std::function<void(const std::string& message)> handler);
    static std::vector<WaitingFile> WaitingFiles();
    // Reads each file a change waits for again and, once it reads, writes the change into
    // it with its records; true when no change waits any more. (The exit, and its 重试.)
    static bool StoreWaiting();

    // Records a parameter value (replacing an equal entry) and marks the set changed.
    void SetParamValue(const CParamValue& value);
    void SetExpParam(const CExpParam& value);

    static std::string s_strProgramDir;

    int32_t m_nParamUse = 0;
    CSortArray<CParamValue> m_aParams;
    int32_t m_bParamsChanged = 0;
    int32_t m_nExpUse = 0;
    CSortArray<CExpParam> m_aExps;
    int32_t m_bExpsChanged = 0;
    CIndSecuCode m_Owner;  // the owning security's key

private:
    struct FileState {
        bool held = false;
        int readError = 0;
    };
    FileState m_paramsFile, m_expsFile;
    // Keeps the set among those a change waits in (StoreWaiting) while one does.
    void NoteWaiting();
    // The changed half written by its last user or at the end: a held file is read again
    // first, its records going in under the run's (which win), and is written only once it
    // reads. False while it is held or the write failed: the change stays pending.
    bool StoreParams();
    bool StoreExps();
};
