// Events: order, duplicates and removal, the snapshot a raise walks, dead
// receivers, handlers that throw, and class-wide events kept per engine.
#include "platform/core/event.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/class_event.h"
#include "platform/core/engine.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

using Calls = std::vector<std::string>;
using IntEvent = Event<int>;

// A plain receiver, not a component. Tallies in a test write to one shared list, so the list shows
// the order of calls across receivers. Hit and Other take the same argument, so two handlers can
// differ in the method alone.
struct Tally {
    Calls* out;
    std::string label;
    void Hit(int v) { out->push_back(label + std::to_string(v)); }
    void Other(int v) { out->push_back(label + "other" + std::to_string(v)); }
};

// A component receiver, so that its destruction is watched.
class Listener : public Component {
public:
    // Appears in the log text that the throwing-handler test expects, so changing it changes that
    // text.
    static constexpr const char* kTypeName = "TestEventListener";
    Calls* out = nullptr;
    // When set, Hit throws before it records, so a failing listener leaves no entry in the list.
    bool fail = false;
    void Hit(int v) {
        if (fail) throw std::runtime_error("listener broke");
        out->push_back(node().name() + std::to_string(v));
    }
};

TEST(Event, OrderDuplicatesAndRemoval) {
    Calls calls;
    Tally a{&calls, "a"}, b{&calls, "b"};
    const auto ha = IntEvent::Handler::Bind<&Tally::Hit>(&a);
    const auto hb = IntEvent::Handler::Bind<&Tally::Hit>(&b);
    const auto haOther = IntEvent::Handler::Bind<&Tally::Other>(&a);
    struct Case {
        const char* what;
        std::vector<std::pair<char, IntEvent::Handler>> changes;  // '+' subscribe, '-' unsubscribe
        Calls want;
    } cases[] = {
        {"in the order added", {{'+', hb}, {'+', ha}}, {"b1", "a1"}},
        {"added twice, called twice", {{'+', ha}, {'+', hb}, {'+', ha}}, {"a1", "b1", "a1"}},
        {"one removal takes the last equal one", {{'+', ha}, {'+', hb}, {'+', ha}, {'-', ha}}, {"a1", "b1"}},
        {"same receiver, other method: not equal", {{'+', ha}, {'-', haOther}}, {"a1"}},
        {"removing what is not there changes nothing", {{'+', hb}, {'-', ha}, {'-', ha}}, {"b1"}},
        {"everything removed", {{'+', ha}, {'-', ha}}, {}},
    };
    // Each case gets a fresh event, but the call list is shared and must be cleared. Which
    // duplicate goes matters: from a, b, a, dropping the last gives a1, b1, while dropping the
    // first would give b1, a1.
    for (const Case& c : cases) {
        IntEvent e;
        for (const auto& [op, h] : c.changes) op == '+' ? e.Subscribe(h) : e.Unsubscribe(h);
        calls.clear();
        e.Raise(1);
        EXPECT_EQ(calls, c.want) << c.what;
        // Count includes duplicates: a, b, a counts as 3, one for each expected call.
        EXPECT_EQ(e.Count(), c.want.size()) << c.what;
    }
}

TEST(Event, FreeFunctionsAndLambdasCompareByWhatTheyCall) {
    static int sum = 0;
    // The static keeps its value if the test is repeated in one process, so it is reset here. It
    // is static so that the lambda below can use it without a capture.
    sum = 0;
    IntEvent e;
    e.Subscribe(IntEvent::Handler::Of([](int v) { sum += v; }));
    int local = 0;
    auto add = [&local](int v) { local += v; };
    e.Subscribe(IntEvent::Handler::From(add));
    e.Raise(3);
    EXPECT_EQ(sum, 3);
    EXPECT_EQ(local, 3);
    e.Unsubscribe(IntEvent::Handler::From(add));  // same lambda, same capture
    e.Raise(2);
    EXPECT_EQ(local, 3);
    EXPECT_EQ(sum, 5);
}

// A handler that changes the list during a raise changes only later raises.
TEST(Event, ARaiseWalksTheListAsItWasWhenItBegan) {
    Calls calls;
    IntEvent e;
    Tally late{&calls, "late"};
    struct Changer {
        IntEvent* e;
        Tally* late;
        Calls* calls;
        void Hit(int v) {
            calls->push_back("changer" + std::to_string(v));
            // Leaving the list before the nested raise keeps "changer2" out of the calls.
            e->Unsubscribe(IntEvent::Handler::Bind<&Changer::Hit>(this));
            e->Subscribe(IntEvent::Handler::Bind<&Tally::Hit>(late));
            if (v == 1) e->Raise(2);  // a nested raise sees the change already made
        }
    } changer{&e, &late, &calls};
    Tally after{&calls, "after"};
    e.Subscribe(IntEvent::Handler::Bind<&Changer::Hit>(&changer));
    e.Subscribe(IntEvent::Handler::Bind<&Tally::Hit>(&after));
    e.Raise(1);
    // The outer raise walks changer, after. Changer turns the list into after, late, which the
    // nested raise walks with 2. The outer raise then resumes with after1, and there is no late1
    // because late was not in its snapshot.
    EXPECT_EQ(calls, (Calls{"changer1", "after2", "late2", "after1"}));
    calls.clear();
    e.Raise(3);
    EXPECT_EQ(calls, (Calls{"after3", "late3"}));
}

class EventOnEngine : public test::EngineTest {
protected:
    // The component belongs to its node, so the returned pointer is good only until that node is
    // destroyed. The node's name becomes the label in the recorded calls.
    Listener* MakeListener(const std::string& name) {
        Listener* l = engine().CreateNode(name)->AddComponent<Listener>();
        l->out = &calls;
        return l;
    }
    Calls calls;
};

TEST_F(EventOnEngine, DestroyedReceiversAreSkippedAndDropped) {
    IntEvent e;
    Listener* gone = MakeListener("gone");
    Listener* kept = MakeListener("kept");
    e.Subscribe(IntEvent::Handler::Bind<&Listener::Hit>(gone));
    e.Subscribe(IntEvent::Handler::Bind<&Listener::Hit>(kept));
    engine().DestroyImmediate(gone->node());
    e.Raise(1);
    EXPECT_EQ(calls, (Calls{"kept1"}));
    // Two were subscribed; the count is read after a raise has met the dead one.
    EXPECT_EQ(e.Count(), 1u);

    // A lambda handler watches the owner it is given.
    Listener* owner = MakeListener("owner");
    // The lambda captures only a pointer to the call list, so nothing in it names a receiver to
    // watch. Passing owner ties it to that component, and lambda3 is therefore missing below.
    e.Subscribe(IntEvent::Handler::From([c = &calls](int v) { c->push_back("lambda" + std::to_string(v)); }, owner));
    e.Raise(2);
    engine().DestroyImmediate(owner->node());
    e.Raise(3);
    EXPECT_EQ(calls, (Calls{"kept1", "kept2", "lambda2", "kept3"}));
}

TEST_F(EventOnEngine, AHandlerThatThrowsIsLoggedAndTheRaiseGoesOn) {
    IntEvent e("Board.OnScore");
    Listener* bad = MakeListener("Bad");
    MakeListener("Good");
    bad->fail = true;
    // The name given here is the "Hit" in the expected log line. The failing listener is
    // subscribed first, so Good7 proves that the raise went past it.
    e.Subscribe(IntEvent::Handler::Bind<&Listener::Hit>(bad, "Hit"));
    e.Subscribe(IntEvent::Handler::Bind<&Listener::Hit>(engine().activeScene().Find("Good")->GetComponent<Listener>()));
    e.Raise(7);
    EXPECT_EQ(calls, (Calls{"Good7"}));
    // An assert, because the next line reads the last log line and needs one to exist.
    ASSERT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_EQ(log.lines().back().text, "Board.OnScore: TestEventListener.Hit on \"Bad\" threw: listener broke");
}

// The class-wide events of the game live in the engine: a second engine starts
// with none of the first one's handlers (which pointed into a gone test).
TEST(ClassEvent, EachEngineHasItsOwnList) {
    // One static object serves both engines, so any difference in its handlers comes from the
    // engine that is current.
    static ClassEvent<int> onThing("Test.onThing");
    Calls calls;
    Tally t{&calls, "t"};
    {
        test::ScopedEngine first;
        onThing.Subscribe(IntEvent::Handler::Bind<&Tally::Hit>(&t));
        onThing.Raise(1);
        EXPECT_EQ(onThing.Count(), 1u);
    }
    test::ScopedEngine second;
    EXPECT_EQ(onThing.Count(), 0u);
    onThing.Raise(2);  // nobody listens yet: nothing is called, nothing is made
    onThing.Clear();
    EXPECT_EQ(calls, (Calls{"t1"}));
    onThing.Subscribe(IntEvent::Handler::Bind<&Tally::Hit>(&t));
    onThing.Raise(3);
    EXPECT_EQ(calls, (Calls{"t1", "t3"})) << "a list made after raises without one works as any";
    EXPECT_STREQ(onThing.get().name(), "Test.onThing");
}

}  // namespace
}  // namespace shimmer
