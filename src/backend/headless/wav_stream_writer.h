// A 16-bit PCM WAV file written as samples arrive: the header's sizes are
// filled in when the file is finished. Internal to the platform (the audio
// capture), and used by tests to make sound files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace shimmer::detail {

class WavStreamWriter {
public:
    WavStreamWriter() = default;
    ~WavStreamWriter() { Finish(); }
    WavStreamWriter(const WavStreamWriter&) = delete;
    WavStreamWriter& operator=(const WavStreamWriter&) = delete;

    // Creates `file`; false, with the reason in `why`, when it cannot be written.
    bool Open(const std::filesystem::path& file, int channels, int rate, std::string& why);
    // Appends interleaved samples in -1..1 (clipped beyond).
    void Write(const float* samples, size_t count);
    void Write(const int16_t* samples, size_t count);
    // Fills in the sizes and closes the file; false when the disk refused a write.
    bool Finish();
    bool isOpen() const { return file_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    uint64_t dataBytes_ = 0;
    bool failed_ = false;
};

}  // namespace shimmer::detail
