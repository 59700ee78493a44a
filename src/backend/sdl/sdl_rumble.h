// Haptics on the desktop: the rumble motors of the first connected game
// controller, through SDL2. Patterns are stepped frame by frame.
#pragma once

#include "backend/device_side.h"

#include <string>

#include "platform/services/haptics.h"

struct _SDL_GameController;

namespace shimmer::detail {

class ControllerRumble : public VibratorBackend {
public:
    ~ControllerRumble() override;
    // Starts SDL's game-controller support; false, with the reason, when it cannot.
    bool Init(std::string& why);
    void Play(HapticKind kind, const HapticPattern& pattern) override;
    void Update(double realTime) override;

private:
    // The first attached controller, opened on demand; null when none is connected.
    _SDL_GameController* Controller();
    // Starts every period of the pattern that is due by now_.
    void Step();

    bool initialised_ = false;
    _SDL_GameController* controller_ = nullptr;
    HapticPattern pattern_;
    size_t next_ = 0;     // the next period of the pattern to start
    double nextAt_ = 0;   // the real time at which it starts
    double now_ = 0;      // the real time of the last update
    bool playing_ = false;
};

}  // namespace shimmer::detail
