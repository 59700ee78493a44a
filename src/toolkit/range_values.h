// Interval values that designers set on components: the MinMax family stores
// both ends, the MinRange family a lower end and a width with a switch that
// collapses the interval to its lower end.
//
// All are plain copyable values, all zero by default. Nothing is validated,
// swapped or normalised: `min` may exceed `max` and a width may be negative.
// Draws come from the shared generator (platform/random.h); vector draws take
// one float draw per component, in the order x, y, z.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/math.h"

namespace shimmer {

// An interval of floats by its two ends.
struct MinMaxFloat {
    float min = 0.0f;
    float max = 0.0f;

    constexpr MinMaxFloat() = default;
    constexpr MinMaxFloat(float newmin, float newmax) : min(newmin), max(newmax) {}

    // max - min (negative when reversed).
    float range() const { return max - min; }
    // A float from min to max, both ends included.
    float random() const;
    float Mid() const { return (min + max) * 0.5f; }
    // The point at `value` of the way from min to max, `value` clamped to 0..1.
    float Lerp(float value) const;
    float LerpUnclamped(float value) const { return min + (max - min) * value; }
    // Where `value` lies between min and max as 0..1; the inverse of Lerp.
    // An empty interval divides by zero (1 or 0 beside it, NaN at min itself).
    float Scale(float value) const;
    // "min - max".
    std::string ToString() const;

    friend bool operator==(const MinMaxFloat&, const MinMaxFloat&) = default;
    template <class V>
    static void Fields(V& v) {
        v("min", &MinMaxFloat::min);
        v("max", &MinMaxFloat::max);
    }
};

// An interval of integers by its two ends; draws never return `max` itself.
struct MinMaxInt {
    int32_t min = 0;
    int32_t max = 0;

    constexpr MinMaxInt() = default;
    constexpr MinMaxInt(int32_t newmin, int32_t newmax) : min(newmin), max(newmax) {}

    // max - min in 32-bit integers (wrapping), as a float.
    float range() const;
    // An integer from min up to but not including max.
    int32_t random() const;
    // "min - max".
    std::string ToString() const;

    friend bool operator==(const MinMaxInt&, const MinMaxInt&) = default;
    template <class V>
    static void Fields(V& v) {
        v("min", &MinMaxInt::min);
        v("max", &MinMaxInt::max);
    }
};

// A box of 2D points by its two corners.
struct MinMaxVector2 {
    Vector2 min{0.0f};
    Vector2 max{0.0f};

    constexpr MinMaxVector2() = default;
    constexpr MinMaxVector2(Vector2 minNew, Vector2 maxNew) : min(minNew), max(maxNew) {}

    Vector2 range() const { return max - min; }
    // One float draw per component between the corners, x then y.
    Vector2 random() const;
    // min + (max - min) * value per component; unlike MinMaxFloat::Lerp, not clamped.
    Vector2 Lerp(float value) const { return min + (max - min) * value; }

    friend bool operator==(const MinMaxVector2&, const MinMaxVector2&) = default;
    template <class V>
    static void Fields(V& v) {
        v("min", &MinMaxVector2::min);
        v("max", &MinMaxVector2::max);
    }
};

// A box of 3D points by its two corners.
struct MinMaxVector3 {
    Vector3 min{0.0f};
    Vector3 max{0.0f};

    constexpr MinMaxVector3() = default;
    constexpr MinMaxVector3(Vector3 minNew, Vector3 maxNew) : min(minNew), max(maxNew) {}

    Vector3 range() const { return max - min; }
    // One float draw per component between the corners, x, y then z.
    Vector3 random() const;
    // min + (max - min) * value per component; unlike MinMaxFloat::Lerp, not clamped.
    Vector3 Lerp(float value) const { return min + (max - min) * value; }

    friend bool operator==(const MinMaxVector3&, const MinMaxVector3&) = default;
    template <class V>
    static void Fields(V& v) {
        v("min", &MinMaxVector3::min);
        v("max", &MinMaxVector3::max);
    }
};

// A float interval by its lower end and width.
struct MinRangeFloat {
    bool useRange = false;
    float min = 0.0f;
    float range = 0.0f;

    constexpr MinRangeFloat() = default;
    constexpr MinRangeFloat(float newmin, float newrange) : useRange(true), min(newmin), range(newrange) {}
    constexpr MinRangeFloat(bool useRangeNew, float newmin, float newrange)
        : useRange(useRangeNew), min(newmin), range(newrange) {}

    // With useRange: a float from min to min + range, both ends included;
    // without: min, and nothing is drawn (as the integer and vector forms do).
    float random() const;
    // The point at `value` (clamped to 0..1) of the way from min to min + range;
    // useRange is not consulted.
    float Lerp(float value) const;
    // "min - range": the width, not the upper end.
    std::string ToString() const;

    friend bool operator==(const MinRangeFloat&, const MinRangeFloat&) = default;
    template <class V>
    static void Fields(V& v) {
        v("useRange", &MinRangeFloat::useRange);
        v("min", &MinRangeFloat::min);
        v("range", &MinRangeFloat::range);
    }
};

// An integer interval by its lower end and width.
struct MinRangeInt {
    bool useRange = false;
    int32_t min = 0;
    int32_t range = 0;

    constexpr MinRangeInt() = default;
    constexpr MinRangeInt(int32_t newmin, int32_t newrange) : useRange(true), min(newmin), range(newrange) {}
    constexpr MinRangeInt(bool useRangeNew, int32_t minNew, int32_t rangeNew)
        : useRange(useRangeNew), min(minNew), range(rangeNew) {}

    // The upper end, min + range in 32-bit integers (wrapping).
    int32_t max() const;
    // Moves the upper end to `value` by changing the width; min stays.
    void SetMax(int32_t value);
    // With useRange: an integer from min up to but not including min + range;
    // without: min, and nothing is drawn.
    int32_t random() const;
    // "min - range".
    std::string ToString() const;

    friend bool operator==(const MinRangeInt&, const MinRangeInt&) = default;
    template <class V>
    static void Fields(V& v) {
        v("useRange", &MinRangeInt::useRange);
        v("min", &MinRangeInt::min);
        v("range", &MinRangeInt::range);
    }
};

// A 2D box by its lower corner and size.
struct MinRangeVector2 {
    bool useRange = false;
    Vector2 min{0.0f};
    Vector2 range{0.0f};

    constexpr MinRangeVector2() = default;
    constexpr MinRangeVector2(Vector2 minNew, Vector2 rangeNew) : useRange(true), min(minNew), range(rangeNew) {}
    constexpr MinRangeVector2(bool useRangeNew, Vector2 minNew, Vector2 rangeNew)
        : useRange(useRangeNew), min(minNew), range(rangeNew) {}

    // With useRange: per component a float from min to min + range, x then y;
    // without: min, and nothing is drawn.
    Vector2 random() const;

    friend bool operator==(const MinRangeVector2&, const MinRangeVector2&) = default;
    template <class V>
    static void Fields(V& v) {
        v("useRange", &MinRangeVector2::useRange);
        v("min", &MinRangeVector2::min);
        v("range", &MinRangeVector2::range);
    }
};

// A 3D box by its lower corner and size.
struct MinRangeVector3 {
    bool useRange = false;
    Vector3 min{0.0f};
    Vector3 range{0.0f};

    constexpr MinRangeVector3() = default;
    constexpr MinRangeVector3(Vector3 minNew, Vector3 rangeNew) : useRange(true), min(minNew), range(rangeNew) {}
    constexpr MinRangeVector3(bool useRangeNew, Vector3 minNew, Vector3 rangeNew)
        : useRange(useRangeNew), min(minNew), range(rangeNew) {}

    // With useRange: per component a float from min to min + range, x, y then z;
    // without: min, and nothing is drawn.
    Vector3 random() const;

    friend bool operator==(const MinRangeVector3&, const MinRangeVector3&) = default;
    template <class V>
    static void Fields(V& v) {
        v("useRange", &MinRangeVector3::useRange);
        v("min", &MinRangeVector3::min);
        v("range", &MinRangeVector3::range);
    }
};

}  // namespace shimmer
