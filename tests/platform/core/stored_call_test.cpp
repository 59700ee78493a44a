// Stored method calls in scene files: reading, calling, copying, writing back,
// and the load errors of a bad target, method or argument.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/asset_store.h"
#include "platform/core/engine.h"
#include "platform/core/scene_file.h"
#include "platform/core/serialize.h"
#include "platform/core/stored_call.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Records what its methods were called with.
class Bell : public Component {
public:
    // Scene JSON uses this name both as a component's "type" and after the colon in a target such
    // as "@/Other:TestBell", so it must change together with the JSON strings below.
    static constexpr const char* kTypeName = "TestBell";
    // The list form of a stored call, run in list order by InvokeAll. The field single holds one
    // lone call, which the load error cases use, so their expected pointers run through "/single".
    std::vector<StoredCall> onRing;
    StoredCall single;
    std::vector<std::string> heard;

    void Ring() { heard.push_back("ring"); }
    // std::to_string prints a float with six decimals, so the stored arguments [3, 0.5] are heard
    // as "add 3 0.500000".
    void Add(int n, float f) { heard.push_back("add " + std::to_string(n) + " " + std::to_string(f)); }
    // Covers four argument kinds in one call: a string, a bool, a vector stored as an array and a
    // colour stored as hex text. Only the red channel is recorded, so "#FF0000" ends the line with
    // 1.000000.
    void Say(const std::string& s, bool loud, Vector3 at, Color c) {
        heard.push_back("say " + s + (loud ? "!" : "") + " " + ToString(at) + " " + std::to_string(c.r));
    }
    // A node argument is stored as a bare path such as "@/Tower", while the component argument of
    // Answer also needs ":TestBell". An empty reference is recorded as "none" instead of being
    // followed.
    void Point(Ref<SceneNode> at) { heard.push_back("point " + (at ? at->name() : std::string("none"))); }
    void Answer(Ref<Bell> other) { heard.push_back(std::string("answer ") + (other ? other->node().name() : "none")); }
    void Fail() { throw std::runtime_error("cracked"); }
    void RingAll() { InvokeAll(onRing); }
    // Heard in two halves: "toll" during the call itself, "tolled" only once a later frame resumes
    // the coroutine. A call that made the routine without starting it would leave the second half
    // out.
    Routine Toll() {
        heard.push_back("toll");
        co_await NextFrame();
        heard.push_back("tolled");
    }

    template <class V>
    static void Fields(V& v) {
        // The names given here are the keys and method names that scene files may use. The
        // "unknown method" case expects them listed in this order, so moving Ring, Add or Say
        // changes that error text.
        v("onRing", &Bell::onRing);
        v("single", &Bell::single);
        v.Method("Ring", &Bell::Ring);
        v.Method("Add", &Bell::Add);
        v.Method("Say", &Bell::Say);
        v.Method("Point", &Bell::Point);
        v.Method("Answer", &Bell::Answer);
        v.Method("Fail", &Bell::Fail);
        v.Method("Toll", &Bell::Toll);
    }
};

// Gives each test a temporary asset folder with a scene "Main" and a template "pair". Tests load a
// scene, run the calls stored on one Bell, then read the heard list of the Bell that was targeted.
class StoredCalls : public test::EngineTest {
protected:
    StoredCalls() {
        RegisterComponent<Bell>();
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        Remake(desc);
        // These paths start at the template's own root, "/Pair". The scene below places the
        // template under the name "Copy", so the calls only work there if targets and arguments
        // are carried over to the copy's nodes.
        assets_.Write("templates/pair.json", R"({"format": "shimmer/1", "nodes": [{"name": "Pair",
            "components": [{"type": "TestBell", "onRing": [
                {"target": "@/Pair/Echo:TestBell", "method": "Answer", "args": ["@/Pair:TestBell"]},
                {"target": "@/Pair/Echo:TestBell", "method": "Point", "args": ["@/Pair/Echo"]}]}],
            "children": [{"name": "Echo", "components": [{"type": "TestBell"}]}]}]})");
        // Tower's six calls all point at Other, which comes later in the file, so a target may be
        // named before its node is read. The call in single points back at its own component.
        assets_.Write("scenes/Main.json", R"({"format": "shimmer/1", "nodes": [
            {"name": "Tower", "components": [{"type": "TestBell", "onRing": [
                {"target": "@/Other:TestBell", "method": "Ring"},
                {"target": "@/Other:TestBell", "method": "Add", "args": [3, 0.5]},
                {"target": "@/Other:TestBell", "method": "Say", "args": ["hi", true, [1, 2, 3], "#FF0000"]},
                {"target": "@/Other:TestBell", "method": "Point", "args": ["@/Tower"]},
                {"target": "@/Other:TestBell", "method": "Answer", "args": ["@/Tower:TestBell"]},
                {"target": "@/Other:TestBell", "method": "Toll"}],
              "single": {"target": "@/Tower:TestBell", "method": "Ring"}}]},
            {"name": "Other", "components": [{"type": "TestBell"}]},
            {"name": "Copy", "template": "templates/pair.json"}]})");
    }
    // Follows the result of Find without a check, so the path must exist in the active scene. That
    // is why the tests assert that the scene loaded before they call this.
    Bell* BellAt(const char* path) { return engine().activeScene().Find(path)->GetComponent<Bell>(); }

    test::TempDir assets_;
};

TEST_F(StoredCalls, CallTheirMethodsWithTheStoredArguments) {
    ASSERT_TRUE(engine().LoadSceneNow("Main"));
    Bell* tower = BellAt("Tower");
    Bell* other = BellAt("Other");
    ASSERT_EQ(tower->onRing.size(), 6u);
    InvokeAll(tower->onRing);
    EXPECT_EQ(other->heard, (std::vector<std::string>{"ring", "add 3 0.500000", "say hi! (1, 2, 3) 1.000000",
                                                      "point Tower", "answer Tower", "toll"}));
    // Toll is waiting at NextFrame until now; running frames lets it reach its second half.
    Frames(2);
    EXPECT_EQ(other->heard.back(), "tolled") << "a routine method is started, not just called";
    EXPECT_TRUE(tower->single.Invoke());
    // A single entry also shows that the six earlier calls reached Other and left their owner
    // alone.
    EXPECT_EQ(tower->heard, (std::vector<std::string>{"ring"}));
}

TEST_F(StoredCalls, CopiesCallIntoTheCopyAndGoneTargetsAreSkippedQuietly) {
    ASSERT_TRUE(engine().LoadSceneNow("Main"));
    SceneNode& pair = engine().assets().Template("templates/pair.json");
    SceneNode* a = engine().Instantiate(pair);
    SceneNode* b = engine().Instantiate(pair);
    Bell* placed = BellAt("Copy");
    // Covers both ways to get a copy: Instantiate at run time and the "template" entry in the
    // scene file.
    for (Bell* bell : {a->GetComponent<Bell>(), b->GetComponent<Bell>(), placed}) {
        InvokeAll(bell->onRing);
        Bell* echo = bell->node().Find("Echo")->GetComponent<Bell>();
        // The argument is carried over as well as the target: for the placed copy the first line
        // is "answer Copy", not "answer Pair".
        EXPECT_EQ(echo->heard, (std::vector<std::string>{"answer " + bell->node().name(), "point Echo"}));
        EXPECT_EQ(bell->onRing[0].target.Get(), echo) << "the target is the copy's own";
    }
    EXPECT_TRUE(pair.Find("Echo")->GetComponent<Bell>()->heard.empty()) << "the template itself is never called";

    Bell* tower = BellAt("Tower");
    engine().DestroyImmediate(*engine().activeScene().Find("Other"));
    // Cleared after the destroy, so the check below sees only what the skipped calls might log.
    log.Clear();
    InvokeAll(tower->onRing);
    EXPECT_FALSE(tower->onRing[0].Invoke());
    EXPECT_TRUE(log.lines().empty()) << "a destroyed target is skipped without a word";
}

TEST_F(StoredCalls, AThrowingMethodIsOneLineAndTheListGoesOn) {
    // Fail stands before Ring, so hearing "ring" proves that the list went on after the exception.
    // Fail itself records nothing.
    assets_.Write("scenes/Throw.json", R"({"format": "shimmer/1", "nodes": [{"name": "B", "components": [{"type": "TestBell",
        "onRing": [{"target": "@/B:TestBell", "method": "Fail"}, {"target": "@/B:TestBell", "method": "Ring"}]}]}]})");
    ASSERT_TRUE(engine().LoadSceneNow("Throw"));
    Bell* b = BellAt("B");
    InvokeAll(b->onRing);
    EXPECT_EQ(b->heard, (std::vector<std::string>{"ring"}));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "stored call: TestBell.Fail on \"B\" threw: cracked"));
}

TEST_F(StoredCalls, WriteBackAndLoadAgain) {
    ASSERT_TRUE(engine().LoadSceneNow("Main"));
    const Json doc = DumpNodes(engine().activeScene().root(), "Main", &engine().assets(), /*onlyChanged=*/true);
    const Json& calls = doc["nodes"][0]["components"][0]["onRing"];
    // A call without arguments is written back without an "args" key.
    EXPECT_EQ(calls[0], Json::parse(R"({"target": "@/Other:TestBell", "method": "Ring"})"));
    EXPECT_EQ(calls[2], Json::parse(R"({"target": "@/Other:TestBell", "method": "Say", "args": ["hi", true, [1, 2, 3], "#FF0000"]})"));
    EXPECT_EQ(calls[4]["args"], Json::parse(R"(["@/Tower:TestBell"])"));
    std::string error;
    ASSERT_TRUE(SaveSceneFile(engine().activeScene(), &engine().assets(), assets_.path() / "scenes/Again.json", error));
    ASSERT_TRUE(engine().LoadSceneNow("Again"));
    // The name "Main" is passed again although the loaded scene is "Again", which keeps the file
    // name out of the comparison.
    EXPECT_EQ(DumpNodes(engine().activeScene().root(), "Main", &engine().assets(), true), doc);
    // Equal dumps only prove equal text; calling proves that the reloaded targets resolve. Both
    // Bells are looked up afresh because the load replaced the scene. No frame runs, so Toll adds
    // only "toll" and the count is six.
    InvokeAll(BellAt("Tower")->onRing);
    EXPECT_EQ(BellAt("Other")->heard.size(), 6u);
}

TEST_F(StoredCalls, BadCallsAreLoadErrorsWithThePointer) {
    // The text in what names both the scene file and the trace, call is pasted in as the value of
    // single, and expected need only be part of the logged line.
    struct Case {
        const char* what;
        const char* call;
        const char* expected;
    };
    // Argument pointers count from zero: in "wrong kind" the 1 is accepted as the integer, and the
    // error for "x" points at args/1.
    const Case cases[] = {
        {"no node", R"({"target": "@/Nowhere:TestBell", "method": "Ring"})",
         "/nodes/0/components/0/single/target: no node \"/Nowhere\""},
        {"no component", R"({"target": "@/Plain:TestBell", "method": "Ring"})",
         "/single/target: no TestBell on node \"/Plain\""},
        {"no type", R"({"target": "@/B", "method": "Ring"})",
         "/single/target: found the string \"@/B\" (expected a component reference \"@/Path:Type\" in this file)"},
        {"template target", R"({"target": "templates/pair.json:TestBell", "method": "Ring"})", "/single/target: found"},
        {"unknown type", R"({"target": "@/B:Gong", "method": "Ring"})", "/single/target: unknown component type \"Gong\""},
        {"unknown method", R"({"target": "@/B:TestBell", "method": "Rinf"})",
         "/single/method: TestBell has no method \"Rinf\" (expected one of Ring, Add, Say"},
        {"too many", R"({"target": "@/B:TestBell", "method": "Ring", "args": [1]})",
         "/single/args: Ring takes no arguments, found 1"},
        {"too few", R"({"target": "@/B:TestBell", "method": "Add", "args": [1]})",
         "/single/args: Add takes 2 (an integer, a number), found 1"},
        {"wrong kind", R"({"target": "@/B:TestBell", "method": "Add", "args": [1, "x"]})",
         "/single/args/1: found the string \"x\" (expected a number)"},
        {"bad reference", R"({"target": "@/B:TestBell", "method": "Point", "args": ["@/Gone"]})",
         "/single/args/0: no node \"/Gone\""},
        {"args not a list", R"({"target": "@/B:TestBell", "method": "Add", "args": 1})",
         "/single/args: found the number 1 (expected an array of arguments)"},
        {"unknown key", R"({"target": "@/B:TestBell", "method": "Ring", "arg": []})", "/single/arg: unknown key \"arg\""},
        {"no method", R"({"target": "@/B:TestBell"})", "/single: a call needs a \"method\""},
        {"not an object", R"("Ring")", "/single: found the string \"Ring\" (expected a call"},
    };
    // A good scene must be active first, so that each failed load can be shown to leave it in
    // place.
    ASSERT_TRUE(engine().LoadSceneNow("Main"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Node B carries the bad call. Plain has no components, which lets "no component" find its
        // node and still fail.
        assets_.Write(std::string("scenes/Bad ") + c.what + ".json", std::string(R"({"format": "shimmer/1", "nodes": [{"name": "B", "components": [
            {"type": "TestBell", "single": )") + c.call + R"(}]}, {"name": "Plain"}]})");
        log.Clear();
        EXPECT_FALSE(engine().LoadSceneNow(std::string("Bad ") + c.what));
        // An assertion rather than an expectation, because the next line reads the last log entry
        // and needs one to exist.
        ASSERT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_NE(log.lines().back().text.find(c.expected), std::string::npos) << log.lines().back().text;
        EXPECT_EQ(engine().activeScene().name(), "Main");
    }
}

}  // namespace
}  // namespace shimmer
