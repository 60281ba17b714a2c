// Fuzzes the validation of outside DIBs, their canonical copies and the stretch of a canonical DIB into an image.
// Input: 8 bytes of rectangle values (destination, then source, each left, top, right, bottom), then the DIB.
// links: raziri
#include "raziri/dib.h"

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    const auto value = [&](int i) { return static_cast<int>(static_cast<std::int8_t>(data[i])); };
    const Rect_t destination(value(0), value(1), value(2), value(3));
    const Rect_t source(value(4), value(5), value(6), value(7));
    std::size_t length = 0;
    const DIBPtr dib = CanonicalDIB(data + 8, size - 8, &length);
    if (!dib)
        return 0;
    if (CanonicalDIBSize(dib.get()) != length)
        __builtin_trap();
    DIBPalettePtr palette;
    MakeDIBPalette(dib.get(), &palette);
    QImage target(48, 48, QImage::Format_RGB32);
    target.fill(0);
    QPainter painter(&target);
    StretchPackedDIB(&painter, &destination, dib.get(), &source, palette.get());
    return 0;
}
