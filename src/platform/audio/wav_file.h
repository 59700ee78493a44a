// Sound files on disk, read and written through libsndfile, which checks every
// header size: the game's clips, the audio capture (`--audio-out`), the sound
// generator of the build and the tests all go through these two.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct sf_private_tag;

namespace shimmer {

// The most one clip may decode to: ten minutes at 48 kHz. A longer file is
// refused before anything is allocated for it.
inline constexpr int64_t kMaxClipFrames = 10 * 60 * 48000;
// Sample rates a clip may have.
inline constexpr int kMinClipRate = 1000;
inline constexpr int kMaxClipRate = 192000;

// What a WAV file holds, as interleaved 16-bit samples of one or two channels.
struct WavData {
    std::vector<int16_t> samples;
    int channels = 0;
    int frequency = 0;
};

// Reads a WAV (or RF64) file: any PCM, float or companded sample format,
// converted to 16 bits, more than two channels mixed down to two. False, with
// the reason in `why`, for a file that is not a WAV file, is cut short (its
// header or any one of its chunks claims more than the file holds), has more
// chunks than a sound needs, holds no samples, has an unusable rate or channel
// count, or would decode to more than `maxFrames` frames.
bool ReadWavFile(const std::filesystem::path& file, WavData& out, std::string& why,
                 int64_t maxFrames = kMaxClipFrames);

// A 16-bit PCM WAV file written as samples arrive. The header is completed by
// Finish; a file that grows past 4 GiB is written as RF64, which has 64-bit sizes.
class WavFileWriter {
public:
    WavFileWriter() = default;
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Creates (or empties) `file`; false, with the reason in `why`, when it cannot be written.
    bool Open(const std::filesystem::path& file, int channels, int rate, std::string& why);
    // Appends interleaved samples in -1..1 (clipped beyond, silence for NaN).
    void Write(const float* samples, size_t count);
    void Write(const int16_t* samples, size_t count);
    // Completes the header and closes the file; false when any write failed.
    bool Finish();
    bool isOpen() const { return file_ != nullptr; }
    // True once a write failed (the disk is full, the file is gone); later writes are dropped.
    bool failed() const { return failed_; }
    // Why the first failed write failed.
    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }
    // Sample frames written so far.
    int64_t frames() const { return frames_; }

private:
    void Fail(std::string why);

    sf_private_tag* file_ = nullptr;
    std::filesystem::path path_;
    int channels_ = 0;
    int64_t frames_ = 0;
    bool failed_ = false;
    std::string error_;
    std::vector<int16_t> scratch_;
};

// Writes a whole sound at once; false, with the reason, on failure.
bool WriteWavFile(const std::filesystem::path& file, const std::vector<int16_t>& interleaved, int channels, int rate,
                  std::string& why);

}  // namespace shimmer
