// The program's reply sink.
#include "sketchreply.h"

CSketchReply& CSketchReply::Instance()
{
    static CSketchReply instance;
    return instance;
}
