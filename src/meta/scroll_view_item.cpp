/*
 * Sets the opacity of scroll list rows from where their corners lie on screen. OnListScrolled
 * passes each scroll to the rows' CheckPosition, which has CountCornersVisibleFrom count the
 * corners on screen. That call also leaves the corners in objectCorners, where CheckPosition then
 * reads the top edge, so the count has to come first.
 */
#include "meta/scroll_view_item.h"

#include "platform/render/camera.h"
#include "platform/services/device.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_scroll.h"

namespace shimmer {

void ScrollViewItem::Start() {
    _CanvasGroup = Ref<UiGroup>(GetComponent<UiGroup>());
    rectTrans = Ref<UiRect>(GetComponent<UiRect>());
    cam = Ref<Camera>();
    _SelfIndex = node().GetSiblingIndex() + 1;
    _Height = MinLayoutHeight(node());
    screenBounds = {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

int ScrollViewItem::CountCornersVisibleFrom(UiRect& rect, Camera* camera) {
    visibleCorners = 0;
    objectCorners = rect.GetWorldCorners();
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    for (const Vector3& corner : objectCorners) {
        tempScreenSpaceCorner = camera ? camera->WorldToScreenPoint(corner) : corner;
        const Vector3& p = tempScreenSpaceCorner;
        if (p.x >= 0 && p.x < w && p.y >= 0 && p.y < h) ++visibleCorners;
    }
    return visibleCorners;
}

void ScrollViewItem::CheckPosition(float /*scrollRectPos*/, float /*stepVal*/) {
    // An inactive row keeps its last opacity and isInside until a scroll finds it active.
    if (!node().activeSelf() || !rectTrans) return;
    const int count = CountCornersVisibleFrom(*rectTrans, cam.Get());
    isInside = count > 0;
    float alpha = 1.0f;
    if (count < 1) {
        // Off screen, but a row whose top edge is within a row's height above the
        // screen stays drawn: it is the next to scroll in.
        const float top = objectCorners[1].y;
        // With a row height of 100 on a screen 1920 high, a top edge at 2000 gives 1 and one at
        // 2020 gives 0.
        alpha = top > 0 && top < _Height + static_cast<float>(Screen::height()) ? 1.0f : 0.0f;
    }
    if (_CanvasGroup) _CanvasGroup->alpha = alpha;
}

void ScrollViewPerformanceHelper::OnListScrolled(Vector2 /*scrollPos*/) {
    if (_ScrollRect) _NormalizedPos = 1.0f - _ScrollRect->normalizedPosition;
    const size_t rows = _Content ? _Content->ChildCount() : 0;
    // 20 rows give 0.05; an empty list gives 0 instead of dividing by zero.
    _StepVal = rows > 0 ? 1.0f / static_cast<float>(rows) : 0.0f;
    for (const Ref<ScrollViewItem>& item : _ScrollItems)
        if (item) item->CheckPosition(_NormalizedPos, _StepVal);
}

}  // namespace shimmer
