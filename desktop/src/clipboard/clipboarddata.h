// The clipboard's formats: what copy puts on the clipboard and what paste takes from it.
//
//   "Tellgard LDF Image Data"  the program's own format: the exact bytes of an .ldf recording of
//                              the copied objects (header, layer, the objects), no prefix or trailer
//   image/bmp                  the copied bitmap as a BMP file (a file header and a packed DIB);
//                              also offered as image data, which the platform turns into the
//                              picture types other programs ask for
// Enhanced metafiles have no form on this platform: they are neither offered nor taken.
//
// Paste takes the richest format there is: the own format, else a BMP, else any other picture.
// Everything taken from the clipboard is checked before it is used: a BMP's DIB passes the
// drawing library's DIB validation, a picture's size is bounded, and a recording is replayed by
// the link's parser, which checks every length. Data that fails is reported, never used.
#pragma once

#include <raziri/dib.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QImage;
class QMimeData;

inline constexpr const char* kLdfClipboardFormat = "Tellgard LDF Image Data";
inline constexpr const char* kBitmapMimeType = "image/bmp";

// The clipboard's content for a copy: the recording under the own format, the bitmap as a BMP and
// as image data. A null bitmap leaves the pictures out.
std::unique_ptr<QMimeData> MakeClipboardData(const std::vector<std::uint8_t>& recording, const QImage& bitmap);

// The BMP file of a packed DIB; empty when the DIB is not valid.
QByteArray DIBToBmpFile(const BITMAPINFO* dib);

// The canonical packed DIB inside a BMP file; null, with the reason in error, when the file is
// not a BMP or its DIB does not pass the validation.
DIBPtr BmpFileToDIB(const QByteArray& file, QString* error);

// True when paste can take something from the data (the paste command's state).
bool ClipboardOffersPaste(const QMimeData* data);

// What paste found on the clipboard.
struct ClipboardContent {
    enum Kind {
        Nothing,  // no format that paste takes
        Drawing,  // recording: the own format's bytes, to be replayed
        Picture,  // picture: a canonical packed DIB
        Invalid,  // a format paste takes, but its data cannot be used: error says why
    };
    Kind kind = Nothing;
    QByteArray recording;
    DIBPtr picture;
    QString error;
};

// The first format of the data that paste takes, in the order of richness, checked.
ClipboardContent ReadClipboardData(const QMimeData* data);
