// The command line of the shimmer program.
//
// Every option is declared once, in DeclareOptions (options.cpp): that one list
// drives parsing, the checks of which run an option belongs to, and --help.
// Adding an option is one line there, plus its field here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shimmer {

struct AppOptions {
    bool help = false;
    bool version = false;
    bool headless = false;
    std::string scene = "Game";
    bool sceneGiven = false;  // --scene was given
    std::filesystem::path saveDir;    // empty: the user data folder
    std::filesystem::path assetsDir;  // empty: the default assets folder
    // Play from an empty save in a temporary folder, removed when the run ends.
    bool fresh = false;
    std::optional<int> frames;
    std::optional<uint32_t> seed;
    std::filesystem::path script;
    // The bot plays this many levels through the touch path, then the program exits.
    bool autoplay = false;
    int levels = 3;
    // Renders the run's whole mix into this WAV file.
    std::filesystem::path audioOut;
    // The window's size in points (the game's screen keeps its aspect); headless, the screen's size.
    int width = 540;
    int height = 960;
    std::string size;  // as given, "WxH"; ParseOptions fills width and height from it
    // Headless: draw every frame offscreen (screenshots and pixels need no display).
    bool render = false;
    // Writes the last frame as PNG (headless, this turns rendering on).
    std::filesystem::path screenshot;
    // The font of texts (empty: $SHIMMER_FONT, else DejaVu Sans).
    std::filesystem::path font;
    // Edit run: load the scene in edit mode, set fields, run edit frames, write the scene back.
    bool edit = false;
    std::vector<std::string> sets;  // "Path/To/Node:Type.field=<json>"
    // Play: a frame-rate readout in the top-left corner of the screen.
    bool fps = false;
    // Edit run: print the display name of every entry of the scene's event lists.
    bool labels = false;
};

// Reads argv into `out`; false with a message naming the bad argument (the caller exits 2).
bool ParseOptions(int argc, const char* const* argv, AppOptions& out, std::string& error);

// The first scene of a run in a window: the loading screen ("Loading", which loads Game),
// unless --scene names one, or a script or the bot drives the run (their frames count
// from the game scene's first).
std::string WindowedFirstScene(const AppOptions& options);

// The --help text, made from the option list.
std::string UsageText();

// The --version line.
std::string VersionText();

}  // namespace shimmer
