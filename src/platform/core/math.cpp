#include "platform/core/math.h"

#include <cmath>
#include <cstdio>

#include <glm/gtx/euler_angles.hpp>

namespace shimmer {

Quaternion EulerToQuaternion(const Vector3& e) {
    // Applied z, then x, then y: R = Ry * Rx * Rz.
    const Vector3 r = glm::radians(e);
    return glm::quat_cast(glm::eulerAngleYXZ(r.y, r.x, r.z));
}

namespace {
float Wrap360(float degrees) {
    float w = std::fmod(degrees, 360.0f);
    if (w < 0) w += 360.0f;
    if (w >= 360.0f) w -= 360.0f;
    return w;
}
}  // namespace

Vector3 QuaternionToEuler(const Quaternion& q) {
    const glm::mat4 m = glm::mat4_cast(glm::normalize(q));
    float x, y, z;
    if (std::abs(m[2][1]) < 0.99999f) {  // m[2][1] = -sin x
        glm::extractEulerAngleYXZ(m, y, x, z);
    } else {
        // Gimbal lock: yaw and roll turn about the same axis; fold the roll into the yaw.
        x = std::asin(glm::clamp(-m[2][1], -1.0f, 1.0f));
        z = 0.0f;
        y = std::atan2(-m[0][2], m[0][0]);
    }
    const Vector3 d = glm::degrees(Vector3(x, y, z));
    return {Wrap360(d.x), Wrap360(d.y), Wrap360(d.z)};
}

bool ParseHexColor(std::string_view digits, Color& out) {
    const size_t n = digits.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return false;
    int d[8];
    for (size_t i = 0; i < n; ++i) {
        const char c = digits[i];
        d[i] = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d[i] < 0) return false;
    }
    const bool shortForm = n <= 4;
    float ch[4] = {0, 0, 0, 1};
    for (size_t c = 0; c < (n == 3 || n == 6 ? 3u : 4u); ++c)
        ch[c] = static_cast<float>(shortForm ? d[c] * 17 : d[2 * c] * 16 + d[2 * c + 1]) / 255.0f;
    out = Color(ch[0], ch[1], ch[2], ch[3]);
    return true;
}

std::string ToString(const Vector3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%g, %g, %g)", v.x, v.y, v.z);
    return buf;
}

Quaternion NlerpRotation(const Quaternion& a, const Quaternion& b, float t) {
    t = glm::clamp(t, 0.0f, 1.0f);
    // q and -q are the same rotation; blending towards the nearer one turns the short way.
    const Quaternion to = glm::dot(a, b) < 0.0f ? -b : b;
    const Quaternion q = a * (1.0f - t) + to * t;
    const float len = glm::length(q);
    return len > 0.0f ? q / len : Quaternion(1.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace shimmer
