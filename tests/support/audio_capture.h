// Measuring rendered sound: the audio system's memory capture (interleaved
// stereo floats at AudioSystem::kCaptureRate) read as one channel, with level,
// onset and frequency measures, and sine clips to measure with.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

namespace shimmer::test {

inline constexpr int kRate = AudioSystem::kCaptureRate;

// The left channel of the capture (voices are not placed in space, so both channels agree).
inline std::vector<float> LeftChannel(const AudioSystem& audio) {
    const std::vector<float>& s = audio.capturedSamples();
    std::vector<float> out(s.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = s[2 * i];
    return out;
}

inline size_t SampleAt(double seconds) { return static_cast<size_t>(std::llround(seconds * kRate)); }

// Root mean square of samples [from, to).
inline double Rms(const std::vector<float>& s, size_t from, size_t to) {
    to = std::min(to, s.size());
    if (from >= to) return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

inline double Peak(const std::vector<float>& s, size_t from, size_t to) {
    double m = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i) m = std::max(m, static_cast<double>(std::abs(s[i])));
    return m;
}

// The first sample at or after `from` whose magnitude exceeds `threshold`; s.size() when none.
inline size_t Onset(const std::vector<float>& s, size_t from, float threshold) {
    for (size_t i = from; i < s.size(); ++i)
        if (std::abs(s[i]) > threshold) return i;
    return s.size();
}

// Frequency in Hz of a tone in [from, to), from its rising zero crossings
// (interpolated between samples): crossings - 1 periods over their span.
inline double Frequency(const std::vector<float>& s, size_t from, size_t to) {
    to = std::min(to, s.size());
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double t = static_cast<double>(i - 1) + s[i - 1] / static_cast<double>(s[i - 1] - s[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * kRate / (last - first);
}

// A mono sine clip at the capture rate, its ends faded over 2 ms so it starts and stops cleanly.
inline std::shared_ptr<AudioClip> SineClip(double hz, double seconds, double amplitude = 0.5, bool fade = true) {
    const size_t n = SampleAt(seconds);
    std::vector<int16_t> samples(n);
    const double ramp = 0.002 * kRate;
    for (size_t i = 0; i < n; ++i) {
        double env = 1;
        if (fade) env = std::min({1.0, i / ramp, (static_cast<double>(n) - i) / ramp});
        samples[i] = static_cast<int16_t>(std::lround(32767 * amplitude * env * std::sin(2 * M_PI * hz * i / kRate)));
    }
    return AudioClip::FromSamples("sine " + std::to_string(static_cast<int>(hz)), std::move(samples), 1, kRate);
}

inline Asset<AudioClip> AsAsset(std::shared_ptr<AudioClip> clip) { return Asset<AudioClip>{std::move(clip), {}}; }

}  // namespace shimmer::test
