// What the dialogs need of the document and of the application: the operations they call, and
// nothing else. The document and the application object implement them.
#pragma once

#include <cstdint>

struct SketchSettings;

// The document, as the dialogs use it.
class DialogDocument {
public:
    virtual ~DialogDocument() = default;
    // Builds the serial settings from the application's settings and opens the link; true when
    // the link runs. May put up the communications warning.
    virtual bool Connect() = 0;
    // Connect without the communications warning: a port that cannot be opened is only reported
    // on standard error. For reopening a port the user did not just choose.
    virtual bool ConnectWithoutWarning() = 0;
    // Whether the drawing changed since it was last saved.
    virtual bool IsModified() const = 0;
    // Empties the drawing (or its current layer) without undo and refreshes the views.
    virtual void ClearDrawing(bool currentLayerOnly, bool centre) = 0;
};

// The application object, as the Preferences dialog uses it.
class DialogApplication {
public:
    virtual ~DialogApplication() = default;
    // The settings the application holds (BinaryPrefs and the port change here).
    virtual SketchSettings& Settings() = 0;
    // Fills the port name by the port choice of the settings.
    virtual void ChoosePort() = 0;
    // The document whose link a port change reopens; null when there is none.
    virtual DialogDocument* GetActiveDocument() = 0;
    // Whether the link's device hung up and has not been reopened: OK reopens it even on the same port.
    virtual bool IsLinkLost() const = 0;
    // Whether the program runs as the link end of an outside annotation library, and the handing
    // of changed preference bits to it.
    virtual bool IsAnnotateMode() const = 0;
    virtual void SetAnnotatePrefs(uint32_t binaryPrefs) = 0;
};
