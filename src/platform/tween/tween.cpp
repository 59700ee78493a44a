// Sections: node properties; making tweens; handles.
#include "platform/tween/tween.h"

#include "platform/core/engine.h"
#include "platform/core/scene_node.h"
#include "platform/tween/tween_system.h"

namespace shimmer {

namespace {

// ---- node properties ----

SceneNode& AsNode(Object& o) { return static_cast<SceneNode&>(o); }

// Lambdas without captures convert to the plain function pointers TweenProperty holds. AsNode
// casts without a check, so these properties may be used only on a SceneNode; the shortcuts below
// ensure that by taking a SceneNode&. Tweens are given the property's address, which is why these
// are constants at namespace scope.
constexpr TweenProperty<Vector3> kPosition{
    [](Object& o) { return AsNode(o).position(); },
    [](Object& o, const Vector3& v) { AsNode(o).SetPosition(v); },
};
constexpr TweenProperty<Vector3> kLocalPosition{
    [](Object& o) { return AsNode(o).localPosition(); },
    [](Object& o, const Vector3& v) { AsNode(o).SetLocalPosition(v); },
};
constexpr TweenProperty<Quaternion> kRotation{
    [](Object& o) { return AsNode(o).rotation(); },
    [](Object& o, const Quaternion& q) { AsNode(o).SetRotation(q); },
};
constexpr TweenProperty<Quaternion> kLocalRotation{
    [](Object& o) { return AsNode(o).localRotation(); },
    [](Object& o, const Quaternion& q) { AsNode(o).SetLocalRotation(q); },
};
constexpr TweenProperty<Vector3> kLocalScale{
    [](Object& o) { return AsNode(o).localScale(); },
    [](Object& o, const Vector3& v) { AsNode(o).SetLocalScale(v); },
};

// Looked up anew for each call, so new tweens go to whichever engine is current. Null means no
// engine or no tween system, and the makers below then return an empty handle whose calls do
// nothing.
TweenSystem* System() {
    Engine* engine = Engine::CurrentOrNull();
    return engine ? engine->GetSystem<TweenSystem>() : nullptr;
}

// Carries a rotation in the same four-float form as the other values, with w last. Whatever reads
// it back has to keep this order.
Vector4 Pack(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }

}  // namespace

// ---- making tweens ----

TweenHandle Tween::MoveTo(SceneNode& node, const Vector3& to, float seconds) {
    return To(node, kPosition, to, seconds);
}

TweenHandle Tween::LocalMoveTo(SceneNode& node, const Vector3& to, float seconds) {
    return To(node, kLocalPosition, to, seconds);
}

TweenHandle Tween::RotateTo(SceneNode& node, const Vector3& eulerDegrees, float seconds) {
    // Whole turns are lost in the conversion to a quaternion: from 0, a target of 350 degrees
    // about one axis turns 10 degrees backwards, and 360 does not turn at all.
    return To(node, kRotation, EulerToQuaternion(eulerDegrees), seconds);
}

TweenHandle Tween::RotateTo(SceneNode& node, const Quaternion& to, float seconds) {
    return To(node, kRotation, to, seconds);
}

TweenHandle Tween::LocalRotateTo(SceneNode& node, const Vector3& eulerDegrees, float seconds) {
    return To(node, kLocalRotation, EulerToQuaternion(eulerDegrees), seconds);
}

TweenHandle Tween::LocalRotateTo(SceneNode& node, const Quaternion& to, float seconds) {
    return To(node, kLocalRotation, to, seconds);
}

TweenHandle Tween::ScaleTo(SceneNode& node, const Vector3& to, float seconds) {
    return To(node, kLocalScale, to, seconds);
}

TweenHandle Tween::Float(Object* owner, float from, float to, float seconds, std::function<void(float)> onUpdate) {
    TweenSystem* sys = System();
    if (!sys) return {};
    // There is no property to read or write, so the property pointer is null, the start value is
    // supplied by SetFrom and each value goes to the callback. Only the first component of the
    // vector is used.
    const auto m = sys->MakeTween(TweenSystem::ValueKind::Float, owner, nullptr, Vector4(to, 0, 0, 0), seconds);
    sys->SetFrom(m.index, Vector4(from, 0, 0, 0));
    sys->SetFloatCallback(m.index, std::move(onUpdate));
    return {sys, m.index, m.generation};
}

TweenHandle Tween::Int(Object* owner, int from, int to, float seconds, std::function<void(int)> onUpdate) {
    TweenSystem* sys = System();
    if (!sys) return {};
    const auto m = sys->MakeTween(TweenSystem::ValueKind::Int, owner, nullptr, Vector4(0.0f), seconds);
    // The ends are passed as integers, not in the float vector given to MakeTween, which could not
    // hold them all: 16777217 would become 16777216.
    sys->SetInts(m.index, from, to);
    sys->SetIntCallback(m.index, std::move(onUpdate));
    return {sys, m.index, m.generation};
}

TweenHandle Tween::To(Object& target, const TweenProperty<float>& property, float to, float seconds) {
    TweenSystem* sys = System();
    if (!sys) return {};
    // No start value is set here, unlike in Float, because the property's getter can supply it
    // when the tween starts.
    const auto m = sys->MakeTween(TweenSystem::ValueKind::Float, &target, &property, Vector4(to, 0, 0, 0), seconds);
    return {sys, m.index, m.generation};
}

TweenHandle Tween::To(Object& target, const TweenProperty<Vector2>& property, const Vector2& to, float seconds) {
    TweenSystem* sys = System();
    if (!sys) return {};
    const auto m = sys->MakeTween(TweenSystem::ValueKind::Vector2, &target, &property, Vector4(to, 0, 0), seconds);
    return {sys, m.index, m.generation};
}

TweenHandle Tween::To(Object& target, const TweenProperty<Vector3>& property, const Vector3& to, float seconds) {
    TweenSystem* sys = System();
    if (!sys) return {};
    const auto m = sys->MakeTween(TweenSystem::ValueKind::Vector3, &target, &property, Vector4(to, 0), seconds);
    return {sys, m.index, m.generation};
}

TweenHandle Tween::To(Object& target, const TweenProperty<Quaternion>& property, const Quaternion& to,
                      float seconds) {
    TweenSystem* sys = System();
    if (!sys) return {};
    // Normalizing keeps a scaled quaternion from distorting the interpolation: (0, 0, 0, 2)
    // becomes (0, 0, 0, 1), the same rotation at unit length.
    const auto m = sys->MakeTween(TweenSystem::ValueKind::Rotation, &target, &property,
                                  Pack(glm::normalize(to)), seconds);
    return {sys, m.index, m.generation};
}

TweenSequence Tween::NewSequence() {
    TweenSystem* sys = System();
    if (!sys) return {};
    const auto m = sys->MakeSequence();
    // The index and generation together name the record. Records are pooled, so the generation
    // tells this sequence from a later user of the same index.
    return {sys, m.index, m.generation};
}

int Tween::StopAll(const Object& target) {
    TweenSystem* sys = System();
    return sys ? sys->StopAll(target) : 0;
}

int Tween::PlayingCount() {
    TweenSystem* sys = System();
    return sys ? sys->PlayingCount() : 0;
}

// ---- handles ----

using Setting = TweenSystem::Setting;

TweenHandle& TweenHandle::Easing(Ease ease) {
    // Settings of every kind travel through one Set call as a double, so the curve goes as its
    // enumerator's number: OutQuad is 5.0. Small whole numbers are exact in a double, so nothing
    // is lost.
    if (system_) system_->Set(index_, generation_, Setting::Ease, static_cast<double>(ease));
    return *this;
}

TweenHandle& TweenHandle::Delay(float seconds) {
    if (system_) system_->Set(index_, generation_, Setting::Delay, seconds);
    return *this;
}

TweenHandle& TweenHandle::Snapping(bool on) {
    if (system_) system_->Set(index_, generation_, Setting::Snapping, on ? 1.0 : 0.0);
    return *this;
}

TweenHandle& TweenHandle::RealTime(bool on) {
    if (system_) system_->Set(index_, generation_, Setting::RealTime, on ? 1.0 : 0.0);
    return *this;
}

TweenHandle& TweenHandle::Loops(int count) {
    // kEndless passes through as -1; the count is not checked or clamped here.
    if (system_) system_->Set(index_, generation_, Setting::Loops, count);
    return *this;
}

TweenHandle& TweenHandle::OnFinished(std::function<void()> callback) {
    if (system_) system_->SetOnFinished(index_, generation_, std::move(callback));
    return *this;
}

void TweenHandle::Kill() {
    // Both numbers go along so that an old handle cannot stop a newer tween that has taken over
    // the same index.
    if (system_) system_->Kill(index_, generation_);
}

bool TweenHandle::IsPlaying() const { return system_ && system_->IsPlaying(index_, generation_); }

// A handle of another engine, or an empty one, names no tween of this one.
uint32_t TweenSequence::Index(const TweenHandle& tween) const {
    // UINT32_MAX is also the index of an empty handle. Without this test, index 3 of another
    // engine could pass for index 3 of this one, since generations may coincide too.
    return tween.system_ == system_ ? tween.index_ : UINT32_MAX;
}

TweenSequence& TweenSequence::Append(TweenHandle tween) {
    // The last two arguments choose the place: a time of -1 means no explicit time, and the flag
    // tells Join from Append. The tween's own generation goes along so a stale handle can be
    // recognized.
    if (system_) system_->Place(index_, generation_, Index(tween), tween.generation_, -1, false);
    return *this;
}

TweenSequence& TweenSequence::Join(TweenHandle tween) {
    if (system_) system_->Place(index_, generation_, Index(tween), tween.generation_, -1, true);
    return *this;
}

TweenSequence& TweenSequence::Insert(float at, TweenHandle tween) {
    // Negative times and NaN become 0, so a caller's value can never be taken for the -1 that
    // Append and Join pass: -0.5 places the tween at the very start.
    if (system_) system_->Place(index_, generation_, Index(tween), tween.generation_, at > 0 ? at : 0.0, false);
    return *this;
}

TweenSequence& TweenSequence::AppendInterval(float seconds) {
    if (system_) system_->AddInterval(index_, generation_, seconds);
    return *this;
}

TweenSequence& TweenSequence::Delay(float seconds) {
    // Sequences are addressed by index and generation just like tweens, so both share Set,
    // SetOnFinished, Kill and IsPlaying in the system.
    if (system_) system_->Set(index_, generation_, Setting::Delay, seconds);
    return *this;
}

TweenSequence& TweenSequence::RealTime(bool on) {
    if (system_) system_->Set(index_, generation_, Setting::RealTime, on ? 1.0 : 0.0);
    return *this;
}

TweenSequence& TweenSequence::Loops(int count) {
    if (system_) system_->Set(index_, generation_, Setting::Loops, count);
    return *this;
}

TweenSequence& TweenSequence::OnFinished(std::function<void()> callback) {
    if (system_) system_->SetOnFinished(index_, generation_, std::move(callback));
    return *this;
}

float TweenSequence::Duration() const {
    // An empty sequence handle reports a length of 0.
    return system_ ? static_cast<float>(system_->SequenceDuration(index_, generation_)) : 0.0f;
}

void TweenSequence::Kill() {
    if (system_) system_->Kill(index_, generation_);
}

// The null test comes first, so a default-made sequence reads as not playing.
bool TweenSequence::IsPlaying() const { return system_ && system_->IsPlaying(index_, generation_); }

}  // namespace shimmer
