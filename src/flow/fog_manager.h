// Switches on the fog of the current level: each group names a fog node of the
// scene (inactive, carrying a SceneFog) and the chosen one is activated.
// Consecutive levels share one fog; the groups of levels repeat in a cycle
// (scenery_groups.h).
#pragma once

#include <vector>

#include "flow/scenery_groups.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/scene_node.h"

namespace shimmer {

struct FogGroup {
    int _LevelsCount = 0;
    // A node of the scene, activated for the group.
    Ref<SceneNode> _Fog;

    template <class V>
    static void Fields(V& v) {
        v("_LevelsCount", &FogGroup::_LevelsCount, Limit{0, kMaxGroupLevels});
        v("_Fog", &FogGroup::_Fog);
    }
};

class FogManager : public Component {
public:
    static constexpr const char* kTypeName = "FogManager";

    // Not 0: the group used whatever the level (so group 0 cannot be forced).
    int _ForceGroup = 0;
    std::vector<FogGroup> _EnvGroups;
    // The sum of the groups' levels, computed when first activated.
    int totalLevels = 0;

    void Start() override;

    // Activates the chosen group's fog node; called by a scene event once the level
    // is settled.
    void SetUpEnv();
    // The group of a zero-based level index.
    int GetGroupIndex(int currentLevel) const;

    template <class V>
    static void Fields(V& v) {
        v("_ForceGroup", &FogManager::_ForceGroup);
        v("_EnvGroups", &FogManager::_EnvGroups, Limit{0, kMaxSceneryGroups});
        v("totalLevels", &FogManager::totalLevels);
        v.Method("SetUpEnv", &FogManager::SetUpEnv);
    }
};

}  // namespace shimmer
