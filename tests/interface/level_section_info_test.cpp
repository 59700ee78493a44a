// Requirement counters: powers of two with a suffix per ten powers.
#include <gtest/gtest.h>

#include "interface/level_section_info.h"
#include "platform/ui/ui_fixture.h"

namespace shimmer {
namespace {

// These tests check how a power of two is shortened to a number with a suffix, and what a counter
// in a scene remembers of it. The first goes through a table with the static CountText, with no
// scene needed; the second calls UpdateCount on a loaded component and reads its label and fields.
TEST(LevelSectionInfo, TextsForPowers) {
    struct Case {
        int power;
        const char* text;
    };
    // The tens of the power choose the suffix and the units give the number: 35 is 2^5 = 32 with
    // the third suffix, B. From 120 on the suffix stays at the last one, so 1009 gives 2^9 = 512T.
    // A negative power gives 0, even at -200 where the units are 0.
    const Case cases[] = {
        {0, "1"},      {1, "2"},      {9, "512"},    {10, "1K"},    {13, "8K"},    {19, "512K"},  {20, "1M"},
        {35, "32B"},   {45, "32T"},   {50, "1Qd"},   {66, "64Qt"},  {77, "128Sx"}, {88, "256Sp"}, {99, "512O"},
        {100, "1N"},   {110, "1D"},   {119, "512D"}, {120, "1T"},   {125, "32T"},  {1009, "512T"},
        {-1, "0"},     {-2, "0"},     {-200, "0"},   {2147483647, "128T"},
    };
    for (const Case& c : cases) EXPECT_EQ(LevelSectionInfo::CountText(c.power), c.text) << c.power;
}

class LevelSectionInfoTest : public test::UiTest {};

TEST_F(LevelSectionInfoTest, TheCountKeepsTheLastSuffixedNumber) {
    Load(R"({"name": "Req", "components": [{"type": "LevelSectionInfo", "_RequiredText": "@/Req/Text:UiLabel"}],
             "children": [{"name": "Text", "components": [{"type": "UiLabel", "text": "authored"}]}]})");
    Frames(1);
    auto& info = Get<LevelSectionInfo>("Req");
    auto& text = Get<UiLabel>("Req/Text");
    EXPECT_EQ(text.text, "authored") << "nothing is shown before the first count";
    info.UpdateCount(13);
    EXPECT_EQ(text.text, "8K");
    EXPECT_EQ(info._RequireCount, 8);
    EXPECT_EQ(info._RequiredPower, 13);
    // Power 2 gives 4 with no suffix. The label and the stored power follow it, while the count
    // stays at the 8 from 8K.
    info.UpdateCount(2);
    EXPECT_EQ(text.text, "4");
    EXPECT_EQ(info._RequireCount, 8) << "a plain number leaves the count";
    EXPECT_EQ(info._RequiredPower, 2);
}

}  // namespace
}  // namespace shimmer
