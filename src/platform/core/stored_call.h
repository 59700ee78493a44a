// Stored method calls: a call of a registered method on a component, kept as a
// field value and written in scene files as
//
//   {"target": "@/Canvas/StartScreen:Panel", "method": "Show", "args": [0.5, "@/Canvas/Title"]}
//
// `target` names a component ("@/Path:Type", from the file's own node list);
// `method` one of that type's registered methods (v.Method in its Fields);
// `args` its arguments, literals or references, converted like field values
// (left out when there are none). A bad target, an unknown method, or arguments
// of the wrong count or kind make the file fail to load. `null` is an empty call.
//
// Declare a list of them as a field like any other:
//   std::vector<StoredCall> onClick;
//   v("onClick", &Button::onClick);
// and run it with InvokeAll(onClick). Copies (Instantiate) point targets and
// reference arguments inside the copied tree at the copy.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/object.h"

namespace shimmer {

class StoredCall {
public:
    // The component called; reads as empty once it is destroyed.
    Ref<Component> target;
    // The method, from the target type's table; null for an empty call.
    const MethodInfo* method = nullptr;
    // Its arguments (shared between copies until a copy remaps its references).
    std::shared_ptr<const BoundArgs> args;

    // Calls the method on the target. A call without a live target does nothing and
    // returns false, quietly: a destroyed target is a normal end for a stored call. An
    // exception from the method is logged as one line naming the target and the method.
    bool Invoke() const;
    // True for a call that names no method (written as null).
    bool empty() const { return method == nullptr; }
    // The method's name; empty for an empty call.
    std::string_view methodName() const;
    // The number of stored arguments (0 for a method that takes none).
    size_t argumentCount() const { return args ? args->Count() : 0; }
    // The text form of stored argument `i` (value_text.h); false when it cannot be
    // read: no such argument, or a reference whose object is gone.
    bool ArgumentText(size_t i, std::string& out) const;
};

// Calls each stored call in order (a click list, an event list), skipping those
// whose target is gone. The list may change, or be destroyed, during the calls:
// they run from a snapshot taken first.
void InvokeAll(const std::vector<StoredCall>& calls);

}  // namespace shimmer
