// The interface system. Sections: the walks (placing, drawing, hit testing);
// canvases; the pointer; the readable state of rectangles.
#include "platform/ui/ui_system.h"

#include <algorithm>

#include "platform/core/scene_node.h"
#include <nlohmann/json.hpp>

#include "platform/core/scene_state.h"
#include "platform/input/input.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_graphic.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_scroll.h"

namespace shimmer {

namespace {

// ---- the walks ----

bool Clips(const SceneNode& n) {
    // PaintTree and HitTree both ask this, so a viewport that clips drawing also clips hits; a
    // disabled scroller or list does neither.
    for (size_t i = 0; i < n.ComponentCount(); ++i) {
        const Component* c = n.GetComponentAt(i);
        if ((dynamic_cast<const UiScroller*>(c) || dynamic_cast<const UiRecycledList*>(c)) && c->enabled()) return true;
    }
    return false;
}

// Works from parent to child: a node's size is fitted, then the node is placed, then its groups
// set the fields of the rectangles below, which the recursion places in the same walk. Inactive
// branches are skipped and keep their last placement.
void PlaceTree(SceneNode& n) {
    if (!n.activeSelf()) return;
    if (UiRect* r = RectOf(n)) {
        // A pass of its own, because Place reads the size that these groups may change.
        for (size_t i = 0; i < n.ComponentCount(); ++i)
            if (auto* g = dynamic_cast<UiLayoutGroup*>(n.GetComponentAt(i)); g && g->enabled()) g->FitOwnSize(*r);
        r->Place();
        for (size_t i = 0; i < n.ComponentCount(); ++i) {
            Component* c = n.GetComponentAt(i);
            if (!c->enabled()) continue;
            if (auto* g = dynamic_cast<UiLayoutGroup*>(c)) g->ArrangeChildren(*r);
            else if (auto* b = dynamic_cast<UiButton*>(c)) b->ApplyTint();
        }
    }
    // Nodes without a UiRect are still walked through, so rectangles deeper down are reached.
    for (size_t i = 0; i < n.ChildCount(); ++i) PlaceTree(*n.GetChild(i));
}

void PaintTree(SceneNode& n, QuadBatch& batch, float alpha) {
    if (!n.activeSelf()) return;
    // The alpha is passed by value, so a group fades its own branch and not its siblings: 0.5
    // above 0.4 draws at 0.2.
    for (size_t i = 0; i < n.ComponentCount(); ++i)
        if (auto* g = dynamic_cast<const UiGroup*>(n.GetComponentAt(i)); g && g->enabled()) alpha *= g->alpha;
    // Skips drawing only. HitTree does not look at alpha, so a fully faded branch still catches
    // the pointer unless its group has blocksHits off.
    if (!(alpha > 0)) return;
    UiRect* r = RectOf(n);
    if (r)
        for (size_t i = 0; i < n.ComponentCount(); ++i) {
            Component* c = n.GetComponentAt(i);
            if (!c->enabled()) continue;
            if (auto* image = dynamic_cast<const UiImage*>(c)) image->Paint(batch, *r, alpha);
            else if (auto* label = dynamic_cast<UiLabel*>(c)) label->Paint(batch, *r, alpha);
        }
    // The clip starts after the node's own graphics, so it applies to the children alone, and it
    // must be popped before the next sibling is painted.
    const bool clip = r && Clips(n);
    if (clip) batch.PushClip(r->screenRect());
    for (size_t i = 0; i < n.ChildCount(); ++i) PaintTree(*n.GetChild(i), batch, alpha);
    if (clip) batch.PopClip();
}

bool Catches(const SceneNode& n) {
    for (size_t i = 0; i < n.ComponentCount(); ++i) {
        const Component* c = n.GetComponentAt(i);
        if (!c->enabled()) continue;
        if (auto* image = dynamic_cast<const UiImage*>(c); image && image->catchesPointer) return true;
        if (auto* label = dynamic_cast<const UiLabel*>(c); label && label->catchesPointer) return true;
    }
    return false;
}

// Later children are drawn over earlier ones, and children over their parent: test in reverse.
SceneNode* HitTree(SceneNode& n, Vector2 p) {
    if (!n.activeSelf()) return nullptr;
    // One enabled group that lets hits through removes its whole branch, whatever the groups below
    // it say.
    for (size_t i = 0; i < n.ComponentCount(); ++i)
        if (auto* g = dynamic_cast<const UiGroup*>(n.GetComponentAt(i)); g && g->enabled() && !g->blocksHits)
            return nullptr;
    const UiRect* r = RectOf(n);
    // Tested before the children, so a row scrolled out of the viewport cannot be hit even where
    // its own rectangle contains the point.
    if (r && Clips(n) && !r->ContainsPlaced(p)) return nullptr;
    for (size_t i = n.ChildCount(); i-- > 0;)
        if (SceneNode* hit = HitTree(*n.GetChild(i), p)) return hit;
    if (r && Catches(n) && r->ContainsPlaced(p)) return &n;
    return nullptr;
}

// The nearest enabled T, starting at the node itself. A null node gives null, so a hit that found
// nothing can be passed straight in.
template <class T>
T* Above(SceneNode* n) {
    for (; n; n = n->parent())
        if (T* t = n->GetComponent<T>(); t && t->enabled()) return t;
    return nullptr;
}

void WriteScreenRect(const Component& c, Json& out) {
    // Reading the corners brings the placement up to date; the fields stay as they are.
    const ScreenRect r = const_cast<UiRect&>(static_cast<const UiRect&>(c)).screenRect();
    out["screenRect"] = {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

}  // namespace

// ---- canvases ----

UiSystem::UiSystem() { AddStateExtra(TypeOf<UiRect>(), &WriteScreenRect); }

UiSystem::~UiSystem() = default;

UiSystem* UiSystem::Current() {
    Engine* e = Engine::CurrentOrNull();
    return e ? e->GetSystem<UiSystem>() : nullptr;
}

void UiSystem::AddCanvas(UiCanvas& canvas) {
    // Dropping dead references first lets the search below dereference every entry, and dropping
    // the canvas itself keeps it from being listed twice. With orders 0, 1, 1, 5, a new canvas of
    // order 1 goes just before the 5.
    std::erase_if(canvases_, [&](const Ref<UiCanvas>& c) { return !c || c.Get() == &canvas; });
    // Stable in the sort order: a canvas goes after every one of its order or lower.
    auto at = std::find_if(canvases_.begin(), canvases_.end(),
                           [&](const Ref<UiCanvas>& c) { return c->sortOrder > canvas.sortOrder; });
    canvases_.insert(at, Ref<UiCanvas>(&canvas));
}

void UiSystem::RemoveCanvas(UiCanvas& canvas) {
    std::erase_if(canvases_, [&](const Ref<UiCanvas>& c) { return !c || c.Get() == &canvas; });
}

void UiSystem::SceneUnloading() {
    canvases_.clear();
    ClearPress();
}

void UiSystem::Refresh() {
    for (const Ref<UiCanvas>& c : canvases_)
        if (c) PlaceTree(c->node());
}

SceneNode* UiSystem::HitNow(Vector2 screen) {
    // Backwards through the drawing order, so the canvas drawn last is asked first.
    for (size_t i = canvases_.size(); i-- > 0;)
        if (UiCanvas* c = canvases_[i].Get())
            if (SceneNode* hit = HitTree(c->node(), screen)) return hit;
    return nullptr;
}

void UiSystem::PaintOverlay(QuadBatch& batch) {
    // Takes in whatever changed since the pointer was handled at the start of the frame.
    Refresh();
    for (const Ref<UiCanvas>& c : canvases_)
        if (c) PaintTree(c->node(), batch, 1.0f);
}

// ---- the pointer ----

void UiSystem::BeginFrame() {
    const InputSystem* input = InputSystem::Current();
    if (!input) return;
    bool down, held, up;
    if (input->touchCount() > 0) {
        const Touch& t = input->touches().front();
        pointer_ = t.position;
        down = t.phase == TouchPhase::Began;
        up = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled;
        held = !up;
    } else {
        pointer_ = input->mousePosition();
        down = input->GetMouseButtonDown(0);
        held = input->GetMouseButton(0);
        up = input->GetMouseButtonUp(0);
    }
    if (canvases_.empty()) {
        ClearPress();
        return;
    }
    // A pointer that merely hovers costs no placement walk.
    if (!down && !pressing_) return;
    Refresh();
    if (down) Press(pointer_);
    else if (held && pressing_) {
        if (UiScroller* s = scroller_.Get()) {
            // Distance in any direction counts. Pressed at y 100 and now at 112, the move of 12
            // passes the threshold and is handed over whole, so the content catches up with the
            // finger; at 115 the next step is 3.
            if (!dragging_ && glm::length(pointer_ - pressAt_) > kDragThreshold) {
                dragging_ = true;
                if (UiButton* b = pressed_.Get()) b->pressed_ = false;
                // Forgetting the button is what keeps the release after a drag from clicking.
                pressed_ = nullptr;
                s->BeginDrag();
                s->Drag(pointer_ - pressAt_);
            } else if (dragging_) {
                s->Drag(pointer_ - lastAt_);
            }
        }
        // Sliding off the button releases its look, and sliding back restores it.
        if (UiButton* b = pressed_.Get()) b->pressed_ = Above<UiButton>(HitNow(pointer_)) == b;
    }
    // Checked apart from the branches above, so a press and release reported in the same frame
    // still click.
    if (up && pressing_) Release(pointer_);
    lastAt_ = pointer_;
}

void UiSystem::Press(Vector2 at) {
    ClearPress();
    SceneNode* hit = HitNow(at);
    // Set even when nothing was hit, so a press begun on empty space does not press a button it
    // later slides onto.
    pressing_ = true;
    pressAt_ = lastAt_ = at;
    pressed_ = Above<UiButton>(hit);
    if (UiButton* b = pressed_.Get()) b->pressed_ = b->IsInteractable();
    // Found independently of the button: a press on a button inside a scroll view can still become
    // either a click or a drag.
    scroller_ = Above<UiScroller>(hit);
}

void UiSystem::Release(Vector2 at) {
    UiButton* clicked = nullptr;
    if (dragging_) {
        if (UiScroller* s = scroller_.Get()) s->EndDrag();
    } else if (UiButton* b = pressed_.Get()) {
        if (Above<UiButton>(HitNow(at)) == b && b->IsInteractable()) clicked = b;
    }
    // ClearPress empties pressed_, so the button is held here. The press state is already reset
    // when Click runs, and a scene unloading from inside it finds no press left to end.
    const Ref<UiButton> keep(clicked);
    ClearPress();
    // Last: the click may load a scene or destroy the button.
    if (UiButton* b = keep.Get()) b->Click();
}

void UiSystem::ClearPress() {
    if (UiButton* b = pressed_.Get()) b->pressed_ = false;
    // Needs dragging_ as it was, so the flags are reset last. Either reference may be null by now
    // if its object is gone.
    if (UiScroller* s = scroller_.Get(); s && dragging_) s->EndDrag();
    pressed_ = nullptr;
    scroller_ = nullptr;
    pressing_ = dragging_ = false;
}

}  // namespace shimmer
