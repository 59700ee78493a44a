// Returns its node to a named pool a set time after the node is enabled, so
// every instance taken from a pool carries its own lifetime.
#pragma once

#include <string>

#include "platform/core/component.h"

namespace shimmer {

class ReturnToPool : public Component {
public:
    static constexpr const char* kTypeName = "ReturnToPool";

    std::string _Pool;
    float _Time = 0;

    void OnEnable() override;
    void DespawnToPool();

    template <class V>
    static void Fields(V& v) {
        v("_Pool", &ReturnToPool::_Pool);
        v("_Time", &ReturnToPool::_Time);
        v.Method("DespawnToPool", &ReturnToPool::DespawnToPool);
    }
};

}  // namespace shimmer
