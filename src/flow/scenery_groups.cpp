/*
 * Chooses the scenery group for a level and puts copies of scenery templates into the scene.
 * ChosenSceneryGroup takes a forced group as it is or has GroupIndexFor derive one from
 * LevelManager's external level, then checks the result against the list. Failures come back as -1
 * or null, which the caller has to test before using the result.
 */
#include "flow/scenery_groups.h"

#include <algorithm>
#include <climits>

#include "flow/level_manager.h"
#include "platform/core/engine.h"
#include "platform/core/scene_node.h"
#include "platform/services/log.h"

namespace shimmer {

int SumGroupLevels(const std::vector<int>& counts) {
    // Wide, so that a hand-built list past the scene file's bounds cannot overflow.
    long long sum = 0;
    for (int c : counts) sum += c;
    return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

int GroupIndexFor(const std::vector<int>& counts, int totalLevels, int currentLevel) {
    long long level = currentLevel;
    if (totalLevels != 0) {
        level = currentLevel % totalLevels;  // truncated toward zero, as the cycle is written
        // With counts {3, 2} and a total of 5, index 4 gives group 1, while index 5 folds to 0, is
        // put back to 5, and no running sum exceeds it, so group 0 results.
        if (level == 0 && currentLevel != 0) level = totalLevels;
    }
    long long sum = 0;
    for (size_t g = 0; g < counts.size(); ++g) {
        sum += counts[g];
        if (sum > level) return static_cast<int>(g);
    }
    // The last level of a whole cycle equals the last running sum and falls through
    // here: group 0, which is also where the next cycle begins.
    return 0;
}

int ChosenSceneryGroup(const Component& owner, const char* listField, int forceGroup, const std::vector<int>& counts,
                       int totalLevels) {
    const std::string where = owner.type().name + std::string(" on \"") + owner.node().PathName() + "\": ";
    int group = forceGroup;
    if (group == 0) {
        const LevelManager* levels = LevelManager::Instance.Get();
        if (!levels) {
            Log::Error(where + "there is no LevelManager to tell the level, so no scenery is set up");
            return -1;
        }
        group = GroupIndexFor(counts, totalLevels, levels->_ExternalLevel - 1);
    }
    // Tested before the range check, whose message would otherwise compute size() - 1 on an empty
    // list and wrap around.
    if (counts.empty()) {
        Log::Error(where + listField + " is empty, so no scenery is set up (expected at least one group)");
        return -1;
    }
    // GroupIndexFor yields a valid index for a non-empty list, so only a forced group can fail
    // here, hence the field named in the message.
    if (group < 0 || static_cast<size_t>(group) >= counts.size()) {
        Log::Error(where + "_ForceGroup " + std::to_string(group) + " is not a group of " + listField +
                   " (expected 0 to " + std::to_string(counts.size() - 1) + ")");
        return -1;
    }
    return group;
}

SceneNode* PlaceSceneryTemplate(const Component& owner, const Ref<SceneNode>& source, const std::string& what) {
    if (!source) {
        Log::Error(owner.type().name + std::string(" on \"") + owner.node().PathName() + "\": " + what +
                   " is not set, so no scenery is placed");
        return nullptr;
    }
    SceneNode* copy = Instantiate(*source, nullptr);
    if (!copy) return nullptr;
    copy->SetPosition(Vector3(0.0f));
    copy->SetRotation(EulerToQuaternion(Vector3(0.0f)));
    return copy;
}

}  // namespace shimmer
