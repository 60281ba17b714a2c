// The recording of a selection for the clipboard's drawing format. The document's recording
// (header, current layer, the current layer's objects that meet the selection, relative to their
// top-left) installs itself here, so the view's copy reaches it without knowing how it records;
// until one is installed nothing can be recorded and a copy puts nothing on the clipboard.
#pragma once

#include <raziri/geometry.h>

#include <cstdint>
#include <functional>

class CFile;
class CSketchDoc;

// Records doc's selection into file; zov's result word (low byte 0 on success). May throw the
// file's CFileException.
using SelectionRecorder = std::function<uint32_t(CSketchDoc& doc, CFile& file, Rect_t& selection)>;

// Installs the recording (an empty one removes it). Main thread only.
void SetSelectionRecorder(SelectionRecorder recorder);

// The installed recording's result, or LIPRES_FILE_OPEN_FAILED when none is installed.
uint32_t RecordSelectionInto(CSketchDoc& doc, CFile& file, Rect_t& selection);
