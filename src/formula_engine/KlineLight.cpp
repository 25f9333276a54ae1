/*
 * Holds one indicator: its definition as stored in XML (name, description, axis values, parameter
 * rows, formula and help), the compiled program shared between copies, and its output lines and
 * draw arguments. Compiling (EvalLight, GetRepInfo, UseProgram) lays the lines out from the
 * program; MakeRoom sets the bar count, and Calc evaluates over the asked bars and says whether
 * the value range changed. Run executes the program on a record stack: series come in through load
 * functions, variables live in m_aVars, and results go to the lines, with arrays passed between
 * stack, variables and lines by swapping or viewing rather than copying wherever the record kinds
 * and capacities allow. TakeStorage, GrowStorage, UnprimeResume and GC move, budget and free that
 * storage.
 */
#include "formula_engine/KlineLight.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "formula_engine/CoreFunctions.h"
#include "formula_engine/Element.h"
#include "formula_engine/EngineStatus.h"
#include "formula_engine/EngineTables.h"
#include "formula_engine/FormulaCompiler.h"
#include "formula_engine/FormulaProgram.h"
#include "formula_engine/ProgramVerifier.h"
#include "formula_engine/SouceEditor.h"
#include "foundation/MyLog.h"

// When set, supplies every parameter not forced for the evaluation, ahead of the fixed value and
// the default.
CKlineLight::GetParValueFn CKlineLight::m_pfGetParValue = nullptr;

CKlineLight::CKlineLight() = default;

CKlineLight::CKlineLight(const CKlineLight& other) {
    CopyFrom(other);
}

CKlineLight& CKlineLight::operator=(const CKlineLight& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

CKlineLight::~CKlineLight() = default;

// Definition, settings and sub-formulas are copied (sub-formulas deeply), and the compiled program
// is shared. The evaluation context, variables and resume state are not copied, so the copy starts
// its evaluations afresh; the bar and parameter-set pointers are copied, and both objects then
// refer to the same ones.
void CKlineLight::CopyFrom(const CKlineLight& o) {
    m_strName = o.m_strName;
    m_strDesc = o.m_strDesc;
    m_strFormula = o.m_strFormula;
    m_strHelp = o.m_strHelp;
    m_nMainChart = o.m_nMainChart;
    m_aAxeValues = o.m_aAxeValues;
    m_aParams = o.m_aParams;
    m_aExps = o.m_aExps;
    m_aDrawExps = o.m_aDrawExps;
    m_aDrawFuncs = o.m_aDrawFuncs;
    m_SecuCode = o.m_SecuCode;
    m_nDataType = o.m_nDataType;
    m_nPeriod = o.m_nPeriod;
    m_pParamSet = o.m_pParamSet;
    m_pBars = o.m_pBars;
    m_nBarCount = o.m_nBarCount;
    m_nCalcFirst = o.m_nCalcFirst;
    m_nCalcEnd = o.m_nCalcEnd;
    m_nShowFirst = o.m_nShowFirst;
    m_nShowEnd = o.m_nShowEnd;
    m_bShowDepend = o.m_bShowDepend;
    m_aSubFormulas.clear();
    for (const auto& s : o.m_aSubFormulas)
        m_aSubFormulas.push_back(s ? std::make_unique<CKlineLight>(*s) : nullptr);
    m_nLastStatus = o.m_nLastStatus;
    m_strLastError = o.m_strLastError;
    m_pProgram = o.m_pProgram;
    m_pCtx.reset();
    m_aVars.clear();
    m_pResume.reset();
    m_nKeptBars = 0;
    // With no last range, the copy's first Calc reports its range as changed.
    m_bLastRange = 0;
}

namespace {

// Ten significant digits: 1/3 is written "0.3333333333", so a value with more digits comes back
// slightly different after Write and Read.
std::string FormatNumber(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// A missing, unparsable or non-finite attribute gives def.
double AttrDouble(const tinyxml2::XMLElement* e, const char* name, double def) {
    double v = def;
    if (e->QueryDoubleAttribute(name, &v) != tinyxml2::XML_SUCCESS) return def;
    return std::isfinite(v) ? v : def;
}

// A missing or unparsable attribute gives def.
int AttrInt(const tinyxml2::XMLElement* e, const char* name, int def) {
    int v = def;
    return e->QueryIntAttribute(name, &v) == tinyxml2::XML_SUCCESS ? v : def;
}

const char* AttrText(const tinyxml2::XMLElement* e, const char* name) {
    const char* s = e->Attribute(name);
    // Never null, so the result can be assigned to a std::string.
    return s ? s : "";
}

// A missing child or one with no text gives "".
std::string ChildText(const tinyxml2::XMLElement* e, const char* name) {
    const tinyxml2::XMLElement* c = e->FirstChildElement(name);
    const char* t = c ? c->GetText() : nullptr;
    return t ? t : "";
}

}  // namespace

// Returns 1 for a null element or an empty name, 0 otherwise. The compiled program and the lines
// are dropped, so Calc or InitialCalc compiles the new formula before evaluating.
int CKlineLight::Read(const tinyxml2::XMLElement* e) {
    if (!e) return 1;
    m_strName = AttrText(e, "Name");
    m_strDesc = AttrText(e, "Desc");
    m_nMainChart = AttrInt(e, "Main", 0);
    m_aAxeValues.clear();
    std::string axis = AttrText(e, "Axis");
    // Comma-separated numbers; a part that does not parse, is empty or is not finite is skipped.
    // Example: "80,x,,20" gives 20 and 80.
    for (size_t pos = 0; pos < axis.size();) {
        size_t comma = axis.find(',', pos);
        std::string part =
            axis.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char* end = nullptr;
        double v = std::strtod(part.c_str(), &end);
        if (end != part.c_str() && std::isfinite(v)) m_aAxeValues.push_back(v);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    std::sort(m_aAxeValues.begin(), m_aAxeValues.end());
    m_aParams.clear();
    // One row per Param child in document order; m_bSet is not read and stays 0.
    for (const auto* p = e->FirstChildElement("Param"); p; p = p->NextSiblingElement("Param")) {
        CIndicatorParam row;
        row.m_strName = AttrText(p, "Name");
        row.m_dMin = AttrDouble(p, "Min", 0);
        row.m_dMax = AttrDouble(p, "Max", 100);
        row.m_dDefault = AttrDouble(p, "Def", 0);
        row.m_dStep = AttrDouble(p, "Step", 1);
        row.m_nStepCount = AttrInt(p, "StepCount", 0);
        row.m_bFixed = AttrInt(p, "Fixed", 0);
        row.m_dFixedValue = AttrDouble(p, "FixedValue", 0);
        m_aParams.push_back(row);
    }
    m_strFormula = ChildText(e, "Formula");
    m_strHelp = ChildText(e, "Help");
    m_pProgram.reset();
    m_aExps.clear();
    m_aDrawExps.clear();
    m_aDrawFuncs.clear();
    // Everything else has been read even when this reports failure for an empty name.
    return m_strName.empty() ? 1 : 0;
}

// Writes what Read reads: Axis only when there are axis values, Help only when there is help, and
// Formula whenever e is not null; doubles go through FormatNumber.
void CKlineLight::Write(tinyxml2::XMLElement* e) const {
    if (!e) return;
    e->SetAttribute("Name", m_strName.c_str());
    e->SetAttribute("Desc", m_strDesc.c_str());
    e->SetAttribute("Main", m_nMainChart);
    if (!m_aAxeValues.empty()) {
        std::string axis;
        for (size_t i = 0; i < m_aAxeValues.size(); ++i)
            axis += (i ? "," : "") + FormatNumber(m_aAxeValues[i]);
        e->SetAttribute("Axis", axis.c_str());
    }
    tinyxml2::XMLDocument* doc = e->GetDocument();
    for (const auto& row : m_aParams) {
        auto* p = doc->NewElement("Param");
        p->SetAttribute("Name", row.m_strName.c_str());
        p->SetAttribute("Min", FormatNumber(row.m_dMin).c_str());
        p->SetAttribute("Max", FormatNumber(row.m_dMax).c_str());
        p->SetAttribute("Def", FormatNumber(row.m_dDefault).c_str());
        p->SetAttribute("Step", FormatNumber(row.m_dStep).c_str());
        p->SetAttribute("StepCount", row.m_nStepCount);
        p->SetAttribute("Fixed", row.m_bFixed);
        p->SetAttribute("FixedValue", FormatNumber(row.m_dFixedValue).c_str());
        e->InsertEndChild(p);
    }
    auto* f = doc->NewElement("Formula");
    f->SetText(m_strFormula.c_str());
    e->InsertEndChild(f);
    if (!m_strHelp.empty()) {
        auto* h = doc->NewElement("Help");
        h->SetText(m_strHelp.c_str());
        e->InsertEndChild(h);
    }
}

namespace {
// The program's parameter indices follow this order, and GetParamValue reads the rows by the same
// index.
std::vector<std::string> ParamNames(const std::vector<CIndicatorParam>& params) {
    std::vector<std::string> names;
    names.reserve(params.size());
    for (const auto& p : params) names.push_back(p.m_strName);
    return names;
}

// Compiles a formula text with these parameters; what went wrong, if anything, goes to the
// caller's message and character range as well.
std::shared_ptr<const FormulaProgram> CompileReporting(const std::string& text,
                                                       const std::vector<CIndicatorParam>& params,
                                                       CompileError& err, std::string& message,
                                                       int& first, int& last) {
    // The message and character range are overwritten on success as well.
    auto prog = CompileFormula(text, ParamNames(params), err);
    message = err.message;
    first = err.first;
    last = err.last;
    return prog;
}

// After the settings, the values are dropped and noted as written from bar 0, so a reader that
// kept any treats them all as changed.
void ApplyLineStyle(CIndicatorExp& e, const LineStyle& s) {
    e.m_strName = s.name;
    e.m_nStyle = s.style;
    e.m_nLayer = s.layer;
    e.m_nShift = s.shift;
    e.m_nHAlign = s.halign;
    e.m_nVAlign = s.valign;
    e.m_bMainChart = s.mainChart;
    e.m_bOwnColor = s.ownColor;
    e.m_crColor = s.color;
    e.m_nThick = s.thick;
    e.m_bNoTitle = s.noTitle;
    e.m_bPrices = s.prices ? 1 : 0;
    e.Clear();
    e.ValuesWritten(0);
}
}  // namespace

// Compiles only to check the text; the indicator is not changed. Returns 0 or the compiler's error
// code.
int CKlineLight::GetAxeInfo(const std::string& text, std::string& message, int& first, int& last) {
    CompileError err;
    auto prog = CompileReporting(text, m_aParams, err, message, first, last);
    return prog ? 0 : err.code;
}

// On success the text and program replace the current ones and the lines are laid out anew; on
// failure nothing changes.
int CKlineLight::GetRepInfo(const std::string& text, std::string& message, int& first, int& last) {
    CompileError err;
    auto prog = CompileReporting(text, m_aParams, err, message, first, last);
    if (!prog) return err.code;
    m_strFormula = text;
    m_pProgram = std::move(prog);
    LayOut();
    return 0;
}

int CKlineLight::EvalLight(std::string& message, int& first, int& last) {
    CompileError err;
    auto prog = CompileReporting(m_strFormula, m_aParams, err, message, first, last);
    // A failed compile drops the program and all lines, so every later Calc fails until the
    // formula compiles.
    if (!prog) {
        m_pProgram.reset();
        m_aExps.clear();
        m_aDrawExps.clear();
        m_aDrawFuncs.clear();
        return err.code;
    }
    m_pProgram = std::move(prog);
    LayOut();
    return 0;
}

// A null program leaves the lines as they were.
void CKlineLight::UseProgram(std::shared_ptr<const FormulaProgram> program) {
    m_pProgram = std::move(program);
    if (m_pProgram) LayOut();
}

// One line per program line and one draw argument per drawArgs entry; resize keeps the existing
// line objects and their arrays. Draw arguments get kNoDraw, which also keeps them out of Calc's
// range measure.
void CKlineLight::LayOut() {
    const FormulaProgram& p = *m_pProgram;
    m_aExps.resize(p.lines.size());
    for (size_t i = 0; i < p.lines.size(); ++i) ApplyLineStyle(m_aExps[i], p.lines[i]);
    m_aDrawExps.resize(p.drawArgs.size());
    for (size_t i = 0; i < p.drawArgs.size(); ++i) {
        ApplyLineStyle(m_aDrawExps[i], p.drawArgs[i]);
        m_aDrawExps[i].m_nStyle = CIndicatorExp::kNoDraw;
    }
    m_aDrawFuncs = p.drawFuncs;
    m_bLastRange = 0;
}

int CKlineLight::InitialCalc(const CIndSecuCode& code, int16_t dataType, int16_t period) {
    m_SecuCode = code;
    m_nDataType = dataType;
    m_nPeriod = period;
    // Compiles only when there is no program yet; otherwise returns 0.
    if (m_pProgram) return 0;
    std::string msg;
    int f, l;
    return EvalLight(msg, f, l);
}

void CKlineLight::MakeRoom(int count) {
    // A negative count is taken as 0.
    if (count < 0) count = 0;
    m_nBarCount = count;
    // A training session adds one bar at a time: the results keep their storage and only
    // grow (the vector's growth is geometric), and what they held is not zeroed, as every
    // reader stops at the valid bars [m_nFirst, m_nLast] and the next calculation writes them.
    for (auto* list : {&m_aExps, &m_aDrawExps}) {
        for (auto& e : *list) {
            e.Clear();
            GrowForBars(e.m_aValues, static_cast<size_t>(count));
        }
    }
    m_bLastRange = 0;
}

// One bit per load slot of the elements with market 0 and data type 0; slots from 64 cannot be
// represented and are left out. Example: slots 0 and 3 give 9.
uint64_t CKlineLight::OwnSeriesSlots() const {
    uint64_t mask = 0;
    if (m_pProgram)
        for (const auto& e : m_pProgram->elements)
            if (e.secu.m_nMarket == 0 && e.dataType == 0 && e.slot < 64)
                mask |= uint64_t(1) << e.slot;
    return mask;
}

double CKlineLight::GetParamValue(int index) {
    // An index outside the rows gives 0. Otherwise the value forced for one evaluation comes
    // first, then the callback, then the fixed value, then the default.
    if (index < 0 || index >= static_cast<int>(m_aParams.size())) return 0;
    const CIndicatorParam& row = m_aParams[static_cast<size_t>(index)];
    if (row.m_bSet) return row.m_dSetValue;
    if (m_pfGetParValue) return m_pfGetParValue(this, index, m_pParamSet);
    return row.m_bFixed ? row.m_dFixedValue : row.m_dDefault;
}

// Values go, storage stays, and the last status and error are reset.
void CKlineLight::ClearResults() {
    for (auto& e : m_aExps) e.Clear();
    for (auto& e : m_aDrawExps) e.Clear();
    m_nLastStatus = 0;
    m_strLastError.clear();
}

// This indicator takes from's evaluation context, resume state and variables only where it has
// none of its own; from's resume state is dropped either way. The lines of both are noted as
// written from 0, because their values are dropped or moved.
void CKlineLight::TakeStorage(CKlineLight& from) {
    if (&from == this) return;
    from.ClearResults();
    for (auto* list : {&m_aExps, &m_aDrawExps, &from.m_aExps, &from.m_aDrawExps})
        for (CIndicatorExp& e : *list) e.ValuesWritten(0);
    from.UnprimeResume();
    from.m_bLastRange = 0;
    if (!m_pResume) m_pResume = std::move(from.m_pResume);
    from.m_pResume.reset();
    if (!m_pCtx) m_pCtx = std::move(from.m_pCtx);
    if (m_aVars.empty()) {
        m_aVars = std::move(from.m_aVars);
        from.m_aVars.clear();
        // Only the arrays come along: a variable that saw another record's values (now
        // gone or someone else's) sees nothing.
        for (CValueRecord& v : m_aVars) {
            if (v.IsView()) v.Reserve(1);
            // Each variable taken reads as a number with no valid bars until the next evaluation
            // stores it.
            v.m_nKind = CValueRecord::kNumber;
            v.m_nFirst = 0;
            v.m_nLast = -1;
        }
    }
    // A line takes the other's array only when it is larger, and from gets the smaller one back;
    // the taken values then read as none. Example: 1000 values here and 5000 there are swapped.
    auto takeValues = [](std::vector<CIndicatorExp>& to, std::vector<CIndicatorExp>& fro) {
        for (size_t i = 0; i < to.size() && i < fro.size(); ++i)
            if (to[i].m_aValues.size() < fro[i].m_aValues.size()) {
                to[i].m_aValues.swap(fro[i].m_aValues);
                to[i].Clear();
            }
    };
    takeValues(m_aExps, from.m_aExps);
    takeValues(m_aDrawExps, from.m_aDrawExps);
}

// Returns what could not be grown within budget, summed over the stack, the variables and the
// lines; the stack depth matches what Run prepares.
int64_t CKlineLight::GrowStorage(int count, int64_t& budget) {
    if (!m_pProgram || count <= 0) return 0;
    const FormulaProgram& p = *m_pProgram;
    // As Run fetches them: each distinct series once.
    std::unordered_set<std::string> series;
    // The key matches Run's fetch key, so the count here is the number of distinct series Run
    // fetches.
    for (const ElementSpec& e : p.elements)
        series.insert(std::to_string(e.slot) + '|' + std::to_string(e.dataType) + '|' +
                      std::to_string(e.period) + '|' + std::to_string(e.secu.m_nMarket) + '|' +
                      e.secu.m_strCode);
    if (!m_pCtx) m_pCtx = std::make_unique<CSouceEditor>();
    int64_t missing = m_pCtx->GrowStorage(p.maxDepth + 2, count, static_cast<int>(series.size()), budget);
    // A variable stored from the stack takes the stack's array, which then needs another;
    // the others only see arrays that are there already.
    if (m_aVars.size() < p.varNames.size()) m_aVars.resize(p.varNames.size());
    // Only variables written by StoreVar or CopyVar are grown.
    for (const Instr& in : p.code)
        if ((in.op == Op::StoreVar || in.op == Op::CopyVar) && in.a < m_aVars.size())
            missing += m_aVars[in.a].GrowToward(count, budget);
    for (auto* list : {&m_aExps, &m_aDrawExps})
        for (CIndicatorExp& e : *list) missing += GrowArray(e.m_aValues, static_cast<size_t>(count), budget);
    return missing;
}

// Drops the results and the resume state's priming, and clears the last range, so the next Calc
// reports a change.
void CKlineLight::Varialized() {
    ClearResults();
    for (auto* list : {&m_aExps, &m_aDrawExps})
        for (CIndicatorExp& e : *list) e.ValuesWritten(0);
    UnprimeResume();
    m_bLastRange = 0;
}

void CKlineLight::UnprimeResume() {
    // The results' arrays stay for the next evaluation that goes on: at a million bars they
    // are hundreds of megabytes, which the first quote after every reload or whole
    // calculation would otherwise allocate and clear again.
    if (m_pResume) m_pResume->primed = false;
}

// Sums the capacities of the resume results that own their arrays; a view adds 0, since its array
// is held elsewhere.
int64_t CKlineLight::ResumeRoom() const {
    int64_t room = 0;
    if (m_pResume)
        for (const ResumeSlot& r : m_pResume->results) room += r.rec.IsView() ? 0 : r.rec.Capacity();
    return room;
}

// Frees all evaluation storage; the definition and the compiled program stay.
void CKlineLight::GC() {
    for (auto& e : m_aExps) e.Release();
    for (auto& e : m_aDrawExps) e.Release();
    m_pCtx.reset();
    m_aVars.clear();
    m_aVars.shrink_to_fit();
    m_pResume.reset();
    m_bLastRange = 0;
}

// The kept-bars count and the skip-range flag apply to this call only and are reset first. Returns
// 0 only when compiling fails; otherwise 1, or whether the value range changed.
int CKlineLight::Calc(int first, int end) {
    const int kept = m_nKeptBars;
    m_nKeptBars = 0;
    const bool skipRange = m_bSkipRange;
    m_bSkipRange = false;
    if (!m_pProgram) {
        m_pResume.reset();
        std::string msg;
        int f, l;
        if (EvalLight(msg, f, l) != 0) {
            m_nLastStatus = EngineStatus::kCalcFailed;
            m_strLastError = msg;
            return 0;
        }
    }
    int n = m_nBarCount;
    // Each line's writes are noted as they are made; a line this calculation leaves without
    // a note (a failure, no data) vouches for nothing.
    std::vector<uint64_t> revisions;
    revisions.reserve(m_aExps.size() + m_aDrawExps.size());
    for (auto* list : {&m_aExps, &m_aDrawExps})
        for (const CIndicatorExp& e : *list) revisions.push_back(e.GetValuesRevision());
    struct NoteUnwritten {
        CKlineLight& ind;
        const std::vector<uint64_t>& before;
        ~NoteUnwritten() {
            size_t k = 0;
            for (auto* list : {&ind.m_aExps, &ind.m_aDrawExps})
                for (CIndicatorExp& e : *list)
                    if (k >= before.size() || before[k++] == e.GetValuesRevision()) e.ValuesWritten(0);
        }
    } noteUnwritten{*this, revisions};
    // The last value range stays: it tells whether this calculation changed it.
    ClearResults();
    int cf = m_nCalcFirst, ce = m_nCalcEnd;
    // The stored calculation range wins when it is non-empty; example: both 0 take first and end.
    // Either way the range is clamped to [0, n).
    if (ce <= cf) {
        cf = first;
        ce = end;
    }
    cf = std::max(cf, 0);
    ce = std::min(ce, n);
    // With no bars or an empty range nothing runs; the status says the calculation failed and the
    // resume state is dropped.
    if (n <= 0 || ce <= cf) {
        m_pResume.reset();
        m_nLastStatus = EngineStatus::kCalcFailed;
        m_strLastError = "没有数据";
    } else {
        // Long series times many intermediates can exhaust memory: the indicator then shows
        // nothing, and the chart that asked goes on.
        try {
            if (ResumeWanted(kept)) {
                // Run and RunResumed take the last bar inclusively, hence ce - 1.
                RunResumed(cf, ce - 1, kept);
            } else {
                UnprimeResume();
                Run(cf, ce - 1);
            }
        } catch (const std::bad_alloc&) {
            ClearResults();
            m_pResume.reset();
            m_nLastStatus = EngineStatus::kNoMemory;
            m_strLastError = "内存不足";
            // The stack is marked empty, so none of its records is taken for a live value
            // afterwards.
            if (m_pCtx) m_pCtx->m_nTop = -1;
        }
    }

    // Returns 1 without measuring.
    if (skipRange) {
        m_bLastRange = 0;  // the next range measured is told as changed
        return 1;
    }
    // Value range over the asked bars, to tell the caller whether its axis must change.
    double mx = 0, mn = 0;
    int bFirst = 1;
    int a = std::max(first, 0), b = std::min(end, n);
    if (m_nShowEnd > m_nShowFirst) {  // the axis only follows the bars on screen
        a = std::max(a, m_nShowFirst);
        b = std::min(b, m_nShowEnd);
    }
    // Only drawn value lines count, each clipped to its valid bars; a line with no valid bars
    // starts at b and so adds nothing.
    for (const auto& e : m_aExps)
        if (e.m_nStyle != CIndicatorExp::kNoDraw && e.IsValue())
            e.GetMaxMin(std::max(a, e.m_nFirst == CIndicatorExp::kNoValid ? b : e.m_nFirst),
                        std::min(b, e.m_nLast + 1), mx, mn, bFirst);
    // Changed when there was no last range or none was found now; otherwise when either bound
    // differs. Example: 10..20 measured again as 10..20 gives 0.
    int changed = !m_bLastRange || (bFirst ? 1 : (mx != m_dLastMax || mn != m_dLastMin));
    m_bLastRange = !bFirst;
    m_dLastMax = mx;
    m_dLastMin = mn;
    return changed;
}

// Whether the last read of a variable (the instruction at pc) may take the variable's array
// instead of seeing it through a view: only when the operation right after it works bar by
// bar (and so writes its result over the array rather than into one more), the variable
// owns a whole series, and no record still to be read sees that array: neither a record on
// the stack nor another variable (B:=A leaves B seeing A's array).
bool CKlineLight::TakesLastRead(const FormulaProgram& p, size_t pc, const CValueRecord& var,
                                const CSouceEditor& ctx, int n) const {
    // The last instruction has nothing after it to write over the array.
    if (pc + 1 >= p.code.size()) return false;
    const Op next = p.code[pc + 1].op;
    if (next != Op::Binary && next != Op::Unary) return false;
    if (var.m_nKind != CValueRecord::kSeries || var.IsView() || !var.m_pData ||
        var.Capacity() < n)
        return false;
    return !IsSeen(var, ctx);
}

// Whether a record on the stack or a variable other than rec itself sees rec's array.
bool CKlineLight::IsSeen(const CValueRecord& rec, const CSouceEditor& ctx) const {
    const double* data = rec.m_pData;
    if (!data) return false;
    for (int i = 0; i <= ctx.m_nTop; ++i)
        if (ctx.m_aStack[static_cast<size_t>(i)].m_pData == data) return true;
    for (const CValueRecord& other : m_aVars)
        if (&other != &rec && other.m_pData == data) return true;
    return false;
}

namespace {

// Only the low four bits of v are used.
char HexDigit(int v) {
    return "0123456789ABCDEF"[v & 15];
}

}  // namespace

// Status 26, for example, adds "0x1A" to the message. The stack is marked empty, and the status is
// returned for the caller to return in turn.
int CKlineLight::SetFailure(uint8_t status, const std::string& what) {
    m_nLastStatus = status;
    char code[8] = {'0', 'x', HexDigit(status >> 4), HexDigit(status), 0};
    m_strLastError = what + " (错误 " + code + ")";
    if (m_pCtx) m_pCtx->m_nTop = -1;
    return static_cast<int>(status);
}

// Executes the whole program over bars [rf, rl] with arrays sized for n bars; returns 0 or the
// status of the failure that stopped it.
int CKlineLight::Run(int rf, int rl) {
    const FormulaProgram& p = *m_pProgram;
    const int n = m_nBarCount;
    if (!m_pCtx) m_pCtx = std::make_unique<CSouceEditor>();
    CSouceEditor& ctx = *m_pCtx;
    ctx.m_pFormula = this;
    ctx.m_bPartial = 0;
    ctx.m_nResume = -1;
    ctx.m_pPrevious = nullptr;
    ctx.m_pKept = nullptr;
    // Each run gets a fresh evaluation serial.
    ctx.m_nEvalSerial = CSouceEditor::NextEvalSerial();
    ctx.Prepare(p.maxDepth + 2, n);
    if (m_aVars.size() < p.varNames.size()) m_aVars.resize(p.varNames.size());

    // Each distinct series is fetched once per evaluation; its last use takes the record
    // itself instead of a copy.
    std::vector<std::unique_ptr<CValueRecord>> loaded(p.elements.size());
    // What the fetched series leave behind serves the next evaluation's fetches.
    struct ReturnSpares {
        CSouceEditor& ctx;
        std::vector<std::unique_ptr<CValueRecord>>& records;
        ~ReturnSpares() {
            for (auto& r : records)
                if (r) ctx.GiveSpare(r->ReleaseData());
        }
    } returnSpares{ctx, loaded};
    // alias is -1 for the first element of each key and that element's index for later ones: CLOSE
    // at elements 0 and 2 gives alias[2] = 0.
    std::vector<int> alias(p.elements.size(), -1);
    std::vector<int> uses(p.elements.size(), 0);
    // Keyed by what an element fetches, so a formula of many series names stays linear.
    std::unordered_map<std::string, int> firstOf;
    firstOf.reserve(p.elements.size());
    for (size_t i = 0; i < p.elements.size(); ++i) {
        const ElementSpec& e = p.elements[i];
        std::string key = std::to_string(e.slot) + '|' + std::to_string(e.dataType) + '|' +
                          std::to_string(e.period) + '|' + std::to_string(e.secu.m_nMarket) + '|' +
                          e.secu.m_strCode;
        auto [it, fresh] = firstOf.emplace(std::move(key), static_cast<int>(i));
        if (!fresh) alias[i] = it->second;
    }
    // Reads are counted on the first element of each key, so the example above counts 2 on element
    // 0; left counts them down.
    for (const Instr& in : p.code)
        if (in.op == Op::Load) ++uses[static_cast<size_t>(alias[in.a] >= 0 ? alias[in.a] : in.a)];
    std::vector<int> left = uses;  // reads still to come

    auto fail = [&](uint8_t status, const Instr&, const std::string& what) {
        return SetFailure(status, what);
    };

    // The stack was sized from the program's verified depth; should a program ever need more
    // or less than it says, the evaluation stops with a status instead of writing past the
    // stack or reading below it.
    const int stackSize = static_cast<int>(ctx.m_aStack.size());
    // Fails when an instruction takes more records than the stack holds or would leave more than
    // it has room for; example: an empty stack (top -1) and a Binary taking 2.
    auto badDepth = [&](const Instr& in) {
        const auto e = InstrStackEffect(in);
        return e.takes < 0 || ctx.m_nTop + 1 < e.takes || ctx.m_nTop + 1 - e.takes + e.leaves > stackSize;
    };

    ctx.m_nTop = -1;
    for (size_t pc = 0; pc < p.code.size(); ++pc) {
        const Instr& in = p.code[pc];
        if (badDepth(in)) return fail(EngineStatus::kCalcFailed, in, "公式计算栈溢出");
        switch (in.op) {
            case Op::Nop:
                break;
            case Op::PushNum:
            case Op::PushParam: {
                CValueRecord& r = ctx.m_aStack[static_cast<size_t>(++ctx.m_nTop)];
                r.m_nKind = CValueRecord::kNumber;
                // Numbers and parameters are valid over the whole asked range.
                r.m_dValue = in.op == Op::PushNum ? in.num : GetParamValue(in.a);
                r.m_nFirst = rf;
                r.m_nLast = rl;
                break;
            }
            case Op::PushText: {
                CValueRecord& r = ctx.m_aStack[static_cast<size_t>(++ctx.m_nTop)];
                r.SetText(p.texts[in.a].c_str());
                r.m_nFirst = rf;
                r.m_nLast = rl;
                break;
            }
            case Op::Load: {
                int src = alias[in.a] >= 0 ? alias[in.a] : in.a;
                // The first read of a series fetches it through its slot's load function; a
                // missing function, a failing status or an exception stops the run.
                if (!loaded[static_cast<size_t>(src)]) {
                    const ElementSpec& es = p.elements[static_cast<size_t>(src)];
                    LoadFunction fn =
                        es.slot < kLoadFunctionSlots ? aLoadFunctions[es.slot] : nullptr;
                    if (!fn)
                        return fail(EngineStatus::kCalcFailed, in,
                                    "没有可用的行情数据: " + p.texts[in.name]);
                    CElement el;
                    el.m_nFuncCode = es.slot;
                    el.m_nReqFirst = rf;
                    el.m_nReqLast = rl;
                    el.m_SecuCode = es.secu;
                    el.m_nDataType = es.dataType;
                    el.m_nPeriod = es.period;
                    ctx.m_pElement = &el;
                    int st;
                    try {
                        st = fn(&el, this, &ctx);
                    } catch (...) {
                        LogCaughtException("formula: loading " + p.texts[in.name]);
                        st = EngineStatus::kNoMemory;
                    }
                    ctx.m_pElement = nullptr;
                    if (st != 0)
                        return fail(static_cast<uint8_t>(st), in,
                                    "取数据失败: " + p.texts[in.name]);
                    auto rec = el.TakeResult();
                    // A fetch that leaves no result gets a fresh record, so later reads find one.
                    if (!rec) rec = std::make_unique<CValueRecord>(0, 0.0);
                    loaded[static_cast<size_t>(src)] = std::move(rec);
                }
                CValueRecord& rec = *loaded[static_cast<size_t>(src)];
                const bool last = --left[static_cast<size_t>(src)] == 0;
                // A series read once is taken; one read more often is seen through views,
                // and taken by its last read only when no record still sees it.
                const bool seen = last && uses[static_cast<size_t>(src)] > 1 && IsSeen(rec, ctx);
                CValueRecord& slot = ctx.m_aStack[static_cast<size_t>(++ctx.m_nTop)];
                // The last read takes the record itself by swapping it into the stack; the stack's
                // old record goes back into loaded and becomes a spare when the run ends.
                if (last && !seen && !rec.IsView() &&
                    (rec.m_nKind != CValueRecord::kSeries || rec.Capacity() >= n)) {
                    std::swap(slot, rec);
                    slot.ReserveBars(n);
                } else if (rec.m_nKind == CValueRecord::kSeries && rec.Capacity() >= n) {
                    slot.View(rec);
                } else {
                    CopyValidValues(slot, rec, n);
                }
                break;
            }
            case Op::CopyVar: {
                // The variable keeps the result's array; the stack goes on with a view of it.
                CValueRecord& top = ctx.m_aStack[static_cast<size_t>(ctx.m_nTop)];
                CValueRecord& var = m_aVars[in.a];
                if (top.m_nKind == CValueRecord::kSeries && top.Capacity() >= n) {
                    std::swap(var, top);
                    top.View(var);
                } else {
                    CopyValidValues(var, top, n);
                }
                break;
            }
            case Op::LoadVar: {
                CValueRecord& var = m_aVars[in.a];
                // A read marked with sub 1 that TakesLastRead allows moves the variable's record
                // onto the stack.
                if (in.sub == 1 && TakesLastRead(p, pc, var, ctx, n)) {
                    // The operation next writes over the array instead of making another.
                    std::swap(ctx.m_aStack[static_cast<size_t>(++ctx.m_nTop)], var);
                    break;
                }
                CValueRecord& slot = ctx.m_aStack[static_cast<size_t>(++ctx.m_nTop)];
                if (var.m_nKind == CValueRecord::kSeries && var.Capacity() >= n)
                    slot.View(var);
                else
                    CopyValidValues(slot, var, n);
                break;
            }
            case Op::StoreVar: {
                // The slot takes the variable's old storage; every stack slot keeps a full array.
                CValueRecord& top = ctx.m_aStack[static_cast<size_t>(ctx.m_nTop--)];
                std::swap(m_aVars[in.a], top);
                top.ReserveBars(n);
                break;
            }
            case Op::StoreLine: {
                CValueRecord& top = ctx.m_aStack[static_cast<size_t>(ctx.m_nTop)];
                // in.b is the variable also stored to, or negative for none; with none, or sub 1,
                // the line takes the result alone.
                if (in.b < 0 || in.sub == 1) {
                    if (in.a < m_aExps.size()) m_aExps[in.a].Take(top, n);
                } else if (in.a < m_aExps.size() && CIndicatorExp::CanTake(top, n)) {
                    // The line takes the array and the variable reads it there.
                    m_aVars[static_cast<size_t>(in.b)].View(top);
                    m_aExps[in.a].Take(top, n);
                } else if (top.IsView()) {
                    // A view is copied into the line, and the variable sees the same array as the
                    // view.
                    if (in.a < m_aExps.size()) m_aExps[in.a].Assign(top, n);
                    m_aVars[static_cast<size_t>(in.b)].View(top);
                } else {
                    if (in.a < m_aExps.size()) m_aExps[in.a].Assign(top, n);
                    // The line copies, the variable takes the array, and the slot, now holding the
                    // variable's old record, gets room for n bars.
                    std::swap(m_aVars[static_cast<size_t>(in.b)], top);
                    top.ReserveBars(n);
                }
                --ctx.m_nTop;
                break;
            }
            case Op::StoreDrawArg:
                // Draw arguments always copy their values.
                if (in.a < m_aDrawExps.size())
                    m_aDrawExps[in.a].Assign(ctx.m_aStack[static_cast<size_t>(ctx.m_nTop)], n);
                --ctx.m_nTop;
                break;
            case Op::Unary:
                if (uint8_t st = ApplyUnary(in.sub, ctx, rf, rl, n))
                    return fail(st, in, "运算失败");
                break;
            case Op::Binary:
                if (uint8_t st = ApplyBinary(in.sub, ctx, rf, rl, n))
                    return fail(st, in, "运算失败");
                break;
            case Op::CallCore: {
                // The in.b arguments are the top in.b records, starting at base.
                int base = ctx.m_nTop - in.b + 1;
                if (uint8_t st =
                        CallCoreFunction(static_cast<CoreFn>(in.a), ctx, base, in.b, rf, rl, n))
                    return fail(st, in, "函数计算失败: " + p.texts[in.name]);
                break;
            }
            case Op::Swap:
                std::swap(ctx.m_aStack[static_cast<size_t>(ctx.m_nTop)],
                          ctx.m_aStack[static_cast<size_t>(ctx.m_nTop - 1)]);
                break;
            case Op::CallBase: {
                const std::string& name = p.texts[in.name];
                BaseFunction fn = in.a < kBaseFunctionSlots ? BaseFunctions[in.a] : nullptr;
                if (!fn) return fail(EngineStatus::kCalcFailed, in, "函数不可用: " + name);
                // The function must leave exactly one result, in its first argument's slot.
                int expectTop = ctx.m_nTop - in.b + 1;
                // Evaluators write into their argument records: none of them is a view.
                for (int i = std::max(expectTop, 0); i <= ctx.m_nTop; ++i)
                    ctx.m_aStack[static_cast<size_t>(i)].Settle(n);
                uint8_t st;
                try {
                    st = fn(name.c_str(), &ctx);
                } catch (...) {
                    LogCaughtException("formula: function " + name);
                    st = EngineStatus::kCalcFailed;
                }
                if (st != 0) return fail(st, in, "函数计算失败: " + name);
                // Any other stack height after the call stops the run.
                if (ctx.m_nTop != expectTop)
                    return fail(EngineStatus::kCalcFailed, in, "函数结果不正确: " + name);
                break;
            }
        }
    }
    return 0;
}
