// The record list's choice and the listeners that follow it: told after every change of the
// choice or of the sessions, only then, and safely however subscriptions end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "training/TotalTrainingRecord.h"
#include "training/TrainingRecord.h"

namespace {

struct RecordListChoiceTest : ::testing::Test {
    ScratchDir dir;
    std::unique_ptr<CTotalTrainingRecord> list =
        std::make_unique<CTotalTrainingRecord>((dir.Path() / "totalRecord.xml").string());
    std::shared_ptr<CTrainingRecord> Start(const char* code) {
        return list->CreateRecord(0, 1, nullptr, CIndSecuCode(1, code), code, 0, 0, 0, 1000000, 0.0003).record;
    }
};

TEST_F(RecordListChoiceTest, ListenersAreToldOfEveryChangeOfTheChoiceAndTheSessions) {
    std::vector<int> told;  // the choice, each time the list tells
    const CTotalTrainingRecord::Subscription listening =
        list->Subscribe([&] { told.push_back(list->GetSelected()); });
    const struct {
        const char* change;
        std::function<void()> act;
        std::vector<int> told;
    } cases[] = {
        {"a new session", [&] { Start("600104"); }, {0}},
        {"the same choice again", [&] { list->Select(0); }, {}},
        {"no choice", [&] { list->Select(-1); }, {-1}},
        {"the first ended", [&] { list->EndSession(*list->records[0]); }, {-1}},
        {"a second session", [&] { Start("510050"); }, {1}},
        {"a click on the first", [&] { list->Select(0); }, {0}},
        {"a session ended", [&] { list->EndSession(*list->records[1]); }, {0}},
        {"a session resumed",
         [&] { EXPECT_EQ(list->ResumeSession(*list->records[1]), SessionRefusal::kNone); },
         {0}},
        {"an order kept", [&] { list->SaveSession(*list->records[1]); }, {0}},
        {"a choice past the list, as a file may hold", [&] { list->Select(7); }, {7}},
        // The file holds the choice of its last save: the first session, with the order.
        {"a start-up reading the file", [&] { list->Load(); }, {0}},
        // A bar costs the same however many sessions are stored: the report workspace reads
        // the list again when it is shown.
        {"a bar revealed", [&] { list->KeepRevealed(*list->records[1]); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        told.clear();
        c.act();
        EXPECT_EQ(told, c.told);
    }
    EXPECT_EQ(list->GetSelectedRecord(), list->records[0]);
}

// A listener may end its own subscription or another's while it is told (a window that
// closes, a workspace that goes), and may subscribe; a subscription outlives its list.
TEST_F(RecordListChoiceTest, SubscriptionsEndSafelyWhileTheListTells) {
    std::vector<std::string> told;
    CTotalTrainingRecord::Subscription first, second, third, late;
    first = list->Subscribe([&] {
        told.push_back("first");
        first.Reset();   // its own
        second.Reset();  // the next one's, before it is told
        late = list->Subscribe([&] { told.push_back("late"); });
    });
    second = list->Subscribe([&] { told.push_back("second"); });
    third = list->Subscribe([&] { told.push_back("third"); });
    EXPECT_TRUE(first.IsOf(*list));
    list->Select(0);
    EXPECT_EQ(told, (std::vector<std::string>{"first", "third"})) << "one subscribed meanwhile waits for the next";
    EXPECT_FALSE(first.IsOf(*list));
    told.clear();
    list->Select(-1);
    EXPECT_EQ(told, (std::vector<std::string>{"third", "late"}));

    // Moved, it is the same subscription; the one moved from tells nothing.
    CTotalTrainingRecord::Subscription moved = std::move(third);
    EXPECT_FALSE(third.IsOf(*list));
    EXPECT_TRUE(moved.IsOf(*list));
    told.clear();
    list->Select(0);
    EXPECT_EQ(told, (std::vector<std::string>{"third", "late"}));
    EXPECT_FALSE(moved.IsOf(CTotalTrainingRecord((dir.Path() / "other.xml").string())));

    list.reset();  // the list goes first
    moved.Reset();
    late.Reset();
    EXPECT_EQ(told.size(), 2u);
}

}  // namespace
