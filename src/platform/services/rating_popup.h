// The rating pop-up: the dialog that asks the player to rate the game.
//
// A forced show is always recorded (ForcedShowCount, and the line "rating
// popup: forced show"). It opens the scene's dialog (UiRatingDialog) when
// there is one with all its settings; then the showing is counted in the
// preference store ("RatingPopup.Shown", erased by Prefs::DeleteAll like every
// key) and the closing action runs when the dialog closes. Without a dialog or
// its settings the forced show does nothing more (one warning per engine).
//
// The game learns the player's answer through the answer handler: the stars
// given, 1 to 5, or 0 for "Later".
#pragma once

#include <functional>

#include "platform/core/engine.h"

namespace shimmer {

class UiRatingDialog;

class RatingPopup {
public:
    // Opens the pop-up now, bypassing its own display conditions; `onClosed`
    // runs when it closes.
    static void ForceShow(std::function<void()> onClosed = {});
    // Forced shows asked of the current engine.
    static int ForcedShowCount();

    // The scene's dialog (it registers itself while enabled); null: none.
    static void SetDialog(UiRatingDialog* dialog);
    static UiRatingDialog* Dialog();
    // Told the stars of each answer (0: "Later"); empty: nobody listens.
    static void SetAnswerHandler(std::function<void(int stars)> handler);
    // The dialog reports an answer.
    static void Answered(int stars);
};

// The pop-up's state in one engine (systems.cpp adds it).
class RatingPopupService : public EngineSystem {
public:
    void ForceShow(std::function<void()> onClosed);
    int forcedShowCount() const { return forcedShows_; }

    UiRatingDialog* dialog = nullptr;
    std::function<void(int)> answerHandler;

private:
    int forcedShows_ = 0;
    bool warnedNoSettings_ = false;
};

}  // namespace shimmer
