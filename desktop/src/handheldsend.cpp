// The installed send of the drawing to the handheld.
#include "handheldsend.h"

namespace {

HandheldSender& Sender()
{
    static HandheldSender sender;
    return sender;
}

} // namespace

void SetHandheldSender(HandheldSender sender)
{
    Sender() = std::move(sender);
}

void SendToHandheld(CSketchDoc& doc, unsigned layerMask)
{
    if (Sender())
        Sender()(doc, layerMask);
}
