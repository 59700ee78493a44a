/*
 * Turns a JSON array into a list of timed actions ordered by frame, then carries them out as a run
 * advances. Load does the checking up front, against the component registry and the disk, so that
 * the per-frame code can rely on names, arities and file endings. For each frame the run is
 * expected to call RunFrame before stepping and AfterFrame once the step is done. Both walk the
 * same sorted list, each with its own cursor: RunFrame handles calls, touches and screenshot
 * requests, AfterFrame writes the dumps.
 */
#include "app/script.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/json_file.h"
#include "platform/input/input.h"
#include "platform/services/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene_state.h"
#include "platform/core/serialize.h"
#include "platform/render/render_system.h"

namespace shimmer {

// Stops at the first bad entry and sets `error` only when it returns false. A script with a call
// in it needs a current Engine, because the argument check uses that engine's assets.
bool Script::Load(const std::filesystem::path& file, std::string& error) {
    Json doc;
    try {
        doc = ReadJsonFile(file, file.string());
    } catch (const LoadError& e) {
        error = e.what();
        return false;
    }
    if (!doc.is_array()) {
        error = file.string() + ": expected an array of actions";
        return false;
    }
    // From here on a false return leaves the entries before the bad one in the list, still
    // unsorted, so a script that failed to load must not be run.
    actions_.clear();
    next_ = 0;
    for (size_t i = 0; i < doc.size(); ++i) {
        const Json& a = doc[i];
        // Prefix for this entry's messages, counted from 0: the fourth entry of run.json gives
        // "run.json: /3: ".
        const std::string where = file.string() + ": /" + std::to_string(i) + ": ";
        if (!a.is_object()) {
            error = where + "expected an object such as {\"frame\": 10, \"call\": \"Type.Method\"}";
            return false;
        }
        const bool isTouch = a.contains("touch");
        // The keys present decide the kind, and an entry with none of these three is taken as a
        // call. Mixed kinds fail the key check below: with both "screenshot" and "dump", "dump" is
        // the unknown key; with "touch" and "screenshot", "screenshot" is.
        const char* fileKey = a.contains("screenshot") ? "screenshot" : a.contains("dump") ? "dump" : nullptr;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const std::string& k = it.key();
            const bool known = k == "frame" || (isTouch     ? (k == "touch" || k == "x" || k == "y")
                                                : fileKey ? k == fileKey
                                                          : (k == "call" || k == "args"));
            if (!known) {
                error = where + "unknown key \"" + k + "\"";
                return false;
            }
        }
        ScriptAction action;
        auto frame = a.find("frame");
        // The upper bound keeps the later narrowing to int lossless. A value written as 10.0 is
        // not a JSON integer and is refused.
        if (frame == a.end() || !frame->is_number_integer() || frame->get<int64_t>() < 0 ||
            frame->get<int64_t>() > 100000000) {
            error = where + "\"frame\" must be a frame number from 0 to 100000000";
            return false;
        }
        action.frame = frame->get<int>();
        if (fileKey) {
            const Json& f = a[fileKey];
            const bool shot = std::string_view(fileKey) == "screenshot";
            const std::string want = shot ? ".png" : ".json";
            // The order of the tests matters: get_ref throws on a non-string, and the length test
            // keeps the subtraction from wrapping. A bare ".png" is refused (4 <= 4), while
            // "a.png" passes by comparing from position 1. Case counts, so "a.PNG" is refused.
            if (!f.is_string() || f.get_ref<const std::string&>().size() <= want.size() ||
                f.get_ref<const std::string&>().compare(f.get_ref<const std::string&>().size() - want.size(),
                                                          want.size(), want) != 0 ||
                f.get_ref<const std::string&>().find('\0') != std::string::npos) {
                error = where + "\"" + fileKey + "\" must name a " + (shot ? "PNG" : "JSON") + " file (\"name" + want +
                        "\")";
                return false;
            }
            action.kind = shot ? ScriptAction::Kind::Screenshot : ScriptAction::Kind::Dump;
            action.file = f.get<std::string>();
            // Refused now, not when its frame comes: a run would end with the picture or dump missing.
            const std::filesystem::path target(action.file);
            // A plain "level.png" has no parent path, so the current directory is tested instead.
            const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
            std::error_code ec;
            if (!std::filesystem::is_directory(folder, ec)) {
                error = where + "\"" + fileKey + "\": no folder " + folder.string() + " to write " + action.file + " in";
                return false;
            }
            actions_.push_back(std::move(action));
            continue;
        }
        if (isTouch) {
            const Json& t = a["touch"];
            if (!t.is_string() || (t != "down" && t != "drag" && t != "up")) {
                error = where + "\"touch\" must be \"down\", \"drag\" or \"up\"";
                return false;
            }
            // Accepts negative and fractional positions, up to a million either way; a missing key
            // or a number in quotes fails.
            auto pixel = [&](const char* key) {
                auto v = a.find(key);
                return v != a.end() && v->is_number() && std::abs(v->get<double>()) <= 1e6;
            };
            if (!pixel("x") || !pixel("y")) {
                error = where + "a touch needs \"x\" and \"y\" in screen pixels";
                return false;
            }
            action.kind = ScriptAction::Kind::Touch;
            action.touch = t.get<std::string>();
            action.x = a["x"].get<float>();
            action.y = a["y"].get<float>();
            actions_.push_back(std::move(action));
            continue;
        }
        auto call = a.find("call");
        if (call == a.end() || !call->is_string()) {
            error = where + "expected \"call\": \"Type.Method\"";
            return false;
        }
        const std::string text = call->get<std::string>();
        // Splits at the first dot, with text needed on both sides: ".Go" and "Go." are refused,
        // and "A.B.C" means method "B.C" of type "A".
        const size_t dot = text.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
            error = where + "\"" + text + "\" is not \"Type.Method\"";
            return false;
        }
        action.type = text.substr(0, dot);
        action.method = text.substr(dot + 1);
        const ComponentType* type = ComponentRegistry::Find(action.type);
        if (!type || !type->ops) {
            error = where + "unknown component type \"" + action.type + "\"";
            return false;
        }
        const MethodInfo* m = type->ops->FindMethod(action.method);
        if (!m) {
            error = where + action.type + " has no method \"" + action.method + "\"";
            return false;
        }
        // Leaving "args" out means no arguments, which suits only a method of arity 0. An explicit
        // null is not an array and is refused.
        action.args = a.value("args", Json::array());
        if (!action.args.is_array() || static_cast<int>(action.args.size()) != m->arity) {
            error = where + action.type + "." + action.method + " takes " + std::to_string(m->arity) + " argument(s)";
            return false;
        }
        // The kinds of the arguments are checked now, not when the call comes up mid-run.
        LoadContext ctx(file.string(), nullptr, &Engine::Current().assets());
        ctx.Push(std::to_string(i));
        std::string argError;
        if (!m->checkArgs(ctx, action.args, argError)) {
            // Passed on without the `where` prefix, since the context was already given the file
            // name and the entry's index.
            error = argError;
            return false;
        }
        actions_.push_back(std::move(action));
    }
    // Both cursors and lastFrame() depend on ascending frames. The sort must be stable so that a
    // "down" and an "up" on the same frame keep their file order.
    std::stable_sort(actions_.begin(), actions_.end(),
                     [](const ScriptAction& x, const ScriptAction& y) { return x.frame < y.frame; });
    return true;
}

bool Script::needsRender() const {
    for (const ScriptAction& a : actions_)
        if (a.kind == ScriptAction::Kind::Screenshot) return true;
    return false;
}

// Needs a cursor of its own because RunFrame has already gone past a frame's dumps before the
// frame is stepped. A failed write is logged and the run goes on.
void Script::AfterFrame(int frame) {
    while (nextAfter_ < actions_.size() && actions_[nextAfter_].frame <= frame) {
        const ScriptAction& a = actions_[nextAfter_++];
        if (a.kind != ScriptAction::Kind::Dump) continue;
        Engine& engine = Engine::Current();
        std::string error;
        if (!WriteSceneState(engine.activeScene(), &engine.assets(), a.file, error))
            Log::Error("script, frame " + std::to_string(a.frame) + ": dump: " + error);
    }
}

namespace {
// Returns null when nothing matches. The type name must be equal, and inactive or disabled
// components are passed over. Once one is found, the callback returns at once for the remaining
// nodes.
Component* FirstLive(SceneNode& root, std::string_view type) {
    Component* found = nullptr;
    root.ForEachInHierarchy([&](SceneNode& n) {
        if (found) return;
        for (size_t i = 0; i < n.ComponentCount() && !found; ++i) {
            Component* c = n.GetComponentAt(i);
            if (c->type().name == type && c->isActiveAndEnabled()) found = c;
        }
    });
    return found;
}
}  // namespace

void Script::RunFrame(int frame) {
    // Using <= also picks up actions whose frame number was skipped. The cursor moves on before
    // the action is tried, so one that fails is logged or dropped, never retried.
    while (next_ < actions_.size() && actions_[next_].frame <= frame) {
        const ScriptAction& a = actions_[next_++];
        if (a.kind == ScriptAction::Kind::Dump) continue;  // written after the frame
        if (a.kind == ScriptAction::Kind::Screenshot) {
            if (RenderSystem* render = RenderSystem::Current(); render && render->rendering())
                render->RequestScreenshot(a.file);
            else
                Log::Error("script, frame " + std::to_string(a.frame) + ": screenshot: this run does not draw");
            continue;
        }
        if (a.kind == ScriptAction::Kind::Touch) {
            InputSystem* input = InputSystem::Current();
            if (!input) continue;
            // The last branch needs no test of its own, as Load lets through only the three words.
            const TouchPhase phase = a.touch == "down" ? TouchPhase::Began
                                     : a.touch == "drag" ? TouchPhase::Moved
                                                         : TouchPhase::Ended;
            input->InjectTouch(0, phase, {a.x, a.y});
            continue;
        }
        // Looked up anew for each call, because an earlier action or frame may have removed or
        // disabled the previous target.
        Component* target = FirstLive(Engine::Current().activeScene().root(), a.type);
        if (!target) {
            Log::Warning("script, frame " + std::to_string(a.frame) + ": no live " + a.type + " for " + a.method);
            continue;
        }
        // Not tested for null: the target's type name equals the one Load looked up, and Load
        // refused methods that type lacks.
        const MethodInfo* m = target->type().ops->FindMethod(a.method);
        std::string error;
        if (!m->invoke(*target, a.args, error)) Log::Error("script, frame " + std::to_string(a.frame) + ": " + error);
    }
}

}  // namespace shimmer
