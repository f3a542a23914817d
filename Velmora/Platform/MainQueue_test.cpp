/*
 * Drives the queues and the dispatch group from the test thread, which acts as the main thread by
 * iterating the default main context in runMainQueueUntil. Between those calls no main-queue
 * callback runs, so a test can check that something has not happened yet. The callbacks capture
 * locals by reference and so have to run before the test returns.
 */
#include "Velmora/Platform/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace velmora {
namespace {

TEST(MainQueue, WorkPostedFromWorkersRunsOnTheThreadIteratingTheMainContext)
{
    auto mainThread = std::this_thread::get_id();
    // Atomic because a callback on the wrong thread would touch these from a pool worker.
    std::atomic<int> ran { 0 };
    std::atomic<bool> allOnMain { true };
    for (int i = 0; i < 8; ++i) {
        runOnGlobalQueue([&] {
            runOnMainQueue([&] {
                if (std::this_thread::get_id() != mainThread)
                    allOnMain = false;
                ++ran;
            });
        });
    }
    ASSERT_TRUE(runMainQueueUntil([&] { return ran == 8; }, std::chrono::seconds(10)));
    EXPECT_TRUE(allOnMain);
}

TEST(MainQueue, PostingFromTheMainThreadNeverRunsInsideTheCall)
{
    bool ran = false;
    runOnMainQueue([&] { ran = true; });
    EXPECT_FALSE(ran);
    ASSERT_TRUE(runMainQueueUntil([&] { return ran; }, std::chrono::seconds(5)));
}

TEST(MainQueue, BoundedWaitGivesUpWhenNothingHappens)
{
    // The predicate never turns true, so the return relies on the 20 ms tick waking the blocking
    // iteration until the deadline has passed.
    EXPECT_FALSE(runMainQueueUntil([] { return false; }, std::chrono::milliseconds(100)));
}

TEST(DispatchGroup, NotifiesOnceAfterTheLastLeave)
{
    auto group = std::make_shared<DispatchGroup>();
    int notified = 0;
    int leftBeforeNotify = 0;
    for (int i = 0; i < 3; ++i)
        group->enter();
    // Reads 3 only if the counter is already 0 when the notification runs.
    group->notify([&] { ++notified; leftBeforeNotify = 3 - group->outstanding(); });
    group->leave();
    group->leave();
    runMainQueueUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(notified, 0) << "notified while work was outstanding";
    group->leave();
    ASSERT_TRUE(runMainQueueUntil([&] { return notified > 0; }, std::chrono::seconds(5)));
    EXPECT_EQ(leftBeforeNotify, 3);
    // Later enters and leaves do not notify again.
    group->enter();
    group->leave();
    runMainQueueUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(notified, 1);
}

TEST(DispatchGroup, NotifyWithNothingOutstandingRunsOnTheNextIteration)
{
    auto group = std::make_shared<DispatchGroup>();
    bool notified = false;
    group->notify([&] { notified = true; });
    EXPECT_FALSE(notified);
    EXPECT_TRUE(runMainQueueUntil([&] { return notified; }, std::chrono::seconds(5)));
}

TEST(DispatchGroup, LeaveWithoutEnterAborts)
{
    // The threadsafe style starts the test binary afresh for the child instead of merely forking,
    // which matters once pool threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto group = std::make_shared<DispatchGroup>();
    EXPECT_DEATH(group->leave(), "without a matching enter");
    // The failed leave happened in the child process, so the parent still counts 0 here.
    group->enter();
    group->leave();
    EXPECT_DEATH(group->leave(), "without a matching enter");
}

TEST(MainQueue, DelayedWorkWaitsForItsDelay)
{
    bool ran = false;
    auto start = std::chrono::steady_clock::now();
    runOnMainQueueAfter(0.2, [&] { ran = true; });
    ASSERT_TRUE(runMainQueueUntil([&] { return ran; }, std::chrono::seconds(5)));
    // The delay is 200 ms; the bound leaves 10 ms of slack.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
}

} // namespace
} // namespace velmora
