// The game in a real window on a virtual X display: synthetic mouse drags
// finish level 1, and a click on Continue on the waiting win panel stores level 2.
//
// Slow by nature (the software renderer draws every frame in real time, and
// the drags sweep the whole art piece row by row until it is finished), so it
// runs once, with a generous deadline.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "flow/data_strings.h"
#include "platform/services/prefs.h"
#include "support/temp_dir.h"

extern char** environ;

namespace shimmer {
namespace {

using Clock = std::chrono::steady_clock;

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A child process started with extra environment entries, stopped with SIGTERM.
class Child {
public:
    Child(std::vector<std::string> argv, std::vector<std::string> env) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<std::string> all = std::move(env);
        for (char** e = environ; *e; ++e) all.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : all) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    }
    ~Child() { Stop(); }
    bool started() const { return pid_ > 0; }
    // Waits up to `seconds` for the child to exit by itself: its exit code, or -1.
    int Wait(int seconds) {
        for (auto until = Clock::now() + std::chrono::seconds(seconds); pid_ > 0 && Clock::now() < until;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return pid_ > 0 ? -1 : code_;
    }
    // SIGTERM, then the exit code (-1 when it did not exit by itself).
    int Stop() {
        if (pid_ <= 0) return code_;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return code_;
    }

private:
    pid_t pid_ = -1;
    int code_ = -1;
};

// The latest dump the game wrote, or nothing while it is being replaced.
std::optional<nlohmann::json> ReadDump(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

const nlohmann::json* NodeAt(const nlohmann::json& dump, const std::string& path) {
    for (const auto& n : dump["nodes"])
        if (n["path"] == path) return &n;
    return nullptr;
}

bool PanelUp(const nlohmann::json& dump) {
    const nlohmann::json* n = NodeAt(dump, "Canvas/LevelCompletePanel");
    return n && (*n)["activeSelf"].get<bool>();
}

std::string LevelShown(const nlohmann::json& dump) {
    if (const nlohmann::json* n = NodeAt(dump, "Canvas/Hud/LevelTitle/Number"))
        for (const auto& c : (*n)["components"])
            if (c["type"] == "UiLabel") return c["text"].get<std::string>();
    return "";
}

TEST(WindowedPlay, MouseDragsFinishALevelAndAClickOnContinueStoresLevel2) {
    if (!Have("Xvfb") || !Have("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup installs them)";
    test::TempDir dir;
    // A display number nobody uses.
    int display = 90;
    while (display < 140 && std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(display))) ++display;
    const std::string name = ":" + std::to_string(display);
    Child xvfb({"Xvfb", name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {});
    ASSERT_TRUE(xvfb.started());
    for (int i = 0; i < 100 && !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(display)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // The game writes its state every 10 frames, for the test to follow.
    const auto dumpFile = dir.path() / "state.json";
    nlohmann::json script = nlohmann::json::array();
    for (int f = 10; f < 20000; f += 10) script.push_back({{"frame", f}, {"dump", dumpFile.string()}});
    std::ofstream(dir.path() / "script.json") << script.dump();
    const std::string save = (dir.path() / "save").string();
    // In a sanitizer build: the system's D-Bus library, which a window on X brings in, keeps a
    // buffer to the end of the run; every other leak still fails the run.
    std::ofstream(dir.path() / "leaks.supp") << "leak:libdbus-1.so\n";
    Child game({SHIMMER_BINARY, "--save-dir", save, "--script", (dir.path() / "script.json").string(), "--frames",
                "20000"},
               {"DISPLAY=" + name, "SDL_VIDEODRIVER=x11", "ALSOFT_DRIVERS=null", "SDL_AUDIODRIVER=dummy",
                "LSAN_OPTIONS=suppressions=" + (dir.path() / "leaks.supp").string()});
    ASSERT_TRUE(game.started());

    const std::string xdo = "DISPLAY=" + name + " xdotool ";
    std::string window;
    {
        FILE* p = popen((xdo + "search --sync --name Shimmer 2>/dev/null | head -1").c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[64] = {};
        if (fgets(buf, sizeof buf, p)) window = buf;
        pclose(p);
        while (!window.empty() && (window.back() == '\n' || window.back() == ' ')) window.pop_back();
    }
    ASSERT_FALSE(window.empty()) << "no window titled Shimmer";
    const std::string at = " mousemove --window " + window + " ";

    // Sweep the art piece (window pixels from the top left) row by row, each row
    // one press, until the win panel is up.
    const auto deadline = Clock::now() + std::chrono::seconds(220);
    int panelFrame = -1;
    while (panelFrame < 0 && Clock::now() < deadline) {
        for (int y = 240; y <= 790 && panelFrame < 0; y += 12) {
            std::string cmd = xdo + at + "130 " + std::to_string(y) + " mousedown 1";
            for (int x = 130; x <= 410; x += 10) cmd += at + std::to_string(x) + " " + std::to_string(y) + " sleep 0.012";
            cmd += " mouseup 1 >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            if (auto d = ReadDump(dumpFile); d && PanelUp(*d)) panelFrame = (*d)["frame"].get<int>();
        }
    }
    ASSERT_GE(panelFrame, 0) << "the drags did not finish the level in time";

    // Continue sits 160 units below the screen's centre: window (270, 640).
    ASSERT_EQ(std::system((xdo + at + "270 640 click 1 >/dev/null 2>&1").c_str()), 0);
    int level2Frame = -1;
    for (auto until = Clock::now() + std::chrono::seconds(20); level2Frame < 0 && Clock::now() < until;) {
        if (auto d = ReadDump(dumpFile); d && LevelShown(*d) == "2") level2Frame = (*d)["frame"].get<int>();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(std::system((xdo + "key --window " + window + " Escape >/dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(game.Wait(20), 0) << "Escape closes the window cleanly";
    ASSERT_GE(level2Frame, 0) << "level 2 never started";
    // Left alone, the panel waits for Continue: the click moved on, at once.
    EXPECT_LT(level2Frame - panelFrame, 90) << "the click moved on";
    PrefsStore prefs(save);
    EXPECT_EQ(prefs.GetInt(DataStrings::_Level, 1), 2);
}

}  // namespace
}  // namespace shimmer
