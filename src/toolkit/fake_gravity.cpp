#include "toolkit/fake_gravity.h"

#include "platform/services/log.h"

namespace shimmer {

// Inactive descendants are searched too: while the node wakes, its children are not yet
// active in the scene, though they are about to be.
void FakeGravity::Awake() { _Rb = node().GetComponentInChildren<Rigidbody>(/*includeInactive=*/true); }

void FakeGravity::FixedUpdate() {
    if (!useFakeGravity) return;
    Rigidbody* body = _Rb.Get();
    if (!body) {
        if (!reported_)
            Log::Error("FakeGravity on \"" + node().PathName() +
                       "\": useFakeGravity is set but there is no Rigidbody on the node or below it");
        reported_ = true;
        return;
    }
    body->AddForce(fakeGravity, ForceMode::Acceleration);
}

}  // namespace shimmer
