/*
 * Appends the node's pose on each physics step while the game state is Gameplay, and lets callers
 * shorten or restart the trail.
 */
#include "input/marker_manager.h"

#include "flow/game_controller.h"
#include "platform/services/log.h"
#include "platform/core/scene_node.h"

namespace shimmer {

void MarkerManager::FixedUpdate() {
    if (!GameController::Instance) {
        if (!warnedNoController_)
            Log::Error("MarkerManager on \"" + node().PathName() + "\": there is no GameController; nothing is recorded");
        warnedNoController_ = true;
        return;
    }
    if (GameController::Instance->_State != GameState::Gameplay) return;
    UpdateMarkerList();
    // The 301st marker triggers the cut: the 51 oldest go and 250 stay, so the vector's contents
    // are not shifted on every step.
    if (markerList.size() > kMaxMarkers)
        markerList.erase(markerList.begin(), markerList.end() - static_cast<std::ptrdiff_t>(kKeepAfterTrim));
}

void MarkerManager::UpdateMarkerList() { markerList.emplace_back(node().position(), node().rotation()); }

void MarkerManager::ClearMarkerList() {
    markerList.clear();
    UpdateMarkerList();
}

void MarkerManager::ClearFrontItems(int count) {
    if (count < 0) {
        Log::Error("MarkerManager.ClearFrontItems: a negative count (" + std::to_string(count) + ") removes nothing");
        return;
    }
    // Guards the iterator arithmetic below: end() - count would otherwise point before begin().
    if (markerList.size() < static_cast<size_t>(count)) {
        markerList.clear();
        return;
    }
    markerList.erase(markerList.end() - count, markerList.end());
}

}  // namespace shimmer
