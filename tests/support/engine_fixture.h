// A test fixture: an engine with a fixed frame time, a fresh save folder, a
// seeded generator, the headless devices and a recording log sink.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/component_registry.h"
#include "platform/core/engine.h"
#include "platform/services/haptics.h"
#include "platform/services/log.h"
#include "support/temp_dir.h"

namespace shimmer::test {

// Every log line written while it lives.
class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    struct Line {
        LogLevel level;
        std::string text;
    };
    const std::vector<Line>& lines() const { return lines_; }
    int Count(LogLevel level) const;
    // True when some line of that level contains `needle`.
    bool Contains(LogLevel level, const std::string& needle) const;
    void Clear() { lines_.clear(); }

private:
    int sink_;
    std::vector<Line> lines_;
};

// An engine for a test that needs only the engine's own services (its random
// stream, its log sinks), not a scene: a fresh save folder, and it is current
// while it lives.
class ScopedEngine {
public:
    explicit ScopedEngine(std::optional<uint32_t> seed = 12345u);
    Engine& engine() { return *engine_; }

private:
    TempDir save_;
    std::unique_ptr<Engine> engine_;
};

class EngineTest : public ::testing::Test {
protected:
    // Frames of 1/60 s unless a test makes its own engine.
    explicit EngineTest(double frameTime = 1.0 / 60.0, DevicePlatform platform = DevicePlatform::Desktop,
                        RunMode mode = RunMode::Play);
    ~EngineTest() override;

    Engine& engine() { return *engine_; }
    // Replaces the engine with one made from `desc` (save folder, frame time and
    // devices filled in when empty: the headless ones).
    void Remake(EngineDesc desc);
    void Frames(int n) { engine_->StepFrames(n); }
    // Steps frames until `seconds` of game time have passed.
    void RunFor(double seconds);
    const std::filesystem::path& saveDir() const { return save_.path(); }
    // Haptic requests the engine has played since it was made: of `kind`, or of every kind.
    uint64_t HapticCount(HapticKind kind);
    uint64_t HapticCount();

    LogRecorder log;

private:
    TempDir save_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace shimmer::test
