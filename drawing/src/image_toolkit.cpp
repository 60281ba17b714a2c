// The image toolkit over Qt's image readers and writers: decoding from memory with the size checked first and
// the decoders' complaints kept out of the log, JPEG encoding, and the processor's picture operations.
#include "raziri/image_toolkit.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace {

// Messages that Qt and its plugins log while this thread decodes or encodes a picture are dropped: a file
// that fails to decode is no picture, and the user hears of it from the caller, not from the log.
thread_local int t_quietDepth = 0;
// The handler that was in place before ours. It is atomic because any thread may log while another
// is still storing it.
std::atomic<QtMessageHandler> g_previousHandler{nullptr};

// The depth is counted per thread, so messages from other threads still reach the previous
// handler. Fatal messages pass even in a quiet scope, since the program is about to end.
void QuietMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (t_quietDepth > 0 && type != QtFatalMsg)
        return;
    // Null until the installation has returned; a message that arrives in that short gap is
    // dropped.
    if (const QtMessageHandler previous = g_previousHandler.load())
        previous(type, context, message);
}

// libtiff writes its errors to stderr itself unless told otherwise; the TIFF plugin does not tell it, so once the
// plugin has brought libtiff in, its process-wide handlers are turned off.
void SilenceLibTiff()
{
    // The attempt is made once per process, even if it finds no library. It must therefore come
    // after the TIFF plugin has loaded libtiff, which is why ReadWithQt calls it only after
    // canRead.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* name : {"libtiff.so.6", "libtiff.so.5"}) {
            // RTLD_NOLOAD yields a handle only if the library is already in the process, so this
            // never brings in a libtiff that Qt does not use.
            void* lib = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
            if (!lib)
                continue;
            using SetHandler = void* (*)(void*);
            for (const char* setter : {"TIFFSetErrorHandler", "TIFFSetWarningHandler"})
                if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, setter)))
                    set(nullptr);
            // Gives back just the reference that dlopen added; the plugin's own reference keeps
            // the library and its changed handlers in place.
            dlclose(lib);
            return;
        }
    });
}

// A scope in which this thread's messages are dropped. Scopes may nest, since the counter must
// fall back to zero before logging resumes; copying is forbidden so that each decrement has its
// increment.
class QuietImageIO {
public:
    QuietImageIO()
    {
        static std::once_flag once;
        // A second installation would return QuietMessageHandler as its own predecessor and make
        // it call itself without end. The handler stays installed, and later scopes only move the
        // counter.
        std::call_once(once, [] { g_previousHandler = qInstallMessageHandler(QuietMessageHandler); });
        ++t_quietDepth;
    }
    ~QuietImageIO() { --t_quietDepth; }
    QuietImageIO(const QuietImageIO&) = delete;
    QuietImageIO& operator=(const QuietImageIO&) = delete;
};

const char* QtFormatFor(ImageFileType type, const std::uint8_t* bytes, std::size_t length)
{
    switch (type) {
    case ImageFileType::JPEG:
        return "jpeg";
    case ImageFileType::TIFF:
        return "tiff";
    case ImageFileType::BMP:
        // A bitmap with the file header starts with "BM"; without it the data is taken to begin at
        // the DIB header, which Qt reads as a separate format. The length test keeps short input
        // from being read past its end.
        return length >= 2 && bytes[0] == 'B' && bytes[1] == 'M' ? "bmp" : "dib";
    default:
        return nullptr;
    }
}

QImage ReadWithQt(const std::uint8_t* bytes, std::size_t length, const char* format, bool tiff)
{
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return QImage();
    const QuietImageIO quiet;
    // fromRawData does not copy, so the caller's bytes must stay alive and unchanged until this
    // function returns.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer, format);
    // The format chosen by the caller is binding; content of another type fails instead of being
    // passed to a different decoder.
    reader.setDecideFormatFromContent(false);
    // Orientation metadata is not applied, so rows and columns stay as they are stored.
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return QImage();
    if (tiff)
        SilenceLibTiff();
    // A top-down BMP or DIB says so with a negative height, which the reader passes on.
    const QSize size = reader.size();
    // Tested before read() so that a header announcing a huge picture is refused before its pixels
    // are decoded. An unknown size comes as -1 by -1 and is refused too. The height is widened
    // first because the absolute value of -2147483648 does not fit in an int.
    if (!PictureSizeAllowed(size.width(), std::abs(std::int64_t{size.height()})))
        return QImage();
    QImage image = reader.read();
    // The decoded picture is measured again, as its size need not match the one announced.
    if (image.isNull() || !PictureSizeAllowed(image.width(), image.height()))
        return QImage();
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

bool PictureSizeAllowed(std::int64_t width, std::int64_t height)
{
    // These limits come first: they make the conversion to unsigned below valid and bound the
    // factors of the product.
    if (width <= 0 || height <= 0 || width > kMaxDIBDimension || height > kMaxDIBDimension)
        return false;
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // The picture must fit both as 4 bytes per pixel in memory and as a 24-bit DIB with its
    // header, the form GetDIB produces.
    return pixels * 4 <= kMaxDIBBytes &&
           kDIBInfoHeaderSize + DIBRowSize(static_cast<std::uint64_t>(width), 24) * height <= kMaxDIBBytes;
}

QImage DecodeImageFile(const std::uint8_t* bytes, std::size_t length, ImageFileType type)
{
    if (!bytes || length == 0)
        return QImage();
    if (type == ImageFileType::PCX)
        return DecodePCX(bytes, length);
    // Types without a Qt format name, such as None, give null here and end as a null image.
    const char* format = QtFormatFor(type, bytes, length);
    if (!format)
        return QImage();
    return ReadWithQt(bytes, length, format, type == ImageFileType::TIFF);
}

// An empty vector is the sole sign of failure, whether the image was null or the writer refused
// it.
std::vector<std::uint8_t> EncodeJPEG(const QImage& image, int quality)
{
    if (image.isNull())
        return {};
    const QuietImageIO quiet;
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return {};
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

// ---- The processor --------------------------------------------------------------------------------------------

void TImagXPr::Reset()
{
    m_picture = QImage();
    m_fileType = ImageFileType::None;
    m_saved.clear();
}

// The old picture is replaced even by a null image, so a failed load, attach or crop leaves no
// picture behind rather than a stale one.
bool TImagXPr::Take(QImage image)
{
    m_picture = std::move(image);
    return !m_picture.isNull();
}

bool TImagXPr::AttachDIB(const void* dib, std::size_t length)
{
    if (!dib) {
        Detach();
        return false;
    }
    const DIBPtr canonical = CanonicalDIB(dib, length);
    if (!canonical)
        return Take(QImage());
    const BITMAPINFOHEADER header = ReadDIBHeader(canonical.get());
    // Checked on the header before DIBToImage builds the picture; a zero or negative height is
    // refused as well.
    if (!PictureSizeAllowed(header.biWidth, header.biHeight))
        return Take(QImage());
    return Take(DIBToImage(canonical.get()));
}

void TImagXPr::Detach()
{
    m_picture = QImage();
}

bool TImagXPr::LoadJPEG(const std::uint8_t* bytes, std::size_t length)
{
    return Take(DecodeImageFile(bytes, length, ImageFileType::JPEG));
}

bool TImagXPr::LoadFileImage(const std::uint8_t* bytes, std::size_t length)
{
    // The decoder follows the file type set earlier; after Reset it is None, and loading fails.
    return Take(DecodeImageFile(bytes, length, m_fileType));
}

bool TImagXPr::Crop(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height)
{
    if (m_picture.isNull())
        return false;
    // The part is clipped to the picture: with a width of 100, left 90 and width 20 keep 10
    // columns. A part wholly outside is empty and drops the picture.
    const QRect part = QRect(left, top, width, height).intersected(m_picture.rect());
    return Take(part.isEmpty() ? QImage() : m_picture.copy(part));
}

DIBPtr TImagXPr::GetDIB(std::size_t* size) const
{
    // Set first so that each failing path reports a size of 0.
    if (size)
        *size = 0;
    if (m_picture.isNull())
        return nullptr;
    DIBPtr dib = ImageToPackedDIB(m_picture, 24);
    if (dib && size)
        *size = static_cast<std::size_t>(CanonicalDIBSize(dib.get()));
    return dib;
}

bool TImagXPr::SaveFileImage()
{
    // Cleared before the checks, so a refused or failed save cannot leave the bytes of an earlier
    // one.
    m_saved.clear();
    if (m_picture.isNull() || m_fileType != ImageFileType::JPEG)
        return false;
    m_saved = EncodeJPEG(m_picture);
    return !m_saved.empty();
}
