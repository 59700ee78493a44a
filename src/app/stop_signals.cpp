/*
 * Installs one handler for SIGINT and SIGTERM while an object lives; it stores the signal's number
 * in a process-wide flag that received() polls.
 */
#include "app/stop_signals.h"

#include <csignal>

namespace shimmer {

namespace {
// volatile sig_atomic_t is a type that a signal handler may write.
volatile std::sig_atomic_t g_received = 0;
struct sigaction g_previousInt {}, g_previousTerm {};

extern "C" void NoteStop(int signal) { g_received = signal; }
}  // namespace

StopSignals::StopSignals() {
    // Cleared before the handlers go in, so a signal arriving during construction is kept.
    g_received = 0;
    struct sigaction action {};
    action.sa_handler = NoteStop;
    sigemptyset(&action.sa_mask);
    // Once caught, the next one of the same signal has its default effect.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &g_previousInt);
    sigaction(SIGTERM, &action, &g_previousTerm);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
}

int StopSignals::received() { return g_received; }

const char* StopSignals::Name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "a signal";
    }
}

}  // namespace shimmer
