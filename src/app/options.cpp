#include "app/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <functional>
#include <string_view>
#include <utility>

namespace shimmer {

namespace {

// Which runs an option belongs to; --help lists the options in these groups, and
// an option given to a run it does not belong to is refused.
enum class Runs { Any, Play, Edit };

const char* GroupOf(Runs runs) {
    switch (runs) {
    case Runs::Play: return "Play (in a window, or --headless)";
    case Runs::Edit: return "Edit run (--edit SCENE)";
    case Runs::Any: break;
    }
    return "Every run";
}

// A value given as "" would quietly mean the default (an empty --save-dir is the real save).
// A value that is an option (`--save-dir --fresh`, the folder forgotten) is the next
// option taken for a value: the parser hands an option its value whatever it looks like.
const CLI::Validator kNotEmpty(
    [](std::string& value) {
        if (value.empty()) return std::string("an empty value is not allowed");
        if (value.rfind("--", 0) == 0) return "found the option " + value + " where a value belongs";
        return std::string();
    },
    "", "not empty");

// "WxH" with each side 64 to 8192; false when it is not.
bool ParseSize(const std::string& text, int& w, int& h) {
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    const auto side = [](std::string_view t, int& out) {
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        return ec == std::errc() && p == t.data() + t.size() && out >= 64 && out <= 8192;
    };
    return side(std::string_view(text).substr(0, x), w) && side(std::string_view(text).substr(x + 1), h);
}

const CLI::Validator kSize(
    [](std::string& value) {
        int w = 0, h = 0;
        return ParseSize(value, w, h) ? std::string() : "\"" + value + "\" is not a size WxH (each 64 to 8192, e.g. 540x960)";
    },
    "", "WxH");

// The program's options, each with the runs it belongs to.
class OptionList {
public:
    explicit OptionList(CLI::App& app) : app_(app) {}

    // A switch.
    CLI::Option* Flag(const char* name, bool& field, const char* help, Runs runs) {
        return Keep(app_.add_flag(name, field, help), runs);
    }
    // An option with one value, read into any type CLI11 converts to (numbers, text, paths).
    template <class T>
    CLI::Option* Value(const char* name, T& field, const char* valueName, const char* help, Runs runs) {
        return Keep(app_.add_option(name, field, help)->option_text(valueName)->check(kNotEmpty), runs);
    }
    // An option that may be given many times, one value each time.
    CLI::Option* Repeated(const char* name, std::vector<std::string>& field, const char* valueName, const char* help,
                          Runs runs) {
        return Keep(app_.add_option(name, field, help)
                        ->option_text(std::string(valueName) + " ...")
                        ->check(kNotEmpty)
                        ->allow_extra_args(false),
                    runs);
    }
    // An option whose value is handed to `apply`.
    CLI::Option* Action(const char* name, std::function<void(const std::string&)> apply, const char* valueName,
                        const char* help, Runs runs) {
        return Keep(
            app_.add_option_function<std::string>(name, std::move(apply), help)->option_text(valueName)->check(kNotEmpty),
            runs);
    }

    // Refuses the options given that do not belong to this kind of run.
    bool CheckRun(bool edit, std::string& error) const {
        for (const auto& [option, runs] : options_) {
            if (option->count() == 0) continue;
            if (edit && runs == Runs::Play) {
                error = option->get_name() + " does not apply to an edit run (--edit SCENE)";
                return false;
            }
            if (!edit && runs == Runs::Edit) {
                error = option->get_name() + " works only in an edit run (--edit SCENE)";
                return false;
            }
        }
        return true;
    }

private:
    CLI::Option* Keep(CLI::Option* option, Runs runs) {
        option->group(GroupOf(runs));
        options_.emplace_back(option, runs);
        return option;
    }

    CLI::App& app_;
    std::vector<std::pair<CLI::Option*, Runs>> options_;
};

// Most levels one bot run may play: its frame budget stays far inside an int.
constexpr int kMaxLevels = 100000;

// Every option of the program: one line each.
void DeclareOptions(OptionList& o, AppOptions& a) {
    CLI::Option* headless = o.Flag(
        "--headless", a.headless, "run without a window at a fixed 60 frames per second of simulated time, as fast as it can",
        Runs::Play);
    o.Flag("--render", a.render, "with --headless: draw every frame offscreen (screenshots need no display)", Runs::Play)
        ->needs(headless);
    o.Value("--size", a.size, "WxH",
            "the window's size (default 540x960; the game keeps this aspect, letterboxed); headless, the screen's size",
            Runs::Play)
        ->check(kSize);
    o.Value("--screenshot", a.screenshot, "FILE", "write the last frame as a PNG file (headless, this turns --render on)",
            Runs::Play);
    o.Value("--font", a.font, "FILE", "the font of texts (default $SHIMMER_FONT, else DejaVu Sans from the system)",
            Runs::Play);
    o.Value("--scene", a.scene, "NAME", "the scene to load, assets/scenes/NAME.json (default Game; in a window, Loading, which loads Game)", Runs::Play);
    CLI::Option* saveDir =
        o.Value("--save-dir", a.saveDir, "DIR",
                "where prefs.sqlite (progress and settings) and analytics.jsonl live "
                "(default $XDG_DATA_HOME/shimmer, else ~/.local/share/shimmer)",
                Runs::Any);
    o.Flag("--fresh", a.fresh, "play from an empty save in a temporary folder, removed when the run ends (not with --save-dir)", Runs::Play)
        ->excludes(saveDir);
    o.Value("--assets", a.assetsDir, "DIR", "the assets folder (default $SHIMMER_ASSETS, else the source tree's assets/)",
            Runs::Any);
    o.Value("--frames", a.frames, "N", "frames to run (headless default 600; a window runs until it is closed; as long as a script needs; 1 in an edit run)",
            Runs::Any)
        ->check(CLI::Range(0, 100000000));
    o.Value("--seed", a.seed, "S", "seed of the shared random generator (0 to 4294967295), for reproducible runs", Runs::Any)
        ->check(CLI::Range(int64_t{0}, int64_t{UINT32_MAX}));
    CLI::Option* autoplay = o.Flag(
        "--autoplay", a.autoplay,
        "a bot plays through the real touch path, part after part; one line per level and per part", Runs::Play);
    o.Value("--levels", a.levels, "N", "with --autoplay: levels the bot plays before the program exits 0 (default 3, at most 100000)", Runs::Play)
        ->check(CLI::Range(1, kMaxLevels));  // without --autoplay: refused by ParseOptions, with the fix
    o.Value("--script", a.script, "FILE", "timed actions, a JSON array such as [{\"frame\": 10, \"call\": \"GameController.GoToNextPart\"}] (not with --autoplay)",
            Runs::Play)
        ->excludes(autoplay);
    o.Flag("--fps", a.fps, "show the frame rate in the top-left corner of the screen", Runs::Play);
    o.Value("--audio-out", a.audioOut, "FILE", "render the run's whole mix into a 48 kHz stereo WAV file", Runs::Play);
    o.Action(
        "--edit",
        [&a](const std::string& scene) {
            a.edit = true;
            a.scene = scene;
        },
        "SCENE", "edit run: designer tools act, then the scene file (and any template they renamed) is written back",
        Runs::Edit);
    o.Repeated("--set", a.sets, "N:T.F=JSON", "set field F of the first T on node N before the frames (many allowed)",
               Runs::Edit);
    o.Flag("--labels", a.labels, "print the display name of every entry of the scene's event lists, as written back",
           Runs::Edit);
}

// The help text: the two forms of the command, then the option groups.
class UsageFormatter : public CLI::Formatter {
public:
    std::string make_description(const CLI::App*) const override { return ""; }
    // Only the value's name: which options go together is said in the descriptions.
    std::string make_option_opts(const CLI::Option* opt) const override {
        return opt->get_option_text().empty() ? std::string() : " " + opt->get_option_text();
    }
    std::string make_usage(const CLI::App*, std::string) const override {
        return "Shimmer, a casual 3D glitter-art game.\n\n"
               "usage: shimmer [--headless] [play options]\n"
               "       shimmer --edit SCENE [--set NODE:TYPE.FIELD=JSON ...] [--labels] [options for every run]\n";
    }
};

void Build(CLI::App& app, OptionList& list, AppOptions& out) {
    app.formatter(std::make_shared<UsageFormatter>());
    app.get_formatter()->column_width(24);
    app.set_help_flag("-h,--help", "this text");
    app.set_version_flag("--version", VersionText(), "the program's version");
    DeclareOptions(list, out);
}

}  // namespace

std::string WindowedFirstScene(const AppOptions& options) {
    if (options.sceneGiven || options.autoplay || !options.script.empty()) return options.scene;
    return "Loading";
}

std::string VersionText() { return std::string("shimmer ") + SHIMMER_VERSION; }

std::string UsageText() {
    CLI::App app("Shimmer, a casual 3D glitter-art game.", "shimmer");
    AppOptions unused;
    OptionList list(app);
    Build(app, list, unused);
    return app.help();
}

bool ParseOptions(int argc, const char* const* argv, AppOptions& out, std::string& error) {
    CLI::App app("Shimmer, a casual 3D glitter-art game.", "shimmer");
    OptionList list(app);
    Build(app, list, out);
    // `--save-dir=` would have the parser take the next word for the value.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.size() > 3 && arg.rfind("--", 0) == 0 && arg.back() == '=' && arg.find('=') == arg.size() - 1) {
            error = std::string(arg.substr(0, arg.size() - 1)) + ": an empty value is not allowed (see --help)";
            return false;
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out.help = true;
        return true;
    } catch (const CLI::CallForVersion&) {
        out.version = true;
        return true;
    } catch (const CLI::ParseError& e) {
        error = std::string(e.what()) + " (see --help)";
        return false;
    }
    if (!out.size.empty()) ParseSize(out.size, out.width, out.height);  // checked while parsing
    out.sceneGiven = app.count("--scene") > 0;
    if (!list.CheckRun(out.edit, error)) return false;
    // `scripts/play --levels 5` means "watch the bot play five levels": say what to type.
    if (app.count("--levels") > 0 && !out.autoplay) {
        const std::string levels = std::to_string(out.levels);
        error = "--levels requires --autoplay: add it to have the bot play " + levels + " level(s) (--autoplay --levels " +
                levels + ")";
        return false;
    }
    return true;
}

}  // namespace shimmer
