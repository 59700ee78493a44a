// How much of a label's text is laid out: a text of any length costs at most
// the shown part's work each frame, cut between whole characters, with one
// warning per label, and the text itself is kept.
#include <gtest/gtest.h>

#include <string>

#include "platform/render/text_system.h"
#include "platform/ui/ui_fixture.h"
#include "platform/ui/ui_graphic.h"

namespace shimmer {
namespace {

using test::CanvasJson;
using test::RectJson;

class UiLabelText : public test::UiTest {};

TEST_F(UiLabelText, OnlyTheShownPartOfALongTextIsLaidOut) {
    if (!TextSystem::Current() || !TextSystem::Current()->defaultFont()) GTEST_SKIP() << "no font";
    constexpr size_t kMax = UiLabel::kMaxShownTextBytes;
    const std::string e_acute = "\xC3\xA9";  // two bytes, one glyph
    struct Case {
        const char* what;
        std::string text;
        size_t glyphs;
        bool warned;
    };
    const Case cases[] = {
        {"a short text", std::string(10, 'a'), 10, false},
        {"exactly the limit", std::string(kMax, 'a'), kMax, false},
        {"a megabyte", std::string(1 << 20, 'a'), kMax, true},
        {"a two-byte character across the limit is left out whole", std::string(kMax - 1, 'a') + e_acute + "bbb",
         kMax - 1, true},
        {"a two-byte character ending at the limit is shown", std::string(kMax - 2, 'a') + e_acute + "bbb", kMax - 1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(CanvasJson(R"({"name": "Page", "components": [)" + RectJson({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}) +
                        R"(, {"type": "UiLabel", "wrap": false}]})"));
        UiLabel& label = Get<UiLabel>("Canvas/Page");
        label.text = c.text;
        const int warningsBefore = log.Count(LogLevel::Warning);
        // Laid out again and again (a new scale each time, as a resized window would).
        for (int i = 1; i <= 3; ++i) ASSERT_TRUE(label.Relayout(Rect("Canvas/Page"), static_cast<float>(i)));
        EXPECT_EQ(label.layout().glyphs.size(), c.glyphs);
        EXPECT_EQ(log.Count(LogLevel::Warning) - warningsBefore, c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_TRUE(log.Contains(LogLevel::Warning, "UiLabel on \"Canvas/Page\""));
        }
        EXPECT_EQ(label.text, c.text) << "the text itself is kept whole";
    }
}

}  // namespace
}  // namespace shimmer
