// The drawing's lock: its owner takes it again as often as it likes; another thread gets it only
// once the owner has let go of every hold.
#include "raziri/reentrant_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

TEST(ReentrantLockTest, TheOwnerTakesItAgainAndOthersWaitForItsLastHold)
{
    ReentrantLock lock;
    lock.lock();
    lock.lock();
    lock.lock();

    std::atomic<bool> taken{false};
    std::thread other([&] {
        lock.lock();
        taken = true;
        lock.unlock();
    });
    lock.unlock();
    lock.unlock();
    // Still held once: the other thread waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken);
    lock.unlock();
    other.join();
    EXPECT_TRUE(taken);

    // Free again, for anyone.
    std::async(std::launch::async, [&] {
        lock.lock();
        lock.unlock();
    }).get();
}
