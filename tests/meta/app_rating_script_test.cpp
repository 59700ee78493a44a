// The game's side of the rate prompt: the dialog's answers move the
// schedule's stage in the store.
#include "meta/app_rating_script.h"

#include <gtest/gtest.h>

#include "flow/data_strings.h"
#include "platform/services/prefs.h"
#include "platform/services/rating_popup.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// These tests raise the rating dialog's answer event and read the stage that the listening
// component writes to the store. The first component created is the one that listens; a second one
// neither takes its place nor silences it when destroyed. Once the listener itself is gone, an
// answer changes nothing.
class AppRatingScriptTest : public test::EngineTest {};

TEST_F(AppRatingScriptTest, ARatingEndsTheScheduleAndLaterRepeatsIt) {
    engine().CreateNode("Rating")->AddComponent<AppRatingScript>();
    struct Case {
        int stars, stage;
    } cases[] = {{0, 2}, {5, 3}, {0, 2}, {4, 3}, {3, 3}, {1, 3}};
    // Zero stars means later and gives stage 2, while one star or more gives 3. The order mixes
    // them on purpose: a 0 after a 5 goes back to 2, so the final stage does not lock.
    for (const Case& c : cases) {
        RatingPopup::Answered(c.stars);
        EXPECT_EQ(Prefs::GetInt(DataStrings::_RatePopupState, 1), c.stage) << c.stars << " stars";
    }
}

TEST_F(AppRatingScriptTest, OnlyThePublishedSchedulerListensAndStopsWhenDestroyed) {
    SceneNode* first = engine().CreateNode("First");
    first->AddComponent<AppRatingScript>();
    SceneNode* second = engine().CreateNode("Second");
    second->AddComponent<AppRatingScript>();
    engine().DestroyImmediate(*second);
    RatingPopup::Answered(0);
    EXPECT_EQ(Prefs::GetInt(DataStrings::_RatePopupState, 1), 2) << "the second one's end leaves the first listening";
    engine().DestroyImmediate(*first);
    // The earlier answer left a stage in the store. Wiping it here means that a key found
    // afterwards could come only from the answer of 5.
    Prefs::DeleteAll();
    RatingPopup::Answered(5);
    EXPECT_FALSE(Prefs::HasKey(DataStrings::_RatePopupState));
}

}  // namespace
}  // namespace shimmer
