// Holds a loading thread at each step of its progress (the engine's scene-load pacer)
// until the test lets it go, so that a test can step frames while the thread stands at
// a known step. Every wait is bounded: a test that fails never leaves the thread held.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace shimmer::test {

class LoadGate {
public:
    // How long either side waits for the other before the gate gives up and opens.
    static constexpr std::chrono::seconds kPatience{60};

    // The loading thread's side: records `progress`, then waits until the test releases
    // this step (or opens the gate).
    void Arrive(float progress) {
        std::unique_lock lock(mutex_);
        arrived_.push_back(progress);
        const size_t mine = arrived_.size();
        changed_.notify_all();
        if (!changed_.wait_for(lock, kPatience, [&] { return released_ >= mine || open_; })) open_ = true;
    }
    // Waits until the thread is held at its `step`th step (the first is 1), or at its last
    // (progress 1) if that comes sooner; the progress of that step.
    float WaitForStep(size_t step) {
        std::unique_lock lock(mutex_);
        const bool came = changed_.wait_for(lock, kPatience, [&] { return arrived_.size() >= step || Finished(); });
        if (!came) {
            ADD_FAILURE() << "the loading thread did not reach step " << step << " within " << kPatience.count() << " s";
            open_ = true;
            changed_.notify_all();
            return -1.0f;
        }
        return arrived_[std::min(step, arrived_.size()) - 1];
    }
    // Lets the thread go on from the step it is held at.
    void Release() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    // Lets every later step through (before the engine goes, which waits for the thread).
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    std::vector<float> arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

private:
    bool Finished() const { return !arrived_.empty() && arrived_.back() >= 1.0f; }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<float> arrived_;
    size_t released_ = 0;
    bool open_ = false;
};

}  // namespace shimmer::test
