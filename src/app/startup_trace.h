// How long the start of a windowed run takes, step by step, for finding what
// to cut: with SHIMMER_STARTUP_TRACE set in the environment, each step's time
// since main() began goes to stderr as it ends, and the first presented frame
// is stamped on the system's monotonic clock (CLOCK_MONOTONIC, the clock of
// std::chrono::steady_clock here), so that a parent process can measure its
// child's whole cold start, the exec and the loading of libraries included.
// Without the variable nothing is measured or printed.
#pragma once

namespace shimmer {

class StartupTrace {
public:
    // Called first thing in main(): the origin of the steps' times.
    static void Begin();
    // The step `what` has just ended (on any thread).
    static void Mark(const char* what);
    // The first frame has just been presented (the swap returned); later calls do nothing.
    // Called on the thread that presents.
    static void FirstFramePresented();
};

}  // namespace shimmer
