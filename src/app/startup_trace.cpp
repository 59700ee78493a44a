/*
 * Prints the times of the start's steps to stderr, each counted both from Begin and from the mark
 * before it, whichever thread made that one. Begin must run first: it reads the switch, without
 * which the other calls return at once.
 */
#include "app/startup_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace shimmer {

namespace {
using Clock = std::chrono::steady_clock;
bool g_on = false;
bool g_presented = false;
Clock::time_point g_begin;
Clock::time_point g_last;
std::mutex g_lock;  // steps end on the start's helper thread too

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
}  // namespace

void StartupTrace::Begin() {
    const char* v = std::getenv("SHIMMER_STARTUP_TRACE");
    // A variable that is set but empty leaves tracing off.
    g_on = v && *v;
    g_begin = g_last = Clock::now();
}

void StartupTrace::Mark(const char* what) {
    if (!g_on) return;
    const std::lock_guard<std::mutex> hold(g_lock);
    // Read under the lock, so g_last cannot go backwards between threads.
    const Clock::time_point now = Clock::now();
    std::fprintf(stderr, "shimmer: startup: %-28s %7.1f ms (+%.1f)\n", what, Ms(now - g_begin), Ms(now - g_last));
    g_last = now;
}

void StartupTrace::FirstFramePresented() {
    if (!g_on || g_presented) return;
    g_presented = true;
    Mark("first frame presented");
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "shimmer: startup: first frame presented at monotonic %lld ns\n", ns);
}

}  // namespace shimmer
