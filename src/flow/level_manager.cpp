/*
 * Turns a saved, ever-growing level number into one of a finite list of templates and puts a copy
 * of it in the scene. In play, Awake first strips the list of entries that cannot be played and
 * takes its length; Start then reads the number, derives the index from that length and places the
 * level. That order matters, because the index is only valid for the list as it stood when the
 * length was taken. Advancing changes the numbers and the store, not the level already placed.
 * Outside play nothing is stripped or placed, but the templates can still be renamed.
 */
#include "flow/level_manager.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "flow/data_strings.h"
#include "flow/game_controller.h"
#include "platform/services/device.h"
#include "platform/core/engine.h"
#include "platform/core/serialize.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"

namespace shimmer {

void LevelManager::Awake() {
    Instance.Publish(this);  // the first one created wins
    if (Device::isPlaying()) CheckLevels();
    // Taken after CheckLevels, so in play it counts only the levels kept and every index derived
    // from it stays inside the shortened list.
    _MaxLevel = static_cast<int>(_Levels.size());
}

// Gathers every fault it can rather than stopping at the first, so one run reports all that needs
// mending. An empty result means the level is playable. A part that fails one check skips its
// later ones, which would have nothing sound to work on.
std::vector<std::string> LevelManager::LevelFaults(const SceneNode& level, const GameController* controller) {
    std::vector<std::string> faults;
    const LevelDetailScript* info = level.GetComponent<LevelDetailScript>();
    if (!info) return {"its root has no LevelDetailScript"};
    if (info->_Parts.empty()) faults.push_back("_Parts is empty, so the level cannot be finished");
    for (size_t p = 0; p < info->_Parts.size(); ++p) {
        const std::string part = "_Parts/" + std::to_string(p);
        const SceneNode* root = info->_Parts[p]._PieceParent.Get();
        if (!root) {
            faults.push_back(part + "/_PieceParent is not set");
            continue;
        }
        // The level's root may itself serve as a part; anything else must be below it.
        if (root != &level && !root->IsChildOf(level)) {
            faults.push_back(part + "/_PieceParent \"" + root->PathName() + "\" lies outside the level");
            continue;
        }
        const std::string named = part + " (\"" + root->PathName() + "\")";
        const std::vector<Collider*> colliders = root->GetComponentsInChildren<Collider>(/*includeInactive=*/true);
        if (colliders.empty()) {
            faults.push_back(named + " has no collider, so no touch can reach it");
            continue;
        }
        // The first part starts in play: the layer its touches and glitter are cast against.
        // Later parts are moved onto it when their turn comes.
        if (p == 0 && controller)
            for (const Collider* c : colliders)
                if (c->node().layer() != controller->_ActivePieceLayer) {
                    faults.push_back(named + ": \"" + c->node().PathName() + "\" is on layer " +
                                     std::to_string(c->node().layer()) + ", not the active-piece layer " +
                                     std::to_string(controller->_ActivePieceLayer));
                    // One collider on a wrong layer is enough to reject the part, so the others
                    // are not listed.
                    break;
                }
        // The list is known not to be empty here, so the box can start from the first collider and
        // grow over the rest.
        Bounds box = colliders[0]->bounds();
        for (size_t i = 1; i < colliders.size(); ++i) box.Encapsulate(colliders[i]->bounds());
        const Vector3 size = box.size();
        // Written as a negated test so that a NaN size is also a fault; depth is not checked,
        // since only x and y face the camera.
        if (!(size.x > 0 && size.y > 0)) {
            char text[64];
            std::snprintf(text, sizeof text, "%g x %g", size.x, size.y);
            faults.push_back(named + " has no area facing the camera (its colliders span " + text + ")");
        }
    }
    return faults;
}

void LevelManager::CheckLevels() {
    // Fields are loaded before any Awake, so the controller's layers are known here
    // whatever the order of the nodes.
    const GameController* controller = GameController::Instance.Get();
    if (!controller && node().scene()) {
        const auto all = node().scene()->FindAll<GameController>(/*includeInactive=*/true);
        // With no controller found either way the pointer stays null, and LevelFaults leaves out
        // the layer check.
        if (!all.empty()) controller = all.front();
    }
    const std::string where = "LevelManager on \"" + node().PathName() + "\": ";
    std::vector<Ref<SceneNode>> playable;
    for (size_t i = 0; i < _Levels.size(); ++i) {
        const SceneNode* level = _Levels[i].Get();
        if (!level) continue;  // not set, or its template did not load (said when the scene loaded)
        const std::vector<std::string> faults = LevelFaults(*level, controller);
        for (const std::string& f : faults)
            Log::Error(where + "_Levels/" + std::to_string(i) + " (\"" + level->name() + "\"): " + f +
                       "; the level is left out");
        if (faults.empty()) playable.push_back(_Levels[i]);
    }
    if (playable.empty() && !_Levels.empty())
        Log::Error(where + "none of the " + std::to_string(_Levels.size()) + " levels of _Levels can be played");
    // Dropping an entry moves the later ones down: if the second of three levels is faulty, level
    // 2 now plays what was listed third, and the cycle is two long.
    _Levels = std::move(playable);
}

void LevelManager::CheckLoaded(LoadContext& ctx) const {
    for (size_t i = 0; i < _Levels.size(); ++i) {
        const SceneNode* level = _Levels[i].Get();
        // Entries that are not set are passed over here and dropped later by CheckLevels in play.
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
    // Avoids a division by zero; the 0 returned is not a usable index then, which is why
    // PlaceLevel tests for an empty list first.
    if (_MaxLevel <= 0) return 0;
    const int r = externalLevel % _MaxLevel;  // truncated toward zero: keeps the sign of E
    // With 5 levels, 7 leaves 2 and gives index 1, while 5 leaves 0, is read as 5 and gives index
    // 4. A negative number would give a negative index, so Start replaces it beforehand.
    return (r == 0 ? _MaxLevel : r) - 1;
}

void LevelManager::Start() {
    int level;
    if (Device::isIOS()) {
        _OverrideLevel = false;  // the designer's override never applies on that platform
        level = Prefs::GetInt(DataStrings::_Level, 1);
    } else if (_OverrideLevel) {
        level = levelToOverride;
        // The override is stored too, so the saved number agrees with the level being played.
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
    // Both references are set before SetLevel is called, since that call is passed nothing about
    // the level.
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
    // The limit is tested before adding because signed overflow is undefined in C++.
    const int next = _ExternalLevel == INT_MAX ? INT_MAX : _ExternalLevel + 1;
    _InternalLevel = InternalLevelFor(next);
    _ExternalLevel = next;
    Prefs::SetInt(DataStrings::_Level, next);
}

void LevelManager::Update() {
    if (!_Rename) return;
    // Cleared first, so one tick of the flag gives one renaming.
    _Rename = false;
    RenameTemplates();
}

void LevelManager::RenameTemplates() {
    const size_t count = std::min(node().ChildCount(), _Levels.size());
    for (size_t i = 0; i < count; ++i) {
        SceneNode* level = _Levels[i].Get();
        if (!level) continue;
        const LevelDetailScript* info = level->GetComponent<LevelDetailScript>();
        // Numbers start at 1 to match level numbers: index 0 with the name Rose becomes
        // Level_1_Rose, and without details just Level_1_.
        level->SetName("Level_" + std::to_string(i + 1) + "_" + (info ? info->_Name : std::string()));
    }
}

}  // namespace shimmer
