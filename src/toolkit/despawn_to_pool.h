// Returns its node to a named pool a set time after code arms it (flying coins).
#pragma once

#include <string>

#include "platform/core/component.h"

namespace shimmer {

class DespawnToPool : public Component {
public:
    static constexpr const char* kTypeName = "DespawnToPool";

    float _Time = 5;
    std::string _PoolName;

    // Schedules one return, _Time seconds of game time from now. Each call schedules another.
    void Initialize();
    void BackToPool();

    template <class V>
    static void Fields(V& v) {
        v("_Time", &DespawnToPool::_Time);
        v("_PoolName", &DespawnToPool::_PoolName);
        v.Method("Initialize", &DespawnToPool::Initialize);
        v.Method("BackToPool", &DespawnToPool::BackToPool);
    }
};

}  // namespace shimmer
