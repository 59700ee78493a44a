#include "interface/incremental_system.h"

#include <climits>
#include <cmath>
#include <string>

#include "flow/data_strings.h"
#include "flow/game_controller.h"
#include "interface/number_text.h"
#include "interface/ui_manager.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/ui/ui_button.h"

namespace shimmer {

namespace {
// base + level × step in whole numbers, held to the 32-bit range.
float Price(int base, int level, int step) {
    return static_cast<float>(SaturatingAdd(base, static_cast<long long>(level) * step));
}

// `what` names the label's field, or the upgrade whose label it is.
void SetText(const Ref<UiLabel>& label, const std::string& text, const char* what) {
    if (label) label->text = text;
    else Log::Error(std::string("IncrementalSystem: a text label (") + what + ") is not set");
}

void SetInteractable(const Ref<SceneNode>& holder, bool on, const char* field) {
    if (!holder) {
        Log::Error(std::string("IncrementalSystem: ") + field + " is not set");
        return;
    }
    // The buttons on the holder and on its descendants that are switched on
    // themselves, whatever the holder's own parents: a shop on a panel that is
    // hidden at creation (the win panel) must still start with the right state.
    // A walk, not a list: a shop refreshed in play allocates nothing.
    SceneNode* top = holder.Get();
    top->ForEachInHierarchy([&](SceneNode& at) {
        for (size_t i = 0; i < at.ComponentCount(); ++i) {
            auto* button = dynamic_cast<UiButton*>(at.GetComponentAt(i));
            if (!button) continue;
            bool shown = true;
            for (const SceneNode* n = &at; n && n != top; n = n->parent()) shown = shown && n->activeSelf();
            if (shown) button->interactable = on;
        }
    });
}
}  // namespace

void IncrementalSystem::Awake() {
    Instance.Publish(this);  // the first one created wins; every one sets itself up
    speedLevel = Prefs::GetInt(DataStrings::_SpeedLevel, 0);
    multiplierLevel = Prefs::GetInt(DataStrings::_MultiplierLevel, 0);
    currentMultiplierReqCoin = Price(_MultiplierBaseCoinReq, multiplierLevel, _MultiplierCoinIncrement);
    currentSpeedIncrease = _SpeedIncrements * static_cast<float>(speedLevel);
    currentMultiplier = _MultiplierIncrements * static_cast<float>(multiplierLevel);
    currentSpeedReqCoin = Price(_SpeedBaseCoinReq, speedLevel, _SpeedCoinIncrement);
    SetText(_IncrementedSpeedText, "LVL." + std::to_string(speedLevel), "_IncrementedSpeedText");
    SetText(_IncrementedMultiplierText, "LVL." + std::to_string(multiplierLevel), "_IncrementedMultiplierText");
    SetText(_SpeedCoinRequiredText, FloatText(currentSpeedReqCoin), "_SpeedCoinRequiredText");
    SetText(_MultiplierCoinRequiredText, FloatText(currentMultiplierReqCoin), "_MultiplierCoinRequiredText");
    SetButtonStatus();
}

void IncrementalSystem::SetButtonStatus() {
    const float money = static_cast<float>(Prefs::GetInt(DataStrings::_Money, 0));
    SetInteractable(_SpeedBtn, currentSpeedReqCoin <= money, "_SpeedBtn");
    SetInteractable(_MultiplierBtn, currentMultiplierReqCoin <= money, "_MultiplierBtn");
}

void IncrementalSystem::IncrementSpeed() {
    Buy(currentSpeedIncrease, _SpeedIncrements, currentSpeedReqCoin, _SpeedCoinIncrement, speedLevel,
        _SpeedCoinRequiredText, _IncrementedSpeedText, DataStrings::_SpeedLevel);
}

void IncrementalSystem::IncrementMultiplier() {
    Buy(currentMultiplier, _MultiplierIncrements, currentMultiplierReqCoin, _MultiplierCoinIncrement, multiplierLevel,
        _MultiplierCoinRequiredText, _IncrementedMultiplierText, DataStrings::_MultiplierLevel);
}

void IncrementalSystem::Buy(float& value, float step, float& price, int priceStep, int& level,
                            const Ref<UiLabel>& priceText, const Ref<UiLabel>& levelText, const char* key) {
    value += step;
    // The balance less the price in double precision, which holds every 32-bit
    // amount exactly (single precision would shave coins off a large balance).
    const int money = Prefs::GetInt(DataStrings::_Money, 0);
    const double left = std::trunc(static_cast<double>(money) - static_cast<double>(price));
    const int balance = left >= INT_MAX ? INT_MAX : left <= INT_MIN ? INT_MIN : static_cast<int>(left);
    UIManager* ui = GameController::Instance ? GameController::Instance->_UIManager.Get() : nullptr;
    if (ui) {
        ui->UpdateCoins(balance);
    } else {
        Log::Error("IncrementalSystem: GameController._UIManager is not set; the new balance is saved but not shown");
        Prefs::SetInt(DataStrings::_Money, balance);
    }
    if (level < INT_MAX) ++level;
    price += static_cast<float>(priceStep);
    SetText(priceText, FloatText(price), key);
    SetText(levelText, "LVL." + std::to_string(level), key);
    Prefs::SetInt(key, level);
    SetButtonStatus();
}

}  // namespace shimmer
