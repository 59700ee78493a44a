// The rating pop-up: the dialog that asks the player to rate the game.
//
// The windowed interface does not exist yet, so a forced show records the
// request, logs "rating popup: forced show", counts the showing in the
// preference store ("RatingPopup.Shown", erased by Prefs::DeleteAll like every
// key) and closes at once.
#pragma once

#include <functional>

#include "platform/core/engine.h"

namespace shimmer {

class RatingPopup {
public:
    // Opens the pop-up now, bypassing its own display conditions; `onClosed`
    // runs when it closes.
    static void ForceShow(std::function<void()> onClosed = {});
    // Forced shows asked of the current engine.
    static int ForcedShowCount();
};

// The pop-up's state in one engine (systems.cpp adds it).
class RatingPopupService : public EngineSystem {
public:
    void ForceShow(std::function<void()> onClosed);
    int forcedShowCount() const { return forcedShows_; }

private:
    int forcedShows_ = 0;
};

}  // namespace shimmer
