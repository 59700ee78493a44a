// Designer data for a multiplier sign of the play field: where it hangs, its
// label, the badge shown beside it, and the factor it stands for.
#pragma once

#include "platform/core/component.h"
#include "platform/core/scene_node.h"
#include "platform/ui/ui_graphic.h"

namespace shimmer {

class Multiplier : public Component {
public:
    static constexpr const char* kTypeName = "Multiplier";

    Ref<SceneNode> _MultiParent;
    Ref<UiLabel> _MultiTxt;
    Ref<SceneNode> _AdImg;
    int value = 2;

    template <class V>
    static void Fields(V& v) {
        v("_MultiParent", &Multiplier::_MultiParent);
        v("_MultiTxt", &Multiplier::_MultiTxt);
        v("_AdImg", &Multiplier::_AdImg);
        v("value", &Multiplier::value);
    }
};

}  // namespace shimmer
