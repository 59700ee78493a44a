// A whole scene load with a few frames, as the game runs one: the input is the
// scene file, in a copy of the shipped assets (so it can place the shipped
// templates and name the shipped levels), with a fresh engine and an empty save.
// A finger sweeps across the middle of the screen meanwhile, so the touch, brush
// and ray-cast paths run on whatever the scene holds.
#include <system_error>

#include "fuzz_support.h"
#include "platform/input/input.h"

using namespace shimmer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    static const std::filesystem::path assets = [] {
        const std::filesystem::path dir = fuzz::ScratchDir() / "assets";
        std::filesystem::copy(DefaultAssetsDir(), dir, std::filesystem::copy_options::recursive);
        return dir;
    }();
    const std::filesystem::path save = fuzz::ScratchDir() / "save";
    fuzz::EmptyFolder(save);
    fuzz::WriteFile(assets / "scenes" / "Fuzz.json", data, size);
    const std::unique_ptr<Engine> engine = fuzz::MakeEngine(assets, save);
    if (!engine->LoadSceneNow("Fuzz")) return 0;
    constexpr int kFrames = 6;
    for (int f = 0; f < kFrames; ++f) {
        if (InputSystem* input = InputSystem::Current()) {
            const TouchPhase phase = f == 0 ? TouchPhase::Began : f == kFrames - 1 ? TouchPhase::Ended : TouchPhase::Moved;
            input->InjectTouch(0, phase, {200.0f + 30.0f * static_cast<float>(f), 480.0f});
        }
        engine->Step();
    }
    return 0;
}
