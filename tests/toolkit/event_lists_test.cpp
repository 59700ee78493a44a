// Event lists: immediate and deferred entries, the shared runner, the lists run
// on enable, on disable and in loops, and the display names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/core/serialize.h"
#include "platform/core/time.h"
#include "support/engine_fixture.h"
#include "toolkit/execute_functions.h"
#include "toolkit/functions_loop.h"
#include "toolkit/ui_events.h"

namespace shimmer {
namespace {

// What was called, in order: "name@frame" for calls made during a frame step, "name@in"
// for those made inside a test's own call (such as Invoke), and "late@frame" from
// LateUpdate, so that an end-of-frame call shows after it.
std::vector<std::string> g_calls;
// True only while a test makes a call of its own. It has to be false again before frames are
// stepped, or Note would mark their calls as "in" too.
bool g_inTestCall = false;

// The target of the stored calls in these tests. It writes into the global g_calls and not into a
// field, so the record outlives the component, its scene and a remade engine.
class Recorder : public Component {
public:
    static constexpr const char* kTypeName = "TestEventRecorder";
    // Off by default, since otherwise every frame would add a "late" line to the calls that the
    // tests compare whole.
    bool watchLate = false;
    // A list that Inner() runs: a list run from an entry of another list.
    UIEvents inner;

    // Passes the recorder's own node as the owner of the inner list, so the inner list's deferred
    // entries depend on that node and not on the outer list's owner.
    void Inner() { inner.Invoke(node()); }
    void Note(std::string what) {
        g_calls.push_back(what + "@" + (g_inTestCall ? std::string("in") : std::to_string(Time::frameCount())));
    }
    // Does nothing. It gives the label test a call with parameters of several kinds to write out.
    void Args(Ref<SceneNode>, bool, float, Vector3, std::string, Ref<Recorder>) {}
    void LateUpdate() override {
        if (watchLate) g_calls.push_back("late@" + std::to_string(Time::frameCount()));
    }

    // Makes the methods known under the names that the JSON entries use. The inner list is not
    // named here, so tests set it from code.
    template <class V>
    static void Fields(V& v) {
        v("watchLate", &Recorder::watchLate);
        v.Method("Note", &Recorder::Note);
        v.Method("Inner", &Recorder::Inner);
        v.Method("Args", &Recorder::Args);
    }
};

// Loads lists from JSON the way a scene file gives them.
class EventListTest : public test::EngineTest {
protected:
    // Frames of a quarter second: delays of 0.5 and 1 s end on frame boundaries.
    EventListTest() : test::EngineTest(0.25) {
        // The type has to be registered before any JSON or path names it as TestEventRecorder.
        RegisterComponent<Recorder>();
        g_calls.clear();
        recorderNode = engine().CreateNode("Rec");
        recorder = recorderNode->AddComponent<Recorder>();
        // The node that InvokeNow passes as the owner; deferred entries look at whether it is
        // active when their time comes.
        owner = engine().CreateNode("Owner");
        Frames(1);
        g_calls.clear();
    }
    ~EventListTest() override { g_calls.clear(); }

    // A component's fields from JSON, references resolving in the active scene.
    void Load(Component& c, const std::string& json) {
        // The scene's root goes into the context so that paths such as "@/Rec" are looked up from
        // there.
        LoadContext ctx("test", &engine().activeScene().root(), &engine().assets());
        c.type().ops->load(c, ctx, Json::parse(json));
        // References put off during the load are filled in here, so a list can reach its targets
        // only after this.
        ctx.ResolveDeferred();
    }
    // One entry calling Recorder.Note(what), with `options` added to it.
    static std::string Entry(const std::string& what, const std::string& options = "") {
        return R"({"ev": {"target": "@/Rec:TestEventRecorder", "method": "Note", "args": [")" + what + R"("]})" +
               (options.empty() ? "" : ", " + options) + "}";
    }
    // Makes a list by loading it into a component, the way a scene does, and returning a copy.
    // Disabling the holder runs the list once: its immediate calls are cleared below, and its
    // deferred entries are dropped when due because their owner is gone, unless they set
    // invokeOnlyIfActive to false.
    UIEvents List(const std::string& entries) {
        auto* holder = engine().CreateNode("Holder")->AddComponent<ExecuteFunctionsOnDisable>();
        Load(*holder, R"({"functionsToRun": {"events": [)" + entries + "]}}");
        UIEvents list = holder->functionsToRun;
        holder->SetEnabled(false);  // its own list is not under test
        engine().DestroyImmediate(holder->node());
        g_calls.clear();
        return list;
    }
    // Runs the list for the owner with the flag up, so immediate entries are recorded as "in" and
    // deferred ones, which run later, with their frame number.
    void InvokeNow(const UIEvents& list) {
        g_inTestCall = true;
        list.Invoke(*owner);
        g_inTestCall = false;
    }

    SceneNode* recorderNode = nullptr;
    Recorder* recorder = nullptr;
    SceneNode* owner = nullptr;
};

using Calls = std::vector<std::string>;

TEST_F(EventListTest, WhenAnEntryRuns) {
    struct Case {
        const char* name;
        std::string options;
        float timeScale;
        int frames;
        Calls expected;
    };
    // A frame is 0.25 s, so 0.5 s is two frames, 1 s four and 2 s eight. Game and real time agree
    // at scale 1; only the last two cases tell them apart. The place of "late" matters too: a
    // plain delay ends before that frame's LateUpdate, an end-of-frame wait after it.
    const std::vector<Case> cases = {
        {"delay 0 runs inside Invoke, its random delay ignored", R"("randomDelay": [1, 2], "delayByFrame": true)", 1, 1,
         {"e@in"}},
        {"a negative delay runs inside Invoke too", R"("delay": -1)", 1, 1, {"e@in"}},
        {"a negative delay with delayByFrame runs at the end of the frame", R"("delay": -1, "delayByFrame": true)", 1, 1,
         {"late@1", "e@1"}},
        {"delay 0.5 waits two frames of game time", R"("delay": 0.5)", 1, 3, {"e@2", "late@2"}},
        {"delay 0.5 then the end of that frame", R"("delay": 0.5, "delayByFrame": true)", 1, 3, {"late@2", "e@2"}},
        {"delay 2 while paused: 2 s of real time", R"("delay": 2)", 0, 9, {"e@8", "late@8"}},
        {"delay 1 at time scale 0.5 is measured in real time", R"("delay": 1)", 0.5f, 5, {"e@4", "late@4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine().SetTimeScale(c.timeScale);
        UIEvents list = List(Entry("e", c.options));
        // Taken after the list is made and right before Invoke, so the first frame stepped below
        // counts as 1.
        const uint64_t start = Time::frameCount();
        InvokeNow(list);
        recorder->watchLate = true;
        Frames(c.frames);
        recorder->watchLate = false;
        // Frame numbers relative to the one before Invoke.
        Calls seen;
        for (const std::string& s : g_calls) {
            const size_t at = s.find('@');
            const std::string when = s.substr(at + 1);
            // Such a call has no frame number, and converting "in" to a number would throw.
            if (when == "in") {
                seen.push_back(s);
                continue;
            }
            // For example, with start at 7 a call recorded as "e@9" becomes "e@2".
            const std::string rel = std::to_string(std::stoull(when) - start);
            const std::string kind = s.substr(0, at);
            if (kind == "late" && std::find_if(c.expected.begin(), c.expected.end(), [&](const std::string& e) {
                                      return e == "late@" + rel;
                                  }) == c.expected.end())
                continue;  // only the LateUpdates that place the call are kept
            seen.push_back(kind + "@" + rel);
        }
        EXPECT_EQ(seen, c.expected);
        g_calls.clear();
    }
}

// A list run from an entry of another runs whole, in its place, and the outer one
// goes on where it was; again and again, as lists run once their room is made.
TEST_F(EventListTest, AListRunFromAnEntryRunsInItsPlace) {
    // The middle entry waits, so b3 must overtake b2 while a2 still comes after the whole inner
    // list.
    recorder->inner = List(Entry("b1") + ", " + Entry("b2", R"("delay": 0.5)") + ", " + Entry("b3"));
    const UIEvents outer = List(Entry("a1") + R"(, {"ev": {"target": "@/Rec:TestEventRecorder", "method": "Inner"}}, )" +
                                Entry("a2"));
    Frames(3);  // making a list runs it once (its holder is disabled): its deferred entry goes by
    g_calls.clear();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        InvokeNow(outer);
        // Only b2 is missing: it waits in the runner while the outer list goes on to a2.
        EXPECT_EQ(g_calls, (Calls{"a1@in", "b1@in", "b3@in", "a2@in"}));
        g_calls.clear();
        // b2 is due after two frames, so three are enough for it to run before the next round
        // begins.
        Frames(3);
        EXPECT_EQ(g_calls.size(), 1u);
        // A failed EXPECT does not end the test, so the empty case is handled here before the
        // first element is read.
        EXPECT_EQ(g_calls.empty() ? "" : g_calls[0].substr(0, 3), "b2@") << "the deferred entry of the inner list";
        g_calls.clear();
    }
}

TEST_F(EventListTest, RandomDelaysDrawBetweenTheirBoundsInGameAndRealTime) {
    for (float scale : {1.0f, 0.0f}) {
        SCOPED_TRACE(scale);
        engine().SetTimeScale(scale);
        // A tiny delay still defers; the random delay then replaces it.
        UIEvents list = List(Entry("r", R"("delay": 0.001, "randomDelay": [1, 2])"));
        // Game time stands still in the round at scale 0, so real time is the measure that serves
        // both rounds.
        const double start = Time::realtimeAsDouble();
        InvokeNow(list);
        // Stays at -1 if the entry never runs, which then fails the lower bound below.
        double ranAt = -1;
        // Twelve frames are 3 s, well past the longest delay, so the loop ends even if nothing is
        // called.
        for (int i = 0; i < 12 && ranAt < 0; ++i) {
            Frames(1);
            if (!g_calls.empty()) ranAt = Time::realtimeAsDouble() - start;
        }
        EXPECT_GE(ranAt, 1.0);
        EXPECT_LE(ranAt, 2.25) << "within a frame of the upper bound";
        g_calls.clear();
    }
}

TEST_F(EventListTest, DeferredEntriesRunInTheOrderOfTheirTimes) {
    // The longer delay is listed first, so running the entries in list order would give the wrong
    // result. The last entry has a delay but nothing to call.
    UIEvents list = List(Entry("one", R"("delay": 1)") + "," + Entry("half", R"("delay": 0.5)") + "," +
                         Entry("now") + "," + Entry("off", R"("disable": true)") + R"(, {"delay": 0.25})");
    InvokeNow(list);
    Frames(5);
    // These are absolute frame numbers. The fixture has already stepped one frame, so 0.5 s ends
    // at 1 + 2 = 3 and 1 s at 1 + 4 = 5.
    EXPECT_EQ(g_calls, (Calls{"now@in", "half@3", "one@5"}))
        << "switched off entries and entries without a call are skipped";
}

TEST_F(EventListTest, TheRunnerIsMadeOnDemandOncePerScene) {
    EXPECT_FALSE(UIEventsMono::instance);
    UIEvents immediate = List(Entry("now"));
    InvokeNow(immediate);
    EXPECT_FALSE(UIEventsMono::instance) << "immediate entries need no runner";

    UIEvents later = List(Entry("later", R"("delay": 1)"));
    InvokeNow(later);
    // The second deferred entry has to find the runner made for the first; the count of runners
    // below checks that.
    InvokeNow(later);
    UIEventsMono* runner = UIEventsMono::instance.Get();
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(runner->node().name(), "UIEventsMonoInstance");
    int runners = 0;
    // Counts through the whole hierarchy, since looking only at the shared reference would not
    // show a second runner.
    engine().activeScene().root().ForEachInHierarchy([&](SceneNode& n) { runners += n.GetComponent<UIEventsMono>() != nullptr; });
    EXPECT_EQ(runners, 1);

    // A disabled runner is given up; the next deferred entry makes another.
    runner->SetEnabled(false);
    EXPECT_FALSE(UIEventsMono::instance);
    // Invoked in the same frame as the two before, so all three are due at frame 5, although two
    // wait in the disabled runner and one in the new one.
    InvokeNow(later);
    ASSERT_TRUE(UIEventsMono::instance);
    EXPECT_NE(UIEventsMono::instance.Get(), runner);
    Frames(5);
    EXPECT_EQ(g_calls, (Calls{"later@5", "later@5", "later@5"}))
        << "a disabled runner's routines go on, like any component's: only its node's deactivation stops them";
}

TEST_F(EventListTest, ASceneLoadTakesTheRunnerAndItsWaitingEntries) {
    test::TempDir assets;
    // The scene has a recorder of its own, so the path in the entries finds a target after each
    // load.
    assets.Write("scenes/Next.json", R"({"format": "shimmer/1", "nodes": [{"name": "Rec",
        "components": [{"type": "TestEventRecorder"}]}]})");
    EngineDesc desc;
    desc.assetsDir = assets.path();
    desc.fixedFrameTime = 0.25;
    // The nodes made by the fixture's constructor go with the old engine. The owner is made again
    // below, and the recorder pointer must not be used in this test.
    Remake(desc);
    ASSERT_TRUE(engine().LoadSceneNow("Next"));
    // A list run on disable, with a deferred entry, is disabled by the load itself.
    auto* onDisable = engine().CreateNode("Leaving")->AddComponent<ExecuteFunctionsOnDisable>();
    // With invokeOnlyIfActive false, the loss of its owner would not drop the entry, so its
    // silence must come from the load itself.
    Load(*onDisable, R"({"functionsToRun": {"events": [)" + Entry("late", R"("delay": 0.5, "invokeOnlyIfActive": false)") + "]}}");
    owner = engine().CreateNode("Owner");
    UIEvents list = List(Entry("waiting", R"("delay": 0.5, "invokeOnlyIfActive": false)"));
    InvokeNow(list);
    ASSERT_TRUE(UIEventsMono::instance);
    // The load disables "Leaving", whose list then has a deferred entry to hand over while the old
    // scene goes. Neither that entry nor the waiting one may reach the new scene.
    ASSERT_TRUE(engine().LoadSceneNow("Next"));
    EXPECT_FALSE(UIEventsMono::instance);
    // Four frames are 1 s, twice the delay of both entries.
    Frames(4);
    // The message is built only when the check fails, so an empty list's front is never read.
    EXPECT_TRUE(g_calls.empty()) << g_calls.front();
    owner = engine().CreateNode("Owner");  // the first owner went with its scene
    InvokeNow(list);
    EXPECT_TRUE(UIEventsMono::instance) << "the next deferred entry makes a new runner";
}

TEST_F(EventListTest, ADeferredEntryTestsItsOwnersNodeWhenItsTimeComes) {
    struct Case {
        const char* name;
        bool invokeOnlyIfActive;
        bool reactivate;
        Calls expected;
    };
    // In each case the node is switched off at frame 0 and the entry is due at frame 4. Only the
    // node's state at frame 4 counts, not what it was in between.
    const std::vector<Case> cases = {
        {"owner deactivated and still inactive: dropped", true, false, {}},
        {"owner active again by then: runs", true, true, {"gone@4"}},
        {"without the test it runs anyway", false, false, {"gone@4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneNode* node = engine().CreateNode("Panel");
        auto* off = node->AddComponent<ExecuteFunctionsOnDisable>();
        Load(*off, std::string(R"({"functionsToRun": {"events": [)") +
                       Entry("gone", std::string(R"("delay": 1, "invokeOnlyIfActive": )") +
                                         (c.invokeOnlyIfActive ? "true" : "false")) +
                       "]}}");
        const uint64_t start = Time::frameCount();
        // Deactivating the node disables the component, which runs its list with this same node as
        // the owner.
        node->SetActive(false);
        Frames(2);
        // This is half way through the wait, early enough for the node to be active when the entry
        // is due.
        if (c.reactivate) node->SetActive(true);
        Frames(3);
        Calls seen;
        // Five characters, "gone@", stand before the frame number.
        for (const std::string& s : g_calls) seen.push_back("gone@" + std::to_string(std::stoull(s.substr(5)) - start));
        EXPECT_EQ(seen, c.expected);
        g_calls.clear();
        engine().DestroyImmediate(*node);
    }
}

TEST_F(EventListTest, ADeferredEntryOutlivesItsOwner) {
    SceneNode* node = engine().CreateNode("Panel");
    auto* off = node->AddComponent<ExecuteFunctionsOnDisable>();
    Load(*off, R"({"functionsToRun": {"events": [)" + Entry("after", R"("delay": 0.5, "invokeOnlyIfActive": false)") +
                   "," + Entry("dropped", R"("delay": 0.5)") + "]}}");
    // Destroying the node disables the component first, so both entries are handed over before
    // their owner goes, and wait without it.
    engine().DestroyImmediate(*node);
    Frames(3);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls.front().substr(0, 6), "after@") << "a destroyed owner's node is not active";
}

TEST_F(EventListTest, OnEnableRunsAfterItsEndOfFrameWaits) {
    for (int waits : {0, 1, 2}) {
        SCOPED_TRACE(waits);
        SceneNode* node = engine().CreateNode("Panel");
        // The node is inactive before the component is added, so the component is first enabled
        // below, after its list has been loaded.
        node->SetActive(false);
        auto* on = node->AddComponent<ExecuteFunctionsOnEnable>();
        Load(*on, "{\"delayInvokeByFrames\": " + std::to_string(waits) + R"(, "functionsToRun": {"events": [)" +
                      Entry("shown") + "]}}");
        const uint64_t start = Time::frameCount();
        // The flag covers only the activation: with 0 waits the list runs inside it and is
        // recorded as "in", while waiting lists run later and get a frame number.
        g_inTestCall = true;
        node->SetActive(true);
        g_inTestCall = false;
        recorder->watchLate = true;
        Frames(3);
        recorder->watchLate = false;
        // With no wait, the list runs while the component is being enabled; each wait is
        // the end of one more frame, after that frame's LateUpdate.
        Calls kept;
        for (const std::string& s : g_calls) {
            if (s == "shown@in") kept.push_back(s);
            else if (s.rfind("shown@", 0) == 0) kept.push_back("shown@" + std::to_string(std::stoull(s.substr(6)) - start));
        }
        // For waits of 0, 1 and 2 this expects "shown@in", "shown@1" and "shown@2".
        EXPECT_EQ(kept, (Calls{waits == 0 ? "shown@in" : "shown@" + std::to_string(waits)}));
        if (waits == 2) {
            const auto late = std::find(g_calls.begin(), g_calls.end(), "late@" + std::to_string(start + 2));
            const auto shown = std::find(g_calls.begin(), g_calls.end(), "shown@" + std::to_string(start + 2));
            // Compares places in the record of calls. A missing "late" would be found at the end,
            // which is not before "shown", so the check fails then too.
            EXPECT_LT(late, shown) << "at the end of the frame";
        }
        g_calls.clear();

        // Deactivated before its waits end, the list does not run; enabled again, it starts afresh.
        if (waits == 2) {
            // The second activation starts two new waits, of which one frame uses up one. The node
            // is then switched off with a wait left, and three more frames would be enough to show
            // a list that had gone on.
            node->SetActive(false);
            node->SetActive(true);
            Frames(1);
            node->SetActive(false);
            Frames(3);
            EXPECT_TRUE(g_calls.empty());
        }
        engine().DestroyImmediate(*node);
        g_calls.clear();
    }
}

class FunctionsLoopTest : public EventListTest {
protected:
    // Loads a loop without starting it and points loopNode at its node. A second call in one test
    // leaves the first loop in the scene.
    FunctionsLoop* MakeLoop(const std::string& json) {
        loopNode = engine().CreateNode("Loop");
        FunctionsLoop* loop = loopNode->AddComponent<FunctionsLoop>();
        Load(*loop, json);
        g_calls.clear();
        return loop;
    }
    // The calls with frame numbers counted from `start`.
    Calls Since(uint64_t start) const {
        Calls out;
        // Every call has to carry a frame number here: one recorded as "in" would not convert. The
        // loop tests therefore start their loops without raising the flag.
        for (const std::string& s : g_calls) {
            const size_t at = s.find('@');
            out.push_back(s.substr(0, at) + "@" + std::to_string(std::stoull(s.substr(at + 1)) - start));
        }
        return out;
    }
    SceneNode* loopNode = nullptr;
};

// Fields without the outer braces, so that each test can put others beside them. Both bounds of a
// wait are equal, which makes the random draw exact: 1 s after g0 and 0.5 s after g1.
const std::string kTwoGroups = std::string(R"("eventsArrayWithWait": [
    {"events": {"events": [)") + R"({"ev": {"target": "@/Rec:TestEventRecorder", "method": "Note", "args": ["g0"]}}]},
     "waitTime": [1, 1]},
    {"events": {"events": [{"ev": {"target": "@/Rec:TestEventRecorder", "method": "Note", "args": ["g1"]}}]},
     "waitTime": [0.5, 0.5]}])";

TEST_F(FunctionsLoopTest, GroupsRunInTurnWithTheirWaitsOnceOrForever) {
    struct Case {
        const char* name;
        std::string fields;
        Calls expected;
        bool runningAfter;
    };
    // At four frames a second g1 follows g0 by 4 frames, and a new round follows g1 by 2, giving
    // 0, 4, 6 and 10. An initial delay of 0.5 s moves everything by 2 frames.
    const std::vector<Case> cases = {
        {"once: group 0, its wait, group 1, its wait, end", R"({"loop": false, )" + kTwoGroups + "}",
         {"g0@0", "g1@4"}, false},
        {"looping: group 0 again after group 1's wait", R"({"loop": true, )" + kTwoGroups + "}",
         {"g0@0", "g1@4", "g0@6", "g1@10"}, true},
        {"an initial delay comes first", R"({"loop": false, "initialDelay": [0.5, 0.5], )" + kTwoGroups + "}",
         {"g0@2", "g1@6"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FunctionsLoop* loop = MakeLoop(c.fields);
        const uint64_t start = Time::frameCount();
        loop->StartEventsLoop();
        // Eleven frames reach just past the last expected call, at frame 10.
        Frames(11);
        EXPECT_EQ(Since(start), c.expected);
        g_calls.clear();
        // A round takes 1.5 s, or 6 frames, so a loop that is still running must call something
        // within 8.
        Frames(8);
        EXPECT_EQ(!g_calls.empty(), c.runningAfter);
        // Also called on the loops that have already ended, where it has nothing left to stop.
        loop->StopEventsLoop();
        g_calls.clear();
        Frames(8);
        EXPECT_TRUE(g_calls.empty()) << "stopped";
        engine().DestroyImmediate(*loopNode);
    }
}

TEST_F(FunctionsLoopTest, StartsOnlyOnAnActiveNodeAndTwoStartsRunTwoLoops) {
    FunctionsLoop* loop = MakeLoop(R"({"loop": false, )" + kTwoGroups + "}");
    loopNode->SetActive(false);
    loop->StartEventsLoop();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "not started")) << "an inactive node is tested first, quietly";

    loopNode->SetActive(true);
    loop->StartEventsLoop();
    loop->StartEventsLoop();
    // Each start runs group 0 inside the call, so both calls are there before any frame is
    // stepped.
    EXPECT_EQ(g_calls.size(), 2u) << "two loops side by side";
    loop->StopEventsLoop();
    // g1 would be due after 4 frames, so a loop that had survived the stop would raise the count.
    Frames(8);
    EXPECT_EQ(g_calls.size(), 2u) << "one stop ends both";

    // startOnEnable starts it each time the component is enabled.
    g_calls.clear();
    loop->startOnEnable = true;
    loopNode->SetActive(false);
    loopNode->SetActive(true);
    EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(FunctionsLoopTest, ALoopThatNeverWaitsTakesAFramePerRound) {
    // No groups at all, and groups whose waits pass at once (real time, the game paused).
    FunctionsLoop* empty = MakeLoop(R"({"loop": true})");
    // With no groups there is nothing to wait for. If a round did not give up the frame by itself,
    // this call or the next frame would never return.
    empty->StartEventsLoop();
    Frames(3);
    EXPECT_EQ(engine().scheduler().RunningCount() > 0, true) << "still looping, without holding the frame";

    engine().SetTimeScale(0);
    // The first group waits 0 s and the second gives no wait and has no entries, so neither holds
    // a round back. The empty loop still runs beside this one, but it makes no calls.
    FunctionsLoop* quick = MakeLoop(R"({"loop": true, "eventsArrayWithWait": [
        {"events": {"events": [{"ev": {"target": "@/Rec:TestEventRecorder", "method": "Note", "args": ["q"]}}]},
         "waitTime": [0, 0]},
        {"events": {"events": []}}]})");
    const uint64_t start = Time::frameCount();
    quick->StartEventsLoop();
    Frames(3);
    // The first round runs inside the start and one more in each of the three frames, which makes
    // four.
    EXPECT_EQ(Since(start), (Calls{"q@0", "q@1", "q@2", "q@3"})) << "one round a frame";
}

// ---- display names ----

class EventLabels : public FunctionsLoopTest {};

TEST_F(EventLabels, TheBuildersWriteEveryEntry) {
    SceneNode* target = engine().CreateNode("Panel");
    target->AddComponent<FunctionsLoop>();
    auto* gone = engine().CreateNode("Gone")->AddComponent<Recorder>();
    const std::string args = R"("args": ["@/Panel", true, 2.5, [1, 0.5, -3], "two words", "@/Gone:TestEventRecorder"])";
    std::string entries;
    // Twelve equal entries take the numbers from one digit to two, where the start of the label
    // changes.
    for (int i = 0; i < 12; ++i) entries += std::string(i ? "," : "") + R"({"ev": {"target": "@/Panel:FunctionsLoop", "method": "StartEventsLoop"}})";
    auto* off = engine().CreateNode("Off")->AddComponent<ExecuteFunctionsOnDisable>();
    Load(*off, R"({"functionsToRun": {"events": [)" + entries + R"(,
        {"disable": true, "ev": {"target": "@/Panel:FunctionsLoop", "method": "StopEventsLoop"}},
        {"delay": 0.5, "randomDelay": [1, 2.25], "ev": {"target": "@/Rec:TestEventRecorder", "method": "Args", )" +
                     args + "}}]}}");
    engine().DestroyImmediate(gone->node());  // the last argument can no longer be read
    // The labels are written here, so the recorder on "Gone" has to be destroyed before this and
    // the list loaded before that.
    off->OnValidate();
    const std::vector<UIEvent>& e = off->functionsToRun.events;
    // An ASSERT, because the cases below index up to entry 13.
    ASSERT_EQ(e.size(), 14u);
    // A number below 10 takes a dot and padding, so the method names line up with those from 10
    // on. An X marks a switched-off entry, a delay and its random bounds come before the method,
    // and the lost reference reads "Null".
    const std::vector<std::pair<size_t, std::string>> cases = {
        {0, "0.   StartEventsLoop ()  [FunctionsLoop]"},
        {3, "3.   StartEventsLoop ()  [FunctionsLoop]"},
        {9, "9.   StartEventsLoop ()  [FunctionsLoop]"},
        {10, "10  StartEventsLoop ()  [FunctionsLoop]"},
        {12, "12  X StopEventsLoop ()  [FunctionsLoop]"},
        {13, "13  0.5 [1,2.25] Args (Panel,true,2.5,(1, 0.5, -3),two words,Null,)  [TestEventRecorder]"},
    };
    for (const auto& [i, label] : cases) EXPECT_EQ(e[i].label, label) << i;

    // On enable, the target shows as the component's own text form; a loop numbers each group from 0.
    auto* on = engine().CreateNode("On")->AddComponent<ExecuteFunctionsOnEnable>();
    Load(*on, R"({"functionsToRun": {"events": [{"ev": {"target": "@/Panel:FunctionsLoop", "method": "StopEventsLoop"}}, {}]}})");
    on->OnValidate();
    EXPECT_EQ(on->functionsToRun.events[0].label, "0.   StopEventsLoop ()  [Panel (shimmer.FunctionsLoop)]");
    EXPECT_EQ(on->functionsToRun.events[1].label, "1.    ()  [None]") << "an entry without a call";
    FunctionsLoop* loop = MakeLoop(R"({"loop": false, )" + kTwoGroups + "}");
    // Both groups start again at 0, so the two labels differ only in the argument.
    loop->OnValidate();
    EXPECT_EQ(loop->eventsArrayWithWait[0].events.events[0].label, "0.   Note (g0)  [TestEventRecorder]");
    EXPECT_EQ(loop->eventsArrayWithWait[1].events.events[0].label, "0.   Note (g1)  [TestEventRecorder]");
}

TEST_F(EventLabels, AnEditRunWritesThemAndRefusesToSetThem) {
    test::TempDir assets;
    // The scene brings a label of its own, "stale", which loading must accept and validation must
    // replace.
    assets.Write("scenes/Lists.json", R"({"format": "shimmer/1", "nodes": [
        {"name": "Rec", "components": [{"type": "TestEventRecorder"}]},
        {"name": "Panel", "components": [{"type": "ExecuteFunctionsOnDisable", "functionsToRun": {"events": [
            {"label": "stale", "ev": {"target": "@/Rec:TestEventRecorder", "method": "Note", "args": ["x"]}}]}}]}]})");
    EngineDesc desc;
    desc.assetsDir = assets.path();
    desc.mode = RunMode::Edit;
    Remake(desc);
    ASSERT_TRUE(engine().LoadSceneNow("Lists")) << "a scene may write a label";
    engine().StepFrames(1);
    engine().ValidateScene();
    // One line for each entry: the node's path and the component type, a tab, then the label. The
    // built label stands where "stale" was loaded.
    EXPECT_EQ(EventListLabels(engine().activeScene().root()),
              (std::vector<std::string>{"Panel:ExecuteFunctionsOnDisable\t0.   Note (x)  [TestEventRecorder]"}));

    auto* off = engine().activeScene().Find("Panel")->GetComponent<ExecuteFunctionsOnDisable>();
    LoadContext ctx("--set", &engine().activeScene().root(), &engine().assets());
    // This makes the difference: the scene load above accepted a label, while a context with this
    // flag throws for the same field.
    ctx.refuseReadOnly = true;
    try {
        off->type().ops->load(*off, ctx, Json::parse(R"({"functionsToRun": {"events": [{"label": "mine"}]}})"));
        // Reached only if the load did not throw; it records the failure and leaves the test.
        FAIL() << "a read-only field was set";
    } catch (const LoadError& e) {
        // The message has to give the full path to the field, with the entry's index in the list.
        EXPECT_NE(std::string(e.what()).find("/functionsToRun/events/0/label: \"label\" is read-only"), std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace shimmer
