/*
 * Colours and labels the tile in Awake, then on the first contact with a "Player" collider starts
 * the blink routine and passes the multiplier to the UIManager. The blink changes the tile's
 * material through Paint.
 */
#include "interface/bonus_tile.h"

#include "flow/game_controller.h"
#include "interface/number_text.h"
#include "interface/ui_manager.h"
#include "platform/physics/physics.h"
#include "platform/services/log.h"

namespace shimmer {

void BonusTile::Awake() {
    if (!_Text) _Text = node().GetComponentInChildren<UiLabel>(/*includeInactive=*/true);
    _Rend = GetComponent<MeshRenderer>();
    if (MeshRenderer* rend = _Rend.Get()) {
        Material* own = rend->material();  // a copy for this tile alone
        own->color = _SetColor;
        _Color = own->color;
        _InstanceMat = own;
    } else {
        Log::Error("BonusTile on \"" + node().PathName() + "\": the node has no MeshRenderer; the tile cannot be coloured");
        // Gives the lighter colour below a base even without a renderer; Paint then changes
        // nothing.
        _Color = _SetColor;
    }
    // A red of 0.8 becomes 1.2; alpha is set to 1 whatever the base colour has.
    _LighterColor = Color(_Color.r * 1.5f, _Color.g * 1.5f, _Color.b * 1.5f, 1.0f);
    if (UiLabel* label = _Text.Get()) label->text = _IsBonusTile ? "BONUS" : FloatText(_Multiplier) + "X";
    else Log::Error("BonusTile on \"" + node().PathName() + "\": no text label on the tile or below it");
}

void BonusTile::OnTriggerEnter(Collider& other) {
    if (brushed || !other.node().CompareTag("Player")) return;
    // Stays set even when no UIManager is found, so a later contact does not retry the payment.
    brushed = true;
    StartRoutine(AnimateTile(), "AnimateTile");
    if (UIManager* ui = GameController::Instance ? GameController::Instance->_UIManager.Get() : nullptr)
        ui->MultiplyLevelReward(_Multiplier);
    else
        Log::Error("BonusTile: GameController._UIManager is not set; the tile's multiplier is not paid");
}

void BonusTile::Paint(const Color& c) {
    // The material belongs to the renderer: touch it only while the renderer lives.
    if (_Rend && _InstanceMat) _InstanceMat->color = c;
}

Routine BonusTile::AnimateTile() {
    Paint(_Color);
    co_await WaitForSeconds(0.1);
    for (unsigned step = 1;; ++step) {
        // Odd steps are lighter, even ones base; unsigned wrap-around from the odd maximum to 0
        // keeps the alternation.
        Paint(step % 2 == 1 ? _LighterColor : _Color);
        co_await WaitForSeconds(0.1);
    }
}

}  // namespace shimmer
