// Layouts: components that place the UiRects of their node's children.
//
// The interface system walks each canvas from the top down; at a node with a
// layout it first lets the layout fit the node's own size (a column that grows
// with its rows), places the node, then lets the layout place the children,
// then goes on into them. Inactive children take no room.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace shimmer {

class SceneNode;
class UiRect;

// What the interface system calls on a layout of any kind.
class UiLayoutGroup : public Component {
public:
    // Sets the node's own size from its children (before the node is placed).
    virtual void FitOwnSize(UiRect& /*own*/) {}
    // Places the children inside the node's rectangle (after the node is placed).
    virtual void ArrangeChildren(UiRect& own) = 0;
};

// The heights a layout gives a node; -1: not set.
class UiLayoutSize : public Component {
public:
    static constexpr const char* kTypeName = "UiLayoutSize";

    float minHeight = -1;
    float preferredHeight = -1;

    template <class V>
    static void Fields(V& v) {
        v("minHeight", &UiLayoutSize::minHeight);
        v("preferredHeight", &UiLayoutSize::preferredHeight);
    }
};

// The least height a layout gives `node`: its UiLayoutSize's minHeight when set;
// else what a fitting column on it needs; else its rectangle's height; 0 without a rectangle.
float MinLayoutHeight(const SceneNode& node);
// The height a column gives `node`: its preferred height when set and larger, else its minimum.
float LayoutHeight(const SceneNode& node);

// A vertical layout: children one under the other from the top, each as tall
// as its layout height, spanning the width when controlWidth is set.
class UiColumn : public UiLayoutGroup {
public:
    static constexpr const char* kTypeName = "UiColumn";

    // Inner margins: left, right, top, bottom.
    Vector4 padding{0.0f};
    float spacing = 0.0f;
    // Children span the column's width (less the side margins).
    bool controlWidth = true;
    // The column's own height follows its children.
    bool fitHeight = false;

    // Margins, children and the spaces between them, top to bottom.
    float ContentHeight() const;

    void FitOwnSize(UiRect& own) override;
    void ArrangeChildren(UiRect& own) override;

    template <class V>
    static void Fields(V& v) {
        v("padding", &UiColumn::padding);
        v("spacing", &UiColumn::spacing);
        v("controlWidth", &UiColumn::controlWidth);
        v("fitHeight", &UiColumn::fitHeight);
    }
};

// A table: children fill cells row by row, left to right, one cell per
// column width, from the table's top-left corner.
class UiTable : public UiLayoutGroup {
public:
    static constexpr const char* kTypeName = "UiTable";

    std::vector<float> columnWidths;
    // Height of every row; 0: the tallest cell of the row as it stands.
    float rowHeight = 0.0f;
    // Gaps between columns (x) and rows (y).
    Vector2 spacing{0.0f};

    void SetColumnWidths(std::vector<float> widths) { columnWidths = std::move(widths); }

    void ArrangeChildren(UiRect& own) override;

    template <class V>
    static void Fields(V& v) {
        v("columnWidths", &UiTable::columnWidths, Limit{0, 256});
        v("rowHeight", &UiTable::rowHeight);
        v("spacing", &UiTable::spacing);
        v.Method("SetColumnWidths", &UiTable::SetColumnWidths);
    }
};

}  // namespace shimmer
