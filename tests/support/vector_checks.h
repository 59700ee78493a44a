// Checks on vectors and rotations shared by the motion and transform tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/math.h"

namespace shimmer::test {

// Each component of `got` within `eps` of `want`; `what` names the check in a failure.
inline void ExpectNear(const Vector3& got, const Vector3& want, const std::string& what, float eps = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, eps) << what;
    EXPECT_NEAR(got.y, want.y, eps) << what;
    EXPECT_NEAR(got.z, want.z, eps) << what;
}

// Angle in degrees between two rotations.
inline float AngleBetween(const Quaternion& a, const Quaternion& b) {
    const float d = std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
    return glm::degrees(2.0f * std::acos(d));
}

}  // namespace shimmer::test
