// Timed routines: first step inside the start call, waits on game and real
// time, stopping by handle and by name, stopping with the node, time order.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/routine.h"
#include "platform/core/serialize.h"
#include "platform/core/time.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

class Runner : public Component {
public:
    static constexpr const char* kTypeName = "TestRunner";
    std::vector<std::string> log;
    int calls = 0;

    Routine Steps(std::string name, double wait) {
        log.push_back(name + ":start@" + std::to_string(Time::frameCount()));
        co_await WaitForSeconds(wait);
        log.push_back(name + ":end@" + std::to_string(Time::frameCount()));
    }
    Routine Ticker() {
        for (;;) {
            ++calls;
            co_await NextFrame();
        }
    }
    Routine Named() { return Ticker(); }
    void Ping() { ++calls; }

    template <class V>
    static void Fields(V& v) {
        v.Method("Named", &Runner::Named);
        v.Method("Ping", &Runner::Ping);
    }
};

class Routines : public test::EngineTest {
protected:
    Routines() : EngineTest(0.1) {
        RegisterComponent<Runner>();
        node = engine().CreateNode("runner");
        runner = node->AddComponent<Runner>();
    }
    SceneNode* node;
    Runner* runner;
};

TEST_F(Routines, FirstStepRunsInsideTheStartCall) {
    RoutineHandle h = runner->StartRoutine(runner->Steps("a", 0.25));
    ASSERT_EQ(runner->log.size(), 1u);
    EXPECT_EQ(runner->log[0], "a:start@0");
    EXPECT_TRUE(runner->IsRoutineRunning(h));
    Frames(2);  // 0.2 s
    EXPECT_EQ(runner->log.size(), 1u);
    Frames(1);  // 0.3 s >= 0.25
    EXPECT_EQ(runner->log.back(), "a:end@3");
    EXPECT_FALSE(runner->IsRoutineRunning(h));
}

TEST_F(Routines, AWaitNeverEndsInTheFrameItBegan) {
    Frames(1);
    runner->StartRoutine(runner->Steps("zero", 0));
    EXPECT_EQ(runner->log.size(), 1u);
    Frames(1);
    EXPECT_EQ(runner->log.back(), "zero:end@2");
}

TEST_F(Routines, GameTimeWaitsStretchWithTheTimeScale) {
    runner->StartRoutine(runner->Steps("slow", 0.5));
    engine().SetTimeScale(0.01f);
    Frames(100);  // 10 s of real time = 0.1 s of game time
    EXPECT_EQ(runner->log.size(), 1u);
    Frames(400);
    EXPECT_EQ(runner->log.size(), 2u);
}

TEST_F(Routines, RealTimeWaitsIgnoreTheTimeScale) {
    struct Local {
        static Routine Real(std::vector<std::string>& out) {
            co_await WaitForSecondsRealtime(0.3);
            out.push_back("real");
        }
    };
    engine().SetTimeScale(0.0f);
    runner->StartRoutine(Local::Real(runner->log));
    Frames(2);
    EXPECT_TRUE(runner->log.empty());
    Frames(1);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"real"}));
}

TEST_F(Routines, WaitersWakeInTimeOrderNotStartOrder) {
    runner->StartRoutine(runner->Steps("late", 0.35));
    runner->StartRoutine(runner->Steps("early", 0.15));
    runner->StartRoutine(runner->Steps("mid", 0.25));
    runner->log.clear();
    Frames(4);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"early:end@2", "mid:end@3", "late:end@4"}));
}

TEST_F(Routines, StopByHandleAndByName) {
    RoutineHandle a = runner->StartRoutine(runner->Steps("a", 1));
    runner->StartRoutine("Named");
    runner->StartRoutine("Named");
    Frames(1);
    EXPECT_EQ(runner->calls, 4);  // two tickers: first steps, then one frame each
    runner->StopRoutine(a);
    EXPECT_FALSE(runner->IsRoutineRunning(a));
    runner->StopRoutine(std::string_view("Named"));
    Frames(20);
    EXPECT_EQ(runner->calls, 4);
    EXPECT_EQ(runner->log.size(), 1u) << "the stopped routine never resumed";
    EXPECT_EQ(engine().scheduler().RunningCount(), 0u);
}

// A component's routines are chained through the scheduler's records: stopping
// them in any order, on two components at once, leaves exactly the others running.
TEST_F(Routines, StoppingInAnyOrderLeavesExactlyTheOthers) {
    Runner* other = engine().CreateNode("other")->AddComponent<Runner>();
    const std::vector<std::vector<int>> orders = {{1, 2}, {0, 3}, {3, 0, 2}, {2, 1, 0, 3}};
    for (const std::vector<int>& order : orders) {
        std::vector<RoutineHandle> mine, theirs;
        for (int i = 0; i < 4; ++i) {
            mine.push_back(runner->StartRoutine(runner->Ticker()));
            theirs.push_back(other->StartRoutine(other->Ticker()));
        }
        for (int i : order) runner->StopRoutine(mine[static_cast<size_t>(i)]);
        for (int i = 0; i < 4; ++i) {
            const bool stopped = std::find(order.begin(), order.end(), i) != order.end();
            EXPECT_EQ(runner->IsRoutineRunning(mine[static_cast<size_t>(i)]), !stopped) << i;
            EXPECT_TRUE(other->IsRoutineRunning(theirs[static_cast<size_t>(i)])) << i;
        }
        // Those left are still found through their owner.
        runner->StopAllRoutines();
        for (const RoutineHandle& h : mine) EXPECT_FALSE(runner->IsRoutineRunning(h));
        for (const RoutineHandle& h : theirs) EXPECT_TRUE(other->IsRoutineRunning(h));
        other->StopAllRoutines();
        EXPECT_EQ(engine().scheduler().RunningCount(), 0u);
    }
}

TEST_F(Routines, StopWhenTheNodeIsDeactivatedButNotWhenDisabled) {
    runner->StartRoutine(runner->Ticker());
    runner->SetEnabled(false);
    Frames(2);
    EXPECT_EQ(runner->calls, 3) << "a disabled component keeps its routines";
    node->SetActive(false);
    node->SetActive(true);
    Frames(2);
    EXPECT_EQ(runner->calls, 3);
    node->SetActive(false);
    EXPECT_FALSE(runner->StartRoutine(runner->Ticker())) << "an inactive node starts nothing";
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "inactive"));
}

TEST_F(Routines, StopWhenTheComponentIsDestroyed) {
    runner->StartRoutine(runner->Ticker());
    engine().Destroy(*runner);
    Frames(3);
    EXPECT_EQ(engine().scheduler().RunningCount(), 0u);
}

TEST_F(Routines, ARoutineMayStopItselfOrDestroyItsNode) {
    std::vector<std::string> out;  // outlives the runner, which the second routine destroys
    struct Local {
        static Routine SelfStop(Runner& r, std::vector<std::string>& out) {
            r.StopRoutine(std::string_view("self"));
            out.push_back("after stop");
            co_await NextFrame();
            out.push_back("never");
        }
        static Routine Destroyer(Runner& r) {
            co_await NextFrame();
            Destroy(r.node());
            co_await NextFrame();
        }
    };
    Ref<Runner> alive = runner;
    runner->StartRoutine(Local::SelfStop(*runner, out), "self");
    runner->StartRoutine(Local::Destroyer(*runner));
    Frames(3);
    EXPECT_EQ(out, (std::vector<std::string>{"after stop"}));
    EXPECT_FALSE(alive);
    EXPECT_EQ(engine().scheduler().RunningCount(), 0u);
}

TEST_F(Routines, InvokeCallsARegisteredMethodAfterADelay) {
    runner->Invoke("Ping", 0.25f);
    runner->Invoke("Ping", 0.05f);
    Frames(1);
    EXPECT_EQ(runner->calls, 1);
    Frames(2);
    EXPECT_EQ(runner->calls, 2);
    runner->Invoke("Ping", 0.1f);
    runner->CancelInvoke("Ping");
    Frames(3);
    EXPECT_EQ(runner->calls, 2);
    runner->Invoke("Nope", 0);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no method \"Nope\""));
}

TEST_F(Routines, EndOfFrameRunsAfterTheFrameInTheSameFrame) {
    struct Local {
        static Routine Eof(Runner& r) {
            co_await EndOfFrame();
            r.log.push_back("eof@" + std::to_string(Time::frameCount()));
        }
    };
    Frames(1);
    runner->StartRoutine(Local::Eof(*runner));
    engine().Step();
    EXPECT_EQ(runner->log, (std::vector<std::string>{"eof@2"}));
}

}  // namespace
}  // namespace shimmer
