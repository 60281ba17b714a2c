// CSketchDIB, a picture in the drawing: a canonical packed DIB with its palette, shown stretched over a
// rectangle of the drawing; drawn through the drawing context and sent to the handheld as a picture
// message (1-bit rows for a monochrome handheld, a JPEG or a DIB for a colour one). With it the three
// CreateSketchDIB factories (from a packed DIB, from a received picture message, from the monochrome
// handheld's screen image), the global memory blocks pictures travel in, and CopyDIBHandle.
//
// Every picture holds a canonical DIB (40-byte header, full colour table, bottom-up rows, sizes from the
// dimensions); whatever comes in is checked and normalised on the way in. A picture with no pixels, or
// shown at size 0, draws and sends nothing.
//
// Pictures have no lock. The toolkit work (decoding received JPEGs, crops, JPEG encoding) runs under a
// lease of the library's one processor, so pictures may be built on the link's reader thread while the
// main thread sends or cuts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <zov.h>

#include "raziri/dib.h"
#include "raziri/export.h"
#include "raziri/geometry.h"
#include "raziri/sketch_object.h"

class SketchDrawingContext;

// A movable global memory block, as the toolkit and the clipboard hand pictures over: bytes with their
// size, zero-filled when made.
class RAZIRI_API GlobalBlock {
public:
    explicit GlobalBlock(std::size_t size) : m_bytes(size) {}
    std::uint8_t* data() noexcept { return m_bytes.data(); }
    const std::uint8_t* data() const noexcept { return m_bytes.data(); }
    std::size_t size() const noexcept { return m_bytes.size(); }

private:
    std::vector<std::uint8_t> m_bytes;
};
using GlobalBlockPtr = std::unique_ptr<GlobalBlock>;

class RAZIRI_API CSketchDIB : public CSketchBitmapObject {
public:
    // The block holds at least what its own header says (blocks made inside the library).
    static constexpr std::size_t kLengthFromHeader = 0;

    // A canonical copy of the packed DIB at source, of which length bytes may be read (kLengthFromHeader:
    // as many as its header asks for). With takeOwnership the source, allocated by the library
    // (CopyDIBHandle, ConvertBitmapToDIB, AllocateDIB), is released once copied. A source that is not a
    // picture gives an object without one.
    CSketchDIB(BITMAPINFO* source, CSketchObject* prev, bool takeOwnership, std::size_t length = kLengthFromHeader);
    // A picture from a received picture message (kind 1, a JPEG file image, or kind 3, a packed DIB; the
    // shown size from the message's cx and cy). Other kinds, short or broken pictures give no picture.
    CSketchDIB(const LDFVARIABLE* message, CSketchObject* prev);
    ~CSketchDIB() override;

    bool IsValid() const noexcept { return dib != nullptr; }
    // The canonical DIB, still owned by the picture; null when it holds none.
    BITMAPINFO* GetBitmap() override { return dib.get(); }
    std::uint16_t GetPixelWidth() const noexcept { return pixelWidth; }
    std::uint16_t GetPixelHeight() const noexcept { return pixelHeight; }
    SIZE GetSize() const noexcept { return m_size; }

    // The bounding rectangle is (p, p + size), normalised.
    void SetPosition(Point_t p) override;
    void SetPosition(int x, int y) { SetPosition(Point_t(x, y)); }
    // The bounding rectangle's right and bottom follow the new size from the kept top-left; normalised.
    void SetSize(SIZE s) override;
    void SetSize(unsigned short cx, unsigned short cy) { SetSize(SIZE{cx, cy}); }

    // Draws the picture stretched over its bounding rectangle; always 0.
    uint32_t Draw(SketchDrawingContext& ctx) override;
    // Sends the part inside the context's clip as one picture message for the context's handheld:
    // 0 sent, or nothing to send (no whole pixel inside the clip, a scale that maps nothing); 1 when
    // nothing could be sent (no picture, a picture without area, a handheld of another depth than 1
    // or 24 bits, the toolkit failing); otherwise the link's failing result word. A failed write of a recording throws the
    // recording file's exception.
    uint32_t Send(SketchDrawingContext& ctx) override;

    // The pixels of the part inside clip (drawing units) and its size in drawing units: the pixel
    // rectangle counts rows from the bottom row, as a bottom-up DIB stores them. A picture with no area,
    // or no part inside clip, gives empty rectangles.
    void CalculateClipIntersection(const Rect_t& clip, Rect_t* pixels, SIZE* visibleSize) const override;
    // A new picture of the part (left, top, right, bottom) in drawing units, which must lie within the
    // bounding rectangle; its position and size are left to the caller. Null when the part holds no
    // pixel, or the toolkit cannot crop.
    std::unique_ptr<CSketchDIB> CopyDIB(int left, int top, int right, int bottom);

    // Bytes of the canonical packed DIB, from its dimensions; 0 for null.
    static unsigned GetDIBSize(const BITMAPINFO* dib);
    // A new zero-filled block holding the first bytes bytes of the DIB; null when it cannot be made.
    static GlobalBlockPtr CopyDIBToHandle(const BITMAPINFO* dib, unsigned bytes);

protected:
    // Makes the palette; a picture without one is dropped and the user told.
    void CompleteConstruction();
    // The header and data of the picture message for the context's handheld; null when there is none,
    // and then *nothingVisible is set when that is because the part inside the context's clip holds no
    // whole pixel to send.
    std::unique_ptr<unsigned char[]> ConvertDIB2ClipBmp(std::vector<std::uint8_t>* data, unsigned short* headerLength,
                                                        SketchDrawingContext& ctx, bool* nothingVisible);
    // 1-bit rows of the visible part, one bit per handheld pixel, ink where a channel is below its mean.
    std::unique_ptr<unsigned char[]> Convert2MonoBmp(std::vector<std::uint8_t>* data, unsigned short* headerLength,
                                                     SketchDrawingContext& ctx, bool* nothingVisible);
    // The visible part as a JPEG file image or a packed DIB, for a colour handheld.
    std::unique_ptr<unsigned char[]> ConvertTo24Bmp(std::vector<std::uint8_t>* data, unsigned short* headerLength,
                                                    SketchDrawingContext& ctx, bool* nothingVisible);
    // The colour of a stored pixel (column x, row y from the first stored row); 0 outside. Table colours
    // come as stored (blue in the low byte), direct colours with red in the low byte.
    uint32_t GetRGBFromOffsets(int x, int y) const;

private:
    void TakePicture(DIBPtr picture);
    // Drawing units per pixel along each axis; false when the picture has no area.
    bool Ratios(double* xRatio, double* yRatio) const noexcept;

    DIBPtr dib;
    DIBPalettePtr palette;
    std::uint16_t pixelHeight = 0;
    std::uint16_t pixelWidth = 0;
};

// A new picture holding a canonical copy of source (see the constructor); null only when the object
// cannot be allocated.
RAZIRI_API CSketchDIB* CreateSketchDIB(BITMAPINFO* source, CSketchObject* prev, bool takeOwnership,
                                       std::size_t length = CSketchDIB::kLengthFromHeader);
// A new picture from a received picture message; null only when the object cannot be allocated.
RAZIRI_API CSketchDIB* CreateSketchDIB(const LDFVARIABLE* message, CSketchObject* prev);
// The monochrome handheld's screen image: rows of width pixels, most significant bit first, a row
// following the previous one directly, the first row at the top, 1 black; bits past the last whole row
// are ignored. Null unless bitsPerPixel is 1 and width is not 0, or when the picture would be too large.
RAZIRI_API CSketchDIB* CreateSketchDIB(const unsigned char* bits, unsigned length, unsigned short width,
                                       unsigned char bitsPerPixel);

// A new buffer of the library holding the whole block, its size in size; null for an empty block or when
// memory is short. The caller gives it back with FreeDIBHandleCopy, or hands it to CreateSketchDIB with
// takeOwnership.
RAZIRI_API unsigned char* CopyDIBHandle(const GlobalBlock* block, unsigned* size);
RAZIRI_API void FreeDIBHandleCopy(unsigned char* buffer) noexcept;
