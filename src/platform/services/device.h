// What the game is running on, and in which mode.
#pragma once

#include <string_view>

namespace shimmer {

enum class DevicePlatform { Android, IOS, Desktop, Editor };
// Play runs the game; Edit runs only the designer tools of a scene.
enum class RunMode { Play, Edit };

const char* ToString(DevicePlatform platform);

class Device {
public:
    static DevicePlatform platform();
    static bool isAndroid() { return platform() == DevicePlatform::Android; }
    static bool isIOS() { return platform() == DevicePlatform::IOS; }
    // The development editor (the desktop's mouse acts as the finger there).
    static bool isEditor() { return platform() == DevicePlatform::Editor; }
    // Desktop builds, editor included, take the mouse path of the touch dispatcher.
    static bool hasMouse() { return platform() == DevicePlatform::Desktop || isEditor(); }
    static RunMode mode();
    static bool isPlaying() { return mode() == RunMode::Play; }
    // Hands a URL to the device (url_opener.h); returns at once.
    static void OpenURL(std::string_view url);
};

// The screen (or window) the game draws to, in pixels.
class Screen {
public:
    static int width();
    static int height();
};

}  // namespace shimmer
