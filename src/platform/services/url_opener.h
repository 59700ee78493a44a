// Opening an outside page: a store page, a web page or an app link, handed to
// the device, which opens whatever handles it. Nothing waits for or checks
// the outcome.
//
//   Device::OpenURL("https://example.org/privacy");
//
// Every request is logged at information level ("open URL <url>"), so headless
// runs show it; where it goes is the engine's URL backend's choice (the
// system's handler on a desktop or phone; nothing more in a headless run).
#pragma once

#include <string_view>

namespace shimmer {

// Where URL requests go.
class UrlBackend {
public:
    virtual ~UrlBackend() = default;
    virtual void Open(std::string_view url) = 0;
};

}  // namespace shimmer
