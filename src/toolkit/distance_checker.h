// A one-shot measurement: set `findDist` and the next frame writes the distance
// between the world positions of `tr1` and `tr2` into `_Dist`, then clears the
// request. The distance always includes the vertical difference (`ignoreY` has
// no effect).
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/core/scene_node.h"

namespace shimmer {

class DistanceChecker : public Component {
public:
    static constexpr const char* kTypeName = "DistanceChecker";

    bool ignoreY = true;
    bool findDist = false;  // the request
    float _Dist = 0;        // the result
    Ref<SceneNode> tr1;
    Ref<SceneNode> tr2;

    void Update() override;

    template <class V>
    static void Fields(V& v) {
        v("ignoreY", &DistanceChecker::ignoreY);
        v("findDist", &DistanceChecker::findDist);
        v("_Dist", &DistanceChecker::_Dist);
        v("tr1", &DistanceChecker::tr1);
        v("tr2", &DistanceChecker::tr2);
    }
};

}  // namespace shimmer
