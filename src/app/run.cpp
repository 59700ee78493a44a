#include "app/run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <thread>

#include "app/autoplay.h"
#include "app/component_registry.h"
#include "app/fps_corner.h"
#include "app/script.h"
#include "app/startup_trace.h"
#include "app/stop_signals.h"
#include "backend/devices.h"
#include "backend/gles/gles_renderer.h"
#include "backend/sdl/sdl_window.h"
#include "flow/data_strings.h"
#include "flow/level_manager.h"
#include "platform/core/asset_store.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/json_file.h"
#include "platform/render/font.h"
#include "platform/services/haptics.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/core/registry.h"
#include "platform/core/scene_file.h"
#include "platform/core/serialize.h"
#include "platform/input/input.h"
#include "platform/render/render_system.h"
#include "toolkit/ui_events.h"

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
    desc.screenWidth = o.width;
    desc.screenHeight = o.height;
    desc.fontPath = o.font;
    desc.mode = o.edit ? RunMode::Edit : RunMode::Play;
    // Headless and edit runs: no sound card, no game controllers (the window's run takes the real ones).
    desc.devices = HeadlessDevices();
    return desc;
}

// The exit code of a run whose progress could not all be saved.
constexpr int kExitNotSaved = 4;
// How long the end of a run waits for the store to save what is still unsaved.
constexpr std::chrono::milliseconds kSaveWait{3000};

// Waits for the store to save what is unsaved: true when all of it is in the
// file and the file still takes writes (a run on a folder that could not be
// written at all is not saved, even when it changed nothing).
bool SaveAtTheEnd(Engine& engine) { return engine.prefs().Flush(kSaveWait) && engine.prefs().writable(); }

// The closing line's word on the saved level.
std::string SavedLevel(bool saved) {
    const std::string level = std::to_string(Prefs::GetInt(DataStrings::_Level, 1));
    return saved ? "saved level " + level : "level " + level + " not saved";
}

// Log lines carry the frame they were written in.
class FrameLog {
public:
    explicit FrameLog(const Engine& e) : engine_(e) {
        sink_ = Log::AddSink([this](LogLevel level, std::string_view text) {
            const std::string escaped = IsOneLine(text) ? std::string() : OneLine(text);
            const std::string_view line = escaped.empty() ? text : escaped;
            std::fprintf(stderr, "[%6llu] %s: %.*s\n", static_cast<unsigned long long>(engine_.frameCount()),
                         ToString(level), static_cast<int>(line.size()), line.data());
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
        object[field] = ParseJson(text, "--set \"" + set + "\"");
    } catch (const JsonSyntaxError&) {
        object[field] = text;  // a bare word is taken as a string
    } catch (const LoadError& e) {
        error = e.what();  // a number beyond a double (1e400), or nesting too deep
        return false;
    }
    try {
        LoadContext ctx("--set", &engine.activeScene().root(), &engine.assets());
        ctx.refuseReadOnly = true;
        target->type().ops->load(*target, ctx, object);
        ctx.NoteLoaded(*target);
        ctx.ResolveDeferred();
        ctx.CheckLoaded();
    } catch (const LoadError& e) {
        error = e.what();
        return false;
    }
    return true;
}

namespace {

// ---- play runs: the save, drawing, pacing, the bot ----

// The save folder of a play run: --save-dir, the user's, or a --fresh one. False when a
// fresh folder cannot be made (the message is printed).
bool PrepareSave(const AppOptions& options, std::optional<FreshSave>& fresh) {
    if (!options.fresh) return true;
    fresh.emplace();
    if (!fresh->path().empty()) return true;
    std::fprintf(stderr, "shimmer: --fresh: cannot make a temporary save folder\n");
    return false;
}

// The start line on the save. A store that cannot be written at the opening says so, and
// why, instead: its warning came just before, and "progress is saved" would contradict it.
void SayWhereTheSaveIs(Engine& engine, bool fresh) {
    const PrefsStore& prefs = engine.prefs();
    const std::string dir = OneLine(engine.saveDir().string());
    const std::string why = OneLine(prefs.problem());
    if (!why.empty() && prefs.valuesRead())
        std::printf("shimmer: progress is read from %s and cannot be saved there (%s)\n", dir.c_str(), why.c_str());
    else if (!why.empty())
        std::printf("shimmer: progress in %s can be neither read nor saved (%s); play starts from the defaults\n",
                    dir.c_str(), why.c_str());
    else if (fresh)
        std::printf("shimmer: playing from an empty save in %s (removed when the run ends)\n", dir.c_str());
    else
        std::printf("shimmer: progress is saved in %s\n", dir.c_str());
    std::fflush(stdout);
}

bool LoadScript(const AppOptions& options, Script& script) {
    if (options.script.empty()) return true;
    std::string error;
    if (script.Load(options.script, error)) return true;
    std::fprintf(stderr, "shimmer: %s\n", OneLine(error).c_str());
    return false;
}

// A --screenshot into a folder that is not there is refused before the run, as a bad argument.
bool CheckScreenshotFolder(const AppOptions& options) {
    if (options.screenshot.empty()) return true;
    const std::filesystem::path folder = options.screenshot.has_parent_path() ? options.screenshot.parent_path() : ".";
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    std::fprintf(stderr, "shimmer: --screenshot: cannot write %s (no folder %s)\n", options.screenshot.string().c_str(),
                 folder.string().c_str());
    return false;
}

// A --font that names no usable font is refused before the run, as a bad argument: texts
// load their font only when first drawn, which would report it mid-run and still end in success.
bool CheckFont(const AppOptions& options) {
    if (options.font.empty()) return true;
    std::string error;
    if (Font::Load(options.font, error)) return true;
    std::fprintf(stderr, "shimmer: --font: %s\n", error.c_str());
    return false;
}

bool StartAudioCapture(const AppOptions& options) {
    if (options.audioOut.empty()) return true;
    AudioSystem* audio = AudioSystem::Current();
    if (audio && audio->StartCapture(options.audioOut)) return true;
    std::fprintf(stderr, "shimmer: --audio-out: cannot write %s\n", options.audioOut.string().c_str());
    return false;
}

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

// An output file (the --audio-out capture, the last --screenshot) that could not be written
// whole is a failed run (after the other failures).
constexpr int kExitOutputFile = 5;

// The game's screen is the window's letterboxed viewport, in the drawable's pixels.
void FitScreen(Engine& engine, RenderDevice& device, const SdlWindow& window) {
    const ScreenRect& vp = window.viewport();
    device.SetOutput(window.drawableWidth(), window.drawableHeight(), vp);
    engine.SetScreenSize(static_cast<int>(vp.width), static_cast<int>(vp.height));
}

// Draws the state once more and writes it as the run's --screenshot; false when it could not
// be written (the render system has said why).
bool FinalScreenshot(const AppOptions& options) {
    if (options.screenshot.empty()) return true;
    RenderSystem* render = RenderSystem::Current();
    if (!render || !render->rendering()) return true;
    render->RequestScreenshot(options.screenshot);
    render->RenderNow();
    return render->lastScreenshotWritten();
}

// The end of a play run: the last screenshot, the audio file completed, and the exit code
// (`code` from the run, then a signal that stopped it, then a capture not written whole, then
// progress that could not be saved).
int FinishRun(const AppOptions& options, int code, int64_t frame) {
    const bool shot = FinalScreenshot(options);
    const bool captured = FinishAudioOut(options);
    if (code != 0 && code != kExitNotSaved) return code;
    if (StopSignals::received()) return StoppedBySignal(frame);
    return shot && captured ? code : kExitOutputFile;
}

// The end of a play run without the bot, headless or in a window, after `frames` frames:
// the store is waited for, and the closing line says whether the level reached is saved
// (exit 4 when not). A run that a signal stopped leaves the store to close on its own.
int EndOfPlay(Engine& engine, const AppOptions& options, int64_t frames) {
    const bool saved = StopSignals::received() || SaveAtTheEnd(engine);
    const int code = FinishRun(options, saved ? 0 : kExitNotSaved, frames);
    if (code == 0 || code == kExitNotSaved)
        std::printf("shimmer: %lld frames, %.2f s of game time, scene %s, %s\n", static_cast<long long>(frames),
                    engine.gameTime(), engine.activeScene().name().c_str(), SavedLevel(saved).c_str());
    return code;
}

// Waits out the rest of a frame of the target rate; a loop that falls behind starts afresh.
class FramePacer {
public:
    void Wait(int fps) {
        using clock = std::chrono::steady_clock;
        const auto frame =
            std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / (fps > 0 ? fps : 60)));
        const auto now = clock::now();
        if (next_ == clock::time_point{} || now > next_ + frame) next_ = now;
        next_ += frame;
        if (next_ > now) std::this_thread::sleep_until(next_);
    }

private:
    std::chrono::steady_clock::time_point next_{};
};

// The bot's run: plays the levels, then lets the last one's finish sequence save the next.
// `step(f)` runs frame f; false when the run must stop (the window was closed, or a stop
// signal came). `frame` is left at the frames run.
template <class Step>
int RunAutoplay(Engine& engine, const AppOptions& options, Step&& step, int64_t& frame) {
    Autoplay bot(options.levels);
    size_t printed = 0;
    // Each part is bounded by the bot; this bounds a scene in which nothing ever starts.
    const int64_t limit = options.frames.value_or(int64_t{options.levels} * 60000);
    int64_t& f = frame;
    bool open = true;
    for (f = 0; f < limit && !bot.finished() && open; ++f) {
        bot.BeforeFrame(engine);
        open = step(static_cast<int>(f));
        for (; printed < bot.played().size(); ++printed) {
            std::printf("%s\n", Autoplay::Describe(bot.played()[printed]).c_str());
            std::fflush(stdout);  // a reader on a pipe gets each level as it ends, even if the run is killed
        }
    }
    std::fflush(stdout);
    if (!open) {
        if (StopSignals::received()) return 0;  // the signal's own exit code follows
        // The player closed the window: the run ends there, and says whether it is saved.
        const bool saved = SaveAtTheEnd(engine);
        std::printf("shimmer: autoplay stopped with the window after %lld frames, %s\n", static_cast<long long>(f),
                    SavedLevel(saved).c_str());
        return saved ? 0 : kExitNotSaved;
    }
    if (bot.failed()) {
        std::fprintf(stderr, "shimmer: autoplay failed: %s\n", bot.failure().c_str());
        return 3;
    }
    if (!bot.finished()) {
        std::fprintf(stderr, "shimmer: autoplay did not finish %d level(s) within %lld frames\n", options.levels,
                     static_cast<long long>(f));
        return 3;
    }
    // The last level's finish sequence saves the next level (the bot presses its
    // Continue where the panel waits for one); let it run out.
    for (int i = 0; i < 240 && engine.sceneLoadCount() < options.levels + 1 && open; ++i) {
        bot.BeforeFrame(engine);
        open = step(static_cast<int>(f) + i);
    }
    if (!open && StopSignals::received()) return 0;
    const bool saved = SaveAtTheEnd(engine);
    std::printf("shimmer: autoplay played %d level(s) in %lld frames, %s\n", options.levels,
                static_cast<long long>(f), SavedLevel(saved).c_str());
    return saved ? 0 : kExitNotSaved;
}

// A play scene with a level manager must have a level to play: the manager leaves out each
// level that does not load or fails its checks (one error each), and when none is left the
// run stops here.
bool HasLevelToPlay(const AppOptions& options) {
    if (!LevelManager::Instance || LevelManager::Instance->HasPlayableLevel()) return true;
    std::fprintf(stderr, "shimmer: the scene %s has no level to play: the LevelManager's _Levels is empty, or none "
                 "of its levels loaded and passed the checks (see above)\n", options.scene.c_str());
    return false;
}

// Frames of a run without the bot: --frames (default 600), or as long as a script needs (an
// action at frame F runs just before frame F, so F + 1 frames are stepped).
int FramesOf(const AppOptions& options, const Script& script, int byDefault) {
    int frames = options.frames.value_or(byDefault);
    if (!script.empty()) frames = std::max(frames, script.lastFrame() + 1);
    return frames;
}
}  // namespace

int RunHeadless(const AppOptions& options) {
    StopSignals stopSignals;
    RegisterAllComponents();
    std::optional<FreshSave> fresh;
    if (!PrepareSave(options, fresh)) return 2;
    // The offscreen surface is declared first so that it outlives the engine's renderer.
    std::unique_ptr<SdlWindow> window;
    Engine engine(DescFrom(options, fresh ? fresh->path() : options.saveDir));
    FrameLog frameLog(engine);
    if (options.fps) engine.AddSystem<FpsCorner>();
    // Game controllers rumble for the vibrations a phone would make (SDL's subsystems are
    // opened on the main thread).
    if (HapticsSystem* haptics = engine.GetSystem<HapticsSystem>()) haptics->OpenGameControllers();
    SayWhereTheSaveIs(engine, fresh.has_value());
    Script script;
    if (!LoadScript(options, script) || !CheckScreenshotFolder(options) || !CheckFont(options)) return 2;
    if (options.render || !options.screenshot.empty() || script.needsRender()) {
        WindowDesc wd;
        wd.offscreen = true;
        wd.width = options.width;
        wd.height = options.height;
        wd.vsync = false;
        std::string error;
        window = SdlWindow::Open(wd, error);
        std::shared_ptr<RenderDevice> renderer = window ? GlesRenderer::Create(error) : nullptr;
        if (!renderer) {
            std::fprintf(stderr, "shimmer: --render: cannot draw offscreen: %s\n", error.c_str());
            return 1;
        }
        engine.GetSystem<RenderSystem>()->SetDevice(renderer);
        FitScreen(engine, *renderer, *window);
    }
    if (!StartAudioCapture(options)) return 2;
    if (!engine.LoadSceneNow(options.scene) || !HasLevelToPlay(options)) return 1;
    const auto step = [&](int f) {
        if (StopSignals::received()) return false;
        script.RunFrame(f);
        engine.Step();
        script.AfterFrame(f);
        if (window) window->Present();
        return true;
    };
    int64_t f = 0;
    if (options.autoplay) return FinishRun(options, RunAutoplay(engine, options, step, f), f);
    const int frames = FramesOf(options, script, 600);
    for (; f < frames && step(static_cast<int>(f)); ++f) {
    }
    return EndOfPlay(engine, options, f);
}

int RunWindowed(const AppOptions& options) {
    StopSignals stopSignals;
    RegisterAllComponents();
    std::optional<FreshSave> fresh;
    if (!PrepareSave(options, fresh)) return 2;
    StartupTrace::Mark("components registered");
    std::string error;
    const auto noWindow = [&] {
        std::fprintf(stderr, "shimmer: %s; run `shimmer --headless` instead (scripts/play does so by itself)\n",
                     error.c_str());
        return 1;
    };
    if (!SdlWindow::HasDisplay(error)) return noWindow();
    WindowDesc wd;
    wd.width = options.width;
    wd.height = options.height;
    // Declared first: the window outlives the engine and its renderer.
    std::unique_ptr<SdlWindow> window;
    EngineDesc desc = DescFrom(options, fresh ? fresh->path() : options.saveDir);
    desc.fixedFrameTime = 0;  // the real clock
    desc.devices = RealDevices();
    // Opening the window loads and sets up the GL driver, the longest step of a start; the
    // engine is made, the scene loaded and the mixer opened on a helper thread meanwhile.
    // Nothing else touches the engine until the helper is joined, which hands it over.
    struct Prepared {
        std::unique_ptr<Engine> engine;
        std::unique_ptr<FrameLog> log;
        Script script;
        int code = 0;  // the run's exit code when the preparation failed
    } ready;
    std::thread helper([&] {
        ready.engine = std::make_unique<Engine>(desc);
        ready.log = std::make_unique<FrameLog>(*ready.engine);
        SayWhereTheSaveIs(*ready.engine, fresh.has_value());
        if (!LoadScript(options, ready.script) || !CheckScreenshotFolder(options) || !CheckFont(options) ||
            !StartAudioCapture(options)) {
            ready.code = 2;
            return;
        }
        if (!ready.engine->LoadSceneNow(WindowedFirstScene(options)) || !HasLevelToPlay(options)) {
            ready.code = 1;
            return;
        }
        // A window plays on the sound card; a run capturing into --audio-out keeps its
        // loopback, and a machine without a sound card plays on silently.
        if (AudioSystem* audio = ready.engine->GetSystem<AudioSystem>()) {
            if (!options.audioOut.empty() || !audio->OpenOutputDevice()) audio->OpenMixer();
        }
        StartupTrace::Mark("engine, save and scene (helper)");
    });
    window = SdlWindow::Open(wd, error);
    StartupTrace::Mark("window and GL context");
    std::shared_ptr<RenderDevice> renderer;
    std::string renderError;
    if (window) renderer = GlesRenderer::Create(renderError);
    StartupTrace::Mark("renderer");
    helper.join();
    StartupTrace::Mark("helper joined");
    // The engine goes before the window, whichever way the run ends.
    const auto ending = [&](int code) {
        ready.log.reset();
        ready.engine.reset();
        return code;
    };
    if (!window) return ending(noWindow());
    if (!renderer) {
        std::fprintf(stderr, "shimmer: no OpenGL ES 3 to draw with (%s); run `shimmer --headless` instead\n",
                     renderError.c_str());
        return ending(1);
    }
    if (ready.code != 0) return ending(ready.code);
    Engine& engine = *ready.engine;
    engine.MakeCurrent();
    if (options.fps) engine.AddSystem<FpsCorner>();
    // Game controllers rumble for the vibrations a phone would make (SDL's subsystems are
    // opened on the main thread).
    if (HapticsSystem* haptics = engine.GetSystem<HapticsSystem>()) haptics->OpenGameControllers();
    engine.GetSystem<RenderSystem>()->SetDevice(renderer);
    FitScreen(engine, *renderer, *window);
    window->TakeResized();
    Script& script = ready.script;
    InputSystem* input = engine.GetSystem<InputSystem>();
    FramePacer pacer;
    const auto step = [&](int f) {
        if (StopSignals::received() || !window->PollEvents(input)) return false;
        if (window->TakeResized()) FitScreen(engine, *renderer, *window);
        script.RunFrame(f);
        engine.Step();
        script.AfterFrame(f);
        if (f == 0) StartupTrace::Mark("first frame stepped and drawn");
        window->Present();
        StartupTrace::FirstFramePresented();
        pacer.Wait(engine.targetFrameRate());
        return true;
    };
    int64_t f = 0;
    if (options.autoplay) return FinishRun(options, RunAutoplay(engine, options, step, f), f);
    // Until the window is closed, or for the frames asked for (a script: to its last action).
    const int frames = options.frames || !script.empty() ? FramesOf(options, script, 0) : -1;
    for (; (frames < 0 || f < frames) && step(static_cast<int>(f)); ++f) {
    }
    return EndOfPlay(engine, options, f);
}

int RunEdit(const AppOptions& options) {
    RegisterAllComponents();
    Engine engine(DescFrom(options, options.saveDir));
    FrameLog frameLog(engine);
    if (!engine.LoadSceneNow(options.scene)) return 1;
    for (const std::string& set : options.sets) {
        std::string error;
        if (!ApplySet(engine, set, error)) {
            std::fprintf(stderr, "shimmer: %s\n", OneLine(error).c_str());
            return 2;
        }
    }
    engine.StepFrames(options.frames.value_or(1));
    // Fields kept for the designer (the event lists' display names) are brought up to date.
    engine.ValidateScene();
    if (options.labels)
        for (const std::string& line : EventListLabels(engine.activeScene().root())) std::printf("%s\n", line.c_str());
    // Every file to write is made and loaded back first: one that would not load
    // leaves all of them as they were.
    struct Output {
        std::filesystem::path file;
        std::string shown;
        std::string text;
        bool isTemplate;
    };
    std::vector<Output> outputs;
    const std::string rel = SceneFilePath(options.scene);
    outputs.push_back({engine.assetsDir() / rel, engine.assets().ShownPath(rel),
                       SceneFileText(engine.activeScene(), &engine.assets()), false});
    for (const std::string& path : engine.assets().RenamedTemplates())
        outputs.push_back({engine.assets().Resolve(path), engine.assets().ShownPath(path),
                           TemplateFileText(engine.assets().Template(path), &engine.assets()), true});
    std::string error;
    for (const Output& o : outputs)
        if (!TextLoads(o.text, o.shown, engine.assets(), o.isTemplate, error)) {
            std::fprintf(stderr, "shimmer: nothing is written: the edited %s would not load: %s\n", o.shown.c_str(),
                         OneLine(error).c_str());
            return 1;
        }
    for (const Output& o : outputs) {
        if (!WriteFileText(o.file, o.text, error)) {
            std::fprintf(stderr, "shimmer: %s\n", OneLine(error).c_str());
            return 1;
        }
        std::printf("shimmer: wrote %s\n", o.shown.c_str());
    }
    return 0;
}

}  // namespace shimmer
