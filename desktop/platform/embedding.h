// The embedding layer: CSketchSrvrItem, the item through which a container that embeds the drawing
// in its own document talks to the program. It reports how large the embedded drawing is (in
// HIMETRIC units, 0.01 mm, from the screen's logical resolution), draws it into the container's
// QPainter as the program's view shows it, draws a thumbnail, and stores the drawing in the
// container's storage as the bytes of a drawing file.
//
// The item works on the document's first view and tells its container when the document's content
// changed; it runs on the main thread.
#pragma once

#include <raziri/geometry.h>

#include <QSize>

#include <functional>

class CFile;
class CSketchDoc;
class CSketchView;
class QPainter;

// The aspects a container asks for.
enum DVASPECT : int {
    DVASPECT_CONTENT = 1,
    DVASPECT_THUMBNAIL = 2,
    DVASPECT_ICON = 4,
    DVASPECT_DOCPRINT = 8,
};

// 0.01 mm per inch.
inline constexpr int kHimetricPerInch = 2540;

// Pixels of a device with dotsPerInch as HIMETRIC units, rounded to the nearest.
QSize PixelsToHimetric(QSize pixels, double dotsPerInch);

class CSketchSrvrItem {
public:
    // The extent shown when the drawing is empty, in drawing units.
    static constexpr Rect_t kEmptyExtent{0, 0, 2560, 1920};
    // The larger side of a thumbnail, in pixels.
    static constexpr int kThumbnailSide = 120;

    // Remembers the size of the extent the drawing has now; the item serves document until it
    // goes, which must be before the document does.
    explicit CSketchSrvrItem(CSketchDoc* document);
    ~CSketchSrvrItem();
    CSketchSrvrItem(const CSketchSrvrItem&) = delete;
    CSketchSrvrItem& operator=(const CSketchSrvrItem&) = delete;

    CSketchDoc* GetDocument() const { return m_document; }

    // The part of the drawing that the item shows, in drawing units: the drawing's bounds (the
    // empty extent for an empty drawing), unless they do not lie inside the size remembered at
    // construction, which then gives the extent (0, 0, width, height).
    void GetExtentRect(Rect_t* out) const;

    // Writes the drawing into file as a drawing file, or replaces the drawing by the one file
    // holds: the document's own serialisation.
    void Serialize(CFile& file, bool storing);

    // The content aspect: the extent's size in HIMETRIC units, after scrolling the first view to
    // the extent's top-left; true. Other aspects, or a document without a view: false.
    bool OnGetExtent(DVASPECT aspect, QSize& size);

    // Draws the extent into painter, scaled to the container's viewport, as the first view shows it
    // from the extent's top-left, without the handheld's frame; false without a view.
    bool OnDraw(QPainter* painter, QSize& size);

    // The content aspect: OnDraw, true; the thumbnail: the drawing's bounds fitted into 120 pixels,
    // true; other aspects: false.
    bool OnDrawEx(QPainter* painter, DVASPECT aspect, QSize& size);

    // The size of the extent when the item was made, in drawing units.
    const SIZE& Size() const { return m_size; }

    // How the container hears that the drawing's content changed (its advise sink); empty: it
    // does not listen.
    void SetChangeHandler(std::function<void()> handler) { m_onChanged = std::move(handler); }
    // The document's content changed: the container is told.
    void NotifyChanged();

private:
    CSketchView* FirstView() const;
    // Scrolls the view to the extent's top-left and gives the extent in the view's screen pixels.
    Rect_t ScrollToExtent(CSketchView& view);
    void DrawThumbnail(QPainter* painter);

    CSketchDoc* m_document;
    SIZE m_size{0, 0};
    std::function<void()> m_onChanged;
};
