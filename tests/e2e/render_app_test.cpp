// The program drawing: headless screenshots and scene dumps, and a windowed run with no display.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/render/texture.h"
#include "support/offscreen_render.h"
#include "support/shimmer_process.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

using test::RunShimmerProcess;

class RenderApp : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
    std::string Save() const { return " --save-dir " + Path("save"); }
    test::TempDir dir_;
};

TEST_F(RenderApp, HeadlessScreenshotShowsTheArtPiece) {
    const auto r = RunShimmerProcess("--headless --frames 20 --size 180x320" + Save() + " --screenshot " + Path("s.png"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string error;
    const auto tex = Texture::LoadAsset(Path("s.png"), error);
    ASSERT_TRUE(tex) << error;
    EXPECT_EQ(tex->width(), 180);
    EXPECT_EQ(tex->height(), 320);
    // The first level's first part, the flower's pink head, above its centre (world y 1.35,
    // at 44 pixels a unit from the screen's middle).
    const uint8_t* p = tex->pixels().data() + (static_cast<size_t>(219) * 180 + 90) * 4;
    EXPECT_GT(p[0], 180);
    EXPECT_LT(p[1], 140);
}

// A screenshot that cannot be written never ends in success: a folder that is not there is
// a bad argument, refused before the run; a file that cannot be written fails the run.
TEST_F(RenderApp, AScreenshotThatCannotBeWrittenFailsTheRun) {
    std::filesystem::create_directories(Path("taken.png"));  // a folder where the picture should go
    const struct {
        const char* what;
        std::string file;
        int exitCode;
        const char* says;
    } cases[] = {
        {"no such folder", Path("missing/s.png"), 2, "--screenshot: cannot write"},
        {"a folder in the way", Path("taken.png"), 5, "screenshot: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = RunShimmerProcess("--headless --frames 2 --size 90x160" + Save() + " --screenshot " + c.file);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("saved level"), std::string::npos) << "no closing line of success: " << r.output;
    }
}

// A --font that is no font is a bad argument (exit 2), refused before the run; before,
// the first drawn text reported it and the run ended in success.
TEST_F(RenderApp, AFontThatCannotBeUsedIsRefusedBeforeTheRun) {
    std::ofstream(Path("not-a-font.ttf")) << "plain text, not a font";
    for (const std::string& font : {Path("missing.ttf"), Path("not-a-font.ttf")}) {
        SCOPED_TRACE(font);
        const auto r = RunShimmerProcess("--headless --render --frames 2 --size 90x160" + Save() + " --font " + font);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find("--font: font " + font), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("saved level"), std::string::npos) << r.output;
    }
}

TEST_F(RenderApp, ScriptScreenshotsAndDumpsOfAFrame) {
    std::ofstream(Path("script.json")) << R"([
        {"frame": 3, "call": "GameController.GoToNextPart"},
        {"frame": 5, "screenshot": ")" << Path("five.png") << R"("},
        {"frame": 5, "dump": ")" << Path("five.json") << R"("}])";
    const auto r = RunShimmerProcess("--headless --frames 8 --size 90x160" + Save() + " --script " + Path("script.json"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string error;
    EXPECT_TRUE(Texture::LoadAsset(Path("five.png"), error)) << error;
    const auto dump = nlohmann::json::parse(std::ifstream(Path("five.json")));
    EXPECT_EQ(dump["scene"], "Game");
    EXPECT_EQ(dump["frame"], 6);
    bool sawCentre = false;
    for (const auto& n : dump["nodes"]) {
        if (n["path"] != "Levels/Flower/Centre") continue;
        sawCentre = true;
        // The walk moved play to the second part: active, on the active layer.
        EXPECT_TRUE(n["activeSelf"].get<bool>());
        EXPECT_TRUE(n["activeInHierarchy"].get<bool>());
        EXPECT_EQ(n["layer"], 8);
        ASSERT_GE(n["components"].size(), 2u);
        EXPECT_EQ(n["components"][0]["type"], "ArtPart");
        EXPECT_EQ(n["components"][0]["_Shape"], "Circle");
        EXPECT_EQ(n["components"][1]["material"], "materials/part.json");
    }
    EXPECT_TRUE(sawCentre) << dump.dump(1).substr(0, 2000);

    std::ofstream(Path("bad.json")) << R"([{"frame": 1, "screenshot": "shot.bmp"}])";
    const auto bad = RunShimmerProcess("--headless --frames 2" + Save() + " --script " + Path("bad.json"));
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.output.find("must name a PNG file"), std::string::npos) << bad.output;
}

TEST_F(RenderApp, WithoutADisplayTheWindowSaysWhatToRunInstead) {
    const auto r = RunShimmerProcess("--frames 1" + Save(), "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--headless"), std::string::npos) << r.output;
    // One line, nothing else.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
}

}  // namespace
}  // namespace shimmer
