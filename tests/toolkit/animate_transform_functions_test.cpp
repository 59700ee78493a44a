// AnimateTransformFunctions: the animation record, the frame steps, World
// values through temporary nodes, the guarded step and the one-shot operations.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/registry.h"
#include "platform/core/serialize.h"
#include "support/engine_fixture.h"
#include "support/vector_checks.h"
#include "toolkit/animate_transform_functions.h"

namespace shimmer {
namespace {

using TT = TransformTypes;

using test::AngleBetween;
using test::ExpectNear;
// The animation record is stepped exactly: its checks are tighter than the shared default.
constexpr float kTight = 1e-4f;

// Frames of a quarter second: an animation of 1 s moves by exactly a quarter each frame.
class AnimateTransformTest : public test::EngineTest {
protected:
    AnimateTransformTest() : test::EngineTest(0.25) {
        anim = engine().CreateNode("Anim")->AddComponent<AnimateTransformFunctions>();
        // The first two numbers of a key are its time and its value. With quarter-second steps a 1
        // s animation reads Overshoot exactly on its keys at 0.5, 0.75 and 1.
        anim->animEasingCurves = {
            {"Linear", AnimationCurve::Linear(0, 0, 1, 1)},
            // Above 1 at the middle, below 0 at three quarters, 1 at the end.
            {"Overshoot", AnimationCurve({{0, 0, 0, 0}, {0.5f, 1.5f, 0, 0}, {0.75f, -0.5f, 0, 0}, {1, 1, 0, 0}})},
            {"Linear", AnimationCurve::Constant(0.9f)},  // a second of the same name is never chosen
        };
        box = engine().CreateNode("Box");
        Frames(1);  // a frame time to step with
    }
    // The number of animations that still have a record. A finished or stopped animation loses its
    // record, while one whose step failed keeps it, so this count tells the ways of ending apart.
    size_t Records() const { return anim->animatingTransformCoroutines.size(); }

    AnimateTransformFunctions* anim = nullptr;
    SceneNode* box = nullptr;
};

TEST_F(AnimateTransformTest, PositionStepsEachFrameAndEndsTheFrameAfterArriving) {
    // 8 units in 1 s is 2 for each step. The call itself makes the first step, so only three more
    // frames are needed to arrive: 2, then 4, 6 and 8.
    anim->AnimateTransform(box, {0, 0, 0}, {8, 0, 0}, 1, TT::Position, AnimAxis::Local, "Linear");
    EXPECT_FLOAT_EQ(box->localPosition().x, 2) << "the first step runs inside the call";
    const float expected[] = {4, 6, 8};
    for (float x : expected) {
        Frames(1);
        EXPECT_FLOAT_EQ(box->localPosition().x, x);
        EXPECT_EQ(Records(), 1u);
    }
    // The frame that reaches 8 still has the record, as the loop above checks; it takes one more
    // frame to remove it.
    Frames(1);
    EXPECT_EQ(Records(), 0u) << "the animation removes its record in the frame after the destination";
    EXPECT_FLOAT_EQ(box->localPosition().x, 8);

    // Time stands still while the time scale is 0.
    anim->AnimateTransform(box, {0, 0, 0}, {8, 0, 0}, 1, TT::Position, AnimAxis::Local, "Linear");
    // The 2 expected below comes from the step inside the call, made before the scale became 0;
    // the three frames add nothing to it.
    engine().SetTimeScale(0);
    Frames(3);
    EXPECT_FLOAT_EQ(box->localPosition().x, 2);
}

TEST_F(AnimateTransformTest, TimeZeroAppliesTheDestinationInsideTheCall) {
    // The same numbers serve all three properties, as a position, as Euler angles and as a scale.
    // The frame at the end of each round clears the record, so the count starts from 0 again.
    for (TT which : {TT::Position, TT::Rotation, TT::Scale}) {
        anim->AnimateTransform(box, {0, 0, 0}, {0, 90, 3}, 0, which, AnimAxis::Local, "Linear");
        EXPECT_EQ(Records(), 1u);
        Frames(1);
        EXPECT_EQ(Records(), 0u) << "ends in the next frame";
    }
    ExpectNear(box->localPosition(), {0, 90, 3}, "position", kTight);
    // Rotations are compared by the angle between them, because one rotation can be written as
    // more than one set of Euler angles.
    EXPECT_LT(AngleBetween(box->localRotation(), EulerToQuaternion({0, 90, 3})), 0.01f);
    ExpectNear(box->localScale(), {0, 90, 3}, "scale", kTight);
}

TEST_F(AnimateTransformTest, ANewAnimationOfTheSamePropertyReplacesTheOld) {
    anim->AnimateTransform(box, {0, 0, 0}, {8, 0, 0}, 1, TT::Position, AnimAxis::Local, "Linear");
    Frames(1);
    // The old animation has brought the box to 4 and would write 6 next. The new one covers 4
    // units at 1 a step, so it reads 101 inside the call and 102 a frame later.
    anim->AnimateTransform(box, {100, 0, 0}, {104, 0, 0}, 1, TT::Position, AnimAxis::Local, "Linear");
    EXPECT_FLOAT_EQ(box->localPosition().x, 101) << "the new one jumps to its own start";
    EXPECT_EQ(Records(), 1u);
    Frames(1);
    EXPECT_FLOAT_EQ(box->localPosition().x, 102) << "the old one no longer moves the node";

    // Another property of the same node runs beside it.
    anim->AnimateTransform(box, {0, 0, 0}, {0, 40, 0}, 1, TT::Rotation, AnimAxis::Local, "Linear");
    // A record stands for a node and a property together, so the rotation does not push out the
    // position.
    EXPECT_EQ(Records(), 2u);
    // The turn makes 10 degrees inside the call, then 20, 30 and 40 in these frames. The position
    // needs only two of them to get from 102 to 104 and then stays.
    Frames(3);
    EXPECT_FLOAT_EQ(box->localPosition().x, 104);
    EXPECT_NEAR(box->localEulerAngles().y, 40, 1e-3f);
}

TEST_F(AnimateTransformTest, OvershootingCurvesAreCutToTheEnds) {
    // Start and destination differ in each case, so a value held at one end cannot pass for the
    // other.
    struct Case {
        TT which;
        Vector3 start, destination;
    } cases[] = {
        {TT::Position, {0, 0, 0}, {4, 2, 0}},
        {TT::Rotation, {0, 0, 0}, {0, 80, 0}},
        {TT::Scale, {1, 1, 1}, {3, 3, 3}},
    };
    for (const Case& c : cases) {
        SceneNode* n = engine().CreateNode("N");
        anim->AnimateTransform(n, c.start, c.destination, 1, c.which, AnimAxis::Local, "Overshoot");
        // Reads back the property under test as a vector. For the rotation only y is kept, since
        // that case turns about y alone.
        auto value = [&] {
            return c.which == TT::Position ? n->localPosition()
                   : c.which == TT::Scale  ? n->localScale()
                                           : Vector3(0, QuaternionToEuler(n->localRotation()).y, 0);
        };
        Frames(1);  // progress 0.5: the curve reads 1.5
        // Without the cut the position case would run past its destination (4, 2, 0) to (6, 3, 0)
        // here, and to (-2, -1, 0) in the next frame.
        ExpectNear(value(), c.destination, "above 1 holds the destination", 1e-3f);
        Frames(1);  // progress 0.75: the curve reads -0.5
        ExpectNear(value(), c.start, "below 0 holds the start", 1e-3f);
    }
}

TEST_F(AnimateTransformTest, RotationTurnsThroughTheRotationsOfItsEnds) {
    // 370 and 10 degrees are the same rotation, so half way is 5 degrees. Interpolating the angles
    // themselves would give 185.
    anim->AnimateTransform(box, {0, 0, 0}, {0, 370, 0}, 1, TT::Rotation, AnimAxis::Local, "Linear");
    Frames(1);  // half way
    EXPECT_NEAR(box->localEulerAngles().y, 5, 0.01f) << "370 degrees turns as 10 would";
    // The step inside the call and the frame above made two quarters; these two frames make the
    // rest.
    Frames(2);
    EXPECT_NEAR(box->localEulerAngles().y, 10, 0.01f);
}

TEST_F(AnimateTransformTest, WorldValuesAreTakenIntoTheParentsSpace) {
    // The expected values undo the parent's transform. Position: (5 - 1) / 2 = 2. Rotation about
    // y: 120 - 90 = 30. Scale: (4, 2, 2) / 2 = (2, 1, 1).
    struct Case {
        const char* what;
        TT which;
        Vector3 parentPosition, parentEuler, parentScale;
        Vector3 worldDestination;
        Vector3 expectedLocal;
    } cases[] = {
        {"position under a parent scaled by 2", TT::Position, {1, 0, 0}, {0, 0, 0}, {2, 2, 2}, {5, 0, 0}, {2, 0, 0}},
        {"rotation under a turned parent", TT::Rotation, {0, 0, 0}, {0, 90, 0}, {1, 1, 1}, {0, 120, 0}, {0, 30, 0}},
        {"scale under a parent scaled by 2", TT::Scale, {0, 0, 0}, {0, 0, 0}, {2, 2, 2}, {4, 2, 2}, {2, 1, 1}},
    };
    for (const Case& c : cases) {
        SceneNode* parent = engine().CreateNode("Parent");
        parent->SetLocalPosition(c.parentPosition);
        parent->SetLocalEulerAngles(c.parentEuler);
        parent->SetLocalScale(c.parentScale);
        SceneNode* child = parent->CreateChild("Child");
        // Start and destination are the same, so the first step already gives the final value and
        // the test need not wait for the end.
        anim->AnimateTransform(child, c.worldDestination, c.worldDestination, 1, c.which, AnimAxis::World, "Linear");
        // The count of 3 is the child itself and the two temporary nodes. It has to be read before
        // a frame passes.
        EXPECT_EQ(parent->ChildCount(), 3u) << c.what << ": two temporary nodes under the parent";
        Frames(1);
        EXPECT_EQ(parent->ChildCount(), 1u) << c.what << ": gone at the end of the frame";
        if (c.which == TT::Rotation)
            EXPECT_LT(AngleBetween(child->localRotation(), EulerToQuaternion(c.expectedLocal)), 0.01f) << c.what;
        else if (c.which == TT::Position)
            ExpectNear(child->localPosition(), c.expectedLocal, c.what, kTight);
        else
            ExpectNear(child->localScale(), c.expectedLocal, c.what, kTight);
    }
    // A Local animation makes no temporary node.
    const size_t roots = engine().activeScene().RootCount();
    // The box is a root of the scene, so a temporary node made beside it would raise the count of
    // roots.
    anim->AnimateTransform(box, {0, 0, 0}, {1, 0, 0}, 1, TT::Position, AnimAxis::Local, "Linear");
    EXPECT_EQ(engine().activeScene().RootCount(), roots);
}

TEST_F(AnimateTransformTest, AFailedStepEndsQuietlyAndLeavesItsRecord) {
    // 7 is not among the values 0, 2, 4, 6 and 8 that this animation would pass through, so a
    // single applied step would show.
    box->SetLocalPosition({7, 0, 0});
    anim->AnimateTransform(box, {0, 0, 0}, {8, 0, 0}, 1, TT::Position, AnimAxis::Local, "linear");
    Frames(5);
    EXPECT_FLOAT_EQ(box->localPosition().x, 7) << "an unknown (case-sensitive) name applies nothing";
    EXPECT_EQ(Records(), 1u);
    // The failed animation never clears its own record, so it stays until a stop names this node
    // and property.
    anim->StopAnimation(box, TT::Position);
    EXPECT_EQ(Records(), 0u);

    SceneNode* doomed = engine().CreateNode("Doomed");
    anim->AnimateTransform(doomed, {0, 0, 0}, {8, 0, 0}, 1, TT::Scale, AnimAxis::Local, "Linear");
    Destroy(*doomed);
    // Six frames are longer than the whole animation takes, so a record still there afterwards was
    // left by the early end and is not merely waiting for its turn.
    Frames(6);
    EXPECT_EQ(Records(), 1u) << "a destroyed node ends the animation; the record stays";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    // Clears the leftover record too, although its node is gone.
    anim->StopCoroutines();
    EXPECT_EQ(Records(), 0u);
}

TEST_F(AnimateTransformTest, StopsTouchOnlyWhatTheyName) {
    SceneNode* other = engine().CreateNode("Other");
    anim->AnimateTransform(box, {0, 0, 0}, {8, 0, 0}, 1, TT::Position, AnimAxis::Local, "Linear");
    anim->AnimateTransform(box, {1, 1, 1}, {2, 2, 2}, 1, TT::Scale, AnimAxis::Local, "Linear");
    anim->AnimateTransform(other, {0, 0, 0}, {8, 0, 0}, 1, TT::Position, AnimAxis::Local, "Linear");
    anim->StopAnimation(box, TT::Position);
    anim->StopAnimation(box, TT::Rotation);  // none recorded: nothing happens
    // Three animations were started and one was stopped. The call for the rotation, which has no
    // record, must not take another one with it.
    EXPECT_EQ(Records(), 2u);
    // The box's position keeps the 2 from its step inside the call. Its scale goes from 1.25 to
    // 1.5 and the other node from 2 to 4.
    Frames(1);
    EXPECT_FLOAT_EQ(box->localPosition().x, 2) << "stopped where it was";
    EXPECT_FLOAT_EQ(box->localScale().x, 1.5f);
    EXPECT_FLOAT_EQ(other->localPosition().x, 4);

    anim->StopCoroutines();
    EXPECT_EQ(Records(), 0u);
    Frames(1);
    EXPECT_FLOAT_EQ(other->localPosition().x, 4) << "every animation stopped";
}

TEST_F(AnimateTransformTest, TranslateMovesByAnOffsetFromWhereTheNodeIs) {
    box->SetLocalPosition({1, 2, 3});
    anim->Translate(box, {4, 0, -4}, 1, "Linear");
    // Four frames last the whole second. The destination is the position at the time of the call
    // plus the offset: (1, 2, 3) + (4, 0, -4) = (5, 2, -1).
    Frames(4);
    ExpectNear(box->localPosition(), {5, 2, -1}, "translated", kTight);
}

TEST_F(AnimateTransformTest, CopiesLandBesideTheReferencesParent) {
    SceneNode* holder = engine().CreateNode("Holder");
    // The parent's position is the base for the copies: y is 20 + 0 and z is 30 + 3. The reference
    // stands at (15, 25, 35) in the world, so using its position by mistake would show.
    holder->SetLocalPosition({10, 20, 30});
    SceneNode* reference = holder->CreateChild("Reference");
    reference->SetLocalPosition({5, 5, 5});
    reference->SetLocalEulerAngles({0, 30, 0});
    // A child after the reference, so that being last is more than being next to the reference.
    holder->CreateChild("Sibling");
    SceneNode* original = engine().CreateNode("Sticker");
    bool sawSpread = false;
    for (int i = 0; i < 20; ++i) {
        // The third argument gives the random reach in x, here 1 to either side of the parent's
        // 10, and the fixed offsets in y and z. The last one is added to the reference's turn: 30
        // + 15 = 45 degrees about y.
        anim->InstantiateObejct(original, reference, {1, 0, 3}, {0, 15, 0});
        SceneNode* copy = holder->GetChild(holder->ChildCount() - 1);
        ASSERT_NE(copy, original);
        // Only the start of the name is compared, so the copy's name may have something added
        // after it.
        EXPECT_EQ(copy->name().rfind("Sticker", 0), 0u) << "the copy is the last child, drawn over the others";
        const Vector3 p = copy->position();
        EXPECT_LE(std::abs(p.x - 10), 1.0f);
        EXPECT_FLOAT_EQ(p.y, 20);
        EXPECT_FLOAT_EQ(p.z, 33);
        EXPECT_NEAR(copy->eulerAngles().y, 45, 1e-3f);
        // A single draw may fall close to the middle, so the spread is asked of the twenty copies
        // together.
        sawSpread = sawSpread || std::abs(p.x - 10) > 0.05f;
    }
    EXPECT_TRUE(sawSpread) << "x is drawn at random";
}

TEST_F(AnimateTransformTest, PlayAnimSetsOnlyTriggers) {
    auto* animator = engine().CreateNode("Puppet")->AddComponent<Animator>();
    // The trigger is put into the parameter list by hand, unset, so that the calls below have
    // something to find.
    animator->_Parameters = {{"Jump", AnimatorParameterKind::Trigger, 0}};
    anim->PlayAnim(animator, "Jump", false);
    EXPECT_FALSE(animator->IsTriggerSet("Jump"));
    anim->PlayAnim(animator, "Jump", true);
    EXPECT_TRUE(animator->IsTriggerSet("Jump"));
    // Nothing is checked afterwards: it is enough that the call returns.
    anim->PlayAnim(nullptr, "Jump", true);  // no controller: nothing
}

TEST_F(AnimateTransformTest, StoredCallsReachTheOperations) {
    // Takes the way of a stored call: the method is found by its name, and the JSON arguments are
    // turned into a node, vectors and enum values.
    const MethodInfo* m = TypeOf<AnimateTransformFunctions>().ops->FindMethod("AnimateTransform");
    ASSERT_NE(m, nullptr);
    std::string error;
    // The time is 0, so the destination is applied before invoke returns and no frame has to be
    // stepped.
    ASSERT_TRUE(m->invoke(*anim, Json::parse(R"(["@/Box", [0, 0, 0], [0, 0, 6], 0, "Position", "World", "Linear"])"),
                          error))
        << error;
    ExpectNear(box->localPosition(), {0, 0, 6}, "called by name", kTight);
    // "Sideways" names no property, so the call is refused with a false result, and the error
    // lists the names that are allowed.
    EXPECT_FALSE(m->invoke(*anim, Json::parse(R"(["@/Box", [0, 0, 0], [0, 0, 6], 0, "Sideways", "World", "Linear"])"),
                           error));
    EXPECT_NE(error.find("Position, Rotation, Scale"), std::string::npos) << error;
}

}  // namespace
}  // namespace shimmer
