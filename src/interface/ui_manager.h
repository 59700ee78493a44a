// The in-game interface controller: start screen, level number, progress bar,
// win and fail panels, the wrong-colour flash, the buttons that forward to the
// game flow, and the coin counter with its coin flights and count-ups.
//
// The progress bar follows the part finisher's progress (PartFinisher::OnProgress)
// while this component is enabled.
//
// Money: the counter's text is the working value. The flights and count-ups
// read the amount back from it (a text that is not a number counts as 0), and
// UpdateCoins shows and saves a new balance. Sums stop at the 32-bit limits
// instead of wrapping, so a balance at the top stays there.
#pragma once

#include <vector>

#include "interface/level_section_info.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/routine.h"
#include "platform/core/scene_node.h"
#include "platform/ui/ui_graphic.h"
#include "platform/ui/ui_rect.h"
#include "toolkit/range_values.h"

namespace shimmer {

class UIManager : public Component {
public:
    static constexpr const char* kTypeName = "UIManager";
    // The pool every flying coin comes from and goes back to.
    static constexpr const char* kCoinPool = "UIPool";

    Ref<SceneNode> _StartScreen;
    Ref<SceneNode> _LevelCompletePanel;
    Ref<SceneNode> _LevelFailPanel;
    Ref<UiLabel> _LevelNumberText;
    Ref<UiLabel> _LevelCompleteText;
    // Counted up by the score count-ups.
    Ref<UiLabel> _TotalLevelScoreText;
    // The flash overlay: each direct child carries one image.
    Ref<SceneNode> _WrongColorEffect;
    // The overlay children's images in child order (run-time, filled at creation).
    std::vector<Ref<UiImage>> colorEffectImgs;
    // Game-clock time until which the flash stays on (run-time).
    float _LastEffectTime = 0;
    // How long one wrong-colour event keeps the flash on, and each half of a flash cycle.
    float _EffectTime = 0.05f;
    // The authored alpha of the first overlay image (run-time).
    float defaultFade = 0;
    bool effectActive = false;
    // The bar's fill, and the marker that travels along it: its anchored x runs
    // from the extent's min at progress 0 to its max at 1.
    Ref<UiImage> _LevelProgressImg;
    Ref<UiRect> _LevelProgressIndicator;
    MinMaxFloat _ProgressIndicatorExtent;
    Ref<UiLabel> _CurrentLevelInProgress;
    // The coin counter: its icon (where every flight ends), the mystery box's coin,
    // its text, the flat coin and the box's burst coin (templates), and the flight time.
    Ref<UiRect> _CoinsImg;
    Ref<SceneNode> _3DCoinOG;
    Ref<UiLabel> _CoinsTxt;
    Ref<SceneNode> _CoinAnimObj;
    Ref<SceneNode> _3DCoinPrefab;
    float _CoinAnimateTime = 0;
    // Shows the glitter laid over all levels (as the power of two below it) when a
    // level is completed; optional.
    Ref<LevelSectionInfo> _GlitterCounter;
    // Run-time: the coins this level pays when it is completed, and the factor a
    // brushed bonus tile puts on them.
    int levelReward = 0;
    float rewardMultiplier = 1;
    // The first level's finger hint: a finger that drags to and fro across the
    // first part until the player first touches the screen. Optional; hidden on
    // every later level. The finger's anchored x runs between the drag's ends,
    // _TutorialDragTime seconds each way.
    Ref<SceneNode> _TutorialHint;
    Ref<UiRect> _TutorialFinger;
    MinMaxFloat _TutorialDrag;
    float _TutorialDragTime = 0.9f;
    // Run-time: the hint is showing.
    bool tutorialShown = false;

    // Shows the saved money and collects the flash overlay's images.
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    // Keeps the flash on until its deadline, then turns it off; hides the finger
    // hint at the first touch.
    void Update() override;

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
    // Flashes the overlay for _EffectTime from now (a running flash only gets a later end).
    void OnWrongColorCollected();
    // Deactivates `obj` after one second of game time.
    void TurnOffAfterTime(Ref<SceneNode> obj);
    // On level 1, shows the finger hint (see _TutorialHint); on later levels keeps it hidden.
    void ShowRopeTut();
    // Hides the finger hint for good: the player touched, or the level ended.
    void CompleteRopeTut();
    // Tutorial and reward hooks with nothing to show in this game.
    void ShowAreaTut() {}
    void CompleteAreaTut() {}
    void GiveExtraRankAfterAd() {}
    void UpdateScore(int) {}

    // Shows `mooney` in the counter and saves it as the money.
    void UpdateCoins(int mooney);
    // One coin picked up at world position `currentPos`: it flies from there to the
    // counter, and the money goes up by one at once.
    void AnimateCoinInGP(Vector3 currentPos);
    // A ring of 20 coins around `startPos` that then fly to `targetPos` one after
    // another (screen positions). The money does not change.
    Routine AnimateCoins(Vector3 startPos, Vector3 targetPos);
    // Ten coins burst from a box at `startPos` and fly to the counter, which then
    // shows `_Money` more (not saved).
    Routine AnimateMysteryBoxCoin(Vector3 startPos, int _Money);
    // The counter counts up by `extraMoney` in tenths of it (not saved).
    Routine AnimateMoneyIncrease(float extraMoney);
    // _TotalLevelScoreText counts up from 0 to `extraMoney`, which is then saved as the money.
    Routine AnimateScoreIncrease(float extraMoney);

    // The level's reward, paid when it is completed: 10 coins times one plus the
    // multiplier upgrade, rounded, times a brushed bonus tile's factor. Saved at
    // once, so that quitting during the win panel loses nothing. Once per level.
    void AwardLevelReward();
    // Adds the glitter of the level just completed to the saved total and shows
    // the total in _GlitterCounter.
    void CountLevelGlitter();
    // The saved key of the glitter laid over all levels.
    static constexpr const char* kGlitterLaidKey = "GlitterLaid";
    // A bonus tile was brushed: this level's reward is multiplied by `multiplier`.
    void MultiplyLevelReward(float multiplier);
    // The reward as it stands now (before it is paid: what it would be).
    int LevelReward() const;

    template <class V>
    static void Fields(V& v) {
        v("_StartScreen", &UIManager::_StartScreen);
        v("_LevelCompletePanel", &UIManager::_LevelCompletePanel);
        v("_LevelFailPanel", &UIManager::_LevelFailPanel);
        v("_LevelNumberText", &UIManager::_LevelNumberText);
        v("_LevelCompleteText", &UIManager::_LevelCompleteText);
        v("_TotalLevelScoreText", &UIManager::_TotalLevelScoreText);
        v("_WrongColorEffect", &UIManager::_WrongColorEffect);
        v("colorEffectImgs", &UIManager::colorEffectImgs, Limit{0, 256});
        v("_LastEffectTime", &UIManager::_LastEffectTime);
        v("_EffectTime", &UIManager::_EffectTime);
        v("defaultFade", &UIManager::defaultFade);
        v("effectActive", &UIManager::effectActive);
        v("_LevelProgressImg", &UIManager::_LevelProgressImg);
        v("_LevelProgressIndicator", &UIManager::_LevelProgressIndicator);
        v("_ProgressIndicatorExtent", &UIManager::_ProgressIndicatorExtent);
        v("_CurrentLevelInProgress", &UIManager::_CurrentLevelInProgress);
        v("_CoinsImg", &UIManager::_CoinsImg);
        v("_3DCoinOG", &UIManager::_3DCoinOG);
        v("_CoinsTxt", &UIManager::_CoinsTxt);
        v("_CoinAnimObj", &UIManager::_CoinAnimObj);
        v("_3DCoinPrefab", &UIManager::_3DCoinPrefab);
        v("_CoinAnimateTime", &UIManager::_CoinAnimateTime);
        v("_GlitterCounter", &UIManager::_GlitterCounter);
        v("levelReward", &UIManager::levelReward);
        v("rewardMultiplier", &UIManager::rewardMultiplier);
        v("_TutorialHint", &UIManager::_TutorialHint);
        v("_TutorialFinger", &UIManager::_TutorialFinger);
        v("_TutorialDrag", &UIManager::_TutorialDrag);
        v("_TutorialDragTime", &UIManager::_TutorialDragTime);
        v("tutorialShown", &UIManager::tutorialShown);
        v.Method("SetValues", &UIManager::SetValues);
        v.Method("StartLevel", &UIManager::StartLevel);
        v.Method("DisableStartScreen", &UIManager::DisableStartScreen);
        v.Method("OnLevelCompleted", &UIManager::OnLevelCompleted);
        v.Method("OnLevelFailed", &UIManager::OnLevelFailed);
        v.Method("OnLevelContinue", &UIManager::OnLevelContinue);
        v.Method("OnLevelRetry", &UIManager::OnLevelRetry);
        v.Method("OnLevelReset", &UIManager::OnLevelReset);
        v.Method("OnGamePaused", &UIManager::OnGamePaused);
        v.Method("OnGameResumed", &UIManager::OnGameResumed);
        v.Method("TurnOffAfterTime", &UIManager::TurnOffAfterTime);
        v.Method("UpdateLevelProgress", &UIManager::UpdateLevelProgress);
        v.Method("OnWrongColorCollected", &UIManager::OnWrongColorCollected);
        v.Method("ShowRopeTut", &UIManager::ShowRopeTut);
        v.Method("ShowAreaTut", &UIManager::ShowAreaTut);
        v.Method("CompleteRopeTut", &UIManager::CompleteRopeTut);
        v.Method("CompleteAreaTut", &UIManager::CompleteAreaTut);
        v.Method("GiveExtraRankAfterAd", &UIManager::GiveExtraRankAfterAd);
        v.Method("UpdateScore", &UIManager::UpdateScore);
        v.Method("UpdateCoins", &UIManager::UpdateCoins);
        v.Method("AnimateCoinInGP", &UIManager::AnimateCoinInGP);
        v.Method("AnimateCoins", &UIManager::AnimateCoins);
        v.Method("AnimateMysteryBoxCoin", &UIManager::AnimateMysteryBoxCoin);
        v.Method("AnimateMoneyIncrease", &UIManager::AnimateMoneyIncrease);
        v.Method("AnimateScoreIncrease", &UIManager::AnimateScoreIncrease);
        v.Method("AwardLevelReward", &UIManager::AwardLevelReward);
        v.Method("MultiplyLevelReward", &UIManager::MultiplyLevelReward);
    }

private:
    Routine DisableAfterTime(Ref<SceneNode> obj);
    // Starts the flash loops on every overlay image, unless the flash is running.
    void ShowEffect();
    // Ends the loops and hides the overlay; the images keep their alpha.
    void DisableEffect();
    // The game flow controller, or null after one error line.
    class GameController* Flow(const char* operation) const;
    // The counter's amount (0 without a counter, after one error line).
    int CounterAmount(const char* operation) const;
    // Shows `amount` in the counter.
    void ShowCounter(int amount);
    // An active flat or burst coin from the pool at a screen position; null when it cannot be had.
    SceneNode* SpawnCoin(const Ref<SceneNode>& original, const char* field, const Vector3& at);
    // The centre of the counter icon's screen rectangle, z 0.
    Vector3 CounterTarget();
    // _TotalLevelScoreText counts up to `extraMoney` in tenths; `saveAsMoney`: the
    // result then replaces the saved money.
    Routine CountUpTotal(float extraMoney, bool saveAsMoney);
    // The win panel's show of the reward already paid: the count-up and a ring of
    // coins from the total to the counter.
    void ShowLevelReward();
    bool rewardPaid_ = false;
    // The finger hint was shown and put away: it does not come back in this scene.
    bool tutorialDone_ = false;
    // LightImpact when the player has vibration on.
    static void VibrateLight();
};

}  // namespace shimmer
