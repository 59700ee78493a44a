// A scene loading on a thread of its own while the main thread keeps running
// frames (a loading screen's bar moving).
//
// The loading thread reads the scene's file, parses it and builds the whole
// detached tree: its nodes and components, the templates it places or refers
// to, and the shared assets its fields name (images decoded, meshes read, sounds
// read), and each component prepares what it derives from its fields (an art
// part's mesh); the engine's systems do there what they can of their part of the
// swap (the audio system opens the mixer a scene with sound sources needs). No
// component is called otherwise. When the tree is complete the main thread, at
// the start of a frame, marks the load done, and at the end of that frame the
// new scene replaces the active one: the old scene goes and the new one wakes
// (Awake, OnEnable) as a scene loaded at once does.
//
// Lines the loading thread logs are sent on by the main thread when it sees the
// load finish, in the order written.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/scene_node.h"
#include "platform/services/device.h"
#include "platform/services/log.h"

namespace shimmer {

class AssetStore;

// The handle of one asynchronous scene load (Engine::LoadSceneAsync).
class SceneLoadOperation {
public:
    ~SceneLoadOperation();
    SceneLoadOperation(const SceneLoadOperation&) = delete;
    SceneLoadOperation& operator=(const SceneLoadOperation&) = delete;

    const std::string& sceneName() const { return name_; }
    // True once the scene is built; it takes over at the end of the frame in which this
    // became true.
    bool isDone() const { return done_; }
    // How much of the work is done, from 0 to 1 in hundredths; 1 once done.
    float progress() const { return progress_.load(std::memory_order_relaxed); }
    // True when the scene did not load (its error was logged) or a later load took its place;
    // the active scene stays.
    bool failed() const { return failed_; }

private:
    friend class Engine;

    // What the loading thread needs to know of the engine that started it.
    struct Setup {
        AssetStore* assets = nullptr;
        DevicePlatform platform = DevicePlatform::Desktop;
        RunMode mode = RunMode::Play;
        int screenWidth = 540, screenHeight = 960;
        // Called on the loading thread each time the progress moves (see Engine::SetSceneLoadPacer).
        std::function<void(float)> pacer;
        // The systems' work on the built tree (EngineSystem::LoadingThreadTask), run after it.
        std::vector<std::function<void(const SceneNode&)>> tasks;
    };

    SceneLoadOperation(std::string name, std::string relPath);
    // Starts the loading thread.
    void Start(Setup setup);
    // The loading thread's work.
    void Run(const Setup& setup);
    void Report(float fraction, const Setup& setup);
    // Asks the loading thread to stop and waits for it.
    void Cancel();
    // True once the loading thread has finished (built, failed or stopped); the results
    // below may then be read.
    bool Finished() const { return finished_.load(std::memory_order_acquire); }

    std::string name_;
    std::string relPath_;
    std::atomic<float> progress_{0.0f};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancel_{false};
    std::thread thread_;
    // Written by the loading thread before `finished_`, read by the main thread after it.
    std::unique_ptr<SceneNode> built_;
    bool ok_ = false;
    std::vector<std::pair<LogLevel, std::string>> lines_;
    // The main thread's own.
    bool done_ = false;
    bool failed_ = false;
};

namespace detail {
// What Device and Screen report on a thread that runs no engine (a scene-loading thread).
struct ThreadDeviceInfo {
    DevicePlatform platform = DevicePlatform::Desktop;
    RunMode mode = RunMode::Play;
    int screenWidth = 540, screenHeight = 960;
};
// Sets this thread's info for its life (null: the defaults).
void SetThreadDeviceInfo(const ThreadDeviceInfo* info);
}  // namespace detail

}  // namespace shimmer
