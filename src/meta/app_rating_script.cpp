#include "meta/app_rating_script.h"

#include "flow/data_strings.h"
#include "platform/services/prefs.h"
#include "platform/services/rating_popup.h"

namespace shimmer {

void AppRatingScript::Awake() {
    Instance.Publish(this);  // the first one created wins
    if (Instance.Get() == this) RatingPopup::SetAnswerHandler([](int stars) { StoreAnswer(stars); });
}

void AppRatingScript::OnDestroy() {
    if (Instance.Get() == this) RatingPopup::SetAnswerHandler({});
}

void AppRatingScript::ShowRatePopup() { RatingPopup::ForceShow(); }

void AppRatingScript::StoreAnswer(int stars) {
    // A rating of any stars ends the schedule; "Later" moves it to the repeat stage.
    Prefs::SetInt(DataStrings::_RatePopupState, stars > 0 ? kStageDone : kStageRepeat);
}

}  // namespace shimmer
