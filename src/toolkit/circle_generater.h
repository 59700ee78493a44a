// A designer tool for a circle of copies of a template. It prepares the
// container node and counts through the copies, but places nothing yet. It
// also runs while a scene is edited, yet acts only in play: a request made
// while editing waits for the game to play.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/scene_node.h"

namespace shimmer {

class CircleGenerater : public Component {
public:
    static constexpr const char* kTypeName = "CircleGenerater";
    static constexpr bool kRunInEditMode = true;

    bool _Generate = false;  // the request
    Ref<SceneNode> _Parent;  // container of the copies; made when absent
    Ref<SceneNode> _ObjPrefab;
    Ref<SceneNode> _Center;  // the circle's centre; this node when not set
    float radius = 0;
    int count = 0;

    void Update() override;

    // Prepares a circle of `howMany` copies of `obj` around `location`: without a
    // template nothing happens; otherwise the container is made if there is none.
    void InstantiateInCircle(Ref<SceneNode> obj, Vector3 location, float radius, int howMany);

    template <class V>
    static void Fields(V& v) {
        v("_Generate", &CircleGenerater::_Generate);
        v("_Parent", &CircleGenerater::_Parent);
        v("_ObjPrefab", &CircleGenerater::_ObjPrefab);
        v("_Center", &CircleGenerater::_Center);
        v("radius", &CircleGenerater::radius);
        v("count", &CircleGenerater::count, Limit{0, 10000});
        v.Method("InstantiateInCircle", &CircleGenerater::InstantiateInCircle);
    }
};

}  // namespace shimmer
