#include "platform/services/rating_popup.h"

#include <climits>

#include "platform/services/log.h"
#include "platform/services/prefs.h"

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
    const int shown = Prefs::GetInt(kShownKey, 0);
    Prefs::SetInt(kShownKey, shown < INT_MAX ? shown + 1 : shown);
    // There is no windowed interface yet, so the dialog closes as soon as it opens.
    if (onClosed) onClosed();
}

void RatingPopup::ForceShow(std::function<void()> onClosed) {
    if (RatingPopupService* s = Service()) s->ForceShow(std::move(onClosed));
}

int RatingPopup::ForcedShowCount() {
    RatingPopupService* s = Service();
    return s ? s->forcedShowCount() : 0;
}

}  // namespace shimmer
