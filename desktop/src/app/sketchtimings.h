// The program's timing constants, in one place so that tests can shrink them.
#pragma once

#include <chrono>

struct SketchTimings {
    // How long the start-up splash window shows unless a key, a click or a connection ends it.
    std::chrono::milliseconds splashLife{2750};
    // How often the "Waiting For Sync..." dialog asks whether the synchronisation has ended.
    std::chrono::milliseconds waitSyncTick{100};
    // How long one paint of the view renders the drawing before it lets the main loop run (the
    // handheld's acknowledgements go out from there) and goes on at the loop's next turn.
    std::chrono::milliseconds paintBudget{25};
};

// The timings in force for the whole program; tests may change them.
SketchTimings& ProgramTimings();
