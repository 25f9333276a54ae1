/*
 * Turns a training session's state into the chart window's decisions: which file its drawings go
 * to, whether dates may show in tips and time labels, and what an auto-play tick does.
 */
#include "training/TrainingChartRules.h"

#include <cstdio>

#include "foundation/FileName.h"
#include "training/TrainingPicData.h"
#include "training/TrainingRecord.h"
#include "training/TrainingStepping.h"

std::string TrainingToolFilePath(const CTrainingRecord* record, int32_t market,
                                 const std::string& code, int16_t dataType, int16_t period) {
    if (!record || record->TrainStatus == kTrainStatusEnded) return "toolerr.xml";
    // Type and period share one number field, so data type 1 with period 5 gives 1005.
    const std::string name = MakeFileName(
        "trainRecord_%d_%d_%d_%s_%d.xml",
        {record->TrainingDate, record->TrainingTime, market, code, dataType * 1000 + period});
    // An empty name stays empty instead of turning into the bare directory.
    return name.empty() ? name : "Data/Tools/" + name;
}

bool IsTrainingTipEnabled(const CTrainingRecord* record) {
    return record && !record->Concealed().dates;
}

bool AreTrainingTimeLabelsHidden(const CTrainingRecord* record) {
    return record && record->Concealed().dates;
}

bool OnAutoPlayTick(TrainingPicData& layer) {
    if (StepNextBar(layer, true)) return true;
    ITrainingChartOwner* owner = layer.GetTrainingOwner();
    // With no owner or no panel, the tick only reports that nothing moved.
    if (ITrainingPanel* panel = owner ? owner->FindTrainingPanel() : nullptr) panel->StopAutoPlay();
    return false;
}
