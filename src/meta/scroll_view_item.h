// Fading the rows of an ordinary scroll list: a row with no corner on screen
// turns transparent unless its top edge is still within one row's height
// above the screen, so rows far out of view cost nothing to draw.
#pragma once

#include <array>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"

namespace shimmer {

class Camera;
class UiGroup;
class UiRect;
class UiScroller;

// A rectangle on screen: its corner and size, in pixels.
struct ScreenBounds {
    float x = 0, y = 0, width = 0, height = 0;
};

class ScrollViewItem : public Component {
public:
    static constexpr const char* kTypeName = "ScrollViewItem";

    // The row's position among its siblings, from 1.
    int _SelfIndex = 0;
    // The row's minimum layout height.
    float _Height = 0;
    // At least one corner was on screen at the last check.
    bool isInside = false;
    Ref<UiGroup> _CanvasGroup;
    Ref<UiRect> rectTrans;
    // None: the world corners are taken as screen pixels (a screen-space interface).
    Ref<Camera> cam;
    ScreenBounds screenBounds;
    // World corners: bottom-left, top-left, top-right, bottom-right.
    std::array<Vector3, 4> objectCorners{};
    int visibleCorners = 0;
    Vector3 tempScreenSpaceCorner{0.0f};

    void Start() override;

    // Sets the row's opacity from where it lies; the two values are not used.
    void CheckPosition(float scrollRectPos, float stepVal);
    // Corners of `rect` on screen, seen through `camera` (none: world is screen).
    int CountCornersVisibleFrom(UiRect& rect, Camera* camera);
    bool IsVisibleFrom(UiRect& rect, Camera* camera) { return CountCornersVisibleFrom(rect, camera) > 0; }
    bool IsFullyVisibleFrom(UiRect& rect, Camera* camera) { return CountCornersVisibleFrom(rect, camera) == 4; }

    template <class V>
    static void Fields(V& v) {
        v("_SelfIndex", &ScrollViewItem::_SelfIndex);
        v("_Height", &ScrollViewItem::_Height);
        v("_CanvasGroup", &ScrollViewItem::_CanvasGroup);
        v.Method("CheckPosition", &ScrollViewItem::CheckPosition);
    }
};

// On the scroll list: on every scroll, has each of its rows check its place.
class ScrollViewPerformanceHelper : public Component {
public:
    static constexpr const char* kTypeName = "ScrollViewPerformanceHelper";

    // The list's content node, parent of the rows.
    Ref<SceneNode> _Content;
    Ref<UiScroller> _ScrollRect;
    float _NormalizedPos = 0;
    float _StepVal = 0;
    std::vector<Ref<ScrollViewItem>> _ScrollItems;

    // Bound to the scroll view's position-changed list.
    void OnListScrolled(Vector2 scrollPos);

    template <class V>
    static void Fields(V& v) {
        v("_Content", &ScrollViewPerformanceHelper::_Content);
        v("_ScrollRect", &ScrollViewPerformanceHelper::_ScrollRect);
        v("_NormalizedPos", &ScrollViewPerformanceHelper::_NormalizedPos);
        v("_StepVal", &ScrollViewPerformanceHelper::_StepVal);
        v("_ScrollItems", &ScrollViewPerformanceHelper::_ScrollItems, Limit{0, 1 << 16});
        v.Method("OnListScrolled", &ScrollViewPerformanceHelper::OnListScrolled);
    }
};

}  // namespace shimmer
