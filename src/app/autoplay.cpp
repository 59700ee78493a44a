#include "app/autoplay.h"

#include <algorithm>
#include <cmath>

#include "flow/game_controller.h"
#include "flow/level_manager.h"
#include "flow/part_finisher.h"
#include "interface/incremental_system.h"
#include "interface/ui_manager.h"
#include "platform/render/camera.h"
#include "platform/core/engine.h"
#include "platform/core/stored_call.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/services/device.h"
#include "platform/services/log.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_rating_dialog.h"
#include "platform/ui/ui_rect.h"

namespace shimmer {

namespace {
// Row spacing of a sweep, in pixels; each pass after the first is offset by a fraction of it.
constexpr float kRowPixels = 24;
// Frames the bot gives a win panel, from the level's end, to move on to the next level.
constexpr int kWinPanelFrames = 1200;
}  // namespace

std::optional<ScreenBox> ClipToView(std::span<const Vector3> corners, const Vector4& view) {
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    bool inFront = false, behind = false;
    for (const Vector3& c : corners) {
        // Geometry without a place in space (a NaN from a degenerate transform) shows nowhere.
        if (std::isnan(c.x) || std::isnan(c.y) || std::isnan(c.z)) return std::nullopt;
        if (c.z <= 0) {
            behind = true;
            continue;
        }
        inFront = true;
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    }
    if (!inFront) return std::nullopt;
    const float viewLo[2] = {view.x, view.y}, viewHi[2] = {view.x + view.z, view.y + view.w};
    ScreenBox r{};
    float* out[2][2] = {{&r.x0, &r.x1}, {&r.y0, &r.y1}};
    for (int k = 0; k < 2; ++k) {
        *out[k][0] = behind ? viewLo[k] : std::max(lo[k], viewLo[k]);
        *out[k][1] = behind ? viewHi[k] : std::min(hi[k], viewHi[k]);
    }
    if (!(r.x0 < r.x1 && r.y0 < r.y1)) return std::nullopt;
    return r;
}

Autoplay::Autoplay(int levels, int framesPerPart) : levels_(levels), framesPerPart_(framesPerPart) {}

// Names come from scene files: a line break or control character in one is printed as an
// escape, so that each level and part stays one line for whoever reads the output.
std::string Autoplay::Describe(const AutoplayLevel& l) {
    std::string text = "level " + std::to_string(l.level) + " \"" + OneLine(l.name) + "\": " + std::to_string(l.parts) +
                       " parts, " + std::to_string(l.glitter) + " glitter particles, " + std::to_string(l.frames) +
                       " frames";
    for (size_t i = 0; i < l.partStages.size(); ++i) {
        const AutoplayPart& p = l.partStages[i];
        text += "\n  part " + std::to_string(i + 1) + " \"" + OneLine(p.name) + "\": glue " + std::to_string(p.glueFrames) +
                " frames, glitter " + std::to_string(p.glitterFrames) + " frames, " + std::to_string(p.glitter) +
                " particles";
    }
    return text;
}

void Autoplay::Fail(const std::string& why) {
    failed_ = true;
    failure_ = why;
    Lift();
}

void Autoplay::Touch(TouchPhase phase, Vector2 at) {
    if (InputSystem* input = InputSystem::Current()) input->InjectTouch(0, phase, at);
    last_ = at;
    down_ = phase == TouchPhase::Began || phase == TouchPhase::Moved;
}

void Autoplay::Lift() {
    if (down_) Touch(TouchPhase::Ended, last_);
}

void Autoplay::Press(UiButton& button) {
    UiRect* rect = RectOf(button.node());
    if (!rect) return;
    const ScreenRect r = rect->screenRect();
    Touch(TouchPhase::Began, Vector2(r.x + r.width * 0.5f, r.y + r.height * 0.5f));
}

namespace {
// The win panel's button that moves on to the next level: the one whose click calls OnLevelContinue.
UiButton* ContinueButton() {
    UIManager* ui = GameController::Instance ? GameController::Instance->_UIManager.Get() : nullptr;
    SceneNode* panel = ui ? ui->_LevelCompletePanel.Get() : nullptr;
    if (!panel || !panel->activeInHierarchy()) return nullptr;
    for (UiButton* button : panel->GetComponentsInChildren<UiButton>()) {
        if (!button->node().activeInHierarchy() || !button->IsInteractable()) continue;
        for (const StoredCall& call : button->onClick)
            if (call.method && call.method->name == "OnLevelContinue") return button;
    }
    return nullptr;
}
}  // namespace

bool Autoplay::WinPanelSettled() {
    UIManager* ui = GameController::Instance ? GameController::Instance->_UIManager.Get() : nullptr;
    SceneNode* panel = ui ? ui->_LevelCompletePanel.Get() : nullptr;
    if (!panel || !panel->activeInHierarchy()) {
        panelRect_.reset();
        return false;
    }
    UiRect* rect = RectOf(*panel);
    if (!rect) return true;  // nothing places it, so nothing moves it
    const ScreenRect now = rect->screenRect();
    const bool still = panelRect_ && *panelRect_ == now;
    panelRect_ = now;
    return still;
}

void Autoplay::WorkWinPanel() {
    if (down_) {  // the press of the last frame: release it over the same button
        Lift();
        return;
    }
    // A button pressed while the panel slides would be released somewhere else.
    if (!WinPanelSettled()) return;
    if (IncrementalSystem* shop = IncrementalSystem::Instance.Get()) {
        for (SceneNode* holder : {shop->_SpeedBtn.Get(), shop->_MultiplierBtn.Get()}) {
            if (!holder || !holder->activeInHierarchy()) continue;  // the win panel is not up yet
            for (UiButton* button : holder->GetComponentsInChildren<UiButton>()) {
                if (!RectOf(button->node()) || !button->IsInteractable()) continue;
                Press(*button);
                ++purchases_;
                return;
            }
        }
    }
    if (UiButton* next = ContinueButton()) {
        Press(*next);
        ++continues_;
    }
}

namespace {
// How a part is named in the bot's lines: its number in play order and its node's name.
std::string PartName(int index, const SceneNode* part) {
    return "part " + std::to_string(index + 1) + (part ? " \"" + OneLine(part->name()) + "\"" : std::string());
}

// What the main camera shows of the screen, kept half a pixel inside its edges so that
// every touch the bot makes is on the screen.
Vector4 TouchableView(const Camera& cam) {
    const Vector4 r = cam.pixelRect();
    const float x0 = std::max(r.x, 0.0f) + 0.5f, y0 = std::max(r.y, 0.0f) + 0.5f;
    const float x1 = std::min(r.x + r.z, static_cast<float>(Screen::width())) - 0.5f;
    const float y1 = std::min(r.y + r.w, static_cast<float>(Screen::height())) - 0.5f;
    return Vector4(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}
}  // namespace

bool Autoplay::PlanSweep() {
    strokes_.clear();
    stroke_ = 0;
    GameController* flow = GameController::Instance.Get();
    Camera* cam = Camera::main();
    if (!flow || !flow->_CurrentLevelInfo) return false;
    const auto& parts = flow->_CurrentLevelInfo->_Parts;
    if (flow->currentPart < 0 || flow->currentPart >= static_cast<int>(parts.size())) return false;
    SceneNode* part = parts[static_cast<size_t>(flow->currentPart)]._PieceParent.Get();
    const std::string where = "level " + std::to_string(level_) + " " + PartName(flow->currentPart, part);
    if (!part) {
        Fail(where + ": the part's node is gone");
        return false;
    }
    if (!cam) {
        Fail(where + ": there is no main camera to find the part through");
        return false;
    }

    // The part's screen rectangle: its colliders' world bounds seen through the camera.
    std::vector<Vector3> corners;
    for (Collider* c : part->GetComponentsInChildren<Collider>()) {
        const Bounds b = c->bounds();
        for (int i = 0; i < 8; ++i)
            corners.push_back(cam->WorldToScreenPoint(Vector3((i & 1) ? b.max().x : b.min().x,
                                                              (i & 2) ? b.max().y : b.min().y,
                                                              (i & 4) ? b.max().z : b.min().z)));
    }
    if (corners.empty()) {
        Fail(where + ": the part has no collider to find it on the screen by");
        return false;
    }
    const std::optional<ScreenBox> rect = ClipToView(corners, TouchableView(*cam));
    if (!rect) {
        Fail(where + ": the part is not on the screen");
        return false;
    }
    // Rows from the top down, alternating direction, each pass shifted so that the
    // next one falls between the rows of the last; a part lower than a row gets one
    // through its middle.
    const float offset = kRowPixels * (0.5f + 0.37f * static_cast<float>(pass_ % 3)) * (pass_ ? 1.0f : 0.0f);
    bool leftToRight = true;
    for (float y = rect->y1 - kRowPixels * 0.5f - std::fmod(offset, kRowPixels); y > rect->y0; y -= kRowPixels) {
        strokes_.push_back(leftToRight ? Stroke{y, rect->x0, rect->x1} : Stroke{y, rect->x1, rect->x0});
        leftToRight = !leftToRight;
    }
    if (strokes_.empty()) strokes_.push_back(Stroke{(rect->y0 + rect->y1) * 0.5f, rect->x0, rect->x1});
    ++pass_;
    return true;
}

void Autoplay::BeforeFrame(Engine& engine) {
    if (failed_) return;
    GameController* flow = GameController::Instance.Get();
    LevelManager* levels = LevelManager::Instance.Get();
    if (!finisher_) {  // found again after each scene load
        auto all = Engine::Current().activeScene().FindAll<PartFinisher>();
        finisher_ = all.empty() ? nullptr : all.front();
    }
    if (engine.sceneLoadCount() != dialogSearch_) {
        dialogSearch_ = engine.sceneLoadCount();
        auto all = engine.activeScene().FindAll<UiRatingDialog>(/*includeInactive=*/true);
        dialog_ = all.empty() ? nullptr : all.front();
    }
    // A rating dialog covers the screen: the bot answers "Later", as a player in a hurry would.
    if (UiRatingDialog* dialog = dialog_.Get(); dialog && dialog->isOpen()) {
        if (down_) Lift();  // releases the press on Later, or ends a stroke under the dialog
        else if (UiButton* later = dialog->laterButton.Get()) Press(*later);
        return;
    }
    PartFinisher* finisher = finisher_.Get();
    if (!InputSystem::Current() || !flow || !levels || !flow->_CurrentLevelInfo) return;  // a scene is loading

    const auto& parts = flow->_CurrentLevelInfo->_Parts;
    if (levels->_ExternalLevel != level_ && flow->_State == GameState::Gameplay) {
        level_ = levels->_ExternalLevel;
        levelFrames_ = 0;
        part_ = -1;
        completed_ = false;
        winFrames_ = 0;
        down_ = false;
        partStages_.assign(parts.size(), AutoplayPart{});
        for (size_t i = 0; i < parts.size(); ++i)
            if (const SceneNode* n = parts[i]._PieceParent.Get()) partStages_[i].name = n->name();
    }
    ++levelFrames_;

    if (flow->_State == GameState::Completed) {
        if (!completed_) {
            completed_ = true;
            Lift();
            AutoplayLevel l;
            l.level = level_;
            // The designers' name for the level, else its placed root node's.
            l.name = flow->_CurrentLevelInfo->_Name;
            if (const SceneNode* placed = levels->_ActiveLevel.Get(); l.name.empty() && placed) l.name = placed->name();
            l.parts = static_cast<int>(parts.size());
            for (size_t i = 0; i < parts.size() && i < partStages_.size(); ++i) {
                partStages_[i].glitter = static_cast<int>(parts[i]._GlitterParticles.size());
                l.glitter += partStages_[i].glitter;
            }
            l.frames = levelFrames_;
            l.partStages = partStages_;
            played_.push_back(std::move(l));
        }
        // A panel that never moves on (a Continue the bot cannot reach) would hold the run for good.
        if (++winFrames_ > kWinPanelFrames) {
            Fail("level " + std::to_string(level_) + ": the win panel did not move on to the next level within " +
                 std::to_string(kWinPanelFrames) + " frames");
            return;
        }
        WorkWinPanel();
        return;  // the finish sequence plays; the next level comes with the reload
    }
    if (finished()) return;  // every level is played; the last one's panel is done with

    const int stage = finisher ? static_cast<int>(finisher->stage()) : 0;
    if (flow->currentPart >= 0 && flow->currentPart < static_cast<int>(partStages_.size())) {
        AutoplayPart& p = partStages_[static_cast<size_t>(flow->currentPart)];
        ++(stage == static_cast<int>(PartFinisher::Stage::Glue) ? p.glueFrames : p.glitterFrames);
    }
    if (flow->currentPart != part_ || stage != stage_) {
        // A new part or a new stage: lift the finger so the brush now shown gets its own press.
        Lift();
        if (flow->currentPart != part_) partFrames_ = 0;
        part_ = flow->currentPart;
        stage_ = stage;
        pass_ = 0;
        PlanSweep();  // fails the run when the part cannot be found on the screen
        return;       // the lift lands this frame; the new sweep starts next frame
    }
    if (++partFrames_ > framesPerPart_) {
        const SceneNode* part =
            part_ >= 0 && part_ < static_cast<int>(parts.size()) ? parts[static_cast<size_t>(part_)]._PieceParent.Get() : nullptr;
        Fail("level " + std::to_string(level_) + " " + PartName(part_, part) + " of " + std::to_string(parts.size()) +
             " was not finished within " + std::to_string(framesPerPart_) + " frames");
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
