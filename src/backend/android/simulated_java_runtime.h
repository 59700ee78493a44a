// A simulated Android Java runtime for every build that is not Android: it
// answers the calls the game makes (the player class and its current
// activity, getSystemService("vibrator"), Build$VERSION.SDK_INT at a settable
// level, VibrationEffect.createOneShot and createWaveform from level 26, and
// the vibrator's vibrate calls) and records every call as one line of text, so
// tests can check the exact sequence:
//
//   FindClass android.os.Build$VERSION -> #1
//   GetStaticIntField #1.SDK_INT -> 29
//   Release #1
//   CallObjectMethod #3.getSystemService(Ljava/lang/String;)Ljava/lang/Object; "vibrator" -> #4
//   CallVoidMethod #4.vibrate(J)V 100
//
// A failed call ends its line with "-> throws <what>". Handles are numbered in
// order and never reused; a released handle stays known, so using it fails.
// When the engine's platform is not Android every call fails (and is recorded).
#pragma once

#include "backend/device_side.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/services/device.h"
#include "platform/services/java_bridge.h"

namespace shimmer {

class SimulatedJavaRuntime : public JavaRuntime {
public:
    explicit SimulatedJavaRuntime(DevicePlatform platform);

    // The engine's runtime when it is a simulated one; null otherwise.
    static SimulatedJavaRuntime* Of(const Engine& engine);

    // The device's API level (Build$VERSION.SDK_INT); 30 unless set.
    void SetSdkInt(int level) { sdkInt_ = level; }
    int sdkInt() const { return sdkInt_; }

    const std::vector<std::string>& calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

    // What reached the vibrator motor.
    struct Vibration {
        std::string method;  // "vibrate(long)", "vibrate(long[],int)" or "vibrate(VibrationEffect)"
        std::vector<int64_t> timings;
        std::vector<int32_t> amplitudes;  // empty for the plain forms
        int32_t repeat = -1;
        friend bool operator==(const Vibration&, const Vibration&) = default;
    };
    const std::vector<Vibration>& vibrations() const { return vibrations_; }
    // Handles made and not released.
    size_t liveHandleCount() const;

    JavaClass FindClass(std::string_view name) override;
    JavaObject GetStaticObjectField(JavaClass c, std::string_view name, std::string_view type) override;
    int32_t GetStaticIntField(JavaClass c, std::string_view name) override;
    JavaObject CallStaticObjectMethod(JavaClass c, std::string_view name, std::string_view signature,
                                      const std::vector<JavaArg>& args) override;
    void CallStaticVoidMethod(JavaClass c, std::string_view name, std::string_view signature,
                              const std::vector<JavaArg>& args) override;
    JavaObject CallObjectMethod(JavaObject o, std::string_view name, std::string_view signature,
                                const std::vector<JavaArg>& args) override;
    void CallVoidMethod(JavaObject o, std::string_view name, std::string_view signature,
                        const std::vector<JavaArg>& args) override;
    void Release(JavaClass c) override;
    void Release(JavaObject o) override;

private:
    enum class Kind { Class, Activity, Vibrator, Effect };
    struct Entry {
        Kind kind;
        std::string name;  // the class name, for a class
        bool released = false;
        Vibration effect;  // for an effect
    };

    // Starts a record line; Finish or Fail completes it.
    void Begin(std::string line);
    void Finish(const std::string& result);
    [[noreturn]] void Fail(const std::string& what);
    void RequireAndroid();
    // Records a method call with its arguments and requires the Android runtime.
    void BeginCall(const char* kind, uint64_t target, std::string_view name, std::string_view signature,
                   const std::vector<JavaArg>& args);
    // Checks the arguments against the method's signature; a mismatch fails the call.
    void CheckArgs(std::string_view name, std::string_view signature, const std::vector<JavaArg>& args);
    Entry& Use(uint64_t id, const char* what);
    uint64_t Make(Entry e);
    static std::string Show(const JavaArg& a);

    DevicePlatform platform_;
    int sdkInt_ = 30;
    uint64_t nextId_ = 1;
    std::map<uint64_t, Entry> handles_;
    std::vector<std::string> calls_;
    std::vector<Vibration> vibrations_;
};

}  // namespace shimmer
