// The display names of event lists through the program: an edit run writes them back,
// --labels prints them, and --set refuses to change them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "support/shimmer_process.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

// Runs the program three times over one small scene in a temporary folder and checks both what it
// prints and what it leaves on disk. The first run writes the labels into the scene file, the
// second has nothing to change, and the third is refused. The order matters, because the bytes
// read after the first run are the reference for the other two. Files are read in binary mode so
// that no newline translation can hide a difference.
std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EventLabelsApp, AnEditRunWritesAndPrintsThemAndRefusesToSetThem) {
    test::TempDir dir;
    dir.Write("assets/scenes/Lists.json", R"({
  "format": "shimmer/1",
  "name": "Lists",
  "nodes": [
    {"name": "Anim", "components": [{"type": "AnimateTransformFunctions"}]},
    {"name": "Panel", "components": [
      {"type": "ExecuteFunctionsOnEnable", "functionsToRun": {"events": [
        {"delay": 0.5, "ev": {"target": "@/Anim:AnimateTransformFunctions", "method": "SetActive", "args": ["@/Panel", false]}}]}},
      {"type": "FunctionsLoop", "eventsArrayWithWait": [
        {"events": {"events": [{"ev": {"target": "@/Panel:FunctionsLoop", "method": "StopEventsLoop"}}]}, "waitTime": [1, 2]},
        {"events": {"events": [{"disable": true, "ev": {"target": "@/Panel:FunctionsLoop", "method": "StartEventsLoop"}}]},
         "waitTime": [1, 2]}]}]}
  ]
})");
    // All three runs share these folders, so each one sees the scene file the run before it left
    // behind.
    const std::string common = " --assets " + (dir.path() / "assets").string() + " --save-dir " + (dir.path() / "save").string();
    const test::ProcessResult r = test::RunShimmerProcess("--edit Lists --labels" + common);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The group number is the position in eventsArrayWithWait, counted from 0, and an X marks an
    // event with "disable" set. The closing newline in each string pins the end of the printed
    // line.
    for (const char* line : {"Panel:ExecuteFunctionsOnEnable\t0.   0.5 SetActive (Panel,false)  [Anim (shimmer.AnimateTransformFunctions)]\n",
                             "Panel:FunctionsLoop.group 0\t0.   StopEventsLoop ()  [FunctionsLoop]\n",
                             "Panel:FunctionsLoop.group 1\t0.   X StartEventsLoop ()  [FunctionsLoop]\n"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    const auto file = dir.path() / "assets/scenes/Lists.json";
    const auto scene = nlohmann::json::parse(std::ifstream(file));
    // The path leads to Panel, its FunctionsLoop, the second group and that group's first event.
    // The input held no label there, so the text can only come from the edit run.
    EXPECT_EQ(scene["nodes"][1]["components"][1]["eventsArrayWithWait"][1]["events"]["events"][0]["label"],
              "0.   X StartEventsLoop ()  [FunctionsLoop]");

    // Once written, a run that changes nothing leaves the file as it is.
    const std::string written = Bytes(file);
    ASSERT_EQ(test::RunShimmerProcess("--edit Lists" + common).exitCode, 0);
    EXPECT_EQ(Bytes(file), written);

    const test::ProcessResult set = test::RunShimmerProcess(
        "--edit Lists --set 'Panel:ExecuteFunctionsOnEnable.functionsToRun={\"events\": [{\"label\": \"mine\"}]}'" + common);
    EXPECT_EQ(set.exitCode, 2) << set.output;
    EXPECT_NE(set.output.find("\"label\" is read-only"), std::string::npos) << set.output;
    // The refusal has to leave the file untouched as well as give an error.
    EXPECT_EQ(Bytes(file), written);
}

}  // namespace
}  // namespace shimmer
