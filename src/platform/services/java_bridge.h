// The Android Java bridge: class and object handles, static fields, static and
// instance method calls, release.
//
//   JavaClass version = JavaBridge::FindClass("android.os.Build$VERSION");
//   int level = JavaBridge::GetStaticIntField(version, "SDK_INT");
//   JavaBridge::Release(version);
//
// Methods are named with their JNI signature ("(JI)Landroid/os/VibrationEffect;")
// and arguments must fit it: J a long (int64_t), I an int (int32_t), [J and [I
// arrays, Ljava/lang/String; a text, any other L...; an object handle.
// A failure (a class or method that does not exist, a Java exception, a
// released handle, no Java runtime on this platform) throws JavaError.
//
// The runtime comes from the engine's Java backend: Android builds talk to the
// Java VM through JNI (src/backend/android/jni_*.cpp); every other build has a
// simulated Android runtime that answers the calls the game makes and records
// each of them; off Android (by the engine's platform) it refuses every call,
// recording it first. An engine without a Java backend refuses every call.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/services/device.h"
#include "platform/core/engine.h"

namespace shimmer {

// A Java class; empty when not held.
struct JavaClass {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(const JavaClass&, const JavaClass&) = default;
};
// A Java object; empty when not held (or a Java null).
struct JavaObject {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(const JavaObject&, const JavaObject&) = default;
};

// One argument of a call.
using JavaArg = std::variant<int32_t, int64_t, JavaObject, std::string, std::vector<int64_t>, std::vector<int32_t>>;

struct JavaError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The class through which the host activity is reached: it has a static field
// "currentActivity" holding the running activity.
inline constexpr const char* kJavaPlayerClass = "org.shimmer.app.ShimmerActivity";

// A Java runtime: JNI on Android, simulated elsewhere.
class JavaRuntime {
public:
    virtual ~JavaRuntime() = default;
    // `name` with dots ("android.os.VibrationEffect"); a nested class with '$'.
    virtual JavaClass FindClass(std::string_view name) = 0;
    // `type` is the field's JNI type ("Landroid/app/Activity;").
    virtual JavaObject GetStaticObjectField(JavaClass c, std::string_view name, std::string_view type) = 0;
    virtual int32_t GetStaticIntField(JavaClass c, std::string_view name) = 0;
    virtual JavaObject CallStaticObjectMethod(JavaClass c, std::string_view name, std::string_view signature,
                                              const std::vector<JavaArg>& args) = 0;
    virtual void CallStaticVoidMethod(JavaClass c, std::string_view name, std::string_view signature,
                                      const std::vector<JavaArg>& args) = 0;
    virtual JavaObject CallObjectMethod(JavaObject o, std::string_view name, std::string_view signature,
                                        const std::vector<JavaArg>& args) = 0;
    virtual void CallVoidMethod(JavaObject o, std::string_view name, std::string_view signature,
                                const std::vector<JavaArg>& args) = 0;
    // Lets go of a handle; releasing an empty handle does nothing.
    virtual void Release(JavaClass c) = 0;
    virtual void Release(JavaObject o) = 0;
};

// Opens the Java runtime: the kind of Java device an engine plays on.
class JavaBackend {
public:
    virtual ~JavaBackend() = default;
    // The runtime for an engine on `platform`; null when there is none.
    virtual std::shared_ptr<JavaRuntime> OpenRuntime(DevicePlatform platform) = 0;
};

// The engine's Java runtime.
class JavaBridgeSystem : public EngineSystem {
public:
    // `backend` opens the runtime; null: every call fails.
    JavaBridgeSystem(DevicePlatform platform, const std::shared_ptr<JavaBackend>& backend);
    // Shared, so that a service holding handles can release them whatever the teardown order.
    // Null when the engine has no Java runtime.
    const std::shared_ptr<JavaRuntime>& runtime() const { return runtime_; }

private:
    std::shared_ptr<JavaRuntime> runtime_;
};

// The game's calls, on the current engine's runtime.
class JavaBridge {
public:
    // The current engine's runtime; throws JavaError when it has none.
    static JavaRuntime& Runtime();
    static JavaClass FindClass(std::string_view name) { return Runtime().FindClass(name); }
    static JavaObject GetStaticObjectField(JavaClass c, std::string_view name, std::string_view type) {
        return Runtime().GetStaticObjectField(c, name, type);
    }
    static int32_t GetStaticIntField(JavaClass c, std::string_view name) { return Runtime().GetStaticIntField(c, name); }
    static JavaObject CallStaticObjectMethod(JavaClass c, std::string_view name, std::string_view signature,
                                             const std::vector<JavaArg>& args = {}) {
        return Runtime().CallStaticObjectMethod(c, name, signature, args);
    }
    static void CallStaticVoidMethod(JavaClass c, std::string_view name, std::string_view signature,
                                     const std::vector<JavaArg>& args = {}) {
        Runtime().CallStaticVoidMethod(c, name, signature, args);
    }
    static JavaObject CallObjectMethod(JavaObject o, std::string_view name, std::string_view signature,
                                       const std::vector<JavaArg>& args = {}) {
        return Runtime().CallObjectMethod(o, name, signature, args);
    }
    static void CallVoidMethod(JavaObject o, std::string_view name, std::string_view signature,
                               const std::vector<JavaArg>& args = {}) {
        Runtime().CallVoidMethod(o, name, signature, args);
    }
    // Releases the handle and empties it.
    static void Release(JavaClass& c);
    static void Release(JavaObject& o);
};

namespace detail {
// The parameter types of a JNI method signature ("(J[ILfoo/Bar;)V" -> "J", "[I", "Lfoo/Bar;")
// and its return type; throws JavaError when the signature is malformed.
void ParseJavaSignature(std::string_view signature, std::vector<std::string>& params, std::string& result);
// Throws JavaError unless `args` fit `params`.
void CheckJavaArgs(std::string_view method, const std::vector<std::string>& params, const std::vector<JavaArg>& args);
}  // namespace detail

}  // namespace shimmer
