// Shared set-up of the drawing-model benchmarks: a drawing of stroke points added the way the link
// client adds them, 100 points per stroke, one stroke per cell of a 100 x 100 grid over the
// 12800 x 9600 drawing space.
#pragma once

#include <memory>

#include "raziri/layered_image.h"
#include "raziri/sketch_object.h"

namespace model_bench {

inline constexpr int kPointsPerStroke = 100;
inline constexpr int kMillion = 1'000'000;

// The i-th point: a zigzag of 10 x 10 points in its stroke's cell.
inline Point_t PointFor(int i)
{
    const int stroke = i / kPointsPerStroke;
    const int k = i % kPointsPerStroke;
    const int cellX = (stroke % 100) * 128;
    const int cellY = ((stroke / 100) % 100) * 96;
    const int row = k / 10;
    const int column = row % 2 == 0 ? k % 10 : 9 - k % 10;
    return Point_t(cellX + 4 + column * 12, cellY + 4 + row * 9);
}

// Adds the points [0, count) of the given pen width to the drawing; marker is the predecessor of
// every continuing point.
inline void AddPoints(LayeredImage& drawing, CSketchObject* marker, int count, unsigned char width = 1)
{
    for (int i = 0; i < count; ++i) {
        CLinkedPoint* p = CreateSketchPoint(width, i % kPointsPerStroke == 0 ? nullptr : marker);
        p->SetPosition(PointFor(i));
        p->SetGroup(OBJGROUP_POINT);
        p->SetColor(0);
        drawing.AddAtTail(p);
    }
    drawing.CloseLastObject();
}

inline std::unique_ptr<LayeredImage> MillionPointDrawing()
{
    auto drawing = std::make_unique<LayeredImage>();
    std::unique_ptr<CLinkedPoint> marker(CreateSketchPoint(0, nullptr));
    AddPoints(*drawing, marker.get(), kMillion);
    return drawing;
}

}  // namespace model_bench
