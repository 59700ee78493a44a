// Scene and template files from JSON text: parsing, building the node tree
// (templates it places come from the shipped assets), copying every top node
// as Instantiate copies a template, and writing the tree back, which must load again.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "platform/core/asset_store.h"
#include "platform/core/json_file.h"
#include "platform/core/scene_file.h"

using namespace shimmer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::QuietLog();
    static Engine* const engine = &fuzz::KeptEngine();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Json doc;
    try {
        doc = ParseJson(text, "fuzz.json");
    } catch (const LoadError&) {
        return 0;
    }
    auto container = std::make_unique<SceneNode>("<fuzz>");
    try {
        BuildSceneFile(doc, "fuzz.json", *container, engine->assets());
    } catch (const LoadError&) {
        return 0;
    }
    for (size_t i = 0; i < container->ChildCount(); ++i) CloneTree(*container->GetChild(i));
    // What a file built into is written back in a form that builds again.
    const Json written = DumpNodes(*container, "Fuzz", &engine->assets(), /*onlyChanged=*/true);
    auto again = std::make_unique<SceneNode>("<again>");
    try {
        BuildSceneFile(ParseJson(written.dump(2), "written"), "written", *again, engine->assets());
    } catch (const LoadError& e) {
        std::fprintf(stderr, "a built file, written back, does not build: %s\n", e.what());
        std::abort();
    }
    return 0;
}
