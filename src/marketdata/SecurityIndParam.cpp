/*
 * Keeps each security's indicator parameter values and line settings in two sorted arrays, read
 * from and written to the security's own ".par" and ".exp" XML files. AcquireX/ReleaseX count
 * users: the first acquire loads the file, and the last release writes a changed half back through
 * StoreX. A file that exists but cannot be read now is marked held and is never written. A change
 * to a held half is recorded in one process-wide registry, guarded by its own mutex. The exit
 * lists that registry through WaitingFiles and retries it through StoreWaiting. TellHeld tells the
 * registered handler of each held path once.
 */
#include "marketdata/SecurityIndParam.h"

#include <tinyxml2.h>

#include <cstdio>
#include <mutex>
#include <set>

#include "foundation/AtomicFile.h"
#include "foundation/FileName.h"
#include "foundation/MyLog.h"
#include "foundation/XmlAttr.h"
#include "foundation/XmlFile.h"

std::string SecurityIndParam::s_strProgramDir;

// Three-way comparison that returns -1, 0 or 1. SetParamValue uses the same keys to find an equal
// entry, so two values that differ only in m_fParam or m_nVersion count as the same entry.
int SortArrayCompare(const CParamValue& a, const CParamValue& b) {
    if (a.m_nClass != b.m_nClass) return a.m_nClass < b.m_nClass ? -1 : 1;
    if (int c = a.m_strInd.compare(b.m_strInd)) return c < 0 ? -1 : 1;
    if (int c = a.m_strParam.compare(b.m_strParam)) return c < 0 ? -1 : 1;
    if (a.m_nDataType != b.m_nDataType) return a.m_nDataType < b.m_nDataType ? -1 : 1;
    if (a.m_nPeriod != b.m_nPeriod) return a.m_nPeriod < b.m_nPeriod ? -1 : 1;
    return 0;
}

int SortArrayCompare(const CExpParam& a, const CExpParam& b) {
    if (a.m_nClass != b.m_nClass) return a.m_nClass < b.m_nClass ? -1 : 1;
    if (int c = a.m_strInd.compare(b.m_strInd)) return c < 0 ? -1 : 1;
    if (int c = a.m_strSearchName.compare(b.m_strSearchName)) return c < 0 ? -1 : 1;
    return 0;
}

SecurityIndParam::SecurityIndParam(const CIndSecuCode& owner) : m_Owner(owner) {
    m_aParams.SetAscending(true);
    m_aExps.SetAscending(true);
}

namespace {
// The sets a change of the run waits in for a held file, the files told, and whom to tell.
struct WaitingSets {
    std::mutex lock;
    std::set<SecurityIndParam*> sets;
    std::set<std::string> told;
    std::function<void(const std::string& message)> handler;
};
WaitingSets& Waiting() {
    static auto* waiting = new WaitingSets;  // lives until the process ends, past every set
    return *waiting;
}

// The user hears once of each file held: its records are not in use, and what the run
// changes of them waits in the program.
void TellHeld(const std::string& path, bool params, int readError) {
    std::function<void(const std::string&)> tell;
    {
        WaitingSets& w = Waiting();
        std::lock_guard hold(w.lock);
        // A path goes into `told` even when no handler is set yet. Nothing shown ever removes a
        // path, so each path is reported at most once per run.
        if (!w.told.insert(path).second) return;
        tell = w.handler;
    }
    // The handler is copied under the lock and called outside it. A handler that calls
    // SetHeldFileHandler or WaitingFiles would otherwise block on the non-recursive w.lock.
    if (!tell) return;
    // A non-empty explanation from the link check is preferred. Otherwise the message gives the
    // read error's own reason.
    const std::string link = LinkErrorReason(LinkTarget(path), readError);
    const char* what = params ? "参数" : "线型设置";
    tell(std::string("指标") + what + "文件无法读取：\n" + path + "\n原因：" +
         (link.empty() ? FileErrorReason(readError, FileAccess::Read) : link) + "\n文件保持原样，不会被覆盖，其中的" +
         what + "暂不使用。本次运行对该股票指标" + what +
         "的改动暂时只保留在程序中，每次保存时会重新读取该文件，能够读取后与其中的" + what +
         "一起写入；到退出时仍无法读取的，退出时会询问是否重试。");
}
}  // namespace

SecurityIndParam::~SecurityIndParam() {
    {
        WaitingSets& w = Waiting();
        std::lock_guard hold(w.lock);
        // Removed first, so WaitingFiles and StoreWaiting can no longer reach this set once it is
        // gone. The stores below still try to write, and a half whose file is still held only gets
        // a log line.
        w.sets.erase(this);
    }
    // (a change that cannot reach its held file now is lost with the set; logged. The set
    // is the security's, which lives for the run: the exit has asked about it by now.)
    if (m_bParamsChanged && !StoreParams()) GetAppLog().WriteLog("%s %d parameters not saved", "SecurityIndParam", 1);
    if (m_bExpsChanged && !StoreExps()) GetAppLog().WriteLog("%s %d line settings not saved", "SecurityIndParam", 1);
}

void SecurityIndParam::NoteWaiting() {
    // A set counts as waiting only when a changed half has a held file. A change whose write
    // failed while its file read fine is not registered.
    const bool waiting = (m_bParamsChanged && m_paramsFile.held) || (m_bExpsChanged && m_expsFile.held);
    WaitingSets& w = Waiting();
    std::lock_guard hold(w.lock);
    if (waiting)
        w.sets.insert(this);
    else
        w.sets.erase(this);
}

void SecurityIndParam::SetHeldFileHandler(std::function<void(const std::string& message)> handler) {
    WaitingSets& w = Waiting();
    std::lock_guard hold(w.lock);
    w.handler = std::move(handler);
}

std::vector<SecurityIndParam::WaitingFile> SecurityIndParam::WaitingFiles() {
    WaitingSets& w = Waiting();
    std::lock_guard hold(w.lock);
    std::vector<WaitingFile> files;
    // One set can add two entries, one for each half that waits.
    for (const SecurityIndParam* set : w.sets) {
        if (set->m_bParamsChanged && set->m_paramsFile.held)
            files.push_back({set->ParamFilePath(), true, set->m_paramsFile.readError});
        if (set->m_bExpsChanged && set->m_expsFile.held)
            files.push_back({set->ExpFilePath(), false, set->m_expsFile.readError});
    }
    return files;
}

bool SecurityIndParam::StoreWaiting() {
    std::set<SecurityIndParam*> sets;
    {
        WaitingSets& w = Waiting();
        std::lock_guard hold(w.lock);
        // The stores run on a copy, outside the lock, because LoadX may call TellHeld and
        // NoteWaiting, and both take w.lock.
        sets = w.sets;
    }
    for (SecurityIndParam* set : sets) {
        // A flag is cleared only when its store succeeds. NoteWaiting then drops the set from the
        // registry if neither half waits any more.
        if (set->m_bParamsChanged && set->StoreParams()) set->m_bParamsChanged = 0;
        if (set->m_bExpsChanged && set->StoreExps()) set->m_bExpsChanged = 0;
        set->NoteWaiting();
    }
    WaitingSets& w = Waiting();
    std::lock_guard hold(w.lock);
    return w.sets.empty();
}

namespace {
// The file of the security with the extension, or empty (and a log line) when its code
// cannot be part of a file name: such a security's parameters live for the session only.
std::string OwnFilePath(const std::string& dir, const CIndSecuCode& code, const char* extension) {
    // Market 1 gives "sh", market 2 gives "sz", and any other market gives an empty part. For
    // example, dir "/app/", market 1 and code "600000" give "/app/Self/sh/Tool/600000.par"; with
    // market 0 the path becomes "/app/Self//Tool/600000.par".
    const char* market = code.m_nMarket == 1 ? "sh" : code.m_nMarket == 2 ? "sz" : "";
    std::string why;
    const std::string name = MakeFileName("%s", {code.m_strCode}, &why);
    if (name.empty()) {
        GetAppLog().WriteLog("%s %d no %s file for security %d: %s", "SecurityIndParam", 1,
                             extension, code.m_nMarket, why.c_str());
        return {};
    }
    return dir + "Self/" + market + "/Tool/" + name + extension;
}

// Numbers of the files: a missing or non-numeric attribute reads 0.
double AttrDouble(const tinyxml2::XMLElement* e, const char* name) {
    double v = 0;
    return e->QueryDoubleAttribute(name, &v) == tinyxml2::XML_SUCCESS ? v : 0;
}

std::string FormatG(double v) {
    char buf[40];
    // "%g" keeps six significant digits, so 1234567.8 is written as "1.23457e+06" and reads back
    // as 1234570.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The file at `path` into `doc`; false for none to take: missing, held (`held`, why in
// `readError`: it may be a good file that cannot be read now), or not taken and kept aside
// (damaged, without a root element, a folder or a pipe) so that no save writes over what
// may still be recovered.
bool ReadOwnFile(const std::string& path, tinyxml2::XMLDocument& doc, bool& held, int& readError) {
    int err = 0;
    XmlLoadResult loaded = LoadXmlFile(doc, path, nullptr, &err);
    // A file that parses but has no root element is treated as damaged. Because of this, callers
    // may dereference RootElement() whenever this returns true.
    if (loaded == XmlLoadResult::Ok && !doc.RootElement()) loaded = XmlLoadResult::Damaged;
    held = MayBeGoodFile(path, loaded, err);
    // The error number is kept only while the file is held; every other outcome resets it to 0.
    readError = held ? err : 0;
    if (loaded == XmlLoadResult::Ok) return true;
    if (held) {
        GetAppLog().WriteLog("%s %d %s cannot be read (%d): held, not written", "SecurityIndParam", 1,
                             path.c_str(), err);
    } else if (loaded != XmlLoadResult::Missing) {
        // The unusable file is moved aside, so the next save creates a fresh file instead of
        // destroying what may still be recovered.
        const std::string aside = KeepAside(path);
        GetAppLog().WriteLog("%s %d %s not taken (%d), kept as %s", "SecurityIndParam", 1, path.c_str(), err,
                             aside.c_str());
    }
    return false;
}
}  // namespace

std::string SecurityIndParam::ParamFilePath() const {
    return OwnFilePath(s_strProgramDir, m_Owner, ".par");
}

std::string SecurityIndParam::ExpFilePath() const {
    return OwnFilePath(s_strProgramDir, m_Owner, ".exp");
}

void SecurityIndParam::AcquireParams() {
    // Only the first user loads; a count below 1 is reset to 0. Loading does not set the changed
    // flag, so the flag is reset after the load. A change that was waiting for a held file is kept
    // pending: for example, a change made, a release that found the file held, then an acquire
    // that reads it leaves the flag at 1, and the next release writes it.
    if (m_nParamUse < 1) {
        m_nParamUse = 0;
        // A change that waits for its held file stays pending.
        const bool waiting = m_bParamsChanged && m_paramsFile.held;
        LoadParams();
        m_bParamsChanged = waiting ? 1 : 0;
    }
    ++m_nParamUse;
}

void SecurityIndParam::ReleaseParams() {
    // Only the release that brings the count to zero stores; extra releases are clamped back to 0.
    if (--m_nParamUse > 0) return;
    m_nParamUse = 0;
    if (m_bParamsChanged && StoreParams()) m_bParamsChanged = 0;
    // Updates the registry either way: the set leaves it after a successful store, or joins it
    // when the file is held.
    NoteWaiting();
}

void SecurityIndParam::AcquireExps() {
    if (m_nExpUse < 1) {
        m_nExpUse = 0;
        const bool waiting = m_bExpsChanged && m_expsFile.held;
        LoadExps();
        m_bExpsChanged = waiting ? 1 : 0;
    }
    ++m_nExpUse;
}

void SecurityIndParam::ReleaseExps() {
    if (--m_nExpUse > 0) return;
    m_nExpUse = 0;
    if (m_bExpsChanged && StoreExps()) m_bExpsChanged = 0;
    NoteWaiting();
}

bool SecurityIndParam::StoreParams() {
    // A held file is read again first so that its records merge in; the write goes ahead only if
    // that load cleared `held`.
    if (m_paramsFile.held) LoadParams();
    return !m_paramsFile.held && SaveParams();
}

bool SecurityIndParam::StoreExps() {
    if (m_expsFile.held) LoadExps();
    return !m_expsFile.held && SaveExps();
}

bool SecurityIndParam::IsParamsFileHeld(int* readError) const {
    if (readError) *readError = m_paramsFile.readError;
    return m_paramsFile.held;
}

bool SecurityIndParam::IsExpsFileHeld(int* readError) const {
    if (readError) *readError = m_expsFile.readError;
    return m_expsFile.held;
}

void SecurityIndParam::LoadParams() {
    const std::string path = ParamFilePath();
    if (path.empty()) return;
    tinyxml2::XMLDocument doc;
    // When the file cannot be taken, the arrays stay unchanged. Only a held file is reported to
    // the user.
    if (!ReadOwnFile(path, doc, m_paramsFile.held, m_paramsFile.readError)) {
        if (m_paramsFile.held) TellHeld(path, true, m_paramsFile.readError);
        return;
    }
    // Only "Parv" children of the root are read; any other element is ignored. Class, data type
    // and period are narrowed to int16_t by the casts.
    for (auto* e = doc.RootElement()->FirstChildElement("Parv"); e;
         e = e->NextSiblingElement("Parv")) {
        CParamValue v;
        v.m_nVersion = GetXmlAttrInt(e, "version");
        v.m_nClass = static_cast<int16_t>(GetXmlAttrInt(e, "Class"));
        v.m_strInd = GetXmlAttrString(e, "Ind");
        v.m_strParam = GetXmlAttrString(e, "Param");
        v.m_nDataType = static_cast<int16_t>(GetXmlAttrInt(e, "DataType"));
        v.m_nPeriod = static_cast<int16_t>(GetXmlAttrInt(e, "pe"));
        v.m_fParam = AttrDouble(e, "fParam");
        m_aParams.Insert(v);
    }
}

void SecurityIndParam::LoadExps() {
    const std::string path = ExpFilePath();
    if (path.empty()) return;
    tinyxml2::XMLDocument doc;
    if (!ReadOwnFile(path, doc, m_expsFile.held, m_expsFile.readError)) {
        if (m_expsFile.held) TellHeld(path, false, m_expsFile.readError);
        return;
    }
    for (auto* e = doc.RootElement()->FirstChildElement("ExpPar"); e;
         e = e->NextSiblingElement("ExpPar")) {
        CExpParam v;
        v.m_nVersion = GetXmlAttrInt(e, "version");
        v.m_nClass = static_cast<int16_t>(GetXmlAttrInt(e, "Class"));
        v.m_strInd = GetXmlAttrString(e, "Ind");
        v.m_strSearchName = GetXmlAttrString(e, "SearchName");
        v.m_nThick = static_cast<int16_t>(GetXmlAttrInt(e, "Thick"));
        unsigned color = 0;
        // When the unsigned parse fails, the signed reading is used instead, and the cast keeps
        // its bits.
        if (e->QueryUnsignedAttribute("Color", &color) != tinyxml2::XML_SUCCESS)
            color = static_cast<uint32_t>(GetXmlAttrInt(e, "Color"));
        v.m_crColor = color;
        v.m_bSelfThick = static_cast<uint8_t>(GetXmlAttrInt(e, "SelfThick"));
        v.m_bSelfColor = static_cast<uint8_t>(GetXmlAttrInt(e, "SelfColor"));
        m_aExps.Insert(v);
    }
}

bool SecurityIndParam::SaveParams() const {
    const std::string path = ParamFilePath();
    // With no path, or with a held file, nothing is written and the call returns false.
    if (path.empty() || m_paramsFile.held) return false;
    tinyxml2::XMLDocument doc;
    AddXmlDeclaration(doc);
    auto* root = doc.NewElement("IndPar");
    doc.InsertEndChild(root);
    for (const auto& v : m_aParams) {
        auto* e = doc.NewElement("Parv");
        e->SetAttribute("version", v.m_nVersion);
        e->SetAttribute("Class", v.m_nClass);
        e->SetAttribute("Ind", v.m_strInd.c_str());
        e->SetAttribute("Param", v.m_strParam.c_str());
        e->SetAttribute("DataType", v.m_nDataType);
        e->SetAttribute("pe", v.m_nPeriod);
        e->SetAttribute("fParam", FormatG(v.m_fParam).c_str());
        root->InsertEndChild(e);
    }
    return SaveXmlFile(doc, path);
}

bool SecurityIndParam::SaveExps() const {
    const std::string path = ExpFilePath();
    if (path.empty() || m_expsFile.held) return false;
    tinyxml2::XMLDocument doc;
    AddXmlDeclaration(doc);
    auto* root = doc.NewElement("IndExpPar");
    doc.InsertEndChild(root);
    for (const auto& v : m_aExps) {
        auto* e = doc.NewElement("ExpPar");
        e->SetAttribute("version", v.m_nVersion);
        e->SetAttribute("Class", v.m_nClass);
        e->SetAttribute("Ind", v.m_strInd.c_str());
        e->SetAttribute("SearchName", v.m_strSearchName.c_str());
        e->SetAttribute("Thick", v.m_nThick);
        // Written as unsigned so that LoadExps's first query reads it back.
        e->SetAttribute("Color", static_cast<unsigned>(v.m_crColor));
        e->SetAttribute("SelfThick", v.m_bSelfThick);
        e->SetAttribute("SelfColor", v.m_bSelfColor);
        root->InsertEndChild(e);
    }
    return SaveXmlFile(doc, path);
}

void SecurityIndParam::SetParamValue(const CParamValue& value) {
    // Linear search with the comparison keys. On a match only the value and version are replaced,
    // because the keys are already equal.
    for (auto& v : m_aParams) {
        if (SortArrayCompare(v, value) == 0) {
            v.m_fParam = value.m_fParam;
            v.m_nVersion = value.m_nVersion;
            m_bParamsChanged = 1;
            NoteWaiting();
            return;
        }
    }
    // With no equal entry, the value is added as a new record.
    m_aParams.Insert(value);
    m_bParamsChanged = 1;
    NoteWaiting();
}

void SecurityIndParam::SetExpParam(const CExpParam& value) {
    for (auto& v : m_aExps) {
        if (SortArrayCompare(v, value) == 0) {
            // The whole record is replaced, including the thickness, colour and their Self flags.
            v = value;
            m_bExpsChanged = 1;
            NoteWaiting();
            return;
        }
    }
    m_aExps.Insert(value);
    m_bExpsChanged = 1;
    // Called after every change, so a change to a half whose file is held joins the registry at
    // once.
    NoteWaiting();
}
