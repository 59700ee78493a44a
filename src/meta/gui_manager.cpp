/*
 * Menu actions that change the engine-wide time scale and saved preferences, or hand one of the
 * component's address fields to the device to open.
 */
#include "meta/gui_manager.h"

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/services/prefs.h"

namespace shimmer {

namespace {
#if defined(_WIN32)
constexpr bool kWindowsHost = true;
#else
constexpr bool kWindowsHost = false;
#endif
}  // namespace

void GUIManager::PauseGame() { Time::SetTimeScale(0.0f); }

void GUIManager::ResumeGame() { Time::SetTimeScale(1.0f); }

void GUIManager::ResetEverything() {
    // Wiped before the reload, so that reads in the new scene fall back to their defaults.
    Prefs::DeleteAll();
    // A reset chosen while paused starts from scale 0.
    Time::SetTimeScale(1.0f);
    Engine::Current().ReloadActiveScene();
}

void GUIManager::OpenPrivacyPolicy() { Device::OpenURL(_PrivacyPolicyURL); }

void GUIManager::OpenInstagramPage() { Device::OpenURL(_InstagramPageURL); }

// Points into this component's own fields, so the result must not outlive it. An editor off
// Windows gets null.
const std::string* GUIManager::RatePage(DevicePlatform platform, bool windowsHost) const {
    if (platform == DevicePlatform::IOS || (platform == DevicePlatform::Editor && windowsHost)) return &_AppStoreURL;
    if (platform == DevicePlatform::Android) return &_PlayStoreURL;
    return nullptr;
}

void GUIManager::RateUs() {
    if (const std::string* page = RatePage(Device::platform(), kWindowsHost)) Device::OpenURL(*page);
}

}  // namespace shimmer
