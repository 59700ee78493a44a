// Fits a one-column table to the canvas: the column is the canvas's width less
// one unit, whatever size the screen has.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/object.h"

namespace shimmer {

class UiRect;
class UiTable;

class TableLayoutHelper : public Component {
public:
    static constexpr const char* kTypeName = "TableLayoutHelper";

    Ref<UiRect> _Canvas;
    Ref<UiTable> _TableLayout;

    void Start() override;

    template <class V>
    static void Fields(V& v) {
        v("_Canvas", &TableLayoutHelper::_Canvas);
        v("_TableLayout", &TableLayoutHelper::_TableLayout);
    }
};

}  // namespace shimmer
