// The drawing edits behind cut, copy and placing pasted material, apart from the view that runs
// them: the bitmap that copy puts on the clipboard, the cut of the selected area out of the
// current layer, and the placing of a pasted drawing or picture where its outline was dropped.
//
// All of it runs on the main thread; the drawings guard themselves (the appliers take their locks).
#pragma once

#include <raziri/dib.h>
#include <raziri/geometry.h>
#include <raziri/mapping.h>

#include <QImage>

class CSketchObject;
class LayeredImage;

// The screen rectangle that copy takes from the band's tracker: normalised, and without the
// band's one-pixel border.
Rect_t CopiedScreenRect(const Rect_t& trackerRect);

// The bitmap of a copy: screenRect's size, white, showing the objects of the layers that meet
// area (drawing units) at the view's zoom, with area's top-left at the bitmap's origin. A null
// image when the rectangle has no pixels or memory is short.
QImage RenderSelectionBitmap(LayeredImage& drawing, const MapperBase& viewMapper, const Rect_t& screenRect,
                             const Rect_t& area, unsigned layers);

// Cuts area (drawing units) out of every layer that layers selects, as one step of the undo
// history.
void CutSelection(LayeredImage& drawing, const Rect_t& area, unsigned layers);

// Moves every object of a pasted drawing so that its recorded origin lands at drop's top-left
// (drawing units) and splices the objects into target's layers (background to background,
// foreground to foreground). The replay placed the objects at their recorded coordinates plus
// viewOffset, the view's offset at the paste. pasted is left empty. The whole paste is one step of
// target's undo history.
void PlacePastedDrawing(LayeredImage& target, LayeredImage& pasted, const Rect_t& drop, Point_t viewOffset,
                        unsigned char layers);

// A picture of the DIB covering drop (drawing units) added to target's background; the picture
// takes the DIB. Null, adding nothing, when no picture can be made of it.
CSketchObject* PlacePastedPicture(LayeredImage& target, DIBPtr dib, const Rect_t& drop);
