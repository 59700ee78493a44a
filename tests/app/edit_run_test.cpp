// An edit run writes a scene back only once the text it would write is known to
// load again: a tool that leaves a field out of its bounds writes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/options.h"
#include "app/run.h"
#include "platform/core/serialize.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

// An edit-mode tool that, when asked, pushes its count past the bound a file may give it.
class Overreach : public Component {
public:
    static constexpr const char* kTypeName = "TestOverreach";
    static constexpr bool kRunInEditMode = true;
    bool overreach = false;
    int count = 1;

    void Update() override {
        if (overreach) count = 11;
    }

    template <class V>
    static void Fields(V& v) {
        v("overreach", &Overreach::overreach);
        v("count", &Overreach::count, Limit{0, 10});
    }
};

std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(EditRun, WritesNothingThatWouldNotLoadAgain) {
    RegisterComponent<Overreach>();
    struct Case {
        bool overreach;
        int exitCode;
        bool rewritten;
    };
    for (const Case c : {Case{false, 0, true}, Case{true, 1, false}}) {
        SCOPED_TRACE(c.overreach ? "past its bound" : "within it");
        test::TempDir assets, save;
        // Not in the written form (one line), so that a write shows.
        const std::string text = std::string(R"({"format": "shimmer/1", "nodes": [{"name": "Tool", "components": [)") +
                                 R"({"type": "TestOverreach", "overreach": )" + (c.overreach ? "true" : "false") +
                                 R"(, "count": 10}]}]})";
        assets.Write("scenes/Tools.json", text);
        AppOptions options;
        options.edit = true;
        options.scene = "Tools";
        options.assetsDir = assets.path();
        options.saveDir = save.path();
        EXPECT_EQ(RunEdit(options), c.exitCode);
        EXPECT_EQ(ReadText(assets.path() / "scenes/Tools.json") != text, c.rewritten);
    }
}

}  // namespace
}  // namespace shimmer
