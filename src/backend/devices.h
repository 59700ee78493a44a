// The two sets of devices an engine can be given (EngineDesc::devices).
#pragma once

#include "backend/device_side.h"
#include "platform/core/device_backends.h"

namespace shimmer {

// Play on a device: audio on the default output device (or the loopback),
// the phone's vibrator on Android and game-controller rumble on the desktop,
// JNI on Android builds (the simulated runtime elsewhere).
DeviceBackends RealDevices();

// Tests and servers: audio only through the loopback (the output device is
// never opened), no game controllers, the simulated Java runtime (whose
// vibrator records what it plays on an Android engine).
DeviceBackends HeadlessDevices();

}  // namespace shimmer
