// The motion components: spins, locks, look-at, the pendulum, tween sequences,
// the camera shake, fake gravity, the distance measurement and the circle tool.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/core/scene_file.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/tween/tween.h"
#include "support/engine_fixture.h"
#include "support/vector_checks.h"
#include "toolkit/camera_shake.h"
#include "toolkit/circle_generater.h"
#include "toolkit/distance_checker.h"
#include "toolkit/fake_gravity.h"
#include "toolkit/hold_transform.h"
#include "toolkit/spin_motion.h"
#include "toolkit/tween_motion.h"

namespace shimmer {
namespace {

using test::AngleBetween;
using test::ExpectNear;

// An angle in degrees from [0, 360) brought into (-180, 180].
float Signed(float degrees) { return degrees > 180 ? degrees - 360 : degrees; }

// Frames of a quarter second. Nodes made with Node() wake (Awake, OnEnable) only
// at Wake(), as a loaded scene's do: their fields are set first.
class MotionTest : public test::EngineTest {
protected:
    // The default step of 0.25 s is exact in binary, so four frames add up to exactly one second
    // and speeds per second can be compared with the result directly. Derived fixtures pass a step
    // that suits what they measure.
    explicit MotionTest(double frame = 0.25) : test::EngineTest(frame) {}

    // Creates a root through the engine, or a child through its parent. Just the roots are
    // switched off and queued: a child is held back by its inactive root, so components must be
    // added and set before Wake() is called for that root.
    SceneNode* Node(const std::string& name, SceneNode* parent = nullptr) {
        SceneNode* n = parent ? parent->CreateChild(name) : engine().CreateNode(name);
        if (!parent) {
            n->SetActive(false);
            pending_.push_back(n);
        }
        return n;
    }
    // Activates the queued roots in the order they were made, then empties the queue, so a test
    // can build more nodes later and call this again without touching those already awake.
    void Wake() {
        for (SceneNode* n : pending_) n->SetActive(true);
        pending_.clear();
    }

    // Roots made since the last Wake(), as plain pointers that own nothing. A root destroyed while
    // still listed here would leave a dangling pointer for Wake() to follow.
    std::vector<SceneNode*> pending_;
};

TEST_F(MotionTest, SpinsTurnAtTheirSpeedOnGameTime) {
    // Rotator: a quarter turn per second about the world vertical, at any tilt of the parent.
    SceneNode* tilted = Node("Tilted");
    // The tilt separates the world's vertical from the child's own up axis. With an upright
    // parent, a turn about either would look the same.
    tilted->SetLocalEulerAngles({0, 0, 40});
    SceneNode* spun = Node("Spun", tilted);
    spun->AddComponent<Rotator>()->_Speed = {0, 90, 0};
    // Rotation: about the node's own up axis, which stays where it points.
    SceneNode* own = Node("Own");
    own->SetLocalEulerAngles({30, 0, 0});
    own->AddComponent<Rotation>()->speed = 90;
    Wake();
    // The start rotations are read after waking and before the first frame, so the comparisons
    // below cover exactly the second that follows.
    const Quaternion spunStart = spun->rotation();
    const Quaternion ownStart = own->localRotation();
    const Vector3 ownUp = own->up();

    Frames(4);
    // A turn about a world axis multiplies the start rotation from the left. The check for
    // Rotation below multiplies from the right, which turns about the node's own axis.
    EXPECT_LT(AngleBetween(spun->rotation(), EulerToQuaternion({0, 90, 0}) * spunStart), 0.1f);
    EXPECT_NEAR(spun->eulerAngles().y, 90, 0.01f);
    EXPECT_NEAR(spun->eulerAngles().z, 40, 0.01f) << "the tilt stays";
    ExpectNear(own->up(), ownUp, "Rotation keeps its own up axis");
    EXPECT_LT(AngleBetween(own->localRotation(), ownStart * EulerToQuaternion({0, 90, 0})), 0.1f);
    // The node is a root, so its local start rotation applied to +z gives its world forward at the
    // start. A quarter turn makes the two directions perpendicular: their dot product is 0 and its
    // arc cosine is 90 degrees.
    EXPECT_NEAR(glm::degrees(std::acos(glm::dot(own->forward(), ownStart * Vector3(0, 0, 1)))), 90, 0.05f);

    // The default Rotation speed of 10 degrees per second.
    SceneNode* slow = Node("Slow");
    slow->AddComponent<Rotation>();
    Wake();
    Frames(4);
    EXPECT_NEAR(slow->localEulerAngles().y, 10, 0.01f);
}

// Every motion driven by the frame time stands still while the time scale is 0.
TEST_F(MotionTest, EverythingStandsStillAtTimeScaleZero) {
    SceneNode* spin = Node("Spin");
    spin->AddComponent<Rotation>()->speed = 45;
    SceneNode* turn = Node("Turn");
    turn->AddComponent<Rotator>()->_Speed = {0, 30, 0};
    SceneNode* swing = Node("Swing");
    auto* pendulum = swing->AddComponent<HarmonicMotion>();
    pendulum->pivot = swing;
    // The pendulum's clock starts at 1 and gains two frames of 0.25 s before time stops, which
    // gives the 1.5 expected at the end.
    pendulum->startTime = 1;
    SceneNode* moved = Node("Moved");
    moved->AddComponent<AnimateObj>()->_Steps = {{Ease::Linear, 2, {4, 0, 0}}};
    SceneNode* cam = Node("Cam");
    auto* shake = cam->AddComponent<CameraShake>();
    Wake();
    Frames(2);
    // Set after the two running frames, so that none of the second has been used when the time
    // scale drops to 0.
    shake->shakeDuration = 1;
    engine().SetTimeScale(0);
    Frames(1);  // the shake moves the camera (and stays on), but its time does not run down
    // The samples have to come after one stopped frame. The pendulum sets its angle from its clock
    // before advancing it, so two running frames leave it at the angle for 1.25, and the first
    // stopped frame still brings it to the angle for 1.5. A sample taken earlier would differ by
    // more than a degree.
    const Quaternion spinAt = spin->localRotation(), turnAt = turn->rotation(), swingAt = swing->localRotation();
    const Vector3 movedAt = moved->localPosition();
    Frames(8);
    EXPECT_EQ(spin->localRotation(), spinAt);
    EXPECT_LT(AngleBetween(turn->rotation(), turnAt), 0.1f);
    EXPECT_LT(AngleBetween(swing->localRotation(), swingAt), 0.1f);
    EXPECT_FLOAT_EQ(pendulum->startTime, 1.5f) << "the pendulum's clock stops too";
    EXPECT_EQ(moved->localPosition(), movedAt);
    EXPECT_FLOAT_EQ(shake->shakeDuration, 1);
}

// The parent turns about 13 degrees a frame. Checking after each frame shows that both children
// are corrected after the parent has moved in that same frame: a correction made before it would
// miss the tolerance of 0.1 degrees by far.
TEST_F(MotionTest, FixedAndLockedRotationsHoldInTheWorld) {
    SceneNode* parent = Node("Parent");
    parent->AddComponent<Rotator>()->_Speed = {0, 50, 20};
    SceneNode* fixed = Node("Fixed", parent);
    fixed->AddComponent<SetFixedRotation>()->_FixedRotation = {10, 20, 30};
    SceneNode* locked = Node("Locked", parent);
    locked->SetLocalEulerAngles({0, 70, 0});
    locked->AddComponent<WorldRotationLock>();
    Wake();
    // WorldRotationLock has no rotation set by the test: it holds the world rotation the node has
    // when it wakes, here the local yaw of 70 under a parent that has not turned yet.
    const Quaternion lockedAt = locked->rotation();
    for (int i = 0; i < 6; ++i) {
        Frames(1);
        EXPECT_LT(AngleBetween(fixed->rotation(), EulerToQuaternion({10, 20, 30})), 0.1f) << "frame " << i;
        EXPECT_LT(AngleBetween(locked->rotation(), lockedAt), 0.1f) << "frame " << i;
    }
    // Guards the loop above against passing for nothing. Quaternion takes w first, so (1, 0, 0, 0)
    // is no rotation, and the parent must have left it clearly behind.
    EXPECT_GT(AngleBetween(parent->rotation(), Quaternion(1, 0, 0, 0)), 30) << "while the parent turned";
}

TEST_F(MotionTest, WorldPositionLockHoldsTheChosenAxes) {
    struct Case {
        const char* what;
        bool x, y, z;
        Vector3 expected;  // start (1, 2, 3); moved to (5, 6, 7) before each frame
    } cases[] = {
        {"no axis: never changes the position", false, false, false, {5, 6, 7}},
        {"only Y: keeps its height, moves in x and z", false, true, false, {5, 2, 7}},
        {"X and Z", true, false, true, {1, 6, 3}},
        {"all three: stays at its start", true, true, true, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SceneNode* parent = Node("Parent");
        // The parent's offset makes world and local positions differ: local (0, 2, 3) under (1, 0,
        // 0) is the world start (1, 2, 3) that the cases expect to be held.
        parent->SetLocalPosition({1, 0, 0});
        SceneNode* n = Node("Locked", parent);
        n->SetLocalPosition({0, 2, 3});
        auto* lock = n->AddComponent<WorldPositionLock>();
        lock->X = c.x;
        lock->Y = c.y;
        lock->Z = c.z;
        Wake();
        for (int i = 0; i < 3; ++i) {
            // Moves the node in world space before each frame, so the lock has to restore its axes
            // every time and not just once. Axes that are not locked keep the new value.
            n->SetPosition({5, 6, 7});
            Frames(1);
            ExpectNear(n->position(), c.expected, c.what);
        }
        // The parent moving the node counts the same as a move of its own.
        parent->SetLocalPosition({-4, -4, -4});
        Frames(1);
        // Worked for a free x: world 5 under a parent at 1 is local 4, and with the parent at -4
        // that gives world 0, which is -4 + 5 - 1. The parent's y and z were 0, so local 6 and 7
        // become 2 and 3. A locked axis goes back to its start value.
        ExpectNear(n->position(), {c.x ? 1 : -4 + 5 - 1, c.y ? 2 : -4 + 6, c.z ? 3 : -4 + 7}, c.what);
    }
}

TEST_F(MotionTest, LookAtFacesItsTargetThenAddsTheOffset) {
    SceneNode* target = Node("Target");
    target->SetLocalPosition({5, 0, 5});
    SceneNode* looker = Node("Looker");
    looker->AddComponent<LookAt>()->_Target = target;
    SceneNode* offsetLooker = Node("Offset");
    auto* withOffset = offsetLooker->AddComponent<LookAt>();
    withOffset->_Target = target;
    withOffset->offset = {0, 10, 0};
    SceneNode* lerping = Node("Lerping");
    lerping->SetLocalEulerAngles({0, 33, 0});
    auto* idle = lerping->AddComponent<LookAt>();
    idle->_Target = target;
    idle->_Lerp = true;
    SceneNode* alone = Node("Alone");
    alone->SetLocalEulerAngles({0, 12, 0});
    alone->AddComponent<LookAt>()->offset = {0, 90, 0};
    SceneNode* above = Node("Above");
    // Directly below the target, so the direction to it is parallel to world up. A look rotation
    // built from a cross product with up has no defined side axis there and could give NaN, which
    // is checked for below.
    above->SetLocalPosition({5, -3, 5});
    above->AddComponent<LookAt>()->_Target = target;
    Wake();
    // Two frames rather than one: an offset added to the previous rotation would have reached 65
    // degrees by now, while one added to a fresh look direction stays at 55.
    Frames(2);
    ExpectNear(looker->forward(), glm::normalize(Vector3(1, 0, 1)), "faces the target");
    ExpectNear(looker->up(), {0, 1, 0}, "world up as up");
    EXPECT_NEAR(offsetLooker->eulerAngles().y, 55, 0.01f) << "45 towards the target, then 10 more";
    EXPECT_NEAR(lerping->eulerAngles().y, 33, 1e-3f) << "_Lerp: does nothing at all";
    EXPECT_NEAR(alone->eulerAngles().y, 12, 1e-3f) << "no target: does nothing, offset included";
    ExpectNear(above->forward(), {0, 1, 0}, "straight up still faces the target");
    EXPECT_FALSE(std::isnan(above->rotation().w));

    // Moving the target is followed the next frame.
    target->SetLocalPosition({-5, 0, 0});
    Frames(1);
    ExpectNear(looker->forward(), {-1, 0, 0}, "follows the target");
}

TEST_F(MotionTest, LookAtCamTakesTheMainCameraWhenCreated) {
    // The looker comes first in the scene: it wakes before the camera is enabled.
    SceneNode* stage = Node("Stage");
    // Both nodes hang under one inactive root, so a single activation wakes them in the order of
    // the tree, with the looker ahead of the camera.
    SceneNode* looker = Node("Looker", stage);
    looker->SetLocalPosition({0, 0, 5});
    looker->AddComponent<LookAt>()->_LookAtCam = true;
    SceneNode* cam = Node("Main Camera", stage);
    cam->SetTag("MainCamera");
    cam->SetLocalPosition({0, 0, -10});
    cam->AddComponent<Camera>();
    Wake();
    // Checked before any frame has run, so the camera must have been found during waking, by its
    // tag and although it was not yet enabled.
    ASSERT_EQ(looker->GetComponent<LookAt>()->_Target.Get(), cam);
    Frames(1);
    ExpectNear(looker->forward(), {0, 0, -1}, "faces the camera");
}

// Frames of π/20 s: with the defaults (30 degrees, 1 radian per second) the swing
// reaches its ends and its middle on whole frames, 40 frames a period.
class PendulumTest : public MotionTest {
protected:
    PendulumTest() : MotionTest(std::numbers::pi / 20) {}
};

TEST_F(PendulumTest, DefaultsSwingThirtyDegreesEachWayWithAPeriodOfTwoPi) {
    SceneNode* holder = Node("Holder");
    SceneNode* pivot = Node("Pivot", holder);
    pivot->SetLocalEulerAngles({0, 45, 0});  // replaced: the pivot only swings about z
    holder->AddComponent<HarmonicMotion>()->pivot = pivot;
    Wake();
    std::vector<float> angles;
    // One more frame than the 40 of a period, so the list holds both the first angle and the same
    // point one period later.
    for (int i = 0; i < 41; ++i) {
        Frames(1);
        // Euler angles read back from 0 up to 360, so a swing to -30 comes as 330 and has to be
        // made signed before it can be compared.
        angles.push_back(Signed(pivot->localEulerAngles().z));
    }
    // angles[k] is the swing at startTime k·π/20.
    EXPECT_NEAR(angles[0], 0, 1e-4f) << "starts at 0";
    EXPECT_GT(angles[1], 0) << "moving towards +30";
    // The swing follows 30 · sin(t). Index 10 is t = π/2, where the sine is 1; index 20 is π, back
    // in the middle; index 30 is 3π/2, the other end.
    EXPECT_NEAR(angles[10], 30, 1e-3f);
    EXPECT_NEAR(angles[20], 0, 1e-3f);
    EXPECT_NEAR(angles[30], -30, 1e-3f);
    EXPECT_NEAR(angles[40], 0, 1e-3f) << "one period: 2π seconds";
    for (float a : angles) EXPECT_LE(std::abs(a), 30 + 1e-3f);
    // The product is taken per component, so multiplying by (1, 1, 0) drops z. The yaw of 45 set
    // at the start must be gone from what is left.
    ExpectNear(pivot->localEulerAngles() * Vector3(1, 1, 0), {0, 0, 0}, "only z turns");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(PendulumTest, StartTimeSetsThePhaseAndAMissingPivotIsReportedOnce) {
    SceneNode* late = Node("Late");
    auto* shifted = late->AddComponent<HarmonicMotion>();
    shifted->pivot = late;
    // The first frame shows the swing at this very time, because the clock advances after the
    // angle is set: sin(π/2) is 1, so the node stands at its full 10 degrees at once.
    shifted->startTime = std::numbers::pi_v<float> / 2;
    shifted->MaxAngleDeflection = 10;
    SceneNode* lost = Node("Lost");
    lost->AddComponent<HarmonicMotion>();
    Wake();
    Frames(1);
    EXPECT_NEAR(Signed(late->localEulerAngles().z), 10, 1e-3f) << "a quarter period in: at its end";
    // Twenty frames of π/20 move the phase on by π, half a period, from one end to the other.
    Frames(20);
    EXPECT_NEAR(Signed(late->localEulerAngles().z), -10, 1e-3f);
    // The node without a pivot has been through 21 frames by now, so a report made per frame would
    // show as 21 errors.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "HarmonicMotion on \"Lost\": pivot is not set"));
}

TEST_F(MotionTest, AnimateObjMovesThroughItsStepsAndLoopsFromTheFirst) {
    struct Case {
        const char* what;
        MoveSpace space;
        // Steps name absolute targets. World (4, 0, 0) under a parent at x = 10 is local -6, while
        // in local space the same numbers are used as they stand.
        Vector3 expectedLocal;  // after the first step, under a parent at (10, 0, 0)
    } cases[] = {
        {"Local", MoveSpace::Local, {4, 0, 0}},
        {"World", MoveSpace::World, {-6, 0, 0}},
    };
    for (const Case& c : cases) {
        SceneNode* parent = Node("Parent");
        parent->SetLocalPosition({10, 0, 0});
        SceneNode* n = Node("Mover", parent);
        auto* anim = n->AddComponent<AnimateObj>();
        anim->_MoveSpace = c.space;
        anim->_Steps = {{Ease::Linear, 1, {4, 0, 0}}, {Ease::Linear, 0.75f, {4, 4, 0}}};
        Wake();
        Frames(1);  // the sequence starts in this frame's Start
        // Runs exactly the first step's time. The frame in which the sequence starts adds nothing
        // to its progress, so the mover is now at the first target and not a frame beyond it.
        RunFor(1);
        ExpectNear(n->localPosition(), c.expectedLocal, c.what);
        RunFor(0.5);
        // Half a second into a step of 0.75 s is two thirds of the way, so y has gone from 0 to
        // about 2.67 while x stays at the first target.
        ExpectNear(n->localPosition(), c.expectedLocal + Vector3(0, 4 * 0.5f / 0.75f, 0), c.what);
        RunFor(0.75);  // the loop began again at 1.75 s
        // 2.25 s have passed and one round takes 1.75 s, so the second round is 0.5 s into its
        // first step of one second. Half way from local zero is half the first target; starting
        // from where the round ended would give another position.
        ExpectNear(n->localPosition(), c.expectedLocal * 0.5f, std::string(c.what) + ": looped, from the first start");
        Destroy(*parent);
    }
}

TEST_F(MotionTest, SequencesStartAsTheirMomentsSayAndEachCallAddsOne) {
    SceneNode* a = Node("AtStart");
    a->AddComponent<AnimateObj>()->_Steps = {{Ease::InOutSine, 1, {2, 0, 0}}};
    SceneNode* b = Node("OnRequest");
    auto* waiting = b->AddComponent<AnimateObj>();
    waiting->_AnimateAtStart = false;
    waiting->_Loop = false;
    waiting->_Steps = {{Ease::Linear, 0.5f, {2, 0, 0}}};
    SceneNode* c = Node("Scaled");
    c->AddComponent<ScaleAnim>()->scaleList = {{{2, 2, 2}, 1.25f}};
    SceneNode* d = Node("ScaleOnRequest");
    auto* scaleLater = d->AddComponent<ScaleAnim>();
    scaleLater->_StartOnEnable = false;
    scaleLater->_Loop = false;
    scaleLater->scaleList = {{{3, 3, 3}, 1}};
    SceneNode* e = Node("Empty");
    e->AddComponent<RotateObj>();
    e->AddComponent<AnimateObj>();
    e->AddComponent<ScaleAnim>();
    // The count covers all tweens playing in the program, not one component's, so the test
    // compares differences from this starting value.
    const int before = Tween::PlayingCount();
    Wake();
    // Of the five nodes, just the scaling one starts during waking. AnimateObj follows a frame
    // later in Start, and the two made to wait add nothing until they are called.
    EXPECT_EQ(Tween::PlayingCount(), before + 1) << "ScaleAnim plays as it is created";
    Frames(1);
    EXPECT_EQ(Tween::PlayingCount(), before + 2) << "AnimateObj at its first activation; empty lists play nothing";

    RunFor(0.5);  // AnimateObj half way; ScaleAnim (made before that frame) at 0.75 of 1.25 s
    EXPECT_EQ(b->localPosition(), Vector3(0.0f)) << "_AnimateAtStart off: nothing until asked";
    EXPECT_EQ(d->localScale(), Vector3(1.0f));
    EXPECT_NEAR(a->localPosition().x, 1, 0.05f) << "sine in-out is half way at half time";
    // 0.75 of 1.25 s is a progress of 0.6. The scale grows from 1 to 2, so the eased progress is
    // added to 1 as it is.
    EXPECT_NEAR(c->localScale().x, 1 + EaseValue(kDefaultEase, 0.6f), 1e-3f) << "the library's default ease";

    waiting->AnimateObject();
    waiting->AnimateObject();
    scaleLater->Animate();
    // Two sequences were looping already. The two calls of AnimateObject and the one of Animate
    // add three more.
    EXPECT_EQ(Tween::PlayingCount(), before + 5) << "a second call starts a second sequence";
    RunFor(1.5);
    // Both sequences on this node aim at the same absolute x of 2. If the step were a relative
    // move, the two together would end at 4.
    EXPECT_NEAR(b->localPosition().x, 2, 1e-4f);
    EXPECT_NEAR(d->localScale().x, 3, 1e-4f);
    EXPECT_EQ(Tween::PlayingCount(), before + 2) << "without _Loop they end; the looping ones go on";
}

TEST_F(MotionTest, RotateObjTakesTheShortestWayInItsSpace) {
    struct Case {
        const char* what;
        MoveSpace space;
        Vector3 target;
        // The parent's yaw of 90 matters in the World case: a world yaw of 180 is reached at local
        // 90. From 0 to 270 the shorter way is -90, so the half way point is -45, read back as
        // 315.
        float midYaw, endLocalYaw;  // under a parent turned 90 degrees about y
    } cases[] = {
        {"Local 270 turns back through 315", MoveSpace::Local, {0, 270, 0}, 315, 270},
        {"Local 90 turns forward through 45", MoveSpace::Local, {0, 90, 0}, 45, 90},
        {"World 180 is local 90", MoveSpace::World, {0, 180, 0}, 45, 90},
    };
    for (const Case& c : cases) {
        SceneNode* parent = Node("Parent");
        parent->SetLocalEulerAngles({0, 90, 0});
        SceneNode* n = Node("Turner", parent);
        auto* rot = n->AddComponent<RotateObj>();
        rot->_MoveSpace = c.space;
        rot->_Loop = false;
        rot->_Steps = {{Ease::Linear, 1, c.target}};
        Wake();
        Frames(1);  // the sequence starts in this frame's Start
        RunFor(0.5);
        EXPECT_NEAR(n->localEulerAngles().y, c.midYaw, 0.05f) << c.what;
        // Goes half a second past the end of the step, so this also checks that the turner stays
        // at its target when looping is off.
        RunFor(1);
        EXPECT_NEAR(n->localEulerAngles().y, c.endLocalYaw, 0.05f) << c.what;
        Destroy(*parent);
    }
}

// Frames of 1/60 s, as in play.
class CameraShakeTest : public MotionTest {
protected:
    // The camera is placed before waking because CameraShake takes its rest position when it is
    // enabled. Each test therefore starts with a rest of (0, 1, -10).
    CameraShakeTest() : MotionTest(1.0 / 60) {
        cam = Node("Main Camera");
        cam->SetLocalPosition({0, 1, -10});
        shake = cam->AddComponent<CameraShake>();
        // Each entry gives duration, amount and decrease factor in that order. The third has a
        // kind but no settings, for the test of the error messages.
        shake->CamShakeList = {Entry(CameraShakeType::OnPlayerHit, 0.5f, 0.3f, 1),
                               Entry(CameraShakeType::OnObstacleHit, 2, 0.1f, 4),
                               {CameraShakeType::PlayerEnemyCollision, {}}};
        Wake();
    }
    // Builds the settings in memory and hands them to the entry through a shared pointer, so they
    // live as long as the list that refers to them.
    static CameraShake::CamShakeClass Entry(CameraShakeType type, float duration, float amount, float factor) {
        auto so = std::make_shared<CameraShakeSO>();
        so->shakeDuration = duration;
        so->shakeAmount = amount;
        so->decreaseFactor = factor;
        return {type, {so, "data/shake.json"}};
    }
    // Frames until the camera is back at rest; each shaken frame is checked to lie
    // within `amount` of the rest.
    int ShakenFrames(float amount) {
        int frames = 0;
        // 600 frames are ten seconds, well past the shakes used here, so one that does not end
        // becomes a failure instead of an endless loop.
        for (int i = 0; i < 600; ++i) {
            Frames(1);
            // The comparison is exact because a finished shake puts the camera back on its rest
            // without rounding. The resting frame is not counted, and a call made with no shake
            // running returns 0.
            if (cam->localPosition() == shake->restingPosition()) return frames;
            ++frames;
            // The small factor allows for float rounding when an offset lies right at the edge of
            // the amount.
            EXPECT_LE(glm::distance(cam->localPosition(), shake->restingPosition()), amount * 1.0001f);
        }
        ADD_FAILURE() << "the shake never ended";
        return frames;
    }

    SceneNode* cam = nullptr;
    CameraShake* shake = nullptr;
};

TEST_F(CameraShakeTest, AShakeLastsItsTimeWithinItsAmountThenRestsExactly) {
    EXPECT_EQ(shake->camTransform.Get(), cam) << "its own node when none is set";
    Frames(2);
    EXPECT_EQ(cam->localPosition(), Vector3(0, 1, -10));

    // Defaults: amount 0.7, factor 1; a shake of half a second.
    shake->shakeDuration = 0.5f;
    const int frames = ShakenFrames(0.7f);
    // Half a second is 30 frames of 1/60 s. One more is accepted because repeated subtraction in
    // float can leave a tiny remainder that takes another frame.
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 31) << "half a second of frames";
    // Exactly 0: the last subtraction may overshoot, and the duration must not be left negative.
    EXPECT_EQ(shake->shakeDuration, 0);

    // By kind, with the settings of the kind's entry; the decrease factor shortens it.
    shake->ShakeCamera(CameraShakeType::OnObstacleHit);
    EXPECT_FLOAT_EQ(shake->shakeAmount, 0.1f);
    // The duration runs down by the frame time multiplied by the factor, so 2 s at factor 4 last
    // 0.5 s, again about 30 frames.
    const int fast = ShakenFrames(0.1f);
    EXPECT_GE(fast, 30);
    EXPECT_LE(fast, 31) << "2 s at four times the rate";

    // A second shake replaces the running one.
    shake->ShakeCamera(CameraShakeType::OnObstacleHit);
    Frames(10);
    shake->ShakeCamera(CameraShakeType::OnPlayerHit);
    // The first shake still had about 1.33 of its 2 s left after ten frames. The new duration
    // takes its place and is not added to it, nor is the longer of the two kept.
    EXPECT_FLOAT_EQ(shake->shakeDuration, 0.5f);
    EXPECT_FLOAT_EQ(shake->decreaseFactor, 1);
    const int replaced = ShakenFrames(0.3f);
    EXPECT_GE(replaced, 30);
    EXPECT_LE(replaced, 31);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(CameraShakeTest, TheRestIsHeldEveryFrameAndRetakenWhenEnabled) {
    cam->SetLocalPosition({3, 3, 3});
    Frames(1);
    EXPECT_EQ(cam->localPosition(), Vector3(0, 1, -10)) << "held at rest without a shake";

    shake->SetEnabled(false);
    // Moved while the component is off, so nothing pulls the camera back, and enabling it takes
    // this position as the new rest.
    cam->SetLocalPosition({2, 0, -8});
    shake->SetEnabled(true);
    shake->shakeDuration = 0.1f;
    EXPECT_GT(ShakenFrames(0.7f), 0);
    EXPECT_EQ(cam->localPosition(), Vector3(2, 0, -8)) << "rests where it was when enabled";

    // A shake of another node than its own.
    SceneNode* rig = Node("Rig");
    SceneNode* lens = Node("Lens", rig);
    lens->SetLocalPosition({0, 0, 1});
    auto* other = rig->AddComponent<CameraShake>();
    other->camTransform = lens;
    Wake();
    other->shakeDuration = 0.2f;
    Frames(1);
    // The offset goes to the node named in camTransform. The rig that carries the component stays
    // put, which would not hold if its own node were used.
    EXPECT_NE(lens->localPosition(), Vector3(0, 0, 1));
    EXPECT_EQ(rig->localPosition(), Vector3(0.0f));
}

TEST_F(CameraShakeTest, KindsWithoutSettingsStartNoShake) {
    struct Case {
        CameraShakeType type;
        const char* message;
    } cases[] = {
        {CameraShakeType::PlayerEnemyCollision, "the entry for PlayerEnemyCollision has no _CamShakeSO"},
        {static_cast<CameraShakeType>(7), "CamShakeList has no entry for an unknown type"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a message left by the previous one cannot satisfy this
        // check.
        log.Clear();
        shake->ShakeCamera(c.type);
        EXPECT_EQ(shake->shakeDuration, 0);
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.message)) << c.message;
        Frames(1);
        EXPECT_EQ(cam->localPosition(), Vector3(0, 1, -10));
    }
    shake->CamShakeList.clear();
    log.Clear();
    shake->ShakeCamera(CameraShakeType::OnPlayerHit);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no entry for OnPlayerHit"));
}

// Physics steps of 0.02 s, one per frame.
class FakeGravityTest : public MotionTest {
protected:
    FakeGravityTest() : MotionTest(0.02) {}
};

TEST_F(FakeGravityTest, AddsItsAccelerationToTheFirstBodyWhateverItsMass) {
    struct Case {
        const char* what;
        bool use;
        float mass;
        float expectedVy;  // gained in one second
    } cases[] = {
        {"on, light body", true, 1, -3},
        {"on, heavy body", true, 25, -3},
        {"off", false, 1, 0},
    };
    std::vector<Rigidbody*> bodies;
    for (const Case& c : cases) {
        SceneNode* holder = Node(c.what);
        // The bodies stand ten units apart so that their colliders do not touch and change each
        // other's velocity.
        holder->SetLocalPosition({static_cast<float>(bodies.size()) * 10, 0, 0});
        SceneNode* body = Node("Body", holder);
        body->AddComponent<SphereCollider>();
        auto* rb = body->AddComponent<Rigidbody>();
        // With the engine's gravity off, the fake one is the only acceleration and the speed
        // gained can be read off directly.
        rb->useGravity = false;
        rb->mass = c.mass;
        auto* fake = holder->AddComponent<FakeGravity>();
        fake->useFakeGravity = c.use;
        fake->fakeGravity = {0, -3, 0};
        bodies.push_back(rb);
    }
    Wake();
    // The component sits on the holder and the body on a child, so the reference must have been
    // filled by a search downwards while waking.
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_EQ(bodies[i]->node().parent()->GetComponent<FakeGravity>()->_Rb.Get(), bodies[i]) << "found below";
    Frames(1);
    std::vector<float> before;
    for (Rigidbody* rb : bodies) before.push_back(rb->velocity().y);
    // Fifty steps of 0.02 s at -3 give -3 for either mass, so the value acts as an acceleration.
    // Applied as a force, it would give the body of mass 25 only -0.12.
    RunFor(1);
    for (size_t i = 0; i < bodies.size(); ++i)
        EXPECT_NEAR(bodies[i]->velocity().y - before[i], cases[i].expectedVy, 1e-3f) << cases[i].what;

    // Turned on without a body: one error, whatever the number of steps.
    Node("Bodiless")->AddComponent<FakeGravity>()->useFakeGravity = true;
    Wake();
    RunFor(0.5);
    // The half second holds 25 steps, and the count covers the whole test, so the holders above
    // must not have logged an error either.
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "FakeGravity on \"Bodiless\""));
}

TEST_F(MotionTest, DistanceCheckerMeasuresOncePerRequestOnAllAxes) {
    SceneNode* a = Node("A");
    a->SetLocalPosition({1, 1, 1});
    SceneNode* b = Node("B");
    b->SetLocalPosition({4, 5, 13});
    auto* checker = Node("Checker")->AddComponent<DistanceChecker>();
    checker->tr1 = a;
    checker->tr2 = b;
    checker->findDist = true;
    // Stops the test if the flag is not on by default, since the next expectation says something
    // only while it is set.
    ASSERT_TRUE(checker->ignoreY);
    Wake();
    Frames(1);
    // The differences are 3, 4 and 12, and the root of 9 + 16 + 144 is 13. Leaving out the
    // vertical 4 would give about 12.37.
    EXPECT_FLOAT_EQ(checker->_Dist, 13) << "ignoreY set: the vertical difference still counts";
    EXPECT_FALSE(checker->findDist);
    b->SetLocalPosition({1, 1, 2});
    Frames(1);
    EXPECT_FLOAT_EQ(checker->_Dist, 13) << "no request, no measurement";
    checker->findDist = true;
    Frames(1);
    EXPECT_FLOAT_EQ(checker->_Dist, 1);

    Destroy(*b);
    // A frame passes between destroying the node and the new request, so the checker meets a
    // reference whose node is already gone.
    Frames(1);
    checker->findDist = true;
    Frames(1);
    EXPECT_FALSE(checker->findDist) << "cleared before acting";
    // A failed request keeps the last good measurement and does not reset it to 0.
    EXPECT_FLOAT_EQ(checker->_Dist, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "tr2 is not set"));
}

TEST_F(MotionTest, CircleGeneraterActsOnceInPlayAndMakesItsContainerOnce) {
    SceneNode* prefab = Node("Prefab");
    SceneNode* gen = Node("Circle Tool");
    auto* circle = gen->AddComponent<CircleGenerater>();
    circle->_ObjPrefab = prefab;
    circle->count = 8;
    circle->_Generate = true;
    Wake();
    Frames(1);
    EXPECT_FALSE(circle->_Generate);
    ASSERT_TRUE(circle->_Parent);
    // The container hangs under the tool's own node, so it moves with it and is destroyed with it.
    EXPECT_EQ(circle->_Parent->parent(), gen);
    EXPECT_EQ(gen->ChildCount(), 1u);
    EXPECT_EQ(prefab->ChildCount(), 0u) << "nothing placed";

    circle->_Generate = true;
    Frames(1);
    EXPECT_EQ(gen->ChildCount(), 1u) << "the second request reuses the container";

    // Without a template: the request is used up and nothing is made.
    auto* bare = Node("Bare")->AddComponent<CircleGenerater>();
    bare->_Generate = true;
    Wake();
    Frames(1);
    EXPECT_FALSE(bare->_Generate);
    // The template is checked before the container is made, so a request that cannot be met leaves
    // no empty node behind.
    EXPECT_FALSE(bare->_Parent);
    EXPECT_EQ(bare->node().ChildCount(), 0u);
}

// Runs the engine in edit mode. It derives straight from EngineTest, so nodes come from the engine
// itself and are active at once, with no Wake() to wait for.
class MotionEditTest : public test::EngineTest {
protected:
    MotionEditTest() : test::EngineTest(1.0 / 60, DevicePlatform::Desktop, RunMode::Edit) {}
};

TEST_F(MotionEditTest, CircleGeneraterWaitsForPlayWhileEditing) {
    SceneNode* prefab = engine().CreateNode("Prefab");
    SceneNode* gen = engine().CreateNode("Circle Tool");
    auto* circle = gen->AddComponent<CircleGenerater>();
    circle->_ObjPrefab = prefab;
    circle->_Generate = true;
    Frames(3);
    // In play a single frame uses the request up. Here it must survive several, so that it can
    // still be acted on once play begins.
    EXPECT_TRUE(circle->_Generate) << "the request stays set";
    EXPECT_EQ(gen->ChildCount(), 0u);
}

// Every field of the motion components is read from a scene file and written back as it was.
TEST_F(MotionEditTest, FieldsReadAndWriteBackUnchanged) {
    test::TempDir assets;
    // The scene refers to these settings by path, so the file has to exist before the scene is
    // loaded. When written back, the scene must hold the path again and not the contents.
    assets.Write("data/hit.json", R"({"format": "shimmer/1", "type": "CameraShakeSO", "fields": {"shakeAmount": 0.4}})");
    // Fields the text leaves out, such as X and Z of the position lock, have to stay out of the
    // written scene too, because the two are compared as a whole.
    const std::string text = R"({
  "format": "shimmer/1",
  "name": "Motion",
  "nodes": [
    {
      "name": "Pivot",
      "components": [
        {
          "type": "Rotation",
          "speed": 45
        },
        {
          "type": "Rotator",
          "_Speed": [0, 90, 5]
        },
        {
          "type": "SetFixedRotation",
          "_FixedRotation": [10, 0, 0]
        },
        {
          "type": "WorldRotationLock"
        },
        {
          "type": "WorldPositionLock",
          "Y": true
        },
        {
          "type": "LookAt",
          "_LookAtCam": true,
          "_LookAtSpeed": 3,
          "_Target": "@/Pivot",
          "offset": [0, 180, 0]
        },
        {
          "type": "HarmonicMotion",
          "startTime": 0.5,
          "MaxAngleDeflection": 12,
          "SpeedOfPendulum": 2,
          "pivot": "@/Pivot"
        },
        {
          "type": "AnimateObj",
          "_MoveSpace": "World",
          "_Loop": false,
          "_Steps": [
            {
              "_Ease": "OutBack",
              "time": 0.5,
              "pos": [0, 1, 0]
            }
          ]
        },
        {
          "type": "RotateObj",
          "_AnimateAtStart": false,
          "_Steps": [
            {
              "time": 2,
              "rot": [0, 180, 0]
            }
          ]
        },
        {
          "type": "ScaleAnim",
          "_StartOnEnable": false,
          "scaleList": [
            {
              "scale": [1.2, 1.2, 1.2],
              "_Time": 0.3
            }
          ]
        },
        {
          "type": "CameraShake",
          "CamShakeList": [
            {
              "_Type": "OnObstacleHit",
              "_CamShakeSO": "data/hit.json"
            }
          ],
          "camTransform": "@/Pivot",
          "shakeAmount": 0.2
        },
        {
          "type": "FakeGravity",
          "useFakeGravity": true,
          "fakeGravity": [0, -20, 0]
        },
        {
          "type": "DistanceChecker",
          "ignoreY": false,
          "findDist": true,
          "tr1": "@/Pivot",
          "tr2": "@/Pivot"
        },
        {
          "type": "CircleGenerater",
          "_Generate": true,
          "_ObjPrefab": "@/Pivot",
          "radius": 2,
          "count": 6
        }
      ]
    }
  ]
}
)";
    assets.Write("scenes/Motion.json", text);
    EngineDesc desc;
    desc.assetsDir = assets.path();
    desc.mode = RunMode::Edit;
    // The engine has to be made anew on the temporary folder before the scene is loaded. Edit mode
    // matters as well: in play the frame below would clear findDist and _Generate and advance
    // startTime, and the written scene would differ from the text.
    Remake(desc);
    ASSERT_TRUE(engine().LoadSceneNow("Motion"));
    Frames(1);  // only the circle tool runs while editing, and it waits for play
    // The same keys, in the same order, with the same values.
    EXPECT_EQ(Json::parse(SceneFileText(engine().activeScene(), &engine().assets())), Json::parse(text));

    // Counts past their bounds do not load, and say which field and which range.
    assets.Write("scenes/Big.json", R"({"format": "shimmer/1", "nodes": [{"name": "N",
        "components": [{"type": "CircleGenerater", "count": 1000000}]}]})");
    // One million lies above the upper bound of 10000. The whole scene is refused; the count is
    // not cut down to fit.
    EXPECT_FALSE(engine().LoadSceneNow("Big"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "/nodes/0/components/0/count")) << log.lines().back().text;
    EXPECT_TRUE(log.Contains(LogLevel::Error, "from 0 to 10000"));
}

}  // namespace
}  // namespace shimmer
