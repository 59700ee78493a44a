/*
 * Collects the coin on the first "Player" contact, handing its position to the UIManager for
 * counting, then playing the sound and destroying the node.
 */
#include "interface/coin.h"

#include "audio/sound_manager.h"
#include "flow/game_controller.h"
#include "interface/ui_manager.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/services/log.h"

namespace shimmer {

void Coin::OnTriggerEnter(Collider& other) {
    if (triggered || !other.node().CompareTag("Player")) return;
    triggered = true;
    if (UIManager* ui = GameController::Instance ? GameController::Instance->_UIManager.Get() : nullptr)
        ui->AnimateCoinInGP(node().position());
    else
        Log::Error("Coin: GameController._UIManager is not set; the coin is not counted");
    if (SoundManager::Instance) SoundManager::Instance->PlayItemCollectSound();
    // Reached even when no UIManager was found, so the coin disappears either way.
    Destroy(node());  // at the end of the frame
}

}  // namespace shimmer
