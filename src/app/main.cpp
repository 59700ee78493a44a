// shimmer: the game. Until the window exists, the headless run is the game.
#include <cstdio>

#include "app/options.h"
#include "app/run.h"

int main(int argc, char** argv) {
    shimmer::AppOptions options;
    std::string error;
    if (!shimmer::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "shimmer: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(shimmer::UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", shimmer::VersionText().c_str());
        return 0;
    }
    if (options.edit) return shimmer::RunEdit(options);
    if (!options.headless)
        std::fprintf(stderr, "shimmer: the windowed game is not built yet; running headless\n");
    return shimmer::RunHeadless(options);
}
