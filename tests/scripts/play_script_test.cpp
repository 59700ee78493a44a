// scripts/play where no window can be had: it says so and lets the bot play
// headless instead. The script is run on the built program as it is, with no
// set-up and no build (SHIMMER_PLAY_BINARY), and the bot plays one level.
#include <gtest/gtest.h>

#include <string>

#include "support/shimmer_process.h"

namespace shimmer {
namespace {

TEST(PlayScript, WithoutAWindowTheBotPlaysHeadlessAndSaysSo) {
    struct Case {
        const char* env;  // what the display is, before the script
        const char* said;
    };
    const Case cases[] = {
        {"env -u DISPLAY -u WAYLAND_DISPLAY", "play: no display here; the bot plays headless instead"},
        // A display that nobody serves: the window cannot open, and the program says so.
        {"env -u WAYLAND_DISPLAY DISPLAY=:65000 SDL_VIDEODRIVER=x11",
         "play: no window could be opened; the bot plays headless instead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        const test::ProcessResult r = test::RunProcess(std::string(c.env) + " SHIMMER_PLAY_BINARY=" + SHIMMER_BINARY +
                                                       " " + SHIMMER_PLAY_SCRIPT + " --fresh --autoplay --levels 1");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("autoplay played 1 level(s)"), std::string::npos) << r.output;
    }
}

}  // namespace
}  // namespace shimmer
