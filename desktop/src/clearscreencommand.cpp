// The clear-screen command.
#include "clearscreencommand.h"

#include "sketchdoc.h"
#include "sketchreply.h"
#include "sketchview.h"

#include <zov.h>

void OnClear(CSketchDoc& doc)
{
    doc.ClearDrawing(true, true);
    // After the layer message the clear sent.
    if (doc.IsSessionActive())
        ClipClearScreen();
    const std::vector<CSketchView*> views = doc.Views();
    for (CSketchView* view : views)
        view->DropFloatingSelection();
    // The screen size the handheld last reported, whether or not a session runs now.
    const Point_t size = CSketchReply::Instance().GetScreenSize();
    Rect_t screen(0, 0, size.x, size.y);
    doc.FitClientWindows(screen);
}
