// Heap allocations per frame while the bot plays 30 levels headless, counted
// at malloc itself (this program replaces malloc and its kin), so what the
// libraries under the engine allocate counts too. Only the frame's own thread
// is counted (the prefs store's writer thread works beside the frames), and
// only inside Engine::Step (the bot's finger stands in for the player).
//
// Target: no allocation in any frame but each level's first frame. A level
// starts with the frame whose end loads the scene and the frame after it,
// which starts the new scene's components and places the level; both are
// counted apart.
//
//   ./bench/bench_allocations
//   SHIMMER_ALLOC_STACKS=10 ./bench/bench_allocations   also prints the ten
//       call stacks that allocate most often outside the level starts (a frame
//       without a name of its own shows as FILE+OFFSET, for addr2line -f -C -e FILE)
#include <benchmark/benchmark.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/component_registry.h"
#include "backend/devices.h"
#include "platform/core/engine.h"
#include "platform/services/log.h"
#include "support/temp_dir.h"

// ---- the counting malloc: glibc's own allocator underneath ----

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {

constexpr int kStackDepth = 20;
constexpr size_t kMaxStacks = 1 << 17;

struct Stack {
    void* frames[kStackDepth];
    int depth;
};

std::atomic<bool> g_counting{false};
pthread_t g_frameThread;
uint64_t g_allocations = 0;
// Stacks of the counted allocations, when asked for; filled without allocating.
bool g_recordStacks = false;
bool g_inRecord = false;
Stack* g_stacks = nullptr;
size_t g_stackCount = 0;

inline void Count() {
    if (!g_counting.load(std::memory_order_relaxed) || !pthread_equal(pthread_self(), g_frameThread)) return;
    ++g_allocations;
    if (g_recordStacks && !g_inRecord && g_stackCount < kMaxStacks) {
        g_inRecord = true;
        Stack& s = g_stacks[g_stackCount++];
        s.depth = backtrace(s.frames, kStackDepth);
        g_inRecord = false;
    }
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
    Count();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    Count();
    return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    Count();
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}

namespace shimmer {
namespace {

std::string Symbol(void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_sname) {
        // A function of the file's own (a routine's body, say): its offset, for addr2line -f -C -e FILE.
        char text[320];
        const auto offset = static_cast<unsigned long>(static_cast<const char*>(address) -
                                                       static_cast<const char*>(info.dli_fbase));
        std::snprintf(text, sizeof text, "%s+0x%lx", info.dli_fname ? info.dli_fname : "?", info.dli_fbase ? offset : 0ul);
        return text;
    }
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : info.dli_sname;
    std::free(demangled);
    if (name.size() > 160) name = name.substr(0, 157) + "...";
    return name;
}

// The `top` most frequent recorded stacks, most frequent first.
void PrintStacks(size_t top) {
    std::vector<std::pair<std::vector<void*>, int>> counted;
    for (size_t i = 0; i < g_stackCount; ++i) {
        // Frames 0 and 1 are Count and the malloc of this file.
        std::vector<void*> key(g_stacks[i].frames + std::min(2, g_stacks[i].depth),
                               g_stacks[i].frames + g_stacks[i].depth);
        auto it = std::find_if(counted.begin(), counted.end(), [&](const auto& c) { return c.first == key; });
        if (it == counted.end()) counted.emplace_back(std::move(key), 1);
        else ++it->second;
    }
    std::sort(counted.begin(), counted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (size_t i = 0; i < counted.size() && i < top; ++i) {
        std::printf("---- %d allocations from:\n", counted[i].second);
        // The frames down to the engine's step, without the standard library's own.
        for (void* f : counted[i].first) {
            const std::string name = Symbol(f);
            if (name.starts_with("std::") || name.starts_with("__gnu_cxx::") || name.starts_with("operator new")) continue;
            std::printf("    %s\n", name.c_str());
            if (name.starts_with("shimmer::Engine::Step")) break;
        }
    }
    if (g_stackCount == kMaxStacks) std::printf("(only the first %zu stacks were kept)\n", kMaxStacks);
}

void BM_AllocationsOver30Levels(benchmark::State& state) {
    const char* stacks = std::getenv("SHIMMER_ALLOC_STACKS");
    const size_t printStacks = stacks ? std::strtoul(stacks, nullptr, 10) : 0;
    std::unique_ptr<Stack[]> stackStore;
    if (printStacks > 0) {
        stackStore.reset(new Stack[kMaxStacks]);
        g_stacks = stackStore.get();
        void* warm[1];
        backtrace(warm, 1);  // its first call loads the unwinder, which allocates
    }
    g_frameThread = pthread_self();
    for (auto _ : state) {
        RegisterAllComponents();
        Log::SetMinimumLevel(LogLevel::Error);
        test::TempDir save;
        EngineDesc desc;
        desc.devices = HeadlessDevices();
        desc.saveDir = save.path();
        desc.fixedFrameTime = 1.0 / 60;
        desc.seed = 1u;
        auto engine = std::make_unique<Engine>(desc);
        if (!engine->LoadSceneNow("Game")) {
            state.SkipWithError("the Game scene does not load");
            return;
        }
        Autoplay bot(30);
        uint64_t frames = 0, startFrames = 0, allocatingFrames = 0, allocations = 0, startAllocations = 0;
        uint64_t worstFrame = 0;
        bool nextStartsALevel = true;  // the first frame starts the loaded scene
        g_stackCount = 0;
        while (!bot.finished() && frames < 200'000) {
            bot.BeforeFrame(*engine);
            const int loads = engine->sceneLoadCount();
            const bool startsALevel = nextStartsALevel;
            g_allocations = 0;
            const size_t stacksBefore = g_stackCount;
            g_recordStacks = printStacks > 0 && !startsALevel;
            g_counting.store(true, std::memory_order_relaxed);
            engine->Step();
            g_counting.store(false, std::memory_order_relaxed);
            g_recordStacks = false;
            const bool loaded = engine->sceneLoadCount() != loads;
            ++frames;
            if (startsALevel || loaded) {
                ++startFrames;
                startAllocations += g_allocations;
                g_stackCount = stacksBefore;  // a level start: its stacks are not wanted
            } else {
                allocations += g_allocations;
                allocatingFrames += g_allocations > 0;
                worstFrame = std::max(worstFrame, g_allocations);
            }
            nextStartsALevel = loaded;
        }
        if (bot.failed()) state.SkipWithError(bot.failure().c_str());
        state.counters["frames"] = static_cast<double>(frames);
        state.counters["level_start_frames"] = static_cast<double>(startFrames);
        state.counters["allocs_at_level_starts"] = static_cast<double>(startAllocations);
        state.counters["allocs_in_other_frames"] = static_cast<double>(allocations);
        state.counters["allocating_frames"] = static_cast<double>(allocatingFrames);
        state.counters["allocating_frames%"] =
            100.0 * static_cast<double>(allocatingFrames) / static_cast<double>(std::max<uint64_t>(1, frames - startFrames));
        state.counters["worst_frame_allocs"] = static_cast<double>(worstFrame);
        state.counters["target"] = 0;
    }
    if (printStacks > 0) PrintStacks(printStacks);
    g_stacks = nullptr;
}
BENCHMARK(BM_AllocationsOver30Levels)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
