// The game clock: scaled game time, unscaled real time, frame time, the
// global time scale, the fixed physics step and the target frame rate.
#pragma once

#include <cstdint>

namespace shimmer {

class Time {
public:
    // Seconds of game time since start-up; advances with the time scale.
    static float time();
    static double timeAsDouble();
    // Game time of this frame (the fixed step inside FixedUpdate).
    static float deltaTime();
    // Seconds of real time since start-up, whatever the time scale.
    static float realtimeSinceStartup();
    static double realtimeAsDouble();
    static float unscaledDeltaTime();
    static float timeScale();
    // 1 in play; 0.01 while the flow pauses; 0 while the menu pauses.
    static void SetTimeScale(float scale);
    // The physics step: 0.02 s of game time.
    static float fixedDeltaTime();
    static uint64_t frameCount();
    // The seconds (0 to 59) of the local wall-clock time. An engine made with a
    // seed reads a simulated clock instead, which starts at the seed's second
    // and follows real time, so a seeded run draws the same from it every time.
    static int localSeconds();
    static void SetTargetFrameRate(int fps);
    static int targetFrameRate();
};

}  // namespace shimmer
