// Tweens: a property of a target moves from where it is to a value over a
// time along an easing curve; sequences place tweens on one timeline.
//
//   Tween::LocalMoveTo(node, {0, 2, 0}, 0.5f).Easing(Ease::OutBack).Delay(0.1f);
//   TweenSequence s = Tween::NewSequence();
//   s.Append(Tween::ScaleTo(node, Vector3(1.2f), 0.2f)).Append(Tween::ScaleTo(node, Vector3(1), 0.2f));
//   s.Loops(kEndless);
//   Tween::StopAll(node);  // ends both, without their finish callbacks
//
// A tween plays from the moment it is made: it is stepped once a frame, after
// Update, on scaled game time (so it stands still at time scale 0) unless it is
// marked real-time. It reads its start value when its delay is over (inside a
// sequence: when the sequence reaches it). A tween whose target is destroyed
// dies quietly, and so does a sequence holding it; every tween ends when the
// scene is unloaded. Tween records are pooled: a warm game makes no heap
// allocation per frame for them.
//
// A new kind of target is one TweenProperty (a getter and a setter on the
// target object) and a shortcut that calls Tween::To with it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/tween/ease.h"

namespace shimmer {

class SceneNode;
class TweenSystem;
class UiImage;
class UiLabel;
class UiGroup;
class UiRect;
class MeshRenderer;

// How a tween reads and writes one property of one kind of target. The target
// handed to the functions is the object the tween was made with, alive. A
// property must outlive its tweens: make it a constant at namespace scope.
template <class T>
struct TweenProperty {
    T (*get)(Object& target);
    void (*set)(Object& target, const T& value);
};

// Loop count of a tween or sequence that repeats until it is stopped.
inline constexpr int kEndless = -1;

// A tween that is playing, or was. Settings made right after the tween was
// made apply from its first step. A handle outlives its tween harmlessly:
// once the tween has finished or been stopped every call does nothing.
class TweenHandle {
public:
    TweenHandle() = default;

    // The easing curve (kDefaultEase unless set).
    TweenHandle& Easing(Ease ease);
    // Seconds to wait before starting.
    TweenHandle& Delay(float seconds);
    // Rounds every component of the value to a whole number (whole pixels).
    TweenHandle& Snapping(bool on = true);
    // Runs on real time, whatever the time scale.
    TweenHandle& RealTime(bool on = true);
    // Plays `count` times (kEndless: until stopped), each time from the start value.
    TweenHandle& Loops(int count);
    // Called once when the last loop ends; not when the tween is stopped or dies.
    TweenHandle& OnFinished(std::function<void()> callback);

    // Stops the tween where it is (inside a sequence: stops the sequence).
    void Kill();
    // True until the tween finishes, is stopped or dies.
    bool IsPlaying() const;
    explicit operator bool() const { return IsPlaying(); }

private:
    friend class Tween;
    friend class TweenSequence;
    TweenHandle(TweenSystem* system, uint32_t index, uint32_t generation)
        : system_(system), index_(index), generation_(generation) {}

    TweenSystem* system_ = nullptr;
    uint32_t index_ = UINT32_MAX;
    uint32_t generation_ = 0;
};

// Tweens on one timeline. A tween placed in a sequence belongs to it: the
// sequence steps it, and stopping either stops both.
class TweenSequence {
public:
    TweenSequence() = default;

    // Places a tween at the end of the timeline.
    TweenSequence& Append(TweenHandle tween);
    // Places a tween at the start of the last one placed (with it).
    TweenSequence& Join(TweenHandle tween);
    // Places a tween `at` seconds into the timeline; the order of the rest stays.
    TweenSequence& Insert(float at, TweenHandle tween);
    // Adds `seconds` of nothing at the end of the timeline.
    TweenSequence& AppendInterval(float seconds);

    // Seconds to wait before the timeline starts.
    TweenSequence& Delay(float seconds);
    // Runs on real time, whatever the time scale.
    TweenSequence& RealTime(bool on = true);
    // Plays the timeline `count` times (kEndless: until stopped), each time from
    // its first tween, every tween starting again from its first start value.
    TweenSequence& Loops(int count);
    // Called once when the last loop ends; not when the sequence is stopped or dies.
    TweenSequence& OnFinished(std::function<void()> callback);

    // Length of one loop of the timeline in seconds, delays of its tweens included.
    float Duration() const;
    void Kill();
    bool IsPlaying() const;
    explicit operator bool() const { return IsPlaying(); }

private:
    friend class Tween;
    TweenSequence(TweenSystem* system, uint32_t index, uint32_t generation)
        : system_(system), index_(index), generation_(generation) {}
    uint32_t Index(const TweenHandle& tween) const;

    TweenSystem* system_ = nullptr;
    uint32_t index_ = UINT32_MAX;
    uint32_t generation_ = 0;
};

// Making and stopping tweens in the current engine.
class Tween {
public:
    // World position of a node.
    static TweenHandle MoveTo(SceneNode& node, const Vector3& to, float seconds);
    // Position of a node relative to its parent.
    static TweenHandle LocalMoveTo(SceneNode& node, const Vector3& to, float seconds);
    // World rotation of a node to Euler angles in degrees, the shortest way.
    static TweenHandle RotateTo(SceneNode& node, const Vector3& eulerDegrees, float seconds);
    static TweenHandle RotateTo(SceneNode& node, const Quaternion& to, float seconds);
    // Rotation of a node relative to its parent, the shortest way.
    static TweenHandle LocalRotateTo(SceneNode& node, const Vector3& eulerDegrees, float seconds);
    static TweenHandle LocalRotateTo(SceneNode& node, const Quaternion& to, float seconds);
    // Local scale of a node.
    static TweenHandle ScaleTo(SceneNode& node, const Vector3& to, float seconds);

    // The alpha of a renderer's own material colour (widget_tween.cpp; the
    // renderer gets its own copy of the material, so the others keep theirs).
    static TweenHandle FadeTo(MeshRenderer& renderer, float alpha, float seconds);
    // The interface (widget_tween.cpp): an image's fill amount; the alpha of an
    // image's colour, a label's colour or a group; a rectangle's anchored position.
    static TweenHandle FillTo(UiImage& image, float to, float seconds);
    static TweenHandle FadeTo(UiImage& image, float alpha, float seconds);
    static TweenHandle FadeTo(UiLabel& label, float alpha, float seconds);
    static TweenHandle FadeTo(UiGroup& group, float alpha, float seconds);
    static TweenHandle AnchorMoveTo(UiRect& rect, const Vector2& to, float seconds);
    // Its x alone (y is left to whatever else moves it).
    static TweenHandle AnchorMoveXTo(UiRect& rect, float x, float seconds);

    // A float from `from` to `to`, handed to `onUpdate` at every step. With an
    // owner, the tween dies with it and Tween::StopAll(owner) stops it; the
    // callback may then touch the owner safely.
    static TweenHandle Float(Object* owner, float from, float to, float seconds,
                             std::function<void(float)> onUpdate);
    // An integer from `from` to `to` (the eased value rounded to the nearest
    // whole number), handed to `onUpdate` at every step.
    static TweenHandle Int(Object* owner, int from, int to, float seconds, std::function<void(int)> onUpdate);

    // A property of any kind of target, from its value at the start to `to`.
    static TweenHandle To(Object& target, const TweenProperty<float>& property, float to, float seconds);
    static TweenHandle To(Object& target, const TweenProperty<Vector2>& property, const Vector2& to,
                          float seconds);
    static TweenHandle To(Object& target, const TweenProperty<Vector3>& property, const Vector3& to,
                          float seconds);
    // Rotations take the shortest way.
    static TweenHandle To(Object& target, const TweenProperty<Quaternion>& property, const Quaternion& to,
                          float seconds);

    // An empty sequence, playing: place tweens in it in the same frame.
    static TweenSequence NewSequence();

    // Stops every tween made on `target` (as its node, component or owner) and
    // every sequence holding one, where they are, without their finish
    // callbacks. Returns how many tweens and sequences were stopped.
    static int StopAll(const Object& target);
    // Tweens and sequences playing now, counted once each (a sequence's own tweens not).
    static int PlayingCount();
};

}  // namespace shimmer
