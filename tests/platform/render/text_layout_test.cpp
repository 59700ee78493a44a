// Text layout with the real default font: decoding, kerning, alignment, wrapping, and the atlas.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include <memory>
#include <string>

#include "platform/render/font.h"
#include "platform/render/glyph_atlas.h"
#include "platform/render/text_layout.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

// These tests lay short strings out in the default font and check the measured block, the line
// count and the glyph quads rather than exact pixels. Text goes through Lay into LayoutText, which
// draws on the font and fills the fixture's atlas as it places glyphs. The resulting quads carry
// texture coordinates into that atlas, so a layout is usable only until the atlas is cleared.
// GoogleTest builds a new fixture for each test, so glyph counts start from an empty atlas.
// Decoding and font loading are tested without the fixture.
class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure here keeps the test body from running, so the tests can dereference the
        // font unchecked.
        font = Font::Load(DefaultFontPath(), error);
        ASSERT_TRUE(font) << error;
    }
    // Calls within one test share the atlas, so a later layout can reuse glyphs that an earlier
    // one put there.
    TextLayout Lay(const std::string& text, TextStyle style, Vector2 box, float ppu = 1) {
        TextLayout out;
        LayoutText(text, style, box, ppu, *font, atlas, out);
        return out;
    }
    std::unique_ptr<Font> font;
    GlyphAtlas atlas{512};
};

TEST(TextDecoding, Utf8CodePointsAndBadBytesAsReplacement) {
    struct Case {
        std::string bytes;
        std::u32string want;
    };
    // The number of replacements matters as much as their presence: the two bytes C0 AF give a
    // single U+FFFD, while E2 82 z gives one and still keeps the z. The letter after an escape
    // must not be a hex digit, or the compiler would read it as part of the escape.
    const Case cases[] = {
        {"Ab", U"Ab"},
        {"\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},               // two-byte
        {"\xE2\x82\xAC", U"\u20AC"},                            // three-byte
        {"\xF0\x9F\x98\x80", U"\U0001F600"},                    // four-byte
        {"\x80z", U"\uFFFDz"},                                  // a stray continuation byte
        {"\xC3", U"\uFFFD"},                                    // cut short at the end
        {"\xE2\x82z", U"\uFFFDz"},                              // cut short before a plain byte
        {"\xC0\xAF", U"\uFFFD"},                                // overlong '/'
        {"\xED\xA0\x80", U"\uFFFD"},                            // a surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD"},                        // past U+10FFFF
    };
    for (const Case& c : cases) {
        std::string_view rest = c.bytes;
        std::u32string got;
        while (!rest.empty()) got += NextCodePoint(rest);
        EXPECT_EQ(got, c.want) << "bytes of case " << &c - cases;
    }
}

TEST_F(TextLayoutTest, KerningPullsPairsTogether) {
    ASSERT_TRUE(font->hasKerning());
    TextStyle s;
    s.size = 64;
    s.wrap = false;
    // With wrapping off, the zero box width does not limit the line.
    const TextLayout av = Lay("AV", s, {0, 100});
    const TextLayout a = Lay("A", s, {0, 100});
    const TextLayout v = Lay("V", s, {0, 100});
    const float apart = (a.max.x - a.min.x) + (v.max.x - v.min.x);
    // Widths are compared as max minus min, so placement drops out, and the pair must be more than
    // 2 units narrower than its letters apart.
    EXPECT_LT(av.max.x - av.min.x, apart - 2.0f);
}

TEST_F(TextLayoutTest, AlignmentPlacesTheBlockInTheBox) {
    const Vector2 box(400, 200);
    struct Case {
        HorizontalAlign h;
        VerticalAlign v;
    };
    const Case cases[] = {
        {HorizontalAlign::Left, VerticalAlign::Top},      {HorizontalAlign::Center, VerticalAlign::Middle},
        {HorizontalAlign::Right, VerticalAlign::Bottom},  {HorizontalAlign::Center, VerticalAlign::Top},
        {HorizontalAlign::Right, VerticalAlign::Middle},  {HorizontalAlign::Left, VerticalAlign::Bottom},
    };
    for (const Case& c : cases) {
        TextStyle s;
        s.size = 40;
        s.horizontal = c.h;
        s.vertical = c.v;
        const TextLayout t = Lay("Level 12", s, box);
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        ASSERT_EQ(t.lineCount, 1);
        ASSERT_FALSE(t.glyphs.empty());
        const float w = t.max.x - t.min.x, h = t.max.y - t.min.y;
        EXPECT_GT(w, 100);
        // For example, a block 150 wide in the 400 box starts at 0, 125 or 250.
        const float wantX = c.h == HorizontalAlign::Left ? 0 : c.h == HorizontalAlign::Center ? (box.x - w) / 2 : box.x - w;
        // The y axis points up, so Bottom is 0 and Top is the largest offset: a block 50 high in
        // the 200 box starts at 0, 75 or 150.
        const float wantY = c.v == VerticalAlign::Bottom ? 0 : c.v == VerticalAlign::Middle ? (box.y - h) / 2 : box.y - h;
        EXPECT_NEAR(t.min.x, wantX, 0.01f);
        EXPECT_NEAR(t.min.y, wantY, 0.01f);
        // The inked glyphs lie inside the block.
        for (const GlyphQuad& g : t.glyphs) {
            // Ink may overhang the measured width a little, hence the slack.
            EXPECT_GE(g.min.x, t.min.x - 4);
            EXPECT_LE(g.max.x, t.max.x + 4);
            EXPECT_GE(g.min.y, t.min.y - 1);
            EXPECT_LE(g.max.y, t.max.y + 1);
        }
    }
}

TEST_F(TextLayoutTest, WrapsAtSpacesAndBreaksWordsWiderThanTheBox) {
    TextStyle s;
    s.size = 20;
    // Wrapping is not set here, so this relies on TextStyle having it on by default.
    const TextLayout words = Lay("glitter on every part of the heart", s, {120, 300});
    EXPECT_GE(words.lineCount, 3);
    EXPECT_LE(words.max.x - words.min.x, 120.01f);
    // A line break in the text is kept; without wrapping the long line stays whole.
    s.wrap = false;
    EXPECT_EQ(Lay("one\ntwo", s, {120, 300}).lineCount, 2);
    EXPECT_EQ(Lay("glitter on every part of the heart", s, {120, 300}).lineCount, 1);
    s.wrap = true;
    // There is no space to wrap at, so the break has to fall inside the word.
    const TextLayout word = Lay("SHIMMERSHIMMERSHIMMER", s, {60, 300});
    EXPECT_GE(word.lineCount, 3);
    EXPECT_LE(word.max.x - word.min.x, 60.01f);
    // Lines are a line height apart, so more lines make a taller block.
    EXPECT_GT(word.max.y - word.min.y, 2.5f * s.size);
}

TEST_F(TextLayoutTest, PixelsPerUnitRendersCrispButKeepsUnits) {
    TextStyle s;
    s.size = 30;
    s.wrap = false;
    const TextLayout one = Lay("Hello", s, {0, 50}, 1);
    const TextLayout two = Lay("Hello", s, {0, 50}, 2);
    EXPECT_NEAR(two.max.x - two.min.x, one.max.x - one.min.x, 1.0f);
    // Twice the pixels: the glyphs come from bigger bitmaps in the atlas.
    const GlyphQuad& a = one.glyphs[0];
    const GlyphQuad& b = two.glyphs[0];
    // Both layouts use the same atlas, so the ratio of texture heights equals the ratio of bitmap
    // heights: 60 pixels against 30 gives about 2.
    EXPECT_NEAR((b.uvMax.y - b.uvMin.y) / (a.uvMax.y - a.uvMin.y), 2.0f, 0.25f);
}

TEST_F(TextLayoutTest, AtlasKeepsGlyphsAndAClearMakesLayoutsStale) {
    TextStyle s;
    s.size = 24;
    const TextLayout first = Lay("0123456789", s, {500, 50});
    const int held = atlas.glyphCount();
    EXPECT_EQ(held, 10);
    // Only the effect on the atlas matters: the same ten digits at the same size must add nothing.
    Lay("9876543210", s, {500, 50});
    EXPECT_EQ(atlas.glyphCount(), held);  // nothing rendered twice
    EXPECT_FALSE(first.Stale(atlas));
    atlas.Clear();
    EXPECT_TRUE(first.Stale(atlas));

    // A small atlas that fills up mid-text clears and lays the text out again, whole.
    GlyphAtlas tiny(128);
    TextLayout big;
    s.size = 28;
    LayoutText("abcdefghijklmnopqrst", s, {1000, 100}, 1, *font, tiny, big);
    // This fixes the starting epoch, so that 2 below means exactly one clear during the second
    // layout.
    ASSERT_EQ(tiny.epoch(), 1u);
    LayoutText("ABCDEFGH", s, {1000, 100}, 1, *font, tiny, big);
    EXPECT_FALSE(big.Stale(tiny));
    EXPECT_EQ(tiny.epoch(), 2u);
    EXPECT_EQ(tiny.glyphCount(), 8);
    // The layout object is reused, so 8 also shows that the quads of the first text were replaced,
    // not added to.
    EXPECT_EQ(big.glyphs.size(), 8u);
    for (const GlyphQuad& g : big.glyphs) {
        EXPECT_GE(g.uvMin.x, 0);
        EXPECT_LE(g.uvMax.y, 1);
    }
}

TEST(Font, ABadFileGivesOneClearError) {
    test::TempDir dir;
    dir.Write("empty.ttf", "");
    dir.Write("text.ttf", "not a font at all");
    dir.Write("huge.ttf", "");
    // One byte over the 32 MB limit, the smallest size that must be refused.
    std::filesystem::resize_file(dir.path() / "huge.ttf", (32u << 20) + 1);
    std::filesystem::create_directory(dir.path() / "folder.ttf");
    // Opening a fifo for reading normally blocks until a writer appears, so a loader that did so
    // would hang the test here.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.ttf").c_str(), 0600), 0);
    struct Case {
        std::filesystem::path file;
        const char* expected;
    } const cases[] = {
        {"/nonexistent/font.ttf", "not a readable file (No such file or directory"},
        {"/dev/null", "not a readable file (not a regular file"},
        {dir.path() / "fifo.ttf", "not a readable file (not a regular file"},
        {dir.path() / "folder.ttf", "not a readable file (a folder, not a file"},
        {dir.path() / "empty.ttf", "an empty file"},
        {dir.path() / "huge.ttf", "larger than a font may be (32 MB)"},
        {dir.path() / "text.ttf", "not a font file FreeType can read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        std::string error;
        EXPECT_FALSE(Font::Load(c.file, error));
        // The expected texts are matched as substrings, which is why some leave a parenthesis
        // open: what follows is not compared.
        EXPECT_NE(error.find("font " + c.file.string() + ": " + c.expected), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace shimmer
