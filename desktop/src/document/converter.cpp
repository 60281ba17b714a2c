// The converter module.
#include "document/converter.h"

uint32_t ConverterGetVersion()
{
    return kConverterVersion;
}
