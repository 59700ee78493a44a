// A collectible coin of the play field: the first collider tagged "Player" to
// enter its trigger collects it. It then flies to the coin counter (one coin
// more money), the collect sound plays, and the coin is removed.
#pragma once

#include "platform/core/component.h"
#include "platform/core/scene_node.h"

namespace shimmer {

class Coin : public Component {
public:
    static constexpr const char* kTypeName = "Coin";

    // Collected already: a second contact before the node is gone (two brushes in
    // the same step) must not collect it again.
    bool triggered = false;

    void OnTriggerEnter(Collider& other) override;

    template <class V>
    static void Fields(V& v) {
        v("triggered", &Coin::triggered);
    }
};

}  // namespace shimmer
