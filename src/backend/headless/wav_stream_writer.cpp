/*
 * Streams 16-bit PCM to disk without knowing the length beforehand. Open writes a 44-byte header
 * with provisional sizes, Write appends samples and counts their bytes, and Finish seeks back to
 * put the real sizes in. A failed write sets a sticky flag that turns later Writes into no-ops and
 * makes Finish return false.
 */
#include "backend/headless/wav_stream_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace shimmer::detail {

namespace {
void Le16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v & 0xff);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void Le32(unsigned char* p, uint32_t v) {
    Le16(p, static_cast<uint16_t>(v & 0xffff));
    Le16(p + 2, static_cast<uint16_t>(v >> 16));
}
// The RIFF size is 36 plus the data bytes, so capping the data here keeps that sum from wrapping.
constexpr uint64_t kMaxData = 0xffffffffull - 36;  // the RIFF sizes are 32-bit
}  // namespace

bool WavStreamWriter::Open(const std::filesystem::path& file, int channels, int rate, std::string& why) {
    // Completes any file still open, so a writer can be reused without leaking the handle.
    Finish();
    file_ = std::fopen(file.string().c_str(), "wb");
    if (!file_) {
        why = std::strerror(errno);
        return false;
    }
    path_ = file;
    dataBytes_ = 0;
    failed_ = false;
    unsigned char h[44];
    std::memcpy(h, "RIFF", 4);
    Le32(h + 4, 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Le32(h + 16, 16);
    Le16(h + 20, 1);  // PCM
    Le16(h + 22, static_cast<uint16_t>(channels));
    Le32(h + 24, static_cast<uint32_t>(rate));
    // Bytes per second: 48000 Hz stereo gives 192000, with 4 bytes per frame below.
    Le32(h + 28, static_cast<uint32_t>(rate * channels * 2));
    Le16(h + 32, static_cast<uint16_t>(channels * 2));
    Le16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Le32(h + 40, 0);
    if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
    return true;
}

void WavStreamWriter::Write(const int16_t* samples, size_t count) {
    if (!file_ || failed_) return;
    // Samples past the cap are dropped without setting failed_, so the file stays valid but
    // shorter.
    count = static_cast<size_t>(std::min<uint64_t>(count, (kMaxData - dataBytes_) / 2));
    std::vector<unsigned char> bytes(count * 2);
    for (size_t i = 0; i < count; ++i) Le16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
    dataBytes_ += bytes.size();
}

void WavStreamWriter::Write(const float* samples, size_t count) {
    std::vector<int16_t> pcm(count);
    for (size_t i = 0; i < count; ++i) {
        // NaN and infinities become silence, since clamp would pass NaN on to lround.
        const float c = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
        // Scaling by 32767 keeps both ends in range: -1.0 gives -32767, never -32768.
        pcm[i] = static_cast<int16_t>(std::lround(c * 32767.0f));
    }
    Write(pcm.data(), pcm.size());
}

bool WavStreamWriter::Finish() {
    // Makes a repeated call harmless, as when the destructor follows an explicit Finish.
    if (!file_) return !failed_;
    unsigned char size[4];
    Le32(size, static_cast<uint32_t>(36 + dataBytes_));
    if (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4) failed_ = true;
    Le32(size, static_cast<uint32_t>(dataBytes_));
    if (std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4) failed_ = true;
    // Buffered data may reach the disk only at close, so its result counts too.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

}  // namespace shimmer::detail
