/*
 * Counts requests for the rating dialog, opens the one registered through SetDialog, and passes
 * star answers to the game's handler. The static calls find their state in the current engine's
 * RatingPopupService; with no engine or service they do nothing, or return zero or null. The
 * dialog has to be registered before ForceShow for anything to open.
 */
#include "platform/services/rating_popup.h"

#include <climits>

#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/ui/ui_rating_dialog.h"

namespace shimmer {

namespace {
// The pop-up's own bookkeeping in the preference store: how many times it was shown.
constexpr const char* kShownKey = "RatingPopup.Shown";

RatingPopupService* Service() {
    Engine* engine = Engine::CurrentOrNull();
    return engine ? engine->GetSystem<RatingPopupService>() : nullptr;
}
}  // namespace

void RatingPopupService::ForceShow(std::function<void()> onClosed) {
    ++forcedShows_;
    Log::Info("rating popup: forced show");
    if (!dialog || !dialog->HasSettings()) {
        if (!warnedNoSettings_) {
            warnedNoSettings_ = true;
            Log::Warning("rating popup: no dialog with its settings (texts and store pages) in the scene; not shown");
        }
        // onClosed is dropped here without being called.
        return;
    }
    // The stored count goes up only when Open succeeds, while forcedShows_ has already counted the
    // request.
    if (!dialog->Open(std::move(onClosed))) return;  // open already
    const int shown = Prefs::GetInt(kShownKey, 0);
    // Stays at INT_MAX, as adding one there would overflow a signed int.
    Prefs::SetInt(kShownKey, shown < INT_MAX ? shown + 1 : shown);
}

void RatingPopup::ForceShow(std::function<void()> onClosed) {
    if (RatingPopupService* s = Service()) s->ForceShow(std::move(onClosed));
}

int RatingPopup::ForcedShowCount() {
    RatingPopupService* s = Service();
    return s ? s->forcedShowCount() : 0;
}

void RatingPopup::SetDialog(UiRatingDialog* dialog) {
    if (RatingPopupService* s = Service()) s->dialog = dialog;
}

UiRatingDialog* RatingPopup::Dialog() {
    RatingPopupService* s = Service();
    return s ? s->dialog : nullptr;
}

void RatingPopup::SetAnswerHandler(std::function<void(int)> handler) {
    if (RatingPopupService* s = Service()) s->answerHandler = std::move(handler);
}

void RatingPopup::Answered(int stars) {
    RatingPopupService* s = Service();
    if (s && s->answerHandler) s->answerHandler(stars);
}

}  // namespace shimmer
