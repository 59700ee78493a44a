/*
 * Arranges a node's active children as a column or a table by writing their anchors, size and
 * anchoredPosition; the nodes move only when those rects are placed afterwards. Column heights are
 * found by recursion: LayoutHeight may ask a fitting column for its ContentHeight, which asks
 * LayoutHeight for each child. Both layouts work down from the parent's top edge, so their y
 * offsets grow more negative.
 */
#include "platform/ui/ui_layout.h"

#include <algorithm>

#include "platform/core/scene_node.h"
#include "platform/ui/ui_rect.h"

namespace shimmer {

float MinLayoutHeight(const SceneNode& node) {
    // Zero counts as set, and a set minimum wins over the column's content even when it is
    // smaller.
    if (const UiLayoutSize* s = node.GetComponent<UiLayoutSize>(); s && s->enabled() && s->minHeight >= 0)
        return s->minHeight;
    if (const UiColumn* c = node.GetComponent<UiColumn>(); c && c->enabled() && c->fitHeight) return c->ContentHeight();
    if (const UiRect* r = RectOf(node)) return r->rectSize().y;
    return 0.0f;
}

float LayoutHeight(const SceneNode& node) {
    const float least = MinLayoutHeight(node);
    if (const UiLayoutSize* s = node.GetComponent<UiLayoutSize>(); s && s->enabled() && s->preferredHeight >= 0)
        return std::max(least, s->preferredHeight);
    // With a minimum of 40, a preferred height of 60 gives 60 and one of 30 gives 40.
    return least;
}

// ---- column ----

float UiColumn::ContentHeight() const {
    float h = padding.z + padding.w;
    int rows = 0;
    const SceneNode& n = node();
    for (size_t i = 0; i < n.ChildCount(); ++i) {
        const SceneNode& child = *n.GetChild(i);
        if (!child.activeSelf() || !RectOf(child)) continue;
        h += LayoutHeight(child);
        ++rows;
    }
    // Gaps lie only between rows: three rows have two, and an empty column is just its margins.
    if (rows > 1) h += spacing * static_cast<float>(rows - 1);
    return h;
}

void UiColumn::FitOwnSize(UiRect& own) {
    if (fitHeight) own.SetHeight(ContentHeight());
}

void UiColumn::ArrangeChildren(UiRect&) {
    const float left = padding.x, right = padding.y;
    float y = -padding.z;
    SceneNode& n = node();
    for (size_t i = 0; i < n.ChildCount(); ++i) {
        SceneNode& child = *n.GetChild(i);
        UiRect* r = RectOf(child);
        if (!child.activeSelf() || !r) continue;
        const float h = LayoutHeight(child);
        // With both anchors on the top edge the parent's height adds nothing, so size.y is the
        // whole height.
        r->anchorMin.y = r->anchorMax.y = 1.0f;
        r->size.y = h;
        // The offset is to the pivot, not the top edge: at y = -10, a row 40 high with pivot 0.5
        // sits at -30.
        r->anchoredPosition.y = y - (1.0f - r->pivot.y) * h;
        if (controlWidth) {
            r->anchorMin.x = 0.0f;
            r->anchorMax.x = 1.0f;
            // The anchors already span the full width, so the size is what to take off it.
            r->size.x = -(left + right);
            r->anchoredPosition.x = left * (1.0f - r->pivot.x) - right * r->pivot.x;
        }
        y -= h + spacing;
    }
}

// ---- table ----

void UiTable::ArrangeChildren(UiRect&) {
    if (columnWidths.empty()) return;
    SceneNode& n = node();
    const size_t count = n.ChildCount(), columns = columnWidths.size();
    auto cell = [&](size_t i) -> UiRect* { return n.GetChild(i)->activeSelf() ? RectOf(*n.GetChild(i)) : nullptr; };
    float top = 0.0f;
    // Row by row, without a list of cells: a layout runs every frame and allocates nothing.
    for (size_t begin = 0; begin < count;) {
        size_t end = begin;
        float h = rowHeight;
        // Inactive children are stepped over without using up a column, so a row may cover more
        // children than it has cells.
        for (size_t taken = 0; end < count && taken < columns; ++end)
            if (UiRect* c = cell(end)) {
                ++taken;
                if (rowHeight <= 0) h = std::max(h, c->rectSize().y);
            }
        float x = 0.0f;
        size_t column = 0;
        for (size_t i = begin; i < end; ++i) {
            UiRect* c = cell(i);
            if (!c) continue;
            const float w = columnWidths[column++];
            c->anchorMin = c->anchorMax = Vector2(0.0f, 1.0f);
            c->size = Vector2(w, h);
            c->anchoredPosition = Vector2(x + c->pivot.x * w, -top - (1.0f - c->pivot.y) * h);
            x += w + spacing.x;
        }
        if (column > 0) top += h + spacing.y;
        begin = end;
    }
}

}  // namespace shimmer
