// The "Clear the current drawing" command (Edit > Clear Screen, the toolbar's clear button): the
// document's current layer is cleared with undo, the handheld's screen too while a session runs,
// pasted selections are given up and the handheld's window is fitted to its screen again.
#pragma once

class CSketchDoc;

// Main thread only.
void OnClear(CSketchDoc& doc);
