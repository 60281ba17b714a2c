// Fuzz target: rectangle set operations, mapper transforms, pen widths and stroke bounds with any
// coordinates and any scale (NaN, infinities, zero). Checks that the arithmetic stays defined and
// the results keep their invariants.
// links: raziri
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "raziri/drawing_context.h"
#include "raziri/mapping.h"
#include "raziri/sketch_object.h"

namespace {

// A trap ends the process, which the fuzzer reports as a crash with the input that caused it.
// Unlike assert, it stays active when NDEBUG is defined.
void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// The edges are not put in order, so left may exceed right and top may exceed bottom; the
// operations under test have to cope with such rectangles. Once the input is used up, each edge is
// the lowest int32_t.
Rect_t TakeRect(FuzzedDataProvider& in)
{
    return Rect_t(in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(),
                  in.ConsumeIntegral<int32_t>());
}

// Compares edges only and counts shared edges as inside, so a rectangle contains itself.
bool Contains(const Rect_t& outer, const Rect_t& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Copying raw bits reaches each float there is, including NaN (0x7FC00000, for example),
// infinities and negative zero. memcpy does this without breaking the aliasing rules.
float TakeFloat(FuzzedDataProvider& in)
{
    const uint32_t bits = in.ConsumeIntegral<uint32_t>();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void SetOperations(FuzzedDataProvider& in)
{
    const Rect_t a = TakeRect(in);
    const Rect_t b = TakeRect(in);
    Rect_t r;
    // Success must mean a result with positive area inside both operands; failure must leave the
    // null rectangle, not an old or partial one.
    if (r.IntersectRect(&a, &b))
        Check(Contains(a, r) && Contains(b, r) && r.right > r.left && r.bottom > r.top);
    else
        Check(r.IsRectNull());
    if (r.UnionRect(&a, &b)) {
        // Only an operand with positive area has to lie within the union. One such as (50, 50, 50,
        // 60) has no width and may be left out.
        if (a.right > a.left && a.bottom > a.top)
            Check(Contains(r, a));
        if (b.right > b.left && b.bottom > b.top)
            Check(Contains(r, b));
    }
    // Only containment in `a` is checked, as a rectangle cannot always show exactly what is left
    // after `b` is taken away.
    if (r.SubtractRect(&a, &b))
        Check(Contains(a, r));
    r = a;
    r.NormalizeRect();
    Check(r.left <= r.right && r.top <= r.bottom);
    (void)a.CenterPoint();
    (void)a.Width();
    // Nothing is compared after these calls; they are made for their arithmetic at extreme values.
    // A width from -2147483648 to 2147483647, for instance, does not fit in an int.
    r.InflateRect(in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>());
    r.OffsetRect(Point_t(in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>()));
}

void Transforms(FuzzedDataProvider& in)
{
    MapperBase mapper(Point_t(in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>()), TakeFloat(in));
    mapper.SetSize(in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegral<uint16_t>(),
                   static_cast<MapperBase::Transformation>(in.ConsumeIntegralInRange<int>(0, 3)));
    Rect_t r = TakeRect(in);
    // There and back is not compared with the start, since a scale of zero or NaN leaves nothing
    // to recover.
    mapper.TransformRect(r, MapperBase::TRANSFORM_TO_DEVICE);
    mapper.TransformRect(r, MapperBase::TRANSFORM_TO_DRAWING);
    (void)mapper.ScaleCoord(in.ConsumeIntegral<int16_t>(), MapperBase::TRANSFORM_TO_DEVICE);
    (void)mapper.ScaleCoord(in.ConsumeIntegral<int16_t>(), MapperBase::TRANSFORM_TO_DRAWING);
    mapper.GetCoords(&r);

    const unsigned pen = ScaledPenWidth(in.ConsumeIntegral<int>(), TakeFloat(in));
    // The range must hold for negative widths and NaN scales too. The value is unsigned, so a
    // negative result that wrapped round would fail the upper limit.
    Check(pen >= 1 && pen <= 255);
}

void Strokes(FuzzedDataProvider& in)
{
    const Rect_t clip = TakeRect(in);
    const MapperBase mapper(Point_t(in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>()), TakeFloat(in));
    // The context has no painter, so drawing must cope with a null one. It is given the addresses
    // of `mapper` and `clip`, which are declared first and so outlive it.
    SketchDrawingContext ctx(nullptr, &mapper, &clip);
    ctx.GetTarget().SetInterfaceParams(in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint32_t>(), in.ConsumeBool());
    std::vector<std::unique_ptr<CLinkedPoint>> stroke;
    const int count = in.ConsumeIntegralInRange(1, 16);
    // Stops when the input runs out, so that a short input does not fill up the stroke with points
    // at the lowest coordinates.
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        // Each point is created with a plain pointer to the one before. That pointer stays valid
        // when the vector grows, because only the unique_ptrs move, not the points.
        std::unique_ptr<CLinkedPoint> v(
            CreateSketchPoint(in.ConsumeIntegral<uint8_t>(), stroke.empty() ? nullptr : stroke.back().get()));
        v->SetPosition(Point_t(in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>()));
        Rect_t bounds;
        v->GetBoundingRect(&bounds);
        Check(bounds.left <= bounds.right && bounds.top <= bounds.bottom);
        stroke.push_back(std::move(v));
    }
    // Sending and drawing wait until the stroke is complete, and each point's predecessor is still
    // alive at that time.
    for (auto& v : stroke) {
        (void)v->Send(ctx);
        (void)v->Draw(ctx);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // FuzzedDataProvider takes this number from the end of the input, so changing the last byte
    // can switch the group while the bytes at the front stay the same. Empty input gives 0, the
    // set operations.
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
        SetOperations(in);
        break;
    case 1:
        Transforms(in);
        break;
    default:
        Strokes(in);
        break;
    }
    return 0;
}
