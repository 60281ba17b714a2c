// Fuzzes the toolkit's BMP decoding: BMP files and packed DIBs without the file header, through the size check
// and Qt's reader, then the picture's conversion into a canonical 24-bit DIB.
// links: raziri
#include "raziri/image_toolkit.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TImagXPr processor;
    processor.SetFileType(ImageFileType::BMP);
    if (!processor.LoadFileImage(data, size))
        return 0;
    if (!PictureSizeAllowed(processor.picture().width(), processor.picture().height()))
        __builtin_trap();
    std::size_t length = 0;
    const DIBPtr dib = processor.GetDIB(&length);
    if (!dib || !ValidateDIB(dib.get(), length))
        __builtin_trap();
    return 0;
}
