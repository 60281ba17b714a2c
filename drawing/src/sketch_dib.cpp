// CSketchDIB: building pictures (from packed DIBs, picture messages and the monochrome screen image),
// drawing them, converting them into picture messages for the handheld, cropping them, and the global
// memory blocks with CopyDIBHandle.
#include "raziri/sketch_dib.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "raziri/drawing_context.h"
#include "raziri/image_toolkit.h"
#include "raziri/raziri_app.h"
#include "raziri/results.h"
#include "raziri/target.h"

#include "dib_bytes.h"

namespace {

using raziri_bytes::ReadLE16;
using raziri_bytes::ReadLE32;

// Picture message: kind, x, y, cx, cy (big-endian), then the picture.
constexpr std::size_t kPictureHeaderLength = 9;
// The shortest packed DIB a kind-3 message may carry: a header and one 24-bit pixel row.
constexpr std::size_t kShortestMessageDIB = kDIBInfoHeaderSize + 4;
// Crops take 16-bit coordinates below this.
constexpr int kCropLimit = 0x7FFF;
// Bound of a monochrome conversion's area in handheld pixels (the header holds the width in 16 bits).
constexpr std::int64_t kMaxMonoSide = 0xFFFF;
// Two sides of 65535 would still allow over four thousand million pixels, so the area has its own
// bound: 268,435,456 pixels, or 32 MiB at one bit each.
constexpr std::int64_t kMaxMonoPixels = std::int64_t{1} << 28;

std::uint16_t ReadBE16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// A plain cast of a double outside the int range is undefined behaviour, and a division by a very
// small ratio can produce one.
int Truncate(double v)
{
    return SaturatingTruncate<int32_t>(v);
}

// A channel of a 16-bit pixel, brought to 8 bits by its mask.
std::uint32_t MaskedChannel(std::uint32_t value, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    // The highest set bit of the mask is lined up with bit 7. Mask 0xF800 has width 16, so a full
    // channel becomes 0xF800 >> 8 = 0xF8; mask 0x001F has width 5, so 0x1F << 3 is also 0xF8. The
    // low bits are not filled up: a full 5-bit channel gives 248, not 255.
    const int bits = std::bit_width(mask);
    const std::uint32_t v = value & mask;
    return (bits > 8 ? v >> (bits - 8) : v << (8 - bits)) & 0xFF;
}

// Copies count bits starting at bit offset from of src (most significant bit first) into dst, which
// receives them from its first bit on; dst's bits past count are left as they are.
void CopyBits(const std::uint8_t* src, std::uint64_t from, std::uint64_t count, std::uint8_t* dst)
{
    const unsigned shift = static_cast<unsigned>(from % 8);
    const std::uint8_t* in = src + from / 8;
    const std::uint64_t whole = count / 8;
    for (std::uint64_t i = 0; i < whole; ++i) {
        const unsigned hi = static_cast<unsigned>(in[i]) << shift;
        // An aligned row needs no following byte, and reading one could run past the end of src.
        // With from = 10 the shift is 2, so dst[0] takes the low six bits of src[1] and the top
        // two of src[2].
        const unsigned lo = shift ? in[i + 1] >> (8 - shift) : 0;
        dst[i] = static_cast<std::uint8_t>(hi | lo);
    }
    // The last count % 8 bits are only ever set, never cleared, so dst must hold zeros there
    // beforehand.
    for (std::uint64_t b = whole * 8; b < count; ++b) {
        const std::uint64_t at = from + b;
        if ((src[at / 8] >> (7 - at % 8)) & 1)
            dst[b / 8] |= static_cast<std::uint8_t>(0x80u >> (b % 8));
    }
}

}  // namespace

// ---- Construction ---------------------------------------------------------------------------------------------

CSketchDIB::CSketchDIB(BITMAPINFO* source, CSketchObject* prev, bool takeOwnership, std::size_t length)
    : CSketchBitmapObject(prev)
{
    // Taking the block over first releases it on each way out, the early returns and exceptions
    // included.
    const DIBPtr owned(takeOwnership ? source : nullptr);
    if (!source)
        return;
    std::size_t available = length;
    if (available == kLengthFromHeader) {
        // The block is the library's own: it holds what its header describes, which is all that is read.
        const auto layout = ValidateDIB(source, kMaxDIBBytes);
        if (!layout)
            return;
        available = static_cast<std::size_t>(layout->totalSize);
    }
    TakePicture(CanonicalDIB(source, available));
}

CSketchDIB::CSketchDIB(const LDFVARIABLE* message, CSketchObject* prev) : CSketchBitmapObject(prev)
{
    // The nine header bytes are read below without further checks, so a shorter message leaves the
    // object without a picture.
    if (!message || message->length < kPictureHeaderLength)
        return;
    const std::uint8_t* payload = message->Payload();
    const std::uint8_t* picture = payload + kPictureHeaderLength;
    const std::size_t pictureLength = message->length - kPictureHeaderLength;
    // cx is in bytes 5 and 6, cy in 7 and 8: the bytes 01 40 mean 320. The position in bytes 1 to
    // 4 is not applied here.
    const SIZE shown{ReadBE16(payload + 5), ReadBE16(payload + 7)};

    if (payload[0] == LDFKIND_DIB) {
        // The size is kept even when the picture turns out unusable. The bounding rectangle is not
        // computed from it until SetPosition or SetSize is called.
        m_size = shown;
        if (pictureLength >= kShortestMessageDIB)
            TakePicture(CanonicalDIB(picture, pictureLength));
    } else if (payload[0] == LDFKIND_JPEG) {
        // The lease has to last until GetDIB has handed over the decoded picture, and it may not
        // be granted at all.
        const ProcessorLease processor;
        if (!processor)
            return;
        m_size = shown;
        if (pictureLength >= 1 && processor->LoadJPEG(picture, pictureLength))
            TakePicture(processor->GetDIB());
    }
}

CSketchDIB::~CSketchDIB() = default;

// Common end of both constructors. A null picture, the sign of a failed conversion, changes
// nothing; otherwise the object becomes the owner.
void CSketchDIB::TakePicture(DIBPtr picture)
{
    if (!picture)
        return;
    // Read before the move, which leaves picture empty.
    const BITMAPINFOHEADER header = ReadDIBHeader(picture.get());
    dib = std::move(picture);
    pixelWidth = static_cast<std::uint16_t>(header.biWidth);
    pixelHeight = static_cast<std::uint16_t>(header.biHeight);
    m_group = OBJGROUP_BITMAP;
    // Comes last because the palette is made from dib.
    CompleteConstruction();
}

// Gives the picture its palette, or takes the picture away again, so that a dib is not kept
// without one. The pixel counts and the group stay set after a failure; dib is what tells whether
// there is a picture.
void CSketchDIB::CompleteConstruction()
{
    bool made = false;
    try {
        // Zero means success. Running out of memory is treated like any other failure of the call.
        made = MakeDIBPalette(dib.get(), &palette) == 0;
    } catch (const std::bad_alloc&) {
    }
    if (made)
        return;
    dib.reset();
    palette.reset();
    // Pictures are also built on the link's reader thread; the report reaches the user on the main thread.
    ReportToUser("System resources are low !", "Warning");
}

CSketchDIB* CreateSketchDIB(BITMAPINFO* source, CSketchObject* prev, bool takeOwnership, std::size_t length)
{
    // Ownership is taken here and the constructor is told false: if the allocation of the object
    // itself fails, the constructor never runs and could not release source.
    const DIBPtr owned(takeOwnership ? source : nullptr);
    try {
        return new CSketchDIB(source, prev, false, length);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CSketchDIB* CreateSketchDIB(const LDFVARIABLE* message, CSketchObject* prev)
{
    try {
        // A message without a usable picture still gives an object, one with no dib. Null comes
        // back only when memory runs out.
        return new CSketchDIB(message, prev);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CSketchDIB* CreateSketchDIB(const unsigned char* bits, unsigned length, unsigned short width,
                            unsigned char bitsPerPixel)
{
    // A width of zero must be refused before it divides the bit count below.
    if (bitsPerPixel != 1 || width == 0 || width > kMaxDIBDimension)
        return nullptr;
    // Only whole rows count; rows past the largest picture are ignored like the bits after the last row.
    const std::uint64_t rows = std::min<std::uint64_t>(std::uint64_t{length} * 8 / width, kMaxDIBDimension);
    // Null bits are accepted when length does not fill one row, since nothing is read then. For
    // 100 bytes at width 64, 800 / 64 gives 12 rows and the last 32 bits are dropped.
    if (rows > 0 && !bits)
        return nullptr;
    const auto height = static_cast<std::uint16_t>(rows);
    const std::uint32_t bytes = PackedDIBSize(width, height, 1);
    DIBPtr dib = AllocateDIB(bytes);
    if (!dib)
        return nullptr;
    FillDIBHeader(width, height, 1, DIBBytes(dib.get()));
    std::uint8_t* table = DIBBytes(dib.get()) + kDIBInfoHeaderSize;
    // Three bytes are blue, green and red; the fourth byte of a colour entry is reserved and stays
    // zero.
    std::memset(table, 0xFF, 3);  // entry 0 white; entry 1 stays black

    // The first row received is the top row, which a bottom-up DIB stores last.
    std::uint8_t* pixels = DIBPixelData(dib.get());
    // Received rows follow each other bit by bit, while DIB rows are padded to four bytes. At
    // width 100, row 1 starts at bit 100 of the input, but each stored row takes 16 bytes; of
    // three rows, row 0 goes to byte offset 32.
    const std::uint64_t rowSize = DIBRowSize(width, 1);
    for (std::uint64_t row = 0; row < rows; ++row)
        CopyBits(bits, row * width, width, pixels + (rows - 1 - row) * rowSize);
    // The local dib remains the owner of its block, hence false for the ownership.
    return CreateSketchDIB(dib.get(), nullptr, false, bytes);
}

// ---- Geometry -------------------------------------------------------------------------------------------------

void CSketchDIB::SetPosition(Point_t p)
{
    m_position = p;
    m_boundingRect = Rect_t(p, m_size);
    // A negative size spans left or up from the position: width -40 at x = 100 gives 60 to 100.
    m_boundingRect.NormalizeRect();
}

void CSketchDIB::SetSize(SIZE s)
{
    m_size = s;
    // Only the right and bottom edges are taken from the new span; left and top stay as they
    // stand, unlike in SetPosition, which rebuilds all four.
    const Rect_t spanned(m_position, s);
    m_boundingRect.right = spanned.right;
    m_boundingRect.bottom = spanned.bottom;
    m_boundingRect.NormalizeRect();
}

// Gives drawing units per stored pixel, separately for each axis: 320 pixels shown 640 units wide
// give 2.0. It also serves as the test for a drawable picture; on false the outputs are left
// untouched, and on true neither ratio is zero, so callers may divide by them.
bool CSketchDIB::Ratios(double* xRatio, double* yRatio) const noexcept
{
    const int width = m_boundingRect.Width();
    const int height = m_boundingRect.Height();
    if (!dib || pixelWidth == 0 || pixelHeight == 0 || width <= 0 || height <= 0)
        return false;
    *xRatio = static_cast<double>(width) / pixelWidth;
    *yRatio = static_cast<double>(height) / pixelHeight;
    return true;
}

// Finds the part of the picture inside clip, as stored pixels and as a size in drawing units;
// either output may be null. Example: 100 x 50 pixels shown at (0,0)-(200,100) with clip
// (20,10)-(120,60) give columns 10 to 60 and, counted from the bottom, rows 20 to 45.
void CSketchDIB::CalculateClipIntersection(const Rect_t& clip, Rect_t* pixels, SIZE* visibleSize) const
{
    Rect_t visible;
    visible.IntersectRect(&clip, &m_boundingRect);
    // Written before the early returns, so the size is set even when no pixel rectangle results.
    if (visibleSize)
        *visibleSize = SIZE{visible.Width(), visible.Height()};
    if (!pixels)
        return;
    double xRatio = 0, yRatio = 0;
    if (visible.IsRectEmpty() || !Ratios(&xRatio, &yRatio)) {
        *pixels = Rect_t();
        return;
    }
    const int left = Truncate((visible.left - m_boundingRect.left) / xRatio);
    const int top = Truncate((visible.top - m_boundingRect.top) / yRatio);
    // The extent is truncated by itself, not derived from the far edge. A strip one unit wide at
    // ratio 2 gives 0 pixels, and the rectangle comes out empty.
    const int w = Truncate(visible.Width() / xRatio);
    const int h = Truncate(visible.Height() / yRatio);
    *pixels = Rect_t(left, top, left + w, top + h);
    // A bottom-up DIB counts rows from its bottom row.
    pixels->top = pixelHeight - top;
    // Subtracting the height leaves bottom below top in value, which NormalizeRect then swaps: 45
    // and 20 become 20 and 45.
    pixels->bottom = pixels->top - h;
    pixels->NormalizeRect();
}

// ---- Drawing and sending --------------------------------------------------------------------------------------

uint32_t CSketchDIB::Draw(SketchDrawingContext& ctx)
{
    double xRatio = 0, yRatio = 0;
    // The ratios themselves are not needed, as the whole picture is stretched into the bounding
    // rectangle. An object with nothing to show counts as drawn.
    if (!Ratios(&xRatio, &yRatio))
        return 0;
    Rect_t destination = m_boundingRect;
    Rect_t source(0, 0, pixelWidth, pixelHeight);
    ctx.DrawDIB(destination, this, source, palette.get());
    return 0;
}

uint32_t CSketchDIB::Send(SketchDrawingContext& ctx)
{
    double xRatio = 0, yRatio = 0;
    // Unlike Draw, sending reports an object without a usable picture or rectangle as a failure.
    if (!Ratios(&xRatio, &yRatio))
        return 1;
    // A picture of which no whole pixel shows in the clip has nothing to send, which is no failure:
    // the walk goes on to the other objects.
    if (!ctx.HasUsableScale())
        return 0;
    std::vector<std::uint8_t> data;
    unsigned short headerLength = 0;
    bool nothingVisible = false;
    // Conversion has three outcomes: nothing visible, which is success; no header or no data,
    // which is failure; or both, ready to send.
    const std::unique_ptr<unsigned char[]> header = ConvertDIB2ClipBmp(&data, &headerLength, ctx, &nothingVisible);
    if (nothingVisible)
        return 0;
    if (!header || data.empty())
        return 1;
    // The fragment is started only once the data exists, so a failed conversion leaves none open.
    const uint32_t started = ClipStartFragmentTrace();
    if (ResultCode(started) != 0)
        return started;
    const uint32_t sent =
        ClipVariableData(headerLength, header.get(), static_cast<std::uint32_t>(data.size()), data.data());
    // Success is judged by the result code alone, and any other bits of the value are dropped
    // then; a failure is passed on whole.
    return ResultCode(sent) != 0 ? sent : 0;
}

std::unique_ptr<unsigned char[]> CSketchDIB::ConvertDIB2ClipBmp(std::vector<std::uint8_t>* data,
                                                                unsigned short* headerLength, SketchDrawingContext& ctx,
                                                                bool* nothingVisible)
{
    // The target's colour depth picks the format. Any other depth returns null with nothingVisible
    // unset, which Send reports as a failure.
    switch (ctx.GetTarget().GetTargetBPP()) {
    case 1:
        return Convert2MonoBmp(data, headerLength, ctx, nothingVisible);
    case 24:
        return ConvertTo24Bmp(data, headerLength, ctx, nothingVisible);
    default:
        return nullptr;
    }
}

std::unique_ptr<unsigned char[]> CSketchDIB::Convert2MonoBmp(std::vector<std::uint8_t>* data,
                                                             unsigned short* headerLength, SketchDrawingContext& ctx,
                                                             bool* nothingVisible)
{
    double xRatio = 0, yRatio = 0;
    if (!Ratios(&xRatio, &yRatio))
        return nullptr;
    const Rect_t clip = ctx.GetClip();
    Rect_t visible;
    Rect_t device;
    // Without an overlap device stays empty, so the test below reports nothing visible.
    if (visible.IntersectRect(&m_boundingRect, &clip)) {
        device = visible;
        ctx.TransformRect(device, MapperBase::TRANSFORM_TO_DEVICE);
    }
    // Widened first, because the difference of two extreme 32-bit coordinates does not fit in an
    // int.
    const std::int64_t w = std::int64_t{device.right} - device.left;
    const std::int64_t h = std::int64_t{device.bottom} - device.top;
    // Fewer handheld pixels than fill one byte of the rows make no data to send.
    if (w <= 0 || h <= 0 || w * h < 8) {
        *nothingVisible = true;
        return nullptr;
    }
    // Too large an area is a failure, not an invisible picture, so nothingVisible stays unset. The
    // bound on w also lets it fit the 16-bit header field later.
    if (w > kMaxMonoSide || h > kMaxMonoSide || w * h > kMaxMonoPixels)
        return nullptr;

    // The stored pixel under handheld pixel (x, y); the last stored row is the picture's top row.
    const auto sample = [&](int x, int y) {
        Point_t q(x, y);
        // Going backwards from each handheld pixel to a stored one leaves no gaps when the picture
        // is enlarged.
        ctx.TransformPoint(q, MapperBase::TRANSFORM_TO_DRAWING);
        const double column = std::trunc((static_cast<double>(q.x) - m_boundingRect.left) / xRatio);
        // With 50 rows at ratio 2, an offset of 0 units gives row 49 and an offset of 99 gives row
        // 0.
        const double row = pixelHeight - 1 - std::trunc((static_cast<double>(q.y) - m_boundingRect.top) / yRatio);
        // Rounding in the transform can land just outside the picture; clamping takes the nearest
        // edge pixel instead of the 0 that GetRGBFromOffsets returns there.
        return GetRGBFromOffsets(static_cast<int>(std::clamp(column, 0.0, pixelWidth - 1.0)),
                                 static_cast<int>(std::clamp(row, 0.0, pixelHeight - 1.0)));
    };

    // The ink rule: a pixel is ink when any channel lies below that channel's mean over the visible part.
    std::uint64_t sums[3] = {0, 0, 0};
    // The means need a complete pass before any pixel can be judged, so each pixel is sampled
    // twice rather than stored.
    for (int y = device.top; y < device.bottom; ++y)
        for (int x = device.left; x < device.right; ++x) {
            const std::uint32_t c = sample(x, y);
            for (int i = 0; i < 3; ++i)
                sums[i] += (c >> (8 * i)) & 0xFF;
        }
    const std::uint64_t n = static_cast<std::uint64_t>(w * h);
    const std::uint32_t means[3] = {static_cast<std::uint32_t>(sums[0] / n), static_cast<std::uint32_t>(sums[1] / n),
                                    static_cast<std::uint32_t>(sums[2] / n)};

    // Rows are not padded: bits run on from one row into the next; a last incomplete byte is not sent.
    data->assign(static_cast<std::size_t>((n + 7) / 8), 0);
    std::uint64_t bit = 0;
    for (int y = device.top; y < device.bottom; ++y)
        for (int x = device.left; x < device.right; ++x, ++bit) {
            const std::uint32_t c = sample(x, y);
            bool ink = false;
            // The comparison is strict, so an evenly coloured picture has no ink. Channel values
            // 200, 200, 200 and 100 have the mean 175, and only the last is ink.
            for (int i = 0; i < 3; ++i)
                ink = ink || ((c >> (8 * i)) & 0xFF) < means[i];
            if (ink)
                (*data)[bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
        }
    // The buffer was rounded up so that the trailing bits had room. An area of 10 x 5 fills 50
    // bits in 7 bytes, of which 6 are kept and the last 2 pixels dropped.
    data->resize(static_cast<std::size_t>(n / 8));

    auto header = ctx.GetTarget().GetBitmapHeader(device.TopLeft(), static_cast<unsigned short>(w), headerLength,
                                                  SketchTargetInterface::TX_IMAGE_DIB);
    // Header and data are handed back together or not at all.
    if (!header)
        data->clear();
    return header;
}

std::unique_ptr<unsigned char[]> CSketchDIB::ConvertTo24Bmp(std::vector<std::uint8_t>* data,
                                                            unsigned short* headerLength, SketchDrawingContext& ctx,
                                                            bool* nothingVisible)
{
    if (!dib)
        return nullptr;
    const Rect_t clip = ctx.GetClip();
    // An empty clip means no cropping here: the whole picture goes out with its size m_size.
    const bool cropped = !clip.IsRectEmpty();
    SIZE shown = m_size;
    Rect_t pixels;
    if (cropped) {
        CalculateClipIntersection(clip, &pixels, &shown);
        if (pixels.IsRectEmpty()) {
            *nothingVisible = true;
            return nullptr;
        }
    }
    const ProcessorLease processor;
    if (!processor || !processor->AttachDIB(dib.get(), static_cast<std::size_t>(CanonicalDIBSize(dib.get()))))
        return nullptr;

    Rect_t area = m_boundingRect;
    if (cropped) {
        // Back to rows from the top, as the toolkit crops.
        const int h = pixels.Height();
        // Undoes the row flip of CalculateClipIntersection: of 50 rows, 20 to 45 from the bottom
        // become 5 to 30 from the top.
        pixels.top = pixelHeight - pixels.top;
        pixels.bottom = pixels.top - h;
        pixels.NormalizeRect();
        // Checked before the casts, which would otherwise wrap large values into unrelated 16-bit
        // coordinates.
        if (pixels.left < kCropLimit && pixels.top < kCropLimit && pixels.Width() < kCropLimit &&
            pixels.Height() < kCropLimit)
            processor->Crop(static_cast<std::uint16_t>(pixels.left), static_cast<std::uint16_t>(pixels.top),
                            static_cast<std::uint16_t>(pixels.Width()), static_cast<std::uint16_t>(pixels.Height()));
        // The header needs the corner of the visible part, not that of the whole picture.
        area.IntersectRect(&area, &clip);
    }
    ctx.TransformRect(area, MapperBase::TRANSFORM_TO_DEVICE);

    const SketchTargetInterface& target = ctx.GetTarget();
    if (target.GetTxImageType() == SketchTargetInterface::TX_IMAGE_JPEG) {
        processor->SetFileType(ImageFileType::JPEG);
        // The image is copied out before the toolkit releases it. A failed save adds nothing to
        // data, which the empty test below catches.
        if (processor->SaveFileImage())
            *data = processor->savedFileImage();
        processor->ReleaseSavedFileImage();
    } else {
        std::size_t length = 0;
        if (const DIBPtr part = processor->GetDIB(&length))
            data->assign(DIBBytes(part.get()), DIBBytes(part.get()) + length);
    }
    if (data->empty())
        return nullptr;
    auto header = target.GetBitmapHeader(area.TopLeft(), shown, headerLength, target.GetTxImageType());
    if (!header)
        data->clear();
    return header;
}

// Column x counts from the left and y in stored order, so row 0 is the bottom of the picture.
// Positions outside and unsupported formats give 0, which a caller cannot tell from black.
uint32_t CSketchDIB::GetRGBFromOffsets(int x, int y) const
{
    if (x < 0 || y < 0 || !dib)
        return 0;
    const BITMAPINFOHEADER h = ReadDIBHeader(dib.get());
    if (x >= h.biWidth || y >= h.biHeight)
        return 0;
    const std::uint8_t* table = DIBBytes(dib.get()) + kDIBInfoHeaderSize;
    const std::uint8_t* row =
        DIBPixelData(dib.get()) + static_cast<std::size_t>(y) * DIBRowSize(h.biWidth, h.biBitCount);
    const auto fromTable = [&](unsigned index) -> uint32_t {
        // A table may be shorter than the pixel format allows: with 16 colours, an 8-bit index of
        // 200 gives 0 instead of reading into the pixels.
        return index < CountDIBColours(dib.get()) ? ReadLE32(table + 4 * index) & 0xFFFFFF : 0;
    };
    switch (h.biBitCount) {
    case 1:
        // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 5.
        return fromTable((row[x / 8] >> (7 - x % 8)) & 1);
    case 4:
        return fromTable(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
    case 8:
        return fromTable(row[x]);
    case 24:
    case 32: {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * (h.biBitCount / 8);
        // Pixels are stored blue, green, red; the fourth byte of a 32-bit pixel is ignored.
        return RGB(p[2], p[1], p[0]);
    }
    case 16: {
        if (h.biCompression != BI_BITFIELDS)
            return 0;
        // With BI_BITFIELDS three 32-bit masks, for red, green and blue, stand where the colour
        // table would be.
        const std::uint32_t v = ReadLE16(row + 2 * static_cast<std::size_t>(x));
        return RGB(static_cast<std::uint8_t>(MaskedChannel(v, ReadLE32(table))),
                   static_cast<std::uint8_t>(MaskedChannel(v, ReadLE32(table + 4))),
                   static_cast<std::uint8_t>(MaskedChannel(v, ReadLE32(table + 8))));
    }
    default:
        return 0;
    }
}

// ---- Crops ----------------------------------------------------------------------------------------------------

std::unique_ptr<CSketchDIB> CSketchDIB::CopyDIB(int left, int top, int right, int bottom)
{
    double xRatio = 0, yRatio = 0;
    // The part is given in drawing units and must lie wholly inside the bounding rectangle; it is
    // refused rather than trimmed.
    if (left < m_boundingRect.left || right > m_boundingRect.right || top < m_boundingRect.top ||
        bottom > m_boundingRect.bottom || !Ratios(&xRatio, &yRatio))
        return nullptr;
    const ProcessorLease processor;
    if (!processor || !processor->AttachDIB(dib.get(), static_cast<std::size_t>(CanonicalDIBSize(dib.get()))))
        return nullptr;
    // Rows count from the top of the picture, as the toolkit crops.
    Rect_t part(Truncate((left - m_boundingRect.left) / xRatio), Truncate((top - m_boundingRect.top) / yRatio),
                Truncate((right - m_boundingRect.left) / xRatio), Truncate((bottom - m_boundingRect.top) / yRatio));
    const Rect_t whole(0, 0, pixelWidth, pixelHeight);
    // Here each edge is truncated by itself: at ratio 2, units 3 to 7 become pixels 1 to 3, while
    // 2 to 3 lie within one pixel and give nothing. Staying inside the picture also keeps the
    // 16-bit casts below exact.
    if (!part.IntersectRect(&part, &whole))
        return nullptr;
    if (!processor->Crop(static_cast<std::uint16_t>(part.left), static_cast<std::uint16_t>(part.top),
                         static_cast<std::uint16_t>(part.Width()), static_cast<std::uint16_t>(part.Height())))
        return nullptr;
    std::size_t length = 0;
    const DIBPtr cropped = processor->GetDIB(&length);
    if (!cropped)
        return nullptr;
    // The copy receives the pixels only. Its position and size are not taken over, so they must be
    // set before it can be drawn.
    auto copy = std::make_unique<CSketchDIB>(cropped.get(), nullptr, false, length);
    // The constructor reports no failure to its caller, so the result has to be asked.
    if (!copy->IsValid())
        return nullptr;
    return copy;
}

// ---- Global memory blocks -------------------------------------------------------------------------------------

unsigned CSketchDIB::GetDIBSize(const BITMAPINFO* dib)
{
    // Capped in 64 bits first, so that the narrowing cast cannot wrap.
    return static_cast<unsigned>(std::min<std::uint64_t>(CanonicalDIBSize(dib), kMaxDIBBytes));
}

GlobalBlockPtr CSketchDIB::CopyDIBToHandle(const BITMAPINFO* dib, unsigned bytes)
{
    if (!dib)
        return nullptr;
    try {
        auto block = std::make_unique<GlobalBlock>(bytes);
        // Copied byte for byte without a look at the header: the caller must make sure that bytes
        // can be read from dib.
        std::memcpy(block->data(), dib, bytes);
        return block;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Returns a separate copy that the caller owns and must give back through FreeDIBHandleCopy. On
// failure size is not written.
unsigned char* CopyDIBHandle(const GlobalBlock* block, unsigned* size)
{
    if (!block || block->size() == 0)
        return nullptr;
    DIBPtr copy = AllocateDIB(block->size());
    if (!copy)
        return nullptr;
    std::memcpy(copy.get(), block->data(), block->size());
    if (size)
        *size = static_cast<unsigned>(block->size());
    return reinterpret_cast<unsigned char*>(copy.release());
}

void FreeDIBHandleCopy(unsigned char* buffer) noexcept
{
    // Restores the type under which CopyDIBHandle allocated the buffer, so that it is released by
    // the matching function.
    FreeDIB(reinterpret_cast<BITMAPINFO*>(buffer));
}
