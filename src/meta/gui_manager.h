// The actions of the settings and pause menus: stopping and resuming game
// time, wiping all saved progress, and leaving the game for an outside page
// (privacy policy, the store page to rate the game, the studio's social page).
#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/services/device.h"

namespace shimmer {

class GUIManager : public Component {
public:
    static constexpr const char* kTypeName = "GUIManager";

    // The game's page in the Android store, as a store deep link.
    std::string _PlayStoreURL = "market://details?id=games.shimmer.glitter";
    // The game's page in the iOS store, as a store deep link.
    std::string _AppStoreURL = "itms-apps://apps.apple.com/app/id1000000001";
    // The privacy policy, a web page.
    std::string _PrivacyPolicyURL = "https://shimmer.example.org/privacy";
    // The studio's page on the photo-sharing service, as an app deep link.
    std::string _InstagramPageURL = "instagram://user?username=shimmer.games";

    // Stops game time: every routine and tween on game time stands still.
    void PauseGame();
    void ResumeGame();
    // Deletes every saved key, puts time back to normal speed and reloads the
    // scene, which then starts as a first run.
    void ResetEverything();
    void OpenPrivacyPolicy();
    // Opens the store page of the platform the game runs on; nothing elsewhere.
    void RateUs();
    void OpenInstagramPage();

    // The store page RateUs opens on `platform` (the editor counts as iOS when
    // it runs on Windows); null on a platform without a store.
    const std::string* RatePage(DevicePlatform platform, bool windowsHost) const;

    template <class V>
    static void Fields(V& v) {
        v("_PlayStoreURL", &GUIManager::_PlayStoreURL);
        v("_AppStoreURL", &GUIManager::_AppStoreURL);
        v("_PrivacyPolicyURL", &GUIManager::_PrivacyPolicyURL);
        v("_InstagramPageURL", &GUIManager::_InstagramPageURL);
        v.Method("PauseGame", &GUIManager::PauseGame);
        v.Method("ResumeGame", &GUIManager::ResumeGame);
        v.Method("ResetEverything", &GUIManager::ResetEverything);
        v.Method("OpenPrivacyPolicy", &GUIManager::OpenPrivacyPolicy);
        v.Method("RateUs", &GUIManager::RateUs);
        v.Method("OpenInstagramPage", &GUIManager::OpenInstagramPage);
    }
};

}  // namespace shimmer
