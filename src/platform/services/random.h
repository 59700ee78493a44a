// The one shared pseudo-random generator of the game. Seedable, so that a
// headless run with --seed is reproducible.
#pragma once

#include <cstdint>

namespace shimmer {

class Random {
public:
    // Restarts the shared stream from a seed.
    static void InitState(uint32_t seed);

    // A uniform float from a to b, both ends included.
    static float Range(float a, float b);

    // A uniform integer from a up to but not including b; a when b <= a.
    static int Range(int a, int b);

    // A uniform float in 0..1, both ends included.
    static float Value();

    // Raw 32 bits from the shared stream.
    static uint32_t NextU32();
};

}  // namespace shimmer
