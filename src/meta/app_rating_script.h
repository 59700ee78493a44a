// The game's side of the rate prompt: the level thresholds of the schedule,
// opening the rating pop-up on request, and moving the schedule on by the
// player's answer. The schedule itself runs at each level start in GameController.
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

    // The stages of the schedule: the first show at a set level, the repeat
    // every few level starts, and never again.
    static constexpr int kStageFirst = 1;
    static constexpr int kStageRepeat = 2;
    static constexpr int kStageDone = 3;

    void Awake() override;
    void OnDestroy() override;
    // Opens the rating pop-up now, bypassing its own conditions; returns at once.
    void ShowRatePopup();
    // Stores the stage an answer leads to: any rating (1 to 5 stars) ends the
    // schedule; "Later" (0) moves it to the repeat stage.
    static void StoreAnswer(int stars);

    template <class V>
    static void Fields(V& v) {
        v("_FirstShowLevelRequirement", &AppRatingScript::_FirstShowLevelRequirement);
        v("_SubsequentShowLevelRequirement", &AppRatingScript::_SubsequentShowLevelRequirement);
        v.Method("ShowRatePopup", &AppRatingScript::ShowRatePopup);
    }
};

}  // namespace shimmer
