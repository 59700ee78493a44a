// Lists that the editing tools let a designer reorder by hand. Nothing in the
// running game reads them; scenes may hold them as data.
#pragma once

#include <vector>

#include "platform/core/fields.h"
#include "platform/core/stored_call.h"

namespace shimmer {

// The common base the editing tools recognise; it holds nothing itself.
struct SimpleReorderableList {
    template <class V>
    static void Fields(V&) {}
};

// A reorderable list of T. The list starts empty: nothing fills it at construction.
template <class T>
struct ReorderableList : SimpleReorderableList {
    std::vector<T> List;

    template <class V>
    static void Fields(V& v) {
        v("List", &ReorderableList::List, Limit{0, 4096});
    }
};

// A reorderable list of stored method calls.
struct ReorderableEventList : ReorderableList<StoredCall> {};

}  // namespace shimmer
