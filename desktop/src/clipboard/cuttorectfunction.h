// CutToRectFunction: the layer function with which cut takes a rectangle out of every selected
// layer (TellgardImage::CutToRect: strokes split at its edges, pictures keep the bands outside it,
// the pieces go into the undo history).
#pragma once

#include <raziri/applier.h>
#include <raziri/geometry.h>

#include <cstdint>

class CutToRectFunction final : public ImageFunction {
public:
    using Operation = uint32_t (TellgardImage::*)(Rect_t&);

    // rect in drawing units.
    explicit CutToRectFunction(const Rect_t& rect) noexcept : m_operation(&TellgardImage::CutToRect), m_rect(rect) {}

    // The layer's cut of a copy of the rectangle; its result word.
    uint32_t operator()(TellgardImage& layer) override;

private:
    Operation m_operation;
    Rect_t m_rect;
};
