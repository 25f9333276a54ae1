/*
 * Derives the asset report's figures from training records: each session's final asset and return,
 * whether that return shows as a gain or a loss, period totals, and the chart's range. A capital
 * that is not positive or not finite, or a rate that is not finite, gives a return of 0.
 * CalcPeriodStatistics builds on the three per-record functions.
 */
#include "training/AssetStatistics.h"

#include <algorithm>
#include <cmath>

#include "training/TrainingRecord.h"

double FinalAsset(const CTrainingRecord& record) {
    return record.assets.empty() ? record.InitCapital : record.assets.back().asset;
}

namespace {

bool HasCapital(const CTrainingRecord& record) {
    return record.InitCapital > 0 && std::isfinite(record.InitCapital);
}

}  // namespace

double RecordReturn(const CTrainingRecord& record) {
    if (!HasCapital(record)) return 0;
    const double rate = (FinalAsset(record) - record.InitCapital) / record.InitCapital;
    return std::isfinite(rate) ? rate : 0;
}

int RecordResultSign(const CTrainingRecord& record) {
    // For example, a return of 0.00004 is 0.004 percent, which is under the threshold, so the sign
    // is 0.
    const double percent = RecordReturn(record) * 100;
    // "%.02f" prints anything under half a hundredth of a percent as 0.00.
    if (std::fabs(percent) < 0.005) return 0;
    return percent > 0 ? 1 : -1;
}

PeriodStatistics CalcPeriodStatistics(const std::vector<std::shared_ptr<CTrainingRecord>>& records) {
    PeriodStatistics s;
    double capitals = 0;
    bool anyWin = false, anyLoss = false;
    for (const auto& record : records) {
        if (!record) continue;
        const double final = FinalAsset(*record);
        // Every non-null record counts and adds its final asset, even one without usable capital;
        // only the profit and capitals below skip it.
        ++s.count;
        s.totalAssets += final;
        const double rate = RecordReturn(*record);
        const int sign = RecordResultSign(*record);
        if (sign > 0) {
            ++s.wins;
            if (!anyWin || rate > s.bestRate) s.bestRate = rate;
            anyWin = true;
        } else if (sign < 0) {
            ++s.losses;
            if (!anyLoss || rate < s.worstRate) s.worstRate = rate;
            anyLoss = true;
        }
        if (HasCapital(*record)) {
            s.profit += final - record->InitCapital;
            capitals += record->InitCapital;
        }
    }
    // Profit is divided by the summed capitals, so larger capitals weigh more: +50,000 and -10,000
    // on 1,000,000 each give 0.02.
    s.profitRate = capitals > 0 ? s.profit / capitals : 0;
    return s;
}

bool CalcAssetRange(const std::vector<double>& finalAssets, double& max, double& min) {
    if (finalAssets.empty()) return false;
    double hi = finalAssets[0], lo = finalAssets[0];
    for (double v : finalAssets) {
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    if (hi - lo > -0.0001 && hi - lo < 0.0001) hi = lo + 0.0001;
    // Headroom away from the curve on both sides, also for an account that went below zero.
    max = hi + std::fabs(hi) * 0.05;
    min = lo - std::fabs(lo) * 0.2;
    return true;
}
