/*
 * Drives the in-game screens: button methods pass on to the GameController, progress events move
 * the bar, and Update runs two states that end by themselves. The wrong-colour flash lives by a
 * deadline and the effectActive flag: an event moves the deadline, and Update ends the flash once
 * it has passed. The finger hint lives by tutorialShown and tutorialDone_: it appears at level
 * start and is put away by a touch or the level's end.
 */
#include "interface/ui_manager.h"

#include <cmath>
#include <string>

#include "flow/data_strings.h"
#include "flow/game_controller.h"
#include "flow/level_manager.h"
#include "flow/part_finisher.h"
#include "meta/fake_leaderboard.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/services/device.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/tween/tween.h"

namespace shimmer {

namespace {
// An unset reference is logged and skipped, so one missing scene link does not stop the rest of
// the caller's work.
void Show(const Ref<SceneNode>& node, bool active, const char* field) {
    if (node) node->SetActive(active);
    else Log::Error(std::string("UIManager: ") + field + " is not set");
}
void SetText(const Ref<UiLabel>& label, const std::string& text, const char* field) {
    if (label) label->text = text;
    else Log::Error(std::string("UIManager: ") + field + " is not set");
}

using ProgressEvent = Event<float>;
}  // namespace

void UIManager::Awake() {
    SetText(_CoinsTxt, std::to_string(Prefs::GetInt(DataStrings::_Money, 0)), "_CoinsTxt");
    colorEffectImgs.clear();
    if (SceneNode* overlay = _WrongColorEffect.Get()) {
        for (size_t i = 0; i < overlay->ChildCount(); ++i) {
            SceneNode& child = *overlay->GetChild(i);
            if (UiImage* image = child.GetComponent<UiImage>()) colorEffectImgs.emplace_back(image);
            else Log::Error("UIManager: the flash overlay's child \"" + child.name() + "\" has no UiImage; it is left out");
        }
        if (colorEffectImgs.empty()) Log::Error("UIManager: _WrongColorEffect has no child with an image; the flash shows nothing");
    }
    // Read before any flash changes the alpha. This one value, from the first image in child
    // order, becomes the peak for every image, whatever alpha the others were authored with.
    defaultFade = colorEffectImgs.empty() ? 0.0f : colorEffectImgs[0]->color.a;
    // The win panel's leaderboard builds its rows and names now, while the panel is hidden,
    // so that the panel opening mid-level builds nothing.
    if (SceneNode* panel = _LevelCompletePanel.Get())
        for (FakeLeaderboard* board : panel->GetComponentsInChildren<FakeLeaderboard>(/*includeInactive=*/true))
            board->WarmUp();
}

void UIManager::OnEnable() {
    PartFinisher::OnProgress.Subscribe(
        ProgressEvent::Handler::Bind<&UIManager::UpdateLevelProgress>(this, "UpdateLevelProgress"));
}

void UIManager::OnDisable() {
    PartFinisher::OnProgress.Unsubscribe(ProgressEvent::Handler::Bind<&UIManager::UpdateLevelProgress>(this));
}

// Callers must test the result; `operation` only names the caller in the error line.
GameController* UIManager::Flow(const char* operation) const {
    if (!GameController::Instance)
        Log::Error(std::string("UIManager.") + operation + ": there is no GameController in the scene");
    return GameController::Instance.Get();
}

void UIManager::SetValues() {
    const int level = LevelManager::Instance ? LevelManager::Instance->_ExternalLevel : 1;
    if (!LevelManager::Instance) Log::Error("UIManager.SetValues: there is no LevelManager in the scene");
    SetText(_LevelNumberText, std::to_string(level), "_LevelNumberText");
    SetText(_CurrentLevelInProgress, std::to_string(level), "_CurrentLevelInProgress");
}

void UIManager::UpdateLevelProgress(float progress) {
    if (UiImage* fill = _LevelProgressImg.Get()) Tween::FillTo(*fill, progress, 0.01f);
    else Log::Error("UIManager: _LevelProgressImg is not set");
    // With an extent of -200 to 200, progress 0.25 sends the marker to x -100.
    if (UiRect* marker = _LevelProgressIndicator.Get())
        Tween::AnchorMoveXTo(*marker, _ProgressIndicatorExtent.Lerp(progress), 0.01f);
    else Log::Error("UIManager: _LevelProgressIndicator is not set");
}

// --- The wrong-colour flash ---

void UIManager::OnWrongColorCollected() {
    // With _EffectTime 0.05, events at 2.00 and 2.03 end the flash at the first update from 2.08
    // on.
    _LastEffectTime = Time::time() + _EffectTime;
    // Must run before effectActive is set: ShowEffect returns at once when the flag is up, so no
    // loop would start.
    ShowEffect();
    effectActive = true;
    Show(_WrongColorEffect, true, "_WrongColorEffect");
}

void UIManager::Update() {
    // During a flash this call returns early on effectActive. DisableEffect clears the flag, so
    // the shutdown runs once per flash and not every frame.
    if (_LastEffectTime > Time::time()) ShowEffect();
    else if (effectActive) DisableEffect();
    // The mouse is the finger where there is one (the touch path reads it the same way).
    const bool touching = Input::touchCount() > 0 || (Device::hasMouse() && Input::GetMouseButton(0));
    if (tutorialShown && touching) CompleteRopeTut();
}

void UIManager::ShowEffect() {
    if (effectActive) return;
    for (const Ref<UiImage>& ref : colorEffectImgs) {
        UiImage* image = ref.Get();
        if (!image) continue;
        // An older tween left on the image would compete with the new loop for its alpha; the
        // zero-length fade then starts the cycle from transparent.
        Tween::StopAll(*image);
        Tween::FadeTo(*image, 0.0f, 0.0f);
        TweenSequence flash = Tween::NewSequence();
        flash.Append(Tween::FadeTo(*image, defaultFade, _EffectTime)).Append(Tween::FadeTo(*image, 0.0f, _EffectTime));
        // One cycle lasts twice _EffectTime and the loop has no end of its own, so DisableEffect
        // has to stop it.
        flash.Loops(kEndless);
    }
}

void UIManager::DisableEffect() {
    effectActive = false;
    for (const Ref<UiImage>& image : colorEffectImgs)
        if (image) Tween::StopAll(*image);
    Show(_WrongColorEffect, false, "_WrongColorEffect");
}

// --- Level start, panels and the buttons that forward to the game flow ---

void UIManager::StartLevel() {
    DisableStartScreen();
    if (GameController* flow = Flow("StartLevel")) flow->StartGame();
    ShowRopeTut();
}

void UIManager::DisableStartScreen() { Show(_StartScreen, false, "_StartScreen"); }

// --- The first level's finger hint ---

void UIManager::ShowRopeTut() {
    SceneNode* hint = _TutorialHint.Get();
    if (!hint) return;  // a scene without a hint
    const bool firstLevel = LevelManager::Instance && LevelManager::Instance->_ExternalLevel == 1;
    if (!firstLevel || tutorialShown || tutorialDone_) {
        // A hint already showing is left alone, so a second call neither hides it nor restarts the
        // drag.
        if (!tutorialShown) hint->SetActive(false);  // hidden on later levels, and once done with
        return;
    }
    hint->SetActive(true);
    tutorialShown = true;
    if (UiRect* finger = _TutorialFinger.Get()) {
        Tween::StopAll(*finger);
        // Starting at min lets the first leg run to max, and each repeat begins where the second
        // leg ended.
        finger->anchoredPosition.x = _TutorialDrag.min;
        // A zero-length leg would spin the endless loop in place; an endless one would never move.
        const float leg = std::isfinite(_TutorialDragTime) ? std::fmax(_TutorialDragTime, 0.05f) : 0.9f;
        // A drag time of 0 thus gives legs of 0.05 s, and a NaN or infinite one gives 0.9 s.
        TweenSequence drag = Tween::NewSequence();
        drag.Append(Tween::AnchorMoveXTo(*finger, _TutorialDrag.max, leg))
            .Append(Tween::AnchorMoveXTo(*finger, _TutorialDrag.min, leg));
        drag.Loops(kEndless);
    } else {
        Log::Error("UIManager: _TutorialFinger is not set; the hint shows without moving");
    }
}

void UIManager::CompleteRopeTut() {
    // Lets callers use this on levels without a hint; tutorialDone_ is set only when a hint was
    // really showing.
    if (!tutorialShown) return;
    tutorialShown = false;
    tutorialDone_ = true;
    if (UiRect* finger = _TutorialFinger.Get()) Tween::StopAll(*finger);
    if (SceneNode* hint = _TutorialHint.Get()) hint->SetActive(false);
}

void UIManager::OnLevelCompleted() {
    // The level can end before Update has seen a touch, so the hint is put away here too.
    CompleteRopeTut();
    SetText(_LevelCompleteText, "YOU WIN!", "_LevelCompleteText");
    Show(_LevelCompletePanel, true, "_LevelCompletePanel");
    ShowLevelReward();
}
void UIManager::OnLevelFailed() {
    CompleteRopeTut();
    Show(_LevelFailPanel, true, "_LevelFailPanel");
}

void UIManager::OnLevelContinue() {
    if (GameController* flow = Flow("OnLevelContinue")) flow->GoToNextLevel();
}
void UIManager::OnLevelRetry() {
    if (GameController* flow = Flow("OnLevelRetry")) flow->OnLevelRetry();
}
void UIManager::OnLevelReset() {
    if (GameController* flow = Flow("OnLevelReset")) flow->OnLevelReset();
}
void UIManager::OnGamePaused() {
    if (GameController* flow = Flow("OnGamePaused")) flow->OnGamePaused();
}
void UIManager::OnGameResumed() {
    if (GameController* flow = Flow("OnGameResumed")) flow->OnGameResumed();
}

void UIManager::TurnOffAfterTime(Ref<SceneNode> obj) { StartRoutine(DisableAfterTime(obj), "DisableAfterTime"); }

// Taken by value so that the coroutine keeps its own copy across the wait; a reference parameter
// could dangle by then.
Routine UIManager::DisableAfterTime(Ref<SceneNode> obj) {
    co_await WaitForSeconds(1.0);
    // Tested after the wait, because the reference may have become empty in that second.
    if (obj) obj->SetActive(false);
}

}  // namespace shimmer
