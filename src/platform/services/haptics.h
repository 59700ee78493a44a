// Haptic feedback: the kinds the game asks for, what the motor plays for each,
// and the haptics service that plays them.
//
//   Haptics::Play(HapticKind::Success);
//
// Every request is counted by kind (HapticsSystem::Count), and the first of each
// kind is logged at information level ("haptic Success"), so a headless run shows
// what it asked for without a line, or an allocation, per vibration. Where it goes is the engine's haptics backend's choice (see
// HapticsBackend); the backends of src/backend/ send it, by the engine's platform:
//   - Android: the vibrator service through the Java bridge: from API level 26
//     one-shot and waveform effects with amplitudes; below it a plain
//     vibration of the same length, or the pattern's timings alone;
//   - desktop and the editor: the rumble of a connected game controller, once
//     HapticsSystem::OpenGameControllers() has been called (windowed play);
//   - anywhere else: nothing beyond the log line.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fields.h"

namespace shimmer {

enum class HapticKind { Selection = 0, Success = 1, Warning = 2, Failure = 3, LightImpact = 4, MediumImpact = 5, HeavyImpact = 6 };
inline constexpr int kHapticKindCount = 7;

const char* ToString(HapticKind kind);

template <>
struct EnumNames<HapticKind> {
    static constexpr std::pair<HapticKind, const char*> entries[] = {
        {HapticKind::Selection, "Selection"},       {HapticKind::Success, "Success"},
        {HapticKind::Warning, "Warning"},           {HapticKind::Failure, "Failure"},
        {HapticKind::LightImpact, "LightImpact"},   {HapticKind::MediumImpact, "MediumImpact"},
        {HapticKind::HeavyImpact, "HeavyImpact"},
    };
};

// What the motor plays for a kind. A one shot is timings[0] ms at amplitudes[0];
// a pattern alternates off and on periods starting with an off period, an
// amplitude of 0 being off, and plays once.
struct HapticPattern {
    bool oneShot = false;
    std::vector<int64_t> timings;     // milliseconds
    std::vector<int32_t> amplitudes;  // 0..255
};

const HapticPattern& HapticPatternOf(HapticKind kind);

// Where haptic requests go: a motor (or the stand-in for one).
class VibratorBackend {
public:
    virtual ~VibratorBackend() = default;
    virtual void Play(HapticKind kind, const HapticPattern& pattern) = 0;
    // Every frame, with the engine's real time (patterns that are stepped by hand).
    virtual void Update(double /*realTime*/) {}
};

// Opens motors: the kind of haptics device an engine plays on.
class HapticsBackend {
public:
    virtual ~HapticsBackend() = default;
    // The device's own motor on `platform`; null when it has none (the log line only).
    virtual std::unique_ptr<VibratorBackend> OpenMotor(DevicePlatform platform) = 0;
    // The rumble of game controllers; null, with the reason in `why`, when they cannot be used.
    virtual std::unique_ptr<VibratorBackend> OpenGameControllers(std::string& why) = 0;
};

// The engine's haptics service.
class HapticsSystem : public EngineSystem {
public:
    // `backend` opens the motors; null: the log line only.
    HapticsSystem(DevicePlatform platform, std::shared_ptr<HapticsBackend> backend);
    ~HapticsSystem() override;

    void Play(HapticKind kind);
    // Requests of `kind` played since the engine started (a number outside the
    // enumeration counts as Selection, which is what it plays).
    uint64_t Count(HapticKind kind) const;
    // Desktop: from now on rumble the first connected game controller. False,
    // with one information line, when game controllers cannot be used.
    bool OpenGameControllers();
    // Replaces the backend (null: the log line only).
    void SetBackend(std::unique_ptr<VibratorBackend> backend) { backend_ = std::move(backend); }

    void BeginFrame() override;

private:
    DevicePlatform platform_;
    std::shared_ptr<HapticsBackend> devices_;
    std::unique_ptr<VibratorBackend> backend_;
    std::array<uint64_t, kHapticKindCount> counts_{};
};

// The game's call: plays a kind on the current engine's haptics service.
class Haptics {
public:
    static void Play(HapticKind kind);
};

}  // namespace shimmer
