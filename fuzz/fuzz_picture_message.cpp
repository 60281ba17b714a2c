// links: raziri zov
// Fuzzes the picture messages: the input is the payload of a received CLIP_VARIABLE_DATA (kind, x, y, cx, cy,
// then a JPEG file image or a packed DIB) and, read the other way, a monochrome screen image. Every picture
// that comes out is drawn, cropped and sent to a monochrome and a colour handheld inside a recording.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPainter>

#include <zov.h>

#include "raziri/drawing_context.h"
#include "raziri/raziri_app.h"
#include "raziri/sketch_dib.h"

namespace {

CSketchDIB* g_picture = nullptr;

void SendEverywhere()
{
    // The handheld's window: 160 pixels at 4 drawing units each.
    SketchDrawingContext mono(nullptr, Point_t(0, 0), Point_t(640, 640), 4.0f);
    mono.GetTarget().SetInterfaceParams(1, 160, false);
    g_picture->Send(mono);

    SketchDrawingContext colour(nullptr, Point_t(0, 0), Point_t(640, 640), 4.0f);
    colour.GetTarget().SetInterfaceParams(24, 0x7FFFFFFF, true);
    g_picture->Send(colour);
    colour.GetTarget().SetTxImageType(SketchTargetInterface::TX_IMAGE_JPEG);
    g_picture->Send(colour);

    SketchDrawingContext whole(nullptr, Point_t(0, 0), Point_t(0, 0), 4.0f);
    whole.GetTarget().SetInterfaceParams(24, 0x7FFFFFFF, true);
    g_picture->Send(whole);
}

void Exercise(CSketchDIB& picture)
{
    if (!picture.IsValid())
        return;
    QImage canvas(64, 64, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        SketchDrawingContext screen(&painter, Point_t(0, 0), Point_t(0, 0), 4.0f);
        picture.Draw(screen);
    }

    Rect_t bounds;
    picture.GetBoundingRect(&bounds);
    Rect_t pixels;
    SIZE visible;
    picture.CalculateClipIntersection(Rect_t(0, 0, 640, 640), &pixels, &visible);
    const int midX = bounds.left + bounds.Width() / 2;
    const int midY = bounds.top + bounds.Height() / 2;
    picture.CopyDIB(midX, bounds.top, bounds.right, midY);

    g_picture = &picture;
    CMemFile recording;
    CZovApp::ZovSaveToFile(recording, SendEverywhere);
    g_picture = nullptr;
}

std::uint16_t ReadBE16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QObject toolkitParent;
    static const bool initialised = (CRaziriApp::InitialiseRaziri(&toolkitParent), true);
    (void)initialised;

    // The message as the link hands it over: the block header, then the payload.
    std::vector<std::uint8_t> block(sizeof(LDFVARIABLE) + size);
    LDFVARIABLE header{};
    header.clientCode = LIPCODE_VARIABLE_DATA;
    header.length = static_cast<std::uint32_t>(size);
    std::memcpy(block.data(), &header, sizeof header);
    if (size)
        std::memcpy(block.data() + sizeof header, data, size);
    const auto* message = reinterpret_cast<const LDFVARIABLE*>(block.data());

    if (std::unique_ptr<CSketchDIB> picture{CreateSketchDIB(message, nullptr)}) {
        if (size >= 5)
            picture->SetPosition(static_cast<std::int16_t>(ReadBE16(data + 1)),
                                 static_cast<std::int16_t>(ReadBE16(data + 3)));
        Exercise(*picture);
    }

    // The same bytes as a screen image, its width taken from the first two.
    if (size >= 2) {
        const auto width = ReadBE16(data);
        if (std::unique_ptr<CSketchDIB> screen{CreateSketchDIB(data + 2, static_cast<unsigned>(size - 2), width, 1)}) {
            screen->SetPosition(0, 0);
            screen->SetSize(static_cast<unsigned short>(4 * screen->GetPixelWidth()),
                            static_cast<unsigned short>(4 * screen->GetPixelHeight()));
            Exercise(*screen);
        }
    }
    return 0;
}
