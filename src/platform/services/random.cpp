/*
 * Draws floats and integers from the stream's generator through NextU32, so the order of calls
 * decides the results for a given seed. The static Random calls forward to the current engine's
 * stream.
 */
#include "platform/services/random.h"

#include "platform/core/engine.h"

namespace shimmer {

float RandomStream::Value() {
    // 24 bits fill a float's mantissa exactly; dividing by 2^24 - 1 reaches 1.
    return static_cast<float>(NextU32() >> 8) * (1.0f / 16777215.0f);
}

float RandomStream::Range(float a, float b) {
    const float t = Value();
    if (t >= 1.0f) return b;  // keep the upper end exact despite rounding
    return a + (b - a) * t;
}

int RandomStream::Range(int a, int b) {
    // An empty range returns before drawing, so it leaves the stream where it was.
    if (b <= a) return a;
    // Widened first because b - a can overflow an int: INT_MIN to INT_MAX spans 4294967295.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
    // Lemire's multiply-shift with rejection: unbiased over any span.
    uint64_t m = static_cast<uint64_t>(NextU32()) * span;
    uint32_t low = static_cast<uint32_t>(m);
    if (low < span) {
        // This is 2^32 mod span, worked out only when low could fall under it. From -2 to 3 the
        // span is 5 and the threshold 1, so only a low word of 0 is redrawn.
        const uint32_t threshold = static_cast<uint32_t>((0x100000000ull - span) % span);
        while (low < threshold) {
            m = static_cast<uint64_t>(NextU32()) * span;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(m >> 32));
}

RandomStream& Random::Stream() { return Engine::Current().random(); }
void Random::InitState(uint32_t seed) { Stream().Seed(seed); }
uint32_t Random::NextU32() { return Stream().NextU32(); }
float Random::Value() { return Stream().Value(); }
float Random::Range(float a, float b) { return Stream().Range(a, b); }
int Random::Range(int a, int b) { return Stream().Range(a, b); }

}  // namespace shimmer
