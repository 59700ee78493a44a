// Audio: mixing 32 voices at once for one second through the loopback device
// (the engine's own path: sources playing, 60 frames, mixed at each frame's
// start), and loading every sound of the game as the game does at start,
// against the bare sound-file library reading the same files.
//
//   taskset -c 2 ./bench/bench_audio --benchmark_min_time=0.5
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/component_registry.h"
#include "backend/devices.h"
#include "platform/core/asset_store.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "support/audio_capture.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

// A save folder for the benchmarks' engines, removed at exit.
std::filesystem::path BenchSaveDir() {
    static test::TempDir dir;
    return dir.path();
}

// 32 looping voices (mono clips at 44.1 kHz, pitches between 0.8 and 1.42, so
// every voice is resampled) and, with the flag, 16 more one-shots on top.
void BM_Mix32VoicesForOneSecond(benchmark::State& state) {
    RegisterAllComponents();
    EngineDesc desc;
    desc.devices = HeadlessDevices();
    desc.saveDir = BenchSaveDir();
    desc.fixedFrameTime = 1.0 / 60;
    Engine engine(desc);
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 32; ++i) {
        auto* s = engine.CreateNode("voice " + std::to_string(i))->AddComponent<AudioSource>();
        const double hz = 220.0 * (1 + i % 7 * 0.25);
        std::vector<int16_t> samples(44100);
        for (size_t k = 0; k < samples.size(); ++k)
            samples[k] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * static_cast<double>(k) / 44100));
        s->clip = test::AsAsset(AudioClip::FromSamples("tone", std::move(samples), 1, 44100));
        s->loop = true;
        s->pitch = 0.8f + 0.02f * static_cast<float>(i);
        s->volume = 0.1f;
        s->Play();
        sources.push_back(s);
    }
    engine.StepFrames(2);
    AudioSystem* audio = engine.GetSystem<AudioSystem>();
    for (auto _ : state) engine.StepFrames(60);
    state.counters["voices"] = static_cast<double>(audio->voiceCount());
}
BENCHMARK(BM_Mix32VoicesForOneSecond)->Unit(benchmark::kMillisecond);

// The same 60 frames with nothing playing: the engine's share of the figure above.
void BM_SixtyFramesWithoutSound(benchmark::State& state) {
    RegisterAllComponents();
    EngineDesc desc;
    desc.devices = HeadlessDevices();
    desc.saveDir = BenchSaveDir();
    desc.fixedFrameTime = 1.0 / 60;
    Engine engine(desc);
    for (auto _ : state) engine.StepFrames(60);
}
BENCHMARK(BM_SixtyFramesWithoutSound)->Unit(benchmark::kMillisecond);

// The game's sounds, as the build generates them into sounds/NAME.wav.
constexpr const char* kGameClips[] = {"item_collect", "ally_collect", "enemy_hit", "hoop_hit", "wall_hit",
                                      "clash_hit", "wall_break", "level_completion", "applause", "music"};

// Every sound of the game from the generated folder, into a fresh asset store each time.
void BM_LoadEveryGameClip(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        AssetStore store(DefaultAssetsDir(), DefaultGeneratedAssetsDir());
        bytes = 0;
        for (const char* name : kGameClips) {
            std::string error;
            auto clip = std::static_pointer_cast<AudioClip>(
                store.LoadShared(std::string("sounds/") + name + ".wav", typeid(AudioClip),
                                 [](const std::filesystem::path& p, std::string& e) -> std::shared_ptr<void> {
                                     return AudioClip::LoadAsset(p, e);
                                 },
                                 error));
            if (!clip || clip->empty()) state.SkipWithError("a generated sound did not load");
            else bytes += clip->samples().size() * sizeof(int16_t);
        }
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_LoadEveryGameClip)->Unit(benchmark::kMillisecond);

// The baseline: the same files read by the bare library, straight into 16-bit samples.
void BM_LoadEveryGameClipBareLibrary(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const char* name : kGameClips) {
            const auto file = DefaultGeneratedAssetsDir() / "sounds" / (std::string(name) + ".wav");
            SF_INFO info{};
            SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
            if (!sf) {
                state.SkipWithError("a generated sound did not open");
                break;
            }
            std::vector<int16_t> samples(static_cast<size_t>(info.frames * info.channels));
            const sf_count_t got = sf_readf_short(sf, samples.data(), info.frames);
            sf_close(sf);
            benchmark::DoNotOptimize(samples.data());
            bytes += static_cast<size_t>(got * info.channels) * sizeof(int16_t);
        }
    }
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_LoadEveryGameClipBareLibrary)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
