// Sections: the pool; making and setting; stepping; stopping.
#include "platform/tween/tween_system.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/game_call.h"
#include "platform/services/log.h"

namespace shimmer {

namespace {
// Both ends exact: mix(a, b, 0) is a and mix(a, b, 1) is b.
inline float Mix(float a, float b, float e) { return a * (1.0f - e) + b * e; }

Vector4 ToVector(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
Quaternion ToQuaternion(const Vector4& v) { return Quaternion(v.w, v.x, v.y, v.z); }

template <class T>
const TweenProperty<T>& Prop(const void* p) {
    return *static_cast<const TweenProperty<T>*>(p);
}

// A duration, delay or time from outside: negative and NaN mean none.
float NonNegative(float seconds) { return seconds > 0 ? seconds : 0.0f; }
}  // namespace

TweenSystem::TweenSystem(Engine* engine) : engine_(engine) {}

TweenSystem::~TweenSystem() = default;

// ---- the pool ----

TweenSystem::Made TweenSystem::Allocate() {
    if (free_.empty()) {
        const auto base = static_cast<uint32_t>(chunks_.size() * kChunkSize);
        chunks_.push_back(std::make_unique<Chunk>());
        free_.reserve(RecordCount());
        active_.reserve(RecordCount());
        // Lowest index last, so records are handed out in order.
        for (uint32_t i = kChunkSize; i-- > 0;) free_.push_back(base + i);
    }
    const uint32_t index = free_.back();
    free_.pop_back();
    Record& r = Rec(index);
    r.state = State::Waiting;
    r.bornGame = Now(false);
    r.bornReal = Now(true);
    return {index, r.generation};
}

void TweenSystem::Free(uint32_t index) {
    Record& r = Rec(index);
    for (uint32_t c = r.firstChild; c != kNone;) {
        const uint32_t next = Rec(c).nextSibling;
        Free(c);
        c = next;
    }
    const uint32_t generation = r.generation + 1;
    r = Record{};
    r.generation = generation;
    free_.push_back(index);
}

TweenSystem::Record* TweenSystem::Live(uint32_t index, uint32_t generation) {
    if (index >= RecordCount()) return nullptr;
    Record& r = Rec(index);
    if (r.generation != generation || r.state == State::Free) return nullptr;
    return &r;
}

const TweenSystem::Record* TweenSystem::Live(uint32_t index, uint32_t generation) const {
    return const_cast<TweenSystem*>(this)->Live(index, generation);
}

double TweenSystem::Now(bool realTime) const {
    if (engine_) return realTime ? engine_->realTime() : engine_->gameTime();
    return realTime ? realNow_ : gameNow_;
}

// ---- making and setting ----

TweenSystem::Made TweenSystem::MakeTween(ValueKind kind, Object* target, const void* property, const Vector4& to,
                                         float seconds) {
    const Made m = Allocate();
    Record& r = Rec(m.index);
    r.kind = kind;
    r.hasTarget = target != nullptr;
    r.target = target;
    r.property = property;
    r.to = to;
    r.duration = NonNegative(seconds);
    r.inverseDuration = r.duration > 0 ? 1.0 / r.duration : 0.0;
    active_.push_back(m.index);
    return m;
}

TweenSystem::Made TweenSystem::MakeSequence() {
    const Made m = Allocate();
    Record& r = Rec(m.index);
    r.kind = ValueKind::Sequence;
    r.captured = true;
    active_.push_back(m.index);
    return m;
}

void TweenSystem::SetFrom(uint32_t index, const Vector4& from) {
    Record& r = Rec(index);
    r.from = from;
    r.captured = true;
}

void TweenSystem::SetInts(uint32_t index, int from, int to) {
    Record& r = Rec(index);
    r.fromInt = from;
    r.toInt = to;
    r.captured = true;
}

void TweenSystem::SetFloatCallback(uint32_t index, std::function<void(float)> f) { Rec(index).onFloat = std::move(f); }

void TweenSystem::SetIntCallback(uint32_t index, std::function<void(int)> f) { Rec(index).onInt = std::move(f); }

void TweenSystem::Set(uint32_t index, uint32_t generation, Setting setting, double value) {
    Record* r = Live(index, generation);
    if (!r || r->state == State::Done || r->state == State::Killed) return;
    switch (setting) {
        case Setting::Ease: r->ease = static_cast<Ease>(static_cast<uint8_t>(value)); break;
        case Setting::Delay: r->delay = NonNegative(static_cast<float>(value)); break;
        case Setting::Snapping: r->snap = value != 0; break;
        case Setting::RealTime: r->realTime = value != 0; break;
        case Setting::Loops: {
            const int count = static_cast<int>(value);
            r->loops = count < 0 ? kEndless : std::max(count, 1);
            if (r->loops < 0 && r->parent != kNone) {
                Log::Warning("Tween: an endless tween inside a sequence would never let it go on; it plays once");
                r->loops = 1;
            }
            break;
        }
    }
}

void TweenSystem::SetOnFinished(uint32_t index, uint32_t generation, std::function<void()> f) {
    Record* r = Live(index, generation);
    if (!r || r->state == State::Done || r->state == State::Killed) return;
    r->onFinished = std::move(f);
}

bool TweenSystem::IsPlaying(uint32_t index, uint32_t generation) const {
    const Record* r = Live(index, generation);
    if (!r) return false;
    // A placed tween plays while its sequence does, between its own loops too.
    const Record& root = r->parent != kNone ? Rec(RootOf(index)) : *r;
    return root.state == State::Waiting || root.state == State::Running;
}

void TweenSystem::Place(uint32_t seq, uint32_t seqGeneration, uint32_t index, uint32_t generation, double at,
                        bool join) {
    Record* s = Live(seq, seqGeneration);
    Record* r = Live(index, generation);
    if (!s || s->kind != ValueKind::Sequence || s->state == State::Done || s->state == State::Killed) {
        Log::Warning("Tween: a tween was placed into a sequence that has ended; it plays on its own");
        return;
    }
    if (!r || r->state == State::Done || r->state == State::Killed) {
        Log::Warning("Tween: a tween that has ended was placed into a sequence; nothing is placed");
        return;
    }
    if (r->kind == ValueKind::Sequence || r->parent != kNone) {
        Log::Warning("Tween: only a tween playing on its own can be placed into a sequence; nothing is placed");
        return;
    }
    if (r->loops < 0) {
        Log::Warning("Tween: an endless tween inside a sequence would never let it go on; it plays once");
        r->loops = 1;
    }
    double start;
    if (join) start = s->lastStart;
    else if (at < 0) start = TimelineLength(*s);
    else start = at;
    // The tween starts over inside the timeline: its start value is read when
    // the sequence reaches it.
    r->parent = seq;
    r->state = State::Waiting;
    r->loopStart = 0;
    ++ended_;  // it leaves the top level
    if (r->property) r->captured = false;
    // Keep the timeline in order of start; among equal starts, in order placed.
    r->start = start;
    uint32_t* link = &s->firstChild;
    while (*link != kNone && Rec(*link).start <= start) link = &Rec(*link).nextSibling;
    r->nextSibling = *link;
    *link = index;
    s->lastStart = start;
}

void TweenSystem::AddInterval(uint32_t seq, uint32_t seqGeneration, double seconds) {
    Record* s = Live(seq, seqGeneration);
    if (!s || s->kind != ValueKind::Sequence) return;
    s->intervalEnd = TimelineLength(*s) + (seconds > 0 ? seconds : 0.0);
}

double TweenSystem::SequenceDuration(uint32_t seq, uint32_t seqGeneration) const {
    const Record* s = Live(seq, seqGeneration);
    return s && s->kind == ValueKind::Sequence ? TimelineLength(*s) : 0.0;
}

double TweenSystem::Span(const Record& r) const {
    const double one = r.kind == ValueKind::Sequence ? TimelineLength(r) : r.duration;
    return r.delay + one * (r.loops < 0 ? 1 : r.loops);
}

double TweenSystem::TimelineLength(const Record& s) const {
    double end = s.intervalEnd;
    for (uint32_t c = s.firstChild; c != kNone; c = Rec(c).nextSibling) {
        const Record& child = Rec(c);
        end = std::max(end, child.start + Span(child));
    }
    return end;
}

// ---- stepping ----

void TweenSystem::AfterUpdate() {
    if (engine_) Advance(engine_->gameTime(), engine_->realTime());
}

void TweenSystem::Advance(double gameTime, double realTime) {
    gameNow_ = gameTime;
    realNow_ = realTime;
    // Tweens made during the step (by callbacks) wait for the next one.
    const size_t count = active_.size();
    for (size_t i = 0; i < count; ++i) {
        Record& r = Rec(active_[i]);
        if (r.parent != kNone || (r.state != State::Waiting && r.state != State::Running)) continue;
        const double t = r.realTime ? realTime - r.bornReal : gameTime - r.bornGame;
        if (AdvanceRecord(r, t) == Outcome::Dead) MarkKilled(r);
    }
    // Back to the pool with what has ended, when anything has.
    if (ended_ == 0) return;
    ended_ = 0;
    size_t out = 0;
    for (size_t i = 0; i < active_.size(); ++i) {
        const uint32_t index = active_[i];
        Record& r = Rec(index);
        // Placed tweens now belong to their sequence; Free ones went back with theirs.
        if (r.parent != kNone || r.state == State::Free) continue;
        if (r.state == State::Done || r.state == State::Killed) {
            Free(index);
            continue;
        }
        active_[out++] = index;
    }
    active_.resize(out);
}

TweenSystem::Outcome TweenSystem::AdvanceRecord(Record& r, double t) {
    return r.kind == ValueKind::Sequence ? AdvanceSequence(r, t) : AdvanceTween(r, t);
}

TweenSystem::Outcome TweenSystem::AdvanceTween(Record& r, double t) {
    if (r.state == State::Done) return Outcome::Finished;
    if (r.state == State::Killed) return Outcome::Dead;
    if (t < r.delay) return Outcome::Running;
    Object* target = nullptr;
    if (r.hasTarget) {
        target = r.target.Get();
        if (!target) return Outcome::Dead;  // quietly: no callbacks
    }
    if (!r.captured) {
        // A property's getter and setter are game code too: one that throws stops its tween.
        if (!GuardedCall("tween", target, "property getter", [&] { Capture(r, *target); })) {
            r.state = State::Killed;
            return Outcome::Dead;
        }
        r.captured = true;
    }
    const double active = t - r.delay;
    const double duration = r.duration;
    bool finished = false;
    double progress;
    if (duration <= 0) {
        finished = r.loops >= 0;
        progress = 1;
    } else if (r.loops >= 0 && active >= duration * r.loops) {
        finished = true;
        progress = 1;
    } else {
        // The loop in play is kept, so the common step needs no division.
        double local = active - r.loopStart;
        if (local < 0 || local >= duration) {
            r.loopStart = std::floor(active / duration) * duration;
            local = active - r.loopStart;
        }
        progress = std::clamp(local * r.inverseDuration, 0.0, 1.0);
    }
    r.state = State::Running;
    // Update callbacks are guarded inside; what reaches here is a property's setter.
    if (!GuardedCall("tween", target, "property setter", [&] { Apply(r, target, static_cast<float>(progress)); }))
        r.state = State::Killed;
    // The update callback may have stopped this tween, or its sequence.
    if (r.state == State::Killed) return Outcome::Dead;
    if (!finished) return Outcome::Running;
    Finish(r);
    return r.state == State::Killed ? Outcome::Dead : Outcome::Finished;
}

TweenSystem::Outcome TweenSystem::AdvanceSequence(Record& s, double t) {
    if (s.state == State::Done) return Outcome::Finished;
    if (s.state == State::Killed) return Outcome::Dead;
    if (t < s.delay) return Outcome::Running;
    s.state = State::Running;
    const double active = t - s.delay;
    const double length = TimelineLength(s);
    auto restart = [&s, this] {
        for (uint32_t c = s.firstChild; c != kNone; c = Rec(c).nextSibling) {
            Record& child = Rec(c);
            if (child.state != State::Killed) child.state = State::Waiting;
            child.loopStart = 0;
        }
    };
    bool finished;
    double local;
    int32_t loop;
    if (length <= 0) {
        // Nothing takes time: an endless one plays its tweens once a step.
        finished = s.loops >= 0;
        local = 0;
        loop = s.loopIndex;
        if (!finished) restart();
    } else if (s.loops >= 0 && active >= length * s.loops) {
        finished = true;
        local = length;
        loop = s.loops - 1;
    } else {
        finished = false;
        const double whole = std::floor(active / length);
        loop = whole > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                           : static_cast<int32_t>(whole);
        local = std::clamp(active - whole * length, 0.0, length);
    }
    if (loop != s.loopIndex) {
        // Play out what is left of the loop that ended, then start again from the first tween.
        if (AdvanceChildren(s, length) == Outcome::Dead) return Outcome::Dead;
        restart();
        s.loopIndex = loop;
    }
    if (AdvanceChildren(s, local) == Outcome::Dead) return Outcome::Dead;
    if (!finished) return Outcome::Running;
    Finish(s);
    return s.state == State::Killed ? Outcome::Dead : Outcome::Finished;
}

TweenSystem::Outcome TweenSystem::AdvanceChildren(Record& s, double local) {
    // The next link is read after the step: a callback may place more tweens into
    // this sequence (records stay where they are until the sweep at the end of the step).
    for (uint32_t i = s.firstChild; i != kNone;) {
        Record& c = Rec(i);
        if (local < c.start) break;
        if (AdvanceTween(c, local - c.start) == Outcome::Dead) return Outcome::Dead;
        if (s.state == State::Killed) return Outcome::Dead;
        i = c.nextSibling;
    }
    return Outcome::Running;
}

void TweenSystem::Capture(Record& r, Object& target) {
    switch (r.kind) {
        case ValueKind::Float: r.from.x = Prop<float>(r.property).get(target); break;
        case ValueKind::Vector2: r.from = Vector4(Prop<Vector2>(r.property).get(target), 0, 0); break;
        case ValueKind::Vector3: r.from = Vector4(Prop<Vector3>(r.property).get(target), 0); break;
        case ValueKind::Rotation: r.from = ToVector(Prop<Quaternion>(r.property).get(target)); break;
        case ValueKind::Int:
        case ValueKind::Sequence: break;
    }
}

template <class F>
void TweenSystem::Update(Record& r, Object* owner, F&& call) {
    // A callback that throws is reported once and its tween stopped, so the
    // error does not repeat every frame.
    if (!GuardedCall("tween", owner, "OnUpdate", std::forward<F>(call))) r.state = State::Killed;
}

void TweenSystem::Apply(Record& r, Object* target, float progress) {
    const float e = EaseValue(r.ease, progress);
    switch (r.kind) {
        case ValueKind::Float: {
            float v = Mix(r.from.x, r.to.x, e);
            if (r.snap) v = std::round(v);
            if (r.property) Prop<float>(r.property).set(*target, v);
            else if (r.onFloat) Update(r, target, [&r, v] { r.onFloat(v); });
            break;
        }
        case ValueKind::Int: {
            const double v = static_cast<double>(r.fromInt) * (1.0 - e) + static_cast<double>(r.toInt) * e;
            const int i = static_cast<int>(std::lround(v));
            if (r.onInt) Update(r, target, [&r, i] { r.onInt(i); });
            break;
        }
        case ValueKind::Vector2: {
            Vector2 v(Mix(r.from.x, r.to.x, e), Mix(r.from.y, r.to.y, e));
            if (r.snap) v = glm::round(v);
            Prop<Vector2>(r.property).set(*target, v);
            break;
        }
        case ValueKind::Vector3: {
            Vector3 v(Mix(r.from.x, r.to.x, e), Mix(r.from.y, r.to.y, e), Mix(r.from.z, r.to.z, e));
            if (r.snap) v = glm::round(v);
            Prop<Vector3>(r.property).set(*target, v);
            break;
        }
        case ValueKind::Rotation: {
            // slerp turns the shortest way (it flips the far end when the two are
            // more than half a turn apart) and carries on past the ends for back
            // and elastic curves; the ends themselves are exact.
            const Quaternion a = ToQuaternion(r.from), b = ToQuaternion(r.to);
            const Quaternion q = e == 0.0f ? a : e == 1.0f ? b : glm::normalize(glm::slerp(a, b, e));
            Prop<Quaternion>(r.property).set(*target, q);
            break;
        }
        case ValueKind::Sequence: break;
    }
}

void TweenSystem::Finish(Record& r) {
    r.state = State::Done;
    ++ended_;
    if (r.onFinished) {
        // Moved out first: the callback may make tweens, and this record must not
        // run it twice.
        std::function<void()> f = std::move(r.onFinished);
        r.onFinished = nullptr;
        GuardedCall("tween", r.hasTarget ? r.target.Get() : nullptr, "OnFinished", f);
        // A sequence's own tween finishes at every loop; hand the callback back.
        if (r.parent != kNone && r.state == State::Done) r.onFinished = std::move(f);
    }
}

// ---- stopping ----

void TweenSystem::MarkKilled(Record& r) {
    r.state = State::Killed;
    ++ended_;
    for (uint32_t c = r.firstChild; c != kNone; c = Rec(c).nextSibling) Rec(c).state = State::Killed;
}

uint32_t TweenSystem::RootOf(uint32_t index) const {
    while (Rec(index).parent != kNone) index = Rec(index).parent;
    return index;
}

void TweenSystem::Kill(uint32_t index, uint32_t generation) {
    if (!Live(index, generation)) return;
    Record& root = Rec(RootOf(index));
    if (root.state == State::Waiting || root.state == State::Running) MarkKilled(root);
}

bool TweenSystem::Targets(const Record& r, const Object& target) const {
    if (r.hasTarget && r.target.Get() == &target) return true;
    for (uint32_t c = r.firstChild; c != kNone; c = Rec(c).nextSibling)
        if (Targets(Rec(c), target)) return true;
    return false;
}

int TweenSystem::StopAll(const Object& target) {
    int stopped = 0;
    for (const uint32_t index : active_) {
        Record& r = Rec(index);
        if (r.parent != kNone || (r.state != State::Waiting && r.state != State::Running)) continue;
        if (!Targets(r, target)) continue;
        MarkKilled(r);
        ++stopped;
    }
    return stopped;
}

int TweenSystem::PlayingCount() const {
    int count = 0;
    for (const uint32_t index : active_) {
        const Record& r = Rec(index);
        if (r.parent == kNone && (r.state == State::Waiting || r.state == State::Running)) ++count;
    }
    return count;
}

void TweenSystem::SceneUnloading() {
    for (const uint32_t index : active_) {
        Record& r = Rec(index);
        if (r.parent == kNone && r.state != State::Free) Free(index);
    }
    active_.clear();
    ended_ = 0;
}

}  // namespace shimmer
