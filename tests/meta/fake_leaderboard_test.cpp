// The simulated leaderboard: the rank's climb in the store with its two
// different clamps, the panel popping open, the list's run from the last row
// back to the first, and the rows' names and ranks.
#include "meta/fake_leaderboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "flow/data_strings.h"
#include "meta/random_name.h"
#include "platform/services/prefs.h"
#include "platform/ui/ui_fixture.h"
#include "platform/ui/ui_graphic.h"

namespace shimmer {
namespace {

using test::CanvasJson;
using test::RectJson;

// These tests drive a leaderboard built from a panel, a recycled list and a name generator on one
// canvas. A fill takes the stored rank, draws a gain, stores the better rank and opens the panel
// on a list whose length comes from the gain. The tests predict that gain by copying the random
// stream, then compare store, label, list and rows with it. The remaining ones prepare the rows
// early, give a fixed gain instead of a drawn one, and try ranks at the limits of an int.
class FakeLeaderboardTest : public test::UiTest {
protected:
    FakeLeaderboardTest() {
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        desc.seed = 4242u;
        // The seed and asset folder reach the tests through a newly made engine, so this comes
        // before the scene is loaded. The fixed seed makes the drawn gains the same on each run.
        Remake(desc);
        assets_.Write("names.json", R"({"boys": ["Tom", "Sam"], "girls": ["Ann", "Eve"], "last": ["Lee"]})");
        // A 500 x 700 list of 100-unit rows: seven in view.
        Load(CanvasJson(R"({"name": "Board", "components": [{"type": "UiRect"}, {"type": "FakeLeaderboard",
              "_Leaderboard": "@/Canvas/Board/Panel", "scrollView": "@/Canvas/Board/Panel/List:UiRecycledList",
              "_RankupDecrease": {"min": 20, "max": 40}, "_Rank": "@/Canvas/Board/Panel/Rank:UiLabel",
              "_Names": "@/Canvas/Board:NameGenerator"},
              {"type": "RandomName"}, {"type": "NameGenerator", "nameGen": "@/Canvas/Board:RandomName"}],
            "children": [
              {"name": "Row", "active": false, "components": [)" + RectJson({0, 1}, {1, 1}, {0.5f, 1}, {0, 100}) +
                        R"(, {"type": "DynamicScrollViewItem", "title": "@/Canvas/Board/Row/Title:UiLabel",
                  "rank": "@/Canvas/Board/Row/Rank:UiLabel", "ownMark": "@/Canvas/Board/Row/Mark"}],
                "children": [
                  {"name": "Title", "components": [{"type": "UiRect"}, {"type": "UiLabel", "text": "Someone"}]},
                  {"name": "Rank", "components": [{"type": "UiRect"}, {"type": "UiLabel", "text": "#"}]},
                  {"name": "Mark", "active": false}]},
              {"name": "Panel", "active": false, "scale": [0, 0, 0], "components": [{"type": "UiRect"}],
               "children": [
                {"name": "Rank", "components": [{"type": "UiRect"}, {"type": "UiLabel", "text": "?"}]},
                {"name": "List", "components": [)" +
                        RectJson({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {500, 700}) +
                        R"(, {"type": "UiRecycledList", "content": "@/Canvas/Board/Panel/List/Content:UiRect",
                   "rowTemplate": "@/Canvas/Board/Row"}],
                 "children": [{"name": "Content", "components": [{"type": "UiRect"}]}]}]}]})"));
        // A line logged while loading fails the test. A mistyped node path in the JSON above that
        // gets reported is then seen here, not as a puzzling failure later.
        for (const auto& line : log.lines()) ADD_FAILURE() << line.text;
    }
    FakeLeaderboard& board() { return Get<FakeLeaderboard>("Canvas/Board"); }
    UiRecycledList& list() { return Get<UiRecycledList>("Canvas/Board/Panel/List"); }
    std::string label() { return Get<UiLabel>("Canvas/Board/Panel/Rank").text; }
    int stored() { return Prefs::GetInt(DataStrings::_Rank, -1); }
    // The next integer draw of the shared generator, without taking it.
    int NextDraw(int a, int b) {
        // Drawing from a copy leaves the shared stream where it was, so the board's next draw
        // gives this same number. That holds only if the range matches and nothing else draws in
        // between.
        RandomStream copy = Random::Stream();
        return copy.Range(a, b);
    }
};

TEST_F(FakeLeaderboardTest, FillingClimbsByADrawnGainAndStopsAtOne) {
    struct Case {
        const char* what;
        int stored;  // -1: no stored rank
        int lo, hi;  // the range of the gain
    } cases[] = {
        {"first fill from the starting rank", -1, 20, 40},
        {"100 still takes the designer's range", 100, 20, 40},
        {"99 takes 1 to 5", 99, 1, 6},
        {"3 stops at 1 but keeps the gain for the rows", 3, 1, 6},
        {"1 stays 1", 1, 1, 6},
        {"a gain past rank 1 from the range", 25, 1, 6},
        {"25 from the top range", 120, 20, 40},
    };
    // The stored rank chooses the range: from 100 up the gain is 20 to 39, below 100 it is 1 to 5,
    // as the upper bound is not included. The two results are limited differently. From rank 3 a
    // gain of 5 stops the rank at 1, yet the list still gets 5 + 6 = 11 rows.
    for (const Case& c : cases) {
        // The rank is put back before each repeat, so the five rounds differ only in the gain
        // drawn.
        for (int repeat = 0; repeat < 5; ++repeat) {
            SCOPED_TRACE(c.what);
            if (c.stored < 0) Prefs::DeleteKey(DataStrings::_Rank);
            else Prefs::SetInt(DataStrings::_Rank, c.stored);
            const int from = c.stored < 0 ? 1000 : c.stored;
            // The gain has to be read before the fill, which uses up the draw.
            const int gain = NextDraw(c.lo, c.hi);
            ASSERT_GE(gain, c.lo);
            ASSERT_LT(gain, c.hi);
            board().FillScrollView();
            const int want = std::max(from - gain, 1);
            EXPECT_EQ(stored(), want);
            EXPECT_EQ(label(), "# " + std::to_string(want));
            EXPECT_EQ(board().totalEntries, gain + 6);
            EXPECT_EQ(list().rowCount(), gain + 6);
            EXPECT_EQ(board().currentRank, want == 1 ? 1000 : want) << "at 1 the memory goes back to the start";
        }
    }
}

TEST_F(FakeLeaderboardTest, TheFirstFillFromAnEmptyStoreMatchesTheWorkedExample) {
    // From 1000 with a gain of 25 the board reads 975.
    for (uint32_t seed = 0; seed < 400; ++seed) {
        // Looks for a seed whose first draw in this range is 25. Since NextDraw takes nothing from
        // the stream, the fill below receives that same 25. If no seed fits, the assertion after
        // the loop stops the test.
        Random::InitState(seed);
        if (NextDraw(20, 40) == 25) break;
    }
    ASSERT_EQ(NextDraw(20, 40), 25);
    board().FillScrollView();
    EXPECT_EQ(stored(), 975);
    EXPECT_EQ(label(), "# 975");
    // The starting rank lies six below the rank reached: 975 - 6 = 969.
    EXPECT_EQ(board().GetStartingRank(), 969);
}

TEST_F(FakeLeaderboardTest, ThePanelPopsOpenAndTheListRunsFromItsLastRowToTheFirst) {
    Prefs::SetInt(DataStrings::_Rank, 500);
    board().FillScrollView();
    SceneNode& panel = Node("Canvas/Board/Panel");
    EXPECT_TRUE(panel.activeSelf());
    const int rows = board().totalEntries;
    // Rows are 100 units high, so the last of them begins at (rows - 1) × 100. With a gain of 20
    // there are 26 rows and the list starts at 2500.
    EXPECT_FLOAT_EQ(list().position(), static_cast<float>(rows - 1) * 100.0f) << "the jump is at once";
    EXPECT_TRUE(list().scrolling());
    // A quarter of a second in, the panel must be part of the way from scale 0 to 1. The three
    // seconds after that are enough for both the pop and the list's run to finish.
    RunFor(0.25);
    EXPECT_GT(panel.localScale().x, 0.0f);
    EXPECT_LT(panel.localScale().x, 1.0f);
    RunFor(3.0);
    EXPECT_EQ(panel.localScale(), Vector3(1.0f));
    EXPECT_FALSE(list().scrolling());
    EXPECT_EQ(list().position(), 0.0f);
    int shown = 0;
    // A row copy not in use has index -1, so the sum counts just the copies that show an entry.
    for (const auto& row : list().rows()) shown += row.index >= 0;
    EXPECT_GE(shown, 7) << "seven rows in view, and the one cut at the bottom edge";
    EXPECT_LE(list().rows().size(), 9u) << "no more row copies than fit the view and two";
}

TEST_F(FakeLeaderboardTest, RowsShowThePlayerAtTheTopThenThePlayersPassed) {
    Prefs::SetInt(DataStrings::_Rank, 500);
    board().FillScrollView();
    RunFor(3.0);
    const int reached = stored();
    for (const auto& row : list().rows()) {
        if (row.index < 0) continue;
        const std::string title = row.node->Find("Title")->GetComponent<UiLabel>()->text;
        const std::string rank = row.node->Find("Rank")->GetComponent<UiLabel>()->text;
        // Row 0 holds the rank reached and each row below it is one place worse. If the player
        // reached 470, row 2 reads # 472.
        EXPECT_EQ(rank, "# " + std::to_string(reached + row.index));
        EXPECT_EQ(row.node->Find("Mark")->activeSelf(), row.index == 0);
        if (row.index == 0) {
            EXPECT_EQ(title, "YOU");
        } else {
            // The first names in the test's file have three letters. A longer form with a space,
            // one more character and a dot therefore has six characters, the dot at index 5, and a
            // space left at the end would break the length.
            EXPECT_TRUE(title == "Tom" || title == "Sam" || title == "Ann" || title == "Eve" ||
                        (title.size() == 6 && title[5] == '.'))
                << "a name without its trailing space: \"" << title << "\"";
        }
    }
}

// Made ready while the panel is hidden, the board opens on the rows it made then:
// as many as the view can ever show, none copied later, each told its row.
TEST_F(FakeLeaderboardTest, PreparedWhileHiddenTheBoardCopiesNoRowWhenItOpens) {
    board().WarmUp();
    board().WarmUp();  // a second time adds nothing
    EXPECT_FALSE(Get<RandomName>("Canvas/Board").Male.empty()) << "the names are read before the panel wakes";
    ASSERT_EQ(list().rows().size(), 9u) << "a 700-unit view meets at most nine 100-unit rows";
    // The node addresses are kept in order so that the list can be compared after opening. Equal
    // sequences prove that no copy was added, replaced or moved.
    std::vector<const SceneNode*> made;
    for (const auto& row : list().rows()) {
        EXPECT_EQ(row.index, -1);
        EXPECT_FALSE(row.node->activeSelf());
        made.push_back(row.node.Get());
    }
    Prefs::SetInt(DataStrings::_Rank, 500);
    board().FillScrollView();
    RunFor(3.0);
    std::vector<const SceneNode*> used;
    int shown = 0;
    for (const auto& row : list().rows()) {
        used.push_back(row.node.Get());
        if (row.index < 0) continue;
        ++shown;
        // Someone is the template's own text, so a visible row still showing it was never told
        // which entry it stands for.
        EXPECT_NE(row.node->Find("Title")->GetComponent<UiLabel>()->text, "Someone") << "row " << row.index;
    }
    EXPECT_EQ(used, made);
    EXPECT_GE(shown, 7);
}

TEST_F(FakeLeaderboardTest, GivingExtraRankCutsTheGainToWhatIsLeftAndCountsDown) {
    struct Case {
        // The gain is cut to the places left above rank 1. From 300 a gift of 500 becomes 299,
        // which gives rank 1 and 305 rows. From rank 1 nothing is left, so the gain is 0 and the
        // list holds just the six extra rows.
        int from, extra, want, rows;
    } cases[] = {
        {300, 500, 1, 299 + 6},
        {300, 299, 1, 299 + 6},
        {300, 50, 250, 50 + 6},
        {1, 500, 1, 0 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " - " + std::to_string(c.extra));
        Prefs::SetInt(DataStrings::_Rank, c.from);
        board().GiveExtraRank(c.extra);
        EXPECT_EQ(stored(), c.want);
        EXPECT_EQ(board().totalEntries, c.rows);
        EXPECT_EQ(list().rowCount(), c.rows);
        EXPECT_EQ(board().currentRank, c.want == 1 ? 1000 : c.want);
        RunFor(0.5);
        // Halfway through the one-second count the label must lie strictly between the old and the
        // new rank. Short distances are left out because whole numbers could already have reached
        // an end. Cutting two characters removes the # and its space.
        if (c.from - c.want > 10) {
            const int mid = std::stoi(label().substr(2));
            EXPECT_LT(mid, c.from) << label();
            EXPECT_GT(mid, c.want) << label();
        }
        RunFor(0.6);
        EXPECT_EQ(label(), "# " + std::to_string(c.want)) << "the count ends on the rank after a second";
    }
}

TEST_F(FakeLeaderboardTest, StoredRanksAtTheEdgesOfAnIntNeitherWrapNorCrash) {
    // Subtracting any gain from the lowest int would wrap round to a large rank. The result has to
    // be 1 instead.
    Prefs::SetInt(DataStrings::_Rank, std::numeric_limits<int>::min());
    board().FillScrollView();
    EXPECT_EQ(stored(), 1);
    const int rows = list().rowCount();
    Prefs::SetInt(DataStrings::_Rank, std::numeric_limits<int>::max());
    // A negative gift would push the highest rank past the top of an int, so the rank stays where
    // it was. The entry count still follows the gift and turns negative, and the list keeps the
    // row count from the fill before.
    board().GiveExtraRank(std::numeric_limits<int>::min());
    EXPECT_EQ(stored(), std::numeric_limits<int>::max());
    EXPECT_EQ(board().totalEntries, std::numeric_limits<int>::min() + 6);
    EXPECT_EQ(list().rowCount(), rows) << "a count of 0 or less is ignored by the list";
}

}  // namespace
}  // namespace shimmer
