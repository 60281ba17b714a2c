// Sending the drawing to the handheld when the view or a thread message asks for it: the layers of
// the mask, as far as they lie inside the handheld's window. It is the document's send unless a
// test has put another in its place.
#pragma once

#include <functional>

class CSketchDoc;

using HandheldSender = std::function<void(CSketchDoc& doc, unsigned layerMask)>;

// Puts sender in place of the document's send; an empty one restores the document's. Main thread only.
void SetHandheldSender(HandheldSender sender);
// Sends doc's layers of layerMask to the handheld.
void SendToHandheld(CSketchDoc& doc, unsigned layerMask);
