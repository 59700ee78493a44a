// The class-wide Instance of a scene-wide singleton (GameController::Instance):
// a weak reference that the running engine keeps, so it reads as empty once its
// component is destroyed and a new engine starts with none.
#pragma once

#include "platform/core/engine_local.h"
#include "platform/core/object.h"

namespace shimmer {

template <class T>
class InstanceRef {
public:
    constexpr InstanceRef() = default;

    // The published component, or nullptr when there is none or it was destroyed.
    T* Get() const { return ref_->Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    InstanceRef& operator=(T* object) {
        *ref_ = object;
        return *this;
    }

    // Publishes `object` when the reference is empty or its component destroyed
    // (the first one created wins); true when it did.
    bool Publish(T* object) {
        if (Get()) return false;
        *ref_ = object;
        return true;
    }

private:
    EngineLocal<Ref<T>> ref_;
};

}  // namespace shimmer
