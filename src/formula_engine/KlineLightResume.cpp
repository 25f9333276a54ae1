// An evaluation that goes on from the previous one (CKlineLight::KeepBars). The program runs
// instruction by instruction as Run does, but each instruction keeps its result over the
// whole series from one evaluation to the next and is called knowing from which bar its
// arguments changed. A function that can go on from there computes only the bars from there
// (a moving average from the block of bars its sums start afresh at, a smoothing from the
// group of four bars it works in, a running sum from its value at the bar before); one that
// cannot (a zigzag drawn back from its last turning point, the chip distribution, series of
// another security) computes every bar. Either way what it gives is compared with what it
// gave before, so that the instructions after it know from which bar their own arguments
// changed. The values are those of Run, bit for bit: a function computes each bar the same
// way whether it computes the bars before it or not.

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>

#include "formula_engine/CoreFunctions.h"
#include "formula_engine/Element.h"
#include "formula_engine/EngineStatus.h"
#include "formula_engine/EngineTables.h"
#include "formula_engine/FormulaProgram.h"
#include "formula_engine/KlineLight.h"
#include "formula_engine/SouceEditor.h"
#include "foundation/MyLog.h"

namespace {

using R = CValueRecord;

// A result's first changed bar: every bar, or none.
constexpr int32_t kEveryBar = -1;
constexpr int32_t kNoBar = INT32_MAX;

// Results kept to go on with, in doubles per indicator (128 MB): beyond that (a very long
// series times a long formula) an indicator computes every bar as before.
constexpr int64_t kMaxKeptValues = int64_t(16) << 20;

// The instructions whose results may be series of their own, which an evaluation that goes
// on keeps: numbers, texts and parameters pushed, variables read and results stored keep
// none.
int64_t SeriesResults(const FormulaProgram& p) {
    int64_t n = 0;
    for (const Instr& in : p.code)
        switch (in.op) {
            case Op::Load:
            case Op::Unary:
            case Op::Binary:
            case Op::CallCore:
            case Op::CallBase:
            case Op::CopyVar:
                ++n;
                break;
            default:
                break;
        }
    return n;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Loader slots whose value at a bar depends only on that bar and the ones before it.
bool PerBarSlot(int slot) {
    using namespace load_slot;
    switch (slot) {
        case kHigh:
        case kOpen:
        case kLow:
        case kClose:
        case kVolume:
        case kAmount:
        case kIsDown:
        case kIsEqual:
        case kIsUp:
        case kBarPos:
        case kOpenInterest:
        case kYear:
        case kMonth:
        case kDay:
        case kLunarYear:
        case kLunarMonth:
        case kLunarDay:
        case kDate:
        case kWeekday:
        case kDayNum:
        case kHour:
        case kMinute:
        case kTime:
        case kTimeSec:
        case kBarField:
        case kYearBars:
        case kMonthBars:
        case kWeekBars:
        case kYearToDateBars:
        case kMonthToDateBars:
        case kWeekToDateBars:
            return true;
        default:
            return false;
    }
}

// Evaluators that read their arguments and write only records of their own (numbers they
// were handed, or a series of their own): their arguments need not be copies.
bool ReadsArgumentsOnly(int slot, const CSouceEditor& ctx, int count) {
    switch (slot) {
        case base_slot::kBars:
        case base_slot::kSar:
        case base_slot::kDynaInfo:
            return true;
        case base_slot::kWindow:
            // A count per bar is written over.
            return count == 2 && ctx.m_aStack[0].m_nKind != R::kSeries;
        default:
            return false;
    }
}

}  // namespace

bool CKlineLight::ResumeWanted(int keptBars) const {
    if (!m_pProgram) return false;
    // An indicator that went on before (a live chart's) goes on after new data too: computed
    // whole this way, the next quote finds every result kept instead of computing the whole
    // series again.
    if (keptBars <= 0 && !m_pResume) return false;
    return SeriesResults(*m_pProgram) * std::max(m_nBarCount, 1) <= kMaxKeptValues;
}

int CKlineLight::RunResumed(int rf, int rl, int keptBars) {
    const FormulaProgram& p = *m_pProgram;
    const int n = m_nBarCount;
    if (!m_pResume) m_pResume = std::make_unique<ResumeState>();
    ResumeState& t = *m_pResume;
    const bool fits = t.primed && t.program == m_pProgram && t.bars == m_pBars &&
                      t.rangeFirst == rf && t.dataType == m_nDataType &&
                      t.period == m_nPeriod && t.secu == m_SecuCode &&
                      t.results.size() == p.code.size() &&
                      (!m_bShowDepend || (t.showFirst == m_nShowFirst && t.showEnd == m_nShowEnd));
    const int prevLast = fits ? t.rangeLast : -1;
    // The first bar of the series that may differ from the previous evaluation's.
    const int barsFrom = fits ? std::clamp(keptBars, 0, prevLast + 1) : kEveryBar;
    t.primed = false;
    // Results kept over far more bars than these are not held on to.
    if (!fits && t.barCount > 2 * std::max(n, 1)) {
        t.results.clear();
        t.results.shrink_to_fit();
    }
    t.barCount = n;
    if (!fits) {
        // Nothing kept goes on, but the results' arrays serve again, for this formula or
        // another (a pane bound again takes over its previous binding's).
        for (ResumeSlot& r : t.results) {
            r.valid = false;
            r.kept.clear();
        }
    }
    if (!fits && (t.program != m_pProgram || t.results.size() != p.code.size())) {
        t.program = m_pProgram;
        t.results.resize(p.code.size());
        // Elements fetching the same series share one fetch, as in Run.
        t.alias.assign(p.elements.size(), -1);
        std::unordered_map<std::string, int> firstOf;
        for (size_t i = 0; i < p.elements.size(); ++i) {
            const ElementSpec& e = p.elements[i];
            std::string key = std::to_string(e.slot) + '|' + std::to_string(e.dataType) + '|' +
                              std::to_string(e.period) + '|' + std::to_string(e.secu.m_nMarket) +
                              '|' + e.secu.m_strCode;
            auto [it, fresh] = firstOf.emplace(std::move(key), static_cast<int>(i));
            if (!fresh) t.alias[i] = it->second;
        }
    }
    // The lines hold the previous evaluation's values only after one that went this way.
    const bool linesKept = fits;

    if (!m_pCtx) m_pCtx = std::make_unique<CSouceEditor>();
    CSouceEditor& ctx = *m_pCtx;
    ctx.m_pFormula = this;
    ctx.m_bPartial = 0;
    ctx.m_nEvalSerial = CSouceEditor::NextEvalSerial();
    ctx.Prepare(p.maxDepth + 2, n);
    const int stackSize = static_cast<int>(ctx.m_aStack.size());
    t.stack.clear();
    t.vars.assign(p.varNames.size(), -1);
    t.loaded.assign(p.elements.size(), -1);
    t.stored.assign(m_aExps.size() + m_aDrawExps.size(), 0);

    struct CallState {  // what a call may read of the previous evaluation, cleared after it
        CSouceEditor& ctx;
        ~CallState() {
            ctx.m_nResume = -1;
            ctx.m_pPrevious = nullptr;
            ctx.m_pKept = nullptr;
            ctx.m_bPartial = 0;
            ctx.m_pElement = nullptr;
        }
    } callState{ctx};

    auto fail = [&](uint8_t status, const std::string& what) { return SetFailure(status, what); };

    auto setNumber = [&](ResumeSlot& s, double v) {
        const bool same = s.valid && s.rec.m_nKind == R::kNumber && SameBits(s.rec.m_dValue, v);
        s.rec.m_nKind = R::kNumber;
        s.rec.m_dValue = v;
        s.rec.m_nFirst = rf;
        s.rec.m_nLast = rl;
        // A number holds every bar of the range: the same one changed only the bars beyond
        // the previous range (none when the range is the same).
        s.changed = same ? std::min(prevLast, rl) + 1 : kEveryBar;
        s.valid = true;
    };
    auto setText = [&](ResumeSlot& s, const char* text) {
        const bool same = s.valid && s.rec.m_nKind == R::kText &&
                          std::strncmp(s.rec.m_szText, text, R::kTextSize - 1) == 0;
        s.rec.SetText(text);
        s.rec.m_nFirst = rf;
        s.rec.m_nLast = rl;
        s.changed = same ? std::min(prevLast, rl) + 1 : kEveryBar;
        s.valid = true;
    };
    // Keeps a result; its bars before `from` are the previous ones (kEveryBar: it holds
    // every bar). False when they are not there to keep: the call is then made again for
    // every bar.
    auto store = [&](ResumeSlot& s, const R& res, int from) {
        switch (res.m_nKind) {
            case R::kNumber:
                setNumber(s, res.m_dValue);
                return true;
            case R::kText:
                setText(s, res.m_szText);
                return true;
            case R::kSeries:
                break;
            default:
                CopyValidValues(s.rec, res, n);
                s.changed = kEveryBar;
                s.valid = true;
                return true;
        }
        const int nf = res.m_nFirst, nl = res.m_nLast;
        const bool values = res.m_pData && nf <= nl && nf >= 0 && nl < n && nl < res.Capacity();
        const bool had = s.valid && s.rec.m_nKind == R::kSeries;
        const int pf = s.rec.m_nFirst, pl = s.rec.m_nLast;
        const bool hadValues = had && pf >= 0 && pf <= pl;
        int start = nf;
        if (from != kEveryBar && values && from > nf) {
            if (!hadValues || pf > nf || pl < from - 1) return false;
            start = std::min(from, nl + 1);
        }
        // The first bar whose value, or whether it has one, differs from before.
        int changed = kEveryBar;
        if (had) {
            const int oldStart = hadValues ? pf : kNoBar, newStart = values ? nf : kNoBar;
            changed = kNoBar;
            if (oldStart != newStart) changed = std::min(oldStart, newStart);
            if (hadValues && values && pl != nl) changed = std::min(changed, std::min(pl, nl) + 1);
        }
        s.rec.ReserveBars(n);
        double* own = s.rec.m_pData;
        if (values) {
            const double* src = res.m_pData;
            int k = start;
            if (changed != kEveryBar) {
                while (k <= nl && k < changed && SameBits(own[k], src[k])) ++k;
                if (k <= nl && k < changed) changed = k;
            }
            if (k <= nl)
                std::memcpy(own + k, src + k, sizeof(double) * static_cast<size_t>(nl - k + 1));
        }
        s.rec.m_nKind = R::kSeries;
        s.rec.m_nFirst = nf;
        s.rec.m_nLast = nl;
        s.rec.m_dValue = res.m_dValue;
        s.changed = changed;
        s.valid = true;
        return true;
    };
    // An output line (or draw argument) takes a result: only its changed bars are copied
    // when it holds the previous values.
    auto storeLine = [&](CIndicatorExp& e, size_t index, const ResumeSlot& s) {
        const bool whole = !linesKept || t.stored[index];
        t.stored[index] = 1;
        const R& r = s.rec;
        if (r.m_nKind != R::kSeries) {
            e.Assign(r, n);
            return;
        }
        e.m_nKind = R::kSeries;
        e.m_bComputed = 1;
        e.m_nFirst = CIndicatorExp::kNoValid;
        e.m_nLast = -1;
        if (n > 0) GrowForBars(e.m_aValues, static_cast<size_t>(n));
        const int nf = r.m_nFirst, nl = r.m_nLast;
        if (!r.m_pData || nf > nl || nf < 0 || nl >= n || nl >= r.Capacity()) {
            e.ValuesWritten(0);
            return;
        }
        const int from = whole || s.changed < nf ? nf : std::min(s.changed, nl + 1);
        if (from <= nl)
            std::memcpy(e.m_aValues.data() + from, r.m_pData + from,
                        sizeof(double) * static_cast<size_t>(nl - from + 1));
        e.m_nFirst = nf;
        e.m_nLast = nl;
        // The result's first changed bar covers its values and where they start and end.
        e.ValuesWritten(whole || s.changed == kEveryBar ? 0 : s.changed);
    };
    auto bind = [&](R& dst, const ResumeSlot& s) {
        const R& src = s.rec;
        switch (src.m_nKind) {
            case R::kSeries:
                dst.View(src);
                break;
            case R::kTextSeries:
                CopyValidValues(dst, src, n);
                break;
            default:
                dst.Reserve(0);  // drops a view
                dst.m_nKind = src.m_nKind;
                dst.m_dValue = src.m_dValue;
                dst.m_nFirst = src.m_nFirst;
                dst.m_nLast = src.m_nLast;
                std::memcpy(dst.m_szText, src.m_szText, sizeof dst.m_szText);
                break;
        }
    };
    auto push = [&](size_t pc) { t.stack.push_back(static_cast<int>(pc)); };
    auto top = [&]() -> ResumeSlot& { return t.results[static_cast<size_t>(t.stack.back())]; };

    for (size_t pc = 0; pc < p.code.size(); ++pc) {
        const Instr& in = p.code[pc];
        ResumeSlot& out = t.results[pc];
        switch (in.op) {
            case Op::Nop:
                break;
            case Op::PushNum:
            case Op::PushParam:
                setNumber(out, in.op == Op::PushNum ? in.num : GetParamValue(in.a));
                push(pc);
                break;
            case Op::PushText:
                if (in.a >= p.texts.size()) return fail(EngineStatus::kCalcFailed, "公式无法计算");
                setText(out, p.texts[in.a].c_str());
                push(pc);
                break;
            case Op::LoadVar:
                if (in.a >= t.vars.size() || t.vars[in.a] < 0)
                    return fail(EngineStatus::kCalcFailed, "公式无法计算");
                t.stack.push_back(t.vars[in.a]);
                break;
            case Op::StoreVar:
            case Op::CopyVar:
                if (t.stack.empty() || in.a >= t.vars.size())
                    return fail(EngineStatus::kCalcFailed, "公式计算栈溢出");
                t.vars[in.a] = t.stack.back();
                if (in.op == Op::StoreVar) t.stack.pop_back();
                break;
            case Op::StoreLine:
                if (t.stack.empty()) return fail(EngineStatus::kCalcFailed, "公式计算栈溢出");
                if (in.a < m_aExps.size()) storeLine(m_aExps[in.a], in.a, top());
                if (in.b >= 0 && static_cast<size_t>(in.b) < t.vars.size())
                    t.vars[static_cast<size_t>(in.b)] = t.stack.back();
                t.stack.pop_back();
                break;
            case Op::StoreDrawArg:
                if (t.stack.empty()) return fail(EngineStatus::kCalcFailed, "公式计算栈溢出");
                if (in.a < m_aDrawExps.size())
                    storeLine(m_aDrawExps[in.a], m_aExps.size() + in.a, top());
                t.stack.pop_back();
                break;
            case Op::Swap:
                if (t.stack.size() < 2) return fail(EngineStatus::kCalcFailed, "公式计算栈溢出");
                std::swap(t.stack[t.stack.size() - 1], t.stack[t.stack.size() - 2]);
                break;
            case Op::Load: {
                if (in.a >= p.elements.size()) return fail(EngineStatus::kCalcFailed, "公式无法计算");
                const int src = t.alias[in.a] >= 0 ? t.alias[in.a] : in.a;
                if (t.loaded[static_cast<size_t>(src)] >= 0) {
                    t.stack.push_back(t.loaded[static_cast<size_t>(src)]);
                    break;
                }
                const ElementSpec& es = p.elements[static_cast<size_t>(src)];
                const std::string& what = in.name < p.texts.size() ? p.texts[in.name] : es.secu.m_strCode;
                LoadFunction fn = es.slot < kLoadFunctionSlots ? aLoadFunctions[es.slot] : nullptr;
                if (!fn)
                    return fail(EngineStatus::kCalcFailed, "没有可用的行情数据: " + what);
                // The formula's own bars are fetched from the first that changed; others
                // (another security or period, sub-formulas, constants) whole.
                const bool own = es.secu.m_nMarket == 0 && es.dataType == 0;
                int from = kEveryBar;
                if (out.valid && own && barsFrom >= 0) {
                    if (PerBarSlot(es.slot))
                        from = barsFrom;
                    else if (es.slot == load_slot::kBarStatus || es.slot == load_slot::kQuarterCost)
                        // The last bar's status, the last quarter's cost change with the bar after.
                        from = std::min(barsFrom, prevLast);
                }
                t.loaded[static_cast<size_t>(src)] = static_cast<int>(pc);
                if (from != kEveryBar && from > rl && rl == prevLast) {
                    out.changed = kNoBar;  // nothing new
                    push(pc);
                    break;
                }
                if (from != kEveryBar) from = std::clamp(from, rf, std::max(rf, rl));
                for (bool part : {from != kEveryBar, false}) {
                    CElement el;
                    el.m_nFuncCode = es.slot;
                    el.m_nReqFirst = part ? from : rf;
                    el.m_nReqLast = rl;
                    el.m_SecuCode = es.secu;
                    el.m_nDataType = es.dataType;
                    el.m_nPeriod = es.period;
                    ctx.m_bPartial = part ? 1 : 0;
                    ctx.m_pElement = &el;
                    int st;
                    try {
                        st = fn(&el, this, &ctx);
                    } catch (...) {
                        LogCaughtException("formula: loading " + what);
                        st = EngineStatus::kNoMemory;
                    }
                    ctx.m_pElement = nullptr;
                    ctx.m_bPartial = 0;
                    if (st != 0)
                        return fail(static_cast<uint8_t>(st), "取数据失败: " + what);
                    auto rec = el.TakeResult();
                    if (!rec) rec = std::make_unique<R>(0, 0.0);
                    int kept = kEveryBar;
                    bool ok = true;
                    if (part && rec->m_nKind == R::kSeries) {
                        // The bars fetched start at the first one asked for (a quarter's
                        // first bar for its cost); the series starts where it did.
                        if (out.rec.m_nKind == R::kSeries && out.rec.m_nFirst <= rec->m_nFirst) {
                            kept = rec->m_nFirst;
                            rec->m_nFirst = out.rec.m_nFirst;
                        } else {
                            ok = false;
                        }
                    }
                    ok = ok && store(out, *rec, kept);
                    ctx.GiveSpare(rec->ReleaseData());
                    if (ok) break;
                }
                push(pc);
                break;
            }
            case Op::Unary:
            case Op::Binary:
            case Op::CallCore:
            case Op::CallBase: {
                const int count = in.op == Op::Unary ? 1 : in.op == Op::Binary ? 2 : in.b;
                if (count < 1 || count > static_cast<int>(t.stack.size()) || count > stackSize)
                    return fail(EngineStatus::kCalcFailed, "公式计算栈溢出");
                const bool base = in.op == Op::CallBase;
                const std::string* name = nullptr;
                BaseFunction baseFn = nullptr;
                if (base) {
                    if (in.name >= p.texts.size()) return fail(EngineStatus::kCalcFailed, "公式无法计算");
                    name = &p.texts[in.name];
                    baseFn = in.a < kBaseFunctionSlots ? BaseFunctions[in.a] : nullptr;
                    if (!baseFn) return fail(EngineStatus::kCalcFailed, "函数不可用: " + *name);
                }
                const size_t argBase = t.stack.size() - static_cast<size_t>(count);
                t.args.assign(t.stack.begin() + static_cast<std::ptrdiff_t>(argBase), t.stack.end());
                t.stack.resize(argBase);
                // Evaluators also read the formula's bars.
                int at = base ? barsFrom : kNoBar;
                for (int a : t.args) at = std::min(at, t.results[static_cast<size_t>(a)].changed);
                if (out.valid && at > rl && rl == prevLast) {
                    out.changed = kNoBar;  // nothing it reads changed
                    push(pc);
                    break;
                }
                bool done = false;
                for (bool resume : {out.valid && at >= 0, false}) {
                    for (int i = 0; i < count; ++i)
                        bind(ctx.m_aStack[static_cast<size_t>(i)],
                             t.results[static_cast<size_t>(t.args[static_cast<size_t>(i)])]);
                    ctx.m_nTop = count - 1;
                    if (base && !ReadsArgumentsOnly(in.a, ctx, count))
                        for (int i = 0; i < count; ++i) ctx.m_aStack[static_cast<size_t>(i)].Settle(n);
                    ctx.m_nResume = resume ? at : -1;
                    ctx.m_pPrevious = resume ? &out.rec : nullptr;
                    ctx.m_pKept = &out.kept;
                    ctx.m_nResumeOut = CSouceEditor::kNoResume;
                    uint8_t st = 0;
                    switch (in.op) {
                        case Op::Unary:
                            st = ApplyUnary(in.sub, ctx, rf, rl, n);
                            break;
                        case Op::Binary:
                            st = ApplyBinary(in.sub, ctx, rf, rl, n);
                            break;
                        case Op::CallCore:
                            st = CallCoreFunction(static_cast<CoreFn>(in.a), ctx, 0, count, rf, rl, n);
                            break;
                        default:
                            try {
                                st = baseFn(name->c_str(), &ctx);
                            } catch (...) {
                                LogCaughtException("formula: function " + *name);
                                st = EngineStatus::kCalcFailed;
                            }
                            break;
                    }
                    const int from = ctx.m_nResumeOut;
                    ctx.m_nResume = -1;
                    ctx.m_pPrevious = nullptr;
                    ctx.m_pKept = nullptr;
                    if (st != 0)
                        return fail(st, in.op == Op::CallCore || base
                                            ? "函数计算失败: " + (in.name < p.texts.size()
                                                                      ? p.texts[in.name]
                                                                      : std::string())
                                            : std::string("运算失败"));
                    if (ctx.m_nTop != 0)
                        return fail(EngineStatus::kCalcFailed, "函数结果不正确: " +
                                                                   (name ? *name : std::string()));
                    // A result that went on from a later bar than its arguments changed at
                    // would have kept stale bars: it is computed again whole.
                    if (resume && from != CSouceEditor::kNoResume && from > at) continue;
                    const int kept = resume && from != CSouceEditor::kNoResume ? from : kEveryBar;
                    if (store(out, ctx.m_aStack[0], kept)) {
                        done = true;
                        break;
                    }
                }
                if (!done) return fail(EngineStatus::kCalcFailed, "公式无法计算");
                push(pc);
                break;
            }
        }
    }
    t.primed = true;
    t.bars = m_pBars;
    t.barCount = n;
    t.rangeFirst = rf;
    t.rangeLast = rl;
    t.dataType = m_nDataType;
    t.period = m_nPeriod;
    t.secu = m_SecuCode;
    t.showFirst = m_nShowFirst;
    t.showEnd = m_nShowEnd;
    return 0;
}
