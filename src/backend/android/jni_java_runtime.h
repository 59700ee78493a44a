// The Java runtime over JNI, on the Java VM that hosts the game (Android builds).
#pragma once

#include "backend/device_side.h"

#include <memory>

#include "platform/services/java_bridge.h"

struct _JavaVM;  // jni.h's JavaVM in C++

namespace shimmer {

// A runtime whose calls run on the calling thread's JNI environment, which must be attached to `vm`.
std::shared_ptr<JavaRuntime> MakeJniRuntime(_JavaVM* vm);

}  // namespace shimmer
