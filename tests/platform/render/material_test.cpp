// Material files: one clear message for each kind of bad file, never the JSON
// library's own text or an exception out of the loader.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/render/material.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

class MaterialFiles : public test::EngineTest {};

TEST_F(MaterialFiles, BadFilesGiveOneClearError) {
    test::TempDir dir;
    const auto file = dir.path() / "m.json";
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"format": "shimmer/1", "kind": "Lit",)", "m.json: parse error at line 1"},
        {R"({"format": "shimmer/1", "kind": "Lit", "color": "#FFFFFF", "x": 1e400})",
         "m.json: number overflow parsing '1e400'"},
        {R"({"format": "shimmer/1", "color": )" + std::string(5000, '[') + std::string(5000, ']') + "}",
         "m.json: arrays and objects nest deeper than 1024 levels"},
        {"[1, 2]", "m.json: expected an object"},
        {R"({"format": "other/2"})", "m.json: /format: expected \"shimmer/1\""},
    };
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::trunc) << c.text;
        std::string error;
        EXPECT_EQ(Material::LoadAsset(file, error), nullptr) << c.text.substr(0, 80);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace shimmer
