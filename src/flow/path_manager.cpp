/*
 * Start sums the groups' level counts, and both the group lookup and the placing of the path work
 * from that total, so Start must come first.
 */
#include "flow/path_manager.h"

namespace shimmer {

void PathManager::Start() { totalLevels = SumGroupLevels(GroupLevelCounts(_PathGroups)); }

int PathManager::GetGroupIndex(int currentLevel) const {
    return GroupIndexFor(GroupLevelCounts(_PathGroups), totalLevels, currentLevel);
}

void PathManager::SetUpEnv() {
    const int g = ChosenSceneryGroup(*this, "_PathGroups", _ForceGroup, GroupLevelCounts(_PathGroups), totalLevels);
    // A negative index means no group, so nothing is placed.
    if (g < 0) return;
    if (SceneNode* copy = PlaceSceneryTemplate(*this, _PathGroups[static_cast<size_t>(g)]._Path,
                                               "_PathGroups/" + std::to_string(g) + "/_Path"))
        placed_ = copy;
}

}  // namespace shimmer
