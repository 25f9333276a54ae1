// The formula compiler and evaluator on arbitrary text, as the formula editor takes it from
// a user (and Sys.xml from a file): a formula either fails to compile with a message and a
// place inside the text, or evaluates over day bars to values inside the series or a
// status. Nothing crashes, writes outside a buffer or runs away. Stepped bar by bar from its
// previous evaluation, it gives the very bits a whole evaluation gives.
//
// An input is a first line of parameters, "NAME=VALUE" separated by spaces (at most 16;
// anything else on it is ignored), then the formula text. The catalogue of shipped
// indicators is loaded first, so formulas may refer to them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FormulaTestSupport.h"
#include "formula_engine/FormulaCompiler.h"

using namespace formula_test;

namespace {

[[noreturn]] void Fail(const std::string& text, const char* what) {
    std::fprintf(stderr, "%s\n--- formula:\n%s\n", what, text.c_str());
    std::abort();
}

std::vector<std::pair<std::string, double>> Params(const std::string& line) {
    std::vector<std::pair<std::string, double>> out;
    size_t pos = 0;
    while (pos < line.size() && out.size() < 16) {
        size_t end = line.find(' ', pos);
        if (end == std::string::npos) end = line.size();
        const std::string token = line.substr(pos, end - pos);
        pos = end + 1;
        const size_t eq = token.find('=');
        if (eq == 0 || eq == std::string::npos || eq > 15) continue;
        char* stop = nullptr;
        const double value = std::strtod(token.c_str() + eq + 1, &stop);
        if (stop == token.c_str() + eq + 1) continue;
        out.emplace_back(token.substr(0, eq), value);
    }
    return out;
}

struct World {
    FakeMarket market;
    std::vector<CFloatDayItem> series[3];

    World() {
        EnsureSetUp();
        GetYBIndClass()->Read(SourceDir() + "/resources/Sys.xml");
        std::vector<double> closes;
        for (int i = 0; i < 90; ++i) closes.push_back(10 + (i % 17) * 0.4 - (i % 5) * 0.3 + i * 0.05);
        series[0] = DayBars(closes);
        series[1] = DayBars({5});
        market.days["1:600000"] = series[0];
        market.days["2:000001"] = DayBars({8, 8.2, 8.1, 8.4, 8.3, 8.9, 9.2, 9.0});
        market.names["1:600000"] = "浦发银行";
        SetFormulaMarket(&market);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const auto params = newline == std::string::npos ? decltype(Params("")){}
                                                      : Params(input.substr(0, newline));
    const std::string text = newline == std::string::npos ? input : input.substr(newline + 1);

    CKlineLight ind = MakeIndicator(text, params);
    std::string message;
    int first = -1, last = -1;
    const int code = ind.EvalLight(message, first, last);
    if (code != 0) {
        if (code < FormulaError::kBadChar || code > FormulaError::kTooComplex)
            Fail(text, "an unknown error code");
        if (message.empty()) Fail(text, "an error without a message");
        if (first < 0 || first > last) Fail(text, "an error outside the text");
        return 0;
    }
    for (auto& bars : world.series) {
        Evaluate(ind, bars);
        for (const auto& e : ind.m_aExps)
            if (e.HasValues() && e.m_nKind == CValueRecord::kSeries &&
                (e.m_nFirst < 0 || e.m_nLast >= static_cast<int>(bars.size())))
                Fail(text, "values outside the series");
    }

    // Bar by bar, as a training session reveals them, an evaluation that goes on from the
    // one before gives the bits of a whole one; every other step first shows the new bar
    // with another close.
    std::vector<CFloatDayItem>& bars = world.series[0];
    std::vector<CFloatDayItem> shown = bars;
    CKlineLight stepped = ind, whole = ind;
    auto bind = [&](CKlineLight& k, int count) {
        k.m_pBars = shown.data();
        k.m_nBarCount = count;
        k.m_nCalcFirst = 0;
        k.m_nCalcEnd = count;
        k.MakeRoom(count);
    };
    for (int count = static_cast<int>(bars.size()) - 12; count <= static_cast<int>(bars.size());
         ++count) {
        for (int pass = count % 2; pass < 2; ++pass) {
            shown = bars;
            if (pass == 0) shown[static_cast<size_t>(count - 1)].m_fClose += 0.37;
            bind(stepped, count);
            stepped.KeepBars(count - 1);
            stepped.Calc(0, count);
            bind(whole, count);
            whole.Calc(0, count);
            if (stepped.m_nLastStatus != whole.m_nLastStatus)
                Fail(text, "a step fails otherwise than a whole evaluation");
            for (auto lines : {&CKlineLight::m_aExps, &CKlineLight::m_aDrawExps}) {
                const auto& a = stepped.*lines;
                const auto& b = whole.*lines;
                for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
                    if (a[k].HasValues() != b[k].HasValues() || a[k].m_nKind != b[k].m_nKind)
                        Fail(text, "a step gives other lines than a whole evaluation");
                    if (!a[k].HasValues()) continue;
                    if (a[k].m_nFirst != b[k].m_nFirst || a[k].m_nLast != b[k].m_nLast)
                        Fail(text, "a step gives other ranges than a whole evaluation");
                    if (a[k].m_nKind == CValueRecord::kNumber &&
                        std::memcmp(&a[k].m_dValue, &b[k].m_dValue, sizeof(double)) != 0)
                        Fail(text, "a step gives another number than a whole evaluation");
                    if (a[k].m_nKind == CValueRecord::kSeries &&
                        std::memcmp(a[k].m_aValues.data() + a[k].m_nFirst,
                                    b[k].m_aValues.data() + b[k].m_nFirst,
                                    sizeof(double) * static_cast<size_t>(a[k].m_nLast - a[k].m_nFirst + 1)) != 0)
                        Fail(text, "a step gives other values than a whole evaluation");
                }
            }
        }
    }
    return 0;
}
