// The names of the animation parameters that characters' animators share
// (Animator parameters and triggers), kept in one place for the scene.
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/instance_ref.h"

namespace shimmer {

class AnimParamManager : public Component {
public:
    static constexpr const char* kTypeName = "AnimParamManager";
    static inline InstanceRef<AnimParamManager> Instance;

    std::string _IdleParam;
    std::string _WalkParam;
    std::string _RunParam;
    std::string _DeathParam;
    std::string _DanceParam;
    std::string _HandTapParam;

    // The first one created becomes Instance.
    void Awake() override { Instance.Publish(this); }

    template <class V>
    static void Fields(V& v) {
        v("_IdleParam", &AnimParamManager::_IdleParam);
        v("_WalkParam", &AnimParamManager::_WalkParam);
        v("_RunParam", &AnimParamManager::_RunParam);
        v("_DeathParam", &AnimParamManager::_DeathParam);
        v("_DanceParam", &AnimParamManager::_DanceParam);
        v("_HandTapParam", &AnimParamManager::_HandTapParam);
    }
};

}  // namespace shimmer
