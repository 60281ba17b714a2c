// CSketchView: the program's view of the drawing. It maps between the view's screen pixels and
// drawing units (m_viewMapper, whose offset is the scroll position), holds the handheld's window on
// the desktop (m_clientWindow: the part of the drawing that the handheld's screen shows), scrolls
// by its own rules over the fixed 12800 x 9600 drawing space, paints, and carries the undo, redo
// and layer commands.
//
// Painting: the drawing is rendered into a back buffer that changes only when the drawing or the
// view changes; a paint copies from it and draws the outlines (the handheld's red frame) on top.
// A new object is drawn into the buffer and only its rectangle is refreshed; a scroll moves the
// buffer's pixels and renders only what comes into view. A refresh asked for from outside
// (invalidating the viewport) renders its area again. A paint renders band after band of what is
// stale for a time budget at most and leaves the rest to paints at the loop's next turns, so that
// a large drawing never holds the main loop long.
//
// Main thread only.
#pragma once

#include "frames/commands.h"
#include "view/selectionband.h"

#include <raziri/dib.h>
#include <raziri/geometry.h>
#include <raziri/layered_image.h>
#include <raziri/mapping.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QRegion>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <vector>

class CSketchDoc;
class CSketchObject;
class QPainter;
class QByteArray;
class QPrinter;

// Selects a mapper and a direction for the view's transform helpers.
enum VIEWMAP : int {
    VIEWMAP_HANDHELD_TO_DRAWING = 0,
    VIEWMAP_HANDHELD = 1,
    VIEWMAP_SCREEN_TO_DRAWING = 4,
    VIEWMAP_DRAWING_TO_SCREEN = 5,
};

// The scroll codes of the view's scroll handlers.
enum ScrollCode : int {
    SB_LINELEFT = 0,
    SB_LINEUP = 0,
    SB_LINERIGHT = 1,
    SB_LINEDOWN = 1,
    SB_PAGELEFT = 2,
    SB_PAGEUP = 2,
    SB_PAGERIGHT = 3,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_LEFT = 6,
    SB_TOP = 6,
    SB_RIGHT = 7,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};

// The drawing space of the view, in drawing units, and the screen's scale.
inline constexpr int kDrawingWidth = 12800;
inline constexpr int kDrawingHeight = 9600;
inline constexpr float kScreenScale = 4.0f;
// The margin of the client area that pages and the handheld window's scroll-following keep.
inline constexpr int kPageMargin = 15;

class CSketchView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CSketchView(CSketchDoc* document, QWidget* parent = nullptr);
    ~CSketchView() override;

    CSketchDoc* GetDocument() const { return m_document; }

    // ---- mapping
    // The mapper a selector names; null for an unknown selector.
    MapperBase* GetMapper(int kind);
    void TransformPoint(Point_t& p, int kind) const;
    // Each coordinate as a 16-bit value through the selected mapper's scale; no offset.
    void ScaleCoords(Point_t& p, int kind) const;
    // Both corners by TransformPoint, not normalised.
    void TransformRect(Rect_t& r, int kind) const;
    // The client area in screen pixels: (0, 0, width, height).
    Rect_t GetClientRect() const;

    // ---- painting
    // Paints the drawing for dc's clip (or its whole device), then the handheld's frame unless
    // noClientOutline, no session runs or dc prints. For painters other than the view's own.
    virtual void Paint(QPainter* dc, bool noClientOutline);
    // The back buffer, rendered up to date. A new object of the drawing is drawn into it by
    // CSketchApp::DrawNewObject.
    const QImage& BackBuffer();
    // Parts of the view wait for a later paint to be rendered.
    bool IsRenderPending() const { return !m_stale.isEmpty(); }
    // The whole client area is rendered again and refreshed.
    void InvalidateView();

    // ---- scrolling
    void GetViewOffset(Point_t* out) const;
    // The scroll position becomes p (cut to 16 bits); the views are invalidated from the loop.
    void SetViewOffset(Point_t p);
    void SetViewScale(float scale);
    void UpdateScrollBars(float scale, bool horz, bool vert);
    // The drawing-unit position of a line or page step (direction 0 left, 1 right, 2 up, 3 down).
    short StepScrollPosition(int direction, bool page);
    // Scrolls to (x, y); during a session the handheld's window follows into the visible area,
    // and the drawing is sent now or, without sendNow, at the end of the scroll.
    void ScrollTo(short x, short y, bool sendNow);
    // The scroll handlers: a scroll code and, for the thumb codes, its screen-pixel position.
    void OnHScroll(int code, int thumbPosition);
    void OnVScroll(int code, int thumbPosition);
    // The client area's width (height) less the margin, at least 1.
    int GetPageWidth() const;
    int GetPageHeight() const;

    // ---- the handheld's window
    void GetClientCoords(Rect_t* out) const;
    void GetClientSize(Rect_t* out) const;
    float GetClientScale() const { return m_clientWindow.GetScale(); }
    void SetClientScale(float scale) { m_clientWindow.SetScale(scale); }
    // Moves the window's top-left corner to (x, y), scrolling (or clamping) so that it stays in
    // view; true when it moved.
    bool MoveClientWindow(short x, short y, bool scroll, bool retry);
    // The window becomes w x h drawing units, centred in the client area.
    void SizeClientWindow(int w, int h);
    // The window becomes size (drawing units), centred, at the scale that spreads a handheld
    // screen handheldWidth pixels wide over it.
    void ZoomClientWindow(Point_t size, int handheldWidth);
    // The window's top-left corner goes to offset (drawing units) as it stands: no scrolling, and
    // its frame is not marked for a full redraw.
    void SetClientOffset(Point_t offset) { m_clientWindow.SetOffset(offset, MapperBase::TRANSFORM_NONE); }
    // The window's rectangle centred in the client area, in drawing units.
    void CentreClientRect(Rect_t* out) const;
    // Resizes the window by the ratio of the new to the old scale, then sets the scale.
    void RescaleClientWindow(float scale);
    // The view's scale, scroll position and window after the drawing was cleared or replaced.
    void ResetView(bool centre, bool oneToOne);
    // Brings the red frame on the screen up to date.
    void RedrawClientOutline();
    // Gives up a pasted selection that floats over the drawing.
    void DropFloatingSelection();

    // ---- the mouse: the handheld's window, the floating selection and the selection band
    // The window's top-left goes to the screen point mouse less the grab offset.
    void DragClientWindow(Point_t& mouse);
    // One step of a corner drag of the window towards the screen point mouse.
    void ResizeClientWindow(Point_t& mouse);
    // Hit test of the mouse against the window's corner zones and inside, or against the floating
    // selection: arms a resize or a move and sets the cursor.
    void UpdateCursor(int x, int y);
    bool HasSelection() const { return m_selection.IsActive(); }
    // A pasted picture or drawing floats over the view as an outline at screenRect (client-area
    // pixels) until it is dragged into place or dropped; the view owns it. One floating before
    // is dropped first.
    void FloatSelection(const Rect_t& screenRect, DIBPtr picture, std::unique_ptr<LayeredImage> drawing);
    bool IsFloating() const { return m_floating; }
    const Rect_t& FloatRect() const { return m_floatRect; }
    const SelectionBand& Selection() const { return m_selection; }
    // The mouse handlers, points in screen pixels of the client area.
    void OnMouseMove(unsigned flags, Point_t point);
    void OnLButtonDown(unsigned flags, Point_t point);
    void OnLButtonUp(unsigned flags, Point_t point);
    void OnRButtonDown(unsigned flags, Point_t point);
    // The view lost the mouse (its window blocked by a modal one, deactivated, the focus gone) or
    // the button was let go unheard: no release comes. A band is cancelled; a drag of the
    // handheld's window or of a corner ends where it is, with its one send; a dragged floating
    // selection stays floating.
    void OnMouseLost();

    // ---- the clipboard
    // Copy puts the current layer's objects that meet the band on the clipboard, as a drawing
    // recording and as a bitmap, and clears the band; cut copies and then cuts the band's area
    // out of the current layer; paste makes a floating selection of the richest format offered.
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    // Puts the floating selection into the drawing where its outline lies, in the current layer;
    // the left-button-up handler calls it when a drag of the selection ends, then forgets it.
    void PlaceFloatingSelection();
    // The clipboard's recording of the current layer's objects that meet area (drawing units);
    // none when it cannot be made.
    std::optional<std::vector<uint8_t>> RecordSelectionData(Rect_t& area);
    // Replays a recording into a new drawing, the floating selection's content, and gives its
    // rectangle at the view's top-left; null, with a message, when the recording is no drawing.
    std::unique_ptr<LayeredImage> PasteDrawingData(const QByteArray& recording, Rect_t* floatRect);

    // ---- printing and help
    // The print dialog (no page range), then the drawing on one page of the chosen printer.
    void OnFilePrint();
    // The drawing on one page of the application's printer, without a dialog.
    void OnFilePrintDirect();
    // Drops the floating selection and shows the print preview, holding the drawing's lock
    // until the preview has closed.
    void OnFilePrintPreview();
    // The drawing on one page of printer, through Paint with the printing mapping in place of
    // the screen's; false when nothing could be printed.
    bool PrintDrawing(QPrinter& printer);
    // Opens the installed read-me, or the program's own help file.
    void OnHelpContents();

    // ---- commands and messages
    // The handheld's session was reset: a drag of its window ends, the view is invalidated.
    void OnSessionReset();
    void OnViewNotify(short value);
    void OnEditUndo();
    void OnEditRedo();
    void OnLayerForeground();
    void OnLayerBackground();
    void OnLayerAll();
    // The view's commands, for the frame's command routing.
    const CommandTable& Commands() const { return m_commands; }

    // The handheld's window: drawing units per handheld pixel, offset and size in drawing units.
    VirtualDisplay m_clientWindow{4.0f};
    // Screen pixels to drawing units; its offset is the scroll position.
    MapperBase m_viewMapper{4.0f};

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Scrolling is the view's own business: the scroll bars only report the user's actions.
    void scrollContentsBy(int dx, int dy) override;

private:
    // Draws new objects into the back buffer.
    friend class CSketchApp;

    // Whether region covers the whole rectangle (QRegion::contains only tells an overlap).
    static bool Covers(const QRegion& region, const QRect& rect);
    static QRect ToQRect(const Rect_t& r);

    void OnScrollAction(Qt::Orientation orientation, int action);
    void OnSliderReleased(Qt::Orientation orientation);
    void Scroll(Qt::Orientation orientation, int code, int thumbPosition);
    void UndoOrRedo(bool undo);
    void SetLayer(uint8_t layer);
    void BuildCommands();
    void BuildPrintCommands();
    void BuildClipboardCommands();
    // The band's content on the clipboard; false when nothing could be put there.
    bool CopySelectionToClipboard();
    // Drops a floating selection, copies the band and clears it; false (the band stays) when the
    // copy failed or there is no band.
    bool CopyAndClearBand();
    void SendToHandheld(unsigned layerMask);
    bool SessionActive() const;

    // The buffer follows the view's size and mapper: with moveScreen, a scroll by whole pixels
    // moves the pixels of the buffer and of the screen; anything else is rendered anew.
    void FollowView(bool moveScreen);
    void ShiftBuffer(int dx, int dy);
    // Renders what is stale: all of it, or with bounded, band after band until the time budget
    // is spent; what is left stays stale.
    void RenderStale(bool bounded = false);
    // Renders the drawing into painter for the area of the device pixels given.
    void RenderDrawing(QPainter& painter, const QRect& area);
    // Asks for a repaint of area whose pixels the buffer holds already.
    void Refresh(const QRegion& area);
    // The pixels of the handheld's red frame as it is now.
    QRegion ClientFrameRegion() const;
    // The floating selection's content (the pasted picture, or the pasted drawing's objects) in
    // its rectangle on the screen, over the drawing.
    void PaintFloatingSelection(QPainter& painter);
    // The band's focus rectangle and the floating selection's outline, over the drawing.
    void PaintSelectionOutlines(QPainter& painter);
    // The pixels of the band's focus rectangle, and of the floating selection with its outline,
    // as they are now.
    QRegion BandRegion() const;
    QRegion FloatingRegion() const;
    // A band drag has ended: its rectangle goes to drawing units and shows.
    void OnBandTracked();
    // Ends a drag of the window, a corner or the floating selection: at the point where the button
    // was released, or where the drag stands when there was no release.
    void FinishMouseDrag(const Point_t* releasedAt);

    CSketchDoc* m_document;
    CommandTable m_commands;

    bool m_dragging = false;
    bool m_scrollBarsSet = false;
    bool m_sendPending = false;
    bool m_floating = false;
    bool m_draggingSelection = false;  // the current drag moves the floating selection
    bool m_cornerArmed = false;        // the cursor rests on a corner zone of the handheld's window
    bool m_resizing = false;           // a corner drag of the handheld's window runs
    bool m_moveArmed = false;          // the cursor rests inside the window or the floating selection
    // The handheld's window in screen pixels during a corner drag, the coordinates of it that
    // follow the mouse, and the grabbed corner's edge mask.
    Rect_t m_resizeRect;
    int32_t* m_cornerX = &m_resizeRect.left;
    int32_t* m_cornerY = &m_resizeRect.top;
    uint8_t m_resizeEdges = 0;
    SelectionBand m_selection;
    Point_t m_grabOffset;                         // mouse position less the grabbed point when a drag starts
    Rect_t m_floatRect;                           // the floating selection, screen pixels
    DIBPtr m_pastedDib;                           // the floating selection's picture, when pasted from a bitmap
    std::unique_ptr<LayeredImage> m_pastedImage;  // its drawing, when pasted from the drawing format

    QImage m_buffer;
    QRegion m_stale;         // parts of the buffer to render again
    QRegion m_fresh;         // asked-for repaints that the buffer's pixels already answer
    Point_t m_bufferOffset;  // the mapper the buffer was rendered with
    float m_bufferScale = 0;
    QRegion m_paintedFrame;     // where the red frame was painted last
    QRegion m_paintedOutlines;  // where the band and the floating outline were painted last
    QTimer m_renderLater;       // goes on with a spread paint at the loop's next turn

    // The screen's scale and offset of m_viewMapper, kept while a print uses it.
    float m_printScale = 0.0f;
    Point_t m_printOffset;
};
