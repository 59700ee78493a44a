// The engine: one object that owns the running state (the active scene, the
// clock, the scheduler, the templates, the services) and steps frames.
//
// Order of one frame:
//   input -> fixed steps (every 0.02 s of game time: FixedUpdate, then each
//   system's physics step and trigger callbacks) -> Start for newcomers ->
//   Update -> routines and delayed calls that are due -> systems after update
//   (tweens) -> LateUpdate -> render -> end-of-frame waits -> end-of-frame
//   destruction -> a requested scene load.
//
// Static facades (Time, Prefs, Physics, ...) reach the current engine, so game
// code calls class-wide functions. A test makes its own Engine with a fixed
// frame time and a fresh save folder.
#pragma once

#include <filesystem>
#include <functional>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/device_backends.h"
#include "platform/core/engine_local.h"
#include "platform/core/scene_node.h"
#include "platform/core/scheduler.h"
#include "platform/services/device.h"
#include "platform/services/log.h"
#include "platform/services/random.h"

namespace shimmer {

class AssetStore;
class PrefsStore;
class SceneLoadOperation;

// Settings of an engine; empty fields mean the defaults.
struct EngineDesc {
    // Folder of scenes and templates; default: SHIMMER_ASSETS, else the source tree's assets.
    std::filesystem::path assetsDir;
    // Second folder of assets made by the build (generated sounds), searched after assetsDir;
    // default: SHIMMER_GENERATED_ASSETS, the build tree's assets folder.
    std::filesystem::path generatedAssetsDir;
    // Folder of prefs.sqlite, analytics.jsonl and paint saves; default: the user data folder.
    std::filesystem::path saveDir;
    // When > 0, the clock is simulated: every frame lasts this many seconds of real time.
    double fixedFrameTime = 0;
    std::optional<uint32_t> seed;
    DevicePlatform platform = DevicePlatform::Desktop;
    RunMode mode = RunMode::Play;
    // The screen in pixels (portrait); headless runs use it as their viewport.
    int screenWidth = 540;
    int screenHeight = 960;
    // The default font of texts; empty: $SHIMMER_FONT, else DejaVu Sans from the system.
    std::filesystem::path fontPath;
    // The devices the engine plays on (src/backend/ makes the sets); empty: none.
    DeviceBackends devices;
};

// The user's data folder: $XDG_DATA_HOME/shimmer, else ~/.local/share/shimmer.
std::filesystem::path DefaultSaveDir();
// The assets folder: $SHIMMER_ASSETS, else the source tree's assets folder.
std::filesystem::path DefaultAssetsDir();
// The build's generated assets folder.
std::filesystem::path DefaultGeneratedAssetsDir();

// A service that takes part in the frame (physics, audio, input, tweens, rendering).
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void BeginFrame() {}
    virtual void FixedStep(float /*dt*/) {}
    virtual void AfterUpdate() {}
    virtual void Render() {}
    virtual void EndFrame() {}
    // Before the active scene's nodes are destroyed.
    virtual void SceneUnloading() {}
    // A new scene is in place, before its first Awake: the moment to open what
    // its first frame would otherwise open.
    virtual void SceneInstalled(Scene& /*scene*/) {}
    // A scene starts loading on a loading thread (asked on the main thread): work of
    // SceneInstalled that may be done on that thread instead, on the complete detached
    // tree, so that the swap does not (opening a device). The system takes the result at
    // SceneInstalled, guarding what both threads touch. Empty: nothing to do there.
    virtual std::function<void(const SceneNode& built)> LoadingThreadTask() { return {}; }
};

namespace detail {
uint32_t NewSystemTypeIndex();
// A small number per system type, so that finding a system is one indexed load.
template <class T>
uint32_t SystemTypeIndex() {
    static const uint32_t index = NewSystemTypeIndex();
    return index;
}
}  // namespace detail

class Engine {
public:
    explicit Engine(EngineDesc desc = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this thread; there is one at a time.
    static Engine& Current();
    static Engine* CurrentOrNull();
    // Makes this engine the calling thread's, for an engine made on another thread and
    // handed over (a start that builds the engine beside the window).
    void MakeCurrent();

    const EngineDesc& desc() const { return desc_; }
    const std::filesystem::path& saveDir() const { return desc_.saveDir; }
    const std::filesystem::path& assetsDir() const { return desc_.assetsDir; }

    // ---- frames ----
    // One frame; its length is the fixed frame time, or the real time since the last frame.
    void Step();
    // One frame of `unscaledDt` seconds.
    void StepSeconds(double unscaledDt);
    void StepFrames(int count) {
        for (int i = 0; i < count; ++i) Step();
    }

    // ---- clock ----
    double gameTime() const { return gameTime_; }
    double realTime() const { return realTime_; }
    double deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
    double unscaledDeltaTime() const { return unscaledDeltaTime_; }
    float timeScale() const { return timeScale_; }
    void SetTimeScale(float scale);
    float fixedDeltaTime() const { return static_cast<float>(fixedDeltaTime_); }
    uint64_t frameCount() const { return frameCount_; }
    int targetFrameRate() const { return targetFrameRate_; }
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    // The game's screen changed size (a window resized); Screen::width and height report it.
    void SetScreenSize(int width, int height);

    // ---- scenes ----
    Scene& activeScene() { return *scene_; }
    // Replaces the active scene with the named one at the end of this frame
    // (assets/scenes/<name>.json). A scene that fails to load leaves the current one.
    void LoadScene(std::string name);
    // Loads the named scene right now (outside a frame); false, with one error line, on failure.
    bool LoadSceneNow(const std::string& name);
    // Starts loading the named scene on a loading thread (scene_load.h): its file is read,
    // parsed and built there while frames go on. The handle's progress moves as the work is
    // done; at the start of the frame after the build it reads done, and at the end of that
    // frame the new scene replaces the active one. Null, with one error line, when no scene
    // has that name. A later load of either kind, or a failed build, leaves the active scene.
    std::shared_ptr<SceneLoadOperation> LoadSceneAsync(std::string name);
    // Called on the loading thread as a load starts (with 0) and each time its progress moves,
    // with the new value; tests hold the thread there to watch each step. Applies to loads
    // started later.
    void SetSceneLoadPacer(std::function<void(float)> pacer) { loadPacer_ = std::move(pacer); }
    // The asynchronous load under way, or null.
    SceneLoadOperation* sceneLoadInProgress() const { return asyncLoad_.get(); }
    // Reloads the active scene at the end of this frame.
    void ReloadActiveScene() { LoadScene(scene_->name()); }
    // Number of scene loads done; tests watch it to see a reload happen.
    int sceneLoadCount() const { return sceneLoads_; }
    AssetStore& assets() { return *assets_; }
    // Calls OnValidate on every component of the active scene, inactive ones included,
    // parents before children (an edit run does, before writing the scene back).
    void ValidateScene();

    // ---- nodes ----
    // A new node at the top of the active scene.
    SceneNode* CreateNode(std::string name);
    // A copy of a template (or of any node) under `parent` (null: the top of the
    // active scene), keeping the original's local transform. References inside
    // the copied tree point into the copy.
    SceneNode* Instantiate(const SceneNode& original, SceneNode* parent = nullptr);
    // Destroys a node (or component) at the end of the frame, or after `delay`
    // seconds of game time.
    void Destroy(Object& object, float delay = 0);
    // Destroys now. During an activation walk the destruction waits for the end of the frame.
    void DestroyImmediate(Object& object);
    // Moves a detached subtree into the active scene under `parent` and activates it.
    SceneNode* Attach(std::unique_ptr<SceneNode> node, SceneNode* parent);

    // ---- services ----
    Scheduler& scheduler() { return scheduler_; }
    PrefsStore& prefs() { return *prefs_; }
    // Systems are owned by the engine, stepped in the order added, and found by type.
    template <class T, class... Args>
    T& AddSystem(Args&&... args) {
        auto sys = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *sys;
        const uint32_t index = detail::SystemTypeIndex<T>();
        if (systemsByType_.size() <= index) systemsByType_.resize(index + 1, nullptr);
        systemsByType_[index] = sys.get();
        systems_.push_back(std::move(sys));
        return ref;
    }
    // The system of exactly type T, or nullptr.
    template <class T>
    T* GetSystem() const {
        const uint32_t index = detail::SystemTypeIndex<T>();
        return index < systemsByType_.size() ? static_cast<T*>(systemsByType_[index]) : nullptr;
    }
    // The engine's random stream (Random:: reaches it).
    RandomStream& random() { return random_; }
    // The engine's log sinks (Log:: reaches them).
    LogSinks& logSinks() { return logSinks_; }
    // The cell of an EngineLocal facade (engine_local.h), grown on first use.
    detail::EngineLocalCell& LocalCell(uint32_t index) {
        if (index >= locals_.size()) locals_.resize(index + 8);
        return locals_[index];
    }
    const detail::EngineLocalCell* FindLocalCell(uint32_t index) const {
        return index < locals_.size() ? &locals_[index] : nullptr;
    }

    // Number of components called every frame (Update) right now.
    size_t updatingCount() const { return updateList_.size() - updateHoles_; }

private:
    friend class SceneNode;
    friend class Component;

    // Component lifecycle, driven by activation changes of nodes.
    void ActivateSubtree(SceneNode& node);
    void DeactivateSubtree(SceneNode& node);
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);
    void AwakeComponent(Component& c);
    bool CallsAllowed(const Component& c) const;
    void DestroyNow(SceneNode& node);
    void DestroyComponentNow(Component& c);
    void UnloadScene(Scene& scene);
    void RunStarts();
    void DoPendingSceneLoad();
    // Takes a finished asynchronous build at the start of a frame.
    void PollSceneLoad();
    void CancelSceneLoad();
    void JoinEndedLoaders();
    // Makes `container`'s children the new active scene and wakes them; the old one goes first.
    void InstallScene(const std::string& name, SceneNode& container);
    void FlushDestroyQueue();
    template <class F>
    void CallList(std::vector<Component*>& list, size_t& holes, const char* method, F&& f);
    static void Unlist(std::vector<Component*>& list, size_t& holes, int32_t& index);
    static void List(std::vector<Component*>& list, int32_t& index, Component* c);
    // Closes the holes of a moment list, renumbering what stays.
    void Compact(std::vector<Component*>& list, size_t& holes);
    // Makes room in the moment and start lists for every component under `root`.
    void ReserveForScene(SceneNode& root);

    EngineDesc desc_;
    Engine* previous_ = nullptr;
    // Declared first, destroyed last: everything below may log, draw or reach a local.
    LogSinks logSinks_;
    RandomStream random_;
    std::vector<detail::EngineLocalCell> locals_;
    std::unique_ptr<AssetStore> assets_;
    std::unique_ptr<PrefsStore> prefs_;
    std::unique_ptr<Scene> scene_;
    Scheduler scheduler_;
    std::vector<std::unique_ptr<EngineSystem>> systems_;
    std::vector<EngineSystem*> systemsByType_;  // by detail::SystemTypeIndex

    std::vector<Component*> updateList_, fixedList_, lateList_;
    size_t updateHoles_ = 0, fixedHoles_ = 0, lateHoles_ = 0;
    std::vector<Ref<Component>> startQueue_, startBatch_;
    std::vector<Ref<Object>> destroyQueue_, destroyBatch_;
    std::optional<std::string> pendingScene_;
    std::shared_ptr<SceneLoadOperation> asyncLoad_;
    std::function<void(float)> loadPacer_;
    // Loading threads whose work is done, joined later (see PollSceneLoad).
    std::vector<std::thread> endedLoaders_;
    int walkDepth_ = 0;  // > 0 while an activation walk runs
    int listWalkDepth_ = 0;
    int sceneLoads_ = 0;

    double gameTime_ = 0, realTime_ = 0, deltaTime_ = 0, unscaledDeltaTime_ = 0;
    double fixedDeltaTime_ = 0.02, fixedAccumulator_ = 0;
    double lastRealClock_ = -1;
    float timeScale_ = 1.0f;
    bool inFixedStep_ = false;
    uint64_t frameCount_ = 0;
    int targetFrameRate_ = -1;
};

namespace detail {
// Adds the platform's systems (physics, audio, input, ...) to a new engine; systems.cpp.
void InstallPlatformSystems(Engine& engine);
}  // namespace detail

// Shorthands for game code.
inline SceneNode* Instantiate(const SceneNode& original, SceneNode* parent = nullptr) {
    return Engine::Current().Instantiate(original, parent);
}
inline void Destroy(Object& object, float delay = 0) { Engine::Current().Destroy(object, delay); }

}  // namespace shimmer
