// The rating dialog: opened by a forced show only with all its settings, the
// stars chosen by taps, a high rating sent to the store page, a low one
// thanked, "Later" closing; each answer reaches the handler and the closing
// action runs once.
#include "platform/ui/ui_rating_dialog.h"

#include <gtest/gtest.h>

#include "backend/devices.h"
#include "platform/services/prefs.h"
#include "platform/services/rating_popup.h"
#include "platform/services/url_opener.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_fixture.h"
#include "platform/ui/ui_graphic.h"

namespace shimmer {
namespace {

using test::CanvasJson;
using test::RectJson;

// Keeps the addresses in the order they were opened, so a test can compare the whole list and
// notice a second opening as well as a wrong one.
class RecordedUrls : public UrlBackend {
public:
    // Builds an owned string from the view, because a string_view is good only while the text it
    // points at lives.
    void Open(std::string_view url) override { opened.emplace_back(url); }
    std::vector<std::string> opened;
};

// The dialog's settings as scene text; `drop` leaves one out.
std::string Dialog(const std::string& drop = "") {
    const std::pair<const char*, const char*> settings[] = {
        {"question", "Enjoying the glitter?"}, {"rateText", "Rate"},
        {"laterText", "Later"},                {"thanksText", "Thank you!"},
        {"androidStoreURL", "market://game"},  {"iosStoreURL", "itms-apps://game"}};
    // Each field brings its own leading comma, so the run can follow "thanksSeconds" in the
    // component and leaving one out still gives valid JSON.
    std::string fields;
    for (const auto& [name, value] : settings)
        if (drop != name) fields += std::string(", \"") + name + "\": \"" + value + "\"";
    std::string stars, starRefs;
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        // Star i is a 50 x 50 square with its lower left corner at (50 * i, 400). Star 3 covers
        // 150..200 by 400..450, and TapStar(3) lands in its middle at (175, 425). Its click passes
        // i to SetStars.
        stars += std::string(i > 1 ? ", " : "") + R"({"name": "Star)" + n + R"(", "components": [)" +
                 RectJson({0, 0}, {0, 0}, {0, 0}, {50, 50}, {50.0f * i, 400}) +
                 R"(, {"type": "UiImage"}, {"type": "UiButton", "onClick": [
                     {"target": "@/Canvas/Rate:UiRatingDialog", "method": "SetStars", "args": [)" + n + "]}]}]}";
        starRefs += std::string(i > 1 ? ", " : "") + "\"@/Canvas/Rate/Panel/Star" + n + ":UiImage\"";
    }
    // The stars are not in the settings table, so leaving them out is done here: the list shrinks
    // to one reference while all five star nodes stay in the scene.
    if (drop == "stars") starRefs = "\"@/Canvas/Rate/Panel/Star1:UiImage\"";
    // The dialog component sits on Rate, an active node, while the Panel below it starts inactive.
    // Showing the dialog therefore means switching the panel, with the component itself active
    // throughout.
    return CanvasJson(R"({"name": "Rate", "components": [)" + RectJson({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}) +
                      R"(, {"type": "UiRatingDialog", "thanksSeconds": 1)" +
                      fields + R"(, "panel": "@/Canvas/Rate/Panel", "questionLabel": "@/Canvas/Rate/Panel/Question:UiLabel",
          "rateLabel": "@/Canvas/Rate/Panel/Rate/Caption:UiLabel", "laterLabel": "@/Canvas/Rate/Panel/Later/Caption:UiLabel",
          "stars": [)" + starRefs + R"(], "rateButton": "@/Canvas/Rate/Panel/Rate:UiButton",
          "laterButton": "@/Canvas/Rate/Panel/Later:UiButton"}],
        "children": [{"name": "Panel", "active": false, "components": [)" +
                      RectJson({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}) + R"(], "children": [
          {"name": "Question", "components": [{"type": "UiRect"}, {"type": "UiLabel"}]}, )" + stars + R"(,
          {"name": "Rate", "components": [)" + RectJson({0, 0}, {0, 0}, {0, 0}, {100, 50}, {100, 200}) +
                      R"(, {"type": "UiImage"}, {"type": "UiButton", "onClick": [{"target": "@/Canvas/Rate:UiRatingDialog", "method": "Rate"}]}],
           "children": [{"name": "Caption", "components": [{"type": "UiRect"}, {"type": "UiLabel"}]}]},
          {"name": "Later", "components": [)" + RectJson({0, 0}, {0, 0}, {0, 0}, {100, 50}, {300, 200}) +
                      R"(, {"type": "UiImage"}, {"type": "UiButton", "onClick": [{"target": "@/Canvas/Rate:UiRatingDialog", "method": "Later"}]}],
           "children": [{"name": "Caption", "components": [{"type": "UiRect"}, {"type": "UiLabel"}]}]}]}]})");
}

class RatingDialogTest : public test::UiTest {
protected:
    // Builds a new engine for the platform and loads the scene into it. The fixture's own members
    // are not reset, so a test that calls this in a loop clears answers, closed and the opened
    // addresses itself.
    void Make(const std::string& drop = "", DevicePlatform platform = DevicePlatform::Android) {
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        desc.seed = 1;
        desc.platform = platform;
        desc.devices = HeadlessDevices();
        // Has to follow the line above, which replaces the whole set of devices and would wipe out
        // the recorder.
        desc.devices.urls = urls;
        Remake(desc);
        Load(Dialog(drop));
        Prefs::DeleteAll();  // each case from a first run
        RatingPopup::SetAnswerHandler([this](int stars) { answers.push_back(stars); });
    }
    UiRatingDialog& dialog() { return Get<UiRatingDialog>("Canvas/Rate"); }
    // Reads the panel's own flag; the dialog's node is active whether or not the dialog shows.
    bool shown() { return Node("Canvas/Rate/Panel").activeSelf(); }
    void TapStar(int n) { Tap({50.0f * n + 25, 425}); }
    // The middle of the Rate button, which spans 100..200 by 200..250. Later spans 300..400 at the
    // same height, so its middle is (350, 225). Moving a button in Dialog() means moving these
    // points too.
    void TapRate() { Tap({150, 225}); }
    void TapLater() { Tap({350, 225}); }

    // Shared with the engine's devices, so the record outlives each engine that Make replaces.
    std::shared_ptr<RecordedUrls> urls = std::make_shared<RecordedUrls>();
    std::vector<int> answers;
    int closed = 0;
};

TEST_F(RatingDialogTest, MissingSettingsMakeTheForcedShowDoNothing) {
    // Both store addresses are needed whatever the platform: these rounds run as Android, and
    // leaving out iosStoreURL must still keep the dialog shut.
    for (const char* drop : {"question", "rateText", "laterText", "thanksText", "androidStoreURL", "iosStoreURL", "stars"}) {
        SCOPED_TRACE(drop);
        Make(drop);
        // Drops whatever was logged while the scene loaded, so the count below covers the two
        // shows alone.
        log.Clear();
        RatingPopup::ForceShow([this] { ++closed; });
        // The second request is there to prove that the warning is not repeated.
        RatingPopup::ForceShow();
        EXPECT_FALSE(shown());
        EXPECT_EQ(closed, 0) << "nothing opened, so nothing closes";
        // The same 2 is expected in every round, so the count has to start again with each Make.
        EXPECT_EQ(RatingPopup::ForcedShowCount(), 2) << "the requests are still recorded";
        EXPECT_FALSE(Prefs::HasKey("RatingPopup.Shown"));
        EXPECT_EQ(log.Count(LogLevel::Warning), 1) << "one warning, not one per show";
    }
}

TEST_F(RatingDialogTest, TheAnswerDecidesWhereThePlayerGoes) {
    // One showing from start to finish. The cases pin the border between the two outcomes: 4 stars
    // open a store page, 3 stars bring the thanks.
    struct Case {
        const char* what;
        std::vector<int> stars;  // star taps in order
        bool later;
        DevicePlatform platform;
        // 0 stands for "Later", even when a star was chosen before it.
        int answer;
        const char* page;  // null: none opened
        bool thanks;
    } cases[] = {
        {"five stars", {5}, false, DevicePlatform::Android, 5, "market://game", false},
        {"four stars on iOS", {2, 4}, false, DevicePlatform::IOS, 4, "itms-apps://game", false},
        {"three stars", {3}, false, DevicePlatform::Android, 3, nullptr, true},
        {"one star after five", {5, 1}, false, DevicePlatform::Android, 1, nullptr, true},
        {"later", {}, true, DevicePlatform::Android, 0, nullptr, false},
        {"later after a star", {4}, true, DevicePlatform::Android, 0, nullptr, false},
        {"the desktop opens the Android page", {5}, false, DevicePlatform::Desktop, 5, "market://game", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The records belong to the fixture and would otherwise carry the previous case's results
        // into this one.
        urls->opened.clear();
        answers.clear();
        closed = 0;
        Make("", c.platform);
        RatingPopup::ForceShow([this] { ++closed; });
        ASSERT_TRUE(shown());
        EXPECT_EQ(Get<UiLabel>("Canvas/Rate/Panel/Question").text, "Enjoying the glitter?");
        EXPECT_EQ(Get<UiLabel>("Canvas/Rate/Panel/Rate/Caption").text, "Rate");
        EXPECT_EQ(Prefs::GetInt("RatingPopup.Shown"), 1);
        // Tapped before any star is chosen. Had it sent an answer, the comparison with a single
        // answer further down would fail too.
        TapRate();
        EXPECT_TRUE(shown()) << "no rating without a star";
        // The last tap wins: {5, 1} ends at one star, and the fifth star has to go back to its
        // unlit colour.
        for (int s : c.stars) TapStar(s);
        if (!c.stars.empty()) {
            EXPECT_EQ(dialog().chosenStars(), c.stars.back());
            EXPECT_EQ(Get<UiImage>("Canvas/Rate/Panel/Star" + std::to_string(c.stars.back())).color, dialog().starOn);
            // With five stars chosen there is no unlit star left to look at.
            if (c.stars.back() < 5) {
                EXPECT_EQ(Get<UiImage>("Canvas/Rate/Panel/Star5").color, dialog().starOff);
            }
        }
        if (c.later) TapLater();
        else TapRate();
        if (c.thanks) {
            EXPECT_TRUE(shown());
            EXPECT_EQ(Get<UiLabel>("Canvas/Rate/Panel/Question").text, "Thank you!");
            // If this button still worked, the tap would close the dialog with answer 0 instead of
            // the chosen stars.
            TapLater();  // the buttons are off while it thanks
            EXPECT_TRUE(answers.empty());
            // The scene sets thanksSeconds to 1, so 1.1 seconds runs just past it. The answer is
            // held back until then, which is why the list was still empty a moment ago.
            RunFor(1.1);
        }
        EXPECT_FALSE(shown());
        // Comparing the whole list catches a missing answer and a repeated one alike.
        EXPECT_EQ(answers, std::vector<int>{c.answer});
        EXPECT_EQ(closed, 1);
        if (c.page) {
            EXPECT_EQ(urls->opened, std::vector<std::string>{c.page});
        } else {
            EXPECT_TRUE(urls->opened.empty());
        }
    }
}

TEST_F(RatingDialogTest, AShowWhileOpenChangesNothingAndTheDialogOpensAgainAfterwards) {
    Make();
    RatingPopup::ForceShow([this] { ++closed; });
    TapStar(2);
    // Adds 100 instead of 1 so that the total tells which action ran: 1 means the first alone, 100
    // the second alone, 101 both.
    RatingPopup::ForceShow([this] { closed += 100; });
    EXPECT_EQ(dialog().chosenStars(), 2) << "still the first showing";
    TapLater();
    EXPECT_EQ(closed, 1);
    // A show without a closing action is allowed, and the two stars chosen in the first showing
    // must be gone.
    RatingPopup::ForceShow();
    EXPECT_TRUE(shown());
    EXPECT_EQ(dialog().chosenStars(), 0);
    // Three requests but two showings: the one made while the dialog was open is not counted.
    EXPECT_EQ(Prefs::GetInt("RatingPopup.Shown"), 2);
}

}  // namespace
}  // namespace shimmer
