/*
 * Runs stored calls from copies taken before the called methods start. Invoke turns an exception
 * into a log line and a false result, so in InvokeAll one throwing call does not keep the later
 * ones from running.
 */
#include "platform/core/stored_call.h"

#include "platform/core/game_call.h"

namespace shimmer {

bool StoredCall::Invoke() const {
    Component* c = target.Get();
    if (!c || !method || !args) return false;
    // Everything the call needs is held here: the method may destroy the list this call sits in.
    const std::shared_ptr<const BoundArgs> held = args;
    const MethodInfo* m = method;
    try {
        held->Call(*c);
    } catch (...) {
        detail::ReportThrown(c, m->name, "stored call");
        return false;
    }
    return true;
}

std::string_view StoredCall::methodName() const { return method ? std::string_view(method->name) : std::string_view(); }

bool StoredCall::ArgumentText(size_t i, std::string& out) const {
    if (!args || i >= args->Count()) return false;
    return args->Text(i, out);
}

void InvokeAll(const std::vector<StoredCall>& calls) {
    if (calls.empty()) return;
    // A lone call is copied onto the stack, which gives the same protection without allocating a
    // second vector.
    if (calls.size() == 1) {
        const StoredCall only = calls.front();
        only.Invoke();
        return;
    }
    const std::vector<StoredCall> snapshot = calls;
    for (const StoredCall& call : snapshot) call.Invoke();
}

}  // namespace shimmer
