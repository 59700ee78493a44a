// An extra constant acceleration on a physics body, whatever its mass, added
// every physics step while `useFakeGravity` is set.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/physics/physics.h"

namespace shimmer {

class FakeGravity : public Component {
public:
    static constexpr const char* kTypeName = "FakeGravity";

    bool useFakeGravity = false;
    Vector3 fakeGravity{0.0f};  // world units per second squared
    Ref<Rigidbody> _Rb;         // taken when created: the first body on the node or below it

    void Awake() override;
    void FixedUpdate() override;

    template <class V>
    static void Fields(V& v) {
        v("useFakeGravity", &FakeGravity::useFakeGravity);
        v("fakeGravity", &FakeGravity::fakeGravity);
        v("_Rb", &FakeGravity::_Rb);
    }

private:
    bool reported_ = false;  // a missing body is logged once, not every step
};

}  // namespace shimmer
