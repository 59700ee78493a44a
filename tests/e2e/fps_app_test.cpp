// --fps: a frame-rate readout in the corner of every scene of a play run.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/shimmer_process.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

// Plays 50 headless frames with --fps while a script dumps the state at frame 45, then searches
// that dump for the readout's name and text. A second run checks that an edit run turns the option
// down with exit code 2.
TEST(FpsApp, TheCornerReadoutShowsTheHeadlessFrameRate) {
    test::TempDir dir;
    const auto dump = dir.path() / "state.json";
    dir.Write("script.json", R"([{"frame": 45, "dump": ")" + dump.string() + R"("}])");
    const test::ProcessResult r = test::RunShimmerProcess("--headless --fps --frames 50 --save-dir " +
                                                          (dir.path() / "save").string() + " --script " +
                                                          (dir.path() / "script.json").string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(dump);
    const std::string state((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(state.find("FPS Corner"), std::string::npos);
    // One frame at 60 a second lasts 1000 / 60 = 16.67 ms, printed as 16.7. Simulated time keeps
    // the text the same on a slow machine.
    EXPECT_NE(state.find("60.00 FPS (16.7 ms)"), std::string::npos) << "60 simulated frames a second";

    const test::ProcessResult edit = test::RunShimmerProcess("--edit Game --fps");
    EXPECT_EQ(edit.exitCode, 2) << edit.output;
}

}  // namespace
}  // namespace shimmer
