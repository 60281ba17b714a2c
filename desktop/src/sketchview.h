// The view of the drawing: the mapping between the view's screen pixels and drawing units, and the
// handheld's window on the desktop (the part of the drawing that the handheld's screen shows).
#pragma once

#include <raziri/geometry.h>
#include <raziri/mapping.h>

#include <QAbstractScrollArea>

class CSketchDoc;

// Selects a mapper and a direction for the view's transform helpers.
enum VIEWMAP : int {
    VIEWMAP_HANDHELD_TO_DRAWING = 0,
    VIEWMAP_HANDHELD = 1,
    VIEWMAP_SCREEN_TO_DRAWING = 4,
    VIEWMAP_DRAWING_TO_SCREEN = 5,
};

class CSketchView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CSketchView(CSketchDoc* document, QWidget* parent = nullptr);
    // Leaves its document's view list.
    ~CSketchView() override;

    CSketchDoc* GetDocument() const { return m_document; }

    // The mapper a selector names; null for an unknown selector.
    MapperBase* GetMapper(int kind);
    void TransformPoint(Point_t& p, int kind) const;
    // Each coordinate as a 16-bit value through the selected mapper's scale; no offset.
    void ScaleCoords(Point_t& p, int kind) const;
    // Both corners by TransformPoint, not normalised.
    void TransformRect(Rect_t& r, int kind) const;

    // The client area in screen pixels: (0, 0, width, height).
    Rect_t GetClientRect() const;

    // The handheld's window in drawing units, its size, and its scale (drawing units per handheld pixel).
    void GetClientCoords(Rect_t* out) const;
    void GetClientSize(Rect_t* out) const;
    float GetClientScale() const { return m_clientWindow.GetScale(); }
    void SetClientScale(float scale) { m_clientWindow.SetScale(scale); }
    // The window becomes w x h drawing units, centred in the client area.
    void SizeClientWindow(int w, int h);
    // The window's rectangle centred in the client area, in drawing units.
    void CentreClientRect(Rect_t* out) const;

    VirtualDisplay m_clientWindow{4.0f};
    MapperBase m_viewMapper{4.0f};

private:
    CSketchDoc* m_document;
};
