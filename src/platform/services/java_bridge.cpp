/*
 * Connects the game's Java calls to the runtime its engine holds. The engine's system opens that
 * runtime once, at construction; bridge calls then look it up through the current engine, and a
 * missing system or runtime ends in JavaError. The two detail helpers work as a pair: the first
 * splits a JNI signature into type strings, the second matches a call's arguments against them.
 */
#include "platform/services/java_bridge.h"

namespace shimmer {

JavaBridgeSystem::JavaBridgeSystem(DevicePlatform platform, const std::shared_ptr<JavaBackend>& backend) {
    if (backend) runtime_ = backend->OpenRuntime(platform);
}

JavaRuntime& JavaBridge::Runtime() {
    JavaBridgeSystem* sys = Engine::Current().GetSystem<JavaBridgeSystem>();
    if (!sys) throw JavaError("the engine has no Java bridge");
    if (!sys->runtime()) throw JavaError("the engine has no Java runtime");
    return *sys->runtime();
}

// The caller's handle is emptied before the runtime is asked for, so it is empty even when
// Runtime() throws, and a second call on it does nothing. An empty handle returns first and needs
// no engine.
void JavaBridge::Release(JavaClass& c) {
    if (!c) return;
    const JavaClass held = c;
    c = {};
    Runtime().Release(held);
}

void JavaBridge::Release(JavaObject& o) {
    if (!o) return;
    const JavaObject held = o;
    o = {};
    Runtime().Release(held);
}

namespace detail {

// "(J[I)V" gives "J" from index 1, "[I" from 2, then the bracket at 4 and the result "V". `result`
// is written only after the whole text has passed; `params` may hold the types read before a
// throw.
void ParseJavaSignature(std::string_view signature, std::vector<std::string>& params, std::string& result) {
    params.clear();
    auto bad = [&]() -> JavaError { return JavaError("malformed method signature \"" + std::string(signature) + "\""); };
    if (signature.empty() || signature[0] != '(') throw bad();
    // One type starting at `i`; returns the index after it.
    auto typeAt = [&](size_t i) -> size_t {
        size_t j = i;
        while (j < signature.size() && signature[j] == '[') ++j;
        if (j >= signature.size()) throw bad();
        if (signature[j] == 'L') {
            const size_t end = signature.find(';', j);
            if (end == std::string_view::npos) throw bad();
            return end + 1;
        }
        if (std::string_view("ZBCSIJFDV").find(signature[j]) == std::string_view::npos) throw bad();
        return j + 1;
    };
    size_t i = 1;
    while (i < signature.size() && signature[i] != ')') {
        const size_t next = typeAt(i);
        params.emplace_back(signature.substr(i, next - i));
        i = next;
    }
    if (i >= signature.size()) throw bad();
    const size_t end = typeAt(i + 1);
    if (end != signature.size()) throw bad();
    result = std::string(signature.substr(i + 1));
}

void CheckJavaArgs(std::string_view method, const std::vector<std::string>& params, const std::vector<JavaArg>& args) {
    if (params.size() != args.size())
        throw JavaError(std::string(method) + " takes " + std::to_string(params.size()) + " argument(s), " +
                        std::to_string(args.size()) + " given");
    for (size_t i = 0; i < params.size(); ++i) {
        const std::string& p = params[i];
        const JavaArg& a = args[i];
        bool fits = false;
        if (p == "J") fits = std::holds_alternative<int64_t>(a);
        else if (p == "I") fits = std::holds_alternative<int32_t>(a);
        else if (p == "[J") fits = std::holds_alternative<std::vector<int64_t>>(a);
        else if (p == "[I") fits = std::holds_alternative<std::vector<int32_t>>(a);
        else if (p == "Ljava/lang/String;") fits = std::holds_alternative<std::string>(a);
        else if (p[0] == 'L' || p[0] == '[') fits = std::holds_alternative<JavaObject>(a);
        if (!fits)
            throw JavaError(std::string(method) + ": argument " + std::to_string(i + 1) + " does not fit the type " + p);
    }
}

}  // namespace detail

}  // namespace shimmer
