// Records the pose trail of its node during play: one marker per physics step,
// bounded by dropping the oldest in bulk.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/math.h"

namespace shimmer {

class MarkerManager : public Component {
public:
    static constexpr const char* kTypeName = "MarkerManager";

    // A pose of the node, taken once.
    struct Marker {
        Vector3 position;
        Quaternion rotation;
        Marker(Vector3 pos, Quaternion rot) : position(pos), rotation(rot) {}
    };

    // The trail grows to this many markers and is then cut to kKeepAfterTrim in one go.
    static constexpr size_t kMaxMarkers = 300;
    static constexpr size_t kKeepAfterTrim = 250;

    // Declared for designers; recording does not consult it.
    bool dontRecord = false;
    // Oldest first, newest last.
    std::vector<Marker> markerList;

    void FixedUpdate() override;
    // Appends the node's current world pose.
    void UpdateMarkerList();
    // Restarts the trail from where the node is.
    void ClearMarkerList();
    // Drops the `count` newest markers (all when there are fewer).
    void ClearFrontItems(int count);

    template <class V>
    static void Fields(V& v) {
        v("dontRecord", &MarkerManager::dontRecord);
        v.Method("UpdateMarkerList", &MarkerManager::UpdateMarkerList);
        v.Method("ClearMarkerList", &MarkerManager::ClearMarkerList);
        v.Method("ClearFrontItems", &MarkerManager::ClearFrontItems);
    }

private:
    bool warnedNoController_ = false;
};

}  // namespace shimmer
