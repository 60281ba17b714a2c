// CScreenPicture: the picture that a handheld's screen image becomes in the drawing. The image is
// the handheld's raw screen rows; only a monochrome handheld's rows make a picture. The picture
// lies over the handheld's window on the desktop, in the bitmap group, which puts it in the
// background layer.
#pragma once

#include <raziri/geometry.h>
#include <raziri/sketch_dib.h>

#include <cstdint>
#include <memory>

class CSketchView;

class CScreenPicture {
public:
    // screen: the handheld's screen, (0, 0, width, height) in handheld pixels, its width at most
    // 16 bits; deviceByte: the device byte of the handheld's header.
    CScreenPicture(std::unique_ptr<uint8_t[]> image, uint32_t length, const Rect_t& screen, uint8_t deviceByte);

    // A new picture of the image; null when the image makes none.
    std::unique_ptr<CSketchDIB> Decode() const;
    // Lays picture over view's handheld window: at its top-left corner, as large as the screen is
    // in the window's drawing units.
    void PlaceOver(CSketchDIB& picture, const CSketchView& view) const;

private:
    std::unique_ptr<uint8_t[]> m_image;
    uint32_t m_length;
    Rect_t m_screen;
    unsigned char m_bitsPerPixel;
};
