/*
 * Plays the part of an Android device's Java side: each call is checked against a small set of
 * known classes, fields and methods and written down as text. A call opens its record line first,
 * then passes the platform check, the handle check and the checks on its name and arguments, and
 * ends by completing the line with a result or by throwing JavaError. Handles point into one table
 * shared by classes, the activity, vibrators and effects. A vibration takes a chain of them: the
 * player class, its activity, the vibrator service, then a vibrate call, which adds to the list
 * that tests read back.
 */
#include "backend/android/simulated_java_runtime.h"

namespace shimmer {

namespace {
constexpr const char* kVersionClass = "android.os.Build$VERSION";
constexpr const char* kEffectClass = "android.os.VibrationEffect";
// The same class in two spellings: FindClass takes the dotted name above, while signatures use
// this JNI descriptor with slashes, a leading L and a closing semicolon.
constexpr const char* kEffectType = "Landroid/os/VibrationEffect;";
}  // namespace

SimulatedJavaRuntime::SimulatedJavaRuntime(DevicePlatform platform) : platform_(platform) {}

SimulatedJavaRuntime* SimulatedJavaRuntime::Of(const Engine& engine) {
    JavaBridgeSystem* bridge = engine.GetSystem<JavaBridgeSystem>();
    // Null covers three cases: no bridge system, a bridge without a runtime, and a runtime of
    // another type. The pointer does not own anything; the bridge keeps the runtime alive.
    return bridge ? dynamic_cast<SimulatedJavaRuntime*>(bridge->runtime().get()) : nullptr;
}

size_t SimulatedJavaRuntime::liveHandleCount() const {
    size_t n = 0;
    // Released entries stay in the table, so its size would count them too; the negated flag adds
    // 1 for a live handle and 0 for a released one.
    for (const auto& [id, e] : handles_) n += !e.released;
    return n;
}

// Runs before any check, so a call that fails still leaves its line. Finish and Fail append to the
// last line and therefore need a Begin before them.
void SimulatedJavaRuntime::Begin(std::string line) { calls_.push_back(std::move(line)); }

void SimulatedJavaRuntime::Finish(const std::string& result) {
    // An empty result leaves the line without an arrow, which is how a call that returns nothing
    // looks in the record.
    if (!result.empty()) calls_.back() += " -> " + result;
}

void SimulatedJavaRuntime::Fail(const std::string& what) {
    // The line is completed before the throw, so the record and the exception carry the same text.
    calls_.back() += " -> throws " + what;
    throw JavaError(what);
}

void SimulatedJavaRuntime::RequireAndroid() {
    if (platform_ != DevicePlatform::Android) Fail(std::string("no Java runtime on ") + ToString(platform_));
}

// Turns a handle into its entry, telling null, unknown and released handles apart in the message.
// The reference stays good when Make adds entries later, because std::map does not move its nodes.
SimulatedJavaRuntime::Entry& SimulatedJavaRuntime::Use(uint64_t id, const char* what) {
    if (id == 0) Fail(std::string("java.lang.NullPointerException: ") + what + " is null");
    auto it = handles_.find(id);
    if (it == handles_.end()) Fail("unknown handle #" + std::to_string(id));
    if (it->second.released) Fail("use of released handle #" + std::to_string(id));
    return it->second;
}

// Numbers start at 1, which leaves 0 free to mean null. Entries are not erased, so a number keeps
// its meaning for the life of the runtime.
uint64_t SimulatedJavaRuntime::Make(Entry e) {
    const uint64_t id = nextId_++;
    handles_.emplace(id, std::move(e));
    return id;
}

namespace {
template <class T>
std::string List(const std::vector<T>& v) {
    std::string out = "[";
    // The comma goes before every element but the first: 0, 100, 50 becomes [0,100,50], and an
    // empty vector becomes [].
    for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + std::to_string(v[i]);
    return out + "]";
}
}  // namespace

// Picks the text by the type the variant holds. Quotes around a string keep the text "4" distinct
// from the number 4, and an object shows its handle number.
std::string SimulatedJavaRuntime::Show(const JavaArg& a) {
    struct Visitor {
        std::string operator()(int32_t v) const { return std::to_string(v); }
        std::string operator()(int64_t v) const { return std::to_string(v); }
        std::string operator()(const JavaObject& o) const { return o ? "#" + std::to_string(o.id) : "null"; }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(const std::vector<int64_t>& v) const { return List(v); }
        std::string operator()(const std::vector<int32_t>& v) const { return List(v); }
    };
    return std::visit(Visitor{}, a);
}

namespace {
std::string CallLine(const char* kind, uint64_t target, std::string_view name, std::string_view signature,
                     const std::vector<std::string>& shownArgs) {
    std::string line = std::string(kind) + " #" + std::to_string(target) + "." + std::string(name) +
                       std::string(signature);
    for (const std::string& a : shownArgs) line += " " + a;
    return line;
}
}  // namespace

JavaClass SimulatedJavaRuntime::FindClass(std::string_view name) {
    Begin("FindClass " + std::string(name));
    RequireAndroid();
    // VibrationEffect exists from level 26 only: with the level set to 25 the lookup throws
    // ClassNotFoundException, and a caller has to fall back to the plain vibrate forms.
    const bool known = name == kJavaPlayerClass || name == kVersionClass || (name == kEffectClass && sdkInt_ >= 26);
    if (!known) Fail("java.lang.ClassNotFoundException: " + std::string(name));
    // Each lookup makes a new handle, even for a class already found, so each one needs its own
    // Release to bring liveHandleCount back down.
    const uint64_t id = Make(Entry{Kind::Class, std::string(name), false, {}});
    Finish("#" + std::to_string(id));
    return JavaClass{id};
}

JavaObject SimulatedJavaRuntime::GetStaticObjectField(JavaClass c, std::string_view name, std::string_view type) {
    Begin("GetStaticObjectField #" + std::to_string(c.id) + "." + std::string(name) + " " + std::string(type));
    RequireAndroid();
    Entry& cls = Use(c.id, "the class");
    // The type descriptor must match as well as the name, as in JNI. A live handle that is not a
    // class ends in the same NoSuchFieldError.
    if (cls.kind != Kind::Class || cls.name != kJavaPlayerClass || name != "currentActivity" ||
        type != "Landroid/app/Activity;")
        Fail("java.lang.NoSuchFieldError: " + std::string(name));
    const uint64_t id = Make(Entry{Kind::Activity, {}, false, {}});
    Finish("#" + std::to_string(id));
    return JavaObject{id};
}

int32_t SimulatedJavaRuntime::GetStaticIntField(JavaClass c, std::string_view name) {
    Begin("GetStaticIntField #" + std::to_string(c.id) + "." + std::string(name));
    RequireAndroid();
    Entry& cls = Use(c.id, "the class");
    if (cls.kind != Kind::Class || cls.name != kVersionClass || name != "SDK_INT")
        Fail("java.lang.NoSuchFieldError: " + std::string(name));
    Finish(std::to_string(sdkInt_));
    return sdkInt_;
}

// The arguments are turned to text before the platform check, so on another platform the failed
// call is still recorded in full.
void SimulatedJavaRuntime::BeginCall(const char* kind, uint64_t target, std::string_view name,
                                     std::string_view signature, const std::vector<JavaArg>& args) {
    std::vector<std::string> shown;
    for (const JavaArg& a : args) shown.push_back(Show(a));
    Begin(CallLine(kind, target, name, signature, shown));
    RequireAndroid();
}

void SimulatedJavaRuntime::CheckArgs(std::string_view name, std::string_view signature,
                                     const std::vector<JavaArg>& args) {
    std::vector<std::string> params;
    std::string result;
    // The helpers throw JavaError on their own, which would leave the record line open. Catching
    // it and going through Fail adds the "-> throws" ending before the error travels on.
    try {
        detail::ParseJavaSignature(signature, params, result);
        detail::CheckJavaArgs(name, params, args);
    } catch (const JavaError& e) {
        Fail(e.what());
    }
}

JavaObject SimulatedJavaRuntime::CallStaticObjectMethod(JavaClass c, std::string_view name, std::string_view signature,
                                                        const std::vector<JavaArg>& args) {
    BeginCall("CallStaticObjectMethod", c.id, name, signature, args);
    Entry& cls = Use(c.id, "the class");
    // Must come before the std::get calls below: they index args and name a type for each
    // position, and rely on count and types agreeing with the signature.
    CheckArgs(name, signature, args);
    Vibration effect;
    if (cls.name == kEffectClass && name == "createOneShot" && signature == "(JI)Landroid/os/VibrationEffect;") {
        const int64_t ms = std::get<int64_t>(args[0]);
        const int32_t amplitude = std::get<int32_t>(args[1]);
        if (ms <= 0) Fail("java.lang.IllegalArgumentException: timing must be positive");
        // -1 stands for the default strength. 0 is refused here, though createWaveform below
        // accepts it as a silent step.
        if (amplitude != -1 && (amplitude < 1 || amplitude > 255))
            Fail("java.lang.IllegalArgumentException: amplitude must either be DEFAULT_AMPLITUDE, or between 1 and 255");
        effect = Vibration{"vibrate(VibrationEffect)", {ms}, {amplitude}, -1};
    } else if (cls.name == kEffectClass && name == "createWaveform" &&
               signature == std::string("([J[II)") + kEffectType) {
        const auto& timings = std::get<std::vector<int64_t>>(args[0]);
        const auto& amplitudes = std::get<std::vector<int32_t>>(args[1]);
        const int32_t repeat = std::get<int32_t>(args[2]);
        // Each timing pairs with the amplitude at the same index: timings 0, 100, 50 with
        // amplitudes 0, 255, 0 pass, while three timings with two amplitudes fail.
        if (timings.size() != amplitudes.size())
            Fail("java.lang.IllegalArgumentException: timing and amplitude arrays must be of equal length");
        for (int32_t a : amplitudes)
            if (a < 0 || a > 255) Fail("java.lang.IllegalArgumentException: amplitudes must be between 0 and 255");
        for (int64_t t : timings)
            if (t < 0) Fail("java.lang.IllegalArgumentException: timings must all be >= 0");
        // -1 means play once; otherwise repeat is the index to loop from. Three timings allow -1
        // to 2, and an empty list allows only -1.
        if (repeat < -1 || repeat >= static_cast<int32_t>(timings.size()))
            Fail("java.lang.IllegalArgumentException: repeat index out of range");
        effect = Vibration{"vibrate(VibrationEffect)", timings, amplitudes, repeat};
    } else {
        Fail("java.lang.NoSuchMethodError: " + std::string(name) + std::string(signature));
    }
    // Creating an effect plays nothing. It waits in the handle table until CallVoidMethod passes
    // it to a vibrator.
    const uint64_t id = Make(Entry{Kind::Effect, {}, false, effect});
    Finish("#" + std::to_string(id));
    return JavaObject{id};
}

void SimulatedJavaRuntime::CallStaticVoidMethod(JavaClass c, std::string_view name, std::string_view signature,
                                                const std::vector<JavaArg>& args) {
    BeginCall("CallStaticVoidMethod", c.id, name, signature, args);
    // A null or released class fails here with its own message; a good handle goes on to
    // NoSuchMethodError, since no static void method is known.
    Use(c.id, "the class");
    Fail("java.lang.NoSuchMethodError: " + std::string(name) + std::string(signature));
}

JavaObject SimulatedJavaRuntime::CallObjectMethod(JavaObject o, std::string_view name, std::string_view signature,
                                                  const std::vector<JavaArg>& args) {
    BeginCall("CallObjectMethod", o.id, name, signature, args);
    Entry& target = Use(o.id, "the object");
    if (target.kind != Kind::Activity || name != "getSystemService" ||
        signature != "(Ljava/lang/String;)Ljava/lang/Object;")
        Fail("java.lang.NoSuchMethodError: " + std::string(name) + std::string(signature));
    CheckArgs(name, signature, args);
    if (std::get<std::string>(args[0]) != "vibrator") {
        // An unknown service is an ordinary null result rather than an error, so callers must test
        // the object before using it.
        Finish("null");  // the simulated device offers no other service
        return {};
    }
    const uint64_t id = Make(Entry{Kind::Vibrator, {}, false, {}});
    Finish("#" + std::to_string(id));
    return JavaObject{id};
}

void SimulatedJavaRuntime::CallVoidMethod(JavaObject o, std::string_view name, std::string_view signature,
                                          const std::vector<JavaArg>& args) {
    BeginCall("CallVoidMethod", o.id, name, signature, args);
    Entry& target = Use(o.id, "the object");
    // Runs ahead of the method lookup, so arguments that do not fit the signature are reported
    // before an unknown method is.
    CheckArgs(name, signature, args);
    if (target.kind != Kind::Vibrator || name != "vibrate")
        Fail("java.lang.NoSuchMethodError: " + std::string(name) + std::string(signature));
    // The signature text chooses the overload. The plain forms store no amplitudes, and a single
    // duration is kept as a one-element timing list.
    if (signature == "(J)V") {
        vibrations_.push_back(Vibration{"vibrate(long)", {std::get<int64_t>(args[0])}, {}, -1});
    } else if (signature == "([JI)V") {
        const int32_t repeat = std::get<int32_t>(args[1]);
        const auto& timings = std::get<std::vector<int64_t>>(args[0]);
        if (repeat < -1 || repeat >= static_cast<int32_t>(timings.size()))
            Fail("java.lang.ArrayIndexOutOfBoundsException: repeat " + std::to_string(repeat));
        vibrations_.push_back(Vibration{"vibrate(long[],int)", timings, {}, repeat});
    } else if (signature == std::string("(") + kEffectType + ")V" && sdkInt_ >= 26) {
        // The effect argument is a handle too, so a null or released effect fails here even when
        // the vibrator itself is fine.
        Entry& effect = Use(std::get<JavaObject>(args[0]).id, "the effect");
        if (effect.kind != Kind::Effect) Fail("java.lang.ClassCastException: not a VibrationEffect");
        // Stores a copy, so the record outlives the effect's handle, and playing one effect twice
        // adds two entries.
        vibrations_.push_back(effect.effect);
    } else {
        Fail("java.lang.NoSuchMethodError: " + std::string(name) + std::string(signature));
    }
}

void SimulatedJavaRuntime::Release(JavaClass c) {
    // Releasing null does nothing and leaves no line in the record.
    if (!c) return;
    Begin("Release #" + std::to_string(c.id));
    RequireAndroid();
    // Only marks the entry. A second Release of the same handle then fails in Use instead of
    // passing unnoticed.
    Use(c.id, "the handle").released = true;
}

void SimulatedJavaRuntime::Release(JavaObject o) {
    if (!o) return;
    Begin("Release #" + std::to_string(o.id));
    RequireAndroid();
    // Classes and objects share one table and one numbering, so this marks the entry just as the
    // class overload does.
    Use(o.id, "the handle").released = true;
}

}  // namespace shimmer
