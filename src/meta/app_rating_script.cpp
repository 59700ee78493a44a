#include "meta/app_rating_script.h"

#include "platform/services/rating_popup.h"

namespace shimmer {

void AppRatingScript::Awake() {
    if (!Instance) Instance = this;
}

void AppRatingScript::ShowRatePopup() { RatingPopup::ForceShow(); }

}  // namespace shimmer
