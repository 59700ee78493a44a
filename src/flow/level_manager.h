// The level catalogue: maps the ever-growing level number onto the cycling
// list of templates, reads and advances the saved level, and places the level.
#pragma once

#include <vector>

#include "flow/level_detail_script.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/instance_ref.h"
#include "platform/core/scene_node.h"

namespace shimmer {

class GameController;

class LevelManager : public Component {
public:
    static constexpr const char* kTypeName = "LevelManager";
    // Also runs while the scene is edited: the naming tool works there.
    static constexpr bool kRunInEditMode = true;
    static inline InstanceRef<LevelManager> Instance;

    bool _Rename = false;
    bool _OverrideLevel = false;
    int levelToOverride = 1;
    int _MaxLevel = 1;
    std::vector<Ref<SceneNode>> _Levels;
    int _InternalLevel = 1;
    int _ExternalLevel = 1;
    Ref<SceneNode> _ActiveLevel;
    Ref<LevelDetailScript> _CurrentLevelInfo;

    void Awake() override;
    void Start() override;
    void Update() override;

    // Whether a level is left to play once the list was checked (in play): false when no
    // listed template loaded and passed the checks, or none was listed.
    bool HasPlayableLevel() const { return !_Levels.empty(); }
    // Advances and stores the level number; the caller reloads the scene.
    void GoToNextLevel();
    // Refuses a level whose tree holds a LevelManager (this one, when the entry is the
    // manager's own node or above it): placing it would place levels without end.
    void CheckLoaded(LoadContext& ctx) const;
    // Template index for an external level number: E = 1..M select 0..M-1, then the list repeats.
    int InternalLevelFor(int externalLevel) const;

    template <class V>
    static void Fields(V& v) {
        v("_Rename", &LevelManager::_Rename);
        v("_OverrideLevel", &LevelManager::_OverrideLevel);
        v("levelToOverride", &LevelManager::levelToOverride);
        v("_Levels", &LevelManager::_Levels, Limit{0, 1000, /*skipBrokenTemplates=*/true});
        v.Method("GoToNextLevel", &LevelManager::GoToNextLevel);
    }

private:
    // Play: keeps in _Levels only the levels that can be played, with one error per fault.
    void CheckLevels();
    // The faults of one level (each a message), with the active-piece layer of `controller`.
    static std::vector<std::string> LevelFaults(const SceneNode& level, const GameController* controller);
    void PlaceLevel();
    void RenameTemplates();
};

}  // namespace shimmer
