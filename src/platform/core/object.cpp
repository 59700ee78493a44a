#include "platform/core/object.h"

namespace shimmer {

namespace detail {
HandleTable& Handles() {
    static HandleTable table;
    return table;
}
}  // namespace detail

Object::Object() {
    auto& t = detail::Handles();
    if (!t.freeSlots.empty()) {
        slot_ = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        slot_ = static_cast<uint32_t>(t.generations.size());
        // Generation 0 is never live, so a default Ref (slot 0, generation 0) cannot match.
        t.generations.push_back(0);
    }
    generation_ = ++t.generations[slot_];
}

Object::~Object() { InvalidateHandle(); }

void Object::InvalidateHandle() {
    auto& t = detail::Handles();
    if (t.generations[slot_] != generation_) return;
    ++t.generations[slot_];
    t.freeSlots.push_back(slot_);
}

}  // namespace shimmer
