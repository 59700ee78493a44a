#include "toolkit/util.h"

namespace shimmer {

void Util::SetLayerRecursively(SceneNode& go, int layerNumber) {
    go.ForEachInHierarchy([layerNumber](SceneNode& n) { n.SetLayer(layerNumber); });
}

}  // namespace shimmer
