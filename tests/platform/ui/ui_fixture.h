// Interface tests: an engine with its own assets folder, a scene written in
// the file format, a recorder of clicks, and a finger to press with.
#pragma once

#include <string>
#include <vector>

#include "platform/core/serialize.h"
#include "platform/input/input.h"
#include "platform/ui/ui_rect.h"
#include "support/engine_fixture.h"

namespace shimmer::test {

// Records the words its method is called with (the click lists' target).
class Tally : public Component {
public:
    static constexpr const char* kTypeName = "TestTally";
    std::vector<std::string> heard;
    void Hit(std::string who) { heard.push_back(std::move(who)); }

    template <class V>
    static void Fields(V& v) {
        v.Method("Hit", &Tally::Hit);
    }
};

class UiTest : public EngineTest {
protected:
    UiTest() {
        RegisterComponent<Tally>();
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        Remake(desc);
    }

    // Writes and loads a scene whose top-level nodes are `nodes` (JSON text of the
    // node list's elements) after a tally node "Tally".
    // Each load is a scene file of its own (scene files are read once and kept).
    void Load(const std::string& nodes) {
        const std::string name = "Ui" + std::to_string(loads_++);
        assets_.Write("scenes/" + name + ".json", R"({"format": "shimmer/1", "nodes": [
            {"name": "Tally", "components": [{"type": "TestTally"}]}, )" + nodes + "]}");
        ASSERT_TRUE(engine().LoadSceneNow(name));
    }

public:
    SceneNode& Node(const std::string& path) {
        SceneNode* n = engine().activeScene().Find(path);
        EXPECT_NE(n, nullptr) << path;
        return *n;
    }
    template <class T>
    T& Get(const std::string& path) {
        T* c = Node(path).GetComponent<T>();
        EXPECT_NE(c, nullptr) << path;
        return *c;
    }
    UiRect& Rect(const std::string& path) { return Get<UiRect>(path); }
    std::vector<std::string>& heard() { return Get<Tally>("Tally").heard; }

protected:

    // A finger: down, moved, up, each its own frame.
    void Down(Vector2 at) { Finger(TouchPhase::Began, at); }
    void Move(Vector2 at) { Finger(TouchPhase::Moved, at); }
    void Up(Vector2 at) { Finger(TouchPhase::Ended, at); }
    void Tap(Vector2 at) {
        Down(at);
        Up(at);
        Frames(1);
    }

    TempDir assets_;

private:
    int loads_ = 0;
    void Finger(TouchPhase phase, Vector2 at) {
        InputSystem::Current()->InjectTouch(0, phase, at);
        Frames(1);
    }
};

// A UiRect's JSON: anchors, pivot, size and anchored position.
inline std::string RectJson(Vector2 aMin, Vector2 aMax, Vector2 pivot, Vector2 size, Vector2 pos = {0, 0}) {
    auto v = [](Vector2 p) { return "[" + std::to_string(p.x) + ", " + std::to_string(p.y) + "]"; };
    return R"({"type": "UiRect", "anchorMin": )" + v(aMin) + R"(, "anchorMax": )" + v(aMax) + R"(, "pivot": )" +
           v(pivot) + R"(, "size": )" + v(size) + R"(, "anchoredPosition": )" + v(pos) + "}";
}

// A canvas node's opening, for a node list: `children` is the JSON of its children.
inline std::string CanvasJson(const std::string& children, const std::string& extra = "") {
    return R"({"name": "Canvas", "components": [{"type": "UiRect"}, {"type": "UiCanvas")" + extra +
           R"(}], "children": [)" + children + "]}";
}

}  // namespace shimmer::test
