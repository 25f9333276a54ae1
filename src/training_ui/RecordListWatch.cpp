/*
 * Returns the data centre's current list, subscribing anew only when the held subscription is not
 * of that list; no list drops the subscription.
 */
#include "training_ui/RecordListWatch.h"

#include "marketdata/DataCenter.h"

std::shared_ptr<CTotalTrainingRecord> CRecordListWatch::Watch() {
    std::shared_ptr<CTotalTrainingRecord> list = GetDataCenter()->GetTrainingRecords();
    if (!list) {
        m_subscription.Reset();
        return nullptr;
    }
    if (!m_subscription.IsOf(*list)) m_subscription = list->Subscribe([this] { m_changed(); });
    return list;
}
