#include "meta/app_rating_script.h"

#include "platform/services/rating_popup.h"

namespace shimmer {

void AppRatingScript::Awake() {
    Instance.Publish(this);  // the first one created wins
}

void AppRatingScript::ShowRatePopup() { RatingPopup::ForceShow(); }

}  // namespace shimmer
