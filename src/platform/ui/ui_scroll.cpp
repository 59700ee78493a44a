/*
 * Moves a content rectangle inside a viewport, either as one whole piece or as a long list drawn
 * with a few reused row copies. Drags, coasting and tweens only change a stored position;
 * ArrangeChildren turns it into anchors and offsets during the interface system's placing walk, so
 * nothing moves on screen before that. The list needs SetRowCount before JumpTo or ScrollTo, which
 * do nothing without rows. Its LateUpdate then matches the row copies to the position the tween
 * has reached.
 */
#include "platform/ui/ui_scroll.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/scene_node.h"
#include "platform/core/time.h"
#include "platform/ui/ui_rect.h"

namespace shimmer {

// ---- scroll view ----

float UiScroller::ScrollRange() const {
    if (!content) return 0.0f;
    const UiRect* view = RectOf(node());
    const float viewH = view ? view->rectSize().y : 0.0f;
    // Content 1500 units high in a view of 600 can move 900; content shorter than the view gives
    // 0, never a negative range.
    return std::max(0.0f, MinLayoutHeight(content->node()) - viewH);
}

void UiScroller::SetNormalizedPosition(float position) { normalizedPosition = std::clamp(position, 0.0f, 1.0f); }

void UiScroller::MoveBy(float units) {
    const float range = ScrollRange();
    // Content that fits keeps its position, and the division by the range below never meets zero.
    if (range <= 0) return;
    // The offset counts down from the top, the normalised position up from the bottom. With a
    // range of 400, position 0.75 is offset 100; moving by 60 gives 160, so position 0.6.
    const float offset = std::clamp((1.0f - normalizedPosition) * range + units, 0.0f, range);
    normalizedPosition = 1.0f - offset / range;
}

void UiScroller::BeginDrag() {
    dragging_ = true;
    velocity_ = 0;
    dragUnits_ = 0;
}

void UiScroller::Drag(Vector2 deltaPixels) {
    // Pixels become interface units through the node's world scale: 30 pixels at scale 2 are 15
    // units. A zero scale counts as 1 to avoid dividing by it.
    const float scale = std::abs(node().lossyScale().y);
    const float units = deltaPixels.y / (scale > 0 ? scale : 1.0f);
    dragUnits_ += units;
    MoveBy(units);
}

// The speed from the last dragged Update is kept, and Update coasts on it from here.
void UiScroller::EndDrag() { dragging_ = false; }

void UiScroller::Update() {
    // The interface scrolls on real time: a paused game still scrolls its lists.
    const float dt = Time::unscaledDeltaTime();
    // A frame without time would divide by zero in the drag speed below.
    if (!(dt > 0)) return;
    if (dragging_) {
        // Speed is taken from this frame's movement alone, so a finger that rests before lifting
        // leaves no coasting.
        velocity_ = dragUnits_ / dt;
        dragUnits_ = 0;
        return;
    }
    if (!inertia || std::abs(velocity_) < 1.0f) {
        velocity_ = 0;
        return;
    }
    MoveBy(velocity_ * dt);
    if (normalizedPosition <= 0.0f || normalizedPosition >= 1.0f) velocity_ = 0;
    // Raising to the power dt makes the slowdown independent of the frame rate: at 0.25, two
    // half-second frames each halve the speed, the same as one full second. The clamp keeps the
    // speed from growing.
    velocity_ *= std::pow(std::clamp(deceleration, 0.0f, 1.0f), dt);
}

void UiScroller::LateUpdate() {
    if (normalizedPosition == notified_) return;
    // Recorded before the listeners run, so a position they change still differs at the next
    // LateUpdate and is announced then.
    notified_ = normalizedPosition;
    InvokeAll(onValueChanged);
    positionChanged.Raise(Vector2(0.0f, normalizedPosition));
}

void UiScroller::ArrangeChildren(UiRect& own) {
    if (!content) return;
    viewHeight_ = own.rectSize().y;
    contentHeight_ = MinLayoutHeight(content->node());
    const float range = std::max(0.0f, contentHeight_ - viewHeight_);
    const float offset = (1.0f - std::clamp(normalizedPosition, 0.0f, 1.0f)) * range;
    UiRect& c = *content;
    c.anchorMin.y = c.anchorMax.y = 1.0f;
    // Places the content's top edge `offset` above the view's top, whatever the pivot. Content of
    // 1000 in a view of 600 at position 0.5 has offset 200; with pivot 0.5 the pivot goes to 200 -
    // 500 = -300.
    c.anchoredPosition.y = offset - (1.0f - c.pivot.y) * contentHeight_;
}

// ---- virtualised list ----

float UiRecycledList::RowHeight() const {
    if (rowHeight > 0) return rowHeight;
    if (rowTemplate)
        if (const UiRect* r = RectOf(*rowTemplate)) return r->rectSize().y;
    return 0.0f;
}

float UiRecycledList::ViewHeight() const {
    const UiRect* r = RectOf(node());
    return r ? r->rectSize().y : 0.0f;
}

float UiRecycledList::ScrollDuration(float distance) const {
    distance = std::abs(distance);
    // Returns before the cap, so a small maxScrollTime does not shorten these short scrolls.
    if (distance < 100.0f) return 0.1f;
    return std::min(distance, maxScrollTime) / 1000.0f;
}

void UiRecycledList::Reserve(int count) {
    if (!content || !rowTemplate) return;
    // Copies destroyed elsewhere must not count towards the wanted number.
    std::erase_if(rows_, [](const Row& r) { return !r.node; });
    const size_t wanted = static_cast<size_t>(std::clamp(count, 0, kMaxRowsInView));
    if (rows_.capacity() < wanted) rows_.reserve(wanted);
    while (rows_.size() < wanted) {
        SceneNode* copy = Engine::Current().Instantiate(*rowTemplate, &content->node());
        if (!copy) return;
        copy->SetActive(false);
        rows_.push_back({Ref<SceneNode>(copy), -1});
    }
}

int UiRecycledList::MostRowsInView() {
    const float h = RowHeight();
    if (!(h > 0)) return 0;
    if (UiRect* own = RectOf(node())) own->PlaceChain();
    // A view of v units over rows of h meets at most floor(v / h) + 2 of them.
    const double most = std::floor(static_cast<double>(std::max(0.0f, ViewHeight())) / h) + 2;
    // Limited while still a double, since a tiny row height can give a count beyond an int. A view
    // of 600 over rows of 250 gives 2 + 2 = 4.
    return static_cast<int>(std::min<double>(most, kMaxRowsInView));
}

void UiRecycledList::SetRowCount(int count) {
    if (count <= 0) return;
    rowCount_ = count;
    for (Row& r : rows_) {
        // Freeing every copy makes ShowRowsInView bind them afresh, so rows are told their index
        // even when it is the same as before. The position is kept.
        r.index = -1;
        if (r.node) r.node->SetActive(false);
    }
    ShowRowsInView();
}

void UiRecycledList::JumpTo(int index) {
    // A tween left running would overwrite the new position.
    scroll_.Kill();
    if (rowCount_ <= 0) return;
    position_ = static_cast<float>(std::clamp(index, 0, rowCount_ - 1)) * RowHeight();
    ShowRowsInView();
}

void UiRecycledList::ScrollTo(int index) {
    scroll_.Kill();
    if (rowCount_ <= 0) return;
    const float target = static_cast<float>(std::clamp(index, 0, rowCount_ - 1)) * RowHeight();
    // Starts from the current position, so a new target in mid-scroll continues without a jump.
    // The tween only writes position_; LateUpdate brings the rows in.
    scroll_ = Tween::Float(this, position_, target, ScrollDuration(target - position_),
                           [this](float v) { position_ = v; })
                  .Easing(Ease::OutSine);
}

void UiRecycledList::LateUpdate() { ShowRowsInView(); }

void UiRecycledList::ShowRowsInView() {
    const float h = RowHeight();
    if (!(h > 0) || !content || !rowTemplate || rowCount_ <= 0) return;
    std::erase_if(rows_, [](const Row& r) { return !r.node; });
    // The row at a height, clamped while still a double: a far position over a tiny row
    // height is beyond an int (and NaN is row 0).
    const auto rowAt = [&](float y) {
        const double row = std::floor(static_cast<double>(y) / static_cast<double>(h));
        return row >= 0 ? static_cast<int>(std::min(row, static_cast<double>(rowCount_ - 1))) : 0;
    };
    // With rows of 100, position 250 and a view of 300, rows 2 to 5 are shown.
    const int first = rowAt(position_);
    const int last = std::clamp(rowAt(position_ + ViewHeight()), first,
                                first + std::min(kMaxRowsInView - 1, rowCount_ - 1 - first));
    // Rows out of view are freed first, so the loop below can reuse their copies before making new
    // ones.
    for (Row& r : rows_)
        if (r.index >= 0 && (r.index < first || r.index > last)) {
            r.index = -1;
            r.node->SetActive(false);
        }
    for (int i = first; i <= last; ++i) {
        // A row already shown keeps its copy and is not told its index again.
        if (std::any_of(rows_.begin(), rows_.end(), [i](const Row& r) { return r.index == i; })) continue;
        size_t slot = 0;
        while (slot < rows_.size() && rows_[slot].index >= 0) ++slot;
        if (slot == rows_.size()) {
            SceneNode* copy = Engine::Current().Instantiate(*rowTemplate, &content->node());
            if (!copy) return;
            rows_.push_back({Ref<SceneNode>(copy), -1});
        }
        // Claimed before any row code runs, so a nested pass started from there sees this index as
        // taken.
        rows_[slot].index = i;
        SceneNode* row = rows_[slot].node.Get();
        row->SetActive(true);
        for (size_t c = 0; c < row->ComponentCount(); ++c)
            if (auto* receiver = dynamic_cast<UiListRow*>(row->GetComponentAt(c))) receiver->OnRowIndex(i);
        // A row's update may have changed the list (a new count): start over from the new state.
        if (rows_.size() <= slot || rows_[slot].node.Get() != row || rows_[slot].index != i) return;
    }
}

void UiRecycledList::ArrangeChildren(UiRect&) {
    if (!content) return;
    const float h = RowHeight();
    UiRect& c = *content;
    const float contentH = static_cast<float>(rowCount_) * h;
    c.anchorMin = Vector2(0.0f, 1.0f);
    c.anchorMax = Vector2(1.0f, 1.0f);
    c.size = Vector2(0.0f, contentH);
    c.anchoredPosition = Vector2(0.0f, position_ - (1.0f - c.pivot.y) * contentH);
    for (const Row& row : rows_) {
        if (row.index < 0 || !row.node) continue;
        UiRect* r = RectOf(*row.node);
        if (!r) continue;
        r->anchorMin = Vector2(0.0f, 1.0f);
        r->anchorMax = Vector2(1.0f, 1.0f);
        r->size = Vector2(0.0f, h);
        // Row 3 at height 80 with pivot 0.5 gets -240 - 40 = -280, the middle of its slot below
        // the content's top.
        r->anchoredPosition = Vector2(0.0f, -static_cast<float>(row.index) * h - (1.0f - r->pivot.y) * h);
    }
}

}  // namespace shimmer
