// The device side an engine talks to: one backend per kind of device (audio
// output, haptics motor, Java runtime). The platform declares each kind's small
// interface in its own header; src/backend/ implements them, a real set for
// play on a device and a headless set for tests and servers, and the app (or
// a test fixture) hands one set to the engine through EngineDesc::devices.
// A kind left empty has no device: audio stays silent, haptics only log, and
// Java calls fail.
#pragma once

#include <memory>

namespace shimmer {

class AudioBackend;
class HapticsBackend;
class JavaBackend;
class RenderDevice;
class UrlBackend;

struct DeviceBackends {
    std::shared_ptr<AudioBackend> audio;
    std::shared_ptr<HapticsBackend> haptics;
    std::shared_ptr<JavaBackend> java;
    // Draws frames (render_device.h); made by the app once its window's GL context exists.
    std::shared_ptr<RenderDevice> render;
    // Opens outside pages (url_opener.h); empty: the log line only.
    std::shared_ptr<UrlBackend> urls;
};

}  // namespace shimmer
