#include "interface/ui_manager.h"

#include "flow/game_controller.h"
#include "platform/services/log.h"

namespace shimmer {

namespace {
void Show(const Ref<SceneNode>& node, bool active, const char* field) {
    if (node) node->SetActive(active);
    else Log::Error(std::string("UIManager: ") + field + " is not set");
}
}  // namespace

GameController* UIManager::Flow(const char* operation) const {
    if (!GameController::Instance)
        Log::Error(std::string("UIManager.") + operation + ": there is no GameController in the scene");
    return GameController::Instance.Get();
}

void UIManager::SetValues() {}

void UIManager::StartLevel() {
    DisableStartScreen();
    if (GameController* flow = Flow("StartLevel")) flow->StartGame();
    ShowRopeTut();
}

void UIManager::DisableStartScreen() { Show(_StartScreen, false, "_StartScreen"); }
void UIManager::OnLevelCompleted() { Show(_LevelCompletePanel, true, "_LevelCompletePanel"); }
void UIManager::OnLevelFailed() { Show(_LevelFailPanel, true, "_LevelFailPanel"); }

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

Routine UIManager::DisableAfterTime(Ref<SceneNode> obj) {
    co_await WaitForSeconds(1.0);
    if (obj) obj->SetActive(false);
}

}  // namespace shimmer
