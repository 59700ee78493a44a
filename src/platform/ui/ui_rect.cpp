/*
 * Turns anchors, pivot, size and offset into node positions, and answers corner and hit queries
 * from the result. A rect's size depends on parentSize_, which Place copies from the parent, so
 * parents must be placed before their children. GetWorldCorners, screenRect and Contains first
 * place the chain above the node, while the "Placed" variants trust the last placement and suit a
 * walk that already goes top down. A canvas is the root of this: it takes its size and scale from
 * the screen.
 */
#include "platform/ui/ui_rect.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/services/device.h"
#include "platform/ui/ui_system.h"

namespace shimmer {

UiRect* RectOf(const SceneNode& node) { return node.GetComponent<UiRect>(); }

// With anchors 0 to 1 on a parent 200 wide, a size.x of -20 gives a width of 180; with equal
// anchors size is the width itself.
Vector2 UiRect::rectSize() const { return (anchorMax - anchorMin) * parentSize_ + size; }
Vector2 UiRect::localMin() const { return -pivot * rectSize(); }
Vector2 UiRect::localMax() const { return (Vector2(1.0f) - pivot) * rectSize(); }

// The inverse of rectSize for the current parentSize_: the share that comes from the anchors is
// taken off, so a later change of the parent's height still stretches the rect.
void UiRect::SetHeight(float h) { size.y = h - (anchorMax.y - anchorMin.y) * parentSize_.y; }
void UiRect::SetWidth(float w) { size.x = w - (anchorMax.x - anchorMin.x) * parentSize_.x; }

void UiRect::Place() {
    if (UiCanvas* canvas = GetComponent<UiCanvas>()) {
        canvas->Place();
        return;
    }
    SceneNode* parent = node().parent();
    if (!parent) return;
    const UiRect* outer = RectOf(*parent);
    if (!outer) return;
    parentSize_ = outer->rectSize();
    const Vector2 outerMin = outer->localMin();
    const Vector2 lo = outerMin + anchorMin * parentSize_;
    const Vector2 hi = outerMin + anchorMax * parentSize_;
    // The pivot picks the reference point between the anchors: with anchors at 0 and 100 and pivot
    // 0.5, an offset of 10 lands at 60, in the parent's local space.
    const Vector2 at = lo + (hi - lo) * pivot + anchoredPosition;
    const Vector3& p = node().localPosition();
    // Only a real move marks the transform changed (physics and caches watch it).
    if (p.x != at.x || p.y != at.y) node().SetLocalPosition(Vector3(at, p.z));
}

void UiRect::PlaceChain() {
    // Top-most first: each placement reads its parent's size.
    UiRect* chain[64];
    int n = 0;
    // The walk ends at the first ancestor without a UiRect, since nothing above it can affect this
    // chain's sizes.
    for (SceneNode* at = &node(); at && n < 64; at = at->parent()) {
        UiRect* r = RectOf(*at);
        if (!r) break;
        chain[n++] = r;
    }
    while (n-- > 0) chain[n]->Place();
}

std::array<Vector3, 4> UiRect::GetWorldCorners() {
    PlaceChain();
    return PlacedWorldCorners();
}

std::array<Vector3, 4> UiRect::PlacedWorldCorners() const {
    const Vector2 lo = localMin(), hi = localMax();
    const SceneNode& n = node();
    // Order is lower left, upper left, upper right, lower right; the check for an upright image
    // relies on it.
    return {n.TransformPoint(Vector3(lo.x, lo.y, 0)), n.TransformPoint(Vector3(lo.x, hi.y, 0)),
            n.TransformPoint(Vector3(hi.x, hi.y, 0)), n.TransformPoint(Vector3(hi.x, lo.y, 0))};
}

ScreenRect UiRect::screenRect() {
    const std::array<Vector3, 4> c = GetWorldCorners();
    // A turned rect yields the upright box around it, which is larger than the rect itself.
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const Vector3& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool UiRect::Contains(Vector2 screenPoint) {
    PlaceChain();
    return ContainsPlaced(screenPoint);
}

bool UiRect::ContainsPlaced(Vector2 screenPoint) const {
    // Testing in the node's own space makes rotation and scale need no special care; points on the
    // edge count as inside.
    const Vector3 local = node().InverseTransformPoint(Vector3(screenPoint, 0.0f));
    const Vector2 lo = localMin(), hi = localMax();
    return local.x >= lo.x && local.x <= hi.x && local.y >= lo.y && local.y <= hi.y;
}

// ---- canvas ----

float UiCanvas::ScaleFor(Vector2 screen, Vector2 reference, float match) {
    if (reference.x <= 0 || reference.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1.0f;
    const float m = std::clamp(match, 0.0f, 1.0f);
    const float byWidth = std::log2(screen.x / reference.x);
    const float byHeight = std::log2(screen.y / reference.y);
    // Blending logarithms gives a geometric mean: if width is 2 times the reference and height 1
    // times, a match of 0.5 gives about 1.41, not 1.5.
    return std::exp2(byWidth + (byHeight - byWidth) * m);
}

float UiCanvas::scaleFactor() const {
    return ScaleFor(Vector2(static_cast<float>(Screen::width()), static_cast<float>(Screen::height())), referenceSize,
                    match);
}

void UiCanvas::Place() {
    const Vector2 screen(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
    const float s = scaleFactor();
    if (UiRect* r = RectOf(node())) {
        r->anchorMin = r->anchorMax = r->pivot = Vector2(0.5f);
        r->anchoredPosition = Vector2(0.0f);
        // Dividing by the scale keeps the rect covering the screen once the node is scaled: 1920
        // pixels at scale 2 are 960 units.
        r->size = screen / s;
        r->parentSize_ = Vector2(0.0f);
    }
    const Vector3 centre(screen * 0.5f, 0.0f);
    if (node().position() != centre) node().SetPosition(centre);
    const Vector3 scale(s, s, 1.0f);
    if (node().localScale() != scale) node().SetLocalScale(scale);
}

void UiCanvas::OnEnable() {
    if (UiSystem* ui = UiSystem::Current()) ui->AddCanvas(*this);
}

void UiCanvas::OnDisable() {
    if (UiSystem* ui = UiSystem::Current()) ui->RemoveCanvas(*this);
}

// Starts at the node itself, and one enabled group that refuses is enough, however far up;
// disabled groups have no say.
bool GroupsAllowInteraction(const SceneNode& node) {
    for (const SceneNode* n = &node; n; n = n->parent())
        for (size_t i = 0; i < n->ComponentCount(); ++i)
            if (auto* g = dynamic_cast<const UiGroup*>(n->GetComponentAt(i)); g && g->enabled() && !g->interactable)
                return false;
    return true;
}

}  // namespace shimmer
