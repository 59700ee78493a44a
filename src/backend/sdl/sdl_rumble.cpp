/*
 * Plays haptic patterns on a game controller, one period at a time. Play stores the pattern and
 * starts its first period at once; each later Update moves the clock and lets Step start what has
 * come due. Init must have succeeded first, or Play does nothing.
 */
#include "backend/sdl/sdl_rumble.h"

#include <SDL.h>

namespace shimmer::detail {

ControllerRumble::~ControllerRumble() {
    if (controller_) SDL_GameControllerClose(controller_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool ControllerRumble::Init(std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        why = SDL_GetError();
        return false;
    }
    initialised_ = true;
    return true;
}

SDL_GameController* ControllerRumble::Controller() {
    if (controller_ && SDL_GameControllerGetAttached(controller_)) return controller_;
    // A controller that was unplugged is closed before another is looked for.
    if (controller_) SDL_GameControllerClose(controller_);
    controller_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks() && !controller_; ++i)
        if (SDL_IsGameController(i)) controller_ = SDL_GameControllerOpen(i);
    return controller_;
}

void ControllerRumble::Play(HapticKind /*kind*/, const HapticPattern& pattern) {
    if (!initialised_ || !Controller()) return;
    pattern_ = pattern;
    next_ = 0;
    nextAt_ = now_;
    playing_ = true;
    Step();
}

void ControllerRumble::Update(double realTime) {
    now_ = realTime;
    Step();
}

void ControllerRumble::Step() {
    if (!playing_ || !controller_) return;
    // Each period asks the motors for exactly its length (an off period for silence).
    while (next_ < pattern_.timings.size() && now_ + 1e-9 >= nextAt_) {
        const int64_t ms = pattern_.timings[next_];
        // Multiplying by 257 spreads 0..255 over 16 bits: 255 * 257 = 65535.
        const uint16_t strength = static_cast<uint16_t>(pattern_.amplitudes[next_] * 257);
        if (ms > 0) SDL_GameControllerRumble(controller_, strength, strength, static_cast<Uint32>(ms));
        // The next start counts from the planned time, not from now_, so late frames don't stretch
        // the pattern.
        nextAt_ += static_cast<double>(ms) / 1000.0;
        ++next_;
    }
    if (next_ >= pattern_.timings.size()) playing_ = false;
}

}  // namespace shimmer::detail
