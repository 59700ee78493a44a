// The game flow controller: takes the placed level, starts the interface, checks
// the rate-prompt schedule at each level start, walks the level's parts, and
// runs the level-complete and level-failed sequences.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "flow/glitter_index.h"
#include "flow/level_detail_script.h"
#include "platform/core/component.h"
#include "platform/core/instance_ref.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/core/routine.h"
#include "platform/core/scene_node.h"
#include "toolkit/material_with_string.h"

namespace shimmer {

class ParticleEmitter;
class UIManager;

enum class GameState { Idle = 0, Gameplay = 1, Completed = 2, Failed = 3 };

template <>
struct EnumNames<GameState> {
    static constexpr std::pair<GameState, const char*> entries[] = {
        {GameState::Idle, "Idle"}, {GameState::Gameplay, "Gameplay"},
        {GameState::Completed, "Completed"}, {GameState::Failed, "Failed"}};
};

class GameController : public Component {
public:
    static constexpr const char* kTypeName = "GameController";
    static inline InstanceRef<GameController> Instance;

    GameState _State = GameState::Gameplay;
    int _ExtraRankForAd = 500;
    // The game camera; the interface's coin flights read it.
    Ref<Camera> _Cam;
    Ref<UIManager> _UIManager;
    Ref<LevelDetailScript> _CurrentLevelInfo;
    Ref<SceneNode> _FinisParticles;
    int currentPart = 0;
    int _ActivePieceLayer = 0;
    int _DonePieceLayer = 0;

    // Glitter deposition.
    float _MinGlitterParticleDist = 0.1f;
    Vector3 glitterParticleOffset{0.0f};
    LayerMask _ActivePieceLayerMask;
    Ray _Ray;
    RaycastHit _Hit;
    std::string _3DPool;
    Ref<SceneNode> _GlittlerParticles;
    Ref<ParticleEmitter> _SprayParticle;
    // When set, the win panel stays up until the player presses Continue (the
    // interface's OnLevelContinue), so there is time to buy upgrades on it; when
    // not, the next level follows 1.5 s after the panel shows.
    bool _WaitForContinue = false;
    // Materials and colours by name, for the scene's use.
    Ref<MaterialWithString> _MatStrings;

    void Awake() override;

    // Takes over the level LevelManager placed and starts the interface for it.
    void SetLevel();
    // Rate-prompt check at the level start; the first part becomes current.
    void StartGame();
    // Marks the active part done and activates the next, or completes the level.
    void GoToNextPart();
    Routine OnLevelComplete();
    Routine ShowFinishParticles();
    Routine OnLevelFailed();
    // Advances the saved level and reloads the scene.
    void GoToNextLevel();
    // Normal speed, then the scene is reloaded.
    void Restart();
    void OnLevelReset() { Restart(); }
    void OnLevelRetry() { Restart(); }
    // The flow's pause runs the game at a hundredth of its speed, not at zero.
    void OnGamePaused();
    void OnGameResumed();
    // Lays one glitter particle on the active part where a ray forward from the
    // brush position `pos` hits it, unless a particle of that part is within
    // _MinGlitterParticleDist of the hit.
    void GenerateGlitterParticle(Vector3 pos);

    template <class V>
    static void Fields(V& v) {
        v("_State", &GameController::_State);
        v("_ExtraRankForAd", &GameController::_ExtraRankForAd);
        v("_Cam", &GameController::_Cam);
        v("_UIManager", &GameController::_UIManager);
        v("_FinisParticles", &GameController::_FinisParticles);
        v("_ActivePieceLayer", &GameController::_ActivePieceLayer, Limit{0, 31});
        v("_DonePieceLayer", &GameController::_DonePieceLayer, Limit{0, 31});
        v("_MinGlitterParticleDist", &GameController::_MinGlitterParticleDist);
        v("glitterParticleOffset", &GameController::glitterParticleOffset);
        v("_ActivePieceLayerMask", &GameController::_ActivePieceLayerMask);
        v("_3DPool", &GameController::_3DPool);
        v("_GlittlerParticles", &GameController::_GlittlerParticles);
        v("_SprayParticle", &GameController::_SprayParticle);
        v("_WaitForContinue", &GameController::_WaitForContinue);
        v("_MatStrings", &GameController::_MatStrings);
        v.Method("SetLevel", &GameController::SetLevel);
        v.Method("StartGame", &GameController::StartGame);
        v.Method("GoToNextPart", &GameController::GoToNextPart);
        v.Method("OnLevelComplete", &GameController::OnLevelComplete);
        v.Method("ShowFinishParticles", &GameController::ShowFinishParticles);
        v.Method("OnLevelFailed", &GameController::OnLevelFailed);
        v.Method("GoToNextLevel", &GameController::GoToNextLevel);
        v.Method("Restart", &GameController::Restart);
        v.Method("OnLevelReset", &GameController::OnLevelReset);
        v.Method("OnLevelRetry", &GameController::OnLevelRetry);
        v.Method("OnGamePaused", &GameController::OnGamePaused);
        v.Method("OnGameResumed", &GameController::OnGameResumed);
        v.Method("GenerateGlitterParticle", &GameController::GenerateGlitterParticle);
    }

private:
    void RateCheck();
    // At the level's start: builds what its parts will need when they become
    // active, and makes room for the glitter they can hold (pool instances,
    // the distance indexes, the lists), so that play itself builds nothing.
    void PrepareLevel();
    // The spray's colour: its single colour, or the second of its two colours.
    Color SprayColor() const;
    void Tint(SceneNode& glitter) const;

    // One distance index per part, in the order of _Parts.
    std::vector<GlitterIndex> glitterIndex_;
    // The finish effects being shown one by one (ShowFinishParticles).
    std::vector<Ref<SceneNode>> finishEffects_;
    bool warnedGlitterSetup_ = false;
};

}  // namespace shimmer
