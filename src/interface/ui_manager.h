// The in-game interface controller: start screen, win and fail panels, and the
// buttons that forward to the game flow.
//
// Built so far: the panels and the forwarding. The level number texts, the
// progress bar, the wrong-colour flash and the coin counter need the interface
// widgets (text labels, images, tweens) and come with them.
#pragma once

#include "platform/core/component.h"
#include "platform/core/routine.h"
#include "platform/core/scene_node.h"

namespace shimmer {

class UIManager : public Component {
public:
    static constexpr const char* kTypeName = "UIManager";

    Ref<SceneNode> _StartScreen;
    Ref<SceneNode> _LevelCompletePanel;
    Ref<SceneNode> _LevelFailPanel;

    // Shows the level number (with the text labels, later).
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
    }

private:
    Routine DisableAfterTime(Ref<SceneNode> obj);
    // The game flow controller, or null after one error line.
    class GameController* Flow(const char* operation) const;
};

}  // namespace shimmer
