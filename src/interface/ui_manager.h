// The in-game interface controller: start screen, level number, progress bar,
// win and fail panels, and the buttons that forward to the game flow.
//
// The progress bar follows the part finisher's progress (PartFinisher::OnProgress)
// while this component is enabled. Still to come: the wrong-colour flash and the
// coin counter.
#pragma once

#include "platform/core/component.h"
#include "platform/core/routine.h"
#include "platform/core/scene_node.h"
#include "platform/ui/ui_graphic.h"
#include "platform/ui/ui_rect.h"
#include "toolkit/range_values.h"

namespace shimmer {

class UIManager : public Component {
public:
    static constexpr const char* kTypeName = "UIManager";

    Ref<SceneNode> _StartScreen;
    Ref<SceneNode> _LevelCompletePanel;
    Ref<SceneNode> _LevelFailPanel;
    Ref<UiLabel> _LevelNumberText;
    Ref<UiLabel> _LevelCompleteText;
    // The bar's fill, and the marker that travels along it: its anchored x runs
    // from the extent's min at progress 0 to its max at 1.
    Ref<UiImage> _LevelProgressImg;
    Ref<UiRect> _LevelProgressIndicator;
    MinMaxFloat _ProgressIndicatorExtent;
    Ref<UiLabel> _CurrentLevelInProgress;

    void OnEnable() override;
    void OnDisable() override;

    // Shows the player-facing level number in both level texts.
    void SetValues();
    // Hides the start screen, then starts the game flow's level.
    void StartLevel();
    void DisableStartScreen();
    void OnLevelCompleted();
    void OnLevelFailed();
    void OnLevelContinue();
    void OnLevelRetry();
    void OnLevelReset();
    void OnGamePaused();
    void OnGameResumed();
    // Moves the bar to `progress` (0 start, 1 end): the fill gets it as it is, the
    // marker clamped to its extent, each over 0.01 s.
    void UpdateLevelProgress(float progress);
    // Deactivates `obj` after one second of game time.
    void TurnOffAfterTime(Ref<SceneNode> obj);
    // Tutorial and reward hooks: nothing to show in this game.
    void ShowRopeTut() {}
    void ShowAreaTut() {}
    void CompleteRopeTut() {}
    void CompleteAreaTut() {}
    void GiveExtraRankAfterAd() {}
    void UpdateScore(int) {}

    template <class V>
    static void Fields(V& v) {
        v("_StartScreen", &UIManager::_StartScreen);
        v("_LevelCompletePanel", &UIManager::_LevelCompletePanel);
        v("_LevelFailPanel", &UIManager::_LevelFailPanel);
        v("_LevelNumberText", &UIManager::_LevelNumberText);
        v("_LevelCompleteText", &UIManager::_LevelCompleteText);
        v("_LevelProgressImg", &UIManager::_LevelProgressImg);
        v("_LevelProgressIndicator", &UIManager::_LevelProgressIndicator);
        v("_ProgressIndicatorExtent", &UIManager::_ProgressIndicatorExtent);
        v("_CurrentLevelInProgress", &UIManager::_CurrentLevelInProgress);
        v.Method("SetValues", &UIManager::SetValues);
        v.Method("StartLevel", &UIManager::StartLevel);
        v.Method("OnLevelCompleted", &UIManager::OnLevelCompleted);
        v.Method("OnLevelFailed", &UIManager::OnLevelFailed);
        v.Method("OnLevelContinue", &UIManager::OnLevelContinue);
        v.Method("OnLevelRetry", &UIManager::OnLevelRetry);
        v.Method("OnLevelReset", &UIManager::OnLevelReset);
        v.Method("OnGamePaused", &UIManager::OnGamePaused);
        v.Method("OnGameResumed", &UIManager::OnGameResumed);
        v.Method("TurnOffAfterTime", &UIManager::TurnOffAfterTime);
        v.Method("UpdateLevelProgress", &UIManager::UpdateLevelProgress);
    }

private:
    Routine DisableAfterTime(Ref<SceneNode> obj);
    // The game flow controller, or null after one error line.
    class GameController* Flow(const char* operation) const;
};

}  // namespace shimmer
