// The document's sends and recordings: the drawing inside the handheld's window sent to the
// handheld in one sending, with the snapshot of that window's area; the whole drawing recorded
// into a drawing file, and what the current layer holds inside a selection recorded for the
// clipboard.
#include "document/sketchdoc.h"

#include "app/sketchapp.h"
#include "app/waitcursor.h"
#include "platform/settingsstore.h"
#include "view/sketchview.h"

#include <raziri/applier.h>
#include <raziri/drawing_context.h>
#include <raziri/layered_image.h>
#include <raziri/parsed_object.h>
#include <raziri/sketch_dib.h>

#include <zov.h>

#include <QRect>

#include <stdexcept>

namespace {

constexpr uint32_t kLowByte = 0xFF;

// The handheld's description for a send, by the low nibble of its header's device byte: 2 is the
// monochrome handheld (one-byte coordinates below 160, colours reduced by the thresholds), any
// other a colour handheld with 16-bit signed coordinates.
void DescribeHandheld(SketchTargetInterface& target, uint8_t deviceByte, const ColourMapper& thresholds)
{
    if ((deviceByte & 0x0F) == 2)
        target.SetInterfaceParams(1, 160, false);
    else
        target.SetInterfaceParams(24, 0xFFFFFFFF, true);
    target.SetMapThresholds(thresholds);
}

// Sends each object into a recording. A picture with nothing to show (no pixels, or shown at size
// 0) is drawn as nothing and recorded as nothing; any other object that sends nothing stops the
// walk, so that a recording is never silently short.
class RecordApplier final : public ApplyFunction {
public:
    explicit RecordApplier(SketchDrawingContext& ctx) : m_ctx(ctx) {}

    uint32_t operator()(CSketchObject& object) override
    {
        if (object.GetGroup() == OBJGROUP_BITMAP && !HasPixelsToShow(object))
            return 0;
        return object.Send(m_ctx);
    }

private:
    static bool HasPixelsToShow(CSketchObject& object)
    {
        auto* wrapper = dynamic_cast<ParsedSingleObject*>(&object);
        auto* picture = dynamic_cast<CSketchDIB*>(wrapper != nullptr ? wrapper->GetObject() : &object);
        if (picture == nullptr)
            return true;
        const SIZE shown = picture->GetSize();
        return picture->IsValid() && picture->GetPixelWidth() != 0 && picture->GetPixelHeight() != 0 && shown.cx != 0 &&
               shown.cy != 0;
    }

    SketchDrawingContext& m_ctx;
};

}  // namespace

void CSketchDoc::SendToHandheld(uint8_t mask)
{
    Scrivane_Server& link = *m_app.GetLinkClient();
    if (!link.IsSessionActive() || m_views.empty())
        return;
    const CWaitCursor wait;
    CSketchView& view = *m_views.front();
    Rect_t rect;
    view.GetClientCoords(&rect);

    // The handheld selects the layers and clears them before the objects arrive.
    LipxStartSending();
    ClipSetLayer(mask);
    ClipClearScreen();

    SketchDrawingContext ctx(nullptr, view.GetMapper(VIEWMAP_HANDHELD), &rect);
    DescribeHandheld(ctx.GetTarget(), link.GetDeviceByte(), m_colourThresholds);
    // A stroke still being drawn is sent whole and grows no further.
    m_pImage->CloseLastObject();
    uint32_t result = 0;
    {
        ApplyWithinPredicate inWindow(rect, true);
        SendApplier send(ctx);
        ApplyIfLayer layers(mask);
        const LayeredApplier walk(*m_pImage, inWindow, send, layers);
        result = walk.GetResult();
    }

    m_pSnapshot.reset();
    Rect_t area = rect;
    const SketchDrawingContext snapshotContext(nullptr, view.GetMapper(VIEWMAP_HANDHELD), &area);
    m_pSnapshot = std::make_unique<CSnapshotDC>(area, snapshotContext);
    if (m_pSnapshot->IsValid()) {
        view.TransformRect(area, VIEWMAP_DRAWING_TO_SCREEN);
        m_pSnapshot->BitBlt(view.BackBuffer(), QRect(area.left, area.top, area.Width(), area.Height()));
    }

    // A send that failed ends the session, and the burst is dropped below.
    if ((result & kLowByte) != 0)
        link.EndSession();
    if (mask != m_currentLayer)
        ClipSetLayer(m_currentLayer);
    LipxStopSending(link.IsSessionActive());
}

void CSketchDoc::RecordDocument()
{
    ClipHeader();
    if (g_pSketchDoc == nullptr)
        return;
    if ((g_pSketchDoc->RecordAllObjects(1.0f) & kLowByte) != 0)
        throw std::runtime_error("A picture of the drawing could not be converted for the file.");
}

uint32_t CSketchDoc::RecordAllObjects(float scale)
{
    // Drawing units are recorded unchanged, without a clip; no view is needed.
    SketchDrawingContext ctx(nullptr, Point_t(0, 0), Point_t(0, 0), scale);
    const bool jpeg = (m_app.Settings().m_binaryPrefs & PREF_IMAGES_AS_JPEG) != 0;
    ctx.GetTarget().SetTxImageType(jpeg ? SketchTargetInterface::TX_IMAGE_JPEG : SketchTargetInterface::TX_IMAGE_DIB);
    // No layer message is recorded: on replay each object goes to its layer by its kind.
    AlwaysApplyPredicate all;
    RecordApplier record(ctx);
    const LayeredApplier walk(*m_pImage, all, record);
    return walk.GetResult();
}

uint32_t CSketchDoc::CopySelection(CFile& file, const Rect_t& selection)
{
    m_selection = selection;
    return CZovApp::ZovSaveToFile(file, &CSketchDoc::RecordSelection);
}

void CSketchDoc::RecordSelection()
{
    ClipHeader();
    if (g_pSketchDoc == nullptr)
        return;
    ClipSetLayer(g_pSketchDoc->m_currentLayer);
    g_pSketchDoc->RecordSelectedObjects(1.0f);
}

uint32_t CSketchDoc::RecordSelectedObjects(float scale)
{
    ApplyWithinPredicate selected(m_selection, true);
    ApplyIfLayer layers(m_currentLayer);
    Rect_t bounds;
    {
        IntersectionAccumulator accumulate(m_selection);
        const LayeredApplier walk(*m_pImage, selected, accumulate, layers);
        accumulate.GetResult(&bounds);
    }
    bounds.IntersectRect(&bounds, &m_selection);

    // Coordinates relative to the top-left corner of the selected content; pictures as raw DIBs.
    // Strokes go as their pieces inside the selection, as a cut of it would take them away.
    SketchDrawingContext ctx(nullptr, m_selection.TopLeft(), Point_t(m_selection.Width(), m_selection.Height()), scale);
    ctx.SetMapperOffset(bounds.TopLeft());
    SendInsideApplier send(ctx);
    const LayeredApplier walk(*m_pImage, selected, send, layers);
    return walk.GetResult();
}
