#include "toolkit/circle_generater.h"

#include "platform/services/device.h"

namespace shimmer {

void CircleGenerater::Update() {
    if (!_Generate || !Device::isPlaying()) return;
    _Generate = false;
    const SceneNode* center = _Center ? _Center.Get() : &node();
    InstantiateInCircle(_ObjPrefab, center->position(), radius, count);
}

void CircleGenerater::InstantiateInCircle(Ref<SceneNode> obj, Vector3 /*location*/, float /*radius*/, int howMany) {
    if (!obj) return;
    if (!_Parent) _Parent = node().CreateChild("Circle");
    // Where each copy would go on the circle is not decided yet: the copies are
    // counted through and none is placed.
    for (int i = 0; i < howMany; ++i) {
    }
}

}  // namespace shimmer
