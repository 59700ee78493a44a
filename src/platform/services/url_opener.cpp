/*
 * Logs a requested URL, then hands it to the current engine's URL backend if there are both an
 * engine and a backend.
 */
#include "platform/services/url_opener.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/services/device.h"
#include "platform/services/log.h"

namespace shimmer {

void Device::OpenURL(std::string_view url) {
    Log::Info("open URL " + std::string(url));
    Engine* e = Engine::CurrentOrNull();
    if (e && e->desc().devices.urls) e->desc().devices.urls->Open(url);
}

}  // namespace shimmer
