// Sending the drawing to the handheld when the view or a thread message asks for it: the layers of
// the mask, as far as they lie inside the handheld's window. The document's send installs itself
// here; until one is installed nothing is sent.
#pragma once

#include <functional>

class CSketchDoc;

using HandheldSender = std::function<void(CSketchDoc& doc, unsigned layerMask)>;

// Installs the send (an empty one removes it). Main thread only.
void SetHandheldSender(HandheldSender sender);
// Sends doc's layers of layerMask to the handheld through the installed send.
void SendToHandheld(CSketchDoc& doc, unsigned layerMask);
