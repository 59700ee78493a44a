// Small shared operations: text, colour, lists, layers and a 2D rotation.
#pragma once

#include "platform/scene_node.h"

namespace shimmer {

class Util {
public:
    // Gives `go` and all its descendants, inactive ones included, the layer `layerNumber`.
    static void SetLayerRecursively(SceneNode& go, int layerNumber);
};

}  // namespace shimmer
