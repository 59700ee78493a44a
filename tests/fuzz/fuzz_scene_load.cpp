// A whole scene load with a few frames, as the game runs one: the input is the
// scene file, in a copy of the shipped assets (so it can place the shipped
// templates and name the shipped levels), with a fresh engine and an empty save.
#include <system_error>

#include "fuzz_support.h"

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
    if (engine->LoadSceneNow("Fuzz")) engine->StepFrames(5);
    return 0;
}
