/*
 * Loads a WAV file through SDL and converts it to 16-bit samples in the machine's byte order, mono
 * or stereo, at the file's own rate. The caller's samples, channels and frequency are written only
 * at the end, so a failure leaves them as they were.
 */
#include "backend/sdl/sdl_wav.h"

#include <SDL.h>

#include <cstring>
#include <system_error>

namespace shimmer::detail {

bool DecodeWav(const std::filesystem::path& file, std::vector<int16_t>& samples, int& channels, int& frequency,
               std::string& why) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        why = "no such file";
        return false;
    }
    // A file cut short is an error, not a shorter sound.
    SDL_SetHint(SDL_HINT_WAVE_TRUNCATION, "strict");
    SDL_RWops* rw = SDL_RWFromFile(file.string().c_str(), "rb");
    if (!rw) {
        why = std::string("cannot open the file (") + SDL_GetError() + ")";
        return false;
    }
    SDL_AudioSpec source;
    Uint8* data = nullptr;
    Uint32 length = 0;
    // With freesrc set, SDL closes rw even when loading fails.
    if (!SDL_LoadWAV_RW(rw, /*freesrc=*/1, &source, &data, &length)) {
        why = std::string("not a readable WAV file (") + SDL_GetError() + ")";
        return false;
    }
    const int outChannels = source.channels >= 2 ? 2 : 1;
    SDL_AudioCVT cvt;
    const int built = SDL_BuildAudioCVT(&cvt, source.format, source.channels, source.freq, AUDIO_S16SYS,
                                        static_cast<Uint8>(outChannels), source.freq);
    if (built < 0) {
        SDL_FreeWAV(data);
        why = std::string("unsupported sample format (") + SDL_GetError() + ")";
        return false;
    }
    // SDL converts in place, so the buffer must hold the largest intermediate size: 1000 bytes of
    // 8-bit mono need at least 2000 as 16-bit.
    std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult > 0 ? cvt.len_mult : 1));
    std::memcpy(work.data(), data, length);
    SDL_FreeWAV(data);
    size_t bytes = length;
    // A result of 0 means the data already has the wanted form and is used as it is.
    if (built == 1) {
        cvt.buf = work.data();
        cvt.len = static_cast<int>(length);
        if (SDL_ConvertAudio(&cvt) != 0) {
            why = std::string("cannot convert the samples (") + SDL_GetError() + ")";
            return false;
        }
        bytes = static_cast<size_t>(cvt.len_cvt);
    }
    const size_t count = bytes / sizeof(int16_t);
    if (count < static_cast<size_t>(outChannels)) {
        why = "the file holds no samples";
        return false;
    }
    // An incomplete last frame is dropped: 5 stereo samples become 4.
    samples.resize(count - count % static_cast<size_t>(outChannels));
    std::memcpy(samples.data(), work.data(), samples.size() * sizeof(int16_t));
    channels = outChannels;
    frequency = source.freq;
    return true;
}

}  // namespace shimmer::detail
