// The queue of calls handed to the main thread: calls from another thread arrive in the order in
// which they were made and run on the main thread; calls made there run at once; a queued call's
// captures go with it; a hold keeps calls waiting, in order.
#include "app/mainthreadqueue.h"
#include "widget_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

void SpinUntil(const std::function<bool()>& done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(MainThreadQueue, CallsFromAnotherThreadRunOnTheMainThreadInTheirOrder)
{
    TestApplication();
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<int> order;
    bool allOnMain = true;
    std::thread reader([&] {
        for (int i = 0; i < 1000; ++i)
            CMainThreadQueue::Instance().Run([&, i] {
                allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
                order.push_back(i);
            });
    });
    reader.join();
    EXPECT_TRUE(order.empty());  // nothing ran on the reader thread
    SpinUntil([&] { return order.size() == 1000; });
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_TRUE(allOnMain);
}

TEST(MainThreadQueue, ACallOnTheMainThreadRunsAtOnceAndOwnsItsCaptures)
{
    TestApplication();
    bool ran = false;
    CMainThreadQueue::Instance().Run([&] { ran = true; });
    EXPECT_TRUE(ran);

    auto owned = std::make_shared<int>(7);
    std::weak_ptr<int> watch = owned;
    std::thread reader([owned = std::move(owned)]() mutable {
        CMainThreadQueue::Instance().Run([owned = std::move(owned)] { EXPECT_EQ(*owned, 7); });
    });
    reader.join();
    EXPECT_FALSE(watch.expired());  // the queued call holds it
    SpinUntil([&] { return watch.expired(); });
    EXPECT_TRUE(watch.expired());  // and lets it go once it has run
}

TEST(MainThreadQueue, HeldCallsWaitAndThenRunInOrderBeforeLaterOnes)
{
    TestApplication();
    std::vector<int> order;
    const auto post = [&](int from, int to) {
        std::thread reader([&] {
            for (int i = from; i < to; ++i)
                CMainThreadQueue::Instance().Run([&, i] { order.push_back(i); });
        });
        reader.join();
    };
    {
        const CMainThreadQueue::Hold outer;
        {
            const CMainThreadQueue::Hold inner;
            post(0, 50);
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
        }
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(order.empty()) << "a hold is let go only by the last";
    }
    post(50, 60);
    SpinUntil([&] { return order.size() == 60; });
    ASSERT_EQ(order.size(), 60u);
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(order[static_cast<size_t>(i)], i);
}

}  // namespace
