// Places the environment of the current level: the backdrop behind the art piece
// (its background colours and light, hills, sky, ...). Consecutive levels share
// one environment; the groups of levels repeat in a cycle (scenery_groups.h).
#pragma once

#include <vector>

#include "flow/scenery_groups.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/scene_node.h"

namespace shimmer {

struct EnvGroup {
    int _LevelsCount = 0;
    // A template, copied at the world origin.
    Ref<SceneNode> _Env;

    template <class V>
    static void Fields(V& v) {
        v("_LevelsCount", &EnvGroup::_LevelsCount, Limit{0, kMaxGroupLevels});
        v("_Env", &EnvGroup::_Env);
    }
};

class EnvManager : public Component {
public:
    static constexpr const char* kTypeName = "EnvManager";

    // Not 0: the group used whatever the level (so group 0 cannot be forced).
    int _ForceGroup = 0;
    std::vector<EnvGroup> _EnvGroups;
    // The sum of the groups' levels, computed when first activated.
    int totalLevels = 0;

    void Start() override;

    // Places a copy of the chosen group's environment; called by a scene event once
    // the level is settled.
    void SetUpEnv();
    // The group of a zero-based level index.
    int GetGroupIndex(int currentLevel) const;
    // The copy SetUpEnv placed last (empty before, or once it is destroyed).
    SceneNode* placed() const { return placed_.Get(); }

    template <class V>
    static void Fields(V& v) {
        v("_ForceGroup", &EnvManager::_ForceGroup);
        v("_EnvGroups", &EnvManager::_EnvGroups, Limit{0, kMaxSceneryGroups});
        v("totalLevels", &EnvManager::totalLevels);
        v.Method("SetUpEnv", &EnvManager::SetUpEnv);
    }

private:
    Ref<SceneNode> placed_;
};

}  // namespace shimmer
