#include "app/options.h"

#include <charconv>
#include <cstring>

namespace shimmer {

const char* UsageText() {
    return "usage: shimmer [options]                (the game in a window)\n"
           "       shimmer --headless [options]\n"
           "       shimmer --edit SCENE [--set NODE:TYPE.FIELD=JSON ...] [--frames N]\n"
           "\n"
           "  --headless          run without a window at 60 simulated frames per second, as fast as possible\n"
           "  --render            headless: draw every frame offscreen (for --screenshot and script screenshots)\n"
           "  --size WxH          the window's size (default 540x960; the game keeps this aspect)\n"
           "  --screenshot FILE   write the last frame as PNG (headless, this turns --render on)\n"
           "  --font FILE         the font of texts (default $SHIMMER_FONT, else DejaVu Sans)\n"
           "  --scene NAME        the scene to load (assets/scenes/NAME.json; default Game)\n"
           "  --save-dir DIR      where prefs.sqlite and analytics.jsonl live\n"
           "                      (default $XDG_DATA_HOME/shimmer, else ~/.local/share/shimmer)\n"
           "  --assets DIR        the assets folder (default $SHIMMER_ASSETS, else the source tree's)\n"
           "  --frames N          frames to run (default 600 headless, 1 in an edit run)\n"
           "  --seed S            seed of the shared random generator\n"
           "  --script FILE       timed actions, e.g. [{\"frame\": 10, \"call\": \"GameController.GoToNextPart\"}]\n"
           "  --autoplay          a bot plays through the real touch path, one line per level\n"
           "  --levels N          levels the bot plays before the program exits (default 3)\n"
           "  --audio-out FILE    render the run's whole mix into a WAV file (48 kHz stereo)\n"
           "  --edit SCENE        edit run: designer tools act, then the scene file is written back\n"
           "  --set N:T.F=JSON    in an edit run, set field F of the first T on node N before the frames\n"
           "  --help              this text\n";
}

namespace {
bool ParseInt(const char* text, long long lo, long long hi, long long& out) {
    const char* end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && p == end && out >= lo && out <= hi;
}
}  // namespace

bool ParseOptions(int argc, const char* const* argv, AppOptions& out, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                error = arg + " needs " + what;
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--headless") {
            out.headless = true;
        } else if (arg == "--scene") {
            const char* v = value("a scene name");
            if (!v) return false;
            out.scene = v;
        } else if (arg == "--save-dir") {
            const char* v = value("a folder");
            if (!v) return false;
            out.saveDir = v;
        } else if (arg == "--assets") {
            const char* v = value("a folder");
            if (!v) return false;
            out.assetsDir = v;
        } else if (arg == "--frames") {
            const char* v = value("a number of frames");
            long long n;
            if (!v) return false;
            if (!ParseInt(v, 0, 100000000, n)) {
                error = std::string("--frames: \"") + v + "\" is not a number of frames (0 or more)";
                return false;
            }
            out.frames = static_cast<int>(n);
        } else if (arg == "--seed") {
            const char* v = value("a seed");
            long long n;
            if (!v) return false;
            if (!ParseInt(v, 0, 0xffffffffLL, n)) {
                error = std::string("--seed: \"") + v + "\" is not a seed (0 to 4294967295)";
                return false;
            }
            out.seed = static_cast<uint32_t>(n);
        } else if (arg == "--script") {
            const char* v = value("a file");
            if (!v) return false;
            out.script = v;
        } else if (arg == "--autoplay") {
            out.autoplay = true;
        } else if (arg == "--levels") {
            const char* v = value("a number of levels");
            long long n;
            if (!v) return false;
            if (!ParseInt(v, 1, 100000, n)) {
                error = std::string("--levels: \"") + v + "\" is not a number of levels (1 or more)";
                return false;
            }
            out.levels = static_cast<int>(n);
        } else if (arg == "--audio-out") {
            const char* v = value("a WAV file");
            if (!v) return false;
            out.audioOut = v;
        } else if (arg == "--render") {
            out.render = true;
        } else if (arg == "--size") {
            const char* v = value("a size such as 540x960");
            if (!v) return false;
            const std::string text = v;
            const size_t x = text.find('x');
            long long w = 0, h = 0;
            if (x == std::string::npos || !ParseInt(text.substr(0, x).c_str(), 64, 8192, w) ||
                !ParseInt(text.substr(x + 1).c_str(), 64, 8192, h)) {
                error = "--size: \"" + text + "\" is not a size WxH (each 64 to 8192, e.g. 540x960)";
                return false;
            }
            out.width = static_cast<int>(w);
            out.height = static_cast<int>(h);
        } else if (arg == "--screenshot") {
            const char* v = value("a PNG file");
            if (!v) return false;
            out.screenshot = v;
        } else if (arg == "--font") {
            const char* v = value("a font file");
            if (!v) return false;
            out.font = v;
        } else if (arg == "--edit") {
            const char* v = value("a scene name");
            if (!v) return false;
            out.edit = true;
            out.scene = v;
        } else if (arg == "--set") {
            const char* v = value("NODE:TYPE.FIELD=JSON");
            if (!v) return false;
            out.sets.emplace_back(v);
        } else {
            error = "unknown argument \"" + arg + "\" (see --help)";
            return false;
        }
    }
    if (out.autoplay && !out.script.empty()) {
        error = "--autoplay and --script both drive the touch path; give one of them";
        return false;
    }
    if (out.render && !out.headless) {
        error = "--render is for headless runs (a window always draws)";
        return false;
    }
    if (out.edit && (out.render || !out.screenshot.empty())) {
        error = "an edit run draws nothing: --render and --screenshot do not apply";
        return false;
    }
    if (!out.sets.empty() && !out.edit) {
        error = "--set works only in an edit run (--edit SCENE)";
        return false;
    }
    return true;
}

}  // namespace shimmer
