// Scene and template files: building, references, templates, errors, reload
// and writing back.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/asset_store.h"
#include "platform/core/engine.h"
#include "platform/core/json_file.h"
#include "platform/core/scene_file.h"
#include "platform/core/serialize.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// Writes small scene and template files into a temporary assets folder, loads them through the
// engine and checks the live nodes, the error log or the text written back. A test component with
// one field of each kind under test carries the data, and a counter shows how many were awoken.
// The fixture prepares the engine and two files: a scene, and a template that it both places and
// refers to. Tests of bad files first load that good scene, since they also check that a refused
// load leaves it in place.
enum class Mood { Calm, Busy };

}  // namespace

// The unnamed namespace is closed around this specialization because a template can only be
// specialized in a namespace that encloses it, not in one nested inside.
template <>
struct EnumNames<Mood> {
    // These strings are the spellings files use, and they are also listed in the error for a bad
    // value. A file may give the number instead: 1 reads as Busy.
    static constexpr std::pair<Mood, const char*> entries[] = {{Mood::Calm, "Calm"}, {Mood::Busy, "Busy"}};
};

namespace {

// A plain record with no type name of its own, stored inside a component's list. Its defaults show
// through when a file gives one key: {"hi": 5} leaves lo at 0.
struct Span {
    float lo = 0, hi = 1;
    template <class V>
    static void Fields(V& v) {
        v("lo", &Span::lo);
        v("hi", &Span::hi);
    }
};

// Shared by all widgets and never lowered, so it counts awakenings over a whole test, across scene
// loads. The fixture's constructor resets it.
int g_awakes = 0;

class Widget : public Component {
public:
    // Used in two places in the files: as the "type" of a component, and after the colon in a
    // reference to one, as in "@/Level/Ball:TestWidget".
    static constexpr const char* kTypeName = "TestWidget";
    // The defaults matter to the tests: one checks that a key holding its default, such as
    // "count": 3, is still written back when the file had it.
    int count = 3;
    float speed = 1.5f;
    std::string label = "w";
    Color tint = Color::White();
    Mood mood = Mood::Calm;
    LayerMask mask;
    Vector3 offset{0.0f};
    // References are written in files as paths from the root, beginning with "@/". They can name a
    // node that comes later in the same file, so they cannot be resolved while that node is still
    // unbuilt.
    Ref<SceneNode> target;
    Ref<Widget> other;
    std::vector<Span> spans;
    // Holds template file paths in the file, but roots of kept templates in memory. Those roots
    // are not nodes of the scene.
    std::vector<Ref<SceneNode>> templates;

    void Awake() override { ++g_awakes; }

    // The order of these calls is the order of the keys in a written file, which
    // WritesBackOnlyWhatDiffersInDeclaredOrder compares name by name. A field added or moved here
    // must be added or moved there too.
    template <class V>
    static void Fields(V& v) {
        v("count", &Widget::count);
        v("speed", &Widget::speed);
        v("label", &Widget::label);
        v("tint", &Widget::tint);
        v("mood", &Widget::mood);
        v("mask", &Widget::mask);
        v("offset", &Widget::offset);
        v("target", &Widget::target);
        v("other", &Widget::other);
        v("spans", &Widget::spans);
        v("templates", &Widget::templates);
    }
};

// GoogleTest builds a new fixture for each test, so files written by one test, and the scene it
// leaves loaded, are not seen by the next.
class SceneFiles : public test::EngineTest {
protected:
    // The component type is registered before any file that names it is loaded; an unregistered
    // name is an "unknown component type" error. The files can be written after the engine is
    // remade because nothing reads them until a test loads a scene.
    SceneFiles() {
        RegisterComponent<Widget>();
        g_awakes = 0;
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        Remake(desc);
        // The paths start at the template's own root, not at a scene's. Once placed under Level,
        // "@/Ball/Core" has to mean the copy's Core, though its scene path is then
        // /Level/Ball/Core.
        assets_.Write("templates/ball.json", R"({"format": "shimmer/1", "nodes": [
            {"name": "Ball", "components": [{"type": "TestWidget", "label": "ball", "target": "@/Ball/Core",
                                             "other": "@/Ball/Core:TestWidget"}],
             "children": [{"name": "Core", "components": [{"type": "TestWidget", "label": "core"}]}]}]})");
        // Camera comes first but refers to Level/Ball, so loading this file needs references that
        // look ahead. Ball is placed from the template with a position of its own, and Off gives
        // one component that must not awake.
        assets_.Write("scenes/Main.json", R"({"format": "shimmer/1", "name": "Main", "nodes": [
            {"name": "Camera", "tag": "MainCamera", "layer": 3, "position": [0, 1, -10],
             "components": [{"type": "TestWidget", "count": 7, "speed": 0.25, "label": "cam", "tint": "#FF000080",
                             "mood": "Busy", "mask": [8, 9], "offset": [1, 2, 3], "target": "@/Level/Ball",
                             "other": "@/Level/Ball:TestWidget", "spans": [{"lo": 2}, {"hi": 5}],
                             "templates": ["templates/ball.json"]}]},
            {"name": "Level", "children": [{"name": "Ball", "template": "templates/ball.json", "position": [4, 0, 0]}]},
            {"name": "Off", "active": false, "components": [{"type": "TestWidget", "enabled": false}]}]})");
    }

    // Built before the constructor's body runs, so its path is ready when the engine's description
    // asks for it.
    test::TempDir assets_;
};

TEST_F(SceneFiles, BuildsNodesComponentsAndReferences) {
    ASSERT_TRUE(engine().LoadSceneNow("Main"));
    Scene& s = engine().activeScene();
    EXPECT_EQ(s.name(), "Main");
    SceneNode* cam = s.Find("Camera");
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->tag(), "MainCamera");
    EXPECT_EQ(cam->layer(), 3);
    EXPECT_EQ(cam->position(), Vector3(0, 1, -10));
    auto* w = cam->GetComponent<Widget>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->count, 7);
    EXPECT_FLOAT_EQ(w->speed, 0.25f);
    // The last two hex digits are alpha: 0x80 is 128, and 128 / 255 is about 0.502. The tolerance
    // allows for float rounding.
    EXPECT_NEAR(w->tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(w->mood, Mood::Busy);
    EXPECT_EQ(w->mask, LayerMask::Of({8, 9}));
    EXPECT_EQ(w->offset, Vector3(1, 2, 3));
    // An ASSERT rather than an EXPECT, since the lines below index the list and must not run if it
    // is short.
    ASSERT_EQ(w->spans.size(), 2u);
    EXPECT_EQ(w->spans[0].lo, 2);
    EXPECT_EQ(w->spans[0].hi, 1) << "fields not written keep their defaults";
    SceneNode* ball = s.Find("Level/Ball");
    EXPECT_EQ(w->target.Get(), ball);
    EXPECT_EQ(w->other.Get(), ball->GetComponent<Widget>());
    EXPECT_EQ(ball->position(), Vector3(4, 0, 0));
    // The placed template's inner references point into the placed copy.
    auto* bw = ball->GetComponent<Widget>();
    EXPECT_EQ(bw->label, "ball");
    EXPECT_EQ(bw->target.Get(), ball->Find("Core"));
    EXPECT_EQ(bw->other.Get(), ball->Find("Core")->GetComponent<Widget>());
    // A template reference names the kept template root, outside the scene.
    ASSERT_EQ(w->templates.size(), 1u);
    EXPECT_TRUE(w->templates[0]->isTemplate());
    // The three are Camera, the placed Ball and its Core. The two widgets in the kept template are
    // not counted either, so a count of 5 would mean that the template itself was awoken.
    EXPECT_EQ(g_awakes, 3) << "the inactive node's component is not awoken";
    EXPECT_FALSE(s.Find("Off")->activeSelf());
}

// Two copies are made so that a reference wrongly shared between them, or left pointing into the
// template, shows up.
TEST_F(SceneFiles, InstantiatedTemplateIsLiveAndIndependent) {
    ASSERT_TRUE(engine().LoadSceneNow("Main"));
    SceneNode& tpl = engine().assets().Template("templates/ball.json");
    SceneNode* a = engine().Instantiate(tpl);
    SceneNode* b = engine().Instantiate(tpl);
    EXPECT_TRUE(a->activeInHierarchy());
    EXPECT_EQ(a->GetComponent<Widget>()->target.Get(), a->Find("Core"));
    EXPECT_EQ(b->GetComponent<Widget>()->target.Get(), b->Find("Core"));
    // Checked after copying: pointing the copies at their own children must not have changed the
    // template's own reference.
    EXPECT_EQ(tpl.GetComponent<Widget>()->target.Get(), tpl.Find("Core"));
}

// Each case writes one bad file and loads it over the good scene. The load must return false, log
// exactly one short error that names the file and holds the expected text, and leave Main active.
TEST_F(SceneFiles, MalformedFilesGiveOneClearErrorAndKeepTheScene) {
    struct Case {
        const char* what;
        const char* text;
        const char* expected;
    };
    // The 1025 brackets sit inside five levels already open (root, nodes, node, components,
    // component), so the text is 1030 levels deep against a limit of 1024.
    const std::string deep = R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "TestWidget", "spans": )" +
                             std::string(1025, '[') + std::string(1025, ']') + "}]}]}";
    // One byte over the size limit, the rest of it blanks: refused before it is read.
    const std::string head = R"({"format": "shimmer/1", "nodes": [])";
    const std::string tooLarge = head + std::string(kMaxJsonFileBytes - head.size(), ' ') + "}";
    // Two million zeros and the file's own four values: well inside the size limit (4 MB),
    // but a tree of 32 MB, and a file of empty objects as many would take 160 MB.
    std::string tooManyValues = R"({"format": "shimmer/1", "nodes": [], "pad": [0)";
    // Starts at 1 because the text already holds one zero. The four other values are the root
    // object, the format string and the two arrays, which take the total to 2,000,004.
    for (int64_t i = 1; i < kMaxJsonValues; ++i) tooManyValues += ",0";
    tooManyValues += "]}";
    // An object of 257 keys, one more than an object may hold.
    std::string manyKeys = R"({"format": "shimmer/1", "nodes": [{"name": "a")";
    // "name" is the first key and k1 to k256 are the rest. The expected error is the limit and not
    // an unknown key "k1", so the count has to be checked before the node's keys are looked at.
    for (int i = 1; i < 257; ++i) manyKeys += ", \"k" + std::to_string(i) + "\": 0";
    manyKeys += "}]}";
    // A megabyte where a designer writes a word: named in brief, never whole.
    const std::string mega(1 << 20, 'x');
    const std::string longType = R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": ")" + mega +
                                 R"("}]}]})";
    const std::string longKey = R"({"format": "shimmer/1", "nodes": [{"name": "a", ")" + mega + R"(": 1}]})";
    const std::string longEnum = R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "TestWidget", "mood": ")" +
                                 mega + R"("}]}]})";
    const std::string longTemplate = R"({"format": "shimmer/1", "nodes": [{"name": "a", "template": "templates/)" + mega +
                                     R"(.json"}]})";
    const std::string longString = R"({"format": "shimmer/1", "nodes": [{"name": "a", "layer": ")" + mega + R"("}]})";
    // Long text is cut to its first 60 bytes and followed by its full length, here 1 << 20 =
    // 1048576.
    const std::string shownX = "\"" + std::string(60, 'x') + "...\" (1048576 bytes)";
    // The 60 bytes shown are the 10 of "templates/" and 50 of the name. The full length is 10 +
    // 1048576 + 5 for ".json" = 1048591.
    const std::string shownTemplate = "\"templates/" + std::string(50, 'x') + "...\" (1048591 bytes)";
    const std::string expectType = "unknown component type " + shownX, expectKey = "unknown key " + shownX,
                      expectEnum = "unknown name " + shownX, expectString = "found the string " + shownX,
                      expectTemplate = shownTemplate + ": a path longer than 4096 bytes";
    // The entries hold raw pointers, so the strings built above must outlive the loop. The first
    // member also becomes part of the file name, and some expected texts repeat it, so the two
    // must be changed together. Several numbers are chosen to look valid if cut to 32 bits:
    // 4294967304 is 2^32 + 8 and would read as 8, and 4294967296 would read as an empty mask.
    const Case cases[] = {
        {"long type", longType.c_str(), expectType.c_str()},
        {"long key", longKey.c_str(), expectKey.c_str()},
        {"long enum name", longEnum.c_str(), expectEnum.c_str()},
        {"long template path", longTemplate.c_str(), expectTemplate.c_str()},
        {"long string", longString.c_str(), expectString.c_str()},
        {"too large", tooLarge.c_str(), "Bad_too large.json: the file is larger than 16 MiB"},
        {"too many values", tooManyValues.c_str(),
         "Bad_too many values.json: the file holds more than 2000000 values (numbers, strings, arrays and objects)"},
        {"many keys", manyKeys.c_str(), "Bad_many keys.json: an object holds more than 256 keys"},
        {"syntax", "{\"format\": \"shimmer/1\",\n \"nodes\": [\n {\"name\" \"x\"}]}", "line 3, column"},
        {"nested too deep", deep.c_str(), "arrays and objects nest deeper than 1024 levels"},
        {"format", R"({"format": "other/9", "nodes": []})", "/format: found the string \"other/9\""},
        {"no name", R"({"format": "shimmer/1", "nodes": [{"tag": "x"}]})", "/nodes/0: a node needs a \"name\""},
        {"unknown type", R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "Nope"}]}]})",
         "/nodes/0/components/0/type: unknown component type \"Nope\""},
        {"unknown field", R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "TestWidget", "cuont": 1}]}]})",
         "/nodes/0/components/0/cuont: unknown field \"cuont\" of TestWidget"},
        {"wrong kind", R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "TestWidget", "count": "many"}]}]})",
         "/nodes/0/components/0/count: found the string \"many\" (expected an integer)"},
        {"bad reference", R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "TestWidget", "target": "@/Canvas"}]}]})",
         "/nodes/0/components/0/target: no node \"/Canvas\""},
        {"bad record field", R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "TestWidget", "spans": [{"low": 1}]}]}]})",
         "/nodes/0/components/0/spans/0/low: unknown field \"low\""},
        {"layer", R"({"format": "shimmer/1", "nodes": [{"name": "a", "layer": 40}]})",
         "/nodes/0/layer: found the number 40 (expected an integer from 0 to 31)"},
        {"huge layer", R"({"format": "shimmer/1", "nodes": [{"name": "a", "layer": 1e300}]})",
         "/nodes/0/layer: found the number 1e+300 (expected an integer from 0 to 31)"},
        {"beyond a double", R"({"format": "shimmer/1", "nodes": [{"name": "a", "position": [0, 1e400, 0]}]})",
         "number overflow parsing '1e400'"},
        {"int wraps", R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "TestWidget", "count": 4294967304}]}]})",
         "/count: found the number 4294967304 (expected an integer from -2147483648 to 2147483647)"},
        {"fraction", R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "TestWidget", "count": 2.5}]}]})",
         "/count: found the number 2.5 (expected an integer)"},
        {"float range", R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "TestWidget", "speed": 1e39}]}]})",
         "/speed: found the number 1e+39 (expected a number from -3.40282e+38 to 3.40282e+38)"},
        {"vector element", R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "TestWidget", "offset": [0, -1e39, 0]}]}]})",
         "/offset/1: found the number -1e+39"},
        {"enum number", R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "TestWidget", "mood": 12345}]}]})",
         "/mood: found the number 12345 (expected one of Calm, Busy, or the number of one)"},
        {"mask layer", R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "TestWidget", "mask": [8, 32]}]}]})",
         "/mask/1: found the number 32 (expected an integer from 0 to 31)"},
        {"mask bits", R"({"format": "shimmer/1", "nodes": [{"name": "a", "components": [{"type": "TestWidget", "mask": 4294967296}]}]})",
         "/mask: found the number 4294967296 (expected an integer from 0 to 4294967295)"},
        {"missing template", R"({"format": "shimmer/1", "nodes": [{"name": "a", "template": "templates/none.json"}]})",
         "cannot load template \"templates/none.json\""},
        {"escape", R"({"format": "shimmer/1", "nodes": [{"name": "a", "template": "../secret.json"}]})",
         "may not leave the assets folder"},
        {"self include", R"({"format": "shimmer/1", "nodes": [{"name": "a", "template": "templates/loop.json"}]})",
         "templates/loop.json: the template includes itself"},
    };
    // Used by the "self include" case alone: its child places the same file again, which would
    // never end if followed.
    assets_.Write("templates/loop.json", R"({"format": "shimmer/1", "nodes": [{"name": "L", "children": [{"name": "again", "template": "templates/loop.json"}]}]})");
    ASSERT_TRUE(engine().LoadSceneNow("Main"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        assets_.Write(std::string("scenes/Bad_") + c.what + ".json", c.text);
        // Cleared for each case, so that the count below covers this load alone.
        log.Clear();
        EXPECT_FALSE(engine().LoadSceneNow(std::string("Bad_") + c.what));
        // Must be an ASSERT: with no line logged, back() on the next line would have nothing to
        // return. A failure here ends the test and skips the remaining cases.
        ASSERT_EQ(log.Count(LogLevel::Error), 1);
        const std::string& line = log.lines().back().text;
        EXPECT_NE(line.find(std::string("scenes/Bad_") + c.what + ".json: "), std::string::npos) << line;
        // The line is cut when printed because a message that wrongly quoted the megabyte strings
        // whole would flood the test output.
        EXPECT_NE(line.find(c.expected), std::string::npos) << line.substr(0, 2000);
        EXPECT_LT(line.size(), 1000u) << "one short line";
        EXPECT_EQ(engine().activeScene().name(), "Main") << "nothing of the bad file is placed";
        EXPECT_NE(engine().activeScene().Find("Camera"), nullptr);
    }
}

TEST_F(SceneFiles, NumbersTakeAnyFormThatFitsTheField) {
    // Whole numbers in exponent form are accepted for integer fields: 3e1 is layer 30 and 1e3 is a
    // count of 1000. The mask 768 is 256 + 512, bits 8 and 9, the same as the list [8, 9] in Main.
    // The count of a is the lowest an int can hold, and the speed of b lies just inside the range
    // of a float.
    assets_.Write("scenes/Numbers.json", R"({"format": "shimmer/1", "nodes": [{"name": "a", "layer": 3e1,
        "components": [{"type": "TestWidget", "count": -2147483648, "speed": 3, "mood": 1, "mask": 768}]},
        {"name": "b", "components": [{"type": "TestWidget", "count": 1e3, "speed": -3.4e38}]}]})");
    ASSERT_TRUE(engine().LoadSceneNow("Numbers"));
    const Scene& s = engine().activeScene();
    EXPECT_EQ(s.Find("a")->layer(), 30);
    const auto* a = s.Find("a")->GetComponent<Widget>();
    EXPECT_EQ(a->count, INT32_MIN);
    EXPECT_EQ(a->speed, 3.0f);
    EXPECT_EQ(a->mood, Mood::Busy);
    EXPECT_EQ(a->mask, LayerMask::Of({8, 9}));
    const auto* b = s.Find("b")->GetComponent<Widget>();
    EXPECT_EQ(b->count, 1000);
    EXPECT_EQ(b->speed, -3.4e38f);
}

// A file that would take the stack or all the memory is refused with one line.
TEST_F(SceneFiles, NestingAndNodeCountAreLimited) {
    // `depth` nodes, each the only child of the one before, around `inner` (another node).
    const auto nested = [](int depth, const std::string& inner = R"({"name": "leaf"})") {
        // Each level opens an object and its children array, so it adds one node but two levels of
        // JSON. nested(2) gives n > n > leaf, three nodes deep.
        std::string text = R"({"format": "shimmer/1", "nodes": [)";
        for (int i = 0; i < depth; ++i) text += R"({"name": "n", "children": [)";
        text += inner;
        for (int i = 0; i < depth; ++i) text += "]}";
        return text + "]}";
    };
    // Ten copies of the level below, k levels deep: 11,111 nodes at 4, 111,111 at 5, and at
    // 7 (11 million nodes, were it built) it stops at the first file past the limit.
    assets_.Write("templates/fan0.json", R"({"format": "shimmer/1", "nodes": [{"name": "leaf"}]})");
    // Each file places the one below it ten times, so the files stay tiny while the nodes they
    // make grow tenfold: 1, 11, 111, 1,111, 11,111 and so on.
    for (int k = 1; k <= 7; ++k) {
        std::string children;
        for (int i = 0; i < 10; ++i)
            children += std::string(i ? ", " : "") + R"({"name": "c", "template": "templates/fan)" + std::to_string(k - 1) + R"(.json"})";
        assets_.Write("templates/fan" + std::to_string(k) + ".json",
                      R"({"format": "shimmer/1", "nodes": [{"name": "f", "children": [)" + children + "]}]}");
    }
    // 199 nodes around a leaf: 200 deep, within the limit of 256 when loaded alone.
    assets_.Write("templates/tall.json", nested(199));
    // A chain of templates, each placing the next: followed to its end, it would take the stack.
    constexpr int kChain = 2000;
    // The last file has no children, so the chain does end. It is refused for its length and not
    // as a loop.
    for (int i = 0; i < kChain; ++i)
        assets_.Write("templates/chain" + std::to_string(i) + ".json",
                      R"({"format": "shimmer/1", "nodes": [{"name": "c")" +
                          (i + 1 < kChain ? R"(, "children": [{"name": "next", "template": "templates/chain)" +
                                                std::to_string(i + 1) + R"(.json"}])"
                                          : std::string()) +
                          "}]}");
    // Holds its text by value, unlike the table in the test above, because most of these texts are
    // temporaries that would be gone before the loop runs.
    struct Case {
        const char* what;
        std::string text;
        const char* expected;
    };
    // nested(300) is about 600 JSON levels deep, so it passes the parser's limit of 1024 and
    // reaches the node limit. The deep template is 60 nodes above a template 200 deep, 260 in all,
    // though neither part is too deep alone. In fan5 the root and nine children make 1 + 9 *
    // 11,111 = 100,000 nodes, exactly the limit, so the error falls on the tenth, children/9. In
    // the brief chain, 3 + 250 + 3 names make up the 256.
    const Case cases[] = {
        {"deep", nested(300), "nodes nest 257 deep here (expected at most 256 levels)"},
        // Far deeper, the text itself is refused while it is parsed, before any node is made.
        {"very deep", nested(20000), "arrays and objects nest deeper than 1024 levels"},
        {"deep template", nested(60, R"({"name": "t", "template": "templates/tall.json"})"),
         "nodes nest 260 deep here"},
        {"fan", R"({"format": "shimmer/1", "nodes": [{"name": "f", "template": "templates/fan5.json"}]})",
         "templates/fan5.json: /nodes/0/children/9: the file makes more than 100000 nodes"},
        {"fan 7 deep", R"({"format": "shimmer/1", "nodes": [{"name": "f", "template": "templates/fan7.json"}]})",
         "templates/fan5.json: /nodes/0/children/9: the file makes more than 100000 nodes"},
        {"template chain", R"({"format": "shimmer/1", "nodes": [{"name": "f", "template": "templates/chain0.json"}]})",
         "templates/chain256.json: templates placed inside templates nest deeper than 256 levels"},
        // Told once, the chain in brief: its first and last few, and the count.
        {"template chain, in brief",
         R"({"format": "shimmer/1", "nodes": [{"name": "f", "template": "templates/chain0.json"}]})",
         "cannot load template \"templates/chain0.json\" (through templates/chain0.json > templates/chain1.json > "
         "templates/chain2.json > ... 250 more ... > templates/chain253.json > templates/chain254.json > "
         "templates/chain255.json; 256 templates): "},
    };
    ASSERT_TRUE(engine().LoadSceneNow("Main"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        assets_.Write(std::string("scenes/Big_") + c.what + ".json", c.text);
        log.Clear();
        EXPECT_FALSE(engine().LoadSceneNow(std::string("Big_") + c.what));
        ASSERT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_NE(log.lines().back().text.find(c.expected), std::string::npos) << log.lines().back().text;
        // A looser bound than for the other bad files, since these messages may list a chain of
        // templates.
        EXPECT_LT(log.lines().back().text.size(), 4000u) << "one line, however deep the fault";
        EXPECT_EQ(engine().activeScene().name(), "Main");
    }
    // 100,000 nodes in one file are fine.
    assets_.Write("scenes/Fan4.json", R"({"format": "shimmer/1", "nodes": [)" + [] {
        std::string nodes;
        // A node that places a template is the template's root and adds no node of its own, so
        // nine of them make 9 * 11,111 = 99,999.
        for (int i = 0; i < 9; ++i) nodes += std::string(i ? ", " : "") + R"({"name": "f", "template": "templates/fan4.json"})";
        return nodes;
    }() + "]}");
    EXPECT_TRUE(engine().LoadSceneNow("Fan4"));
    EXPECT_EQ(engine().activeScene().NodeCount(), 9u * 11111u);
    // A file of exactly the size limit loads.
    const std::string head = R"({"format": "shimmer/1", "nodes": [])";
    // The padding leaves room for the closing brace: head, plus the limit less head less 1, plus
    // 1, is exactly the limit. The "too large" case has one blank more.
    assets_.Write("scenes/AtTheLimit.json", head + std::string(kMaxJsonFileBytes - head.size() - 1, ' ') + "}");
    EXPECT_TRUE(engine().LoadSceneNow("AtTheLimit"));
}

TEST_F(SceneFiles, LoadTakesEffectAtTheEndOfTheFrameAndReplacesEverything) {
    ASSERT_TRUE(engine().LoadSceneNow("Main"));
    // A Ref and not a plain pointer, since it is tested after the node is destroyed and then has
    // to read as empty.
    Ref<SceneNode> oldCam = engine().activeScene().Find("Camera");
    engine().ReloadActiveScene();
    EXPECT_TRUE(oldCam);
    // Taken after the reload is requested but before the frame runs, so the rise of one below
    // belongs to the frame and not to the request.
    const int loads = engine().sceneLoadCount();
    Frames(1);
    EXPECT_FALSE(oldCam);
    EXPECT_EQ(engine().sceneLoadCount(), loads + 1);
    EXPECT_NE(engine().activeScene().Find("Camera"), nullptr);
    // Three from the first load and three from the reload.
    EXPECT_EQ(g_awakes, 6);
}

TEST_F(SceneFiles, WritesBackOnlyWhatDiffersInDeclaredOrder) {
    ASSERT_TRUE(engine().LoadSceneNow("Main"));
    // Parsed back so the checks look at values and key order rather than at spacing.
    const Json doc = Json::parse(DumpScene(engine().activeScene(), &engine().assets(), /*onlyChanged=*/true));
    const Json& cam = doc["nodes"][0];
    EXPECT_EQ(cam["tag"], "MainCamera");
    EXPECT_FALSE(cam.contains("scale"));
    const Json& w = cam["components"][0];
    std::vector<std::string> keys;
    for (auto it = w.begin(); it != w.end(); ++it) keys.push_back(it.key());
    // All eleven fields appear because Main gives each of them a value. "enabled" is absent: it is
    // at its default and the file did not write it.
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "count", "speed", "label", "tint", "mood", "mask", "offset",
                                              "target", "other", "spans", "templates"}));
    EXPECT_EQ(w["speed"], 0.25);
    EXPECT_EQ(w["mood"], "Busy");
    EXPECT_EQ(w["target"], "@/Level/Ball");
    EXPECT_EQ(w["other"], "@/Level/Ball:TestWidget");
    // A template is written as its file path, while nodes and components in the scene are written
    // as "@/" paths.
    EXPECT_EQ(w["templates"][0], "templates/ball.json");
    // The placed Ball is written as a reference to its template file, not as a full copy of its
    // content.
    EXPECT_EQ(doc["nodes"][1]["children"][0]["template"], "templates/ball.json");
    EXPECT_EQ(doc["nodes"][2]["components"][0]["enabled"], false);

    // What was written loads back to the same dump.
    std::string error;
    ASSERT_TRUE(SaveSceneFile(engine().activeScene(), &engine().assets(), assets_.path() / "scenes/Again.json", error))
        << error;
    ASSERT_TRUE(engine().LoadSceneNow("Again"));
    const Json again = Json::parse(DumpScene(engine().activeScene(), &engine().assets(), true));
    // Compares the node lists alone; other keys at the top of the two files are outside this
    // check.
    EXPECT_EQ(again["nodes"], doc["nodes"]);
}

// Written back, a file keeps every key it wrote, even at its default, and the angles it
// gave a rotation; a changed rotation is written afresh, without float noise.
TEST_F(SceneFiles, WritingBackKeepsWhatTheFileWrote) {
    // Compared byte for byte, so the indent, the one number per line and the final newline are
    // part of the test. Tag, layer, active, enabled, count and lo hold their defaults on purpose,
    // and hi is left out to show that it is not added.
    const std::string text = R"({
  "format": "shimmer/1",
  "name": "Kept",
  "nodes": [
    {
      "name": "A",
      "tag": "Untagged",
      "layer": 0,
      "active": true,
      "rotation": [
        0,
        -20,
        0
      ],
      "components": [
        {
          "type": "TestWidget",
          "enabled": true,
          "count": 3,
          "spans": [
            {
              "lo": 0
            }
          ]
        }
      ],
      "children": []
    },
    {
      "name": "B",
      "rotation": [
        0,
        0,
        -30
      ]
    }
  ]
}
)";
    assets_.Write("scenes/Kept.json", text);
    ASSERT_TRUE(engine().LoadSceneNow("Kept"));
    EXPECT_EQ(SceneFileText(engine().activeScene(), &engine().assets()), text);

    // Only B is turned, and by its x angle alone, yet its whole rotation is written afresh from
    // the node.
    engine().activeScene().Find("B")->SetLocalEulerAngles({10, 0, -30});
    const Json changed = Json::parse(SceneFileText(engine().activeScene(), &engine().assets()));
    // The -30 comes back as 330, the same angle within 0 to 360, because the file's own spelling
    // no longer applies. The whole numbers must match exactly.
    EXPECT_EQ(changed["nodes"][1]["rotation"], Json::parse("[10, 0, 330]"));
}

// An edit that would write a file that does not load (here a reference to a node inside
// a template, which has no path in the scene) leaves the file as it was.
TEST_F(SceneFiles, ATextThatWouldNotLoadIsNotWritten) {
    ASSERT_TRUE(engine().LoadSceneNow("Main"));
    // Child 0 is Core in the kept template, not the copy of it placed in the scene.
    SceneNode& core = *engine().assets().Template("templates/ball.json").GetChild(0);
    engine().activeScene().Find("Camera")->GetComponent<Widget>()->target = &core;
    const auto file = assets_.path() / "scenes/Main.json";
    std::ifstream in(file);
    // The file is read before the save is tried, so there is something to compare with afterwards.
    const std::string before((std::istreambuf_iterator<char>(in)), {});
    std::string error;
    EXPECT_FALSE(SaveSceneFile(engine().activeScene(), &engine().assets(), file, error));
    EXPECT_NE(error.find("is left as it was: what would be written does not load"), std::string::npos) << error;
    // The path written is the one inside the template, /Ball/Core. In the scene Ball lies under
    // Level, so the path finds nothing when the new text is checked.
    EXPECT_NE(error.find("/nodes/0/components/0/target: no node \"/Ball/Core\""), std::string::npos) << error;
    std::ifstream after(file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), before);
}

}  // namespace
}  // namespace shimmer
