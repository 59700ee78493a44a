// Scenes loaded on a loading thread while the main thread runs frames, and the
// handle table that both threads make objects in.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include "platform/core/asset_store.h"
#include "platform/core/engine.h"
#include "platform/core/scene_load.h"
#include "platform/core/serialize.h"
#include "support/engine_fixture.h"
#include "support/load_gate.h"

namespace shimmer {
namespace {

// A component of the generated scene: references across the scene and to a template.
class Cell : public Component {
public:
    static constexpr const char* kTypeName = "TestCell";
    int index = 0;
    Ref<SceneNode> next;
    Ref<Cell> first;
    std::vector<Ref<SceneNode>> templates;
    int awakes = 0;
    void Awake() override { ++awakes; }

    template <class V>
    static void Fields(V& v) {
        v("index", &Cell::index);
        v("next", &Cell::next);
        v("first", &Cell::first);
        v("templates", &Cell::templates, Limit{0, 8, /*skipBrokenTemplates=*/true});
    }
};

// Runs in the scene being left: each frame it reads the load's handle, and it keeps the
// main thread busy making, copying and destroying nodes meanwhile.
class Watcher : public Component {
public:
    static constexpr const char* kTypeName = "TestWatcher";
    std::shared_ptr<SceneLoadOperation> op;
    std::vector<float>* seen = nullptr;  // progress read each frame; -1 once done
    Ref<SceneNode> spark;                // a template copied every frame

    void Update() override {
        if (op && seen) seen->push_back(op->isDone() ? -1.0f : op->progress());
        SceneNode* made = Engine::Current().CreateNode("churn");
        made->AddComponent<Cell>();
        Destroy(*made);
        if (spark) Destroy(*Instantiate(*spark));
    }
};

// A scene of `count` nodes in chains of ten, each with a Cell; the first seven of a chain
// refer to the next, every head to the first cell and to a template, and every other
// chain ends in a placed template.
std::string BigScene(int count) {
    std::ostringstream out;
    out << R"({"format": "shimmer/1", "name": "Big", "nodes": [)";
    for (int i = 0; i < count; i += 10) {
        if (i > 0) out << ",";
        out << R"({"name": "N)" << i << R"(", "components": [{"type": "TestCell", "index": )" << i
            << R"(, "first": "@/N0:TestCell", "templates": ["templates/spark.json"]}], "children": [)";
        for (int j = 1; j < 10; ++j) {
            if (j > 1) out << ",";
            if (j == 9 && i % 20 == 10) {
                out << R"({"name": "T)" << i + j << R"(", "template": "templates/spark.json"})";
                continue;
            }
            out << R"({"name": "C)" << j << R"(", "components": [{"type": "TestCell", "index": )" << i + j;
            if (j < 8) out << R"(, "next": "@/N)" << i << "/C" << j + 1 << R"("}]})";
            else out << "}]}";
        }
        out << "]}";
    }
    out << "]}";
    return out.str();
}

class SceneLoading : public test::EngineTest {
protected:
    SceneLoading() {
        RegisterComponent<Cell>();
        RegisterComponent<Watcher>();
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        Remake(desc);
        assets_.Write("templates/spark.json", R"({"format": "shimmer/1", "nodes": [
            {"name": "Spark", "components": [{"type": "TestCell", "index": -1}],
             "children": [{"name": "Glow", "components": [{"type": "TestCell", "index": -2}]}]}]})");
        assets_.Write("scenes/Big.json", BigScene(4000));
        assets_.Write("scenes/Small.json", R"({"format": "shimmer/1", "nodes": [{"name": "Only"}]})");
        assets_.Write("scenes/Start.json", R"({"format": "shimmer/1", "nodes": [
            {"name": "Screen", "components": [{"type": "TestWatcher"}]}]})");
        EXPECT_TRUE(engine().LoadSceneNow("Start"));
        watcher = engine().activeScene().Find("Screen")->GetComponent<Watcher>();
        watcher->spark = engine().assets().TryTemplate("templates/spark.json");
        watcher->seen = &seen;
    }

    // Steps frames until the load is done or has failed (the swap comes in the frame that
    // sees it done); the bound only stops a broken load from hanging the test.
    void FramesUntilSettled(SceneLoadOperation& op) {
        for (int i = 0; i < 10'000'000 && !op.isDone() && !op.failed(); ++i) Frames(1);
    }

    test::TempDir assets_;
    Watcher* watcher = nullptr;
    std::vector<float> seen;
};

TEST_F(SceneLoading, BuildsWhileFramesRunAndSwapsAtTheEndOfTheFrameThatSeesItDone) {
    Ref<Watcher> old = watcher;
    watcher->op = engine().LoadSceneAsync("Big");
    ASSERT_TRUE(watcher->op);
    std::shared_ptr<SceneLoadOperation> op = watcher->op;
    const int loadsBefore = engine().sceneLoadCount();
    FramesUntilSettled(*op);
    ASSERT_TRUE(op->isDone());
    EXPECT_FALSE(op->failed());
    EXPECT_EQ(op->progress(), 1.0f);

    // The frame that saw it done was the old scene's last.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), -1.0f);
    for (size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]) << "progress never goes back";
    EXPECT_FALSE(old) << "the old scene is gone";
    EXPECT_EQ(engine().sceneLoadCount(), loadsBefore + 1);

    Scene& s = engine().activeScene();
    EXPECT_EQ(s.name(), "Big");
    SceneNode* last = s.Find("N3990");
    ASSERT_TRUE(last);
    Cell* c3 = last->GetChild(2)->GetComponent<Cell>();
    ASSERT_TRUE(c3);
    EXPECT_EQ(c3->index, 3993);
    ASSERT_TRUE(c3->next);
    EXPECT_EQ(c3->next->name(), "C4");
    Cell* head = last->GetComponent<Cell>();
    EXPECT_EQ(head->first.Get(), s.Find("N0")->GetComponent<Cell>());
    ASSERT_EQ(head->templates.size(), 1u);
    EXPECT_EQ(head->templates[0].Get(), engine().assets().TryTemplate("templates/spark.json"));
    SceneNode* placed = last->GetChild(8);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->name(), "T3999");
    EXPECT_EQ(placed->GetChild(0)->GetComponent<Cell>()->index, -2);
    EXPECT_EQ(c3->awakes, 1) << "components wake on the main thread, once, after the swap";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(SceneLoading, ProgressMovesStepByStepAsTheWorkIsDone) {
    test::LoadGate gate;
    engine().SetSceneLoadPacer([&](float p) { gate.Arrive(p); });
    watcher->op = engine().LoadSceneAsync("Big");
    ASSERT_TRUE(watcher->op);
    std::shared_ptr<SceneLoadOperation> op = watcher->op;
    // One frame per step: each frame reads the step the loading thread is held at.
    for (size_t step = 1;; ++step) {
        gate.WaitForStep(step);
        Frames(1);
        const bool last = gate.arrived().back() >= 1.0f;
        gate.Release();
        if (last) break;
    }
    gate.Open();
    FramesUntilSettled(*op);
    ASSERT_TRUE(op->isDone());

    const std::vector<float> steps = gate.arrived();
    ASSERT_GE(steps.size(), 20u) << "the bar moves in many steps over a large scene";
    EXPECT_EQ(steps.back(), 1.0f);
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_LT(steps[i - 1], steps[i]);
    // Each held step was what a frame read, in order, before the frame that saw it done.
    ASSERT_GE(seen.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(seen[i], steps[i]) << "frame " << i;
    EXPECT_EQ(seen.back(), -1.0f);
    EXPECT_EQ(engine().activeScene().name(), "Big");
}

TEST_F(SceneLoading, NamesThatNameNoSceneGiveNoHandleAndOneError) {
    for (const char* name : {"Nowhere", "../scenes/Small", "", "sub/../../x"}) {
        SCOPED_TRACE(name);
        log.Clear();
        EXPECT_EQ(engine().LoadSceneAsync(name), nullptr);
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        Frames(2);
        EXPECT_EQ(engine().activeScene().name(), "Start");
    }
}

TEST_F(SceneLoading, AFileThatDoesNotBuildFailsWithItsErrorAndKeepsTheScene) {
    struct Case {
        const char* what;
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"syntax", R"({"format": "shimmer/1", "nodes": [)", "Bad_syntax.json"},
        {"type", R"({"format": "shimmer/1", "nodes": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         "unknown component type \"Nope\""},
        {"reference", R"({"format": "shimmer/1", "nodes": [{"name": "A", "components": [
            {"type": "TestCell", "next": "@/Missing"}]}]})", "no node \"/Missing\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        assets_.Write(std::string("scenes/Bad_") + c.what + ".json", c.text);
        log.Clear();
        std::shared_ptr<SceneLoadOperation> op = engine().LoadSceneAsync(std::string("Bad_") + c.what);
        ASSERT_TRUE(op);
        FramesUntilSettled(*op);
        EXPECT_TRUE(op->failed());
        EXPECT_FALSE(op->isDone());
        ASSERT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.error)) << log.lines()[0].text;
        Frames(2);
        EXPECT_EQ(engine().activeScene().name(), "Start");
    }
}

TEST_F(SceneLoading, LinesLoggedWhileBuildingReachTheMainThreadSinksInOrder) {
    assets_.Write("scenes/Skips.json", R"({"format": "shimmer/1", "nodes": [
        {"name": "A", "components": [{"type": "TestCell", "templates": ["templates/one.json", "templates/two.json"]}]}]})");
    std::shared_ptr<SceneLoadOperation> op = engine().LoadSceneAsync("Skips");
    ASSERT_TRUE(op);
    FramesUntilSettled(*op);
    ASSERT_TRUE(op->isDone());
    ASSERT_EQ(log.Count(LogLevel::Error), 2);
    EXPECT_NE(log.lines()[0].text.find("one.json"), std::string::npos);
    EXPECT_NE(log.lines()[1].text.find("two.json"), std::string::npos);
}

TEST_F(SceneLoading, ALaterLoadTakesThePlaceOfOneStillBuilding) {
    test::LoadGate gate;
    engine().SetSceneLoadPacer([&](float p) { gate.Arrive(p); });
    std::shared_ptr<SceneLoadOperation> first = engine().LoadSceneAsync("Big");
    ASSERT_TRUE(first);
    gate.WaitForStep(1);
    engine().LoadScene("Small");  // a load at once, requested while the first is held
    gate.Open();                  // the first must be free to see that it is cancelled
    Frames(1);
    EXPECT_EQ(engine().activeScene().name(), "Small");
    EXPECT_TRUE(first->failed());
    EXPECT_FALSE(first->isDone());
    Frames(3);
    EXPECT_EQ(engine().activeScene().name(), "Small") << "the cancelled build never swaps in";

    engine().SetSceneLoadPacer({});
    std::shared_ptr<SceneLoadOperation> a = engine().LoadSceneAsync("Big");
    std::shared_ptr<SceneLoadOperation> b = engine().LoadSceneAsync("Start");
    FramesUntilSettled(*b);
    EXPECT_TRUE(a->failed());
    EXPECT_TRUE(b->isDone());
    EXPECT_EQ(engine().activeScene().name(), "Start");
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(SceneLoading, AnEngineThatGoesWhileALoadBuildsStopsIt) {
    std::shared_ptr<SceneLoadOperation> op = engine().LoadSceneAsync("Big");
    ASSERT_TRUE(op);
    Frames(1);
    Remake(EngineDesc{});  // waits for the loading thread, which stops at its next node
    EXPECT_FALSE(op->isDone());
}

// Objects made and destroyed on several threads at once keep their handles apart.
TEST(HandleTable, ThreadsMakingAndDestroyingObjectsKeepHandlesApart) {
    const uint32_t before = detail::HandlesInUse();
    constexpr int kThreads = 4, kEach = 20000;
    std::vector<std::vector<std::unique_ptr<SceneNode>>> kept(kThreads);
    std::vector<std::vector<Ref<SceneNode>>> gone(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto n = std::make_unique<SceneNode>("n");
                if (i % 2) kept[t].push_back(std::move(n));
                else gone[t].push_back(n.get());  // destroyed here, its slot free for any thread
            }
        });
    for (auto& th : threads) th.join();
    std::set<uint32_t> slots;
    for (auto& list : kept)
        for (auto& n : list) {
            EXPECT_TRUE(n->IsAlive());
            slots.insert(n->HandleSlot());
        }
    EXPECT_EQ(slots.size(), size_t{kThreads} * kEach / 2) << "no two live objects share a slot";
    for (auto& list : gone)
        for (auto& r : list) EXPECT_FALSE(r) << "a reference to a destroyed object reads as empty";
    EXPECT_EQ(detail::HandlesInUse(), before + uint32_t{kThreads * kEach / 2});
    kept.clear();
    EXPECT_EQ(detail::HandlesInUse(), before);
}

}  // namespace
}  // namespace shimmer
