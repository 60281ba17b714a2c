// The image toolkit over Qt's image readers and writers and libtiff's RGBA reader: decoding from memory with the
// size checked first and the decoders' complaints kept out of the log, JPEG encoding, and the processor's picture
// operations.
#include "raziri/image_toolkit.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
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
    case ImageFileType::BMP:
        return length >= 2 && bytes[0] == 'B' && bytes[1] == 'M' ? "bmp" : "dib";
    default:
        return nullptr;
    }
}

QImage ReadWithQt(const std::uint8_t* bytes, std::size_t length, const char* format)
{
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return QImage();
    const QuietImageIO quiet;
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return QImage();
    // A top-down BMP or DIB says so with a negative height, which the reader passes on.
    const QSize size = reader.size();
    if (!PictureSizeAllowed(size.width(), std::abs(std::int64_t{size.height()})))
        return QImage();
    QImage image = reader.read();
    if (image.isNull() || !PictureSizeAllowed(image.width(), image.height()))
        return QImage();
    return image.convertToFormat(QImage::Format_RGB32);
}

// ---- TIFF through libtiff's RGBA reader, which reads every layout libtiff knows --------------------------------

// A file image in memory as libtiff reads it, and whether libtiff reported an error while it did.
struct TiffSource {
    const std::uint8_t* bytes;
    toff_t length;
    toff_t at = 0;
    bool failed = false;
};

TiffSource& SourceOf(thandle_t handle)
{
    return *static_cast<TiffSource*>(handle);
}

tmsize_t ReadTiffBytes(thandle_t handle, void* buffer, tmsize_t size)
{
    TiffSource& source = SourceOf(handle);
    if (size < 0)
        return -1;
    const toff_t left = source.at < source.length ? source.length - source.at : 0;
    const toff_t count = std::min<toff_t>(left, static_cast<toff_t>(size));
    if (count > 0)
        std::memcpy(buffer, source.bytes + source.at, count);
    source.at += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteNoTiffBytes(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t SeekTiffBytes(thandle_t handle, toff_t offset, int whence)
{
    TiffSource& source = SourceOf(handle);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return static_cast<toff_t>(-1);
    const toff_t base = whence == SEEK_CUR ? source.at : whence == SEEK_END ? source.length : 0;
    // A place past the end reads nothing.
    source.at = base + offset;
    return source.at;
}

int CloseTiffBytes(thandle_t)
{
    return 0;
}

toff_t TiffBytesSize(thandle_t handle)
{
    return SourceOf(handle).length;
}

// The bytes are libtiff's "mapped file": it reads strips and tiles where they lie, as from a file it maps for
// reading only (libtiff 4.5 refuses uncompressed tiles that it reads through the procedures into a buffer).
int MapTiffBytes(thandle_t handle, void** base, toff_t* size)
{
    const TiffSource& source = SourceOf(handle);
    *base = const_cast<std::uint8_t*>(source.bytes);
    *size = source.length;
    return 1;
}

void UnmapTiffBytes(thandle_t, void*, toff_t)
{
}

// libtiff's errors make the decode fail; its warnings (a tag it does not know, ...) are no reason to refuse a
// picture it reads. Neither reaches stderr.
int TiffError(TIFF*, void* source, const char*, const char*, va_list)
{
    static_cast<TiffSource*>(source)->failed = true;
    return 1;
}

int TiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The largest single allocation libtiff may make: a strip or tile as large as the largest picture allowed, at
// 8 bytes a pixel (four samples of 16 bits).
constexpr tmsize_t kTiffAllocationLimit = static_cast<tmsize_t>(2 * kMaxDIBBytes);

QImage DecodeTIFF(const std::uint8_t* bytes, std::size_t length)
{
    TiffSource source{bytes, static_cast<toff_t>(length)};
    const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                                   &TIFFOpenOptionsFree);
    if (!options)
        return QImage();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &TiffError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &TiffWarning, &source);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kTiffAllocationLimit);
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(
        TIFFClientOpenExt("picture", "r", &source, &ReadTiffBytes, &WriteNoTiffBytes, &SeekTiffBytes, &CloseTiffBytes,
                          &TiffBytesSize, &MapTiffBytes, &UnmapTiffBytes, options.get()),
        &TIFFClose);
    if (!tiff || source.failed)
        return QImage();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || !PictureSizeAllowed(width, height))
        return QImage();
    // The reader fills 32-bit pixels, rows from the top, in the picture's own memory.
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (image.isNull() || image.bytesPerLine() != static_cast<qsizetype>(width) * 4)
        return QImage();
    auto* raster = reinterpret_cast<std::uint32_t*>(image.bits());
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster, ORIENTATION_TOPLEFT, 1) || source.failed)
        return QImage();
    // The reader's pixels carry their alpha premultiplied; a picture shows on white paper.
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t p = raster[i];
        const auto onPaper = [paper = 255 - static_cast<int>(TIFFGetA(p))](std::uint32_t sample) {
            return std::min(static_cast<int>(sample) + paper, 255);
        };
        raster[i] = qRgb(onPaper(TIFFGetR(p)), onPaper(TIFFGetG(p)), onPaper(TIFFGetB(p)));
    }
    return image;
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
    if (type == ImageFileType::TIFF)
        return DecodeTIFF(bytes, length);
    const char* format = QtFormatFor(type, bytes, length);
    if (!format)
        return QImage();
    return ReadWithQt(bytes, length, format);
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
