/*
 * Measures the distance between two nodes once per request; the request is cleared first, so an
 * unset node logs one error, not one each frame.
 */
#include "toolkit/distance_checker.h"

#include "platform/services/log.h"

namespace shimmer {

void DistanceChecker::Update() {
    if (!findDist) return;
    findDist = false;
    if (!tr1 || !tr2) {
        Log::Error("DistanceChecker on \"" + node().PathName() + "\": " + (!tr1 ? "tr1" : "tr2") +
                   " is not set; _Dist stays as it was");
        return;
    }
    _Dist = glm::distance(tr1->position(), tr2->position());
}

}  // namespace shimmer
