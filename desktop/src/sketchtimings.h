// The program's timing constants, in one place so that tests can shrink them.
#pragma once

#include <chrono>

struct SketchTimings {
    // How long the start-up splash window shows unless a key, a click or a connection ends it.
    std::chrono::milliseconds splashLife{2750};
    // How often the "Waiting For Sync..." dialog asks whether the synchronisation has ended.
    std::chrono::milliseconds waitSyncTick{100};
};

// The timings in force for the whole program; tests may change them.
SketchTimings& ProgramTimings();
