// WAV decoding through SDL2's loader. Internal to the platform (AudioClip uses it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace shimmer::detail {

// Decodes `file` into interleaved 16-bit samples (one or two channels; more are
// mixed down to two). False, with the reason in `why`, for a missing,
// truncated or malformed file or one without samples.
bool DecodeWav(const std::filesystem::path& file, std::vector<int16_t>& samples, int& channels, int& frequency,
               std::string& why);

}  // namespace shimmer::detail
