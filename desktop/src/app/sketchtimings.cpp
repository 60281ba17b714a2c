// The program's timing constants.
#include "app/sketchtimings.h"

SketchTimings& ProgramTimings()
{
    static SketchTimings timings;
    return timings;
}
