// shimmer_soundgen: synthesises the game's sound effects and its music loop
// into 16-bit mono WAV files. The build runs it; nothing it makes is committed.
//
//   shimmer_soundgen OUTPUT_FOLDER
//
// Every sound is made from sine partials, filtered noise and envelopes, with a
// fixed noise seed, so two builds make the same files. Sections: the sample
// buffer and WAV writer; building blocks; one function per sound; main.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/audio/wav_file.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// ---- the sample buffer and WAV writer ----

struct Sound {
    std::vector<double> s;
    explicit Sound(double seconds) : s(static_cast<size_t>(std::lround(seconds * kRate)), 0.0) {}
    size_t size() const { return s.size(); }
    // Adds `v` at sample `i`; with `wrap`, past the end continues at the start (for loops).
    void Add(size_t i, double v, bool wrap = false) {
        if (wrap) s[i % s.size()] += v;
        else if (i < s.size()) s[i] += v;
    }
    void Normalise(double peak) {
        double m = 0;
        for (double v : s) m = std::max(m, std::abs(v));
        if (m > 0)
            for (double& v : s) v *= peak / m;
    }
};

bool WriteWav(const std::filesystem::path& file, const Sound& sound, std::string& why) {
    std::vector<int16_t> pcm(sound.size());
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(sound.s[i], -1.0, 1.0) * 32767.0));
    return shimmer::WriteWavFile(file, pcm, 1, kRate, why);
}

// ---- building blocks ----

std::mt19937 g_noise(20240611u);
double Noise() { return std::uniform_real_distribution<double>(-1.0, 1.0)(g_noise); }

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A struck tone: partials (ratio, weight) of `hz`, a short attack and an exponential decay.
void Strike(Sound& out, double at, double hz, double amp, double decay, double length,
            const std::vector<std::pair<double, double>>& partials, bool wrap = false) {
    const size_t start = static_cast<size_t>(at * kRate);
    const size_t n = static_cast<size_t>(length * kRate);
    const double attack = 0.004;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double env = std::exp(-t / decay) * std::min(1.0, t / attack);
        // The last 5 ms fade to zero so a cut never clicks.
        env *= std::min(1.0, (length - t) / 0.005);
        double v = 0;
        for (const auto& [ratio, weight] : partials) v += weight * std::sin(2 * kPi * hz * ratio * t);
        out.Add(start + i, amp * env * v, wrap);
    }
}

// A burst of noise through a one-pole low-pass (`cutoff` Hz), shaped by an exponential decay.
void NoiseBurst(Sound& out, double at, double amp, double decay, double length, double cutoff, bool highPass = false) {
    const size_t start = static_cast<size_t>(at * kRate);
    const size_t n = static_cast<size_t>(length * kRate);
    const double a = 1.0 - std::exp(-2 * kPi * cutoff / kRate);
    double low = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double x = Noise();
        low += a * (x - low);
        const double v = highPass ? x - low : low;
        const double env = std::exp(-t / decay) * std::min(1.0, t / 0.002) * std::min(1.0, (length - t) / 0.005);
        out.Add(start + i, amp * env * v);
    }
}

// A sine whose frequency slides from `fromHz` to `toHz` (exponentially) over its length.
void Sweep(Sound& out, double at, double fromHz, double toHz, double amp, double decay, double length) {
    const size_t start = static_cast<size_t>(at * kRate);
    const size_t n = static_cast<size_t>(length * kRate);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double hz = fromHz * std::pow(toHz / fromHz, t / length);
        phase += 2 * kPi * hz / kRate;
        const double env = std::exp(-t / decay) * std::min(1.0, t / 0.002) * std::min(1.0, (length - t) / 0.005);
        out.Add(start + i, amp * env * std::sin(phase));
    }
}

const std::vector<std::pair<double, double>> kBell = {{1, 1.0}, {2, 0.35}, {3, 0.12}};
const std::vector<std::pair<double, double>> kPluck = {{1, 1.0}, {2, 0.5}, {3, 0.25}, {4, 0.12}};
const std::vector<std::pair<double, double>> kPure = {{1, 1.0}};

// ---- the sounds ----

// Coin pickup: two quick bell notes, a fourth apart.
Sound ItemCollect() {
    Sound s(0.32);
    Strike(s, 0.0, NoteHz(83), 0.6, 0.05, 0.08, kBell);   // B5
    Strike(s, 0.06, NoteHz(88), 0.8, 0.09, 0.26, kBell);  // E6
    s.Normalise(0.8);
    return s;
}

// A friendly rising triad.
Sound AllyCollect() {
    Sound s(0.42);
    const int notes[] = {72, 76, 79};  // C5 E5 G5
    for (int i = 0; i < 3; ++i) Strike(s, 0.07 * i, NoteHz(notes[i]), 0.7, 0.08, 0.42 - 0.07 * i, kPluck);
    s.Normalise(0.8);
    return s;
}

// A dull hit: a falling thump under a short noise crack.
Sound EnemyHit() {
    Sound s(0.3);
    Sweep(s, 0.0, 180, 55, 0.9, 0.08, 0.3);
    NoiseBurst(s, 0.0, 0.5, 0.03, 0.12, 2500);
    s.Normalise(0.85);
    return s;
}

// A hoop striking: inharmonic metal partials ringing out.
Sound HoopHit() {
    Sound s(0.6);
    Strike(s, 0.0, 520, 0.8, 0.15, 0.6, {{1, 1.0}, {2.76, 0.5}, {5.4, 0.25}, {8.93, 0.1}});
    NoiseBurst(s, 0.0, 0.25, 0.01, 0.04, 6000, /*highPass=*/true);
    s.Normalise(0.8);
    return s;
}

// A body against a wall: a low thud with a soft noise knock.
Sound WallHit() {
    Sound s(0.25);
    Sweep(s, 0.0, 110, 70, 0.9, 0.06, 0.25);
    NoiseBurst(s, 0.0, 0.6, 0.025, 0.1, 900);
    s.Normalise(0.85);
    return s;
}

// Two blades meeting: a bright crash over a metallic ring.
Sound ClashHit() {
    Sound s(0.35);
    NoiseBurst(s, 0.0, 0.7, 0.05, 0.35, 3000, /*highPass=*/true);
    Strike(s, 0.0, 1250, 0.4, 0.08, 0.35, {{1, 1.0}, {2.4, 0.6}, {3.9, 0.3}});
    s.Normalise(0.8);
    return s;
}

// Rubble: a crack, then grains of falling debris.
Sound WallBreak() {
    Sound s(0.8);
    NoiseBurst(s, 0.0, 0.9, 0.06, 0.25, 1500);
    Sweep(s, 0.0, 90, 45, 0.6, 0.1, 0.3);
    std::uniform_real_distribution<double> when(0.08, 0.7), amp(0.1, 0.35);
    for (int i = 0; i < 28; ++i) NoiseBurst(s, when(g_noise), amp(g_noise), 0.012, 0.04, 2200);
    s.Normalise(0.8);
    return s;
}

// Level done: an arpeggio up to a held major chord.
Sound LevelCompletion() {
    Sound s(1.8);
    const int run[] = {72, 76, 79, 84};  // C5 E5 G5 C6
    for (int i = 0; i < 4; ++i) Strike(s, 0.11 * i, NoteHz(run[i]), 0.6, 0.15, 0.4, kPluck);
    for (int n : {72, 76, 79, 84}) Strike(s, 0.5, NoteHz(n), 0.35, 0.5, 1.3, kBell);
    s.Normalise(0.8);
    return s;
}

// A crowd clapping: many short band-limited claps, swelling and fading.
Sound Applause() {
    const double length = 2.8;
    Sound s(length);
    std::uniform_real_distribution<double> jitter(0.0, 1.0), cutoff(1200, 4000), amp(0.3, 1.0);
    for (double t = 0.0; t < length - 0.06; t += 0.004) {
        const double density = std::sin(kPi * std::min(1.0, t / length * 1.15));
        if (jitter(g_noise) < density * 0.9) NoiseBurst(s, t, amp(g_noise) * 0.3, 0.008, 0.05, cutoff(g_noise), true);
    }
    s.Normalise(0.7);
    return s;
}

// The music: 8 s at 120 beats a minute, four bars of C, A minor, F and G with a
// plucked arpeggio, a bass on every beat and a soft pad. Notes are mixed around
// the end back to the start, so the loop joins without a seam.
Sound Music() {
    const double beat = 0.5;
    Sound s(16 * beat);
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    const int bass[4] = {36, 33, 29, 31};
    for (int bar = 0; bar < 4; ++bar) {
        const double t0 = bar * 4 * beat;
        for (int b = 0; b < 4; ++b) Strike(s, t0 + b * beat, NoteHz(bass[bar]), 0.5, 0.25, 0.48, kPluck, true);
        const int pattern[8] = {0, 1, 2, 1, 0, 1, 2, 1};
        for (int e = 0; e < 8; ++e)
            Strike(s, t0 + e * beat / 2, NoteHz(chords[bar][pattern[e]] + 12), 0.3, 0.12, 0.6, kPluck, true);
        for (int n : chords[bar]) Strike(s, t0, NoteHz(n), 0.12, 1.2, 2.4, kPure, true);
    }
    s.Normalise(0.6);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shimmer_soundgen OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::pair<const char*, std::function<Sound()>> sounds[] = {
        {"item_collect.wav", ItemCollect}, {"ally_collect.wav", AllyCollect},
        {"enemy_hit.wav", EnemyHit},       {"hoop_hit.wav", HoopHit},
        {"wall_hit.wav", WallHit},         {"clash_hit.wav", ClashHit},
        {"wall_break.wav", WallBreak},     {"level_completion.wav", LevelCompletion},
        {"applause.wav", Applause},        {"music.wav", Music},
    };
    for (const auto& [name, make] : sounds) {
        std::string why;
        if (!WriteWav(dir / name, make(), why)) {
            std::fprintf(stderr, "shimmer_soundgen: cannot write %s: %s\n", (dir / name).string().c_str(), why.c_str());
            return 1;
        }
    }
    return 0;
}
