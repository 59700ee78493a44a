/*
 * Builds curves from keyframes, evaluates them and converts them to and from JSON. The constructor
 * passes its keys through AddKey, which keeps times sorted and distinct; Evaluate relies on that
 * for its binary search and its division by the segment's length.
 */
#include "platform/anim/animation_curve.h"

#include <algorithm>
#include <cmath>

namespace shimmer {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
    keys_.reserve(keys.size());
    for (const Keyframe& k : keys) AddKey(k);
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Equal times would divide by zero below, so the result is a single key that holds v1
    // everywhere.
    if (t0 == t1) return AnimationCurve({{t0, v1, 0, 0}});
    const float slope = (v1 - v0) / (t1 - t0);
    return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({{t0, v1, 0, 0}});
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

AnimationCurve AnimationCurve::Constant(float value) { return AnimationCurve({{0, value, 0, 0}}); }

int AnimationCurve::AddKey(const Keyframe& key) {
    // Finds the first key not earlier than the new one: the key to overwrite when the times match,
    // otherwise the place to insert.
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (it != keys_.end() && it->time == key.time) {
        *it = key;
    } else {
        // Inserting can move the storage, so the index below needs the iterator that insert
        // returns.
        it = keys_.insert(it, key);
    }
    return static_cast<int>(it - keys_.begin());
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0.0f;
    // Written so that a NaN time reads as the first key rather than poisoning the result.
    if (!(time > keys_.front().time)) return keys_.front().value;
    // Leaving here at the last key's time guarantees that the search below finds a key, and the
    // check above that it has one before it.
    if (time >= keys_.back().time) return keys_.back().value;
    // The segment whose end is the first key after `time`.
    auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                 [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& a = *(next - 1);
    const Keyframe& b = *next;
    const float dt = b.time - a.time;
    const float s = (time - a.time) / dt;
    const float s2 = s * s;
    const float s3 = s2 * s;
    // Cubic Hermite basis; tangents are slopes per unit of time, so they scale by the segment's length.
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    // For EaseInOut(0, 0, 2, 10) at time 0.5, s is 0.25, the tangents are 0 and h01 is 0.15625,
    // giving 1.5625.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

void FieldKind<AnimationCurve>::Read(LoadContext& ctx, const Json& j, AnimationCurve& out) {
    if (!j.is_array()) ctx.Expected(j, Describe());
    std::vector<Keyframe> keys;
    FieldKind<std::vector<Keyframe>>::Read(ctx, j, keys, Limit{0, AnimationCurve::kMaxKeys});
    // Checked before building the curve, because the constructor would quietly sort the keys and
    // merge equal times. The negated comparison also catches a NaN time.
    for (size_t i = 1; i < keys.size(); ++i)
        if (!(keys[i].time > keys[i - 1].time)) {
            ctx.Push(std::to_string(i));
            ctx.Push("time");
            ctx.Fail("a key at time " + std::to_string(keys[i].time) + " after one at " +
                     std::to_string(keys[i - 1].time) + " (expected the keys' times to increase)");
        }
    out = AnimationCurve(std::move(keys));
}

Json FieldKind<AnimationCurve>::Write(SaveContext& ctx, const AnimationCurve& value) {
    return FieldKind<std::vector<Keyframe>>::Write(ctx, value.keys());
}

}  // namespace shimmer
