// The touch dispatcher: turns the first touch (and, on desktop and in the
// editor, the primary mouse button) into five class-wide events carrying the
// pointer's screen position. It tests nothing about what lies under the pointer.
#pragma once

#include "platform/core/class_event.h"
#include "platform/core/component.h"
#include "platform/core/instance_ref.h"
#include "platform/core/math.h"

namespace shimmer {

class TouchManager : public Component {
public:
    static constexpr const char* kTypeName = "TouchManager";

    // A subscription: a receiver and one of its handlers, taking the screen
    // position (z = 0): TouchEvent::Bind<&Brush::OnTouchDown>(this).
    using TouchEvent = Event<Vector3>::Handler;

    // Class-wide, kept by the engine: they outlive the dispatcher and the scene,
    // and subscribers may register before a dispatcher exists. A raise walks the
    // list as it was when it began.
    static inline ClassEvent<Vector3> OnTouchDown{"TouchManager.OnTouchDown"};
    static inline ClassEvent<Vector3> OnTouchUp{"TouchManager.OnTouchUp"};
    static inline ClassEvent<Vector3> OnTouchDrag{"TouchManager.OnTouchDrag"};
    static inline ClassEvent<Vector3> OnTouchStationary{"TouchManager.OnTouchStationary"};
    static inline ClassEvent<Vector3> OnTouch{"TouchManager.OnTouch"};

    // The scene's dispatcher: the cached one, or the first active one found.
    static TouchManager* Instance();

    void Update() override;

    template <class V>
    static void Fields(V&) {}

private:
    static inline InstanceRef<TouchManager> _instance;
};

}  // namespace shimmer
