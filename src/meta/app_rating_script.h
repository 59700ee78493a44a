// The game's side of the rate prompt: the level thresholds of the schedule, and
// opening the rating pop-up on request. The schedule itself runs at each level
// start in GameController.
#pragma once

#include "platform/core/component.h"
#include "platform/core/instance_ref.h"

namespace shimmer {

class AppRatingScript : public Component {
public:
    static constexpr const char* kTypeName = "AppRatingScript";
    static inline InstanceRef<AppRatingScript> Instance;

    // The external level at whose start the prompt opens in the first stage.
    int _FirstShowLevelRequirement = 3;
    // In the repeat stage, the number of level starts after which it opens again.
    int _SubsequentShowLevelRequirement = 2;

    void Awake() override;
    // Opens the rating pop-up now, bypassing its own conditions; returns at once.
    void ShowRatePopup();

    template <class V>
    static void Fields(V& v) {
        v("_FirstShowLevelRequirement", &AppRatingScript::_FirstShowLevelRequirement);
        v("_SubsequentShowLevelRequirement", &AppRatingScript::_SubsequentShowLevelRequirement);
        v.Method("ShowRatePopup", &AppRatingScript::ShowRatePopup);
    }
};

}  // namespace shimmer
