// The geometry of the interface: rectangles placed inside their parent's
// rectangle, the screen-space canvas they hang from, and groups that fade
// and lock whole branches.
//
// A rectangle (UiRect) lives on a node under a canvas. Its anchors are two
// points given as fractions of the parent rectangle (min bottom-left, max
// top-right); its size is added to the span between them (with both anchors
// equal, it is the whole size); its pivot is the point of its own rectangle,
// as fractions, that sits at the anchors' point plus the anchored position.
// The rectangle drives its node's local position, so the node's world
// transform carries it: under a screen-space canvas a world position is in
// screen pixels from the bottom left.
//
// The canvas (UiCanvas) sits on a top-level node with a UiRect: it fills the
// screen and scales its units from a reference resolution (540 x 960), so an
// interface laid out for the reference keeps its look on other screens.
//
// Placement is refreshed by the interface system (ui_system.h) before pointer
// hits are tested and before drawing; a rectangle's corners asked for in
// between are brought up to date on the way.
#pragma once

#include <array>
#include <utility>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/scene_node.h"
#include "platform/render/quad_batch.h"

namespace shimmer {

class UiCanvas;

class UiRect : public Component {
public:
    static constexpr const char* kTypeName = "UiRect";

    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 size{100.0f, 100.0f};
    Vector2 anchoredPosition{0.0f, 0.0f};

    // The rectangle in its own node's units, from the pivot: min and max corners.
    Vector2 localMin() const;
    Vector2 localMax() const;
    // Width and height in its own units (anchored span plus size).
    Vector2 rectSize() const;

    // World corners in the order bottom-left, top-left, top-right, bottom-right
    // (screen pixels under a screen-space canvas), placement brought up to date first.
    std::array<Vector3, 4> GetWorldCorners();
    // The same, trusting the placement as it stands (the interface system's drawing walk).
    std::array<Vector3, 4> PlacedWorldCorners() const;
    // The axis-aligned screen rectangle around the world corners.
    ScreenRect screenRect();
    // Whether a screen point lies inside the rectangle (rotations and scales included).
    bool Contains(Vector2 screenPoint);
    // The same, trusting the placement as it stands (the interface system's walks).
    bool ContainsPlaced(Vector2 screenPoint) const;

    // Places this rectangle inside its parent's from its fields. Without a
    // UiRect on the parent node (or at a canvas) nothing moves.
    void Place();
    // Places every rectangle from the top-most one down to this one.
    void PlaceChain();

    // Shows or hides this rectangle's node (buttons' click lists call it).
    void SetActive(bool active) { node().SetActive(active); }
    void SetAnchoredX(float x) { anchoredPosition.x = x; }
    void SetAnchoredY(float y) { anchoredPosition.y = y; }

    // Size added to the anchored span, set so that the whole height is `h` (the width likewise).
    void SetHeight(float h);
    void SetWidth(float w);

    template <class V>
    static void Fields(V& v) {
        v("anchorMin", &UiRect::anchorMin);
        v("anchorMax", &UiRect::anchorMax);
        v("pivot", &UiRect::pivot);
        v("size", &UiRect::size);
        v("anchoredPosition", &UiRect::anchoredPosition);
        v.Method("SetActive", &UiRect::SetActive);
        v.Method("SetAnchoredX", &UiRect::SetAnchoredX);
        v.Method("SetAnchoredY", &UiRect::SetAnchoredY);
    }

private:
    friend class UiCanvas;
    // The parent's rectangle size in its own units (what the anchors are fractions of).
    Vector2 parentSize_{0.0f};
};

// The rectangle of a node, or null.
UiRect* RectOf(const SceneNode& node);

class UiCanvas : public Component {
public:
    static constexpr const char* kTypeName = "UiCanvas";

    // The resolution the interface is laid out for, in interface units.
    Vector2 referenceSize{540.0f, 960.0f};
    // How the scale follows the screen: 0 by width, 1 by height, in between a blend
    // (taken in the logarithm, so halving one side and doubling the other cancel out).
    float match = 0.0f;
    // Canvases draw in this order (higher on top), read when the canvas comes live;
    // equal orders keep the order they came live.
    int sortOrder = 0;

    void OnEnable() override;
    void OnDisable() override;

    // Screen pixels per interface unit at the current screen size.
    float scaleFactor() const;
    // Sets the node to fill the screen: its position at the screen's centre, its
    // scale the scale factor, its UiRect the screen's size in interface units.
    void Place();

    template <class V>
    static void Fields(V& v) {
        v("referenceSize", &UiCanvas::referenceSize);
        v("match", &UiCanvas::match);
        v("sortOrder", &UiCanvas::sortOrder);
    }

    // The scale factor for a screen of `screen` pixels, a reference size and a match.
    static float ScaleFor(Vector2 screen, Vector2 reference, float match);
};

// A group over a branch of the interface: its alpha multiplies everything
// drawn below it; a group that is not interactable makes every button below
// it refuse clicks (they still catch the pointer); one that does not block
// hits lets the pointer through everything below it.
class UiGroup : public Component {
public:
    static constexpr const char* kTypeName = "UiGroup";

    float alpha = 1.0f;
    bool interactable = true;
    bool blocksHits = true;

    void SetAlpha(float a) { alpha = a; }

    template <class V>
    static void Fields(V& v) {
        v("alpha", &UiGroup::alpha);
        v("interactable", &UiGroup::interactable);
        v("blocksHits", &UiGroup::blocksHits);
        v.Method("SetAlpha", &UiGroup::SetAlpha);
    }
};

// Whether every group on `node` and its ancestors is interactable.
bool GroupsAllowInteraction(const SceneNode& node);

}  // namespace shimmer
