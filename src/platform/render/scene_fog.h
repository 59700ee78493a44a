// Fog over lit surfaces: their colour fades into the fog's colour with the
// distance from the camera, untouched nearer than `_Start` and wholly fog from
// `_End` on. A scene switches fog on by activating a node that carries one (an
// environment's fog node); the one enabled last of those live is used, and
// with none live there is no fog.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace shimmer {

class SceneFog : public Component {
public:
    static constexpr const char* kTypeName = "SceneFog";

    Color _Color{0.75f, 0.8f, 0.9f, 1};
    // Distances from the camera, in world units; an end not beyond the start is a wall of fog at the start.
    float _Start = 10;
    float _End = 40;

    void OnEnable() override;
    void OnDisable() override;

    template <class V>
    static void Fields(V& v) {
        v("_Color", &SceneFog::_Color);
        v("_Start", &SceneFog::_Start);
        v("_End", &SceneFog::_End);
    }
};

}  // namespace shimmer
