// Default bodies of the reply interface and the empty sink CDefaultReply.
#include "document/annotate_reply.h"

#include <raziri/sketch_object.h>

void AnnotateReplyBase::SessionStarted(const char*)
{
}
void AnnotateReplyBase::SessionReset()
{
}
void AnnotateReplyBase::ScreenCleared()
{
}
void AnnotateReplyBase::ScreenSize(uint16_t, uint16_t)
{
}
// The object is the sink's: one that keeps nothing must not leak it.
void AnnotateReplyBase::ObjectReceived(CSketchObject* object)
{
    delete object;
}
void AnnotateReplyBase::DrawingOffered()
{
}
void AnnotateReplyBase::ScreenImage(uint16_t, const uint8_t*)
{
}
void AnnotateReplyBase::TraceEnded()
{
}
void AnnotateReplyBase::SendingEnded()
{
}
void AnnotateReplyBase::DrawingRequested()
{
}
void AnnotateReplyBase::MoveClientWindow(int16_t, int16_t, bool)
{
}
void AnnotateReplyBase::ZoomClientWindow(int16_t, bool)
{
}
void AnnotateReplyBase::HandheldCommand(uint8_t)
{
}
void AnnotateReplyBase::LayerSelected(uint8_t)
{
}
void AnnotateReplyBase::LinkClosed()
{
}

CDefaultReply& CDefaultReply::Instance()
{
    // Constructed on first use, so the link client may reach it during static construction.
    static CDefaultReply instance;
    return instance;
}
