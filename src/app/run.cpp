#include "app/run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "app/autoplay.h"
#include "app/component_registry.h"
#include "app/script.h"
#include "app/stop_signals.h"
#include "backend/devices.h"
#include "flow/data_strings.h"
#include "platform/core/asset_store.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/json_file.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/core/registry.h"
#include "platform/core/scene_file.h"
#include "platform/core/serialize.h"

namespace shimmer {

namespace {
// The empty save of a --fresh run: a new folder under the system's temporary
// folder, removed with everything in it when the run ends.
class FreshSave {
public:
    FreshSave() {
        std::error_code ec;
        std::string tmpl = (std::filesystem::temp_directory_path(ec) / "shimmer-fresh-XXXXXX").string();
        if (!ec && mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~FreshSave() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    FreshSave(const FreshSave&) = delete;
    FreshSave& operator=(const FreshSave&) = delete;
    // Empty when the folder could not be made.
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

EngineDesc DescFrom(const AppOptions& o, const std::filesystem::path& saveDir) {
    EngineDesc desc;
    desc.assetsDir = o.assetsDir;
    desc.saveDir = saveDir;
    desc.fixedFrameTime = 1.0 / 60.0;
    desc.seed = o.seed;
    desc.mode = o.edit ? RunMode::Edit : RunMode::Play;
    // Both runs are headless: no sound card, no game controllers.
    desc.devices = HeadlessDevices();
    return desc;
}

// Log lines carry the frame they were written in.
class FrameLog {
public:
    explicit FrameLog(const Engine& e) : engine_(e) {
        sink_ = Log::AddSink([this](LogLevel level, std::string_view text) {
            std::fprintf(stderr, "[%6llu] %s: %.*s\n", static_cast<unsigned long long>(engine_.frameCount()),
                         ToString(level), static_cast<int>(text.size()), text.data());
        });
    }
    ~FrameLog() { Log::RemoveSink(sink_); }

private:
    const Engine& engine_;
    int sink_;
};

}  // namespace

// "Path/To/Node:Type.field=<json>" applied through the type's field loader.
bool ApplySet(Engine& engine, const std::string& set, std::string& error) {
    const size_t eq = set.find('=');
    const size_t colon = set.rfind(':', eq);
    const size_t dot = set.find('.', colon == std::string::npos ? 0 : colon);
    if (eq == std::string::npos || colon == std::string::npos || dot == std::string::npos || dot > eq) {
        error = "--set \"" + set + "\": expected NODE:TYPE.FIELD=JSON";
        return false;
    }
    const std::string path = set.substr(0, colon), type = set.substr(colon + 1, dot - colon - 1),
                      field = set.substr(dot + 1, eq - dot - 1), text = set.substr(eq + 1);
    SceneNode* node = engine.activeScene().Find(path);
    if (!node) {
        error = "--set: no node \"" + path + "\"";
        return false;
    }
    Component* target = nullptr;
    for (size_t i = 0; i < node->ComponentCount() && !target; ++i)
        if (node->GetComponentAt(i)->type().name == type) target = node->GetComponentAt(i);
    if (!target || !target->type().ops) {
        error = "--set: no " + type + " on \"" + path + "\"";
        return false;
    }
    const auto& names = target->type().ops->fieldNames;
    if (std::find(names.begin(), names.end(), field) == names.end()) {
        error = "--set: " + type + " has no field \"" + field + "\"";
        return false;
    }
    Json object = Json::object();
    try {
        object[field] = Json::parse(text);
    } catch (const Json::parse_error&) {
        object[field] = text;  // a bare word is taken as a string
    } catch (const Json::exception& e) {
        error = "--set \"" + set + "\": " + JsonErrorText(e);  // a number beyond a double (1e400)
        return false;
    }
    try {
        LoadContext ctx("--set", &engine.activeScene().root(), &engine.assets());
        target->type().ops->load(*target, ctx, object);
        ctx.ResolveDeferred();
    } catch (const LoadError& e) {
        error = e.what();
        return false;
    }
    return true;
}
namespace {
// Completes the --audio-out file; false, with a message, when it could not be written whole.
bool FinishAudioOut(const AppOptions& options) {
    if (options.audioOut.empty() || AudioSystem::Current()->FinishCapture()) return true;
    std::fprintf(stderr, "shimmer: --audio-out: %s could not be written completely\n", options.audioOut.string().c_str());
    return false;
}

// After SIGINT or SIGTERM: the exit code a shell expects of a run that signal ended.
int StoppedBySignal(int64_t frame) {
    const int signal = StopSignals::received();
    std::fprintf(stderr, "shimmer: stopped by %s at frame %lld\n", StopSignals::Name(signal),
                 static_cast<long long>(frame));
    return 128 + signal;
}

// A capture that could not be written is a failed run (after the other failures).
constexpr int kExitAudioOut = 5;
}  // namespace

int RunHeadless(const AppOptions& options) {
    StopSignals stopSignals;
    RegisterAllComponents();
    std::optional<FreshSave> fresh;
    if (options.fresh) {
        fresh.emplace();
        if (fresh->path().empty()) {
            std::fprintf(stderr, "shimmer: --fresh: cannot make a temporary save folder\n");
            return 2;
        }
    }
    Engine engine(DescFrom(options, fresh ? fresh->path() : options.saveDir));
    FrameLog frameLog(engine);
    if (fresh)
        std::printf("shimmer: playing from an empty save in %s (removed when the run ends)\n",
                    engine.saveDir().string().c_str());
    else
        std::printf("shimmer: progress is saved in %s\n", engine.saveDir().string().c_str());
    std::fflush(stdout);
    Script script;
    if (!options.script.empty()) {
        std::string error;
        if (!script.Load(options.script, error)) {
            std::fprintf(stderr, "shimmer: %s\n", error.c_str());
            return 2;
        }
    }
    if (!options.audioOut.empty()) {
        AudioSystem* audio = AudioSystem::Current();
        if (!audio || !audio->StartCapture(options.audioOut)) {
            std::fprintf(stderr, "shimmer: --audio-out: cannot write %s\n", options.audioOut.string().c_str());
            return 2;
        }
    }
    if (!engine.LoadSceneNow(options.scene)) return 1;
    if (options.autoplay) {
        Autoplay bot(options.levels);
        size_t printed = 0;
        // Each part is bounded by the bot; this bounds a scene in which nothing ever starts.
        const int64_t limit = options.frames.value_or(int64_t{options.levels} * 60000);
        int64_t f = 0;
        for (; f < limit && !bot.finished() && !StopSignals::received(); ++f) {
            bot.BeforeFrame(engine);
            engine.Step();
            for (; printed < bot.played().size(); ++printed)
                std::printf("%s\n", Autoplay::Describe(bot.played()[printed]).c_str());
        }
        std::fflush(stdout);
        if (StopSignals::received()) {
            FinishAudioOut(options);
            return StoppedBySignal(f);
        }
        if (bot.failed()) {
            FinishAudioOut(options);
            std::fprintf(stderr, "shimmer: autoplay failed: %s\n", bot.failure().c_str());
            return 3;
        }
        if (!bot.finished()) {
            FinishAudioOut(options);
            std::fprintf(stderr, "shimmer: autoplay did not finish %d level(s) within %lld frames\n", options.levels,
                         static_cast<long long>(f));
            return 3;
        }
        // The last level's finish sequence saves the next level; let it run out.
        for (int i = 0; i < 240 && engine.sceneLoadCount() < options.levels + 1 && !StopSignals::received(); ++i)
            engine.Step();
        const bool captured = FinishAudioOut(options);
        if (StopSignals::received()) return StoppedBySignal(f);
        std::printf("shimmer: autoplay played %d level(s) in %lld frames, saved level %d\n", options.levels,
                    static_cast<long long>(f),
                    Prefs::GetInt(DataStrings::_Level, 1));
        return captured ? 0 : kExitAudioOut;
    }
    // A script runs to its last action, however few frames were asked for: an action
    // at frame F runs just before frame F, so F + 1 frames are stepped.
    int frames = options.frames.value_or(600);
    if (!script.empty()) frames = std::max(frames, script.lastFrame() + 1);
    int f = 0;
    for (; f < frames && !StopSignals::received(); ++f) {
        script.RunFrame(f);
        engine.Step();
    }
    const bool captured = FinishAudioOut(options);
    if (StopSignals::received()) return StoppedBySignal(f);
    std::printf("shimmer: %d frames, %.2f s of game time, scene %s, saved level %d\n", frames, engine.gameTime(),
                engine.activeScene().name().c_str(), Prefs::GetInt(DataStrings::_Level, 1));
    return captured ? 0 : kExitAudioOut;
}

int RunEdit(const AppOptions& options) {
    RegisterAllComponents();
    Engine engine(DescFrom(options, options.saveDir));
    FrameLog frameLog(engine);
    if (!engine.LoadSceneNow(options.scene)) return 1;
    for (const std::string& set : options.sets) {
        std::string error;
        if (!ApplySet(engine, set, error)) {
            std::fprintf(stderr, "shimmer: %s\n", error.c_str());
            return 2;
        }
    }
    engine.StepFrames(options.frames.value_or(1));
    std::string error;
    const auto file = engine.assetsDir() / "scenes" / (options.scene + ".json");
    if (!SaveSceneFile(engine.activeScene(), &engine.assets(), file, error)) {
        std::fprintf(stderr, "shimmer: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& path : engine.assets().RenamedTemplates()) {
        if (!SaveTemplateFile(engine.assets().Template(path), &engine.assets(), engine.assets().Resolve(path), error)) {
            std::fprintf(stderr, "shimmer: %s\n", error.c_str());
            return 1;
        }
        std::printf("shimmer: wrote %s\n", path.c_str());
    }
    std::printf("shimmer: wrote %s\n", file.string().c_str());
    return 0;
}

}  // namespace shimmer
