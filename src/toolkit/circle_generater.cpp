#include "toolkit/circle_generater.h"

#include "platform/services/device.h"

namespace shimmer {

void CircleGenerater::Update() {
    if (!_Generate || !Device::isPlaying()) return;
    _Generate = false;
    const SceneNode* center = _Center ? _Center.Get() : &node();
    InstantiateInCircle(_ObjPrefab, center->position(), radius, count);
}

void CircleGenerater::InstantiateInCircle(Ref<SceneNode> obj, Vector3 /*location*/, float /*radius*/,
                                          int /*howMany*/) {
    if (!obj) return;
    if (!_Parent) _Parent = node().CreateChild("Circle");
    // The `howMany` copies would be placed here, around `location`; where each goes on
    // the circle is not decided yet, so none is.
}

}  // namespace shimmer
