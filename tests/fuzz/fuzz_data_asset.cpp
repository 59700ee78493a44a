// Data asset files (assets/data/), read as a component names one: the envelope
// (format, type, fields) and a record's fields.
#include "fuzz_support.h"
#include "toolkit/camera_shake_so.h"

using namespace shimmer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    const std::filesystem::path file = fuzz::ScratchDir() / "data.json";
    fuzz::WriteFile(file, data, size);
    std::string error;
    CameraShakeSO::LoadAsset(file, error);
    return 0;
}
