// Ctrl-C and SIGTERM end a run cleanly: the handler only notes the signal, and
// the run loop, seeing it between frames, stops there, finishes the audio
// capture and lets the engine close the store as at any other end. A second
// signal ends the program at once, as if nothing were handled.
#pragma once

namespace shimmer {

class StopSignals {
public:
    // Handles SIGINT and SIGTERM while it lives; the previous handlers come back after.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked the run to stop; 0 while none has.
    static int received();
    // A short name of the signal ("SIGINT").
    static const char* Name(int signal);
};

}  // namespace shimmer
