#include "app/autoplay.h"

#include <algorithm>
#include <cmath>

#include "flow/game_controller.h"
#include "flow/level_manager.h"
#include "flow/part_finisher.h"
#include "platform/render/camera.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"

namespace shimmer {

namespace {
// Row spacing of a sweep, in pixels; each pass after the first is offset by a fraction of it.
constexpr float kRowPixels = 24;
}  // namespace

Autoplay::Autoplay(int levels, int framesPerPart) : levels_(levels), framesPerPart_(framesPerPart) {}

std::string Autoplay::Describe(const AutoplayLevel& l) {
    return "level " + std::to_string(l.level) + ": " + std::to_string(l.parts) + " parts, " +
           std::to_string(l.glitter) + " glitter particles, " + std::to_string(l.frames) + " frames";
}

void Autoplay::Touch(TouchPhase phase, Vector2 at) {
    if (InputSystem* input = InputSystem::Current()) input->InjectTouch(0, phase, at);
    last_ = at;
    down_ = phase == TouchPhase::Began || phase == TouchPhase::Moved;
}

void Autoplay::Lift() {
    if (down_) Touch(TouchPhase::Ended, last_);
}

bool Autoplay::PlanSweep() {
    strokes_.clear();
    stroke_ = 0;
    GameController* flow = GameController::Instance.Get();
    Camera* cam = Camera::main();
    if (!flow || !flow->_CurrentLevelInfo || !cam) return false;
    const auto& parts = flow->_CurrentLevelInfo->_Parts;
    if (flow->currentPart < 0 || flow->currentPart >= static_cast<int>(parts.size())) return false;
    SceneNode* part = parts[static_cast<size_t>(flow->currentPart)]._PieceParent.Get();
    if (!part) return false;

    // The part's screen rectangle: its colliders' world bounds seen through the camera.
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    bool any = false;
    for (Collider* c : part->GetComponentsInChildren<Collider>()) {
        const Bounds b = c->bounds();
        for (int i = 0; i < 8; ++i) {
            const Vector3 corner((i & 1) ? b.max().x : b.min().x, (i & 2) ? b.max().y : b.min().y,
                                 (i & 4) ? b.max().z : b.min().z);
            const Vector3 s = cam->WorldToScreenPoint(corner);
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], s[k]);
                hi[k] = std::max(hi[k], s[k]);
            }
            any = true;
        }
    }
    if (!any) return false;
    // Rows from the top down, alternating direction, each pass shifted so that the
    // next one falls between the rows of the last.
    const float offset = kRowPixels * (0.5f + 0.37f * static_cast<float>(pass_ % 3)) * (pass_ ? 1.0f : 0.0f);
    bool leftToRight = true;
    for (float y = hi[1] - kRowPixels * 0.5f - std::fmod(offset, kRowPixels); y > lo[1]; y -= kRowPixels) {
        strokes_.push_back(leftToRight ? Stroke{y, lo[0], hi[0]} : Stroke{y, hi[0], lo[0]});
        leftToRight = !leftToRight;
    }
    ++pass_;
    return !strokes_.empty();
}

void Autoplay::BeforeFrame(Engine&) {
    if (finished()) return;
    GameController* flow = GameController::Instance.Get();
    LevelManager* levels = LevelManager::Instance.Get();
    if (!finisher_) {  // found again after each scene load
        auto all = Engine::Current().activeScene().FindAll<PartFinisher>();
        finisher_ = all.empty() ? nullptr : all.front();
    }
    PartFinisher* finisher = finisher_.Get();
    if (!InputSystem::Current() || !flow || !levels || !flow->_CurrentLevelInfo) return;  // a scene is loading

    if (levels->_ExternalLevel != level_ && flow->_State == GameState::Gameplay) {
        level_ = levels->_ExternalLevel;
        levelFrames_ = 0;
        part_ = -1;
        completed_ = false;
        down_ = false;
    }
    ++levelFrames_;

    const auto& parts = flow->_CurrentLevelInfo->_Parts;
    if (flow->_State == GameState::Completed) {
        if (!completed_) {
            completed_ = true;
            Lift();
            AutoplayLevel l;
            l.level = level_;
            l.parts = static_cast<int>(parts.size());
            for (const ArtPiece& p : parts) l.glitter += static_cast<int>(p._GlitterParticles.size());
            l.frames = levelFrames_;
            played_.push_back(l);
        }
        return;  // the finish sequence plays; the next level comes with the reload
    }

    const int stage = finisher ? static_cast<int>(finisher->stage()) : 0;
    if (flow->currentPart != part_ || stage != stage_) {
        // A new part or a new stage: lift the finger so the brush now shown gets its own press.
        Lift();
        if (flow->currentPart != part_) partFrames_ = 0;
        part_ = flow->currentPart;
        stage_ = stage;
        pass_ = 0;
        if (!PlanSweep()) {
            failed_ = true;
            failure_ = "level " + std::to_string(level_) + " part " + std::to_string(part_ + 1) +
                       ": the bot cannot see the part on screen";
            return;
        }
        return;  // the lift lands this frame; the new sweep starts next frame
    }
    if (++partFrames_ > framesPerPart_) {
        failed_ = true;
        failure_ = "level " + std::to_string(level_) + " part " + std::to_string(part_ + 1) + " of " +
                   std::to_string(parts.size()) + " was not finished within " + std::to_string(framesPerPart_) +
                   " frames";
        Lift();
        return;
    }

    if (stroke_ >= strokes_.size() && !PlanSweep()) return;
    const Stroke& s = strokes_[stroke_];
    if (!down_) {
        x_ = s.x0;
        Touch(TouchPhase::Began, {x_, s.y});
        return;
    }
    const float dir = s.x1 >= s.x0 ? 1.0f : -1.0f;
    x_ += dir * step_;
    if ((x_ - s.x1) * dir >= 0) {
        Touch(TouchPhase::Ended, {s.x1, s.y});
        ++stroke_;
        return;
    }
    Touch(TouchPhase::Moved, {x_, s.y});
}

}  // namespace shimmer
