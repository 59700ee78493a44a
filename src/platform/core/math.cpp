#include "platform/core/math.h"

#include <cmath>
#include <cstdio>

namespace shimmer {

Quaternion EulerToQuaternion(const Vector3& e) {
    const Quaternion qx = glm::angleAxis(e.x * kDeg2Rad, Vector3(1, 0, 0));
    const Quaternion qy = glm::angleAxis(e.y * kDeg2Rad, Vector3(0, 1, 0));
    const Quaternion qz = glm::angleAxis(e.z * kDeg2Rad, Vector3(0, 0, 1));
    return qy * qx * qz;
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
    // R = Ry * Rx * Rz; glm matrices are indexed [column][row].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    const float r12 = m[2][1];  // row 1, column 2 = -sin x
    const float sx = glm::clamp(-r12, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);  // R02, R22
        z = std::atan2(m[0][1], m[1][1]);  // R10, R11
    } else {
        // Gimbal lock: fold the roll into the yaw.
        z = 0.0f;
        y = std::atan2(-m[0][2], m[0][0]);  // -R20, R00
    }
    return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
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

}  // namespace shimmer
