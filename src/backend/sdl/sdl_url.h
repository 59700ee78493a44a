// Outside pages opened by the system's handler (browser, store, app) through SDL.
#pragma once

#include "backend/device_side.h"
#include "platform/services/url_opener.h"

namespace shimmer::detail {

class SdlUrlOpener : public UrlBackend {
public:
    void Open(std::string_view url) override;
};

}  // namespace shimmer::detail
