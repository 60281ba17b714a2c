// The program's timing constants.
#include "sketchtimings.h"

SketchTimings& ProgramTimings()
{
    static SketchTimings timings;
    return timings;
}
