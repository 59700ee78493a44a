// Material files (assets/materials/), read as a mesh or an emitter names one.
#include "fuzz_support.h"
#include "platform/render/material.h"

using namespace shimmer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    static Engine* const engine = &fuzz::KeptEngine();
    (void)engine;  // the loader resolves references through the current engine's assets
    const std::filesystem::path file = fuzz::ScratchDir() / "material.json";
    fuzz::WriteFile(file, data, size);
    std::string error;
    Material::LoadAsset(file, error);
    return 0;
}
