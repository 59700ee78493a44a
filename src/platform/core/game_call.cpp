/*
 * Turns the exception being handled into one line of the error log: ReportThrown has
 * DescribeThrown name the target and method, and WhatOfCurrent supplies the exception's own text.
 */
#include "platform/core/game_call.h"

#include <exception>

#include "platform/core/component.h"
#include "platform/core/scene_node.h"
#include "platform/services/log.h"

namespace shimmer::detail {

namespace {
std::string WhatOfCurrent() {
    try {
        // Raises the handled exception again to match its type; with none being handled, this
        // calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}
}  // namespace

std::string DescribeThrown(const Object* target, std::string_view method) {
    std::string out;
    // A null target fails both casts and reaches the last branch.
    if (const auto* c = dynamic_cast<const Component*>(target)) {
        out = std::string(c->type().name) + "." + std::string(method) + " on \"" + c->node().PathName() + "\"";
    } else if (const auto* n = dynamic_cast<const SceneNode*>(target)) {
        out = std::string(method) + " on \"" + n->PathName() + "\"";
    } else {
        out = method.empty() ? std::string("a handler") : std::string(method);
    }
    return out + " threw: " + WhatOfCurrent();
}

void ReportThrown(const Object* target, std::string_view method, std::string_view context) noexcept {
    // Building the strings can throw, and an exception leaving a noexcept function would end the
    // program.
    try {
        std::string line = DescribeThrown(target, method);
        if (!context.empty()) line = std::string(context) + ": " + line;
        Log::Error(line);
    } catch (...) {
        // Out of memory while reporting: the frame still goes on.
    }
}

}  // namespace shimmer::detail
