// Decoders of the handheld's link records that keep no link state: which messages a drawing file
// may hold, tiny points as coordinate points, stroke points and pictures as drawing objects, and
// the messages that only tell the reply sink something.
#pragma once

#include "document/annotate_reply.h"

#include <zov.h>

#include <cstdint>
#include <memory>

class CLinkedPoint;
class CSketchDIB;

// Sub-kinds of CLIP_CLIENT_WINDOW.
enum : uint8_t {
    CLIENTWND_STEP = 0,
    CLIENTWND_ZOOM_STEP = 1,
    CLIENTWND_DRAG = 2,
    CLIENTWND_ZOOM_FIXED = 3,
};

// The messages a drawing file may hold: a replay passes no other on, since a file may draw but
// never drive the live link or the program.
bool IsRecordedMessage(uint8_t code);

// A tiny point's record in the form of a coordinate point, its colour from the colour table.
LIPRECORD CoordPointFromTiny(const LIPRECORD& tiny);

// A stroke point at the record's position, of the pen width, continuing the stroke of previous
// (null: it starts one). Its colour is the record's, or GETCOL(colourOverride) when that is not 0
// and the record's colour is not white. Null when no point could be made.
std::unique_ptr<CLinkedPoint> MakeStrokePoint(const LipCoordPointFields& fields, uint8_t penWidth,
                                              uint32_t colourOverride, CLinkedPoint* previous);

// The picture of a picture message at the position its picture header gives; null when the
// payload is too short for that header or holds no valid picture.
std::unique_ptr<CSketchDIB> MakePicture(const LDFVARIABLE& block);

// Tells the sink what a message says that changes no link state (the end of a trace, a cleared
// screen, an offered drawing, a layer, a move or zoom of the handheld's window, a command); any
// other message is left alone. True when the handheld waits for an acknowledgement of it.
bool TellSink(uint8_t code, const LIPRECORD& record, AnnotateReplyBase& sink);
