// Appliers, predicates and function objects: the walks over layers and drawings.
#include "raziri/applier.h"

#include <mutex>

#include "raziri/layer.h"
#include "raziri/parsed_object.h"
#include "stroke_send.h"

namespace {

// Results that say "this layer had nothing to do": a layer walk goes on past them.
bool IsNothingToDo(uint32_t r) noexcept
{
    // Only the code part of a result is compared, so whatever else the 32-bit value carries cannot
    // hide a match.
    const uint8_t code = ResultCode(r);
    return code == ResultCode(IMGRES_NOTHING_DONE) || code == ResultCode(IMGRES_NOTHING_TO_UNDO) ||
           code == ResultCode(IMGRES_NOTHING_TO_REDO);
}

}  // namespace

// ---- predicates ----

bool AlwaysApplyPredicate::operator()(CSketchObject&)
{
    return true;
}

bool ApplyWithinPredicate::operator()(CSketchObject& object)
{
    // Discarded objects are refused before the geometry is looked at, so one that lies wholly
    // inside the area still fails.
    if (object.GetGroup() == OBJGROUP_DISCARD)
        return false;
    Rect_t b;
    object.GetBoundingRect(&b);
    if (intersect) {
        Rect_t common;
        return common.IntersectRect(&b, &area);
    }
    // Two opposite corners are enough, because both rectangles have sides parallel to the axes.
    return area.PtInRect(b.TopLeft()) && area.PtInRect(b.BottomRight());
}

bool ApplyIfLayer::operator()(TellgardImage& layer)
{
    // A bit test, not a comparison: mask 6 accepts layers 2 and 4 but not layer 1, and a layer
    // with ID 0 matches no mask.
    return (layer.GetImageID() & mask) != 0;
}

// ---- function objects ----

uint32_t ApplyFunction::Initialise(Applier&)
{
    return 0;
}

uint32_t ApplyFunction::Terminate(Applier&)
{
    return 0;
}

uint32_t RectAccumulator::operator()(CSketchObject& object)
{
    Rect_t b;
    object.GetBoundingRect(&b);
    result.UnionRect(&result, &b);
    return 0;
}

uint32_t IntersectionAccumulator::operator()(CSketchObject& object)
{
    Rect_t part;
    object.GetIntersectRect(&part, &clip);
    if (part.IsRectNull())
        return 0;
    // A null result means that no object has reached into the clip yet, so the first part is taken
    // over as it is.
    if (result.IsRectNull())
        result = part;
    else
        result.UnionRect(&result, &part);
    return 0;
}

ObjectShifter::ObjectShifter(LayeredImage* target, MapperBase* mapper, unsigned char layerMask) noexcept
    : target(target), mapper(mapper), layerMask(layerMask)
{
    // With a layer mask of 0 the shifter starts at the end of the target's layers, so Terminate
    // splices nothing and returns 1.
    if (target)
        targetLayer = layerMask != 0 ? target->GetFirst() : target->GetEnd();
}

uint32_t ObjectShifter::operator()(CSketchObject& object)
{
    Point_t p = object.GetPosition();
    if (mapper)
        mapper->TransformPoint(p, MapperBase::TRANSFORM_TO_DRAWING);
    object.SetPosition(p);
    return 0;
}

uint32_t ObjectShifter::Terminate(Applier& applier)
{
    // Runs after the walk over one source layer, when its objects have been moved and no iterator
    // of the walk is needed any more. Each call uses up one target layer: with three source layers
    // and two target layers the first two are spliced and the third call returns 1.
    TellgardImage* const source = applier.GetSourceImage();
    if (!source || !target || targetLayer == target->GetEnd())
        return 1;
    // The walk holds the pasted drawing's lock; the splice changes the target drawing too.
    std::lock_guard guard(*target);
    (*targetLayer)->SpliceImages(source);
    ++targetLayer;
    return 0;
}

uint32_t ObjectMemberApplier::operator()(CSketchObject& object)
{
    return (object.*operation)(context);
}

DrawApplier::DrawApplier(SketchDrawingContext& context) noexcept : ObjectMemberApplier(context, &CSketchObject::Draw)
{
}

uint32_t DrawApplier::Initialise(Applier&)
{
    // Inside a batch the context gathers segments of the same pen and colour and paints them as
    // one run; outside it every segment is flushed by itself.
    context.BeginBatch();
    return 0;
}

uint32_t DrawApplier::Terminate(Applier&)
{
    context.EndBatch();
    return 0;
}

SendApplier::SendApplier(SketchDrawingContext& context) noexcept : ObjectMemberApplier(context, &CSketchObject::Send)
{
}

uint32_t SendInsideApplier::Initialise(Applier& applier)
{
    TellgardImage* layer = applier.GetSourceImage();
    // Fetched anew for each layer, since the call operator recognises the open stroke by the
    // address of its first point.
    m_openStroke = layer ? layer->GetOpenStroke() : nullptr;
    return 0;
}

uint32_t SendInsideApplier::operator()(CSketchObject& object)
{
    // Strokes have to be caught before the last line, which sends an object whole without going
    // through SendStrokeInsideClip.
    if (auto* stroke = dynamic_cast<ParsedStroke*>(&object))
        return SendStrokeInsideClip(stroke->GetFirstVertex(), m_context);
    // The open stroke's points come one by one: the first one stands for them all.
    if (!dynamic_cast<ParsedObject*>(&object))
        return &object == m_openStroke ? SendStrokeInsideClip(&object, m_context) : 0;
    return object.Send(m_context);
}

uint32_t ImageFunction::Initialise(LayerApplier&)
{
    return 0;
}

uint32_t ImageFunction::Terminate(LayerApplier&)
{
    return 0;
}

uint32_t LayerMemberFunction::operator()(TellgardImage& layer)
{
    return (layer.*operation)();
}

// ---- appliers ----

Applier::Applier(TellgardImage& layer, ApplyPredicate& predicate, ApplyFunction& function)
    : image(&layer), predicate(&predicate), function(&function)
{
    // The whole walk runs in this constructor, so a temporary Applier is enough to visit a layer
    // and read the result.
    const auto first = layer.GetFirst();
    const auto end = layer.GetEnd();
    result = function.Initialise(*this);
    if (ResultCode(result) == 0 && first != layer.GetParsedEnd()) {
        for (auto it = first; it != end; ++it) {
            if (!predicate(**it))
                continue;
            // The first nonzero code ends the loop and becomes the result: if the second of three
            // objects fails, the third is not visited.
            const uint32_t r = function(**it);
            if (ResultCode(r) != 0) {
                result = r;
                break;
            }
        }
    }
    // Open strokes are drawn, sent and measured like finished ones; they cannot fail the walk.
    layer.ApplyToPartials(function);
    // Terminate runs only if Initialise and the objects visited by the loop reported code 0; its
    // own result then replaces theirs, which is how ObjectShifter reports that no target layer was
    // left.
    if (ResultCode(result) == 0)
        result = function.Terminate(*this);
}

LayeredApplier::LayeredApplier(LayeredImage& drawing, ApplyPredicate& predicate, ApplyFunction& function)
{
    // A local predicate will do: Walk uses it only during the call and keeps no pointer to it,
    // unlike the object predicate and the function.
    ApplyIfLayer all(LAYER_ALL);
    Walk(drawing, predicate, function, all);
}

LayeredApplier::LayeredApplier(LayeredImage& drawing, ApplyPredicate& predicate, ApplyFunction& function,
                               LayerPredicate& layers)
{
    Walk(drawing, predicate, function, layers);
}

void LayeredApplier::Walk(LayeredImage& drawing, ApplyPredicate& predicate, ApplyFunction& function,
                          LayerPredicate& layers)
{
    this->predicate = &predicate;
    this->function = &function;
    // A drawing in which no layer is accepted gives 0.
    result = 0;
    // Held for the whole walk, so the predicates and the function run under the drawing's lock.
    std::lock_guard guard(drawing);
    for (auto it = drawing.GetFirst(); it != drawing.GetEnd(); ++it) {
        TellgardImage& layer = **it;
        if (!layers(layer))
            continue;
        // Each accepted layer gets an Initialise and a walk of its own, and a nonzero code from
        // one layer keeps the later ones from being visited.
        result = Applier(layer, predicate, function).GetResult();
        if (ResultCode(result) != 0)
            break;
    }
}

LayerApplier::LayerApplier(LayeredImage& drawing, ImageFunction& function, LayerPredicate& layers)
{
    Walk(drawing, function, layers);
}

LayerApplier::LayerApplier(LayeredImage& drawing, ImageFunction& function)
{
    ApplyIfLayer all(LAYER_ALL);
    Walk(drawing, function, all);
}

void LayerApplier::Walk(LayeredImage& drawing, ImageFunction& function, LayerPredicate& layers)
{
    // Stays 1 when no layer is accepted, so a walk that called nothing differs from one that
    // succeeded.
    overallResult = 1;
    std::lock_guard guard(drawing);
    for (auto it = drawing.GetFirst(); it != drawing.GetEnd(); ++it) {
        TellgardImage& layer = **it;
        if (!layers(layer))
            continue;
        result = function(layer);
        // Follows the latest result until one layer succeeds, then stays at that success: nothing
        // to undo, 0, nothing to undo gives 0 overall, while result holds the last layer's answer.
        if (ResultCode(overallResult) != 0)
            overallResult = result;
        // A layer with nothing to undo or redo must not keep the layers after it from their turn;
        // other nonzero codes end the walk.
        if (ResultCode(result) != 0 && !IsNothingToDo(result))
            break;
    }
}
