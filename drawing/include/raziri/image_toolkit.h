// The image toolkit: decoding of JPEG, TIFF, PCX and BMP file images from memory, cropping and JPEG encoding,
// with pictures handed over as canonical 24-bit packed DIBs. JPEG and BMP go through Qt's image readers, TIFF
// through libtiff's RGBA reader (every layout libtiff reads); PCX has a decoder of our own. Every decoder checks
// the declared dimensions before it allocates a pixel, and a file image that cannot be decoded is no picture,
// without log output: libtiff's errors fail the decode and its warnings are dropped, each decode with handlers
// of its own; while a thread decodes or encodes, the messages Qt logs on that thread are dropped by a message
// handler that the first decode installs and that passes every other message on to the handler in place before
// it (a program's own handler is installed first).
//
// TImagXPr is the toolkit's processor: one picture being worked on. The library holds exactly one, leased
// through GetProcessorObject / ReleaseProcessorObject (raziri_app.h), which keep it to one user at a time.
#pragma once

#include "raziri/dib.h"
#include "raziri/export.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <vector>

class QObject;

// File types of the toolkit's loads and saves.
enum class ImageFileType : std::uint8_t { None = 0, PCX = 2, TIFF = 4, BMP = 5, JPEG = 8 };

// The quality of the JPEGs the toolkit writes (baseline, not progressive, not optimised).
inline constexpr int kToolkitJpegQuality = 75;

// True when a picture of these dimensions may be decoded: both within kMaxDIBDimension, and both its 24-bit
// packed DIB and its 32-bit working image within kMaxDIBBytes.
RAZIRI_API bool PictureSizeAllowed(std::int64_t width, std::int64_t height);

// Decodes a file image of that type (a BMP file, or a packed DIB without the file header, for BMP) into an
// RGB32 image; a null image when it is not a picture of an allowed size.
RAZIRI_API QImage DecodeImageFile(const std::uint8_t* bytes, std::size_t length, ImageFileType type);
// The PCX decoder: 1, 2, 4 and 8 bits in one plane, 1 bit in 2 to 4 planes (EGA), 8 bits in 3 or 4 planes
// (24-bit colour), run-length encoded (runs may cross lines) or raw.
RAZIRI_API QImage DecodePCX(const std::uint8_t* bytes, std::size_t length);
// A baseline JPEG file image of the image; empty when it cannot be written.
RAZIRI_API std::vector<std::uint8_t> EncodeJPEG(const QImage& image, int quality = kToolkitJpegQuality);

class RAZIRI_API TImagXPr {
public:
    explicit TImagXPr(QObject* parent = nullptr) : m_parent(parent) {}

    // Back to the state of a new processor: no picture, no file type, no saved file image.
    void Reset();

    // Takes the picture from a packed DIB of length bytes (checked as every outside DIB is); null detaches.
    // False when the bytes are not a picture, which also leaves the processor without one.
    bool AttachDIB(const void* dib, std::size_t length);
    void Detach();

    // The type of the next load or save.
    void SetFileType(ImageFileType type) { m_fileType = type; }
    ImageFileType fileType() const { return m_fileType; }

    // Decodes a JPEG file image into the picture.
    bool LoadJPEG(const std::uint8_t* bytes, std::size_t length);
    // Decodes a file image of the type set into the picture.
    bool LoadFileImage(const std::uint8_t* bytes, std::size_t length);

    // Crops the picture to the rectangle (pixels, rows from the top), clipped to the picture; a rectangle that
    // leaves nothing leaves no picture. False when there is no picture afterwards.
    bool Crop(std::uint16_t left, std::uint16_t top, std::uint16_t width, std::uint16_t height);

    // The picture as a canonical 24-bit packed DIB, its length in size; null when there is no picture.
    DIBPtr GetDIB(std::size_t* size = nullptr) const;

    // Saves the picture as a file image of the type set (JPEG); the bytes stay until the next save or reset.
    bool SaveFileImage();
    const std::vector<std::uint8_t>& savedFileImage() const { return m_saved; }
    // Drops the saved file image once its bytes were copied.
    void ReleaseSavedFileImage() { m_saved.clear(); }

    bool HasPicture() const { return !m_picture.isNull(); }
    const QImage& picture() const { return m_picture; }
    // The window the processor was made for.
    QObject* parent() const { return m_parent; }

private:
    bool Take(QImage image);

    QObject* m_parent = nullptr;
    QImage m_picture;
    ImageFileType m_fileType = ImageFileType::None;
    std::vector<std::uint8_t> m_saved;
};
