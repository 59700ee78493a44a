// Scrolling: a scroll view dragged by the finger, coasting and clipping its
// hits, and a recycled list showing rows through a few pooled copies with an
// eased, length-dependent animated scroll.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/core/time.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_scroll.h"
#include "platform/ui/ui_fixture.h"

namespace shimmer {
namespace {

using test::CanvasJson;
using test::RectJson;

// One listener entry for a scene's event list. When the event fires, the given word turns up in
// heard(), which is how these tests tell who was clicked or scrolled.
std::string Hit(const char* who) {
    return std::string(R"({"target": "@/Tally:TestTally", "method": "Hit", "args": [")") + who + "\"]}";
}

// A 200 x 200 viewport at the screen's centre (170..370 by 380..580) over a
// column of ten 50-unit rows, each a button; behind it, a full-screen button.
std::string ScrollScene() {
    // The rows ask for a height of 50 but no width and no place. The column lays them out, which
    // is why row 0 is later expected to be 200 wide.
    std::string rows;
    for (int i = 0; i < 10; ++i)
        rows += std::string(i ? ", " : "") + R"({"name": "R)" + std::to_string(i) + R"(", "components": [)" +
                RectJson({0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 50}) + R"(, {"type": "UiImage"}, {"type": "UiButton",
                "onClick": [)" + Hit(("row " + std::to_string(i)).c_str()) + "]}]}";
    // Back comes before View among the canvas's children, so the view lies on top and gets the
    // pointer first. Content hangs from the viewport's top edge with its pivot there, so when it
    // fits its height to the rows it grows downwards.
    return CanvasJson(R"({"name": "Back", "components": [)" + RectJson({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}) +
                      R"(, {"type": "UiImage"}, {"type": "UiButton", "onClick": [)" + Hit("back") + R"(]}]},
        {"name": "View", "components": [)" + RectJson({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 200}) +
                      R"(, {"type": "UiScroller", "content": "@/Canvas/View/Content:UiRect",
                 "onValueChanged": [)" + Hit("scrolled") + R"(]}],
         "children": [{"name": "Content", "components": [)" + RectJson({0, 1}, {1, 1}, {0.5f, 1}, {0, 0}) +
                      R"(, {"type": "UiColumn", "fitHeight": true}], "children": [)" + rows + "]}]}");
}

class UiScrolling : public test::UiTest {
protected:
    // Refreshes the interface before reading, so that the rectangle reflects the column's layout
    // and the latest scroll position without running a frame.
    ScreenRect Placed(const std::string& path) {
        UiSystem::Current()->Refresh();
        return Rect(path).screenRect();
    }
    int Scrolled() { return static_cast<int>(std::count(heard().begin(), heard().end(), "scrolled")); }
};

TEST_F(UiScrolling, TheNormalisedPositionRunsFromTheTopToTheBottomOfTheContent) {
    Load(ScrollScene());
    UiScroller& view = Get<UiScroller>("Canvas/View");
    // Ten rows of 50 make 500 units of content; less the 200 of the viewport, 300 are left to
    // scroll.
    EXPECT_EQ(view.ScrollRange(), 300.0f);
    EXPECT_EQ(Placed("Canvas/View/Content/R0"), (ScreenRect{170, 530, 200, 50})) << "at 1 the first row is at the top";
    view.SetNormalizedPosition(0);
    EXPECT_EQ(Placed("Canvas/View/Content/R9"), (ScreenRect{170, 380, 200, 50})) << "at 0 the last row is at the bottom";
    std::vector<Vector2> heardByCode;
    std::vector<Vector2>* record = &heardByCode;
    view.positionChanged.Subscribe(Event<Vector2>::Handler::From([record](Vector2 p) { record->push_back(p); }));
    // Out of range and clamped to 0, where the view already stands. The handler was subscribed
    // after the first change, yet one call with (0, 0) is expected, because the news goes out in
    // the next frame and not inside the setter.
    view.SetNormalizedPosition(-3);
    EXPECT_EQ(view.normalizedPosition, 0.0f);
    Frames(2);
    EXPECT_EQ(Scrolled(), 1) << "the change runs the list once, in the frame after it";
    EXPECT_EQ(heardByCode, (std::vector<Vector2>{{0, 0}}));
}

TEST_F(UiScrolling, ADragMovesTheContentWithTheFingerAndClicksNothing) {
    Load(ScrollScene());
    UiScroller& view = Get<UiScroller>("Canvas/View");
    // Without coasting the final position depends on the finger's path alone and can be checked
    // exactly.
    view.inertia = false;
    Down({270, 560});  // on row 0
    // Five steps of 20 pixels carry the finger from 560 to 660. Content pulled upwards shows later
    // rows, so the position falls from 1 to about 0.667.
    for (int y = 580; y <= 660; y += 20) Move({270, static_cast<float>(y)});
    EXPECT_TRUE(view.dragging());
    EXPECT_NEAR(view.normalizedPosition, 1.0f - 100.0f / 300.0f, 1e-5f) << "100 pixels up of 300 units of range";
    Up({270, 660});
    Frames(2);
    EXPECT_FALSE(view.dragging());
    EXPECT_NEAR(view.normalizedPosition, 1.0f - 100.0f / 300.0f, 1e-5f) << "without inertia it stops at once";
    EXPECT_EQ(std::count(heard().begin(), heard().end(), "row 0"), 0) << "a drag is no click";
    // A lower bound, because the number of reports depends on how many frames the drag takes.
    EXPECT_GE(Scrolled(), 1);

    // A small wobble is still a tap.
    heard().clear();
    // The finger shifts 3 across and 4 up, 5 pixels in all, which has to stay below the distance
    // that starts a drag.
    Down({270, 500});
    Move({273, 504});
    Up({273, 504});
    Frames(1);
    EXPECT_FALSE(heard().empty());
    EXPECT_EQ(heard().back(), "row 3") << "scrolled by 100, row 3 spans 480..530";
}

TEST_F(UiScrolling, ReleasedItCoastsToAStopEvenWhileTheGameIsPaused) {
    Load(ScrollScene());
    UiScroller& view = Get<UiScroller>("Canvas/View");
    // Scaled time stands still from here on, so a coast that ran on it would never move.
    Time::SetTimeScale(0);
    Down({270, 420});
    // A pull of 80 pixels leaves the position near 1 - 80 / 300 = 0.733, with about 220 units
    // still ahead for the coast.
    for (int y = 440; y <= 500; y += 20) Move({270, static_cast<float>(y)});
    Up({270, 500});
    const float released = view.normalizedPosition;
    Frames(10);
    const float coasting = view.normalizedPosition;
    EXPECT_LT(coasting, released) << "it goes on moving the same way, on real time";
    // Long enough for the slowing to finish. The speed must then be exactly 0, not just small, or
    // the position would go on creeping in the last five frames.
    Frames(600);
    EXPECT_EQ(view.velocity(), 0.0f);
    EXPECT_GE(view.normalizedPosition, 0.0f);
    const float rest = view.normalizedPosition;
    Frames(5);
    EXPECT_EQ(view.normalizedPosition, rest);
}

// Row 5 spans 280..330, so the tap at y = 310 is inside its rectangle but below the viewport's
// lower edge at 380. The view has to cut it off for hits, not just for drawing.
TEST_F(UiScrolling, RowsOutsideTheViewportCatchNothing) {
    Load(ScrollScene());
    // Row 5 lies below the viewport (its top at 330), where the back button is.
    Tap({270, 310});
    EXPECT_EQ(heard(), (std::vector<std::string>{"back"}));
}

// ---- recycled list ----

// Tells every index it is given to a shared record.
class IndexedRow : public Component, public UiListRow {
public:
    // The name by which the scene text asks for this component.
    static constexpr const char* kTypeName = "TestIndexedRow";
    // Static because the list makes the copies itself and the test has no hand on each one. It
    // outlives a test, so the fixture clears it.
    static inline std::vector<int> told;
    int index = -1;
    void OnRowIndex(int i) override {
        index = i;
        told.push_back(i);
    }
    template <class V>
    static void Fields(V&) {}
};

class UiLists : public UiScrolling {
protected:
    // The row type is registered before loading, since the scene names it. The template stands
    // outside the canvas and is inactive; what shows is the list's copies of it.
    UiLists() {
        RegisterComponent<IndexedRow>();
        IndexedRow::told.clear();
        Load(R"({"name": "RowTemplate", "active": false, "components": [)" +
             RectJson({0, 1}, {1, 1}, {0.5f, 1}, {0, 50}) + R"(, {"type": "TestIndexedRow"}]}, )" +
             CanvasJson(R"({"name": "List", "components": [)" +
                        RectJson({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {200, 200}) +
                        R"(, {"type": "UiRecycledList", "content": "@/Canvas/List/Content:UiRect",
                   "rowTemplate": "@/RowTemplate"}],
               "children": [{"name": "Content", "components": [{"type": "UiRect"}]}]})"));
    }
    UiRecycledList& list() { return Get<UiRecycledList>("Canvas/List"); }
    // The indices the live copies show, sorted.
    std::vector<int> Shown() {
        // Copies with a negative index are idle and left out. The rest are sorted because a reused
        // copy can sit anywhere in the pool.
        std::vector<int> out;
        for (const auto& r : list().rows())
            if (r.index >= 0) out.push_back(r.index);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(UiLists, OnlyTheRowsInViewExistAndEachIsToldItsIndex) {
    UiRecycledList& l = list();
    l.SetRowCount(0);
    EXPECT_EQ(l.rowCount(), 0) << "a count of 0 is ignored";
    // Four rows of 50 fill the 200-unit view exactly; the fifth copy is the spare that covers the
    // gap when the scroll stops between two rows.
    l.SetRowCount(100);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(IndexedRow::told, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(l.rows().size(), 5u);

    IndexedRow::told.clear();
    l.JumpTo(50);
    EXPECT_EQ(l.position(), 2500.0f) << "row 50 at the top: 50 rows of 50 units";
    EXPECT_EQ(Shown(), (std::vector<int>{50, 51, 52, 53, 54}));
    EXPECT_EQ(l.rows().size(), 5u) << "the copies are reused";
    // The order in which reused copies are told is left open; what counts is that each new index
    // is told once.
    std::vector<int> told = IndexedRow::told;
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<int>{50, 51, 52, 53, 54}));

    // Each copy sits at its row; the one at the top fills the viewport's top 50 units.
    UiSystem::Current()->Refresh();
    for (const auto& r : l.rows()) {
        if (r.index != 50) continue;
        EXPECT_EQ(RectOf(*r.node)->screenRect(), (ScreenRect{170, 530, 200, 50}));
    }

    // The last row may stand at the top with nothing below it, so the scroll goes further than
    // filling the view would need.
    l.JumpTo(1000);
    EXPECT_EQ(Shown(), (std::vector<int>{99})) << "clamped to the last row, which shows at the top";
    IndexedRow::told.clear();
    l.SetRowCount(3);
    l.JumpTo(0);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2})) << "a new count rebuilds: every row is told again";
    // Three in total over the new count and the jump, so no row is told twice.
    EXPECT_EQ(IndexedRow::told.size(), 3u);
}

TEST_F(UiLists, RowsShownAtOnceStayBoundedWhateverTheRowHeight) {
    // A row height near zero once copied the template for every row that fit the view
    // (millions, in minutes); a far jump over such rows was beyond an int.
    struct Case {
        float rowHeight;
        int count, jumpTo;
        size_t shown;
        int firstShown;
    };
    // At a height of 1e-4, two million rows would fit in 200 units, so the cap decides. Index
    // 2147483646 is the last row of the largest int count; adding even a few rows to it overflows
    // an int, so the end of the visible range has to be limited with care.
    const Case cases[] = {
        {1e-4f, 2000000000, 0, UiRecycledList::kMaxRowsInView, 0},
        {1e-30f, 2147483647, 2147483646, 1, 2147483646},
        {1e-30f, 2147483647, 1000, UiRecycledList::kMaxRowsInView, 1000},
        {50.0f, 2147483647, 2147483646, 1, 2147483646},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowHeight);
        // Set before the count, because giving the count is what rebuilds the rows with the new
        // height.
        list().rowHeight = c.rowHeight;
        list().SetRowCount(c.count);
        list().JumpTo(c.jumpTo);
        const std::vector<int> shown = Shown();
        // Stops here on a wrong size, since front() on an empty vector is undefined.
        ASSERT_EQ(shown.size(), c.shown);
        EXPECT_EQ(shown.front(), c.firstShown);
        // Idle copies count here too: the pool itself is bounded, not just what it shows.
        EXPECT_LE(list().rows().size(), static_cast<size_t>(UiRecycledList::kMaxRowsInView));
    }
}

TEST_F(UiLists, AnAnimatedScrollEasesOutOverItsLengthInThousandths) {
    struct Case {
        float distance, maxTime, seconds;
    };
    // The length without its sign is taken as thousandths of a second, held between 100 and the
    // cap: 99 units give 0.1 s, -550 give 0.55 s, and 5000 give 1 s or 2.5 s depending on the cap.
    const Case cases[] = {
        {0, 1000, 0.1f}, {99, 1000, 0.1f}, {100, 1000, 0.1f}, {550, 1000, 0.55f}, {-550, 1000, 0.55f},
        {5000, 1000, 1.0f}, {5000, 2500, 2.5f},
    };
    for (const Case& c : cases) {
        list().maxScrollTime = c.maxTime;
        EXPECT_FLOAT_EQ(list().ScrollDuration(c.distance), c.seconds) << c.distance << " units, cap " << c.maxTime;
    }

    list().maxScrollTime = 1000;
    list().SetRowCount(30);
    list().JumpTo(20);  // 1000 units down
    list().ScrollTo(0);
    EXPECT_TRUE(list().scrolling());
    RunFor(0.5);
    // 1000 * (1 - sin(pi / 4)) is about 293 units left, where a steady scroll would have 500. The
    // tolerance of 25 allows for the frame steps and still tells the two apart.
    const float expected = 1000.0f * (1.0f - std::sin(0.5f * std::numbers::pi_v<float> / 2));
    EXPECT_NEAR(list().position(), expected, 25.0f) << "ease-out sine, half-way in time";
    // 1.1 seconds in all, past the 1 second that 1000 units take, so the end must be reached
    // exactly.
    RunFor(0.6);
    EXPECT_FALSE(list().scrolling());
    EXPECT_EQ(list().position(), 0.0f);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace shimmer
