// A frame-rate readout: every `updateInterval` seconds of game time, the mean
// of 1 / (real frame time) over the frames since the last readout, shown as
// "60.00 FPS (16.7 ms)", with a running average and a median estimate.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/ui/ui_graphic.h"

namespace shimmer {

class FPSDisplay : public Component {
public:
    static constexpr const char* kTypeName = "FPSDisplay";

    // Seconds of game time between readouts.
    float updateInterval = 0.5f;
    // Show the median estimate instead of the last readout.
    bool showMedian = false;
    // How fast the median estimate follows, as a share of the average per readout.
    float medianLearnrate = 0.05f;
    // Run time: the sums since the last readout, and the readouts.
    float accum = 0;
    int frames = 0;
    float timeleft = 0;
    float currentFPS = 0;
    float median = 0;
    float average = 0;
    // The label on this node, found at the start.
    Ref<UiLabel> uguiText;

    void Start() override;
    void Update() override;

    float CurrentFPS() const { return currentFPS; }
    float FPSMedian() const { return median; }
    float FPSAverage() const { return average; }
    void ResetMedianAndAverage();

    template <class V>
    static void Fields(V& v) {
        v("updateInterval", &FPSDisplay::updateInterval);
        v("showMedian", &FPSDisplay::showMedian);
        v("medianLearnrate", &FPSDisplay::medianLearnrate);
        v("accum", &FPSDisplay::accum, ReadOnly{});
        v("frames", &FPSDisplay::frames, ReadOnly{});
        v("timeleft", &FPSDisplay::timeleft, ReadOnly{});
        v("currentFPS", &FPSDisplay::currentFPS, ReadOnly{});
        v("median", &FPSDisplay::median, ReadOnly{});
        v("average", &FPSDisplay::average, ReadOnly{});
        v("uguiText", &FPSDisplay::uguiText, ReadOnly{});
        v.Method("ResetMedianAndAverage", &FPSDisplay::ResetMedianAndAverage);
    }
};

// The readout's text for `fps`: two decimals, then the frame time in milliseconds with one.
std::string FpsText(float fps);

}  // namespace shimmer
