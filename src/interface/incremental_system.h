// The two upgrades, speed and multiplier: their saved levels, the prices that
// grow by a fixed step per level, the texts that show both, and the buy
// buttons, which can be pressed only while the saved money covers the price.
//
// A purchase does not test the balance itself: the buttons' interactable state
// is the guard, and a purchase charges the price that held before it.
#pragma once

#include "platform/core/component.h"
#include "platform/core/instance_ref.h"
#include "platform/core/scene_node.h"
#include "platform/ui/ui_graphic.h"

namespace shimmer {

class IncrementalSystem : public Component {
public:
    static constexpr const char* kTypeName = "IncrementalSystem";
    static inline InstanceRef<IncrementalSystem> Instance;

    // Nodes holding the buy buttons (the buttons on them and on their descendants that are switched on).
    Ref<SceneNode> _SpeedBtn;
    Ref<SceneNode> _MultiplierBtn;
    Ref<UiLabel> _IncrementedSpeedText;
    Ref<UiLabel> _SpeedCoinRequiredText;
    Ref<UiLabel> _IncrementedMultiplierText;
    Ref<UiLabel> _MultiplierCoinRequiredText;
    // Value added per level.
    float _SpeedIncrements = 0.1f;
    float _MultiplierIncrements = 0.2f;
    // Price at level 0, and price added per level.
    int _SpeedBaseCoinReq = 0;
    int _SpeedCoinIncrement = 100;
    int _MultiplierBaseCoinReq = 0;
    int _MultiplierCoinIncrement = 100;
    // Run-time: the accumulated values, the current prices (whole numbers) and the levels.
    float currentSpeedIncrease = 0;
    float currentMultiplier = 0;
    float currentSpeedReqCoin = 0;
    float currentMultiplierReqCoin = 0;
    int speedLevel = 0;
    int multiplierLevel = 0;

    // Derives the values and prices from the saved levels and refreshes the buttons.
    void Awake() override;

    // The accumulated speed value (the brushes grow by it, as a fraction).
    float CurrentSpeedIncrease() const { return currentSpeedIncrease; }
    void SetCurrentSpeedIncrease(float value) { currentSpeedIncrease = value; }
    // The accumulated multiplier value (the level reward grows by it).
    float CurrentMultiplier() const { return currentMultiplier; }
    void SetCurrentMultiplier(float value) { currentMultiplier = value; }

    // Buys one level, charging the current price.
    void IncrementSpeed();
    void IncrementMultiplier();
    // Sets the buttons from the saved money now (a purchase and the creation do it themselves).
    void RefreshButtons() { SetButtonStatus(); }

    template <class V>
    static void Fields(V& v) {
        v("_SpeedBtn", &IncrementalSystem::_SpeedBtn);
        v("_MultiplierBtn", &IncrementalSystem::_MultiplierBtn);
        v("_IncrementedSpeedText", &IncrementalSystem::_IncrementedSpeedText);
        v("_SpeedCoinRequiredText", &IncrementalSystem::_SpeedCoinRequiredText);
        v("_IncrementedMultiplierText", &IncrementalSystem::_IncrementedMultiplierText);
        v("_MultiplierCoinRequiredText", &IncrementalSystem::_MultiplierCoinRequiredText);
        v("_SpeedIncrements", &IncrementalSystem::_SpeedIncrements);
        v("_MultiplierIncrements", &IncrementalSystem::_MultiplierIncrements);
        v("_SpeedBaseCoinReq", &IncrementalSystem::_SpeedBaseCoinReq);
        v("_SpeedCoinIncrement", &IncrementalSystem::_SpeedCoinIncrement);
        v("_MultiplierBaseCoinReq", &IncrementalSystem::_MultiplierBaseCoinReq);
        v("_MultiplierCoinIncrement", &IncrementalSystem::_MultiplierCoinIncrement);
        v("currentSpeedIncrease", &IncrementalSystem::currentSpeedIncrease);
        v("currentMultiplier", &IncrementalSystem::currentMultiplier);
        v("currentSpeedReqCoin", &IncrementalSystem::currentSpeedReqCoin);
        v("currentMultiplierReqCoin", &IncrementalSystem::currentMultiplierReqCoin);
        v("speedLevel", &IncrementalSystem::speedLevel);
        v("multiplierLevel", &IncrementalSystem::multiplierLevel);
        v.Method("IncrementSpeed", &IncrementalSystem::IncrementSpeed);
        v.Method("IncrementMultiplier", &IncrementalSystem::IncrementMultiplier);
        v.Method("RefreshButtons", &IncrementalSystem::RefreshButtons);
    }

private:
    // Each button interactable exactly when its price is at most the saved money.
    void SetButtonStatus();
    // One purchase of either upgrade.
    void Buy(float& value, float step, float& price, int priceStep, int& level, const Ref<UiLabel>& priceText,
             const Ref<UiLabel>& levelText, const char* key);
};

}  // namespace shimmer
