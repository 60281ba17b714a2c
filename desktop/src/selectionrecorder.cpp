// The installed recording of a selection.
#include "selectionrecorder.h"

#include "zov.h"

namespace {

// Keeps the one installed recorder in a function-local static, made at first use, so it exists
// even for a call during static initialisation.
SelectionRecorder& Recorder()
{
    static SelectionRecorder recorder;
    return recorder;
}

} // namespace

void SetSelectionRecorder(SelectionRecorder recorder)
{
    Recorder() = std::move(recorder);
}

uint32_t RecordSelectionInto(CSketchDoc& doc, CFile& file, Rect_t& selection)
{
    if (!Recorder())
        return LIPRES_FILE_OPEN_FAILED;
    return Recorder()(doc, file, selection);
}
