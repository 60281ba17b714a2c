// Copy's bitmap, cut, and placing pasted material.
#include "clipboard/clipboardedits.h"

#include "clipboard/cuttorectfunction.h"

#include <raziri/applier.h>
#include <raziri/drawing_context.h>
#include <raziri/layered_image.h>
#include <raziri/sketch_dib.h>

#include <QPainter>

#include <memory>

Rect_t CopiedScreenRect(const Rect_t& trackerRect)
{
    Rect_t r = trackerRect;
    r.NormalizeRect();
    // Normalising has to come first: deflating a rectangle with swapped edges would widen it. A
    // tracker from 50 to 10 becomes 10 to 50, then 11 to 49, 38 pixels wide.
    r.DeflateRect(1, 1);
    return r;
}

QImage RenderSelectionBitmap(LayeredImage& drawing, const MapperBase& viewMapper, const Rect_t& screenRect,
                             const Rect_t& area, unsigned layers)
{
    if (screenRect.Width() <= 0 || screenRect.Height() <= 0)
        return {};
    QImage bitmap(screenRect.Width(), screenRect.Height(), QImage::Format_RGB32);
    if (bitmap.isNull())
        return {};
    // A new QImage holds uninitialised pixels, so whatever no object covers needs this fill.
    bitmap.fill(Qt::white);
    QPainter painter(&bitmap);
    SketchDrawingContext ctx(&painter, &viewMapper);
    ctx.SetMapperOffset(area.TopLeft());
    DrawApplier draw(ctx);
    ApplyWithinPredicate meeting(area, true);
    ApplyIfLayer selected(layers);
    // The constructor does the whole walk; the variable is not used again.
    LayeredApplier walk(drawing, meeting, draw, selected);
    return bitmap;
}

void CutSelection(LayeredImage& drawing, const Rect_t& area, unsigned layers)
{
    // Declared before the walk, so the step is still open while each selected layer is cut.
    const LayeredImage::EditStep step(&drawing);
    CutToRectFunction cut(area);
    ApplyIfLayer selected(layers);
    LayerApplier walk(drawing, cut, selected);
}

void PlacePastedDrawing(LayeredImage& target, LayeredImage& pasted, const Rect_t& drop, Point_t viewOffset,
                        unsigned char layers)
{
    const LayeredImage::EditStep step(&target);
    // The replay already added viewOffset, so it is taken off again. With drop.left 120 and
    // viewOffset.x 50 the shift is 70: an object recorded at 10 was replayed at 60 and lands at
    // 130.
    MapperBase shift(Point_t(drop.left - viewOffset.x, drop.top - viewOffset.y), 1.0f);
    AlwaysApplyPredicate every;
    ObjectShifter shifter(&target, &shift, layers);
    LayeredApplier walk(pasted, every, shifter);
}

CSketchObject* PlacePastedPicture(LayeredImage& target, DIBPtr dib, const Rect_t& drop)
{
    std::unique_ptr<CSketchDIB> picture(CreateSketchDIB(dib.release(), nullptr, true));
    // On this return the unique_ptr destroys an unusable picture.
    if (!picture || !picture->IsValid())
        return nullptr;
    picture->SetGroup(OBJGROUP_BITMAP);
    picture->SetPosition(drop.TopLeft());
    picture->SetSize(SIZE{drop.Width(), drop.Height()});
    return target.AddAtTail(picture.release());
}
