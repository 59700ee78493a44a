/*
 * Start totals the groups' level counts, which the group lookup and SetUpEnv both read, so it must
 * run before either.
 */
#include "flow/fog_manager.h"

#include "platform/services/log.h"

namespace shimmer {

void FogManager::Start() { totalLevels = SumGroupLevels(GroupLevelCounts(_EnvGroups)); }

int FogManager::GetGroupIndex(int currentLevel) const {
    return GroupIndexFor(GroupLevelCounts(_EnvGroups), totalLevels, currentLevel);
}

void FogManager::SetUpEnv() {
    const int g = ChosenSceneryGroup(*this, "_EnvGroups", _ForceGroup, GroupLevelCounts(_EnvGroups), totalLevels);
    if (g < 0) return;
    SceneNode* fog = _EnvGroups[static_cast<size_t>(g)]._Fog.Get();
    if (!fog) {
        Log::Error("FogManager on \"" + node().PathName() + "\": _EnvGroups/" + std::to_string(g) +
                   "/_Fog is not set, so no fog is switched on");
        return;
    }
    // Only the chosen node is touched; fog that is already active in another group stays on, so
    // the scene has to start with them inactive.
    fog->SetActive(true);
}

}  // namespace shimmer
