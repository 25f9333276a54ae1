#pragma once
// Keeps a training window told of every change of the record list and its chosen session
// (CTotalTrainingRecord::Subscribe), whichever list the data centre holds when the window
// is made or attached. The window ends the watch when it goes; the watch ends with it anyway.
#include <functional>
#include <memory>

#include "training/TotalTrainingRecord.h"

class CRecordListWatch {
public:
    explicit CRecordListWatch(std::function<void()> changed) : m_changed(std::move(changed)) {}

    // The data centre's list, watched from now on when it was not yet; null without one.
    std::shared_ptr<CTotalTrainingRecord> Watch();
    void Stop() { m_subscription.Reset(); }

private:
    std::function<void()> m_changed;
    CTotalTrainingRecord::Subscription m_subscription;
};
