// A seeded run is reproducible: the same seed gives the same analytics (wall
// times aside) and the same sound, and another seed changes what is drawn.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sys/wait.h>

#include "app/autoplay.h"
#include "app/component_registry.h"
#include "backend/devices.h"
#include "platform/core/engine.h"
#include "platform/render/particles.h"
#include "support/engine_fixture.h"
#include "toolkit/util.h"

namespace shimmer {
namespace {

int RunShimmer(const std::string& args, std::string& out) {
    FILE* p = popen((std::string(SHIMMER_BINARY) + " " + args + " 2>&1").c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf;
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The analytics events with their wall-clock fields taken out.
std::vector<std::string> EventsWithoutTimes(const std::filesystem::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        nlohmann::json j = nlohmann::json::parse(line);
        j.erase("time");
        out.push_back(j.dump());
    }
    return out;
}

TEST(ReproducibleRun, OneSeedTwiceGivesTheSameAnalyticsAndTheSameSound) {
    test::TempDir dir;
    std::vector<std::string> events[2];
    std::string wav[2];
    for (int run = 0; run < 2; ++run) {
        const auto save = dir.path() / ("save" + std::to_string(run));
        std::string out;
        ASSERT_EQ(RunShimmer("--headless --autoplay --levels 1 --seed 77 --save-dir " + save.string() +
                                 " --audio-out " + (save / "mix.wav").string(),
                             out),
                  0)
            << out;
        events[run] = EventsWithoutTimes(save / "analytics.jsonl");
        wav[run] = ReadBytes(save / "mix.wav");
    }
    EXPECT_EQ(events[0].size(), 2u) << "the start and the completion of level 1";
    EXPECT_EQ(events[0], events[1]);
    EXPECT_GT(wav[0].size(), 48000u * 4) << "more than a second of sound";
    EXPECT_TRUE(wav[0] == wav[1]) << "the two captures differ";
}

// What a short stretch of bot play leaves behind that was drawn at random: the
// sparkles of the laid glitter, and a shuffle from the shared stream.
struct Drawn {
    std::vector<float> sparkles;
    std::vector<int> shuffle;
};

Drawn PlayAWhile(std::optional<uint32_t> seed) {
    RegisterAllComponents();
    test::TempDir save;
    EngineDesc desc;
    desc.saveDir = save.path();
    desc.fixedFrameTime = 1.0 / 60;
    desc.seed = seed;
    desc.devices = HeadlessDevices();
    Engine engine(desc);
    Drawn d;
    if (!engine.LoadSceneNow("Game")) return d;
    Autoplay bot(1);
    for (int f = 0; f < 240; ++f) {
        bot.BeforeFrame(engine);
        engine.Step();
    }
    for (const ParticleView& v : engine.GetSystem<ParticleEmitterSystem>()->store().Views())
        for (int i = 0; i < v.count; ++i) d.sparkles.insert(d.sparkles.end(), {v.x[i], v.y[i], v.z[i]});
    std::vector<int> list(10);
    std::iota(list.begin(), list.end(), 0);
    d.shuffle = Util::RandomizeList(list);
    return d;
}

// Engines made one after another in one process: nothing of the first run leaks
// into the second, so the same seed draws the same, and another seed does not.
TEST(ReproducibleRun, EnginesOneAfterAnotherDrawBySeedAlone) {
    const Drawn a = PlayAWhile(7u), again = PlayAWhile(7u), other = PlayAWhile(8u);
    ASSERT_FALSE(a.sparkles.empty()) << "the bot laid no glitter";
    EXPECT_EQ(a.sparkles, again.sparkles);
    EXPECT_EQ(a.shuffle, again.shuffle);
    EXPECT_NE(a.sparkles, other.sparkles);
    EXPECT_NE(a.shuffle, other.shuffle);
    const Drawn unseeded = PlayAWhile(std::nullopt), unseededAgain = PlayAWhile(std::nullopt);
    EXPECT_EQ(unseeded.sparkles, unseededAgain.sparkles) << "no seed: the default one, every time";
    EXPECT_EQ(unseeded.shuffle, unseededAgain.shuffle);
}

}  // namespace
}  // namespace shimmer
