// The picture export: rendering the drawing into an image and writing it with QImageWriter, or
// with the PCX encoder below, which Qt does not have.
#include "document/picture_export.h"

#include "document/safefile.h"

#include <raziri/drawing_context.h>
#include <raziri/image_toolkit.h>
#include <raziri/layered_image.h>

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace {

enum class PictureType { None, Bmp, Jpeg, Tiff, Pcx };

PictureType TypeOfPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"bmp" || suffix == u"dib")
        return PictureType::Bmp;
    if (suffix == u"jpg" || suffix == u"jpeg")
        return PictureType::Jpeg;
    if (suffix == u"tif" || suffix == u"tiff")
        return PictureType::Tiff;
    if (suffix == u"pcx")
        return PictureType::Pcx;
    return PictureType::None;
}

void PutLE16(QByteArray& out, int at, int value)
{
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// One plane row, run-length encoded: a run of 2 to 63 bytes, or a single byte of 0xC0 or more,
// is a count byte (0xC0 | n) and the value; any other single byte stands for itself.
void EncodePCXRow(const std::vector<uint8_t>& row, QByteArray& out)
{
    for (std::size_t i = 0; i < row.size();) {
        const uint8_t value = row[i];
        std::size_t run = 1;
        while (i + run < row.size() && row[i + run] == value && run < 63)
            ++run;
        if (run > 1 || value >= 0xC0)
            out.append(static_cast<char>(0xC0 | run));
        out.append(static_cast<char>(value));
        i += run;
    }
}

// A 24-bit PCX file (version 5, three 8-bit planes, run-length encoded) of an RGB32 image.
QByteArray EncodePCX(const QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    const int bytesPerLine = (width + 1) & ~1;  // even, as the format requires
    QByteArray out(128, '\0');
    out[0] = 10;  // manufacturer
    out[1] = 5;   // version 3.0 with 24-bit colour
    out[2] = 1;   // run-length encoding
    out[3] = 8;   // bits per pixel and plane
    PutLE16(out, 8, width - 1);
    PutLE16(out, 10, height - 1);
    PutLE16(out, 12, 96);
    PutLE16(out, 14, 96);
    out[65] = 3;  // planes
    PutLE16(out, 66, bytesPerLine);
    PutLE16(out, 68, 1);  // colour
    std::vector<uint8_t> plane(static_cast<std::size_t>(bytesPerLine), 0);
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int channel = 0; channel < 3; ++channel) {
            for (int x = 0; x < width; ++x) {
                const QRgb c = pixels[x];
                plane[static_cast<std::size_t>(x)] = static_cast<uint8_t>(channel == 0   ? qRed(c)
                                                                          : channel == 1 ? qGreen(c)
                                                                                         : qBlue(c));
            }
            EncodePCXRow(plane, out);
        }
    }
    return out;
}

bool Fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

}  // namespace

bool CConverterApp::ExportImageAs(const QString& path, LayeredImage* image, QString* error)
{
    const PictureType type = TypeOfPath(path);
    if (type == PictureType::None)
        return Fail(
            error, QStringLiteral("\"%1\" names no picture type that can be written.").arg(QFileInfo(path).fileName()));
    if (image == nullptr)
        return Fail(error, QStringLiteral("There is no drawing to write."));

    Rect_t bounds;
    image->GetBounds(&bounds);
    // An empty drawing is a blank picture of one pixel.
    const bool empty = bounds.Width() <= 0 || bounds.Height() <= 0;
    const int64_t width = empty ? 1 : static_cast<int64_t>(std::ceil(bounds.Width() / kExportScale));
    const int64_t height = empty ? 1 : static_cast<int64_t>(std::ceil(bounds.Height() / kExportScale));
    if (!PictureSizeAllowed(width, height))
        return Fail(error, QStringLiteral("The drawing is too large to be written as a picture."));

    QImage picture(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    if (picture.isNull())
        return Fail(error, QStringLiteral("There is not enough memory for the picture."));
    picture.fill(Qt::white);
    if (!empty) {
        QPainter painter(&picture);
        SketchDrawingContext ctx(&painter, bounds.TopLeft(), Point_t(bounds.Width(), bounds.Height()), kExportScale);
        image->Render(ctx, bounds, LAYER_ALL);
    }

    QByteArray bytes;
    if (type == PictureType::Pcx) {
        bytes = EncodePCX(picture);
    } else {
        // Encoded in memory: some writers go back over what they wrote, and the file is written once.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const char* format = type == PictureType::Bmp ? "bmp" : type == PictureType::Jpeg ? "jpeg" : "tiff";
        QImageWriter writer(&buffer, format);
        if (!writer.write(picture))
            return Fail(error, writer.errorString());
    }

    CSafeFile file;
    if (!file.Open(path))
        return Fail(error, file.ErrorString());
    try {
        file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    } catch (const CFileException&) {
        return Fail(error, file.ErrorString());
    }
    if (!file.Commit())
        return Fail(error, file.ErrorString());
    return true;
}
