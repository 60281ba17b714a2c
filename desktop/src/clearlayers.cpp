// Clearing the document's drawing: everything without undo, or the current layer with undo.
#include "sketchdoc.h"

#include <raziri/layer.h>
#include <raziri/layered_image.h>

#include <zov.h>

void CSketchDoc::ClearLayers(bool currentLayerOnly)
{
    if (!currentLayerOnly) {
        m_currentLayer = LAYER_ALL;
        ClipSetLayer(LAYER_ALL);
        m_pImage->DeleteAll(DELALL_EVERYTHING);
        return;
    }
    const uint8_t layer = m_currentLayer;
    ClipSetLayer(layer);
    m_pImage->DeleteAll(static_cast<unsigned short>(DELALL_CLEAR_SCREEN | layer));
}

void CSketchDoc::ClearDrawing(bool currentLayerOnly, bool)
{
    ClearLayers(currentLayerOnly);
    UpdateViews(currentLayerOnly, true, false);
}
