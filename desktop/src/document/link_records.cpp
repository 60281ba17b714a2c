// The stateless decoders of the handheld's link records.
#include "document/link_records.h"

#include <raziri/layered_image.h>
#include <raziri/sketch_dib.h>
#include <raziri/sketch_object.h>
#include <raziri/target.h>

namespace {

// The picture header every picture message starts with: kind, x, y, cx, cy.
constexpr uint32_t kPictureHeaderSize = 9;

// Joins two bytes, high byte first, so the result depends on neither the host's byte order nor the
// address being even: 0x01, 0x2C gives 0x012C, 300.
uint16_t BigEndian16(const uint8_t* bytes)
{
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

// True when the handheld waits for an acknowledgement (a drag).
bool TellClientWindow(const LipClientWindowFields& window, AnnotateReplyBase& sink)
{
    // Steps and drags share one sink call, and so do the two zooms; the flag tells them apart. An
    // unknown sub-kind reaches no sink call and asks for no acknowledgement.
    switch (window.subKind) {
    case CLIENTWND_STEP:
        sink.MoveClientWindow(window.a, window.b, false);
        return false;
    case CLIENTWND_ZOOM_STEP:
        sink.ZoomClientWindow(window.a, true);
        return false;
    case CLIENTWND_DRAG:
        sink.MoveClientWindow(window.a, window.b, true);
        return true;
    case CLIENTWND_ZOOM_FIXED:
        sink.ZoomClientWindow(window.a, false);
        return false;
    default:
        return false;
    }
}

}  // namespace

bool IsRecordedMessage(uint8_t code)
{
    // A list of what is allowed: a code not named here is refused, including some that TellSink
    // acts on, such as LIPCODE_CLEAR_SCREEN and LIPCODE_COMMAND.
    switch (code) {
    case LIPCODE_HEADER:
    case LIPCODE_SET_LAYER:
    case LIPCODE_START_TRACE:
    case LIPCODE_END_TRACE:
    case LIPCODE_LINE_WIDTH:
    case LIPCODE_COORD_POINT:
    case LIPCODE_TINY_POINT:
    case LIPCODE_VARIABLE_DATA:
    case LIPCODE_ERROR:
        return true;
    default:
        return false;
    }
}

LIPRECORD CoordPointFromTiny(const LIPRECORD& tiny)
{
    const LipTinyPointFields fields = tiny.tinyPoint;
    const COLORREF colour = GETCOL(fields.colourIndex);
    // Zeroed first, so fields not set below hold no stray bytes. The client data must come along,
    // since the zov callback finds its client through it.
    LIPRECORD point{};
    point.clientData = tiny.clientData;
    point.coordPoint.clientCode = LIPCODE_COORD_POINT;
    point.coordPoint.x = fields.x;
    point.coordPoint.y = fields.y;
    point.coordPoint.red = GetRValue(colour);
    point.coordPoint.green = GetGValue(colour);
    point.coordPoint.blue = GetBValue(colour);
    return point;
}

std::unique_ptr<CLinkedPoint> MakeStrokePoint(const LipCoordPointFields& fields, uint8_t penWidth,
                                              uint32_t colourOverride, CLinkedPoint* previous)
{
    COLORREF colour = RGB(fields.red, fields.green, fields.blue);
    // With an override of 3, a red record takes GETCOL(3), while one equal to GETCOL(0), white,
    // stays white.
    if (colourOverride != 0 && colour != GETCOL(0))
        colour = GETCOL(colourOverride);
    std::unique_ptr<CLinkedPoint> point(CreateSketchPoint(penWidth, previous));
    if (point != nullptr) {
        point->SetPosition(Point_t(fields.x, fields.y));
        point->SetGroup(OBJGROUP_POINT);
        point->SetColor(colour);
    }
    return point;
}

std::unique_ptr<CSketchDIB> MakePicture(const LDFVARIABLE& block)
{
    // Must come before the payload is read: the position lies in bytes 1 to 4. A length of exactly
    // 9 passes, and IsValid then decides.
    if (block.length < kPictureHeaderSize)
        return nullptr;
    std::unique_ptr<CSketchDIB> picture(CreateSketchDIB(&block, nullptr));
    if (picture == nullptr || !picture->IsValid())
        return nullptr;
    const uint8_t* payload = block.Payload();
    // Byte 0 is the kind, so x starts at the odd offset 1: bytes 1 to 4 of 01 2C 00 50 put the
    // picture at (300, 80).
    picture->SetPosition(BigEndian16(payload + 1), BigEndian16(payload + 3));
    picture->SetGroup(OBJGROUP_BITMAP);
    return picture;
}

bool TellSink(uint8_t code, const LIPRECORD& record, AnnotateReplyBase& sink)
{
    switch (code) {
    case LIPCODE_END_TRACE:
        sink.TraceEnded();
        break;
    case LIPCODE_CLEAR_SCREEN:
        sink.ScreenCleared();
        break;
    case LIPCODE_OFFER_DRAWING:
        sink.DrawingOffered();
        break;
    case LIPCODE_SET_LAYER:
        // A byte that names no layer would make a current layer that holds nothing.
        if (IsLayerMask(record.setLayer.layerMask))
            sink.LayerSelected(record.setLayer.layerMask);
        break;
    // The one case that can return true; the others end at the false below.
    case LIPCODE_CLIENT_WINDOW:
        return TellClientWindow(record.clientWindow, sink);
    case LIPCODE_COMMAND:
        sink.HandheldCommand(record.command.command);
        break;
    default:
        break;
    }
    return false;
}
