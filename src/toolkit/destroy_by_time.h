// Destroys its node a set time after the node is enabled.
#pragma once

#include "platform/core/component.h"

namespace shimmer {

class DestroyByTime : public Component {
public:
    static constexpr const char* kTypeName = "DestroyByTime";

    float _Time = 0;

    void OnEnable() override;

    template <class V>
    static void Fields(V& v) {
        v("_Time", &DestroyByTime::_Time);
    }
};

}  // namespace shimmer
