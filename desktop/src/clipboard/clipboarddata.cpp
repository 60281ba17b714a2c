// Building and reading the clipboard's formats.
#include "clipboard/clipboarddata.h"

#include <QImage>
#include <QMimeData>
#include <QVariant>

#include <cstring>

namespace {

// Converts a copied drawing and its bitmap into clipboard formats, and clipboard data back into
// bytes or a picture that paste can use. On the way out, MakeClipboardData has the bitmap made
// into a packed DIB and DIBToBmpFile puts the 14-byte file header before it. On the way in,
// ReadClipboardData settles on one format and sends BMP bytes through BmpFileToDIB, which strips
// that header again. Offsets in a BMP file count from the file's start, so they are 14 larger than
// the same offsets within the DIB.
constexpr int kBmpFileHeaderSize = 14;

void PutLe16(QByteArray& out, std::uint16_t v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

void PutLe32(QByteArray& out, std::uint32_t v)
{
    // Low byte first whatever the host's byte order: 0x1236 goes out as 36 12 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((v >> shift) & 0xFF));
}

std::uint32_t GetLe32(const char* p)
{
    // Read as unsigned bytes, since a signed char of 0x80 or more would spread its sign over the
    // higher bits.
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

}  // namespace

QByteArray DIBToBmpFile(const BITMAPINFO* dib)
{
    if (dib == nullptr)
        return {};
    const std::uint64_t size = CanonicalDIBSize(dib);
    // The sum is made in 64 bits, so it cannot wrap before it is compared; the limit keeps the
    // file's size within a signed 32-bit number.
    if (size == 0 || size + kBmpFileHeaderSize > 0x7FFFFFFF)
        return {};
    // With a 40-byte header and no colour table this is 40, and the file header then records 54.
    const std::uint64_t pixelOffset = static_cast<std::uint64_t>(DIBPixelData(dib) - DIBBytes(dib));
    QByteArray file;
    file.reserve(static_cast<qsizetype>(size + kBmpFileHeaderSize));
    file.append("BM", 2);
    PutLe32(file, static_cast<std::uint32_t>(size + kBmpFileHeaderSize));
    PutLe16(file, 0);
    PutLe16(file, 0);
    PutLe32(file, static_cast<std::uint32_t>(pixelOffset + kBmpFileHeaderSize));
    file.append(reinterpret_cast<const char*>(DIBBytes(dib)), static_cast<qsizetype>(size));
    return file;
}

DIBPtr BmpFileToDIB(const QByteArray& file, QString* error)
{
    // The size is tested first, so the two signature bytes and the offset field at bytes 10 to 13
    // are there to be read. Callers must pass a real error string; it is written only on failure.
    if (file.size() < kBmpFileHeaderSize || file[0] != 'B' || file[1] != 'M') {
        *error = QStringLiteral("the picture is not a BMP file");
        return nullptr;
    }
    const char* dibBytes = file.constData() + kBmpFileHeaderSize;
    const std::size_t dibLength = static_cast<std::size_t>(file.size() - kBmpFileHeaderSize);
    const std::uint32_t pixelOffset = GetLe32(file.constData() + 10);

    // The header and colour table alone must be a picture header; the pixels may then stand where
    // the file header says, past a gap.
    std::vector<std::uint8_t> packed;
    const char* bytes = dibBytes;
    std::size_t length = dibLength;
    const auto layout = ValidateDIB(dibBytes, dibLength);
    // When validation gives no layout, this step is skipped and CanonicalDIB below decides on the
    // unchanged bytes. With a layout offset of 40 and a file offset of 70, the first 40 DIB bytes
    // are joined to everything from file byte 70 on, which drops the 16-byte gap.
    if (layout && pixelOffset != layout->pixelOffset + kBmpFileHeaderSize) {
        if (pixelOffset < layout->pixelOffset + kBmpFileHeaderSize ||
            pixelOffset > static_cast<std::uint64_t>(file.size())) {
            *error = QStringLiteral("the BMP's pixels lie outside the file");
            return nullptr;
        }
        packed.assign(dibBytes, dibBytes + layout->pixelOffset);
        packed.insert(packed.end(), file.constData() + pixelOffset, file.constData() + file.size());
        // These point into packed, which therefore has to live until CanonicalDIB has run.
        bytes = reinterpret_cast<const char*>(packed.data());
        length = packed.size();
    }
    DIBPtr dib = CanonicalDIB(bytes, length);
    if (!dib)
        *error = QStringLiteral("the BMP's picture is damaged or too large");
    return dib;
}

std::unique_ptr<QMimeData> MakeClipboardData(const std::vector<std::uint8_t>& recording, const QImage& bitmap)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(kLdfClipboardFormat), QByteArray(reinterpret_cast<const char*>(recording.data()),
                                                                       static_cast<qsizetype>(recording.size())));
    if (!bitmap.isNull()) {
        // A failed conversion leaves out only the BMP; the image data is still set below.
        if (const DIBPtr dib = ImageToPackedDIB(bitmap, 24)) {
            const QByteArray bmp = DIBToBmpFile(dib.get());
            if (!bmp.isEmpty())
                data->setData(QString::fromLatin1(kBitmapMimeType), bmp);
        }
        data->setImageData(bitmap);
    }
    return data;
}

// Looks only at which formats are present, not at their bytes, so paste can be enabled for data
// that ReadClipboardData then returns as Invalid.
bool ClipboardOffersPaste(const QMimeData* data)
{
    if (data == nullptr)
        return false;
    return data->hasFormat(QString::fromLatin1(kBitmapMimeType)) || data->hasImage() ||
           data->hasFormat(QString::fromLatin1(kLdfClipboardFormat));
}

ClipboardContent ReadClipboardData(const QMimeData* data)
{
    ClipboardContent content;
    if (data == nullptr)
        return content;
    // The first format present decides the outcome. An empty recording gives Invalid even if a
    // usable picture lies beside it.
    if (data->hasFormat(QString::fromLatin1(kLdfClipboardFormat))) {
        content.recording = data->data(QString::fromLatin1(kLdfClipboardFormat));
        if (content.recording.isEmpty()) {
            content.kind = ClipboardContent::Invalid;
            content.error = QStringLiteral("the drawing on the clipboard is empty");
        } else {
            content.kind = ClipboardContent::Drawing;
        }
        return content;
    }
    if (data->hasFormat(QString::fromLatin1(kBitmapMimeType))) {
        content.picture = BmpFileToDIB(data->data(QString::fromLatin1(kBitmapMimeType)), &content.error);
        content.kind = content.picture ? ClipboardContent::Picture : ClipboardContent::Invalid;
        return content;
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        // The dimensions are bounded before the conversion, so an oversized image is turned away
        // without a DIB being built for it.
        if (image.isNull() || image.width() > kMaxDIBDimension || image.height() > kMaxDIBDimension) {
            content.kind = ClipboardContent::Invalid;
            content.error = QStringLiteral("the picture on the clipboard cannot be read or is too large");
            return content;
        }
        content.picture = BitmapToPackedDIB(image, nullptr);
        content.kind = content.picture ? ClipboardContent::Picture : ClipboardContent::Invalid;
        if (!content.picture)
            content.error = QStringLiteral("the picture on the clipboard is too large");
    }
    return content;
}
