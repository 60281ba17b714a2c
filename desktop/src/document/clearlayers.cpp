// Clearing the document's drawing: everything without undo, or the current layer with undo; the
// clear of the drawing with the views' refresh and the container's notification; the clear command.
#include "document/sketchdoc.h"

#include "app/threadmessages.h"
#include "document/sketchreply.h"
#include "view/sketchview.h"

#include <raziri/layer.h>
#include <raziri/layered_image.h>
#include <raziri/raziri_app.h>

#include <zov.h>

void CSketchDoc::ClearLayers(bool currentLayerOnly)
{
    if (!currentLayerOnly) {
        m_currentLayer = LAYER_ALL;
        ClipSetLayer(LAYER_ALL);
        m_pImage->DeleteAll(DELALL_EVERYTHING);
    } else {
        const uint8_t layer = m_currentLayer;
        ClipSetLayer(layer);
        m_pImage->DeleteAll(static_cast<unsigned short>(DELALL_CLEAR_SCREEN | layer));
    }
    // The copy of what the handheld was last sent shows the cleared screen.
    if (m_pSnapshot)
        m_pSnapshot->Clear();
}

void CSketchDoc::ClearDrawing(bool currentLayerOnly, bool centre)
{
    ClearLayers(currentLayerOnly);
    UpdateViews(currentLayerOnly, true, false);
    for (CSketchView* view : m_views)
        view->ResetView(centre, false);
    // An embedding container learns of the change from the main thread.
    SendMessageToApp(WM_SKETCH_NOTIFY_CHANGED, 0, 0);
}

void CSketchDoc::OnClear()
{
    ClearDrawing(true, true);
    // After the layer message the clear sent.
    if (IsSessionActive())
        ClipClearScreen();
    const std::vector<CSketchView*> views = m_views;
    for (CSketchView* view : views)
        view->DropFloatingSelection();
    // The screen size the handheld last reported, whether or not a session runs now.
    const Point_t size = CSketchReply::Instance().GetScreenSize();
    Rect_t screen(0, 0, size.x, size.y);
    FitClientWindows(screen);
}
