/*
 * Builds the engines that tests step by hand, and records log lines through a sink. The fixture's
 * constructor and a test's own call both go through Remake, which fills gaps in the description
 * and swaps the engine. Stepping and haptic counts then act on whichever engine is current.
 */
#include "support/engine_fixture.h"

#include "backend/devices.h"

namespace shimmer::test {

LogRecorder::LogRecorder() {
    // The sink holds `this`, so the destructor must remove it before the lines go.
    sink_ = Log::AddSink([this](LogLevel level, std::string_view text) { lines_.push_back({level, std::string(text)}); });
}

LogRecorder::~LogRecorder() { Log::RemoveSink(sink_); }

int LogRecorder::Count(LogLevel level) const {
    int n = 0;
    for (const Line& l : lines_) n += l.level == level;
    return n;
}

bool LogRecorder::Contains(LogLevel level, const std::string& needle) const {
    for (const Line& l : lines_)
        if (l.level == level && l.text.find(needle) != std::string::npos) return true;
    return false;
}

ScopedEngine::ScopedEngine(std::optional<uint32_t> seed) {
    EngineDesc desc;
    desc.saveDir = save_.path();
    desc.fixedFrameTime = 1.0 / 60.0;
    desc.seed = seed;
    engine_ = std::make_unique<Engine>(desc);
}

EngineTest::EngineTest(double frameTime, DevicePlatform platform, RunMode mode) {
    RegisterAllComponents();
    EngineDesc desc;
    desc.fixedFrameTime = frameTime;
    desc.platform = platform;
    desc.mode = mode;
    desc.seed = 12345u;
    Remake(desc);
}

EngineTest::~EngineTest() { engine_.reset(); }

void EngineTest::Remake(EngineDesc desc) {
    // The old engine is gone before the new one is built, so two never overlap.
    engine_.reset();
    if (desc.saveDir.empty()) desc.saveDir = save_.path();
    if (desc.fixedFrameTime <= 0) desc.fixedFrameTime = 1.0 / 60.0;
    // Only when all three are unset: a test that supplies one device gets no headless ones.
    if (!desc.devices.audio && !desc.devices.haptics && !desc.devices.java) desc.devices = HeadlessDevices();
    engine_ = std::make_unique<Engine>(desc);
}

uint64_t EngineTest::HapticCount(HapticKind kind) {
    const HapticsSystem* haptics = engine_->GetSystem<HapticsSystem>();
    return haptics ? haptics->Count(kind) : 0;
}

uint64_t EngineTest::HapticCount() {
    uint64_t n = 0;
    for (const auto& [kind, name] : EnumNames<HapticKind>::entries) n += HapticCount(kind);
    return n;
}

void EngineTest::RunFor(double seconds) {
    // Whole frames only: at 1/60 s, 0.02 s takes two. The 1e-9 keeps rounding in the summed time
    // from adding a frame.
    const double end = engine_->gameTime() + seconds;
    while (engine_->gameTime() + 1e-9 < end) engine_->Step();
}

}  // namespace shimmer::test
