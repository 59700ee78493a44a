// The menu's actions: the pause at time scale 0, the full reset, and the
// outside pages handed to the device, the store page by platform.
#include "meta/gui_manager.h"

#include <gtest/gtest.h>

#include "backend/devices.h"
#include "flow/data_strings.h"
#include "platform/core/time.h"
#include "platform/services/prefs.h"
#include "platform/services/url_opener.h"
#include "platform/ui/ui_fixture.h"

namespace shimmer {
namespace {

class RecordedUrls : public UrlBackend {
public:
    void Open(std::string_view url) override { opened.emplace_back(url); }
    std::vector<std::string> opened;
};

class GUIManagerTest : public test::UiTest {
protected:
    // Builds a new engine for the platform and loads the menu into it, so it can be called again
    // within a test to change platform. The recorder is shared with the fixture and outlives the
    // engine, which means that its list carries over from one call to the next.
    void On(DevicePlatform platform) {
        EngineDesc desc;
        desc.assetsDir = assets_.path();
        desc.seed = 1;
        desc.platform = platform;
        desc.devices = HeadlessDevices();
        desc.devices.urls = urls;
        Remake(desc);
        Load(R"({"name": "Menu", "components": [{"type": "GUIManager", "_PlayStoreURL": "market://play",
               "_AppStoreURL": "itms-apps://app", "_PrivacyPolicyURL": "https://privacy", "_InstagramPageURL": "ig://page"}]})");
    }
    GUIManager& menu() { return Get<GUIManager>("Menu"); }
    std::shared_ptr<RecordedUrls> urls = std::make_shared<RecordedUrls>();
};

TEST_F(GUIManagerTest, RateUsOpensTheStoreOfThePlatform) {
    On(DevicePlatform::Desktop);
    // RatePage takes the platform and the host as arguments, so a single desktop engine can check
    // all these rows. The host matters only in the editor: on Windows it gives the App Store page,
    // elsewhere none.
    struct Case {
        DevicePlatform platform;
        bool windowsHost;
        const char* page;  // null: none
    } cases[] = {
        {DevicePlatform::IOS, false, "itms-apps://app"},   {DevicePlatform::Editor, true, "itms-apps://app"},
        {DevicePlatform::Editor, false, nullptr},          {DevicePlatform::Android, false, "market://play"},
        {DevicePlatform::Android, true, "market://play"},  {DevicePlatform::Desktop, true, nullptr},
        {DevicePlatform::Desktop, false, nullptr},
    };
    for (const Case& c : cases) {
        const std::string* page = menu().RatePage(c.platform, c.windowsHost);
        // A null page is turned into the word none on both sides, which avoids reading through a
        // null pointer and makes a mismatch readable.
        EXPECT_EQ(page ? page->c_str() : "none", std::string(c.page ? c.page : "none"))
            << ToString(c.platform) << c.windowsHost;
    }
    menu().RateUs();
    EXPECT_TRUE(urls->opened.empty()) << "a desktop build has no store";
    On(DevicePlatform::Android);
    menu().RateUs();
    // The recorder was also in place for the desktop call above, so a single entry here shows that
    // only the Android call opened a page.
    EXPECT_EQ(urls->opened, std::vector<std::string>{"market://play"});
    EXPECT_TRUE(log.Contains(LogLevel::Info, "open URL market://play"));
}

TEST_F(GUIManagerTest, TheLinksGoToTheDeviceAndTheLog) {
    On(DevicePlatform::Desktop);
    menu().OpenPrivacyPolicy();
    menu().OpenInstagramPage();
    EXPECT_EQ(urls->opened, (std::vector<std::string>{"https://privacy", "ig://page"}));
    EXPECT_TRUE(log.Contains(LogLevel::Info, "open URL https://privacy"));
    // Without a device for pages (a headless run) only the line is written.
    urls = nullptr;
    // The engine receives the recorder when it is built, so clearing the pointer takes effect only
    // with this new one.
    On(DevicePlatform::Desktop);
    // The same Instagram line was logged earlier in this test. Without clearing the log, the check
    // below could find the old one.
    log.Clear();
    menu().OpenInstagramPage();
    EXPECT_TRUE(log.Contains(LogLevel::Info, "open URL ig://page"));
}

TEST_F(GUIManagerTest, PauseStopsGameTimeAndResumeRestartsIt) {
    On(DevicePlatform::Desktop);
    menu().PauseGame();
    const double before = Time::timeAsDouble();
    // The clock is compared exactly after ten frames, so even a tiny step per frame while paused
    // would fail.
    Frames(10);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_EQ(Time::timeAsDouble(), before);
    menu().ResumeGame();
    Frames(1);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_GT(Time::timeAsDouble(), before);
}

TEST_F(GUIManagerTest, ResetWhilePausedWipesTheStoreAndReloadsAtNormalSpeed) {
    On(DevicePlatform::Desktop);
    // The value 7 differs from the defaults read back later, 1 for the level and 0 for the money,
    // so a key that survived would show. SomethingElse is a key the game does not define here; its
    // loss shows that the whole store is wiped rather than a list of known keys.
    for (const char* key : {DataStrings::_Level, DataStrings::_Money, DataStrings::_Rank, DataStrings::_RatePopupState,
                            DataStrings::_SpeedLevel, "SomethingElse"})
        Prefs::SetInt(key, 7);
    menu().PauseGame();
    const int loads = engine().sceneLoadCount();
    menu().ResetEverything();
    // Normal speed must return within the call, before a frame has run. It is checked again after
    // the reload, so a scene that came back still paused would fail.
    EXPECT_EQ(Time::timeScale(), 1.0f);
    Frames(1);
    EXPECT_EQ(engine().sceneLoadCount(), loads + 1);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(Prefs::GetInt(DataStrings::_Level, 1), 1);
    EXPECT_EQ(Prefs::GetInt(DataStrings::_Money, 0), 0);
    EXPECT_FALSE(Prefs::HasKey("SomethingElse"));
    EXPECT_FALSE(Prefs::HasKey(DataStrings::_RatePopupState));
    EXPECT_NE(engine().activeScene().Find("Menu"), nullptr) << "the same scene, loaded again";
}

}  // namespace
}  // namespace shimmer
