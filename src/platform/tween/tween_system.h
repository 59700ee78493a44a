// The engine system that owns and steps every tween. Game code makes tweens
// through Tween (tween.h); this header is for the platform, its tests and benches.
//
// Each tween or sequence is a pooled record, a small state machine:
//   Waiting (made, delay not over) -> Running -> Done (last loop ended)
//                     \---------------\-> Killed (stopped, or its target died)
// A record's time is the engine clock now less the clock when it was made, so
// nothing drifts and a frame of any length lands where it should. Done and
// Killed records go back to the pool at the end of the step that saw them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/tween/tween.h"

namespace shimmer {

class TweenSystem : public EngineSystem {
public:
    // With an engine, tweens read its clocks; without, the clocks of the last Advance.
    explicit TweenSystem(Engine* engine = nullptr);
    ~TweenSystem() override;

    // The engine's frame: steps every tween on the engine's clocks.
    void AfterUpdate() override;
    // Every tween ends with the scene (their targets and owners go with it).
    void SceneUnloading() override;

    // One step of every playing tween at these clock readings (seconds).
    void Advance(double gameTime, double realTime);

    // Tweens and sequences playing, counted once each.
    int PlayingCount() const;
    // Records made so far, free or in use: the pool's size, which stops growing once warm.
    size_t RecordCount() const { return chunks_.size() * kChunkSize; }

    // ---- used by Tween and the handles ----
    enum class ValueKind : uint8_t { Float, Int, Vector2, Vector3, Rotation, Sequence };
    struct Made {
        uint32_t index;
        uint32_t generation;
    };
    // A tween of a property of `target`, or of a value handed to a callback (property null).
    Made MakeTween(ValueKind kind, Object* target, const void* property, const Vector4& to, float seconds);
    Made MakeSequence();
    void SetFrom(uint32_t index, const Vector4& from);  // a value tween's fixed start
    void SetInts(uint32_t index, int from, int to);      // an integer tween's ends
    void SetFloatCallback(uint32_t index, std::function<void(float)> f);
    void SetIntCallback(uint32_t index, std::function<void(int)> f);

    enum class Setting : uint8_t { Ease, Delay, Snapping, RealTime, Loops };
    void Set(uint32_t index, uint32_t generation, Setting setting, double value);
    void SetOnFinished(uint32_t index, uint32_t generation, std::function<void()> f);
    void Kill(uint32_t index, uint32_t generation);
    bool IsPlaying(uint32_t index, uint32_t generation) const;
    // Places a tween into a sequence; `at` < 0 means the end, `join` the last start.
    void Place(uint32_t seq, uint32_t seqGeneration, uint32_t index, uint32_t generation, double at, bool join);
    void AddInterval(uint32_t seq, uint32_t seqGeneration, double seconds);
    double SequenceDuration(uint32_t seq, uint32_t seqGeneration) const;
    int StopAll(const Object& target);

private:
    enum class State : uint8_t { Free, Waiting, Running, Done, Killed };
    enum class Outcome : uint8_t { Running, Finished, Dead };
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr size_t kChunkSize = 256;

    // Hot fields first: a step reads only these for a plain tween.
    struct Record {
        uint32_t generation = 0;
        State state = State::Free;
        ValueKind kind = ValueKind::Float;
        Ease ease = kDefaultEase;
        bool snap = false;
        bool realTime = false;
        bool hasTarget = false;
        bool captured = false;  // the start value has been read
        int32_t loops = 1;      // < 0: endless
        uint32_t parent = kNone;
        Ref<Object> target;
        const void* property = nullptr;
        float duration = 0;
        float delay = 0;
        double inverseDuration = 0;
        double loopStart = 0;  // time into the tween (past its delay) at which this loop began
        double bornGame = 0, bornReal = 0;
        Vector4 from{0.0f}, to{0.0f};
        int32_t fromInt = 0, toInt = 0;
        // Cold: callbacks and the timeline of a sequence.
        std::function<void(float)> onFloat;
        std::function<void(int)> onInt;
        std::function<void()> onFinished;
        // A sequence's timeline is a list through its placed records, in order of
        // start, so placing a tween never allocates.
        uint32_t firstChild = kNone;
        uint32_t nextSibling = kNone;  // the next record placed in the same sequence
        double start = 0;              // a placed record's start, seconds into its sequence's timeline
        double intervalEnd = 0;
        double lastStart = 0;   // where the last tween was placed, for Join
        int32_t loopIndex = 0;  // the loop a sequence is playing
    };
    using Chunk = std::array<Record, kChunkSize>;

    Record& Rec(uint32_t i) { return (*chunks_[i / kChunkSize])[i % kChunkSize]; }
    const Record& Rec(uint32_t i) const { return (*chunks_[i / kChunkSize])[i % kChunkSize]; }
    Record* Live(uint32_t index, uint32_t generation);
    const Record* Live(uint32_t index, uint32_t generation) const;
    Made Allocate();
    void Free(uint32_t index);
    void MarkKilled(Record& r);
    uint32_t RootOf(uint32_t index) const;
    bool Targets(const Record& r, const Object& target) const;
    double Now(bool realTime) const;

    Outcome AdvanceRecord(Record& r, double t);
    Outcome AdvanceTween(Record& r, double t);
    Outcome AdvanceSequence(Record& s, double t);
    Outcome AdvanceChildren(Record& s, double local);
    void Apply(Record& r, Object* target, float progress);
    void Capture(Record& r, Object& target);
    double Span(const Record& r) const;  // delay + every loop of a placed record
    double TimelineLength(const Record& s) const;
    void Finish(Record& r);
    template <class F>
    void Update(Record& r, Object* owner, F&& call);

    Engine* engine_;
    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::vector<uint32_t> free_;
    std::vector<uint32_t> active_;  // top-level records in the order made
    size_t ended_ = 0;              // records that finished, stopped or were placed since the last sweep
    double gameNow_ = 0, realNow_ = 0;
};

}  // namespace shimmer
