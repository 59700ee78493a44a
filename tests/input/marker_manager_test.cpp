// The pose trail: recording during play only, the bulk trim at 301, clearing.
#include <gtest/gtest.h>

#include "flow/game_controller.h"
#include "input/marker_manager.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

class MarkerTrail : public test::EngineTest {
protected:
    // Frames last 0.02 s and each records one pose during play, so the tests can count frames as
    // trail entries.
    MarkerTrail() : EngineTest(0.02) {
        controller = engine().CreateNode("game")->AddComponent<GameController>();
        mover = engine().CreateNode("mover");
        trail = mover->AddComponent<MarkerManager>();
        Frames(1);  // started; the first fixed step comes next frame
    }
    GameController* controller;
    SceneNode* mover;
    MarkerManager* trail;
};

TEST_F(MarkerTrail, TrimsToTheNewest250WhenThe301stArrives) {
    for (int i = 0; i < 300; ++i) {
        mover->SetPosition({static_cast<float>(i), 0, 0});
        Frames(1);
    }
    ASSERT_EQ(trail->markerList.size(), 300u);
    EXPECT_EQ(trail->markerList.front().position.x, 0);
    // Poses 0 to 299 are in place; this one makes 301, and the trim drops x = 0 to 50 in one go,
    // which leaves 51 to 300.
    mover->SetPosition({300, 0, 0});
    Frames(1);
    ASSERT_EQ(trail->markerList.size(), 250u);
    EXPECT_EQ(trail->markerList.front().position.x, 51) << "the 51 oldest went";
    EXPECT_EQ(trail->markerList.back().position.x, 300) << "the newest is last";
}

TEST_F(MarkerTrail, RecordsOnlyDuringGameplayWhateverDontRecordSays) {
    trail->dontRecord = true;
    Frames(3);
    EXPECT_EQ(trail->markerList.size(), 3u);
    // The state alone stops the recording: ten more frames leave the 3 poses as they were.
    controller->_State = GameState::Completed;
    Frames(10);
    EXPECT_EQ(trail->markerList.size(), 3u);
}

TEST_F(MarkerTrail, ClearingOperations) {
    controller->_State = GameState::Failed;
    mover->SetPosition({1, 2, 3});
    // Clearing leaves one entry, the current pose, rather than none. The four direct updates below
    // add to it even in the Failed state, giving 5.
    trail->ClearMarkerList();
    ASSERT_EQ(trail->markerList.size(), 1u);
    EXPECT_EQ(trail->markerList[0].position, Vector3(1, 2, 3));
    for (int i = 0; i < 4; ++i) trail->UpdateMarkerList();
    struct Case {
        int count;
        size_t left;
    };
    // The cases share one trail, so their order matters: 5 - 0 = 5, then 5 - 2 = 3, then 3 - 3 =
    // 0.
    for (Case c : {Case{0, 5}, Case{2, 3}, Case{3, 0}}) {
        trail->ClearFrontItems(c.count);
        EXPECT_EQ(trail->markerList.size(), c.left) << "count " << c.count;
    }
    trail->UpdateMarkerList();
    trail->ClearFrontItems(7);
    EXPECT_TRUE(trail->markerList.empty()) << "more than there are empties the trail";
}

}  // namespace
}  // namespace shimmer
