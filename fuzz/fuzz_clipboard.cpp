// Fuzzes what paste takes from the clipboard: the first byte picks the format the rest is offered
// under (the drawing format, a BMP, or raw image data), then the clipboard data is read and
// checked as paste reads it. A picture that comes out must be a valid DIB.
// links: lumivar_core
#include "clipboard/clipboarddata.h"

#include <QGuiApplication>
#include <QMimeData>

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
    if (size == 0)
        return 0;
    static const char* const kFormats[] = {kLdfClipboardFormat, kBitmapMimeType, "image/png"};
    QMimeData mime;
    mime.setData(QString::fromLatin1(kFormats[data[0] % 3]),
                 QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));
    const ClipboardContent content = ReadClipboardData(&mime);
    if (content.kind == ClipboardContent::Picture) {
        const std::uint64_t length = CanonicalDIBSize(content.picture.get());
        if (!ValidateDIB(content.picture.get(), length))
            __builtin_trap();
    }
    return 0;
}
