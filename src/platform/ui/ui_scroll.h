// Scrolling: a vertical scroll view over a content rectangle, and a
// virtualised list that shows a long run of rows with a few pooled copies of
// one row template.
//
// Both sit on the viewport's node (a UiRect); the content is a child
// rectangle that hangs from the viewport's top (its y anchors are set to the
// top) and moves up as the view scrolls down. Drawing below a scroller is
// clipped to the viewport, and so are pointer hits.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/stored_call.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_layout.h"

namespace shimmer {

class SceneNode;
class UiRect;

// A vertical scroll view. The normalised position is 1 at the top of the
// content and 0 at its bottom. A drag moves the content with the finger; let
// go, it coasts on with its speed, which falls by `deceleration` per second,
// and stops at either end. After a frame in which the position changed, the
// onValueChanged list runs (once), and code hears it through positionChanged
// with the position as (0, normalised position).
class UiScroller : public UiLayoutGroup {
public:
    static constexpr const char* kTypeName = "UiScroller";

    Ref<UiRect> content;
    float normalizedPosition = 1.0f;
    bool inertia = true;
    // The share of its speed a coasting content keeps after one second.
    float deceleration = 0.135f;
    std::vector<StoredCall> onValueChanged;
    Event<Vector2> positionChanged{"UiScroller.positionChanged"};

    void OnEnable() override { notified_ = normalizedPosition; }
    void Update() override;
    void LateUpdate() override;
    void ArrangeChildren(UiRect& own) override;

    // Clamped to 0..1.
    void SetNormalizedPosition(float position);
    // How far the content can move, in interface units (0 when it fits the view).
    float ScrollRange() const;
    // Speed of the content, units per second (positive: content moving up).
    float velocity() const { return velocity_; }
    bool dragging() const { return dragging_; }

    // The pointer's drag, in screen pixels (the interface system calls these).
    void BeginDrag();
    void Drag(Vector2 deltaPixels);
    void EndDrag();

    template <class V>
    static void Fields(V& v) {
        v("content", &UiScroller::content);
        v("normalizedPosition", &UiScroller::normalizedPosition);
        v("inertia", &UiScroller::inertia);
        v("deceleration", &UiScroller::deceleration);
        v("onValueChanged", &UiScroller::onValueChanged, Limit{0, 4096});
        v.Method("SetNormalizedPosition", &UiScroller::SetNormalizedPosition);
    }

private:
    // Moves the content by `units` (positive: up, towards the bottom of the content).
    void MoveBy(float units);

    float velocity_ = 0;
    bool dragging_ = false;
    float notified_ = -1;
    float dragUnits_ = 0;  // movement since the last frame of a drag
    float contentHeight_ = 0, viewHeight_ = 0;
};

// Implemented by a component on a row template's root: told which row the
// copy now shows, each time the list shows it for an index.
class UiListRow {
public:
    virtual ~UiListRow() = default;
    virtual void OnRowIndex(int index) = 0;
};

// A virtualised list: `rowCount` rows of one height, of which only those in
// view exist, as pooled copies of `rowTemplate` under `content`. The position
// is the content's offset from the viewport's top, in interface units; row i
// sits at i × rowHeight, so showing row i at the top means position i × rowHeight.
//
// An animated scroll eases out along a sine and lasts distance ÷ 1000 seconds,
// at most maxScrollTime ÷ 1000, and 0.1 s for a distance under 100 units.
class UiRecycledList : public UiLayoutGroup {
public:
    static constexpr const char* kTypeName = "UiRecycledList";

    Ref<UiRect> content;
    // The row copied (a template path, or an inactive node of the scene).
    Ref<SceneNode> rowTemplate;
    // Height of a row; 0: the template's rectangle's height.
    float rowHeight = 0.0f;
    // The most rows shown at once, however small the row height: each is a copy of the template.
    static constexpr int kMaxRowsInView = 256;
    // The cap on an animated scroll's length, in thousandths of a second.
    float maxScrollTime = 1000.0f;

    void LateUpdate() override;
    void ArrangeChildren(UiRect& own) override;

    // Rebuilds the list for `count` rows (every row shown is told its index again);
    // 0 or less is ignored.
    void SetRowCount(int count);
    int rowCount() const { return rowCount_; }
    // Shows row `index` (clamped to the rows) at the top at once, ending an animated scroll.
    void JumpTo(int index);
    // Scrolls to row `index` (clamped to the rows) along the eased curve.
    void ScrollTo(int index);
    // Seconds an animated scroll over `distance` units lasts.
    float ScrollDuration(float distance) const;
    // Makes spare row copies, off, until there are `count` (at most kMaxRowsInView),
    // so that rows coming into view later copy nothing. Works while the list is off.
    void Reserve(int count);
    // The most rows the view can show at once: every row its height meets at any
    // position (0 without a row height). Places the list's rectangle first, so a
    // list that was never laid out (a hidden panel's) measures its view too.
    int MostRowsInView();

    float position() const { return position_; }
    float RowHeight() const;
    bool scrolling() const { return scroll_.IsPlaying(); }
    // The row copies and the index each shows (-1: spare), for tests.
    struct Row {
        Ref<SceneNode> node;
        int index = -1;
    };
    const std::vector<Row>& rows() const { return rows_; }

    template <class V>
    static void Fields(V& v) {
        v("content", &UiRecycledList::content);
        v("rowTemplate", &UiRecycledList::rowTemplate);
        v("rowHeight", &UiRecycledList::rowHeight);
        v("maxScrollTime", &UiRecycledList::maxScrollTime);
        v.Method("SetRowCount", &UiRecycledList::SetRowCount);
        v.Method("JumpTo", &UiRecycledList::JumpTo);
        v.Method("ScrollTo", &UiRecycledList::ScrollTo);
    }

private:
    // Makes the rows in view exist and tells each new one its index.
    void ShowRowsInView();
    float ViewHeight() const;

    int rowCount_ = 0;
    float position_ = 0;
    TweenHandle scroll_;
    std::vector<Row> rows_;
};

}  // namespace shimmer
