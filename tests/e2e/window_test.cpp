// The game in a real window on an X server (Xvfb): a run of a few frames with
// a screenshot, and a level played with the mouse by xdotool (drags over each
// part in play finish it, a click on the win panel's Continue saves and loads
// the next one, and Escape quits cleanly). Skipped where Xvfb or xdotool is missing.
//
// The test finds where to drag the way the bot does (each part's colliders seen
// through the camera, computed here in a headless engine of the window's size)
// and what is in play from the run's own scene dumps (the part on the active
// layer, and which brush is out), written every 20 frames by a script.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/autoplay.h"
#include "app/component_registry.h"
#include "backend/devices.h"
#include "flow/data_strings.h"
#include "flow/game_controller.h"
#include "flow/level_detail_script.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/texture.h"
#include "platform/services/prefs.h"
#include "support/bad_disk.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 540, kHeight = 960;

// What a shell command printed, trimmed.
std::string Output(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
    return out;
}

// The screen rectangle of each part of the first level, by name, at the window's size.
std::map<std::string, ScreenBox> FirstLevelParts(const std::filesystem::path& save) {
    RegisterAllComponents();
    EngineDesc desc;
    desc.saveDir = save;
    desc.fixedFrameTime = 1.0 / 60;
    desc.screenWidth = kWidth;
    desc.screenHeight = kHeight;
    desc.devices = HeadlessDevices();
    Engine engine(desc);
    std::map<std::string, ScreenBox> parts;
    if (!engine.LoadSceneNow("Game")) return parts;
    engine.StepFrames(2);
    GameController* flow = GameController::Instance.Get();
    Camera* cam = Camera::main();
    if (!flow || !flow->_CurrentLevelInfo || !cam) return parts;
    for (const auto& p : flow->_CurrentLevelInfo->_Parts) {
        SceneNode* node = p._PieceParent.Get();
        if (!node) continue;
        std::vector<Vector3> corners;
        for (Collider* c : node->GetComponentsInChildren<Collider>(true)) {
            const Bounds b = c->bounds();
            for (int i = 0; i < 8; ++i)
                corners.push_back(cam->WorldToScreenPoint(Vector3((i & 1) ? b.max().x : b.min().x,
                                                                  (i & 2) ? b.max().y : b.min().y,
                                                                  (i & 4) ? b.max().z : b.min().z)));
        }
        // Half a pixel in from the window's edges, so that no drag leaves it.
        if (auto r = ClipToView(corners, Vector4(0.5f, 0.5f, kWidth - 1, kHeight - 1))) parts[node->name()] = *r;
    }
    return parts;
}

// What the run's last dump shows: the part in play (empty when none) and whether the glue brush is out.
struct InPlay {
    bool read = false;
    std::string part;
    bool glue = true;
};

InPlay ReadDump(const std::filesystem::path& file) {
    InPlay s;
    std::ifstream in(file);
    if (!in) return s;
    const auto dump = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (dump.is_discarded() || !dump.contains("nodes")) return s;
    s.read = true;
    for (const auto& n : dump["nodes"]) {
        const std::string path = n.value("path", "");
        if (path == "Brushes/GlueBrush") s.glue = n.value("activeSelf", false);
        if (path.rfind("Levels/", 0) != 0 || n.value("layer", 0) != 8 || !n.value("activeInHierarchy", false)) continue;
        for (const auto& c : n["components"])
            if (c.value("type", "") == "ArtPart") s.part = n.value("name", "");
    }
    return s;
}

// One pass of drags over `r`, row by row, as one xdotool command a row for the window `id`
// (so that the test can stop between rows once the level is over); each pass starts at
// another offset, so that passes fill in between each other's rows.
std::vector<std::string> Sweep(const std::string& id, const ScreenBox& r, int pass) {
    constexpr float kRow = 24, kStep = 12;
    std::vector<std::string> rows;
    bool leftToRight = true;
    const float offset = kRow * (0.37f * static_cast<float>(pass % 3));
    for (float y = r.y1 - kRow * 0.5f - offset; y > r.y0; y -= kRow, leftToRight = !leftToRight) {
        std::ostringstream cmd;
        cmd << "xdotool";
        const auto move = [&](float x) {
            // Screen pixels from the bottom left; the window's from the top left.
            cmd << " mousemove --window " << id << ' ' << std::lround(x) << ' ' << std::lround(kHeight - y) << " sleep 0.018";
        };
        const float x0 = leftToRight ? r.x0 : r.x1, x1 = leftToRight ? r.x1 : r.x0, dir = x1 >= x0 ? 1.0f : -1.0f;
        move(x0);
        cmd << " mousedown 1";
        for (float x = x0 + dir * kStep; (x1 - x) * dir > 0; x += dir * kStep) move(x);
        move(x1);
        cmd << " mouseup 1 sleep 0.02 >/dev/null 2>&1";
        rows.push_back(cmd.str());
    }
    return rows;
}

std::vector<std::string> Events(const std::filesystem::path& analytics) {
    std::vector<std::string> events;
    std::ifstream in(analytics);
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded()) j.contains("progression") ? events.push_back(j.value("event", "") + " " + j["progression"].get<std::string>())
                                                         : events.push_back(j.value("event", ""));
    }
    return events;
}

bool Has(const std::vector<std::string>& events, const std::string& e) {
    return std::find(events.begin(), events.end(), e) != events.end();
}

// One X server for the suite.
class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Output("command -v Xvfb").empty() && !Output("command -v xdotool").empty()) server_ = new test::XvfbServer();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_) GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup installs them)";
        if (server_->display().empty()) GTEST_SKIP() << "Xvfb does not start here: " << server_->why();
    }
    const test::XvfbServer& x = *server_;
    static test::XvfbServer* server_;
};
test::XvfbServer* Window::server_ = nullptr;

const std::vector<std::string> kWindowEnv = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=null",
                                             "ALSOFT_LOGLEVEL=0"};

TEST_F(Window, FramesAndAScreenshotInAWindowAtAnotherSize) {
    test::TempDir dir;
    const auto shot = dir.path() / "window.png";
    std::vector<std::string> env = kWindowEnv;
    env.push_back("DISPLAY=" + x.display());
    const std::string log = (dir.path() / "run.log").string();
    const pid_t game = test::StartProcess({SHIMMER_BINARY, "--scene", "Game", "--frames", "30", "--size", "270x480", "--save-dir",
                              (dir.path() / "save").string(), "--screenshot", shot.string()},
                             env, log);
    ASSERT_GT(game, 0);
    const int code = test::WaitForExit(game, std::chrono::seconds(30));
    std::ifstream in(log);
    const std::string out(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("shimmer: 30 frames, "), std::string::npos) << out;
    EXPECT_NE(out.find(", saved level 1"), std::string::npos) << out;
    std::string error;
    const auto tex = Texture::LoadAsset(shot, error);
    ASSERT_TRUE(tex) << error << "\n" << out;
    EXPECT_EQ(tex->width(), 270);
    EXPECT_EQ(tex->height(), 480);
    // The flower's pink head, above the screen's middle (world y 1.35, at 66 pixels a unit here).
    const uint8_t* p = tex->pixels().data() + (static_cast<size_t>(240 + 89) * 270 + 135) * 4;
    EXPECT_GT(p[0], 180);
    EXPECT_LT(p[1], 140);
}

// Without a sound card the window plays silently and says so once; the sound libraries'
// own lines stay quiet (the ALSA output is asked for, since it is what prints them).
TEST_F(Window, NoSoundCardIsOneLineWithoutTheLibrariesNoise) {
    if (std::filesystem::exists("/dev/snd")) GTEST_SKIP() << "this machine has sound devices";
    test::TempDir dir;
    const std::string log = (dir.path() / "run.log").string();
    const int code = test::RunToExit({SHIMMER_BINARY, "--frames", "5", "--save-dir", (dir.path() / "save").string()},
                                     {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "ALSOFT_DRIVERS=alsa",
                                      "ALSOFT_LOGLEVEL=0", "DISPLAY=" + x.display()},
                                     log);
    std::ifstream in(log);
    const std::string out(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(code, 0) << out;
    EXPECT_NE(out.find("audio: no output device can be opened; the game runs silently"), std::string::npos) << out;
    EXPECT_EQ(out.find("ALSA lib"), std::string::npos) << out;
}

// A window on a save that cannot be written ends as a headless run does: the
// saved level is played, the closing line says it is not saved, and exit 4.
TEST_F(Window, SaveThatCannotBeWrittenEndsWithNotSavedAndExitFour) {
    test::TempDir dir;
    const auto save = dir.path() / "save";
    std::filesystem::create_directories(save);
    PrefsStore(save).SetInt(DataStrings::_Level, 2);
    test::BadDisk disk(save, test::BadDisk::Kind::ReadOnly);
    if (!disk.error().empty()) GTEST_SKIP() << disk.error();
    std::vector<std::string> env = kWindowEnv;
    env.push_back("DISPLAY=" + x.display());
    const std::string log = (dir.path() / "run.log").string();
    const pid_t game = test::StartProcess({SHIMMER_BINARY, "--scene", "Game", "--frames", "20", "--save-dir", save.string()}, env, log);
    ASSERT_GT(game, 0);
    const int code = test::WaitForExit(game, std::chrono::seconds(30));
    std::ifstream in(log);
    const std::string out(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(code, 4) << out;
    EXPECT_NE(out.find(", level 2 not saved"), std::string::npos) << out;
    EXPECT_NE(out.find("progress cannot be saved"), std::string::npos) << out;
    EXPECT_NE(out.find("progress is read from " + save.string() + " and cannot be saved there ("), std::string::npos)
        << out;
    EXPECT_EQ(out.find("progress is saved in"), std::string::npos) << out;
}

TEST_F(Window, MouseDragsFinishALevelContinueStoresTheNextAndEscapeQuits) {
    test::TempDir dir;
    const auto save = dir.path() / "save", dump = dir.path() / "state.json";
    const auto parts = FirstLevelParts(dir.path() / "probe");
    ASSERT_FALSE(parts.empty()) << "the first level's parts are not on the screen";

    // Dumps of the scene every 20 frames for a minute and a half; the run ends at the last one.
    {
        std::ofstream script(dir.path() / "dumps.json");
        script << "[";
        for (int f = 20; f <= 5400; f += 20) script << (f > 20 ? "," : "") << R"({"frame": )" << f << R"(, "dump": ")" << dump.string() << "\"}";
        script << "]";
    }
    const std::string log = (dir.path() / "run.log").string();
    const pid_t game = test::StartProcess({SHIMMER_BINARY, "--save-dir", save.string(), "--script", (dir.path() / "dumps.json").string()},
                             [&] {
                                 std::vector<std::string> env = kWindowEnv;
                                 env.push_back("DISPLAY=" + x.display());
                                 return env;
                             }(),
                             log);
    ASSERT_GT(game, 0);
    const auto runLog = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The window, once it shows (asked again while the server or the game is still starting).
    std::string window;
    for (const auto end = Clock::now() + std::chrono::seconds(20); window.empty() && Clock::now() < end;) {
        window = Output("DISPLAY=" + x.display() + " xdotool search --onlyvisible --name '^Shimmer$' 2>/dev/null | head -n1");
        if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (window.empty()) {
        kill(game, SIGKILL);
        waitpid(game, nullptr, 0);
        FAIL() << "no window titled Shimmer appeared on " << x.display() << "\n" << runLog();
    }

    // Drag over whatever is in play until the level is over.
    const std::string xdo = "DISPLAY=" + x.display() + " ";
    const auto deadline = Clock::now() + std::chrono::seconds(80);
    std::map<std::string, int> passes;
    std::vector<std::string> played;
    bool over = false;
    while (!over && Clock::now() < deadline) {
        // The dump first, then the analytics: the level's end is written there before the
        // next level loads, so a dump that shows the next level comes with that end seen.
        const InPlay s = ReadDump(dump);
        over = Has(Events(save / "analytics.jsonl"), "progression_complete 1");
        if (over) break;
        if (!s.read || s.part.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        const auto r = parts.find(s.part);
        ASSERT_NE(r, parts.end()) << "in play: \"" << s.part << "\", not a part of the first level";
        const std::string key = s.part + (s.glue ? " glue" : " glitter");
        if (played.empty() || played.back() != key) played.push_back(key);
        for (const std::string& row : Sweep(window, r->second, passes[key]++)) {
            ASSERT_EQ(std::system((xdo + row).c_str()), 0);
            if (Has(Events(save / "analytics.jsonl"), "progression_complete 1")) break;
        }
    }
    ASSERT_TRUE(over) << "the level was not finished by the drags; stages seen:\n"
                      << ::testing::PrintToString(played) << "\n" << runLog();

    // The win panel waits for Continue (window (270, 640)), which saves the next level and
    // loads it. Clicks before the panel is up land on the finished art piece, which ignores them.
    const auto saved = Clock::now() + std::chrono::seconds(20);
    while (!Has(Events(save / "analytics.jsonl"), "progression_start 2") && Clock::now() < saved) {
        std::system((xdo + "xdotool mousemove --window " + window + " 270 640 click 1 >/dev/null 2>&1").c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    // Escape quits: exit 0, the store and the analytics flushed.
    std::system((xdo + "xdotool mousemove --window " + window + " 270 480 key --window " + window +
                 " Escape >/dev/null 2>&1").c_str());
    const int code = test::WaitForExit(game, std::chrono::seconds(15));
    EXPECT_EQ(code, 0) << runLog();
    const auto events = Events(save / "analytics.jsonl");
    EXPECT_TRUE(Has(events, "progression_complete 1")) << ::testing::PrintToString(events);
    EXPECT_TRUE(Has(events, "progression_start 2")) << ::testing::PrintToString(events);
    PrefsStore prefs(save);
    EXPECT_EQ(prefs.GetInt(DataStrings::_Level, 1), 2);
}

}  // namespace
}  // namespace shimmer
