#include "app/run.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/autoplay.h"
#include "app/component_registry.h"
#include "app/script.h"
#include "backend/gles/gles_renderer.h"
#include "backend/sdl/sdl_window.h"
#include "flow/data_strings.h"
#include "platform/core/asset_store.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/core/registry.h"
#include "platform/core/scene_file.h"
#include "platform/core/serialize.h"
#include "platform/input/input.h"
#include "platform/render/render_system.h"

namespace shimmer {

namespace {
EngineDesc DescFrom(const AppOptions& o) {
    EngineDesc desc;
    desc.assetsDir = o.assetsDir;
    desc.saveDir = o.saveDir;
    desc.fixedFrameTime = 1.0 / 60.0;
    desc.seed = o.seed;
    desc.screenWidth = o.width;
    desc.screenHeight = o.height;
    desc.fontPath = o.font;
    desc.mode = o.edit ? RunMode::Edit : RunMode::Play;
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
    Json value;
    try {
        value = Json::parse(text);
    } catch (const Json::parse_error&) {
        value = text;  // a bare word is taken as a string
    }
    try {
        LoadContext ctx("--set", &engine.activeScene().root(), &engine.assets());
        Json object = Json::object();
        object[field] = value;
        target->type().ops->load(*target, ctx, object);
        ctx.ResolveDeferred();
    } catch (const LoadError& e) {
        error = e.what();
        return false;
    }
    return true;
}
}  // namespace

namespace {

// ---- drawing ----

// Puts the GL ES renderer into the engine, drawing into `window`; false with `error` set.
bool InstallRenderer(Engine& engine, SdlWindow& window, std::string& error) {
    auto renderer = GlesRenderer::Create(error);
    if (!renderer) return false;
    const ScreenRect& vp = window.viewport();
    renderer->SetOutput(window.drawableWidth(), window.drawableHeight(), vp);
    engine.SetScreenSize(static_cast<int>(vp.width), static_cast<int>(vp.height));
    window.TakeResized();
    engine.GetSystem<RenderSystem>()->SetDevice(std::move(renderer));
    return true;
}

// Draws the state once more and writes it as the run's --screenshot.
void FinalScreenshot(const AppOptions& options) {
    if (options.screenshot.empty()) return;
    RenderSystem* render = RenderSystem::Current();
    if (!render || !render->rendering()) return;
    render->RequestScreenshot(options.screenshot);
    render->RenderNow();
}

// Waits out the rest of a frame of the target rate; a loop that falls behind starts afresh.
class FramePacer {
public:
    void Wait(int fps) {
        using clock = std::chrono::steady_clock;
        const auto frame = std::chrono::duration_cast<clock::duration>(
            std::chrono::duration<double>(1.0 / (fps > 0 ? fps : 60)));
        const auto now = clock::now();
        if (next_ == clock::time_point{} || now > next_ + frame) next_ = now;
        next_ += frame;
        if (next_ > now) std::this_thread::sleep_until(next_);
    }

private:
    std::chrono::steady_clock::time_point next_{};
};

// The bot's run: plays the levels, then lets the last one's finish sequence save the next.
// `step` runs one frame; false when the run must stop (the window closed).
template <class Step>
int RunAutoplay(Engine& engine, const AppOptions& options, Step&& step) {
    Autoplay bot(options.levels);
    size_t printed = 0;
    // Each part is bounded by the bot; this bounds a scene in which nothing ever starts.
    const int limit = options.frames.value_or(options.levels * 60000);
    int f = 0;
    bool open = true;
    for (; f < limit && !bot.finished() && open; ++f) {
        bot.BeforeFrame(engine);
        open = step(f);
        for (; printed < bot.played().size(); ++printed)
            std::printf("%s\n", Autoplay::Describe(bot.played()[printed]).c_str());
    }
    std::fflush(stdout);
    if (bot.failed()) {
        std::fprintf(stderr, "shimmer: autoplay failed: %s\n", bot.failure().c_str());
        return 3;
    }
    if (!open) return 0;  // the player closed the window
    if (!bot.finished()) {
        std::fprintf(stderr, "shimmer: autoplay did not finish %d level(s) within %d frames\n", options.levels, f);
        return 3;
    }
    // The last level's finish sequence saves the next level; let it run out.
    for (int i = 0; i < 240 && engine.sceneLoadCount() < options.levels + 1 && open; ++i) open = step(f + i);
    std::printf("shimmer: autoplay played %d level(s) in %d frames, saved level %d\n", options.levels, f,
                Prefs::GetInt(DataStrings::_Level, 1));
    return 0;
}

bool LoadScript(const AppOptions& options, Script& script) {
    if (options.script.empty()) return true;
    std::string error;
    if (script.Load(options.script, error)) return true;
    std::fprintf(stderr, "shimmer: %s\n", error.c_str());
    return false;
}
}  // namespace

int RunHeadless(const AppOptions& options) {
    RegisterAllComponents();
    Script script;
    if (!LoadScript(options, script)) return 2;
    // Drawing needs an offscreen surface; it is opened first and outlives the engine's renderer.
    const bool render = options.render || !options.screenshot.empty() || script.needsRender();
    std::unique_ptr<SdlWindow> window;
    std::string error;
    if (render) {
        WindowDesc wd;
        wd.offscreen = true;
        wd.width = options.width;
        wd.height = options.height;
        wd.vsync = false;
        window = SdlWindow::Open(wd, error);
        if (!window) {
            std::fprintf(stderr, "shimmer: --render: cannot draw offscreen: %s\n", error.c_str());
            return 1;
        }
    }
    Engine engine(DescFrom(options));
    FrameLog frameLog(engine);
    if (window && !InstallRenderer(engine, *window, error)) {
        std::fprintf(stderr, "shimmer: --render: cannot draw offscreen: %s\n", error.c_str());
        return 1;
    }
    if (!options.audioOut.empty()) {
        AudioSystem* audio = AudioSystem::Current();
        if (!audio || !audio->StartCapture(options.audioOut)) {
            std::fprintf(stderr, "shimmer: --audio-out: cannot write %s\n", options.audioOut.string().c_str());
            return 2;
        }
    }
    if (!engine.LoadSceneNow(options.scene)) return 1;
    const auto step = [&](int f) {
        script.RunFrame(f);
        engine.Step();
        script.AfterFrame(f);
        if (window) window->Present();
        return true;
    };
    if (options.autoplay) {
        const int code = RunAutoplay(engine, options, step);
        if (!options.audioOut.empty()) AudioSystem::Current()->FinishCapture();
        FinalScreenshot(options);
        return code;
    }
    const int frames = options.frames.value_or(std::max(600, script.lastFrame() + 1));
    for (int f = 0; f < frames; ++f) step(f);
    if (!options.audioOut.empty()) AudioSystem::Current()->FinishCapture();
    FinalScreenshot(options);
    std::printf("shimmer: %d frames, %.2f s of game time, scene %s, saved level %d\n", frames, engine.gameTime(),
                engine.activeScene().name().c_str(), Prefs::GetInt(DataStrings::_Level, 1));
    return 0;
}

int RunWindowed(const AppOptions& options) {
    RegisterAllComponents();
    Script script;
    if (!LoadScript(options, script)) return 2;
    WindowDesc wd;
    wd.width = options.width;
    wd.height = options.height;
    std::string error;
    // The window is opened first and outlives the engine's renderer.
    std::unique_ptr<SdlWindow> window = SdlWindow::Open(wd, error);
    if (!window) {
        std::fprintf(stderr, "shimmer: %s; run `shimmer --headless` instead (scripts/play does so by itself)\n",
                     error.c_str());
        return 1;
    }
    EngineDesc desc = DescFrom(options);
    desc.fixedFrameTime = 0;  // the real clock
    Engine engine(desc);
    FrameLog frameLog(engine);
    if (!InstallRenderer(engine, *window, error)) {
        std::fprintf(stderr, "shimmer: no OpenGL ES 3 to draw with (%s); run `shimmer --headless` instead\n",
                     error.c_str());
        return 1;
    }
    if (!options.audioOut.empty()) {
        AudioSystem* audio = AudioSystem::Current();
        if (!audio || !audio->StartCapture(options.audioOut)) {
            std::fprintf(stderr, "shimmer: --audio-out: cannot write %s\n", options.audioOut.string().c_str());
            return 2;
        }
    }
    if (!engine.LoadSceneNow(options.scene)) return 1;
    RenderSystem& render = *engine.GetSystem<RenderSystem>();
    InputSystem* input = engine.GetSystem<InputSystem>();
    FramePacer pacer;
    const auto step = [&](int f) {
        if (!window->PollEvents(input)) return false;
        if (window->TakeResized()) {
            const ScreenRect& vp = window->viewport();
            engine.SetScreenSize(static_cast<int>(vp.width), static_cast<int>(vp.height));
            render.device()->SetOutput(window->drawableWidth(), window->drawableHeight(), vp);
        }
        script.RunFrame(f);
        engine.Step();
        script.AfterFrame(f);
        window->Present();
        pacer.Wait(engine.targetFrameRate());
        return true;
    };
    int code = 0;
    if (options.autoplay) {
        code = RunAutoplay(engine, options, step);
    } else {
        // Until the window is closed, or for the frames asked for.
        const int frames = options.frames.value_or(std::max(script.empty() ? -1 : script.lastFrame() + 1, -1));
        for (int f = 0; frames < 0 || f < frames; ++f)
            if (!step(f)) break;
    }
    if (!options.audioOut.empty()) AudioSystem::Current()->FinishCapture();
    FinalScreenshot(options);
    return code;
}

int RunEdit(const AppOptions& options) {
    RegisterAllComponents();
    Engine engine(DescFrom(options));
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
