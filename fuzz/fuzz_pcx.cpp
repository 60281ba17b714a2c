// Fuzzes the PCX decoder of the image toolkit.
// links: raziri
#include "raziri/image_toolkit.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QImage image = DecodePCX(data, size);
    if (!image.isNull() && !PictureSizeAllowed(image.width(), image.height()))
        __builtin_trap();
    return 0;
}
