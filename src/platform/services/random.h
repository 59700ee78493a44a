// The one shared pseudo-random generator of the game. Each engine owns its own
// stream, seeded from its description, so a headless run with --seed is
// reproducible and engines made one after another draw independently. Game
// code draws through the class-wide Random calls, which reach the current engine.
#pragma once

#include <cstdint>
#include <random>

namespace shimmer {

// A seedable stream of draws (the engine's generator).
class RandomStream {
public:
    // The default seed of an engine made without one.
    static constexpr uint32_t kDefaultSeed = 5489u;

    explicit RandomStream(uint32_t seed = kDefaultSeed) : engine_(seed) {}

    // Restarts the stream from a seed.
    void Seed(uint32_t seed) { engine_.seed(seed); }
    // A uniform float from a to b, both ends included.
    float Range(float a, float b);
    // A uniform integer from a up to but not including b; a when b <= a.
    int Range(int a, int b);
    // A uniform float in 0..1, both ends included.
    float Value();
    // Raw 32 bits.
    uint32_t NextU32() { return static_cast<uint32_t>(engine_()); }
    // The generator itself, for the standard library's algorithms.
    std::mt19937& generator() { return engine_; }

private:
    std::mt19937 engine_;
};

class Random {
public:
    // Restarts the current engine's stream from a seed.
    static void InitState(uint32_t seed);

    // A uniform float from a to b, both ends included.
    static float Range(float a, float b);

    // A uniform integer from a up to but not including b; a when b <= a.
    static int Range(int a, int b);

    // A uniform float in 0..1, both ends included.
    static float Value();

    // Raw 32 bits from the current engine's stream.
    static uint32_t NextU32();

    // The current engine's stream.
    static RandomStream& Stream();
};

}  // namespace shimmer
