// An indicator told which bars are as they were (KeepBars) goes on from its previous
// evaluation: stepped bar by bar through the demo market's securities, as a training session
// reveals them, every catalogue indicator and a set of formulas over the whole language
// (zigzags and peaks that redraw the past, backsets, chip costs, draw functions) must give
// the very bits a whole computation gives at each length, through ex-rights events that
// rewrite the history and last bars that change before they are complete.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "DemoMarket.h"
#include "FormulaTestSupport.h"
#include "marketdata/CQData.h"

using namespace formula_test;

namespace {

CDemoMarket& Demo() {
    static CDemoMarket demo(20241231, 30);
    return demo;
}

// A security's raw day bars and its ex-rights events.
struct History {
    std::string code;
    std::vector<CDayItem> raw;
    std::vector<CSingleCQDataPerSecu> events;
};

History HistoryOf(const ServedSecurity& s) {
    History h;
    h.code = s.m_strCode;
    h.raw = *Demo().DayBars(s);
    for (const ServedExRights& e : Demo().ExRights()) {
        if (e.m_nMarket != s.m_nMarket || e.m_strCode != s.m_strCode) continue;
        CSingleCQDataPerSecu event;
        event.m_code = CIndSecuCode(int32_t(e.m_nMarket), e.m_strCode);
        event.m_nDate = e.m_nDate;
        event.m_nCash = e.m_nCash;
        event.m_nBonus = e.m_nBonus;
        event.m_nTransfer = e.m_nTransfer;
        event.m_nRights = e.m_nRights;
        event.m_nRightsPrice = e.m_nRightsPrice;
        h.events.push_back(event);
    }
    return h;
}

// The securities stepped through: the index and the three stocks with the most ex-rights
// events, each over the bars around its first event after the first 400 bars.
struct Stepped {
    History history;
    size_t first = 0;  // first bar of the window
};

const std::vector<Stepped>& SteppedSecurities() {
    static const std::vector<Stepped> list = [] {
        std::vector<Stepped> all;
        for (const ServedSecurity& s : Demo().Securities()) {
            History h = HistoryOf(s);
            if (h.raw.size() < 1200) continue;
            if (!s.m_bIndex && h.events.empty()) continue;
            Stepped st;
            st.history = std::move(h);
            all.push_back(std::move(st));
        }
        std::stable_sort(all.begin(), all.end(), [](const Stepped& a, const Stepped& b) {
            return a.history.events.size() > b.history.events.size();
        });
        std::vector<Stepped> chosen;
        for (Stepped& st : all) {
            const bool index = st.history.events.empty();
            const size_t stocks = std::count_if(chosen.begin(), chosen.end(),
                                                [](const Stepped& c) { return !c.history.events.empty(); });
            if (index ? std::any_of(chosen.begin(), chosen.end(),
                                    [](const Stepped& c) { return c.history.events.empty(); })
                      : stocks >= 3)
                continue;
            // The window holds an event well after its start.
            const auto& raw = st.history.raw;
            size_t firstEvent = raw.size();
            for (const auto& e : st.history.events)
                for (size_t i = 400; i < raw.size(); ++i)
                    if (uint32_t(raw[i].m_nTime) >= e.m_nDate) {
                        firstEvent = std::min(firstEvent, i);
                        break;
                    }
            st.first = index ? 0 : std::min(firstEvent - 400, raw.size() - 1000);
            chosen.push_back(std::move(st));
        }
        return chosen;
    }();
    return list;
}

// The stepped security with the longest history (null when there is none).
const Stepped* LongestStepped() {
    const Stepped* longest = nullptr;
    for (const Stepped& st : SteppedSecurities())
        if (!longest || st.history.raw.size() > longest->history.raw.size()) longest = &st;
    return longest;
}

// Bars first.. of a history as the chart holds them when bar `clock` is the newest revealed:
// prices adjusted for the events up to its date (bars before an event are carried to the
// scale after it), and the bars after it still there, unrevealed.
void AdjustedBars(const History& h, size_t first, size_t end, size_t clock,
                  std::vector<CFloatDayItem>& out) {
    const uint32_t clockDate = uint32_t(h.raw[clock].m_nTime);
    out.resize(end - first);
    for (size_t i = first; i < end; ++i) {
        const CDayItem& r = h.raw[i];
        CFloatDayItem b{};
        b.m_nTime = r.m_nTime;
        double f = 1, o = 0;
        for (const auto& e : h.events)
            if (e.m_nDate > uint32_t(r.m_nTime) && e.m_nDate <= clockDate) {
                double ef = 1, eo = 0;
                e.GetAdjustment(2, ef, eo);
                o = ef * o + eo;
                f = ef * f;
            }
        b.m_fOpen = r.m_nOpen / 1000.0 * f + o;
        b.m_fHigh = r.m_nHigh / 1000.0 * f + o;
        b.m_fLow = r.m_nLow / 1000.0 * f + o;
        b.m_fClose = r.m_nClose / 1000.0 * f + o;
        b.m_fVolume = double(r.m_nVolume) / f;
        b.m_fAmount = b.m_fVolume * b.m_fClose;
        out[i - first] = b;
    }
}

// Every bar of a history as the chart holds them with the newest bar revealed.
std::vector<CFloatDayItem> AllBarsAdjusted(const History& h) {
    std::vector<CFloatDayItem> out;
    AdjustedBars(h, 0, h.raw.size(), h.raw.size() - 1, out);
    return out;
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every output line and draw argument of a against b, bit for bit.
void ExpectSameResults(const CKlineLight& a, const CKlineLight& b, const std::string& where) {
    ASSERT_EQ(a.m_nLastStatus, b.m_nLastStatus) << where << ": " << a.m_strLastError << " / "
                                                << b.m_strLastError;
    auto same = [&](const std::vector<CIndicatorExp>& x, const std::vector<CIndicatorExp>& y,
                    const char* what) {
        ASSERT_EQ(x.size(), y.size()) << where;
        for (size_t i = 0; i < x.size(); ++i) {
            const CIndicatorExp& p = x[i];
            const CIndicatorExp& q = y[i];
            const std::string line = where + " " + what + " " + std::to_string(i) + " " + p.m_strName;
            ASSERT_EQ(p.m_bComputed, q.m_bComputed) << line;
            if (!p.m_bComputed) continue;
            ASSERT_EQ(p.m_nKind, q.m_nKind) << line;
            ASSERT_EQ(p.m_nFirst, q.m_nFirst) << line;
            ASSERT_EQ(p.m_nLast, q.m_nLast) << line;
            if (p.m_nKind == CValueRecord::kNumber) {
                ASSERT_TRUE(SameBits(p.m_dValue, q.m_dValue)) << line;
            } else if (p.m_nKind == CValueRecord::kText) {
                ASSERT_EQ(p.m_strText, q.m_strText) << line;
            } else if (p.m_nKind == CValueRecord::kSeries) {
                for (int k = p.m_nFirst; k <= p.m_nLast; ++k)
                    ASSERT_TRUE(SameBits(p.m_aValues[size_t(k)], q.m_aValues[size_t(k)]))
                        << line << " bar " << k << ": " << p.m_aValues[size_t(k)] << " / "
                        << q.m_aValues[size_t(k)];
            } else {
                for (int k = p.m_nFirst; k <= p.m_nLast; ++k)
                    ASSERT_STREQ(p.m_aTexts[size_t(k)].data(), q.m_aTexts[size_t(k)].data()) << line;
            }
        }
    };
    same(a.m_aExps, b.m_aExps, "line");
    same(a.m_aDrawExps, b.m_aDrawExps, "draw argument");
}

// What a reader kept of an indicator's lines: each line's values, where they start and end,
// and the revision and stamp it kept them under.
struct KeptLines {
    struct Line {
        uint64_t revision = 0, stamp = 0;
        bool computed = false;
        uint8_t kind = 0;
        int32_t first = 0, last = -1;
        double number = 0;
        std::vector<double> values;
    };
    std::vector<Line> lines;
    explicit KeptLines(const CKlineLight& ind) {
        for (auto* list : {&ind.m_aExps, &ind.m_aDrawExps})
            for (const CIndicatorExp& e : *list)
                lines.push_back({e.GetValuesRevision(), e.GetValuesStamp(), e.m_bComputed != 0,
                                 e.m_nKind, e.m_nFirst, e.m_nLast, e.m_dValue, e.m_aValues});
    }
};

// Every bar a line vouches for (UnchangedValuesSince the kept revision and stamp) holds the
// kept bits, inside or outside the valid range as it was; the bars vouched for, summed.
int64_t ExpectVouchedAsKept(const CKlineLight& ind, const KeptLines& kept, int count,
                            const std::string& where) {
    int64_t vouched = 0;
    size_t k = 0;
    for (auto* list : {&ind.m_aExps, &ind.m_aDrawExps})
        for (const CIndicatorExp& e : *list) {
            if (k >= kept.lines.size()) break;
            const KeptLines::Line& was = kept.lines[k++];
            const int32_t same = std::min(e.UnchangedValuesSince(was.revision, was.stamp), count);
            if (same <= 0) continue;
            const std::string line = where + " " + e.m_strName;
            if (!was.computed && !e.m_bComputed) continue;  // without values then and now
            EXPECT_TRUE(was.computed && e.m_bComputed && was.kind == e.m_nKind)
                << line << " vouches for values it did not have";
            if (!was.computed || !e.m_bComputed || was.kind != e.m_nKind) continue;
            if (e.m_nKind == CValueRecord::kNumber) {
                EXPECT_TRUE(SameBits(was.number, e.m_dValue)) << line << " vouches for another number";
            }
            if (e.m_nKind != CValueRecord::kSeries) continue;
            for (int32_t i = 0; i < same; ++i) {
                const bool had = i >= was.first && i <= was.last, has = i >= e.m_nFirst && i <= e.m_nLast;
                if (had != has || (has && !SameBits(was.values[size_t(i)], e.m_aValues[size_t(i)]))) {
                    ADD_FAILURE() << line << " bar " << i << " of " << same << " vouched for: "
                                  << (had ? was.values[size_t(i)] : NAN) << " -> "
                                  << (has ? e.m_aValues[size_t(i)] : NAN);
                    return vouched;
                }
            }
            vouched += same;
        }
    return vouched;
}

void Bind(CKlineLight& ind, std::vector<CFloatDayItem>& bars, int count) {
    ind.m_pBars = bars.data();
    ind.m_nBarCount = count;
    ind.m_nCalcFirst = 0;
    ind.m_nCalcEnd = count;
    if (ind.m_aExps.empty() || int(ind.m_aExps[0].m_aValues.size()) < count) ind.MakeRoom(count);
}

// Formulas beyond the catalogue: every kind of function, the ones that redraw the past
// among them.
const std::vector<std::pair<std::string, std::string>>& Formulas() {
    static const std::vector<std::pair<std::string, std::string>> list = {
        {"zig", "Z:ZIG(3,5);P1:PEAK(1,5,1);P2:PEAKBARS(1,5,2);T1:TROUGH(2,5,1);"
                "T2:TROUGHBARS(2,5,1);Z2:ZIG(C,8);M:MA(Z,5);"},
        {"back", "A:=CROSS(C,MA(C,10));B:BACKSET(A,4);F:FILTER(C>REF(C,1),3);"
                 "V:VALUEWHEN(A,C);V2:VALUEWHEN(1,H);V3:VALUEWHEN(0,L);"},
        {"bars", "B1:BARSLAST(C>O);B2:BARSSINCE(C>REF(C,5)*1.05);B3:BARSCOUNT(C);"
                 "B4:LAST(C>O);B5:COUNT(C>O,0);B6:COUNT(C>O,7);"},
        {"sums", "S0:SUM(V,0);S5:SUM(C,5);H0:HHV(H,0);L0:LLV(L,0);H9:HHV(H,9);L7:LLV(L,7);"
                 "HB0:HHVBARS(H,0);LB0:LLVBARS(L,0);HB:HHVBARS(H,11);LB:LLVBARS(L,6);"
                 "E:EVERY(C>O,3);X:EXIST(C>O,4);E0:EVERY(C>0,0);X0:EXIST(C>H*0.99,0);"
                 "HS:HHV(H,BARSLAST(C>O)+1);SS:SUM(C,BARSLAST(C<O)+1);"},
        {"smooth", "E:EMA(C,12);S:SMA(C,9,2);W:WMA(C,7);D:DMA(C,0.3);DV:DMA(C,V/HHV(V,20));"
                   "M0:MA(C,0);M1:MA(C,1);M2:MA(C,2);M9:MA(C,130);E1:EXPMA(E,1);"},
        {"spread", "S:STD(C,20);SP:STDP(C,5);VA:VAR(C,8);VP:VARP(C,1);A:AVEDEV(C,14);"
                   "D:DEVSQ(C,6);SL:SLOPE(C,10);F:FORCAST(C,12);S1:STD(C,1);S9:STD(C,80);"},
        {"cross", "X:CROSS(MA(C,5),MA(C,10));LX:LONGCROSS(MA(C,5),MA(C,10),3);"
                  "N:CROSS(C,10);I:IF(C>O,H,L);I2:IF(1,C,O);B:BETWEEN(C,L,H);R:RANGE(C,L,H);"
                  "R2:REF(C,BARSLAST(C>O));R3:REF(C,0);K:CONST(C);KC:C-CONST(C);"},
        {"math", "A:ABS(C-O);S:SQRT(V);L:LN(C);G:LOG(C);E:EXP(C/100);T:TAN(C);N:NOT(C>O);"
                 "M:MAX(O,C)-MIN(O,C);P:POW(C,0.5);D:MOD(V,7);F:FLOOR(C)+CEILING(O)+"
                 "INTPART(H)+ROUND(L)+SIGN(C-O);Q:SIN(C)+COS(C)+ATAN(C)+ASIN(0.5)+ACOS(0.5);"},
        {"cost", "W1:WINNER(C);Q:QTRCOST;"},
        {"sar", "S:SAR(10,2,20);T:SARTURN(4,2,20);G:SARSIGN(6,3,30);"},
        {"loaders", "A:ISUP+ISDOWN*2+ISEQUAL*4;B:BARPOS;S:BARSTATUS;Y:YEAR*10000+MONTH*100+DAY;"
                    "W:WEEKDAY;D:DATE;N:DAYNUM;YB:YEARBARS;MB:MONTHBARS;WB:WEEKBARS;"
                    "YT:YTDBARS+MTDBARS+WTDBARS;LY:LYEAR*10000+LMONTH*100+LDAY;P:PERIOD;"
                    "U:VOLUNIT;K:C*0+SYSDATE;"},
        {"draw", "M:=MA(C,5);DRAWLINE(CROSS(C,M),L,CROSS(M,C),H,0);STICKLINE(C>O,O,C,0.8,0);"
                 "DRAWTEXT(CROSS(C,M),L,'B');POLYLINE(CROSS(C,M),C);DRAWICON(C>REF(C,1)*1.05,H,1);"
                 "FILLRGN(MA(C,5),MA(C,10),C>O);V:VOL,VOLSTICK;M2:M;"},
        {"other", "W:CLOSE#WEEK;M:MA(W,3);R:\"MA.MA1#DAY\";RM:R-MA(C,5);"},
    };
    return list;
}

// The catalogue's indicators, or the formulas above.
std::vector<std::unique_ptr<CKlineLight>> Indicators(bool catalogue) {
    std::vector<std::unique_ptr<CKlineLight>> list;
    if (catalogue) {
        for (int i = 0; i < GetYBIndClass()->GetSize(); ++i)
            list.push_back(std::make_unique<CKlineLight>(GetYBIndClass()->GetAt(i)));
        return list;
    }
    for (const auto& [name, formula] : Formulas()) {
        auto ind = std::make_unique<CKlineLight>(MakeIndicator(formula));
        ind->m_strName = name;
        list.push_back(std::move(ind));
    }
    return list;
}

// A security of the list, and whether the catalogue (else the formulas) steps through it.
using Case = std::tuple<size_t, bool>;

class ResumedCalc : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        EnsureSetUp();
        GetYBIndClass()->Clear();
        GetYBIndClass()->Read(SourceDir() + "/resources/Sys.xml");
        ASSERT_GE(GetYBIndClass()->GetSize(), 14);
    }
};

// Each step reveals one bar, or first shows the new bar before it is complete (its close
// at its open) and then completes it; an ex-rights event the clock passes rewrites every
// bar before it, and the caller then vouches for none.
TEST_P(ResumedCalc, StepsGiveTheBitsOfAWholeComputation) {
    const auto [security, catalogue] = GetParam();
    ASSERT_LT(security, SteppedSecurities().size());
    const Stepped& st = SteppedSecurities()[security];
    const History& h = st.history;
    // Past the first block of 512 bars a moving average starts its sums afresh at.
    constexpr size_t kHistory = 200, kSteps = 400;
    const size_t end = st.first + kHistory + kSteps;
    ASSERT_LE(end, h.raw.size()) << h.code;

    std::vector<std::unique_ptr<CKlineLight>> stepped = Indicators(catalogue),
                                              whole = Indicators(catalogue);
    for (auto* list : {&stepped, &whole})
        for (auto& ind : *list) ind->InitialCalc(CIndSecuCode(1, h.code), 4, 1);

    std::vector<CFloatDayItem> bars, reference;
    bars.reserve(end - st.first);  // the chart's item buffer stays where it is
    int eventsCrossed = 0, partialSteps = 0;
    int shown = 0;
    int64_t vouched = 0, lineSteps = 0;
    for (size_t clock = st.first + kHistory - 1; clock < end; ++clock) {
        const int count = int(clock - st.first + 1);
        AdjustedBars(h, st.first, clock + 1, clock, reference);
        // What the chart's buffer held before this step tells what the caller vouches for.
        int kept = shown;
        bool rewritten = false;
        for (int i = 0; i < shown && !rewritten; ++i)
            rewritten = std::memcmp(&bars[size_t(i)], &reference[size_t(i)], sizeof(CFloatDayItem)) != 0;
        if (rewritten) {
            kept = 0;
            ++eventsCrossed;
        }
        std::vector<std::pair<std::vector<CFloatDayItem>, int>> views;
        if (clock % 7 == 3 && kept == shown) {
            // The new bar shown before it is complete, then completed.
            std::vector<CFloatDayItem> partial = reference;
            CFloatDayItem& last = partial.back();
            last.m_fClose = last.m_fOpen;
            last.m_fHigh = MaxOf(last.m_fOpen, last.m_fLow);
            last.m_fVolume /= 3;
            views.emplace_back(std::move(partial), kept);
            views.emplace_back(reference, count - 1);
            ++partialSteps;
        } else {
            views.emplace_back(reference, kept);
        }
        for (auto& [view, keep] : views) {
            bars.resize(view.size());
            std::memcpy(bars.data(), view.data(), view.size() * sizeof(CFloatDayItem));
            std::vector<CFloatDayItem> copy = view;
            for (size_t k = 0; k < stepped.size(); ++k) {
                CKlineLight& a = *stepped[k];
                CKlineLight& b = *whole[k];
                const KeptLines before(a);
                Bind(a, bars, count);
                a.KeepBars(keep);
                a.Calc(0, count);
                Bind(b, copy, count);
                b.Calc(0, count);
                const std::string where = h.code + " " + a.m_strName + " at " + std::to_string(count) + " bars";
                ASSERT_NO_FATAL_FAILURE(ExpectSameResults(a, b, where));
                // What the lines vouch for is what they held before this step.
                const int64_t v = ExpectVouchedAsKept(a, before, count, where);
                ASSERT_FALSE(HasFailure()) << where;
                vouched += v;
                lineSteps += int64_t(before.lines.size());
            }
        }
        shown = count;
    }
    EXPECT_GT(partialSteps, 40);
    // Most steps vouch for nearly every bar of most lines.
    EXPECT_GT(double(vouched), 0.5 * double(lineSteps) * double(kHistory + kSteps / 2)) << h.code;
    if (!h.events.empty()) {
        EXPECT_GE(eventsCrossed, 1) << h.code << " passes no ex-rights event";
    }
}

// A step reads the bars near the end alone: with the older bars of the buffer spoilt after
// the first step, the catalogue's indicators still give what a whole computation over the
// real bars gives.
TEST_F(ResumedCalc, AStepReadsOnlyTheLastBars) {
    const Stepped* longest = LongestStepped();
    ASSERT_NE(longest, nullptr);
    const History& h = longest->history;
    constexpr int kSteps = 60, kReach = 1200;  // a moving average's block and window, and more
    ASSERT_GT(int(h.raw.size()), kReach + 2 * kSteps + 500);
    const size_t start = h.raw.size() - kSteps - 1;
    std::vector<std::unique_ptr<CKlineLight>> stepped = Indicators(true), whole = Indicators(true);
    for (auto* list : {&stepped, &whole})
        for (auto& ind : *list) ind->InitialCalc(CIndSecuCode(1, h.code), 4, 1);
    std::vector<CFloatDayItem> reference = AllBarsAdjusted(h);
    std::vector<CFloatDayItem> bars = reference;
    CFloatDayItem spoilt{};
    spoilt.m_nTime = 20000101;
    spoilt.m_fOpen = spoilt.m_fHigh = spoilt.m_fLow = spoilt.m_fClose = std::nan("");
    spoilt.m_fVolume = -1e300;
    for (size_t clock = start; clock < h.raw.size(); ++clock) {
        const int count = int(clock + 1);
        for (auto& ind : stepped) {
            Bind(*ind, bars, count);
            ind->KeepBars(count - 1);
            ind->Calc(0, count);
        }
        // What lies well before the newest bar is never read again.
        for (int i = 0; i < count - kReach; ++i) bars[size_t(i)] = spoilt;
    }
    const int count = int(h.raw.size());
    for (size_t k = 0; k < stepped.size(); ++k) {
        Bind(*whole[k], reference, count);
        whole[k]->Calc(0, count);
        ASSERT_NO_FATAL_FAILURE(ExpectSameResults(*stepped[k], *whole[k], h.code + " " + stepped[k]->m_strName));
    }
}

// A live chart's new bars, each first shown unfinished and then revised, land in the arrays
// its lines were given for the loaded bars: no line's values move elsewhere (over a long
// series that is every value of every line copied, at one quote), and the values are the
// bits of a whole computation at every length.
TEST_F(ResumedCalc, NewBarsLandInTheArraysTheLinesHave) {
    const Stepped* longest = LongestStepped();
    ASSERT_NE(longest, nullptr);
    const History& h = longest->history;
    constexpr int kNewBars = 300;
    ASSERT_GT(int(h.raw.size()), kNewBars + 500);
    std::vector<CFloatDayItem> bars = AllBarsAdjusted(h);
    for (bool catalogue : {true, false}) {
        std::vector<std::unique_ptr<CKlineLight>> live = Indicators(catalogue), whole = Indicators(catalogue);
        for (auto* list : {&live, &whole})
            for (auto& ind : *list) ind->InitialCalc(CIndSecuCode(1, h.code), 4, 1);
        const int loaded = int(h.raw.size()) - kNewBars;
        std::vector<std::vector<const double*>> arrays(live.size());
        for (size_t k = 0; k < live.size(); ++k) {
            Bind(*live[k], bars, loaded);
            live[k]->Calc(0, loaded);
            for (const CIndicatorExp& e : live[k]->m_aExps) arrays[k].push_back(e.m_aValues.data());
        }
        std::vector<CFloatDayItem> shown = bars;
        for (int count = loaded + 1; count <= int(h.raw.size()); ++count) {
            // the new bar unfinished (its close at its open), then as it closed
            CFloatDayItem& newest = shown[size_t(count - 1)];
            newest.m_fClose = newest.m_fHigh = newest.m_fLow = newest.m_fOpen;
            for (int revision = 0; revision < 2; ++revision) {
                if (revision == 1) newest = bars[size_t(count - 1)];
                for (size_t k = 0; k < live.size(); ++k) {
                    Bind(*live[k], shown, count);
                    live[k]->KeepBars(count - 1);
                    live[k]->Calc(0, count);
                    for (size_t i = 0; i < live[k]->m_aExps.size(); ++i)
                        ASSERT_EQ(live[k]->m_aExps[i].m_aValues.data(), arrays[k][i])
                            << live[k]->m_strName << " line " << i << " moved at bar " << count;
                }
            }
            if ((count - loaded) % 100 != 0) continue;
            for (size_t k = 0; k < live.size(); ++k) {
                Bind(*whole[k], bars, count);
                whole[k]->Calc(0, count);
                ASSERT_NO_FATAL_FAILURE(ExpectSameResults(
                    *live[k], *whole[k], live[k]->m_strName + " at " + std::to_string(count)));
            }
        }
    }
}

// A pane binds its indicator again at each period or security switch, and the new binding
// computes into the arrays of the one before (TakeStorage): of the same indicator or another,
// over a longer series or a shorter one, and then going on over bars moved to another buffer,
// it gives the bits of a fresh indicator, and the one it took from shows no values.
TEST_F(ResumedCalc, ABindingOverAnothersStorageGivesTheBitsOfAFreshOne) {
    const Stepped* longest = LongestStepped();
    ASSERT_NE(longest, nullptr);
    const History& h = longest->history;
    std::vector<CFloatDayItem> all = AllBarsAdjusted(h);
    all.resize(std::min(all.size(), size_t(1200)));
    const struct {
        int before, after;  // bars the previous binding computed, and this one
        bool other;         // the previous binding was of another indicator
    } cases[] = {{int(all.size()), 300, false}, {300, int(all.size()), false},
                 {int(all.size()), int(all.size()), false}, {int(all.size()), 300, true},
                 {300, int(all.size()), true}};
    for (bool catalogue : {true, false}) {
        const std::vector<std::unique_ptr<CKlineLight>> list = Indicators(catalogue);
        for (const auto& c : cases) {
            for (size_t k = 0; k < list.size(); ++k) {
                const std::string where = list[k]->m_strName + " " + std::to_string(c.before) +
                                          " -> " + std::to_string(c.after) +
                                          (c.other ? " after another" : "");
                CKlineLight previous(*list[c.other ? (k + 1) % list.size() : k]);
                previous.InitialCalc(CIndSecuCode(1, h.code), 4, 1);
                std::vector<CFloatDayItem> before(all.begin(), all.begin() + c.before);
                Bind(previous, before, c.before);
                previous.Calc(0, c.before);
                Bind(previous, before, c.before);
                previous.KeepBars(c.before);  // with what going on keeps
                previous.Calc(0, c.before);
                std::vector<const double*> arrays;
                for (const CIndicatorExp& e : previous.m_aExps) arrays.push_back(e.m_aValues.data());

                CKlineLight taker(*list[k]), fresh(*list[k]);
                for (CKlineLight* ind : {&taker, &fresh}) ind->InitialCalc(CIndSecuCode(1, h.code), 4, 1);
                taker.TakeStorage(previous);
                for (const CIndicatorExp& e : previous.m_aExps) ASSERT_FALSE(e.HasValues()) << where;
                if (!c.other && c.after <= c.before) {
                    // The same lines over no more bars: their arrays serve again.
                    for (size_t i = 0; i < taker.m_aExps.size(); ++i) {
                        if (arrays[i]) {
                            EXPECT_EQ(taker.m_aExps[i].m_aValues.data(), arrays[i]) << where;
                        }
                    }
                }
                std::vector<CFloatDayItem> bars(all.begin(), all.begin() + c.after), moved = bars;
                Bind(taker, bars, c.after);
                taker.Calc(0, c.after);
                Bind(fresh, bars, c.after);
                fresh.Calc(0, c.after);
                ASSERT_NO_FATAL_FAILURE(ExpectSameResults(taker, fresh, where));
                // Going on, then over the same bars in another buffer: the results' storage of
                // the evaluation before serves the one that computes every bar again.
                for (std::vector<CFloatDayItem>* buffer : {&bars, &moved}) {
                    Bind(taker, *buffer, c.after);
                    taker.KeepBars(c.after);
                    taker.Calc(0, c.after);
                    ASSERT_NO_FATAL_FAILURE(ExpectSameResults(taker, fresh, where + " going on"));
                }
            }
        }
    }
}

// New data (a reload, the bars cut back) makes the chart compute every bar again
// (Varialized, then a whole Calc): an indicator that went on before computes them into the
// arrays of the intermediate results it kept, over the same bars, others of about as many,
// or fewer, and the quotes after that give the bits of a fresh indicator; over far fewer
// bars the arrays are not held on to.
TEST_F(ResumedCalc, AWholeCalculationKeepsTheStorageOfGoingOn) {
    const Stepped* longest = LongestStepped();
    ASSERT_NE(longest, nullptr);
    std::vector<CFloatDayItem> all = AllBarsAdjusted(longest->history);
    ASSERT_GE(all.size(), size_t(1200));
    all.resize(1200);
    const struct {
        int after;     // bars of the new data
        double scale;  // its prices against the first data's
        bool kept;     // the storage stays
    } cases[] = {{1200, 1.0, true}, {1200, 1.5, true}, {900, 0.7, true}, {1100, 2.0, true}, {300, 1.5, false}};
    for (bool catalogue : {true, false}) {
        const std::vector<std::unique_ptr<CKlineLight>> list = Indicators(catalogue);
        for (const auto& c : cases) {
            for (const auto& proto : list) {
                const std::string where = proto->m_strName + " -> " + std::to_string(c.after) + " x" +
                                          std::to_string(c.scale);
                CKlineLight ind(*proto), fresh(*proto);
                for (CKlineLight* x : {&ind, &fresh}) x->InitialCalc(CIndSecuCode(1, longest->history.code), 4, 1);
                std::vector<CFloatDayItem> first = all;
                Bind(ind, first, 1200);
                ind.Calc(0, 1200);
                Bind(ind, first, 1200);
                ind.KeepBars(1200);
                ind.Calc(0, 1200);
                const int64_t room = ind.ResumeRoom();
                if (room == 0) continue;  // nothing kept to go on from

                std::vector<CFloatDayItem> bars(all.begin(), all.begin() + c.after);
                for (CFloatDayItem& b : bars) {
                    b.m_fOpen *= c.scale, b.m_fHigh *= c.scale, b.m_fLow *= c.scale, b.m_fClose *= c.scale;
                }
                ind.Varialized();
                Bind(ind, bars, c.after);
                ind.Calc(0, c.after);
                if (c.kept) {
                    EXPECT_EQ(ind.ResumeRoom(), room) << where;
                }
                // going on, then the newest bar revised twice
                for (int step = 0; step < 3; ++step) {
                    if (step > 0) bars.back().m_fClose = bars.back().m_fClose * (step == 1 ? 1.01 : 0.98);
                    Bind(ind, bars, c.after);
                    ind.KeepBars(step == 0 ? c.after : c.after - 1);
                    ind.Calc(0, c.after);
                    Bind(fresh, bars, c.after);
                    fresh.Calc(0, c.after);
                    ASSERT_NO_FATAL_FAILURE(ExpectSameResults(ind, fresh, where + " step " + std::to_string(step)));
                }
                if (c.kept) {
                    EXPECT_EQ(ind.ResumeRoom(), room) << where;
                } else {
                    EXPECT_LT(ind.ResumeRoom(), room) << where;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    DemoSecurities, ResumedCalc,
    ::testing::Values(Case{0, true}, Case{1, true}, Case{2, true}, Case{3, true}, Case{0, false},
                      Case{1, false}),
    [](const ::testing::TestParamInfo<Case>& info) {
        return (std::get<1>(info.param) ? "Catalogue" : "Formulas") +
               std::to_string(std::get<0>(info.param));
    });

}  // namespace

// What a line vouches for after each change a chart makes: a revised or an appended bar and
// a parameter changed (exactly what still holds), and a copy, a new binding over its storage,
// forgotten values (nothing at all).
TEST_F(ResumedCalc, LinesVouchOnlyForTheValuesTheyStillHold) {
    const Stepped* longest = LongestStepped();
    ASSERT_NE(longest, nullptr);
    const History& h = longest->history;
    std::vector<CFloatDayItem> all = AllBarsAdjusted(h);
    ASSERT_GT(all.size(), size_t(900));
    enum Expect { kExact, kSome, kNone };
    for (bool catalogue : {true, false}) {
        for (const auto& proto : Indicators(catalogue)) {
            CKlineLight ind(*proto);
            ind.InitialCalc(CIndSecuCode(1, h.code), 4, 1);
            std::vector<CFloatDayItem> bars(all.begin(), all.begin() + 800);
            bars.reserve(all.size());
            int count = 800;
            Bind(ind, bars, count);
            ind.Calc(0, count);
            Bind(ind, bars, count);
            ind.KeepBars(count);  // from here on it goes on from its previous evaluation
            ind.Calc(0, count);
            std::unique_ptr<CKlineLight> other;  // a copy or a new binding, when the row makes one
            const struct {
                const char* what;
                Expect expect;
                std::function<void()> change;
            } rows[] = {
                {"the newest bar revised", kSome, [&] {
                     bars.back().m_fClose *= 1.01f;
                     bars.back().m_fHigh = std::max(double(bars.back().m_fHigh), double(bars.back().m_fClose));
                     Bind(ind, bars, count);
                     ind.KeepBars(count - 1);
                     ind.Calc(0, count);
                 }},
                {"a bar appended", kSome, [&] {
                     bars.push_back(all[size_t(count)]);
                     ++count;
                     Bind(ind, bars, count);
                     ind.KeepBars(count - 1);
                     ind.Calc(0, count);
                 }},
                {"nothing vouched for, the same bars", kSome, [&] {
                     Bind(ind, bars, count);
                     ind.Calc(0, count);
                 }},
                {"a parameter changed", kExact, [&] {
                     for (CIndicatorParam& p : ind.m_aParams) {
                         p.m_bSet = 1;
                         p.m_dSetValue = p.m_dDefault + 1;
                     }
                     Bind(ind, bars, count);
                     ind.KeepBars(count);
                     ind.Calc(0, count);
                 }},
                {"an old bar rewritten", kExact, [&] {
                     bars[100].m_fClose *= 0.9f;
                     bars[100].m_fLow = std::min(double(bars[100].m_fLow), double(bars[100].m_fClose));
                     Bind(ind, bars, count);
                     ind.KeepBars(100);
                     ind.Calc(0, count);
                 }},
                {"values forgotten", kNone, [&] { ind.Varialized(); }},
                {"computed again", kNone, [&] {
                     Bind(ind, bars, count);
                     ind.Calc(0, count);
                 }},
                {"copied (the copy vouches for nothing)", kExact, [&] { other = std::make_unique<CKlineLight>(ind); }},
                {"bound again over its storage", kNone, [&] {
                     other = std::make_unique<CKlineLight>(*proto);
                     other->InitialCalc(CIndSecuCode(1, h.code), 4, 1);
                     other->TakeStorage(ind);
                     Bind(*other, bars, count);
                     other->Calc(0, count);
                 }},
            };
            for (const auto& row : rows) {
                const std::string where = ind.m_strName + ", " + row.what;
                other.reset();
                const KeptLines before(ind);
                row.change();
                const int64_t vouched = ExpectVouchedAsKept(ind, before, count, where);
                ASSERT_FALSE(HasFailure()) << where;
                if (row.expect == kSome && ind.m_nLastStatus == 0 && !ind.m_aExps.empty()) {
                    EXPECT_GT(vouched, 0) << where;
                }
                if (row.expect == kNone) {
                    EXPECT_EQ(vouched, 0) << where;
                }
                if (other) {
                    EXPECT_EQ(ExpectVouchedAsKept(*other, before, count, where + " (the other)"), 0) << where;
                }
            }
        }
    }
}
