/*
 * Decode makes a new picture from the kept screen rows, using the bit depth fixed at construction,
 * and PlaceOver then takes its position and size from the view's current window, so the window
 * must be fitted first.
 */
#include "document/screenpicture.h"

#include "view/sketchview.h"

#include <raziri/sketch_object.h>

#include <utility>

namespace {

// The device byte's low nibble of a monochrome handheld.
constexpr uint8_t kMonochromeDevice = 2;

unsigned char BitsPerPixel(uint8_t deviceByte)
{
    // The high nibble is ignored: 0x12 gives 2 and so 1 bit, 0x13 gives 3 and so 24.
    return (deviceByte & 0x0F) == kMonochromeDevice ? 1 : 24;
}

}  // namespace

CScreenPicture::CScreenPicture(std::unique_ptr<uint8_t[]> image, uint32_t length, const Rect_t& screen,
                               uint8_t deviceByte)
    : m_image(std::move(image)), m_length(length), m_screen(screen), m_bitsPerPixel(BitsPerPixel(deviceByte))
{
}

std::unique_ptr<CSketchDIB> CScreenPicture::Decode() const
{
    return std::unique_ptr<CSketchDIB>(
        CreateSketchDIB(m_image.get(), m_length, static_cast<unsigned short>(m_screen.Width()), m_bitsPerPixel));
}

void CScreenPicture::PlaceOver(CSketchDIB& picture, const CSketchView& view) const
{
    Rect_t window;
    view.GetClientCoords(&window);
    picture.SetPosition(window.TopLeft());
    // A copy, because TransformRect converts in place and m_screen must stay in handheld pixels
    // for the next view.
    Rect_t area = m_screen;
    view.TransformRect(area, VIEWMAP_HANDHELD_TO_DRAWING);
    picture.SetSize(static_cast<unsigned short>(area.Width()), static_cast<unsigned short>(area.Height()));
    picture.SetGroup(OBJGROUP_BITMAP);
}
