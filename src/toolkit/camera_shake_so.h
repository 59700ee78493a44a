// The settings of one kind of camera shake, kept in a data asset of its own
// (assets/data/*.json) and copied by the shake when a shake of that kind starts.
#pragma once

#include "platform/core/data_asset.h"

namespace shimmer {

struct CameraShakeSO : DataAsset<CameraShakeSO> {
    static constexpr const char* kTypeName = "CameraShakeSO";

    float shakeDuration = 0;
    float shakeAmount = 0.7f;
    float decreaseFactor = 1;

    template <class V>
    static void Fields(V& v) {
        v("shakeDuration", &CameraShakeSO::shakeDuration);
        v("shakeAmount", &CameraShakeSO::shakeAmount);
        v("decreaseFactor", &CameraShakeSO::decreaseFactor);
    }
};

}  // namespace shimmer
