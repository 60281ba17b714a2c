// Appliers: every walk over a layer or a drawing. A predicate chooses what is visited, a function
// object says what is done to it.
//   Applier         one layer: its live parsed objects, then the points of its open stroke.
//   LayeredApplier  an Applier on every layer (or every accepted layer) of a drawing, under its lock.
//   LayerApplier    an image function once on every accepted layer, under the drawing's lock.
// The whole walk happens in the applier's constructor; the caller then reads GetResult and the
// function object's own result. A result word stops a walk when its low byte is not 0.
//
// These are plain stack objects for one walk; the abstract bases have protected destructors since
// nothing is deleted through them. Function objects run under the drawing's lock and must not
// wait for another thread that needs the drawing.
#pragma once

#include <cstdint>

#include "raziri/drawing_context.h"
#include "raziri/export.h"
#include "raziri/geometry.h"
#include "raziri/layer.h"
#include "raziri/layered_image.h"
#include "raziri/mapping.h"
#include "raziri/sketch_object.h"

class Applier;
class LayerApplier;

// ---- predicates over objects ----

class RAZIRI_API ApplyPredicate {
public:
    virtual bool operator()(CSketchObject& object) = 0;

protected:
    ~ApplyPredicate() = default;
};

class RAZIRI_API AlwaysApplyPredicate : public ApplyPredicate {
public:
    bool operator()(CSketchObject& object) override;
};

// With intersect: objects whose bounding rectangle meets the area (touching is not meeting);
// without: objects wholly inside it (edges included). Discarded objects are never accepted.
class RAZIRI_API ApplyWithinPredicate : public ApplyPredicate {
public:
    ApplyWithinPredicate(const Rect_t& area, bool intersect) noexcept : intersect(intersect), area(area) {}
    bool operator()(CSketchObject& object) override;

private:
    bool intersect;
    Rect_t area;
};

// ---- predicates over layers ----

class RAZIRI_API LayerPredicate {
public:
    virtual bool operator()(TellgardImage& layer) = 0;

protected:
    ~LayerPredicate() = default;
};

// Accepts a layer whose id shares a bit with the mask (LAYER_BACKGROUND, LAYER_FOREGROUND, LAYER_ALL).
class RAZIRI_API ApplyIfLayer : public LayerPredicate {
public:
    explicit ApplyIfLayer(unsigned mask) noexcept : mask(mask) {}
    bool operator()(TellgardImage& layer) override;

private:
    uint32_t mask;
};

// ---- function objects over objects ----

class RAZIRI_API ApplyFunction {
public:
    virtual uint32_t operator()(CSketchObject& object) = 0;
    virtual uint32_t Initialise(Applier& applier);
    virtual uint32_t Terminate(Applier& applier);

protected:
    ~ApplyFunction() = default;
};

// The union of the bounding rectangles of the visited objects.
class RAZIRI_API RectAccumulator : public ApplyFunction {
public:
    RectAccumulator() noexcept = default;
    uint32_t operator()(CSketchObject& object) override;
    void GetResult(Rect_t* out) const noexcept { *out = result; }

private:
    Rect_t result;
};

// The union of the parts of the visited objects that lie inside the clip: a stroke gives the
// bounds of its segments inside it, any other object its whole bounding rectangle.
class RAZIRI_API IntersectionAccumulator : public ApplyFunction {
public:
    explicit IntersectionAccumulator(const Rect_t& clip) noexcept : clip(clip) {}
    uint32_t operator()(CSketchObject& object) override;
    void GetResult(Rect_t* out) const noexcept { *out = result; }

private:
    Rect_t result;
    Rect_t clip;
};

// Moves every visited object by the mapper (TRANSFORM_TO_DRAWING), then splices each walked layer
// into the next layer of the target drawing: walked over a pasted drawing with a LayeredApplier,
// its background goes to the target's background and its foreground to the target's foreground.
// A shifter with layer mask 0 has no target layer: its Terminate fails with 1 and splices nothing.
class RAZIRI_API ObjectShifter : public ApplyFunction {
public:
    ObjectShifter(LayeredImage* target, MapperBase* mapper, unsigned char layerMask) noexcept;
    uint32_t operator()(CSketchObject& object) override;
    uint32_t Terminate(Applier& applier) override;

private:
    LayeredImage* target;
    MapperBase* mapper;
    uint8_t layerMask;
    LayeredImage::LayerPosition targetLayer{};
};

// Calls one member operation of the object with the context. The context must outlive the walk.
class RAZIRI_API ObjectMemberApplier : public ApplyFunction {
public:
    using Operation = uint32_t (CSketchObject::*)(SketchDrawingContext&);
    uint32_t operator()(CSketchObject& object) override;

protected:
    ObjectMemberApplier(SketchDrawingContext& context, Operation operation) noexcept
        : context(context), operation(operation)
    {
    }

    SketchDrawingContext& context;

private:
    Operation operation;
};

class RAZIRI_API DrawApplier : public ObjectMemberApplier {
public:
    explicit DrawApplier(SketchDrawingContext& context) noexcept;
    // The walk of a layer is one batch of the context: its lines are drawn in runs, and all of
    // them are on the device when the walk ends.
    uint32_t Initialise(Applier& applier) override;
    uint32_t Terminate(Applier& applier) override;
};

class RAZIRI_API SendApplier : public ObjectMemberApplier {
public:
    explicit SendApplier(SketchDrawingContext& context) noexcept;
};

// Sends what lies inside the context's clip, for a copy of part of a drawing: a stroke (an open
// one too) as its pieces inside the clip, cut where it crosses the clip's edges as a cut of that
// rectangle cuts it, each piece a trace fragment of its own with its width; every other object as
// its Send does. The context must outlive the walk.
class RAZIRI_API SendInsideApplier : public ApplyFunction {
public:
    explicit SendInsideApplier(SketchDrawingContext& context) noexcept : m_context(context) {}
    uint32_t operator()(CSketchObject& object) override;
    // Notes the walked layer's open stroke, whose points the walk hands over one by one.
    uint32_t Initialise(Applier& applier) override;

private:
    SketchDrawingContext& m_context;
    CSketchObject* m_openStroke = nullptr;
};

// ---- function objects over layers ----

class RAZIRI_API ImageFunction {
public:
    virtual uint32_t operator()(TellgardImage& layer) = 0;
    virtual uint32_t Initialise(LayerApplier& applier);
    virtual uint32_t Terminate(LayerApplier& applier);

protected:
    ~ImageFunction() = default;
};

// Calls one layer operation without arguments.
class RAZIRI_API LayerMemberFunction : public ImageFunction {
public:
    using Operation = uint32_t (TellgardImage::*)();
    uint32_t operator()(TellgardImage& layer) override;

protected:
    explicit LayerMemberFunction(Operation operation) noexcept : operation(operation) {}

private:
    Operation operation;
};

class RAZIRI_API UndoApplier : public LayerMemberFunction {
public:
    UndoApplier() noexcept : LayerMemberFunction(&TellgardImage::Undo) {}
};

class RAZIRI_API RedoApplier : public LayerMemberFunction {
public:
    RedoApplier() noexcept : LayerMemberFunction(&TellgardImage::Redo) {}
};

class RAZIRI_API UndoClearScreenApplier : public LayerMemberFunction {
public:
    UndoClearScreenApplier() noexcept : LayerMemberFunction(&TellgardImage::UndoClearScreen) {}
};

class RAZIRI_API RedoClearScreenApplier : public LayerMemberFunction {
public:
    RedoClearScreenApplier() noexcept : LayerMemberFunction(&TellgardImage::RedoClearScreen) {}
};

class RAZIRI_API UndoEditApplier : public LayerMemberFunction {
public:
    UndoEditApplier() noexcept : LayerMemberFunction(&TellgardImage::UndoEdit) {}
};

class RAZIRI_API RedoEditApplier : public LayerMemberFunction {
public:
    RedoEditApplier() noexcept : LayerMemberFunction(&TellgardImage::RedoEdit) {}
};

class RAZIRI_API ClearScreenApplier : public LayerMemberFunction {
public:
    ClearScreenApplier() noexcept : LayerMemberFunction(&TellgardImage::ClearScreen) {}
};

// ---- appliers ----

class RAZIRI_API Applier {
public:
    // Walks the layer: Initialise; each live parsed object that the predicate accepts, until the
    // function fails; the open stroke's points, always; Terminate when nothing failed.
    Applier(TellgardImage& layer, ApplyPredicate& predicate, ApplyFunction& function);

    uint32_t GetResult() const noexcept { return result; }
    // The layer walked; null for the drawing-wide appliers.
    TellgardImage* GetSourceImage() const noexcept { return image; }

protected:
    Applier() noexcept = default;

    TellgardImage* image = nullptr;
    ApplyPredicate* predicate = nullptr;
    ApplyFunction* function = nullptr;
    uint32_t result = 0;
};

class RAZIRI_API LayeredApplier : public Applier {
public:
    // Every layer, background first, until one walk fails. The result is 0 when no layer is walked.
    LayeredApplier(LayeredImage& drawing, ApplyPredicate& predicate, ApplyFunction& function);
    LayeredApplier(LayeredImage& drawing, ApplyPredicate& predicate, ApplyFunction& function, LayerPredicate& layers);

private:
    void Walk(LayeredImage& drawing, ApplyPredicate& predicate, ApplyFunction& function, LayerPredicate& layers);
};

class RAZIRI_API LayerApplier : public Applier {
public:
    // Calls the function on each accepted layer; only results other than IMGRES_NOTHING_DONE,
    // IMGRES_NOTHING_TO_UNDO and IMGRES_NOTHING_TO_REDO stop the walk. GetResult has low byte 0
    // when some layer succeeded, else it is the last layer's result, or 1 when none was accepted.
    LayerApplier(LayeredImage& drawing, ImageFunction& function, LayerPredicate& layers);
    LayerApplier(LayeredImage& drawing, ImageFunction& function);

    uint32_t GetResult() const noexcept { return overallResult; }

private:
    void Walk(LayeredImage& drawing, ImageFunction& function, LayerPredicate& layers);

    uint32_t overallResult = 1;
};
