// Event lists. Sections: running a list; the runner; display names; listing
// the display names of a scene.
#include "toolkit/ui_events.h"

#include <algorithm>
#include <deque>

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/core/value_text.h"
#include "platform/services/random.h"
#include "toolkit/execute_functions.h"
#include "toolkit/functions_loop.h"

namespace shimmer {

namespace {

// A random wait's bounds: the first value, and the second when there is one.
float Low(const std::vector<float>& range) { return range.empty() ? 0.0f : range.front(); }
float High(const std::vector<float>& range) { return range.size() < 2 ? Low(range) : range[1]; }

}  // namespace

// ---- running a list ----

namespace {

// What a walk needs of one entry. Entries may change the list, or destroy its owner,
// while it runs, so the steps are copied out before any runs.
struct Step {
    StoredCall ev;
    float delay = 0;
    bool delayByFrame = false;
    bool invokeOnlyIfActive = true;
    int randomCount = 0;  // the random wait's bounds given (at most two)
    float randomLow = 0, randomHigh = 0;
};

// The steps of the walks under way, one list for each walk run from inside another.
// Emptied after each walk but kept with their room, so that a list run in play copies
// into room it already has and allocates nothing; main thread only, as lists run.
std::deque<std::vector<Step>>& Walks() {
    static std::deque<std::vector<Step>> walks;
    return walks;
}
size_t g_walkDepth = 0;

}  // namespace

void UIEvents::Invoke(SceneNode& reqGO) const {
    std::deque<std::vector<Step>>& walks = Walks();
    if (walks.size() <= g_walkDepth) walks.emplace_back();  // a deque keeps the outer walks' lists in place
    std::vector<Step>& steps = walks[g_walkDepth];
    struct Depth {
        std::vector<Step>& steps;
        explicit Depth(std::vector<Step>& s) : steps(s) { ++g_walkDepth; }
        ~Depth() {
            steps.clear();  // nothing of this walk (targets, arguments) outlives it
            --g_walkDepth;
        }
    } depth(steps);
    for (const UIEvent& e : events) {
        if (e.ev.empty() || e.disable) continue;
        Step& s = steps.emplace_back();
        s.ev = e.ev;
        s.delay = e.delay;
        s.delayByFrame = e.delayByFrame;
        s.invokeOnlyIfActive = e.invokeOnlyIfActive;
        s.randomCount = static_cast<int>(std::min<size_t>(e.randomDelay.size(), 2));
        s.randomLow = Low(e.randomDelay);
        s.randomHigh = High(e.randomDelay);
    }
    // The owner's node through a reference that reads empty once it is destroyed.
    const Ref<SceneNode> owner(&reqGO);
    for (const Step& s : steps) {
        if (s.delay == 0) {
            s.ev.Invoke();
            continue;
        }
        std::vector<float> range;
        if (s.randomCount > 0) range.push_back(s.randomLow);
        if (s.randomCount > 1) range.push_back(s.randomHigh);
        UIEventsMono& runner = UIEventsMono::Runner();
        runner.StartRoutine(runner.InvokeUIEventWithDelay(s.ev, s.delay, std::move(range), s.delayByFrame, owner,
                                                          s.invokeOnlyIfActive),
                            "InvokeUIEventWithDelay");
    }
}

// ---- the runner ----

void UIEventsMono::OnEnable() { instance = this; }

void UIEventsMono::OnDisable() {
    if (instance.Get() == this) instance = nullptr;
}

UIEventsMono& UIEventsMono::Runner() {
    if (UIEventsMono* r = instance.Get()) return *r;
    SceneNode* node = Engine::Current().CreateNode(kNodeName);
    UIEventsMono* runner = node->AddComponent<UIEventsMono>();
    // Enabling published it; a runner added where calls are not made (an edit run) is
    // published here.
    instance = runner;
    return *runner;
}

Routine UIEventsMono::InvokeUIEventWithDelay(StoredCall _ev, float delay, std::vector<float> randomDelay,
                                             bool delayByFrame, Ref<SceneNode> reqGO, bool invokeOnlyIfActive) {
    // The time scale is read once, as the wait begins: a wait begun while the game is
    // paused or slowed is measured in real time.
    const bool gameTime = Time::timeScale() == 1.0f;
    if (!randomDelay.empty()) {
        const float lo = Low(randomDelay), hi = High(randomDelay);
        if (gameTime) {
            co_await WaitForSeconds(Random::Range(lo, hi));
        } else {
            const double t0 = Time::realtimeAsDouble();
            while (Time::realtimeAsDouble() - t0 < Random::Range(lo, hi)) co_await NextFrame();
        }
    } else if (delay > 0) {
        if (gameTime) {
            co_await WaitForSeconds(delay);
        } else {
            const double t0 = Time::realtimeAsDouble();
            while (Time::realtimeAsDouble() - t0 < delay) co_await NextFrame();
        }
    }
    if (delayByFrame) co_await EndOfFrame();
    if (invokeOnlyIfActive) {
        const SceneNode* n = reqGO.Get();
        if (!n || !n->activeInHierarchy()) co_return;
    }
    _ev.Invoke();
}

Routine UIEventsMono::invokeUIEventWithDelay(StoredCall _ev, float _delay, Ref<SceneNode> _reqAlive) {
    // Given a node that has since been destroyed counts as given and inactive.
    const bool given = _reqAlive.Unchecked() != nullptr;
    co_await WaitForSeconds(_delay);
    if (given) {
        const SceneNode* n = _reqAlive.Get();
        if (!n || !n->activeInHierarchy()) co_return;
    }
    _ev.Invoke();
}

// ---- display names ----

std::string EventLabel(const UIEvent& entry, size_t index, const std::string& targetText) {
    std::string p;
    const StoredCall& call = entry.ev;
    const size_t count = call.argumentCount();
    for (size_t j = 0; j < count; ++j) {
        std::string s;
        if (!call.ArgumentText(j, s)) s = "Null,";
        // An object's text form is cut to its name.
        if (const size_t cut = s.find(kObjectTypeOpening); cut != std::string::npos) s.resize(cut);
        if (j + 1 < count) s += ",";
        p += s;
    }
    const std::string x = entry.disable ? "X " : "";
    const std::string d = entry.delay > 0 ? GeneralFloatText(entry.delay) + " " : "";
    const std::string r = entry.randomDelay.empty() ? ""
                                                    : "[" + GeneralFloatText(Low(entry.randomDelay)) + "," +
                                                          GeneralFloatText(High(entry.randomDelay)) + "] ";
    const std::string stop = index < 10 ? ". " : "";
    return std::to_string(index) + stop + "  " + x + d + r + std::string(call.methodName()) + " (" + p + ")  [" +
           targetText + "]";
}

std::string TargetTypeName(const StoredCall& call) {
    const Component* c = call.target.Get();
    return c ? std::string(c->type().name) : std::string("None");
}

std::string TargetObjectText(const StoredCall& call) {
    const Component* c = call.target.Get();
    return c ? ObjectText(*c) : std::string("None");
}

// ---- listing ----

std::vector<std::string> EventListLabels(SceneNode& root) {
    std::vector<std::string> lines;
    auto add = [&](const Component& c, const std::string& where, const UIEvents& list) {
        for (const UIEvent& e : list.events) lines.push_back(c.node().PathName() + ":" + where + "\t" + e.label);
    };
    root.ForEachInHierarchy([&](SceneNode& n) {
        for (size_t i = 0; i < n.ComponentCount(); ++i) {
            const Component* c = n.GetComponentAt(i);
            if (const auto* on = dynamic_cast<const ExecuteFunctionsOnEnable*>(c))
                add(*c, on->type().name, on->functionsToRun);
            else if (const auto* off = dynamic_cast<const ExecuteFunctionsOnDisable*>(c))
                add(*c, off->type().name, off->functionsToRun);
            else if (const auto* loop = dynamic_cast<const FunctionsLoop*>(c))
                for (size_t g = 0; g < loop->eventsArrayWithWait.size(); ++g)
                    add(*c, std::string(loop->type().name) + ".group " + std::to_string(g),
                        loop->eventsArrayWithWait[g].events);
        }
    });
    return lines;
}

}  // namespace shimmer
