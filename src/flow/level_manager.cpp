#include "flow/level_manager.h"

#include <climits>

#include "flow/data_strings.h"
#include "flow/game_controller.h"
#include "platform/services/device.h"
#include "platform/core/engine.h"
#include "platform/core/serialize.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"

namespace shimmer {

void LevelManager::Awake() {
    Instance.Publish(this);  // the first one created wins
    _MaxLevel = static_cast<int>(_Levels.size());
}

void LevelManager::CheckLoaded(LoadContext& ctx) const {
    for (size_t i = 0; i < _Levels.size(); ++i) {
        const SceneNode* level = _Levels[i].Get();
        if (!level) continue;
        // Iterative: a level is a tree of any shape that loaded.
        std::vector<const SceneNode*> stack{level};
        while (!stack.empty()) {
            const SceneNode* n = stack.back();
            stack.pop_back();
            if (const LevelManager* other = n->GetComponent<LevelManager>()) {
                ctx.Push("_Levels");
                ctx.Push(std::to_string(i));
                ctx.Fail("the level \"" + ctx.PathInFile(*level) + "\" holds " +
                         (other == this ? std::string("this LevelManager")
                                        : "a LevelManager on \"" + ctx.PathInFile(*n) + "\"") +
                         ", so placing it would place levels without end (expected a level without a LevelManager)");
            }
            for (size_t c = 0; c < n->ChildCount(); ++c) stack.push_back(n->GetChild(c));
        }
    }
}

int LevelManager::InternalLevelFor(int externalLevel) const {
    if (_MaxLevel <= 0) return 0;
    const int r = externalLevel % _MaxLevel;  // truncated toward zero: keeps the sign of E
    return (r == 0 ? _MaxLevel : r) - 1;
}

void LevelManager::Start() {
    int level;
    if (Device::isIOS()) {
        _OverrideLevel = false;  // the designer's override never applies on that platform
        level = Prefs::GetInt(DataStrings::_Level, 1);
    } else if (_OverrideLevel) {
        level = levelToOverride;
        Prefs::SetInt(DataStrings::_Level, level);
    } else {
        level = Prefs::GetInt(DataStrings::_Level, 1);
    }
    if (level < 0) {
        // No template corresponds to a negative level; such a number can only come from a
        // damaged store or a mistyped override. Start again from level 1 and store that.
        Log::Warning("LevelManager: level " + std::to_string(level) + " is negative; playing level 1");
        level = 1;
        Prefs::SetInt(DataStrings::_Level, level);
    }
    _ExternalLevel = level;
    _InternalLevel = InternalLevelFor(level);
    if (Device::isPlaying()) PlaceLevel();
}

void LevelManager::PlaceLevel() {
    if (_Levels.empty()) {
        Log::Error("LevelManager on \"" + node().PathName() + "\": _Levels is empty, so no level can be placed");
        return;
    }
    const Ref<SceneNode>& source = _Levels[static_cast<size_t>(_InternalLevel)];
    if (!source) {
        Log::Error("LevelManager: _Levels[" + std::to_string(_InternalLevel) + "] is not set");
        return;
    }
    SceneNode* copy = Instantiate(*source, &node());
    if (!copy) return;
    _ActiveLevel = copy;
    _CurrentLevelInfo = copy->GetComponent<LevelDetailScript>();
    copy->SetActive(true);
    if (!_CurrentLevelInfo) {
        Log::Error("LevelManager: the level template \"" + source->name() + "\" has no LevelDetailScript");
        return;
    }
    if (!GameController::Instance) {
        Log::Error("LevelManager: there is no GameController in the scene to take the level");
        return;
    }
    GameController::Instance->SetLevel();
}

void LevelManager::GoToNextLevel() {
    // Only a hand-edited store gets here, but one more level must not wrap the
    // number round to negative: the last number is played again instead.
    if (_ExternalLevel == INT_MAX)
        Log::Warning("LevelManager: level " + std::to_string(INT_MAX) + " is the last level number; it is played again");
    const int next = _ExternalLevel == INT_MAX ? INT_MAX : _ExternalLevel + 1;
    _InternalLevel = InternalLevelFor(next);
    _ExternalLevel = next;
    Prefs::SetInt(DataStrings::_Level, next);
}

void LevelManager::Update() {
    if (!_Rename) return;
    _Rename = false;
    RenameTemplates();
}

void LevelManager::RenameTemplates() {
    const size_t count = std::min(node().ChildCount(), _Levels.size());
    for (size_t i = 0; i < count; ++i) {
        SceneNode* level = _Levels[i].Get();
        if (!level) continue;
        const LevelDetailScript* info = level->GetComponent<LevelDetailScript>();
        level->SetName("Level_" + std::to_string(i + 1) + "_" + (info ? info->_Name : std::string()));
    }
}

}  // namespace shimmer
