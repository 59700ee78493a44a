// Animator: states playing transform clips, triggers taking transitions, and
// the checks of a loaded controller.
#include <gtest/gtest.h>

#include "platform/anim/animator.h"
#include "platform/core/scene_file.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Idle bobs up and down by 1 over a second (looping); Wave turns to 90 degrees
// in half a second and holds; Go takes Idle to Wave, Back takes any state to Idle.
constexpr const char* kPuppet = R"({"format": "shimmer/1", "nodes": [{"name": "Puppet", "components": [
  {"type": "Animator", "_DefaultState": "Idle",
   "_States": [
     {"_Name": "Wave", "_Loop": false, "_Curves": [
       {"_Property": "RotationY", "_Curve": [{"time": 0, "value": 0, "inTangent": 180, "outTangent": 180},
                                             {"time": 0.5, "value": 90, "inTangent": 180, "outTangent": 180}]}]},
     {"_Name": "Idle", "_Curves": [
       {"_Property": "PositionY", "_Curve": [{"time": 0, "value": 0, "inTangent": 1, "outTangent": 1},
                                             {"time": 1, "value": 1, "inTangent": 1, "outTangent": 1}]}]}],
   "_Parameters": [{"_Name": "Go", "_Kind": "Trigger"}, {"_Name": "Back", "_Kind": "Trigger"},
                   {"_Name": "Happy", "_Kind": "Bool", "_Default": 1}],
   "_Transitions": [{"_From": "Idle", "_To": "Wave", "_Trigger": "Go"},
                    {"_To": "Idle", "_Trigger": "Back"}]}]}]})";

// Loads the puppet scene afresh for each test, with a fixed frame of a quarter second. Frames(n)
// therefore moves the animation by exactly n * 0.25 seconds, and the positions and angles expected
// below are worked out from that step.
class AnimatorTest : public test::EngineTest {
protected:
    AnimatorTest() : test::EngineTest(0.25) {
        // The scene has to be on disk before LoadSceneNow looks for it in the new engine's assets
        // folder.
        assets_.Write("scenes/Puppet.json", kPuppet);
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        // The remade engine takes its step from this desc, so the value given to the base class is
        // repeated here.
        desc.fixedFrameTime = 0.25;
        Remake(desc);
        // ASSERT macros return from the function and cannot be used in a constructor, so the load
        // is only an EXPECT and the first test checks the pointer again.
        EXPECT_TRUE(engine().LoadSceneNow("Puppet"));
        puppet = engine().activeScene().Find("Puppet");
        animator = puppet->GetComponent<Animator>();
    }
    test::TempDir assets_;
    SceneNode* puppet = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorTest, PlaysStatesAndTakesTransitionsOnTriggers) {
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->currentStateName(), "Idle");
    EXPECT_TRUE(animator->GetBool("Happy")) << "parameters start at their default";
    // Two frames are 0.5 seconds, and Idle rises by 1 a second in a straight line, so y is 0.5.
    Frames(2);
    EXPECT_NEAR(puppet->localPosition().y, 0.5f, 1e-5f);
    // Five frames in all make 1.25 seconds, which wraps at the clip's length of 1 to 0.25.
    Frames(3);
    EXPECT_NEAR(puppet->localPosition().y, 0.25f, 1e-5f) << "a looping clip starts again after its last key";

    // Back is set first on purpose: the order of the SetTrigger calls must not matter, only the
    // order in which the controller lists its transitions.
    animator->SetTrigger("Back");
    animator->SetTrigger("Go");
    // The transition is taken and the new state advances within the same frame: 0.25 seconds at
    // 180 degrees a second gives 45.
    Frames(1);
    EXPECT_EQ(animator->currentStateName(), "Wave") << "transitions are tried in their listed order";
    EXPECT_FALSE(animator->IsTriggerSet("Go")) << "consumed by the transition taken";
    EXPECT_TRUE(animator->IsTriggerSet("Back")) << "one transition a frame; the other trigger waits";
    EXPECT_NEAR(puppet->localEulerAngles().y, 45, 1e-3f) << "the new state starts from its beginning";
    // The waiting Back is taken now, through the transition that has no _From.
    Frames(1);
    EXPECT_EQ(animator->currentStateName(), "Idle") << "an empty source leaves any state";
    EXPECT_FALSE(animator->IsTriggerSet("Back"));
    animator->SetTrigger("Go");
    // Four frames are a full second, twice the length of Wave, so the angle would have gone back
    // or run past 90 if the clip did not hold its last key.
    Frames(4);
    EXPECT_EQ(animator->currentStateName(), "Wave");
    EXPECT_NEAR(puppet->localEulerAngles().y, 90, 1e-3f) << "a clip that does not loop holds its end";

    animator->SetTrigger("Go");  // no transition leaves Wave on Go: it stays set
    Frames(2);
    EXPECT_EQ(animator->currentStateName(), "Wave");
    EXPECT_TRUE(animator->IsTriggerSet("Go"));
    // A trigger that no transition uses stays set for good, so it has to be cleared by hand.
    animator->ResetTrigger("Go");
    EXPECT_FALSE(animator->IsTriggerSet("Go"));
}

// A wrong name or a wrong kind of parameter gives a warning and changes nothing, so the state and
// the bool are checked again at the end.
TEST_F(AnimatorTest, UnknownNamesAreLoggedAndIgnored) {
    animator->SetTrigger("Jump");
    animator->SetFloat("Happy", 2);  // a bool, not a float
    animator->Play("Dance");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no parameter named \"Jump\""));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "\"Happy\" is a Bool, not a Float"));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no state named \"Dance\""));
    EXPECT_EQ(animator->currentStateName(), "Idle");
    EXPECT_TRUE(animator->GetBool("Happy"));
}

// Each case takes the working puppet scene and swaps one piece of its text for a bad one, so the
// load can fail only for that reason. Besides the ends of transitions, the trigger and the default
// state are checked too. Happy does exist, but as a Bool, and so does not count as a trigger.
TEST_F(AnimatorTest, RefusesTransitionsThatNameNothing) {
    struct Case {
        const char* from;
        const char* to;
        const char* replaced;
        const char* message;
    } cases[] = {
        {R"("_To": "Idle", "_Trigger": "Back")", R"("_To": "Sleep", "_Trigger": "Back")", "", "no state named \"Sleep\""},
        {R"("_From": "Idle", "_To": "Wave")", R"("_From": "Dream", "_To": "Wave")", "", "no state named \"Dream\""},
        {R"("_To": "Idle", "_Trigger": "Back")", R"("_To": "Idle", "_Trigger": "Happy")", "",
         "no trigger parameter named \"Happy\""},
        {R"("_DefaultState": "Idle")", R"("_DefaultState": "Nap")", "", "no state named \"Nap\""},
    };
    for (const Case& c : cases) {
        std::string text = kPuppet;
        const size_t at = text.find(c.from);
        // Guards the cases against edits to kPuppet: if the piece is no longer there, the test
        // stops here instead of calling replace with a position that does not exist.
        ASSERT_NE(at, std::string::npos) << c.from;
        // Only the first match is replaced, so a piece must be long enough to single out the
        // transition it is meant for.
        text.replace(at, std::string(c.from).size(), c.to);
        std::string error;
        EXPECT_FALSE(TextLoads(text, "scenes/Bad.json", engine().assets(), false, error)) << c.to;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace shimmer
