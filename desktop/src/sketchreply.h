// CSketchReply: the program's reply sink, through which the link client hands every decoded
// handheld event to the program once the document has connected the link.
#pragma once

#include "annotate_reply.h"

class CSketchReply : public AnnotateReplyBase {
public:
    // The program's one sink.
    static CSketchReply& Instance();
};
