// What EnvManager, FogManager and PathManager share: runs of consecutive levels
// (groups) that each name one piece of scenery, repeating in a cycle, and the
// walk that picks the group of a level.
#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"

namespace shimmer {

// The most levels one group may cover; with at most kMaxSceneryGroups groups the
// sum of a list stays well inside an int.
inline constexpr int kMaxGroupLevels = 1000000;
inline constexpr int kMaxSceneryGroups = 1000;

// The sum of the groups' level counts, in list order.
int SumGroupLevels(const std::vector<int>& counts);

// The group of a zero-based level index `currentLevel` among groups of `counts`
// levels, with `totalLevels` their sum (as computed at activation): the level is
// folded onto the cycle (a whole cycle's last level stays at the end of it), then
// the first group whose running sum passes it is taken; 0 when none does.
int GroupIndexFor(const std::vector<int>& counts, int totalLevels, int currentLevel);

// The group SetUpEnv applies: `forceGroup` when it is not 0, else the group of the
// current level (LevelManager's external level, from 1). -1, with one error line
// naming `owner` and the field, when that group is not in the list (a forced group
// past its end, an empty list) or there is no LevelManager to ask: a scene set up
// wrongly gets no scenery rather than a crash.
int ChosenSceneryGroup(const Component& owner, const char* listField, int forceGroup,
                       const std::vector<int>& counts, int totalLevels);

// The level counts of a group list, in order.
template <class Group>
std::vector<int> GroupLevelCounts(const std::vector<Group>& groups) {
    std::vector<int> counts;
    counts.reserve(groups.size());
    for (const Group& g : groups) counts.push_back(g._LevelsCount);
    return counts;
}

// Places a copy of a scenery template at the world origin, unrotated, at the top of
// the scene; null (with one error line naming `owner` and `what`) when the
// template is not set or did not load.
SceneNode* PlaceSceneryTemplate(const Component& owner, const Ref<SceneNode>& source, const std::string& what);

}  // namespace shimmer
