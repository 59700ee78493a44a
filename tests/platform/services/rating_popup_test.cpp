// The rating pop-up's forced show without a dialog in the scene: recorded,
// warned about once, and nothing opens (the dialog's own tests are in
// tests/platform/ui/ui_rating_dialog_test.cpp).
#include "platform/services/rating_popup.h"

#include <gtest/gtest.h>

#include "platform/services/prefs.h"
#include "support/engine_fixture.h"

namespace shimmer {
namespace {

// The fixture shares the class's name (the suite is named after it), so the
// test spells the class out as shimmer::RatingPopup.
class RatingPopup : public test::EngineTest {};

TEST_F(RatingPopup, ForcedShowWithoutADialogIsRecordedAndDoesNothing) {
    EXPECT_EQ(shimmer::RatingPopup::ForcedShowCount(), 0);
    shimmer::RatingPopup::ForceShow();  // the game passes no closing action
    int closed = 0;
    shimmer::RatingPopup::ForceShow([&] { ++closed; });
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(shimmer::RatingPopup::ForcedShowCount(), 2);
    EXPECT_EQ(log.Count(LogLevel::Info), 2);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "rating popup: forced show"));
    EXPECT_EQ(log.Count(LogLevel::Warning), 1);
    EXPECT_FALSE(Prefs::HasKey("RatingPopup.Shown")) << "nothing was shown";

    // The count is per engine.
    EngineDesc desc;
    desc.saveDir = saveDir();
    Remake(desc);
    EXPECT_EQ(shimmer::RatingPopup::ForcedShowCount(), 0);
}

}  // namespace
}  // namespace shimmer
