/*
 * Checks CMyThread's life cycle as seen through small subclasses. Start runs OnStart, Run and
 * OnEnd on a worker thread, and Run's result becomes the exit code, or -1 when it throws. Stop
 * asks the worker to end and waits for it, and a thread can be started again once it has ended.
 * Each subclass calls Stop in its own destructor, so the worker has finished while the subclass's
 * members and overrides still exist.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>

#include "common/ScratchDir.h"
#include "foundation/MyLog.h"
#include "foundation/MyThread.h"

using namespace std::chrono_literals;

namespace {

class ReturnsSeven : public CMyThread {
public:
    ~ReturnsSeven() override { Stop(); }
    int steps = 0;

protected:
    // Each hook appends one digit, so 123 means OnStart, Run and OnEnd each ran once in that
    // order.
    void OnStart() override { steps = steps * 10 + 1; }
    int Run() override {
        steps = steps * 10 + 2;
        return 7;
    }
    void OnEnd() override { steps = steps * 10 + 3; }
};

// Sleeps until stopped; a lost stop request would keep it asleep for an hour.
class Sleeper : public CMyThread {
public:
    ~Sleeper() override { Stop(); }

protected:
    // WaitForStop returns true when a stop arrives, so exit code 1 means the request was seen and
    // 0 means the hour ran out.
    int Run() override { return WaitForStop(1h) ? 1 : 0; }
};

class SelfStopper : public CMyThread {
public:
    ~SelfStopper() override { Stop(); }

protected:
    int Run() override {
        Stop();  // must not wait for itself
        // The flag set by the worker's own Stop call must be visible here, which gives exit code
        // 5.
        return IsStopRequested() ? 5 : 0;
    }
};

class SelfDeleting : public CMyThread {
public:
    SelfDeleting(std::latch& release, std::promise<void>& deleted)
        : m_release(release), m_deleted(deleted) {}
    // Fulfilling the promise lets the test see the deletion from its own thread.
    ~SelfDeleting() override { m_deleted.set_value(); }

protected:
    int Run() override {
        // Run is held here until the test releases it, so the test can check the object still
        // lives while running.
        m_release.wait();
        return 0;
    }

private:
    std::latch& m_release;
    std::promise<void>& m_deleted;
};

class Thrower : public CMyThread {
public:
    ~Thrower() override { Stop(); }

protected:
    int Run() override { throw std::runtime_error("no room"); }
    // OnEnd throws as well, so the log gets a second line after the one for Run.
    void OnEnd() override { throw 3; }
};

}  // namespace

TEST(MyThread, AnExceptionEndsTheRunWithMinusOneAndALogLine) {
    ScratchDir dir;
    SetLogDirectory(dir.Path().string());
    WriteFile(dir.File("log.dat"), "");
    GetAppLog().Open(LogFilePath("log.txt"));
    Thrower t;
    ASSERT_TRUE(t.Start());
    // Stop waits for the worker, so both lines are written before the log is closed.
    t.Stop();
    GetAppLog().Close();
    SetLogDirectory("");
    EXPECT_EQ(t.GetExitCode(), -1);
    EXPECT_TRUE(t.IsEnded());
    const std::string id = std::to_string(t.GetThreadId());
    EXPECT_EQ(ReadFile(dir.File("log.txt")),
              "thread " + id + " ended by an exception: no room\r\n"
              "thread " + id + ": OnEnd failed: unknown exception\r\n");
}

TEST(MyThread, RunResultIsExitCodeAndEndsIdle) {
    ReturnsSeven t;
    EXPECT_TRUE(t.IsIdle());
    EXPECT_FALSE(t.IsEnded());
    ASSERT_TRUE(t.Start());
    t.Stop();  // waits for the end
    EXPECT_EQ(t.GetExitCode(), 7);
    EXPECT_EQ(t.steps, 123);
    EXPECT_TRUE(t.IsIdle());
    EXPECT_TRUE(t.IsEnded());
    // The thread id stays readable after the thread has ended.
    EXPECT_NE(t.GetThreadId(), 0u);

    // It may be started again, and a Stop after the end returns at once.
    ASSERT_TRUE(t.Start());
    t.Stop();
    t.Stop();
    // A second run appends the same three digits: 123 becomes 123123.
    EXPECT_EQ(t.steps, 123123);
}

TEST(MyThread, StopRightAfterStartIsNeverLost) {
    // Two hundred rounds give a stop that arrives before the worker reaches WaitForStop many
    // chances to be lost.
    for (int i = 0; i < 200; ++i) {
        Sleeper t;
        ASSERT_TRUE(t.Start());
        t.Stop();
        ASSERT_EQ(t.GetExitCode(), 1) << "round " << i;
        ASSERT_TRUE(t.IsEnded());
    }
}

TEST(MyThread, RequestStopRightAfterStartIsNeverLost) {
    Sleeper t;
    ASSERT_TRUE(t.Start());
    t.RequestStop();
    t.Stop();
    EXPECT_EQ(t.GetExitCode(), 1);
}

TEST(MyThread, StartWhileRunningIsRefused) {
    Sleeper t;
    ASSERT_TRUE(t.Start());
    // A second Start while the first run is still going returns false and leaves that run alone.
    EXPECT_FALSE(t.Start());
    t.Stop();
    EXPECT_TRUE(t.Start()) << "restart after the stop";
    t.Stop();
}

TEST(MyThread, StopOnUnstartedThreadReturnsAtOnce) {
    Sleeper t;
    t.Stop();
    t.RequestStop();
    EXPECT_TRUE(t.IsIdle());
    EXPECT_FALSE(t.IsEnded());
    // On a thread that never started, neither call sets the stop flag.
    EXPECT_FALSE(t.IsStopRequested());
}

TEST(MyThread, StopFromTheWorkerItselfDoesNotDeadlock) {
    SelfStopper t;
    ASSERT_TRUE(t.Start());
    t.Stop();
    EXPECT_EQ(t.GetExitCode(), 5);
}

TEST(MyThread, AutoDeleteFreesTheObjectWhenTheThreadEnds) {
    std::latch release(1);
    std::promise<void> deleted;
    // The object is made with new and never deleted here, because auto delete must free it when
    // the thread ends.
    auto* t = new SelfDeleting(release, deleted);
    t->SetAutoDelete(true);
    ASSERT_TRUE(t->Start());
    auto destroyed = deleted.get_future();
    // A zero wait only looks at the future: it must not be ready while Run is still blocked.
    EXPECT_NE(destroyed.wait_for(0s), std::future_status::ready) << "deleted while running";
    release.count_down();
    // The 20 second limit makes a missing delete fail the test instead of hanging it.
    EXPECT_EQ(destroyed.wait_for(20s), std::future_status::ready)
        << "the thread ended but its object was never deleted";
}
