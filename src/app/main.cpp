// shimmer: the game, in a window, headless, or as a designers' edit run.
#include <cstdio>

#include "app/options.h"
#include "app/run.h"
#include "app/startup_trace.h"
#include "platform/services/log.h"

// Exits with 2 on bad arguments, 0 after the help or version text, else with the run's own code.
int main(int argc, char** argv) {
    shimmer::StartupTrace::Begin();
    shimmer::AppOptions options;
    std::string error;
    if (!shimmer::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "shimmer: %s\n", shimmer::OneLine(error).c_str());
        return 2;
    }
    // ParseOptions returns early with success for help and version, skipping its later checks, so
    // both are answered before a run is chosen.
    if (options.help) {
        std::fputs(shimmer::UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", shimmer::VersionText().c_str());
        return 0;
    }
    if (options.edit) return shimmer::RunEdit(options);
    if (options.headless) return shimmer::RunHeadless(options);
    return shimmer::RunWindowed(options);
}
