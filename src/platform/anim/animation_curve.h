// Animation curves: designer-edited functions from a float to a float, made of
// keyframes with in and out tangents and evaluated as cubic Hermite segments.
//
// Outside its keys a curve holds the value of its nearest end key. In scene
// files a curve is an array of keys, each {"time", "value", "inTangent",
// "outTangent"} (tangents default to 0), with times strictly increasing.
#pragma once

#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/serialize.h"

namespace shimmer {

// One key: the curve passes through `value` at `time`; the tangents are the
// slopes (value per unit of time) on the side before and after the key.
struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;

    friend bool operator==(const Keyframe&, const Keyframe&) = default;

    template <class V>
    static void Fields(V& v) {
        v("time", &Keyframe::time);
        v("value", &Keyframe::value);
        v("inTangent", &Keyframe::inTangent);
        v("outTangent", &Keyframe::outTangent);
    }
};

class AnimationCurve {
public:
    // The most keys a curve read from a file may have.
    static constexpr int kMaxKeys = 1024;

    AnimationCurve() = default;
    // Keys in any order; they are sorted by time. Keys of equal time keep the last one.
    explicit AnimationCurve(std::vector<Keyframe> keys);

    // A straight line from (t0, v0) to (t1, v1).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // A smooth start and stop from (t0, v0) to (t1, v1): flat tangents at both ends.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    // The same value everywhere.
    static AnimationCurve Constant(float value);

    // The curve's value at `time`: the end keys' values outside them, 0 without keys.
    float Evaluate(float time) const;

    const std::vector<Keyframe>& keys() const { return keys_; }
    int length() const { return static_cast<int>(keys_.size()); }
    // Adds a key, replacing one at the same time; returns its index.
    int AddKey(const Keyframe& key);
    // Time of the first and the last key (0 without keys).
    float startTime() const { return keys_.empty() ? 0.0f : keys_.front().time; }
    float endTime() const { return keys_.empty() ? 0.0f : keys_.back().time; }

    friend bool operator==(const AnimationCurve&, const AnimationCurve&) = default;

private:
    std::vector<Keyframe> keys_;  // strictly increasing times
};

template <>
struct FieldKind<AnimationCurve> {
    static std::string Describe() { return "an array of keys {\"time\", \"value\", \"inTangent\", \"outTangent\"}"; }
    static void Read(LoadContext& ctx, const Json& j, AnimationCurve& out);
    static Json Write(SaveContext& ctx, const AnimationCurve& value);
    static bool Equal(const AnimationCurve& a, const AnimationCurve& b) { return a == b; }
};

}  // namespace shimmer
