/*
 * Keeps one process-wide catalogue of indicators in a sorted array, and sets up the formula engine
 * around it. Read adds the IndItem elements of an XML file, and Write and Bytes turn the entries
 * back into an IndClass document. The market and colour table are set here before SetUp, which
 * hands them to the engine together with the call-backs. FindInd reads the catalogue singleton,
 * while GetParValue and CheckSecu answer the engine from an indicator's rows and the shared
 * market. BindIndicatorSecurity and UnbindIndicatorSecurity pair each acquire on a parameter set
 * with a release.
 */
#include "formula/YBIndClass.h"

#include <tinyxml2.h>

#include "formula/BuiltinEvaluators.h"
#include "formula/DataLoaders.h"
#include "formula/FormulaMarket.h"
#include "formula_engine/EngineTables.h"
#include "formula_engine/SouceEditor.h"
#include "foundation/MyLog.h"
#include "foundation/XmlFile.h"
#include "marketdata/SecurityIndParam.h"

namespace {
// Null until SetFormulaMarket or SetUp fills it; while it is null, CheckSecu gives 0 and binding
// changes only the code.
IFormulaMarket* g_market = nullptr;
// Handed to the engine only by SetUp, and only when it is non-null, so setting it after SetUp does
// not reach the engine.
COLORREF* g_colorTable = nullptr;
}  // namespace

void SetFormulaMarket(IFormulaMarket* market) {
    g_market = market;
}

IFormulaMarket* GetFormulaMarket() {
    return g_market;
}

void SetFormulaColorTable(COLORREF* table) {
    g_colorTable = table;
}

CYBIndClass::CYBIndClass() {
    // Find and Insert rely on this ascending order of entries, and Write emits entries in it.
    m_aInds.SetAscending(true);
}

CYBIndClass::~CYBIndClass() = default;

CYBIndClass* GetYBIndClass() {
    // Built on first call, so FindInd and every other caller share this one catalogue.
    static CYBIndClass instance;
    return &instance;
}

XmlLoadResult CYBIndClass::Read(const std::string& path, XmlLoadReport* report, bool setAside) {
    tinyxml2::XMLDocument doc;
    // The report is filled whatever the outcome. Entries are added only when the file loaded and
    // has a root element, and entries already present are kept alongside them.
    const XmlLoadReport found = LoadXmlFileToRewrite(doc, path, setAside);
    const XmlLoadResult loaded = found.result;
    if (report) *report = found;
    if (loaded == XmlLoadResult::Ok && doc.RootElement()) {
        for (auto* e = doc.RootElement()->FirstChildElement("IndItem"); e;
             e = e->NextSiblingElement("IndItem")) {
            CKlineLight ind;
            ind.Read(e);
            m_aInds.Insert(ind);
        }
    }
    GetAppLog().WriteLog("%s %d", "CYBIndClass::Read", 40);
    return loaded;
}

namespace {
// Write and Bytes share this builder, so the saved file and the returned bytes hold the same
// document.
void BuildCatalogue(const CSortArray<CKlineLight>& inds, tinyxml2::XMLDocument& doc) {
    AddXmlDeclaration(doc);
    auto* root = doc.NewElement("IndClass");
    doc.InsertEndChild(root);
    for (const auto& ind : inds) {
        auto* e = doc.NewElement("IndItem");
        root->InsertEndChild(e);
        ind.Write(e);
    }
}
}  // namespace

bool CYBIndClass::Write(const std::string& path) const {
    tinyxml2::XMLDocument doc;
    BuildCatalogue(m_aInds, doc);
    return SaveXmlFile(doc, path);
}

std::string CYBIndClass::Bytes() const {
    tinyxml2::XMLDocument doc;
    BuildCatalogue(m_aInds, doc);
    return XmlFileBytes(doc);
}

int CYBIndClass::Insert(const CKlineLight& ind) {
    return m_aInds.Insert(ind);
}

int CYBIndClass::Find(const CKlineLight& key) const {
    return m_aInds.Find(key);
}

int CYBIndClass::Find(const std::string& name) const {
    CKlineLight key;
    key.m_strName = name;
    return m_aInds.Find(key);
}

// An existing entry keeps its description, help, chart and axes. A new one takes them from
// `edited`. Either way the parameter rows are replaced before compiling, so the formula is checked
// against the new rows.
int CYBIndClass::Update(const CKlineLight& edited) {
    const int i = Find(edited.m_strName);
    CKlineLight candidate;
    if (i >= 0) {
        candidate = GetAt(i);
    } else {
        candidate.m_strName = edited.m_strName;
        candidate.m_strDesc = edited.m_strDesc;
        candidate.m_strHelp = edited.m_strHelp;
        candidate.m_nMainChart = edited.m_nMainChart;
        candidate.m_aAxeValues = edited.m_aAxeValues;
    }
    candidate.m_aParams = edited.m_aParams;
    std::string message;
    int first = 0, last = 0;
    // A nonzero result leaves the catalogue untouched.
    if (candidate.GetRepInfo(edited.m_strFormula, message, first, last) != 0) return -1;
    if (i < 0) return m_aInds.Insert(candidate);
    // Replaced in place: the name is unchanged, so the sort order still holds.
    m_aInds[static_cast<size_t>(i)] = candidate;
    return i;
}

void CYBIndClass::SetUp() {
    if (g_colorTable) CIndicatorExp::m_pColor = g_colorTable;
    // Falls back to the data-centre market only when none was set beforehand.
    if (!g_market) g_market = GetDataCenterMarket();
    InstallBuiltinEvaluators();
    InstallDataLoaders();
    CKlineLight::m_pfGetParValue = &GetParValue;
    CSouceEditor::m_pfFindInd = &FindInd;
    CSouceEditor::m_pfCheckSecu = &CheckSecu;
    static constexpr int32_t kPeriods[kDataTypeAndPeriodSize] = {2, 3, 4, 5, 6, 13, 1,
                                                                 2, 3, 4, 5, 6, -1};
    // Copied entry by entry, so kPeriods must have exactly kDataTypeAndPeriodSize values.
    for (int i = 0; i < kDataTypeAndPeriodSize; ++i) m_DataTypeAndPeriod[i] = kPeriods[i];
    GetAppLog().WriteLog("%s %d", "CYBIndClass::SetUp", 162);
}

void BindIndicatorSecurity(const CIndSecuCode& code, CKlineLight& ind) {
    // The code is set before the look-up, so an unknown security still changes it.
    ind.m_SecuCode = code;
    SecurityIndParam* set = g_market ? g_market->GetParamSet(code) : nullptr;
    if (!set) return;
    auto* old = static_cast<SecurityIndParam*>(ind.m_pParamSet);
    // Returning here keeps the acquire counts from being raised twice for the same set.
    if (old == set) return;
    // The old set is released before the new one is acquired, so every acquire has exactly one
    // release.
    if (old) {
        old->ReleaseParams();
        old->ReleaseExps();
    }
    ind.m_pParamSet = set;
    set->AcquireParams();
    set->AcquireExps();
}

void UnbindIndicatorSecurity(CKlineLight& ind) {
    if (auto* old = static_cast<SecurityIndParam*>(ind.m_pParamSet)) {
        old->ReleaseParams();
        old->ReleaseExps();
    }
    ind.m_pParamSet = nullptr;
}

double GetParValue(CKlineLight* ind, int index, void* paramSet) {
    // A null indicator or an index outside its rows gives 0.
    if (!ind || index < 0 || index >= static_cast<int>(ind->m_aParams.size())) return 0;
    const CIndicatorParam& row = ind->m_aParams[static_cast<size_t>(index)];
    // Precedence: a fixed value first, then a stored per-security value with a non-negative
    // version, and otherwise the row's default.
    if (row.m_bFixed) return row.m_dFixedValue;
    if (paramSet) {
        auto* set = static_cast<SecurityIndParam*>(paramSet);
        CParamValue key;
        // The key matches on class 0, indicator name, parameter name, data type and period, so the
        // same parameter stores separate values per period.
        key.m_nClass = 0;
        key.m_strInd = ind->m_strName;
        key.m_strParam = row.m_strName;
        key.m_nDataType = ind->m_nDataType;
        key.m_nPeriod = ind->m_nPeriod;
        int i = set->m_aParams.Find(key);
        if (i >= 0 && set->m_aParams[static_cast<size_t>(i)].m_nVersion >= 0)
            return set->m_aParams[static_cast<size_t>(i)].m_fParam;
    }
    return row.m_dDefault;
}

// Returns a copy, so the caller's changes never reach the catalogue. Returns null when the name is
// absent.
std::unique_ptr<CKlineLight> FindInd(const std::string& name) {
    CYBIndClass* cat = GetYBIndClass();
    int i = cat->Find(name);
    if (i < 0) return nullptr;
    auto copy = std::make_unique<CKlineLight>();
    *copy = cat->GetAt(i);
    return copy;
}

int CheckSecu(const CIndSecuCode& code) {
    return g_market && g_market->HasSecurity(code) ? 1 : 0;
}
