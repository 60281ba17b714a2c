// CSketchDoc: the program's one document. It owns the drawing, the current layer, the colour
// thresholds of a monochrome handheld and the last screen image the handheld sent; creating it
// checks the libraries' versions and opens the serial link, destroying it lets the link go.
//
// Threads: the document is made, destroyed and connected on the main thread. The reply sink
// calls ObjectAdded, StoreScreenImage, FitClientWindows, CloseLastObject, SetCurrentLayer,
// GetClientWindowRect and PostSessionEnded on zov's reader thread as well; the drawing guards
// itself, the screen image has a lock of its own and the current layer is atomic.
#pragma once

#include "dialogs/commwarningdlg.h"
#include "dialogs/dialoghosts.h"
#include "document/snapshotdc.h"

#include <raziri/geometry.h>
#include <raziri/target.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class CFile;
class CScreenPicture;
class CSketchApp;
class CSketchObject;
class CSketchSrvrItem;
class CSketchView;
class LayeredImage;
class QObject;
class QWidget;
class SketchDrawingContext;

class CSketchDoc;

// The program's one document, from the start of its first connect until its destruction.
extern CSketchDoc* g_pSketchDoc;

// Where the document reads the libraries' versions (tests put older versions here).
struct LibraryVersions {
    uint32_t (*zov)();
    uint32_t (*raziri)();
    uint32_t (*converter)();
};
LibraryVersions& DocumentLibraryVersions();

// The version every library is expected to have: 1.12.
inline constexpr uint32_t kExpectedLibraryVersion = 0x010C;

class CSketchDoc : public DialogDocument {
public:
    // Obtains a new drawing, checks the versions and connects the link (the result is not used).
    explicit CSketchDoc(CSketchApp& app);
    // Clears the drawing (which tells the handheld: all layers), deregisters the link client.
    ~CSketchDoc() override;
    CSketchDoc(const CSketchDoc&) = delete;
    CSketchDoc& operator=(const CSketchDoc&) = delete;

    // Warns about libraries older than 1.12, then connects; Connect's result.
    bool CheckVersionsAndConnect();
    // Opens the link with the application's serial settings; true when it runs. Waits through the
    // "Waiting For Sync..." dialog while a HotSync runs; a port that cannot be opened puts up the
    // communications warning (Retry, Continue, Exit).
    bool Connect() override;
    bool ConnectWithoutWarning() override;

    // The handheld ended its sending: OnSessionEnded runs on the main thread.
    void PostSessionEnded();
    // Flushes, waits for a HotSync that starts, and reconnects.
    void OnSessionEnded();
    // Asks whether to load the drawing the handheld offers.
    void OnDrawingOffered();

    // A new object is in the drawing: drawn at once on the main thread, later from any other.
    void ObjectAdded(CSketchObject* obj, CSketchView* view);
    void UpdateViews(bool modified, bool invalidate, bool redrawNow);
    // A message box captioned with the application's title.
    void ShowMessage(const QString& text);
    QWidget* GetViewWindow() const;
    void GetClientWindowRect(Rect_t* out) const;
    // Sizes every view's handheld window for the handheld's screen (0, 0, width, height) and
    // places a stored screen image of a monochrome handheld in the background layer.
    void FitClientWindows(Rect_t& screen);
    // Keeps a copy of the handheld's screen image for the next FitClientWindows.
    void StoreScreenImage(uint16_t length, const uint8_t* data);
    // While a session runs, limits ctx to the inside of the handheld's window.
    static void ClipToClientWindows(SketchDrawingContext& ctx);

    bool IsSessionActive() const;
    LayeredImage* GetImage() const { return m_pImage.get(); }
    // Installs other as the drawing and gives back the previous one; ownership goes with each.
    LayeredImage* SwapImage(LayeredImage* other);
    uint8_t GetCurrentLayer() const { return m_currentLayer; }
    void SetCurrentLayer(uint8_t mask) { m_currentLayer = mask; }
    void CloseLastObject();
    void GetBounds(Rect_t* out);
    const ColourMapper& GetColourThresholds() const { return m_colourThresholds; }
    Rect_t& Selection() { return m_selection; }

    // Clearing: everything without undo, or the current layer with undo; the handheld is told
    // which layer is meant.
    void ClearLayers(bool currentLayerOnly);
    void ClearDrawing(bool currentLayerOnly, bool centre) override;
    // The command "Clear the current drawing": the current layer with undo, the handheld's screen
    // too while a session runs, pasted selections given up, the handheld's window fitted again.
    void OnClear();
    // Mails a copy of the drawing (menu Send Email and the handheld's request), in the format of
    // the BinaryPrefs bits or the format dialog (drawingmail.cpp).
    void MailDrawing();

    // Sending and recording (sketchdoc_transfer.cpp).
    // Sends the objects of the masked layers that meet the handheld's window, in one sending of
    // zov, while a session runs; keeps a snapshot of the window's area on the screen.
    void SendToHandheld(uint8_t mask);
    // zov's recording callbacks, on g_pSketchDoc: the header and the whole drawing; or the header,
    // the current layer and what that layer holds in the selection (strokes as their pieces inside
    // it), relative to its bounds.
    // RecordDocument throws when an object cannot be recorded, so that the save fails.
    static void RecordDocument();
    static void RecordSelection();
    // Records the current layer's objects in selection into file (the clipboard's format).
    uint32_t CopySelection(CFile& file, const Rect_t& selection);
    // The walks of the two recordings; the walk's result word.
    uint32_t RecordAllObjects(float scale);
    uint32_t RecordSelectedObjects(float scale);
    // The snapshot of the last send; null before the first.
    CSnapshotDC* GetSnapshot() const { return m_pSnapshot.get(); }

    // Files (sketchdoc_files.cpp; OnNewDocument and LoadDrawing in sketchdoc.cpp).
    // A new, empty drawing.
    bool OnNewDocument();
    // The open of path, a regular file: an .ldf file (or a name without extension) is replayed
    // into a fresh drawing, a picture file imported; only a file that opens replaces the drawing,
    // its path and its modified flag, so a failed open leaves the document as it was. A handheld
    // whose screen is known then gets the new drawing; the file's warnings come last.
    bool OnOpenDocument(const QString& path);
    // Replays a drawing file into the drawing as the handheld's messages (the recorded layer
    // becomes the current layer); the replay's LDFLOAD_* word, which says what the file's faults
    // are. The open tells the user of them once it has settled which drawing it keeps.
    uint32_t LoadDrawing(CFile* file);
    // Replaces the drawing by the picture in file; false when it is none.
    bool ImportPicture(CFile& file, const QString& path, const QString& extension);
    // Saves to path; an empty path asks for one (Save As). replace makes the saved file the
    // document's file. False when nothing was saved.
    bool DoSave(const QString& path, bool replace);
    // Writes the drawing at path: a drawing file for .ldf, else a picture; false (after telling
    // the user) when it failed, which leaves the old file as it was.
    bool OnSaveDocument(const QString& path);
    // Writes the drawing at path as OnSaveDocument does, without telling the user: false, and why
    // in reason, when it failed.
    bool WriteDocument(const QString& path, QString* reason);
    // The drawing as the bytes of a drawing file, into or from file (an embedding's storage).
    void Serialize(CFile& file, bool storing);

    bool IsModified() const override { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }
    const QString& GetPathName() const { return m_pathName; }
    // The document's name as its window shows it: its file's name, "Untitled" without a file.
    QString GetTitle() const;
    void SetPathName(const QString& path) { m_pathName = path; }

    // The views that show the document, first view first (not owned).
    void AddView(CSketchView* view);
    void RemoveView(CSketchView* view);
    const std::vector<CSketchView*>& Views() const { return m_views; }

    // The embedding items that serve the drawing to containers (not owned; an item registers
    // itself for its life, which ends before the document's).
    void AddServerItem(CSketchSrvrItem* item);
    void RemoveServerItem(CSketchSrvrItem* item);
    // Tells every item's container that the content changed.
    void NotifyChanged();

private:
    // Waits through the "Waiting For Sync..." dialog while a HotSync runs; false when the user
    // gave up waiting and the sync still holds the port.
    bool WaitForSync();
    void ReportConfigurationFailure();
    // The stored screen image, taken out of the document, as the picture maker for screen.
    std::optional<CScreenPicture> TakeScreenPicture(const Rect_t& screen);
    // Adds the picture of the screen image over view's handheld window to the background;
    // windowBefore is where the window's top-left was before it was fitted.
    void AddScreenPicture(const CScreenPicture& screenPicture, CSketchView& view, Point_t windowBefore);

    CSketchApp& m_app;
    std::unique_ptr<LayeredImage> m_pImage;
    CCommWarningDlg m_commWarningDlg;
    bool m_warnOnOpenFailure = true;  // false during ConnectWithoutWarning
    std::mutex m_screenImageLock;     // m_pScreenImage is written on the reader thread, used on either
    std::unique_ptr<uint8_t[]> m_pScreenImage;
    uint32_t m_nScreenImageLength = 0;
    Rect_t m_selection;
    ColourMapper m_colourThresholds;
    std::unique_ptr<CSnapshotDC> m_pSnapshot;
    std::atomic<uint8_t> m_currentLayer;
    std::thread::id m_creatorThreadId;
    // Lives on the main thread: calls from other threads are queued on it, and dropped with it.
    std::unique_ptr<QObject> m_mainThread;

    std::vector<CSketchView*> m_views;
    std::vector<CSketchSrvrItem*> m_serverItems;
    QString m_pathName;
    std::atomic<bool> m_modified{false};  // set from the reader thread as well
};
