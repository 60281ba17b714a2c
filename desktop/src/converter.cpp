// The converter module.
#include "converter.h"

uint32_t ConverterGetVersion()
{
    return kConverterVersion;
}
