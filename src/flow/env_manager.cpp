/*
 * Start sums the groups' level counts, and both the level-to-group lookup and SetUpEnv's choice of
 * a group depend on that total, so Start has to run first.
 */
#include "flow/env_manager.h"

namespace shimmer {

void EnvManager::Start() { totalLevels = SumGroupLevels(GroupLevelCounts(_EnvGroups)); }

int EnvManager::GetGroupIndex(int currentLevel) const {
    return GroupIndexFor(GroupLevelCounts(_EnvGroups), totalLevels, currentLevel);
}

void EnvManager::SetUpEnv() {
    const int g = ChosenSceneryGroup(*this, "_EnvGroups", _ForceGroup, GroupLevelCounts(_EnvGroups), totalLevels);
    if (g < 0) return;
    // When no copy is made, placed_ keeps pointing at the previous one.
    if (SceneNode* copy = PlaceSceneryTemplate(*this, _EnvGroups[static_cast<size_t>(g)]._Env,
                                               "_EnvGroups/" + std::to_string(g) + "/_Env"))
        placed_ = copy;
}

}  // namespace shimmer
