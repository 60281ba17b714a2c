// The send of the drawing to the handheld, or the one put in its place.
#include "document/handheldsend.h"

#include "document/sketchdoc.h"

namespace {

HandheldSender& Replacement()
{
    static HandheldSender sender;
    return sender;
}

}  // namespace

void SetHandheldSender(HandheldSender sender)
{
    Replacement() = std::move(sender);
}

void SendToHandheld(CSketchDoc& doc, unsigned layerMask)
{
    if (Replacement())
        Replacement()(doc, layerMask);
    else
        doc.SendToHandheld(static_cast<uint8_t>(layerMask));
}
