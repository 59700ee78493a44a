// The rating pop-up's forced show, while there is no windowed interface.
#include "platform/services/rating_popup.h"

#include <gtest/gtest.h>

#include "platform/services/prefs.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// The fixture shares the class's name (the suite is named after it), so the
// test spells the class out as shimmer::RatingPopup.
class RatingPopup : public test::EngineTest {};

TEST_F(RatingPopup, ForcedShowIsRecordedAndClosesAtOnce) {
    EXPECT_EQ(shimmer::RatingPopup::ForcedShowCount(), 0);
    shimmer::RatingPopup::ForceShow();  // the game passes no closing action
    int closed = 0;
    shimmer::RatingPopup::ForceShow([&] { ++closed; });
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(shimmer::RatingPopup::ForcedShowCount(), 2);
    EXPECT_EQ(log.Count(LogLevel::Info), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "rating popup: forced show"));
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    EXPECT_EQ(Prefs::GetInt("RatingPopup.Shown"), 2);

    // The count is per engine; the bookkeeping is in the store, and a full reset erases it.
    EngineDesc desc;
    desc.saveDir = saveDir();
    Remake(desc);
    EXPECT_EQ(shimmer::RatingPopup::ForcedShowCount(), 0);
    EXPECT_EQ(Prefs::GetInt("RatingPopup.Shown"), 2);
    Prefs::DeleteAll();
    EXPECT_FALSE(Prefs::HasKey("RatingPopup.Shown"));
    shimmer::RatingPopup::ForceShow();
    EXPECT_EQ(Prefs::GetInt("RatingPopup.Shown"), 1);
}

}  // namespace
}  // namespace shimmer
