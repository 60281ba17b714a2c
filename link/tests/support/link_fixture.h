// LinkTest: a test fixture with a registered ClientLog, a pty that plays the
// handheld and the link's timings shrunk so closes and waits are quick.
#pragma once

#include "client_log.h"
#include "pty_pair.h"

#include <gtest/gtest.h>
#include <zov.h>

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZovTimings timings;
        timings.creditWaitMs = 100;
        timings.closeSettleMs = 0;
        timings.disconnectPauseMs = 0;
        timings.outputDrainMs = 200;
        ZovSetTimings(timings);
        app = RegisterZovClient(&ClientLog::Callback, &log);
        log.Clear();
    }

    void TearDown() override
    {
        log.SetHook(nullptr);
        app->DeregisterClient();
        ZovSetTimings(ZovTimings{});
        ZovSetMessageCap(kDefaultCap);
    }

    /// Changes the link's timings for this test; TearDown puts the real ones back.
    template <typename Change>
    static void AdjustTimings(Change change)
    {
        ZovTimings timings = ZovGetTimings();
        change(timings);
        ZovSetTimings(timings);
    }

    /// Opens the pty's slave side as the link's port.
    void Connect(std::uint32_t baudRate = 57600)
    {
        config = pty.Config(baudRate);
        ASSERT_EQ(app->InitialiseConnection(config), LIPRES_OK);
    }

    static constexpr std::uint32_t kDefaultCap = 256u * 1024 * 1024;

    ClientLog log;
    PtyPair pty;
    ConnectionConfig config{};
    CZovApp* app = nullptr;
};
