#include "platform/services/haptics.h"

#include <cstdio>
#include <string>

#include "platform/services/log.h"

namespace shimmer {

const char* ToString(HapticKind kind) {
    for (const auto& [k, name] : EnumNames<HapticKind>::entries)
        if (k == kind) return name;
    return "?";
}

const HapticPattern& HapticPatternOf(HapticKind kind) {
    static const HapticPattern selection{true, {20}, {50}};
    static const HapticPattern success{false, {0, 20, 20, 80, 80, 20, 20, 80}, {0, 50, 0, 255, 0, 50, 0, 255}};
    static const HapticPattern warning{false, {0, 80, 20, 40}, {0, 255, 0, 120}};
    static const HapticPattern failure{false, {0, 40, 20, 40, 20, 80, 20, 20}, {0, 120, 0, 120, 0, 255, 0, 50}};
    static const HapticPattern light{true, {20}, {50}};
    static const HapticPattern medium{true, {40}, {120}};
    static const HapticPattern heavy{true, {80}, {255}};
    switch (kind) {
        case HapticKind::Selection: return selection;
        case HapticKind::Success: return success;
        case HapticKind::Warning: return warning;
        case HapticKind::Failure: return failure;
        case HapticKind::LightImpact: return light;
        case HapticKind::MediumImpact: return medium;
        case HapticKind::HeavyImpact: return heavy;
    }
    return selection;  // a number outside the enumeration: the lightest touch
}

HapticsSystem::HapticsSystem(DevicePlatform platform, std::shared_ptr<HapticsBackend> backend)
    : platform_(platform), devices_(std::move(backend)) {
    if (devices_) backend_ = devices_->OpenMotor(platform_);
}

HapticsSystem::~HapticsSystem() = default;

bool HapticsSystem::OpenGameControllers() {
    if (platform_ != DevicePlatform::Desktop && platform_ != DevicePlatform::Editor) return false;
    std::string why = "no haptics backend is installed";
    auto rumble = devices_ ? devices_->OpenGameControllers(why) : nullptr;
    if (!rumble) {
        Log::Info("haptics: game controllers cannot be used (" + why + ")");
        return false;
    }
    backend_ = std::move(rumble);
    return true;
}

namespace {
// A kind's slot in the counters: a number outside the enumeration plays, and is counted, as Selection.
size_t Slot(HapticKind kind) {
    const int i = static_cast<int>(kind);
    return i >= 0 && i < kHapticKindCount ? static_cast<size_t>(i) : 0;
}
}  // namespace

void HapticsSystem::Play(HapticKind kind) {
    // Only the first of a kind is logged: a coin shower asks for dozens a second.
    // The line is made in place, so a run that does not log it allocates nothing.
    if (counts_[Slot(kind)]++ == 0) {
        char line[64];
        std::snprintf(line, sizeof line, "haptic %s", ToString(kind));
        Log::Info(line);
    }
    if (backend_) backend_->Play(kind, HapticPatternOf(kind));
}

uint64_t HapticsSystem::Count(HapticKind kind) const { return counts_[Slot(kind)]; }

void HapticsSystem::BeginFrame() {
    if (backend_) backend_->Update(Engine::Current().realTime());
}

void Haptics::Play(HapticKind kind) {
    Engine* e = Engine::CurrentOrNull();
    HapticsSystem* sys = e ? e->GetSystem<HapticsSystem>() : nullptr;
    if (sys) sys->Play(kind);
    else Log::Error(std::string("haptic ") + ToString(kind) + ": there is no engine with a haptics service; nothing plays");
}

}  // namespace shimmer
