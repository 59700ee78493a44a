#include "platform/audio/wav_file.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/file_io.h"

namespace shimmer {

namespace {

// Every size in a WAV file's header must fit in the file: the RIFF size, the
// sizes of RF64's ds64 chunk and the size of each chunk, walked one by one. The
// library notices some of these but reads on, as a shorter sound or with a
// misleading error; a file that claims more than it holds is refused instead,
// so a broken asset shows at once and nothing is sized by a claim.
constexpr int kMaxChunks = 1024;

uint64_t Le(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

bool CheckChunkSizes(int fd, uint64_t fileSize, std::string& why) {
    unsigned char h[12] = {};
    if (::pread(fd, h, sizeof h, 0) < 12 || std::memcmp(h + 8, "WAVE", 4) != 0) return true;  // the library refuses it
    const bool rf64 = std::memcmp(h, "RF64", 4) == 0 || std::memcmp(h, "BW64", 4) == 0;
    if (!rf64 && std::memcmp(h, "RIFF", 4) != 0) return true;
    auto cutShort = [&](const std::string& what, uint64_t claimed) {
        why = "the file is cut short (" + what + " claims " + std::to_string(claimed) + " bytes, the file has " +
              std::to_string(fileSize) + ")";
        return false;
    };
    uint64_t riffEnd = Le(h + 4, 4) + 8;
    uint64_t offset = 12;
    uint64_t dataSize64 = 0;
    if (rf64) {
        // ds64: the RIFF size, the data size and the sample count, 64 bits each,
        // then a table of other chunks' 64-bit sizes, which is not read: a chunk
        // that relies on it claims 4 GiB below and is checked as that.
        unsigned char ds[36] = {};
        if (::pread(fd, ds, sizeof ds, 12) < static_cast<ssize_t>(sizeof ds) || std::memcmp(ds, "ds64", 4) != 0) {
            why = "an RF64 file with no ds64 chunk first";
            return false;
        }
        const uint64_t ds64Size = Le(ds + 4, 4);
        if (ds64Size < 28 || 20 + ds64Size > fileSize) return cutShort("its ds64 chunk", 20 + ds64Size);
        riffEnd = Le(ds + 8, 8);
        if (riffEnd > UINT64_MAX - 8) return cutShort("its header", riffEnd);
        riffEnd += 8;
        dataSize64 = Le(ds + 16, 8);
        offset = 20 + ds64Size + (ds64Size & 1);
    }
    if (riffEnd > fileSize) return cutShort("its header", riffEnd);
    // The chunks up to the end the RIFF size gives; bytes after it belong to no
    // chunk. Until the data chunk is found the walk goes on to the end of the
    // file, as the library's does, in case the RIFF size is too small.
    bool sawData = false;
    for (int count = 0;; ++count) {
        const uint64_t end = sawData ? riffEnd : fileSize;
        if (offset + 8 > end) return true;
        if (count == kMaxChunks) {
            why = "more than " + std::to_string(kMaxChunks) + " chunks";
            return false;
        }
        unsigned char c[8];
        if (::pread(fd, c, sizeof c, static_cast<off_t>(offset)) < static_cast<ssize_t>(sizeof c)) return true;
        std::string id(reinterpret_cast<const char*>(c), 4);
        for (char& ch : id)
            if (ch < 0x20 || ch > 0x7e) ch = '?';  // the id goes into an error line
        uint64_t size = Le(c + 4, 4);
        const bool data = id == "data";
        if (rf64 && data && size == 0xffffffffu) size = dataSize64;
        if (size > fileSize - offset - 8) return cutShort("its '" + id + "' chunk at byte " + std::to_string(offset), size);
        sawData = sawData || data;
        offset += 8 + size + (size & 1);  // a chunk of odd size is followed by a pad byte
    }
}

bool IsWavContainer(int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

bool IsReadableEncoding(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
        case SF_FORMAT_IMA_ADPCM:
        case SF_FORMAT_MS_ADPCM: return true;
        default: return false;
    }
}

// The most a WAV file on disk is read into memory; past it, even a file
// within the clip's frame cap is refused before reading.
constexpr uint64_t kMaxWavFileBytes = 2ull << 30;
constexpr int kMaxChannels = 64;

}  // namespace

bool ReadWavFile(const std::filesystem::path& file, WavData& out, std::string& why, int64_t maxFrames) {
    out = {};
    uint64_t fileSize = 0;
    FileHandle h = OpenFileForReading(file, kMaxWavFileBytes, why, &fileSize);
    if (!h) return false;
    if (!CheckChunkSizes(h.fd(), fileSize, why)) return false;
    SF_INFO info{};
    SNDFILE* sf = sf_open_fd(h.fd(), SFM_READ, &info, /*close_desc=*/SF_FALSE);
    if (!sf) {
        why = std::string("not a readable WAV file (") + sf_strerror(nullptr) + ")";
        return false;
    }
    struct Closer {
        SNDFILE* sf;
        ~Closer() { sf_close(sf); }
    } closer{sf};
    if (!IsWavContainer(info.format)) {
        why = "not a WAV file";
        return false;
    }
    if (!IsReadableEncoding(info.format)) {
        why = "an unsupported sample encoding";
        return false;
    }
    if (info.channels < 1 || info.channels > kMaxChannels) {
        why = std::to_string(info.channels) + " channels (at most " + std::to_string(kMaxChannels) + ")";
        return false;
    }
    if (info.samplerate < kMinClipRate || info.samplerate > kMaxClipRate) {
        why = "a sample rate of " + std::to_string(info.samplerate) + " Hz (expected " + std::to_string(kMinClipRate) +
              " to " + std::to_string(kMaxClipRate) + ")";
        return false;
    }
    if (info.frames <= 0) {
        why = "the file holds no samples";
        return false;
    }
    if (info.frames > maxFrames) {
        why = "the sound is too long (" + std::to_string(info.frames) + " frames; a clip holds at most " +
              std::to_string(maxFrames) + ")";
        return false;
    }
    // Integer samples are read as 16 bits by the library; float ones as they
    // are, then clipped to -1..1 and scaled here (the library's own float to
    // integer conversion would scale by the file's loudest sample).
    const int encoding = info.format & SF_FORMAT_SUBMASK;
    const bool floats = encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
    const int inChannels = info.channels;
    const int outChannels = inChannels >= 2 ? 2 : 1;
    out.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(outChannels));
    sf_count_t done = 0;
    if (!floats && inChannels <= 2) {
        // Straight into place in one call: the library reads the file in large pieces.
        done = std::max<sf_count_t>(sf_readf_short(sf, out.samples.data(), info.frames), 0);
    } else {
        // Converted or mixed down a block at a time, so the scratch stays small.
        const sf_count_t blockFrames = std::max(1, (1 << 16) / inChannels);
        std::vector<int16_t> block(static_cast<size_t>(blockFrames * inChannels));
        std::vector<float> floatBlock(floats ? block.size() : 0);
        while (done < info.frames) {
            const sf_count_t want = std::min<sf_count_t>(info.frames - done, blockFrames);
            sf_count_t got = 0;
            if (floats) {
                got = sf_readf_float(sf, floatBlock.data(), want);
                for (size_t i = 0; i < static_cast<size_t>(std::max<sf_count_t>(got, 0) * inChannels); ++i) {
                    const float v = std::isfinite(floatBlock[i]) ? std::clamp(floatBlock[i], -1.0f, 1.0f) : 0.0f;
                    block[i] = static_cast<int16_t>(std::lround(v * 32767.0f));
                }
            } else {
                got = sf_readf_short(sf, block.data(), want);
            }
            if (got <= 0) break;
            int16_t* to = out.samples.data() + done * outChannels;
            if (inChannels <= 2) {
                std::copy_n(block.data(), static_cast<size_t>(got * inChannels), to);
            } else {
                // More channels than two: the even ones mix into the left, the odd ones into the right.
                for (sf_count_t f = 0; f < got; ++f) {
                    int sums[2] = {0, 0}, counts[2] = {0, 0};
                    for (int c = 0; c < inChannels; ++c) {
                        sums[c & 1] += block[static_cast<size_t>(f * inChannels + c)];
                        ++counts[c & 1];
                    }
                    for (int side = 0; side < 2; ++side)
                        to[f * 2 + side] = static_cast<int16_t>(sums[side] / counts[side]);
                }
            }
            done += got;
        }
    }
    if (done < info.frames) {
        why = "the file is cut short (" + std::to_string(done) + " of " + std::to_string(info.frames) +
              " frames could be read)";
        out = {};
        return false;
    }
    out.channels = outChannels;
    out.frequency = info.samplerate;
    return true;
}

// ---- writing ----

WavFileWriter::~WavFileWriter() { Finish(); }

bool WavFileWriter::Open(const std::filesystem::path& file, int channels, int rate, std::string& why) {
    Finish();
    if (HasNulByte(file)) {
        why = "the path holds a NUL byte";
        return false;
    }
    // RF64 that turns itself into a plain WAV file on closing, unless it grew past 4 GiB.
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!sf) {
        why = sf_strerror(nullptr);
        return false;
    }
    sf_command(sf, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    file_ = sf;
    path_ = file;
    channels_ = channels;
    frames_ = 0;
    failed_ = false;
    error_.clear();
    return true;
}

void WavFileWriter::Fail(std::string why) {
    if (!failed_) error_ = std::move(why);
    failed_ = true;
}

void WavFileWriter::Write(const int16_t* samples, size_t count) {
    if (!file_ || failed_ || count == 0) return;
    const sf_count_t frames = static_cast<sf_count_t>(count / static_cast<size_t>(channels_));
    const sf_count_t written = sf_writef_short(file_, samples, frames);
    if (written != frames) {
        const char* e = sf_strerror(file_);
        Fail(e && *e ? e : "a write failed");
    }
    frames_ += written;
}

void WavFileWriter::Write(const float* samples, size_t count) {
    scratch_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const float c = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
        scratch_[i] = static_cast<int16_t>(std::lround(c * 32767.0f));
    }
    Write(scratch_.data(), count);
}

bool WavFileWriter::Finish() {
    if (!file_) return !failed_;
    sf_write_sync(file_);
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (closed != 0) Fail(sf_error_number(closed));
    return !failed_;
}

bool WriteWavFile(const std::filesystem::path& file, const std::vector<int16_t>& interleaved, int channels, int rate,
                  std::string& why) {
    WavFileWriter w;
    if (!w.Open(file, channels, rate, why)) return false;
    w.Write(interleaved.data(), interleaved.size());
    if (w.Finish()) return true;
    why = w.error();
    return false;
}

}  // namespace shimmer
