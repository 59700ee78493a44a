// The Java bridge on Android: JNI on the Java VM that hosts the game. Handles
// are global references, so they stay valid across frames until released.
// Linked only into Android builds; every build compiles it against the host
// JDK's jni.h, so it keeps up with the interface it implements.
#include "backend/android/jni_java_runtime.h"

#include <jni.h>

namespace shimmer {

namespace {

// Each call follows one path: get the thread's environment, reject an empty handle, look up the
// member, make the JNI call and turn a pending Java exception into a JavaError. Objects and
// classes come back as global references that the caller must pass to Release.
class JniRuntime : public JavaRuntime {
public:
    explicit JniRuntime(JavaVM* vm) : vm_(vm) {}

    JavaClass FindClass(std::string_view name) override {
        JNIEnv* env = Env();
        // JNI wants slashes between packages: "android.os.Build$VERSION" becomes
        // "android/os/Build$VERSION". The $ of a nested class stays.
        std::string slashed(name);
        for (char& ch : slashed)
            if (ch == '.') ch = '/';
        jclass local = env->FindClass(slashed.c_str());
        // Checked before anything else is called, because most JNI functions must not run while an
        // exception is pending.
        Check(env, "FindClass " + std::string(name));
        return JavaClass{Keep(env, local)};
    }

    JavaObject GetStaticObjectField(JavaClass c, std::string_view name, std::string_view type) override {
        JNIEnv* env = Env();
        jclass cls = AsClass(c);
        // A string_view need not end in a zero byte, which JNI's C strings require, hence the
        // std::string copies here and in the other lookups.
        jfieldID field = env->GetStaticFieldID(cls, std::string(name).c_str(), std::string(type).c_str());
        Check(env, "GetStaticFieldID " + std::string(name));
        jobject local = env->GetStaticObjectField(cls, field);
        Check(env, "GetStaticObjectField " + std::string(name));
        return JavaObject{Keep(env, local)};
    }

    int32_t GetStaticIntField(JavaClass c, std::string_view name) override {
        JNIEnv* env = Env();
        jclass cls = AsClass(c);
        jfieldID field = env->GetStaticFieldID(cls, std::string(name).c_str(), "I");
        Check(env, "GetStaticFieldID " + std::string(name));
        const jint value = env->GetStaticIntField(cls, field);
        Check(env, "GetStaticIntField " + std::string(name));
        return value;
    }

    JavaObject CallStaticObjectMethod(JavaClass c, std::string_view name, std::string_view signature,
                                      const std::vector<JavaArg>& args) override {
        JNIEnv* env = Env();
        jclass cls = AsClass(c);
        jmethodID m = StaticMethod(env, cls, name, signature);
        // Lives until the end of the method, so its local references outlast the call and are
        // freed even when Check throws.
        Args a(env, name, signature, args);
        jobject local = env->CallStaticObjectMethodA(cls, m, a.values.data());
        Check(env, std::string(name));
        return JavaObject{Keep(env, local)};
    }

    void CallStaticVoidMethod(JavaClass c, std::string_view name, std::string_view signature,
                              const std::vector<JavaArg>& args) override {
        JNIEnv* env = Env();
        jclass cls = AsClass(c);
        jmethodID m = StaticMethod(env, cls, name, signature);
        Args a(env, name, signature, args);
        env->CallStaticVoidMethodA(cls, m, a.values.data());
        Check(env, std::string(name));
    }

    JavaObject CallObjectMethod(JavaObject o, std::string_view name, std::string_view signature,
                                const std::vector<JavaArg>& args) override {
        JNIEnv* env = Env();
        jobject target = AsObject(o);
        jmethodID m = Method(env, target, name, signature);
        Args a(env, name, signature, args);
        jobject local = env->CallObjectMethodA(target, m, a.values.data());
        Check(env, std::string(name));
        return JavaObject{Keep(env, local)};
    }

    void CallVoidMethod(JavaObject o, std::string_view name, std::string_view signature,
                        const std::vector<JavaArg>& args) override {
        JNIEnv* env = Env();
        jobject target = AsObject(o);
        jmethodID m = Method(env, target, name, signature);
        Args a(env, name, signature, args);
        env->CallVoidMethodA(target, m, a.values.data());
        Check(env, std::string(name));
    }

    void Release(JavaClass c) override {
        // An empty handle is ignored without asking for an environment. A non-empty one needs an
        // attached thread, or Env throws.
        if (c) Env()->DeleteGlobalRef(reinterpret_cast<jobject>(c.id));
    }
    void Release(JavaObject o) override {
        if (o) Env()->DeleteGlobalRef(reinterpret_cast<jobject>(o.id));
    }

private:
    // Arguments converted for a call; arrays and strings are local references freed afterwards.
    struct Args {
        JNIEnv* env;
        std::vector<jvalue> values;
        std::vector<jobject> locals;
        Args(JNIEnv* e, std::string_view name, std::string_view signature, const std::vector<JavaArg>& args) : env(e) {
            std::vector<std::string> params;
            std::string result;
            // Parsing and checking come before any local reference is made: if either throws, the
            // object is not fully constructed and ~Args does not run.
            detail::ParseJavaSignature(signature, params, result);
            detail::CheckJavaArgs(name, params, args);
            values.resize(args.size() + 1);  // never empty, so data() is valid
            for (size_t i = 0; i < args.size(); ++i) {
                jvalue& v = values[i];
                const JavaArg& a = args[i];
                // The type held by the argument picks the jvalue member: int64_t goes to the long
                // slot, int32_t to the int slot. An empty JavaObject has id 0 and so passes a Java
                // null.
                if (auto* l = std::get_if<int64_t>(&a)) v.j = *l;
                else if (auto* n = std::get_if<int32_t>(&a)) v.i = *n;
                else if (auto* o = std::get_if<JavaObject>(&a)) v.l = reinterpret_cast<jobject>(o->id);
                else if (auto* s = std::get_if<std::string>(&a)) v.l = Local(env->NewStringUTF(s->c_str()));
                else if (auto* la = std::get_if<std::vector<int64_t>>(&a)) {
                    jlongArray arr = env->NewLongArray(static_cast<jsize>(la->size()));
                    // Copied because jlong and int64_t may be different C++ types of the same
                    // width, whose pointers do not convert.
                    std::vector<jlong> tmp(la->begin(), la->end());
                    env->SetLongArrayRegion(arr, 0, static_cast<jsize>(tmp.size()), tmp.data());
                    v.l = Local(arr);
                } else if (auto* ia = std::get_if<std::vector<int32_t>>(&a)) {
                    jintArray arr = env->NewIntArray(static_cast<jsize>(ia->size()));
                    std::vector<jint> tmp(ia->begin(), ia->end());
                    env->SetIntArrayRegion(arr, 0, static_cast<jsize>(tmp.size()), tmp.data());
                    v.l = Local(arr);
                }
            }
        }
        ~Args() {
            // Freed now rather than left to the VM, which drops local references only when native
            // code returns to Java; a long-running native thread would pile them up.
            for (jobject o : locals) env->DeleteLocalRef(o);
        }
        // Records a new local reference for ~Args and hands it back for the jvalue.
        jobject Local(jobject o) {
            locals.push_back(o);
            return o;
        }
    };

    // The calling thread's environment; the game's thread is attached by the host activity.
    JNIEnv* Env() const {
        // A JNIEnv belongs to one thread, so it is fetched for each call and not stored. GetEnv
        // does not attach a thread; it only reports that one is not attached.
        JNIEnv* env = nullptr;
        if (!vm_ || vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK || !env)
            throw JavaError("this thread is not attached to the Java VM");
        return env;
    }

    // A pending Java exception becomes a JavaError with its text.
    static void Check(JNIEnv* env, const std::string& what) {
        jthrowable ex = env->ExceptionOccurred();
        if (!ex) return;
        // Cleared before the lookups below, which may not run with an exception pending; `ex`
        // still holds the object.
        env->ExceptionClear();
        std::string text = "a Java exception";
        jclass throwable = env->FindClass("java/lang/Throwable");
        jmethodID toString = throwable ? env->GetMethodID(throwable, "toString", "()Ljava/lang/String;") : nullptr;
        if (toString) {
            auto s = static_cast<jstring>(env->CallObjectMethod(ex, toString));
            // If toString itself throws or returns null, the general text stays.
            if (!env->ExceptionCheck() && s) {
                const char* chars = env->GetStringUTFChars(s, nullptr);
                text = chars;
                env->ReleaseStringUTFChars(s, chars);
                env->DeleteLocalRef(s);
            }
            env->ExceptionClear();
        }
        if (throwable) env->DeleteLocalRef(throwable);
        // ExceptionOccurred returned a local reference, which must go before the throw.
        env->DeleteLocalRef(ex);
        // The text joins the failed step and the Java message, as in "GetStaticFieldID SDK_INT:
        // java.lang.NoSuchFieldError: ...".
        throw JavaError(what + ": " + text);
    }

    // Turns a local reference into a handle (0 for a Java null).
    static uint64_t Keep(JNIEnv* env, jobject local) {
        if (!local) return 0;
        // A local reference is valid only on its own thread and until native code returns to Java,
        // so a global one takes its place and the local one is dropped.
        jobject global = env->NewGlobalRef(local);
        env->DeleteLocalRef(local);
        return reinterpret_cast<uint64_t>(global);
    }

    static jclass AsClass(JavaClass c) {
        // Caught here because JNI does not check for a null reference itself and may bring the
        // process down. The text imitates Java's own exception.
        if (!c) throw JavaError("java.lang.NullPointerException: the class handle is empty");
        return reinterpret_cast<jclass>(c.id);
    }
    static jobject AsObject(JavaObject o) {
        if (!o) throw JavaError("java.lang.NullPointerException: the object handle is empty");
        return reinterpret_cast<jobject>(o.id);
    }

    static jmethodID StaticMethod(JNIEnv* env, jclass cls, std::string_view name, std::string_view signature) {
        jmethodID m = env->GetStaticMethodID(cls, std::string(name).c_str(), std::string(signature).c_str());
        Check(env, "GetStaticMethodID " + std::string(name) + std::string(signature));
        return m;
    }
    static jmethodID Method(JNIEnv* env, jobject target, std::string_view name, std::string_view signature) {
        // The lookup starts from the object's actual class, so inherited methods are found too and
        // the caller need not hold a class handle.
        jclass cls = env->GetObjectClass(target);
        jmethodID m = env->GetMethodID(cls, std::string(name).c_str(), std::string(signature).c_str());
        // Before Check, so the class reference is freed even when the method is not found;
        // DeleteLocalRef is allowed while an exception is pending.
        env->DeleteLocalRef(cls);
        Check(env, "GetMethodID " + std::string(name) + std::string(signature));
        return m;
    }

    // Not owned. A null one is accepted by the constructor and shows up as a JavaError from Env on
    // first use.
    JavaVM* vm_;
};

}  // namespace

std::shared_ptr<JavaRuntime> MakeJniRuntime(JavaVM* vm) { return std::make_shared<JniRuntime>(vm); }

}  // namespace shimmer
