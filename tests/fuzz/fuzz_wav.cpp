// WAV decoding, as a clip file is read: any bytes, written to a file.
#include "fuzz_support.h"
#include "platform/audio/wav_file.h"

using namespace shimmer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = fuzz::ScratchDir() / "clip.wav";
    fuzz::WriteFile(file, data, size);
    WavData wav;
    std::string why;
    ReadWavFile(file, wav, why);
    return 0;
}
