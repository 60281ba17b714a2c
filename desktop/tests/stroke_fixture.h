// Strokes put straight into a drawing, as the link client hands them over: one stroke of points
// that continue each other, then closed.
#pragma once

#include <raziri/geometry.h>
#include <raziri/layered_image.h>
#include <raziri/sketch_object.h>

#include <vector>

inline void AddStroke(LayeredImage& image, const std::vector<Point_t>& points, unsigned char width, COLORREF colour)
{
    CSketchObject* prev = nullptr;
    for (Point_t p : points) {
        CLinkedPoint* point = CreateSketchPoint(width, prev);
        point->SetPosition(p);
        point->SetGroup(OBJGROUP_POINT);
        point->SetColor(colour);
        image.AddAtTail(point);
        prev = point;
    }
    image.CloseLastObject();
}
