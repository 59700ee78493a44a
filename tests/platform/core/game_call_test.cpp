// Whatever game code throws when the engine calls it is logged in one line
// naming the node, the component and the method, and the frame goes on.
#include "platform/core/game_call.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/routine.h"
#include "platform/core/serialize.h"
#include "platform/core/stored_call.h"
#include "platform/physics/physics.h"
#include "platform/tween/tween.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Throws in the one moment or method named by failIn.
class Thrower : public Component {
public:
    static constexpr const char* kTypeName = "TestThrower";
    static inline std::string failIn;

    void Awake() override { Check("Awake"); }
    void OnEnable() override { Check("OnEnable"); }
    void Start() override { Check("Start"); }
    void Update() override { Check("Update"); }
    void FixedUpdate() override { Check("FixedUpdate"); }
    void LateUpdate() override { Check("LateUpdate"); }
    void OnTriggerEnter(Collider&) override { Check("OnTriggerEnter"); }
    void OnDisable() override { Check("OnDisable"); }
    void OnDestroy() override { Check("OnDestroy"); }
    Routine Run() {
        co_await NextFrame();
        Check("Run");
    }
    void Poke() { Check("Poke"); }
    // For callbacks made elsewhere (tweens).
    void Check(const char* moment) {
        if (failIn == moment) throw std::runtime_error(std::string("broke in ") + moment);
    }

    template <class V>
    static void Fields(V& v) {
        v.Method("Run", &Thrower::Run);
        v.Method("Poke", &Thrower::Poke);
    }
};

// Counts the frames it is updated in: the frame went on past the thrower.
class Steady : public Component {
public:
    static constexpr const char* kTypeName = "TestSteady";
    int updates = 0;
    void Update() override { ++updates; }
};

class GameCalls : public test::EngineTest {
protected:
    GameCalls() : EngineTest(1.0 / 50) {  // one fixed step per frame
        RegisterComponent<Thrower>();
        RegisterComponent<Steady>();
    }
    ~GameCalls() override { Thrower::failIn.clear(); }
};

TEST_F(GameCalls, EveryCallIntoGameCodeIsCaughtAndNamed) {
    struct Case {
        const char* moment;
        void (*provoke)(Engine&, Thrower&);
        const char* line;  // "" : the usual "TestThrower.<moment> on "Boom" threw: broke in <moment>"
    } cases[] = {
        {"Awake", nullptr, ""},
        {"OnEnable", nullptr, ""},
        {"Start", nullptr, ""},
        {"Update", nullptr, ""},
        {"FixedUpdate", nullptr, ""},
        {"LateUpdate", nullptr, ""},
        {"OnDisable", [](Engine&, Thrower& t) { t.node().SetActive(false); }, ""},
        {"OnDestroy", [](Engine& e, Thrower& t) { e.Destroy(t.node()); }, ""},
        {"OnTriggerEnter", [](Engine& e, Thrower&) { e.activeScene().Find("Mover")->SetPosition({0.1f, 0, 0}); }, ""},
        {"Run", [](Engine&, Thrower& t) { t.StartRoutine("Run"); },
         "routine stopped: TestThrower.Run on \"Boom\" threw: broke in Run"},
        {"Poke", [](Engine&, Thrower& t) { t.Invoke("Poke", 0.05f); }, ""},
        {"Poke",
         [](Engine&, Thrower& t) {
             StoredCall call;
             call.target = &t;
             call.method = t.type().ops->FindMethod("Poke");
             LoadContext ctx("test", nullptr, nullptr);
             call.args = call.method->bind(ctx, Json::array());
             InvokeAll({call});
         },
         "stored call: TestThrower.Poke on \"Boom\" threw: broke in Poke"},
        {"OnUpdate", [](Engine&, Thrower& t) { Tween::Float(&t, 0, 1, 0.05f, [&t](float) { t.Check("OnUpdate"); }); },
         "tween: TestThrower.OnUpdate on \"Boom\" threw: broke in OnUpdate"},
        {"OnFinished",
         [](Engine&, Thrower& t) {
             Tween::Float(&t, 0, 1, 0.05f, [](float) {}).OnFinished([&t] { t.Check("OnFinished"); });
         },
         "tween: TestThrower.OnFinished on \"Boom\" threw: broke in OnFinished"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moment);
        Thrower::failIn = c.moment;
        log.Clear();
        SceneNode* boom = engine().CreateNode("Boom");
        boom->SetActive(false);
        boom->AddComponent<SphereCollider>()->isTrigger = true;
        Thrower* thrower = boom->AddComponent<Thrower>();
        SceneNode* mover = engine().CreateNode("Mover");
        mover->SetPosition({5, 0, 0});
        mover->AddComponent<BoxCollider>();
        mover->AddComponent<Rigidbody>()->isKinematic = true;
        Steady* steady = engine().CreateNode("Calm")->AddComponent<Steady>();
        boom->SetActive(true);

        Frames(3);
        if (c.provoke) c.provoke(engine(), *thrower);
        Frames(5);

        EXPECT_EQ(steady->updates, 8) << "every frame ran to its end";
        const std::string want = *c.line ? std::string(c.line)
                                         : std::string("TestThrower.") + c.moment + " on \"Boom\" threw: broke in " +
                                               c.moment;
        ASSERT_GE(log.Count(LogLevel::Error), 1);
        for (const auto& l : log.lines()) EXPECT_EQ(l.text, want);
        // The every-frame moments fail every frame; anything else fails once (a
        // throwing tween is stopped, a routine ends).
        const std::string moment = c.moment;
        if (moment != "Update" && moment != "FixedUpdate" && moment != "LateUpdate") {
            EXPECT_EQ(log.Count(LogLevel::Error), 1) << "one line per failed call";
        }

        Thrower::failIn.clear();
        for (const char* name : {"Boom", "Mover", "Calm"})
            if (SceneNode* n = engine().activeScene().Find(name)) engine().DestroyImmediate(*n);
    }
}

// A call by name from outside the frame (a script) gets the same line as its error.
TEST_F(GameCalls, CallsByNameReportTheThrowAsTheirError) {
    Thrower* t = engine().CreateNode("Boom")->AddComponent<Thrower>();
    Thrower::failIn = "Poke";
    const MethodInfo* poke = t->type().ops->FindMethod("Poke");
    ASSERT_NE(poke, nullptr);
    std::string error;
    EXPECT_FALSE(poke->invoke(*t, Json::array(), error));
    EXPECT_EQ(error, "TestThrower.Poke on \"Boom\" threw: broke in Poke");
}

// Something that is not a std::exception is caught too.
TEST_F(GameCalls, AnythingThrownIsCaught) {
    EXPECT_FALSE(GuardedCall(nullptr, "Tick", [] { throw 42; }));
    ASSERT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_EQ(log.lines()[0].text, "Tick threw: an exception that is not a std::exception");
    EXPECT_TRUE(GuardedCall(nullptr, "Tick", [] {}));
}

}  // namespace
}  // namespace shimmer
