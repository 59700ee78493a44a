#include "platform/core/scene_load.h"

#include <algorithm>
#include <cmath>

#include "platform/core/asset_store.h"
#include "platform/core/scene_file.h"

namespace shimmer {

namespace {
// Thrown through the builder when a load is cancelled; never leaves the loading thread.
struct LoadCancelled {};

// Shares of the bar: reading and parsing the file, then building its nodes; the rest is
// checking the references once every node exists.
constexpr float kReadShare = 0.1f;
constexpr float kBuildShare = 0.8f;
}  // namespace

SceneLoadOperation::SceneLoadOperation(std::string name, std::string relPath)
    : name_(std::move(name)), relPath_(std::move(relPath)) {}

SceneLoadOperation::~SceneLoadOperation() { Cancel(); }

void SceneLoadOperation::Start(Setup setup) {
    thread_ = std::thread([this, setup = std::move(setup)] { Run(setup); });
}

void SceneLoadOperation::Cancel() {
    cancel_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
}

void SceneLoadOperation::Report(float fraction, const Setup& setup) {
    // In hundredths, so the bar moves in visible steps and the pacer is called at most 100 times.
    const float stepped = std::floor(std::clamp(fraction, 0.0f, 1.0f) * 100.0f) / 100.0f;
    if (stepped <= progress_.load(std::memory_order_relaxed)) return;
    progress_.store(stepped, std::memory_order_relaxed);
    if (setup.pacer) setup.pacer(stepped);
}

void SceneLoadOperation::Run(const Setup& setup) {
    const detail::ThreadDeviceInfo info{setup.platform, setup.mode, setup.screenWidth, setup.screenHeight};
    detail::SetThreadDeviceInfo(&info);
    {
        detail::LogCapture capture;
        auto container = std::make_unique<SceneNode>("<scene>");
        try {
            if (setup.pacer) setup.pacer(0.0f);  // the start, before any work
            AssetStore& assets = *setup.assets;
            const Json& doc = assets.ReadJson(relPath_);
            Report(kReadShare, setup);
            const size_t total = CountNodeEntries(doc);
            size_t entries = 0;
            BuildSceneFile(doc, assets.ShownPath(relPath_), *container, assets, [&] {
                if (cancel_.load(std::memory_order_relaxed)) throw LoadCancelled{};
                ++entries;
                if (total > 0) Report(kReadShare + kBuildShare * static_cast<float>(entries - 1) / static_cast<float>(total), setup);
            });
            Report(kReadShare + kBuildShare, setup);
            for (const auto& task : setup.tasks) {
                if (cancel_.load(std::memory_order_relaxed)) throw LoadCancelled{};
                task(*container);
            }
            built_ = std::move(container);
            Report(1.0f, setup);
            ok_ = true;
        } catch (const LoadError& e) {
            Log::Error(e.what());
        } catch (const LoadCancelled&) {
            capture.lines.clear();  // a load nobody waits for says nothing
        }
        // Nodes of a failed or cancelled build go here, on the thread that made them.
        container.reset();
        lines_ = std::move(capture.lines);
    }
    detail::SetThreadDeviceInfo(nullptr);
    finished_.store(true, std::memory_order_release);
}

}  // namespace shimmer
