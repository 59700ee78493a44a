#include "toolkit/fps_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/scene_node.h"
#include "platform/core/time.h"

namespace shimmer {

std::string FpsText(float fps) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f FPS (%.1f ms)", static_cast<double>(fps), 1000.0 / static_cast<double>(fps));
    return buf;
}

void FPSDisplay::Start() {
    uguiText = node().GetComponent<UiLabel>();
    timeleft = updateInterval;
}

void FPSDisplay::Update() {
    const float dt = Time::deltaTime();
    // A frame of no game time (the menu's pause) has no rate to add: counting it would
    // divide by zero and show "nan" at the next readout.
    if (dt > 0) {
        timeleft -= dt;
        // Scaled time over scaled frame time: the rate of real frames, whatever the time scale.
        accum += Time::timeScale() / dt;
        ++frames;
    }
    if (timeleft > 0 || frames == 0) return;
    currentFPS = accum / static_cast<float>(frames);
    average += (std::abs(currentFPS) - average) * 0.1f;
    const float step = std::min(average * medianLearnrate, std::abs(currentFPS - median));
    median += currentFPS >= median ? step : -step;
    if (UiLabel* label = uguiText.Get()) label->text = FpsText(showMedian ? median : currentFPS);
    timeleft = updateInterval;
    accum = 0;
    frames = 0;
}

void FPSDisplay::ResetMedianAndAverage() {
    median = 0;
    average = 0;
}

}  // namespace shimmer
