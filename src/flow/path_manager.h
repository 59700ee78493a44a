// Places the path of the current level: the decorations along the way the art
// pieces stand on (a row of flowers, shells, lanterns, ...). Consecutive levels
// share one path; the groups of levels repeat in a cycle (scenery_groups.h).
#pragma once

#include <vector>

#include "flow/scenery_groups.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/scene_node.h"

namespace shimmer {

struct PathGroup {
    int _LevelsCount = 0;
    // A template, copied at the world origin.
    Ref<SceneNode> _Path;

    template <class V>
    static void Fields(V& v) {
        v("_LevelsCount", &PathGroup::_LevelsCount, Limit{0, kMaxGroupLevels});
        v("_Path", &PathGroup::_Path);
    }
};

class PathManager : public Component {
public:
    static constexpr const char* kTypeName = "PathManager";

    // Not 0: the group used whatever the level (so group 0 cannot be forced).
    int _ForceGroup = 0;
    std::vector<PathGroup> _PathGroups;
    // The sum of the groups' levels, computed when first activated.
    int totalLevels = 0;

    void Start() override;

    // Places a copy of the chosen group's path; called by a scene event once
    // the level is settled.
    void SetUpEnv();
    // The group of a zero-based level index.
    int GetGroupIndex(int currentLevel) const;
    // The copy SetUpEnv placed last (empty before, or once it is destroyed).
    SceneNode* placed() const { return placed_.Get(); }

    template <class V>
    static void Fields(V& v) {
        v("_ForceGroup", &PathManager::_ForceGroup);
        v("_PathGroups", &PathManager::_PathGroups, Limit{0, kMaxSceneryGroups});
        v("totalLevels", &PathManager::totalLevels);
        v.Method("SetUpEnv", &PathManager::SetUpEnv);
    }

private:
    Ref<SceneNode> placed_;
};

}  // namespace shimmer
