// Vectors, rotations and colours shared by the engine and the game.
//
// Conventions of space: left-handed, y up, +z forward. Euler angles are in
// degrees and applied z, then x, then y; a yaw of θ points along
// (sin θ, 0, cos θ). World Euler angles are reported in [0, 360).
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>
#include <string_view>

namespace shimmer {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4 = glm::mat4;

// A colour with four float channels; channels may leave 0..1 (tints of 1.2 exist).
struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    friend constexpr Color operator*(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
    friend constexpr bool operator==(const Color&, const Color&) = default;

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
};

// The colour written as hexadecimal digits (no "#"): RGB, RGBA, RRGGBB or RRGGBBAA,
// a single digit d standing for dd; alpha 1 when not given. False, leaving `out`
// as it was, for anything else.
bool ParseHexColor(std::string_view digits, Color& out);

// A ray with an origin and a (not necessarily unit) direction.
struct Ray {
    Vector3 origin{0.0f};
    Vector3 direction{0.0f, 0.0f, 1.0f};
    Vector3 GetPoint(float distance) const { return origin + glm::normalize(direction) * distance; }
};

// Rotation from Euler angles in degrees, applied z, then x, then y.
Quaternion EulerToQuaternion(const Vector3& eulerDegrees);

// Euler angles in degrees of a rotation, each in [0, 360).
Vector3 QuaternionToEuler(const Quaternion& q);

// Normalised linear interpolation from a to b the short way round, `t` clamped to 0..1.
Quaternion NlerpRotation(const Quaternion& a, const Quaternion& b, float t);

// Readable "(x, y, z)" form for logs and dumps.
std::string ToString(const Vector3& v);

}  // namespace shimmer
