// Sending part of a stroke through a drawing context with a clip: to the handheld, the runs of its
// segments that meet the handheld's window, whole; into a copy's recording, its pieces inside the
// clip, cut at the clip's edges as a cut cuts the stroke.
#pragma once

#include <cstdint>

class CSketchObject;
class SketchDrawingContext;

// The stroke whose chain of vertices begins at first, as the handheld gets it through ctx, whose
// clip is its window: each run of segments that meet the window (a segment meets it when a point
// of it has a pen rectangle that meets the window, as a single point does) goes whole as one trace
// fragment: start, the line width of the vertex where the run begins, that vertex, the run's
// other vertices, end. A stroke of one vertex goes so when its pen meets the window. Where the
// handheld cannot take a point's coordinates, the run goes as its parts within the coordinates it
// can take, cut where it leaves them. The result is the first failing send's, else 0.
uint32_t SendStrokeInWindow(CSketchObject* first, SketchDrawingContext& ctx);

// The pieces of the stroke inside ctx's clip (closed), each as a trace fragment with the width of
// its first point: the runs inside that the cut of that rectangle takes away, split at the same
// crossing points. A piece that is only a point where the stroke touches an edge is left out; a
// stroke that is only a point inside goes as it is. The result is the first failing send's, else 0.
uint32_t SendStrokeInsideClip(CSketchObject* first, SketchDrawingContext& ctx);
