#include "toolkit/range_values.h"

#include <charconv>

#include "platform/services/random.h"

namespace shimmer {

namespace {

float Clamp01(float t) {
    if (t < 0.0f) return 0.0f;
    if (t > 1.0f) return 1.0f;
    return t;
}

// Integer sums and differences wrap like 32-bit machine arithmetic instead of
// overflowing (which C++ leaves undefined for signed types).
int32_t WrappingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t WrappingSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The general text form: the shortest text that reads back as the same float,
// so whole numbers show without a decimal point (3 -> "3", 2.5 -> "2.5").
std::string Text(float f) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}
std::string Text(int32_t i) { return std::to_string(i); }

template <class A, class B>
std::string Pair(A a, B b) {
    return Text(a) + " - " + Text(b);
}

}  // namespace

// ---- MinMaxFloat ----

float MinMaxFloat::random() const { return Random::Range(min, max); }

float MinMaxFloat::Lerp(float value) const { return min + Clamp01(value) * (max - min); }

float MinMaxFloat::Scale(float value) const { return Clamp01((value - min) / (max - min)); }

std::string MinMaxFloat::ToString() const { return Pair(min, max); }

// ---- MinMaxInt ----

float MinMaxInt::range() const { return static_cast<float>(WrappingSub(max, min)); }

int32_t MinMaxInt::random() const { return Random::Range(min, max); }

std::string MinMaxInt::ToString() const { return Pair(min, max); }

// ---- MinMaxVector2, MinMaxVector3 ----
// Each component is drawn in its own statement: the draws must happen in the
// order x, y, z, which an argument list would not guarantee.

Vector2 MinMaxVector2::random() const {
    Vector2 r;
    r.x = Random::Range(min.x, max.x);
    r.y = Random::Range(min.y, max.y);
    return r;
}

Vector3 MinMaxVector3::random() const {
    Vector3 r;
    r.x = Random::Range(min.x, max.x);
    r.y = Random::Range(min.y, max.y);
    r.z = Random::Range(min.z, max.z);
    return r;
}

// ---- MinRangeFloat ----

float MinRangeFloat::random() const {
    if (!useRange) return min;
    return Random::Range(min, min + range);
}

float MinRangeFloat::Lerp(float value) const {
    // The upper end is formed first, then the width taken back from it, so the
    // result rounds like an interpolation between the two ends.
    const float upper = min + range;
    return min + Clamp01(value) * (upper - min);
}

std::string MinRangeFloat::ToString() const { return Pair(min, range); }

// ---- MinRangeInt ----

int32_t MinRangeInt::max() const { return WrappingAdd(min, range); }

void MinRangeInt::SetMax(int32_t value) { range = WrappingSub(value, min); }

int32_t MinRangeInt::random() const {
    if (!useRange) return min;
    return Random::Range(min, max());
}

std::string MinRangeInt::ToString() const { return Pair(min, range); }

// ---- MinRangeVector2, MinRangeVector3 ----

Vector2 MinRangeVector2::random() const {
    if (!useRange) return min;
    Vector2 r;
    r.x = Random::Range(min.x, min.x + range.x);
    r.y = Random::Range(min.y, min.y + range.y);
    return r;
}

Vector3 MinRangeVector3::random() const {
    if (!useRange) return min;
    Vector3 r;
    r.x = Random::Range(min.x, min.x + range.x);
    r.y = Random::Range(min.y, min.y + range.y);
    r.z = Random::Range(min.z, min.z + range.z);
    return r;
}

}  // namespace shimmer
