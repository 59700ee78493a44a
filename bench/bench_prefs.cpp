// The preference store's write against a plain SQLite upsert with the same
// settings (WAL, synchronous=NORMAL, a prepared statement, autocommit) in the
// same run. Writes alternate between the two, so both meet the same disk; each
// write is timed on its own and the figures come out as counters.
//
// The frames of the first level start (the Game scene loaded into an empty save
// folder, and into one saved by an earlier session), each frame timed on its
// own, against the same frames with no disk behind the store and against the
// plain store's opening and first write, in the same run.
//
//   taskset -c 2 ./bench/bench_prefs
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/callgrind.h"

#include "app/component_registry.h"
#include "platform/core/engine.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {


// The baseline: what a store would be with nothing of ours around SQLite
// (SQLite's own automatic checkpoint left on, as it comes).
class RawUpsert {
public:
    explicit RawUpsert(const std::filesystem::path& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) std::abort();
        sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, value INTEGER NOT NULL)", nullptr,
                     nullptr, nullptr);
        if (sqlite3_prepare_v2(db_,
                               "INSERT INTO prefs(key, value) VALUES(?1, ?2) "
                               "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                               -1, &set_, nullptr) != SQLITE_OK)
            std::abort();
    }
    ~RawUpsert() {
        sqlite3_finalize(set_);
        sqlite3_close(db_);
    }
    void SetInt(std::string_view key, int value) {
        sqlite3_bind_text(set_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(set_, 2, value);
        if (sqlite3_step(set_) != SQLITE_DONE) std::abort();
        sqlite3_reset(set_);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
};

struct Figures {
    double median, p99, worst;
};

Figures Summarise(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100], us.back()};
}

constexpr int kWrites = 10'000;

void BM_SetIntAgainstRawUpsert(benchmark::State& state) {
    // A game's handful of keys, written over and over.
    std::vector<std::string> keys;
    for (int i = 0; i < 32; ++i) keys.push_back("Key" + std::to_string(i));
    Figures store{}, raw{};
    for (auto _ : state) {
        test::TempDir a, b;
        PrefsStore prefs(a.path());
        RawUpsert plain(b.path() / "prefs.sqlite");
        std::vector<double> storeUs, rawUs;
        storeUs.reserve(kWrites);
        rawUs.reserve(kWrites);
        using Clock = std::chrono::steady_clock;
        for (int i = 0; i < kWrites; ++i) {
            const std::string& key = keys[static_cast<size_t>(i) % keys.size()];
            const auto t0 = Clock::now();
            prefs.SetInt(key, i);
            const auto t1 = Clock::now();
            plain.SetInt(key, i);
            const auto t2 = Clock::now();
            storeUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            rawUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        }
        if (prefs.GetInt(keys[(kWrites - 1) % keys.size()], -1) != kWrites - 1) state.SkipWithError("lost a write");
        store = Summarise(std::move(storeUs));
        raw = Summarise(std::move(rawUs));
    }
    state.counters["store_median_us"] = store.median;
    state.counters["raw_median_us"] = raw.median;
    state.counters["median_ratio"] = store.median / raw.median;  // target <= 1.2
    state.counters["store_p99_us"] = store.p99;
    state.counters["store_worst_us"] = store.worst;  // target <= 2000
    state.counters["raw_p99_us"] = raw.p99;
    state.counters["raw_worst_us"] = raw.worst;
}
BENCHMARK(BM_SetIntAgainstRawUpsert)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// Frames stepped after the scene load: the level is placed and started in the
// first, and the store's first writes land in these.
constexpr int kStartFrames = 10;
constexpr int kSessions = 20;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The worst of the first frames of a session on `saveDir`.
double WorstStartFrame(const std::filesystem::path& saveDir, benchmark::State& state) {
    EngineDesc desc;
    desc.saveDir = saveDir;
    desc.fixedFrameTime = 1.0 / 60;
    Engine engine(desc);
    if (!engine.LoadSceneNow("Game")) {
        state.SkipWithError("the Game scene does not load");
        return 0;
    }
    double worst = 0;
    for (int f = 0; f < kStartFrames; ++f) {
        const auto t0 = Clock::now();
        engine.Step();
        worst = std::max(worst, MsSince(t0));
    }
    return worst;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Worst frame of the first level start; range(0) is 0 for an empty save folder,
// 1 for a folder an earlier session saved into (its log folded in and removed).
// Against it in the same run: the same frames with a store that never touches
// the disk (its folder is not a folder), and a plain SQLite store's opening and
// first write on a folder in the same state, the work a store that writes on
// the caller's thread puts into those frames.
void BM_FirstLevelStartWorstFrame(benchmark::State& state) {
    RegisterAllComponents();
    Log::SetMinimumLevel(LogLevel::Error);
    const bool earlier = state.range(0) == 1;
    std::vector<double> worstMs, memoryWorstMs, rawMs;
    double coldMs = 0;
    for (auto _ : state) {
        {
            // The process's first session also pays for things opened once per process
            // (the sound mixer, file caches); it is kept apart from the others.
            test::TempDir save;
            coldMs = WorstStartFrame(save.path(), state);
        }
        for (int session = 0; session < kSessions; ++session) {
            test::TempDir save, rawSave, memory;
            if (earlier) {
                PrefsStore(save.path()).SetInt("Level", 1);
                RawUpsert(rawSave.path() / "prefs.sqlite").SetInt("Level", 1);
            }
            worstMs.push_back(WorstStartFrame(save.path(), state));
            const std::filesystem::path notAFolder = memory.path() / "file";
            std::ofstream(notAFolder) << "x";
            memoryWorstMs.push_back(WorstStartFrame(notAFolder, state));
            const auto t0 = Clock::now();
            RawUpsert raw(rawSave.path() / "prefs.sqlite");
            raw.SetInt("LevelPassedSinceLastPopup", 1);
            rawMs.push_back(MsSince(t0));
        }
    }
    state.counters["worst_frame_median_ms"] = Median(worstMs);
    state.counters["worst_frame_max_ms"] = *std::max_element(worstMs.begin(), worstMs.end());  // target <= 2
    state.counters["no_disk_worst_frame_median_ms"] = Median(memoryWorstMs);
    state.counters["no_disk_worst_frame_max_ms"] = *std::max_element(memoryWorstMs.begin(), memoryWorstMs.end());
    state.counters["raw_open_first_write_median_ms"] = Median(rawMs);
    state.counters["raw_open_first_write_max_ms"] = *std::max_element(rawMs.begin(), rawMs.end());
    state.counters["cold_process_worst_frame_ms"] = coldMs;
}
BENCHMARK(BM_FirstLevelStartWorstFrame)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// For counting instructions (scripts/instructions level-start): a fresh save, the
// Game scene loaded, then the frames of the level start (the first places and starts
// the level) each dumped on its own as "start frame K of N", and, as the baseline,
// steady frames of the same level a second later, dumped together as "steady frames N".
void BM_FirstLevelStartCounted(benchmark::State& state) {
    RegisterAllComponents();
    Log::SetMinimumLevel(LogLevel::Error);
    constexpr int kSteady = 60;
    for (auto _ : state) {
        test::TempDir save;
        EngineDesc desc;
        desc.saveDir = save.path();
        desc.fixedFrameTime = 1.0 / 60;
        Engine engine(desc);
        if (!engine.LoadSceneNow("Game")) {
            state.SkipWithError("the Game scene does not load");
            return;
        }
        for (int f = 0; f < kStartFrames; ++f) {
            // A named string: the request reads it after the statement that takes its address.
            const std::string name = "start frame " + std::to_string(f + 1) + " of " + std::to_string(kStartFrames);
            CALLGRIND_ZERO_STATS;
            engine.Step();
            CALLGRIND_DUMP_STATS_AT(name.c_str());
        }
        for (int f = kStartFrames; f < 60; ++f) engine.Step();
        CALLGRIND_ZERO_STATS;
        for (int f = 0; f < kSteady; ++f) engine.Step();
        const std::string name = "steady frames " + std::to_string(kSteady);
        CALLGRIND_DUMP_STATS_AT(name.c_str());
    }
}
BENCHMARK(BM_FirstLevelStartCounted)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
