/*
 * Drives one level from start to reload. SetLevel takes the placed level, reserves room for it and
 * starts the interface, which calls back StartGame; GoToNextPart then moves currentPart through
 * the parts until the completion routine runs. GenerateGlitterParticle works on the part at
 * currentPart meanwhile, and _State keeps the completion and failure routines from running twice
 * in a row. Advancing or retrying both end in a scene reload.
 */
#include "flow/game_controller.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <string>

#include "audio/sound_manager.h"
#include "flow/data_strings.h"
#include "flow/level_manager.h"
#include "interface/ui_manager.h"
#include "meta/app_rating_script.h"
#include "platform/services/analytics.h"
#include "platform/core/engine.h"
#include "platform/services/log.h"
#include "platform/render/art_part.h"
#include "platform/render/paint.h"
#include "platform/render/particles.h"
#include "platform/core/pool.h"
#include "platform/physics/physics.h"
#include "platform/services/prefs.h"
#include "platform/core/time.h"
#include "toolkit/util.h"

namespace shimmer {

void GameController::Awake() {
    Instance.Publish(this);  // the first one created wins
    Time::SetTargetFrameRate(60);
    Analytics::Initialize();
    _State = GameState::Gameplay;
}

// The order matters: PrepareLevel reads _CurrentLevelInfo and _FinisParticles, so both are set
// first, and it runs before the interface starts play. A level's own finish effects replace the
// controller's; without them the controller's stay. A missing level or interface does not stop the
// rest of the method.
void GameController::SetLevel() {
    if (!LevelManager::Instance) {
        Log::Error("GameController.SetLevel: there is no LevelManager in the scene");
        return;
    }
    _CurrentLevelInfo = LevelManager::Instance->_CurrentLevelInfo;
    if (_CurrentLevelInfo && _CurrentLevelInfo->_FinishParticles) _FinisParticles = _CurrentLevelInfo->_FinishParticles;
    if (_CurrentLevelInfo && _CurrentLevelInfo->_Parts.empty())
        Log::Error("GameController: the level \"" + _CurrentLevelInfo->_Name + "\" has no parts and cannot be finished");
    PrepareLevel();
    if (_UIManager) {
        _UIManager->SetValues();
        _UIManager->StartLevel();  // calls back StartGame()
    }
    Analytics::ProgressionStart(std::to_string(LevelManager::Instance->_ExternalLevel));
}

namespace {
// Room made for the glitter of one level at most, whatever its parts claim.
constexpr int kMostGlitterPerLevel = 4096;

// How many particles, each farther than `spacing` from every other, fit on a
// flat face lying in the box `b`: the discs of radius spacing / 2 around them
// do not overlap and lie in the face grown by that much, whose area is at most
// the root of the sum of the squared areas of the (grown) box's faces.
double MostParticlesOnAFaceIn(const Bounds& b, float spacing) {
    // Half the spacing is added on each side, so each axis grows by one whole spacing. A flat 1 x
    // 1 x 0 box with spacing 0.1 grows to 1.1 x 1.1 x 0.1: the root is about 1.22, a disc covers
    // about 0.00785, and the result is about 156.
    const Vector3 s = b.size() + Vector3(spacing);
    const double xy = double(s.x) * s.y, xz = double(s.x) * s.z, yz = double(s.y) * s.z;
    const double disc = glm::pi<double>() * spacing * spacing / 4;
    return std::sqrt(xy * xy + xz * xz + yz * yz) / disc + 1;
}
}  // namespace

void GameController::PrepareLevel() {
    if (!_CurrentLevelInfo) return;
    if (SceneNode* effects = _FinisParticles.Get()) finishEffects_.reserve(effects->ChildCount());
    std::vector<ArtPiece>& parts = _CurrentLevelInfo->_Parts;
    // Replaces any earlier indexes with empty ones, so that entry i belongs to part i.
    glitterIndex_.assign(parts.size(), GlitterIndex());
    const float spacing = _MinGlitterParticleDist;
    // The estimate divides by the spacing squared, so a tiny, negative or non-finite spacing gets
    // no estimate. Nothing is reserved then, and the lists grow as glitter is laid.
    const bool bounded = spacing > 1e-3f && std::isfinite(spacing);
    double total = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        SceneNode* root = parts[i]._PieceParent.Get();
        if (!root) continue;
        double most = 0;
        // Inactive children are included because later parts stay inactive until GoToNextPart
        // reaches them. The mesh() result is dropped; the call is made for the work it does.
        for (ArtPart* a : root->GetComponentsInChildren<ArtPart>(/*includeInactive=*/true)) a->mesh();
        for (Paintable* p : root->GetComponentsInChildren<Paintable>(/*includeInactive=*/true)) p->EnsureReady();
        for (Collider* c : root->GetComponentsInChildren<Collider>(/*includeInactive=*/true)) {
            Physics::Prepare(*c);
            if (bounded) most += MostParticlesOnAFaceIn(c->bounds(), spacing);
        }
        // The cap is applied while the value is still a double, so the conversion to an integer
        // cannot overflow.
        const size_t room = static_cast<size_t>(std::min<double>(most, kMostGlitterPerLevel));
        parts[i]._GlitterParticles.reserve(room);
        root->ReserveChildren(root->ChildCount() + room);  // the glitter is laid under the part
        glitterIndex_[i].Reserve(room);
        total += most;
    }
    // The parts share one pool, so it is sized by their sum under a single cap. Two parts
    // estimated at 3000 each get room for 3000 apiece in their lists, but the pool reserves 4096.
    if (bounded && _GlittlerParticles && total > 0)
        Pools::Reserve(_3DPool, *_GlittlerParticles, static_cast<int>(std::min<double>(total, kMostGlitterPerLevel)));
}

void GameController::StartGame() {
    RateCheck();
    currentPart = 0;
}

// The stage picks the rule: up to 1, the prompt shows at exactly one level number; at 2, after
// enough level starts since the last prompt; above 2, starts are only counted. The stage itself is
// only read here.
void GameController::RateCheck() {
    const int stage = Prefs::GetInt(DataStrings::_RatePopupState, 1);
    int passed = Prefs::GetInt(DataStrings::_LevelPassedSinceLastPopup, 0);
    if (passed < INT_MAX) ++passed;  // a counter that never resets stops at the top instead of wrapping
    if (stage <= 2) {
        if (!AppRatingScript::Instance || !LevelManager::Instance) {
            Log::Error(std::string("GameController.StartGame: the rate-prompt check needs ") +
                       (!AppRatingScript::Instance ? "an AppRatingScript" : "a LevelManager") +
                       " in the scene; the check is skipped");
            // Leaving here skips the save below, so this level start is not counted.
            return;
        }
    }
    if (stage <= 1) {
        if (AppRatingScript::Instance->_FirstShowLevelRequirement == LevelManager::Instance->_ExternalLevel) {
            AppRatingScript::Instance->ShowRatePopup();
            passed = 0;
        }
    } else if (stage == 2) {
        // With a requirement of 5 and a saved count of 4, this start makes it 5: the prompt shows
        // and 0 is saved.
        if (passed >= AppRatingScript::Instance->_SubsequentShowLevelRequirement) {
            AppRatingScript::Instance->ShowRatePopup();
            passed = 0;
        }
    }
    Prefs::SetInt(DataStrings::_LevelPassedSinceLastPopup, passed);
}

void GameController::GoToNextPart() {
    if (!_CurrentLevelInfo) {
        Log::Error("GameController.GoToNextPart: no level is set");
        return;
    }
    std::vector<ArtPiece>& parts = _CurrentLevelInfo->_Parts;
    const int count = static_cast<int>(parts.size());
    // After the last part currentPart equals count, so further calls stop here and do not start
    // the completion again.
    if (currentPart >= count) return;  // every part is finished already

    // The layer change takes the finished part out of the glitter ray's reach, provided
    // _ActivePieceLayerMask covers the active layer and not the done one. A part without a node is
    // logged but still passed over, so the level can be finished.
    if (SceneNode* done = parts[static_cast<size_t>(currentPart)]._PieceParent.Get())
        Util::SetLayerRecursively(*done, _DonePieceLayer);
    else
        Log::Error("GameController: _Parts[" + std::to_string(currentPart) + "]._PieceParent is not set");
    ++currentPart;
    if (currentPart >= count) {
        StartRoutine(OnLevelComplete(), "OnLevelComplete");
        return;
    }
    if (SceneNode* next = parts[static_cast<size_t>(currentPart)]._PieceParent.Get()) {
        next->SetActive(true);
        Util::SetLayerRecursively(*next, _ActivePieceLayer);
    } else {
        Log::Error("GameController: _Parts[" + std::to_string(currentPart) + "]._PieceParent is not set");
    }
}

// Counted from the start, the effects begin at 0.5 s, the win panel shows at 1.7 s and, unless
// Continue is awaited, the next level follows at 3.2 s.
Routine GameController::OnLevelComplete() {
    if (_State == GameState::Completed) co_return;
    // Set before the first wait, so a second start during the sequence ends at the check above and
    // the reward is not given twice.
    _State = GameState::Completed;
    const int level = LevelManager::Instance ? LevelManager::Instance->_ExternalLevel : 0;
    Analytics::ProgressionComplete(std::to_string(level));
    if (_UIManager) _UIManager->AwardLevelReward();  // saved now, before any panel shows
    if (SoundManager::Instance) SoundManager::Instance->PlayVibration(HapticKind::Success);
    co_await WaitForSeconds(0.5);
    // Runs as a routine of its own, so the staggered effects overlap the wait below instead of
    // delaying the panel.
    StartRoutine(ShowFinishParticles(), "ShowFinishParticles");
    co_await WaitForSeconds(1.2);
    if (_UIManager) _UIManager->OnLevelCompleted();
    // Waiting for Continue needs a panel with the button on it.
    if (_WaitForContinue && _UIManager) co_return;
    co_await WaitForSeconds(1.5);
    GoToNextLevel();
}

Routine GameController::ShowFinishParticles() {
    // The effects as they are now, in a list whose room the level's start made.
    std::vector<Ref<SceneNode>>& effects = finishEffects_;
    effects.clear();
    if (SceneNode* parent = _FinisParticles.Get())
        for (size_t i = 0; i < parent->ChildCount(); ++i) effects.emplace_back(parent->GetChild(i));
    // The list is a member that another start of this routine would refill during a wait, so the
    // loop goes by index and rereads the size each time.
    for (size_t i = 0; i < effects.size(); ++i) {
        // An effect may have been destroyed during the waits, so each reference is tested when its
        // turn comes. Effects start 0.075 s apart: the tenth comes 0.675 s after the first.
        if (effects[i]) effects[i]->SetActive(true);
        co_await WaitForSeconds(0.075);
    }
}

Routine GameController::OnLevelFailed() {
    if (_State == GameState::Failed) co_return;
    _State = GameState::Failed;
    co_await WaitForSeconds(1.2);
    if (_UIManager) _UIManager->OnLevelFailed();
    else Log::Error("GameController.OnLevelFailed: _UIManager is not set; no fail panel is shown");
    if (SoundManager::Instance) SoundManager::Instance->PlayVibration(HapticKind::Failure);
    else Log::Error("GameController.OnLevelFailed: there is no SoundManager in the scene; no haptic is played");
}

void GameController::GoToNextLevel() {
    if (LevelManager::Instance) LevelManager::Instance->GoToNextLevel();
    else Log::Error("GameController.GoToNextLevel: there is no LevelManager in the scene; the level stays");
    Restart();
}

void GameController::Restart() {
    // A pause may have left the speed at 0.01, so it is put back before the reload.
    Time::SetTimeScale(1.0f);
    Engine::Current().ReloadActiveScene();
}

void GameController::OnGamePaused() { Time::SetTimeScale(0.01f); }

void GameController::OnGameResumed() { Time::SetTimeScale(1.0f); }

}  // namespace shimmer

namespace shimmer {

// Reads _SprayParticle without a test; GenerateGlitterParticle checks it before any tinting.
Color GameController::SprayColor() const {
    const ParticleColor& c = _SprayParticle->startColor();
    return c.mode == ParticleColorMode::TwoColors ? c.colorMax : c.color;
}

void GameController::Tint(SceneNode& glitter) const {
    // A node without an emitter is left as it is. The start colour ranges from white to the spray
    // colour scaled by 1.2, so a channel of 0.5 becomes 0.6.
    if (auto* e = glitter.GetComponent<ParticleEmitter>())
        e->SetStartColor(ParticleColor::Blend(Color::White(), SprayColor() * 1.2f));
}

void GameController::GenerateGlitterParticle(Vector3 pos) {
    if (!_CurrentLevelInfo) return;
    std::vector<ArtPiece>& parts = _CurrentLevelInfo->_Parts;
    if (currentPart < 0 || currentPart >= static_cast<int>(parts.size())) return;  // every part is finished

    // The ray runs along world +z from the shifted brush position: with pos (1, 2, 0) and offset
    // (0, 0, -1) it starts at (1, 2, -1).
    _Ray = Ray{pos + glitterParticleOffset, Vector3(0, 0, 1)};
    if (!Physics::Raycast(_Ray, Physics::kInfinity, _ActivePieceLayerMask, _Hit) || !_Hit.collider) return;
    const Vector3 p = _Hit.point;

    ArtPiece& part = parts[static_cast<size_t>(currentPart)];
    // Glitter is laid on the part's node, so it stays where it landed on a part that moves.
    SceneNode* on = part._PieceParent.Get();
    // Covers a parts list longer than the one PrepareLevel saw; existing indexes are kept.
    if (glitterIndex_.size() < parts.size()) glitterIndex_.resize(parts.size());
    // A hit at exactly the minimum distance is refused too. The call also files the particles
    // added to the part's list since the last one.
    if (glitterIndex_[static_cast<size_t>(currentPart)].AnyWithin(part._GlitterParticles, p, _MinGlitterParticleDist, on))
        return;

    if (!_GlittlerParticles || !_SprayParticle) {
        if (!warnedGlitterSetup_)
            Log::Error(std::string("GameController: ") + (!_GlittlerParticles ? "_GlittlerParticles" : "_SprayParticle") +
                       " is not set; no glitter is laid");
        // Spraying calls this repeatedly, so the missing setup is logged only once per controller.
        warnedGlitterSetup_ = true;
        return;
    }
    SceneNode* glitter = Pools::Spawn(_3DPool, *_GlittlerParticles, p, Quaternion(1.0f, 0.0f, 0.0f, 0.0f), on);
    if (!glitter) return;  // the pool reported it
    glitter->SetActive(true);
    Tint(*glitter);
    // Only direct children are tinted, not deeper ones.
    for (size_t i = 0; i < glitter->ChildCount(); ++i) Tint(*glitter->GetChild(i));
    // Appending is enough: the part's index picks the particle up on its next query. Without it,
    // later hits could land on the same spot.
    part._GlitterParticles.emplace_back(glitter);
}

}  // namespace shimmer
