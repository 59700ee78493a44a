// Sound files: what is read back of what was written, and hostile files, each
// refused with its reason before anything is allocated for what it claims.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/audio/wav_file.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

void Le(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A RIFF WAVE file with one fmt chunk and one data chunk; the sizes in the
// header may claim other than what follows. `before` and `after` are more
// chunks (or bytes) around the data chunk. As RF64, the sizes are in a ds64
// chunk and the RIFF and data sizes read 0xFFFFFFFF.
struct WavSpec {
    uint16_t formatTag = 1;  // 1 PCM, 3 float
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    std::string data = {};
    std::optional<uint32_t> dataClaim = std::nullopt;
    std::optional<uint32_t> riffClaim = std::nullopt;
    std::string before = {};
    std::string after = {};
    bool rf64 = false;
    std::optional<uint64_t> dataClaim64 = std::nullopt;
};

// One chunk: its id, its size (or the size it claims) and its bytes, padded to an even length.
std::string Chunk(const char* id, const std::string& bytes, std::optional<uint32_t> claim = std::nullopt) {
    std::string out = id;
    Le(out, claim.value_or(static_cast<uint32_t>(bytes.size())), 4);
    out += bytes;
    if (bytes.size() % 2) out.push_back('\0');
    return out;
}

std::string WavBytes(const WavSpec& w) {
    std::string fmt;
    Le(fmt, w.formatTag, 2);
    Le(fmt, w.channels, 2);
    Le(fmt, w.rate, 4);
    Le(fmt, uint64_t{w.rate} * w.channels * w.bits / 8, 4);
    Le(fmt, w.channels * w.bits / 8, 2);
    Le(fmt, w.bits, 2);
    std::string chunks = Chunk("fmt ", fmt) + w.before + "data";
    Le(chunks, w.rf64 ? 0xffffffffu : w.dataClaim.value_or(static_cast<uint32_t>(w.data.size())), 4);
    chunks += w.data + w.after;
    if (!w.rf64) {
        std::string file = "RIFF";
        Le(file, w.riffClaim.value_or(static_cast<uint32_t>(chunks.size() + 4)), 4);
        return file + "WAVE" + chunks;
    }
    std::string ds64;
    const uint64_t riffSize = 4 + 36 + chunks.size();
    Le(ds64, w.riffClaim.value_or(riffSize), 8);
    Le(ds64, w.dataClaim64.value_or(w.data.size()), 8);
    Le(ds64, w.data.size() / (w.channels * w.bits / 8), 8);
    Le(ds64, 0, 4);  // no table of other chunk sizes
    std::string file = "RF64";
    Le(file, 0xffffffffu, 4);
    return file + "WAVE" + Chunk("ds64", ds64) + chunks;
}

std::string Pcm16(std::initializer_list<int16_t> samples) {
    std::string out;
    for (int16_t s : samples) Le(out, static_cast<uint16_t>(s), 2);
    return out;
}

std::string Floats(std::initializer_list<float> samples) {
    std::string out;
    for (float f : samples) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Le(out, bits, 4);
    }
    return out;
}

class WavFileTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        const auto file = dir.path() / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    test::TempDir dir;
};

TEST_F(WavFileTest, ReadsBackWhatWasWritten) {
    const auto file = dir.path() / "stereo.wav";
    const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234, -4321, 7};
    std::string why;
    ASSERT_TRUE(WriteWavFile(file, samples, 2, 44100, why)) << why;
    WavData data;
    ASSERT_TRUE(ReadWavFile(file, data, why)) << why;
    EXPECT_EQ(data.channels, 2);
    EXPECT_EQ(data.frequency, 44100);
    EXPECT_EQ(data.samples, samples);
    // A small file is a plain WAV file, which every player reads.
    std::ifstream in(file, std::ios::binary);
    char magic[4];
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "RIFF");
}

TEST_F(WavFileTest, FloatsAreClippedAndNaNIsSilence) {
    const auto file = dir.path() / "floats.wav";
    std::string why;
    WavFileWriter w;
    ASSERT_TRUE(w.Open(file, 1, 48000, why)) << why;
    const float in[] = {0.5f, 2.0f, -3.0f, NAN, INFINITY};
    w.Write(in, 5);
    ASSERT_TRUE(w.Finish()) << w.error();
    WavData data;
    ASSERT_TRUE(ReadWavFile(file, data, why)) << why;
    EXPECT_EQ(data.samples, (std::vector<int16_t>{16384, 32767, -32767, 0, 0}));
}

TEST_F(WavFileTest, OtherEncodingsAndChannelCountsConvert) {
    std::string why;
    WavData data;
    // Float samples beyond -1..1 clip instead of wrapping.
    ASSERT_TRUE(ReadWavFile(Write("float.wav", WavBytes({.formatTag = 3, .bits = 32, .data = Floats({0.5f, 4.0f, -4.0f})})),
                            data, why))
        << why;
    ASSERT_EQ(data.samples.size(), 3u);
    EXPECT_NEAR(data.samples[0], 16384, 1);
    EXPECT_EQ(data.samples[1], 32767);
    EXPECT_LE(data.samples[2], -32767);
    // Four channels: the even ones mix into the left, the odd ones into the right.
    ASSERT_TRUE(ReadWavFile(Write("quad.wav", WavBytes({.channels = 4, .data = Pcm16({100, 10, 300, 30})})), data, why))
        << why;
    EXPECT_EQ(data.channels, 2);
    EXPECT_EQ(data.samples, (std::vector<int16_t>{200, 20}));
}

TEST_F(WavFileTest, ChunksAroundTheSamplesAreSkipped) {
    const std::string three = Pcm16({100, -200, 300});
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"odd_chunk_before.wav", WavBytes({.data = three, .before = Chunk("note", "odd")})},
        {"list_after.wav", WavBytes({.data = three, .after = Chunk("LIST", "INFOISFT")})},
        {"bytes_past_the_riff_end.wav", WavBytes({.data = three}) + "trailing junk, not a chunk"},
        {"rf64.wav", WavBytes({.data = three, .rf64 = true})},
        {"rf64_with_list.wav", WavBytes({.data = three, .before = Chunk("LIST", "INFO"), .rf64 = true})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WavData data;
        std::string why;
        ASSERT_TRUE(ReadWavFile(Write(c.name, c.bytes), data, why)) << why;
        EXPECT_EQ(data.samples, (std::vector<int16_t>{100, -200, 300}));
    }
    // An odd-sized last chunk may lack its pad byte: 8-bit samples, three of them.
    WavData data;
    std::string why;
    ASSERT_TRUE(ReadWavFile(Write("odd.wav", WavBytes({.bits = 8, .data = "\x80\xff\x01"})), data, why)) << why;
    EXPECT_EQ(data.samples.size(), 3u);
}

TEST_F(WavFileTest, HostileFilesAreRefusedWithTheirReason) {
    const std::string second = Pcm16({1, 2, 3, 4});
    // The header of the fault that was found: 36 bytes claiming 3.7 GB of samples.
    const std::string claims37GB = WavBytes({.data = "", .dataClaim = 0xdc000000u, .riffClaim = 0xdc000024u});
    // An AU file, which the library would read but is not a WAV file.
    std::string au = ".snd";
    for (uint32_t v : {24u, 8u, 3u, 8000u, 1u})
        for (int i = 3; i >= 0; --i) au.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    au += std::string(8, '\1');
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"claims_3_7_gb.wav", claims37GB, "cut short"},
        {"cut_short.wav", WavBytes({.data = second}).substr(0, 46), "cut short"},
        {"no_samples.wav", WavBytes({.data = ""}), "no samples"},
        {"rate_zero.wav", WavBytes({.rate = 0, .data = second}), "not a readable WAV file"},
        {"rate_too_high.wav", WavBytes({.rate = 1000000, .data = second}), "sample rate of 1000000 Hz"},
        {"au.wav", au, "not a WAV file"},
        {"text.wav", "just some text, not a sound", "not a readable WAV file"},
        {"empty.wav", "", "not a readable WAV file"},
        // Sizes inside a header whose overall size is right.
        {"data_claims_3_7_gb.wav", WavBytes({.data = second, .dataClaim = 0xdc000000u}), "cut short"},
        {"list_claims_past_the_end.wav",
         WavBytes({.data = second, .before = Chunk("LIST", "INFOISFT", 4000)}), "cut short"},
        {"list_claims_4_gib.wav",
         WavBytes({.data = second, .after = Chunk("LIST", "INFOISFT", 0xffffffffu)}), "cut short"},
        {"rf64_claims_3_7_gb.wav", WavBytes({.data = second, .rf64 = true, .dataClaim64 = 0xdc000000ull}),
         "cut short"},
        {"rf64_riff_claims_more.wav", WavBytes({.data = second, .riffClaim = 1u << 20, .rf64 = true}), "cut short"},
        {"rf64_without_ds64.wav", "RF64\xff\xff\xff\xffWAVE" + WavBytes({.data = second}).substr(12),
         "no ds64 chunk"},
        {"endless_chunks.wav", WavBytes({.data = second, .before = [] {
                                             std::string many;
                                             for (int i = 0; i < 100000; ++i) many += Chunk("junk", "");
                                             return many;
                                         }()}),
         "chunks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WavData data;
        std::string why;
        EXPECT_FALSE(ReadWavFile(Write(c.name, c.bytes), data, why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_TRUE(data.samples.empty());
    }
}

TEST_F(WavFileTest, ALongerSoundThanAClipMayHoldIsRefusedUnread) {
    // A genuine header over a sparse file: 8-bit mono, more frames than the cap.
    const uint32_t frames = static_cast<uint32_t>(kMaxClipFrames) + 1000;
    const auto file = Write("long.wav", WavBytes({.rate = 48000, .bits = 8, .data = "", .dataClaim = frames,
                                                  .riffClaim = frames + 36}));
    ASSERT_EQ(truncate(file.c_str(), off_t{frames} + 44), 0);
    WavData data;
    std::string why;
    EXPECT_FALSE(ReadWavFile(file, data, why));
    EXPECT_NE(why.find("too long"), std::string::npos) << why;
    // The same under a lower cap of the caller's.
    EXPECT_FALSE(ReadWavFile(Write("short.wav", WavBytes({.data = Pcm16({1, 2, 3})})), data, why, 2));
    EXPECT_NE(why.find("too long"), std::string::npos) << why;
}

TEST_F(WavFileTest, AWriteThatFailsIsReported) {
    WavFileWriter w;
    std::string why;
    if (!w.Open("/dev/full", 2, 48000, why)) {
        EXPECT_FALSE(why.empty());  // refused at once: the header did not fit
        return;
    }
    const std::vector<float> second(96000, 0.25f);
    w.Write(second.data(), second.size());
    EXPECT_TRUE(w.failed());
    EXPECT_FALSE(w.error().empty());
    EXPECT_FALSE(w.Finish());
}

}  // namespace
}  // namespace shimmer
