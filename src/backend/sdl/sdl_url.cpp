#include "backend/sdl/sdl_url.h"

#include <SDL.h>

#include <string>

#include "platform/services/log.h"

namespace shimmer::detail {

void SdlUrlOpener::Open(std::string_view url) {
    const std::string text(url);
    // The device's business: a failure is only worth a warning line.
    if (SDL_OpenURL(text.c_str()) != 0) Log::Warning("open URL " + text + ": " + SDL_GetError());
}

}  // namespace shimmer::detail
