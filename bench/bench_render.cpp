// Drawing on the software renderer (Mesa llvmpipe through SDL's offscreen
// driver, 540 x 960), each frame ended by glFinish so the GPU's work counts:
//
// - BM_RenderedPeakFrame/N: a whole frame of play at N live sparkles (20,000 is
//   the peak: 2,000 emitters, one brush painting glue every frame, over the
//   Game scene with a level in play and its whole interface), stepped and drawn; counters: draw calls, allocations
//   per frame (operator new: ours; malloc: the whole process, the GL driver
//   included);
// - BM_BareInstancedQuads: the baseline, a bare instanced loop drawing the
//   same 20,000 sparkle quads (the same instance data, the same additive
//   blending) with a minimal shader and nothing else;
// - BM_PeakFrameAgainstBareLoop: the two in turn, frame by frame, and the
//   ratio of their times (the figure: at most 1.5);
//   (200 labels whose text changes every frame are bench_ui's);
// - BM_ColdStartToFirstFrame: the program started cold under Xvfb
//   (`shimmer --frames 1`), timed from just before it is spawned to the moment
//   its first frame's swap returned, as the program stamps it on the monotonic
//   clock (SHIMMER_STARTUP_TRACE); counters: the same from main() on, and
//   spawn to exit (skipped without Xvfb).
//
//   ./bench/bench_render --benchmark_min_time=2
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/component_registry.h"
#include "backend/devices.h"
#include "interface/ui_manager.h"
#include "platform/core/engine.h"
#include "platform/core/pool.h"
#include "platform/physics/physics.h"
#include "platform/render/art_part.h"
#include "platform/render/camera.h"
#include "platform/render/mesh.h"
#include "platform/render/paint.h"
#include "platform/render/particles.h"
#include "platform/render/stage_look.h"
#include "platform/services/log.h"
#include "common/bench_fixture.h"
#include "common/counting_new.h"
#include "support/child_process.h"
#include "support/offscreen_render.h"
#include "support/temp_dir.h"

// ---- counting malloc (operator new is counted by common/counting_new) ----

namespace {
std::atomic<long long> g_mallocs{0};
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
// Every allocation of the process, the GL driver's and its threads' included, and
// operator new's (each calls malloc once: the figures take them off again).
void* malloc(size_t n) {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
}

namespace shimmer {
namespace {

constexpr int kScreenW = 540, kScreenH = 960;
using bench::kEmittersEach;
using bench::kSparklesEach;
constexpr int kPeakSparkles = 20000;

EngineDesc Desc(const std::filesystem::path& save) {
    EngineDesc desc = bench::Desc(save, /*devices=*/true);  // the game's sounds are mixed, silently, as in play
    desc.screenWidth = kScreenW;
    desc.screenHeight = kScreenH;
    return desc;
}

// The peak of play, drawn: the Game scene with a level in play (its camera, its
// stage's look, its art piece and its whole interface as after the first tap),
// glitter effects from a pool, and an art part of the bench's own in front of the
// level's, painted by a brush every frame.
struct RenderedScene {
    test::TempDir dir;
    Engine engine{Desc(dir.path())};
    test::OffscreenRender out;
    SceneNode* brush = nullptr;
    Paintable* part = nullptr;
    bool ok = false;
    std::string error;
    int step = 0;

    explicit RenderedScene(int sparkles) {
        RegisterAllComponents();
        Log::SetMinimumLevel(LogLevel::Warning);
        if (!out.Open(engine, kScreenW, kScreenH, error)) return;
        if (!engine.LoadSceneNow("Game")) {
            error = "the Game scene does not load";
            return;
        }
        engine.Step();  // the level is placed
        SceneNode* canvas = engine.activeScene().Find("Canvas");
        UIManager* ui = canvas ? canvas->GetComponent<UIManager>() : nullptr;
        if (!ui) {
            error = "the Game scene has no Canvas with its UIManager";
            return;
        }
        ui->StartLevel();  // the start screen gives way to the level's interface

        // A layer of its own, so that neither the game's brushes nor its finisher see it.
        constexpr int kBenchLayer = 9;
        SceneNode* p = engine.CreateNode("Petal");
        p->SetActive(false);
        p->SetLayer(kBenchLayer);
        p->SetPosition(Vector3(0, 0, -0.5f));
        auto* shape = p->AddComponent<ArtPart>();
        shape->_Shape = ArtShape::Circle;
        shape->_Radius = 1.5f;
        p->AddComponent<MeshRenderer>();
        p->AddComponent<MeshCollider>();
        part = p->AddComponent<Paintable>();
        p->SetActive(true);

        brush = bench::MakeGlueBrush(engine, kBenchLayer, Vector3(0, 0, -1.5f));
        PaintBrush* b = brush->GetComponent<PaintBrush>();
        SceneNode* original = bench::MakeGlitterOriginal(engine, 0.06f);
        SceneNode* poolNode = engine.CreateNode("Bench Pool");
        poolNode->SetActive(false);  // named before it wakes
        auto* pool = poolNode->AddComponent<ObjectPool>();
        pool->_PoolName = "BenchPool";
        PoolEntry entry;
        entry._Template = Ref<SceneNode>(original);
        pool->_Entries.push_back(entry);
        poolNode->SetActive(true);
        const int glitters = sparkles / (kEmittersEach * kSparklesEach);
        for (int i = 0; i < glitters; ++i) {
            const float x = static_cast<float>(i % 20) * 0.15f - 1.5f, y = static_cast<float>(i / 20) * 0.2f - 1.0f;
            Pools::Spawn("BenchPool", *original, Vector3(x, y, -0.6f));
        }
        for (int i = 0; i < 120; ++i) Frame();  // two lifetimes: steady counts, every array grown
        ok = b->lastTarget() == part;
        if (!ok) error = "the brush does not reach the part";
    }

    // One frame with the brush moved along a spiral over the part, as a finger would drag it.
    void Frame() {
        ++step;
        const float a = 0.1f * static_cast<float>(step), r = 0.2f + 1.1f * static_cast<float>(step % 400) / 400.0f;
        brush->SetPosition(Vector3(r * std::cos(a), r * std::sin(a), -1.5f));
        engine.Step();
        glFinish();
    }
};

void BM_RenderedPeakFrame(benchmark::State& state) {
    RenderedScene s(static_cast<int>(state.range(0)));
    if (!s.ok) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const long long news = bench::NewCount(), mallocs = g_mallocs.load();
    const uint64_t revision = s.part->revision();
    int frames = 0;
    for (auto _ : state) {
        s.Frame();
        ++frames;
    }
    // Read before the counters are set: setting one allocates.
    const long long newCount = bench::NewCount() - news, mallocCount = g_mallocs.load() - mallocs - newCount;
    const double n = frames ? frames : 1;
    state.counters["draw_calls"] = s.out.render().drawCalls();
    state.counters["sparkles"] = static_cast<double>(s.out.render().frame().sparkles.size());
    state.counters["emitters"] = s.engine.GetSystem<ParticleEmitterSystem>()->emitterCount();
    state.counters["paints_per_frame"] = static_cast<double>(s.part->revision() - revision) / n;
    state.counters["new_per_frame"] = static_cast<double>(newCount) / n;
    state.counters["malloc_per_frame"] = static_cast<double>(mallocCount) / n;
}
BENCHMARK(BM_RenderedPeakFrame)->Arg(200)->Arg(kPeakSparkles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same quads with the least a GL loop can do.
constexpr const char* kBareVertex = R"(#version 300 es
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aPositionSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
    gl_Position = uViewProj * vec4(aPositionSize.xyz + vec3(aCorner * 0.5 * aPositionSize.w, 0.0), 1.0);
    vColor = aColor;
}
)";
constexpr const char* kBareFragment = R"(#version 300 es
precision mediump float;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb * vColor.a, 1.0); }
)";

GLuint Shader(GLenum kind, const char* source) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
}

// A bare instanced loop over a fixed set of sparkle quads, drawn in the current context.
class BareLoop {
public:
    BareLoop(std::vector<SparkleInstance> sparkles, const Matrix4& viewProj)
        : sparkles_(std::move(sparkles)), viewProj_(viewProj) {
        program_ = glCreateProgram();
        vs_ = Shader(GL_VERTEX_SHADER, kBareVertex);
        fs_ = Shader(GL_FRAGMENT_SHADER, kBareFragment);
        glAttachShader(program_, vs_);
        glAttachShader(program_, fs_);
        glLinkProgram(program_);
        GLint linked = 0;
        glGetProgramiv(program_, GL_LINK_STATUS, &linked);
        ok_ = linked != 0;
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(2, buffers_);
        const float corners[8] = {-1, -1, -1, 1, 1, -1, 1, 1};
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[1]);
        const GLsizei stride = sizeof(SparkleInstance);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(SparkleInstance, x)));
        glVertexAttribDivisor(1, 1);
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<void*>(offsetof(SparkleInstance, color)));
        glVertexAttribDivisor(2, 1);
        glBindVertexArray(0);
    }
    ~BareLoop() {
        glBindVertexArray(0);
        glDeleteBuffers(2, buffers_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteShader(vs_);
        glDeleteShader(fs_);
        glDeleteProgram(program_);
    }
    bool ok() const { return ok_; }
    int quads() const { return static_cast<int>(sparkles_.size()); }

    // One frame: clear, upload the instances into an orphaned buffer, one additive instanced draw, finish.
    void Frame() {
        const GLsizeiptr bytes = static_cast<GLsizeiptr>(sparkles_.size() * sizeof(SparkleInstance));
        glViewport(0, 0, kScreenW, kScreenH);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program_);
        glUniformMatrix4fv(glGetUniformLocation(program_, "uViewProj"), 1, GL_FALSE, &viewProj_[0][0]);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, buffers_[1]);
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, sparkles_.data());
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(sparkles_.size()));
        glBindVertexArray(0);
        glFinish();
    }

private:
    std::vector<SparkleInstance> sparkles_;
    Matrix4 viewProj_;
    GLuint program_ = 0, vs_ = 0, fs_ = 0, vao_ = 0, buffers_[2] = {};
    bool ok_ = false;
};

// The peak scene and a bare loop over its frame's own instances and camera.
struct PeakAndBare {
    RenderedScene scene{kPeakSparkles};
    std::unique_ptr<BareLoop> bare;
    // False, with the benchmark skipped, when either cannot be had.
    bool Ready(benchmark::State& state) {
        if (!scene.ok) {
            state.SkipWithError(scene.error.c_str());
            return false;
        }
        const RenderFrame& frame = scene.out.render().frame();
        bare = std::make_unique<BareLoop>(frame.sparkles, frame.projection * frame.view);
        if (!bare->ok()) state.SkipWithError("the baseline's shaders do not link");
        return bare->ok();
    }
};

// The bare loop alone, over the peak frame's own instances and camera.
void BM_BareInstancedQuads(benchmark::State& state) {
    PeakAndBare both;
    if (!both.Ready(state)) return;
    BareLoop& bare = *both.bare;
    const long long mallocs = g_mallocs.load(), news = bench::NewCount();
    int frames = 0;
    for (auto _ : state) {
        bare.Frame();
        ++frames;
    }
    const long long mallocCount = g_mallocs.load() - mallocs - (bench::NewCount() - news);
    state.counters["quads"] = bare.quads();
    state.counters["malloc_per_frame"] = static_cast<double>(mallocCount) / (frames ? frames : 1);
}
BENCHMARK(BM_BareInstancedQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The figure: a peak frame and a bare frame of the same quads taken in turn, so
// that the load of a shared machine weighs on both alike. The time shown is
// the peak frame's; `ratio` is its total over the bare loop's.
void BM_PeakFrameAgainstBareLoop(benchmark::State& state) {
    PeakAndBare both;
    if (!both.Ready(state)) return;
    RenderedScene& s = both.scene;
    BareLoop& bare = *both.bare;
    using clock = std::chrono::steady_clock;
    double peak = 0, base = 0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        s.Frame();
        const auto t1 = clock::now();
        bare.Frame();
        const auto t2 = clock::now();
        const double p = std::chrono::duration<double>(t1 - t0).count();
        peak += p;
        base += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(p);
    }
    const double n = static_cast<double>(state.iterations() ? state.iterations() : 1);
    state.counters["peak_ms"] = peak / n * 1e3;
    state.counters["bare_ms"] = base / n * 1e3;
    state.counters["ratio"] = base > 0 ? peak / base : 0;
    state.counters["target_ratio"] = 1.5;
    state.counters["draw_calls"] = s.out.render().drawCalls();
}
BENCHMARK(BM_PeakFrameAgainstBareLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);


// ---- a cold start in a window ----

// What a traced start printed: the monotonic time of its first presented frame and the
// milliseconds from main() to it; false when the run printed neither.
bool ReadStartTrace(const std::string& log, long long& presentedNs, double& fromMainMs) {
    std::FILE* f = std::fopen(log.c_str(), "r");
    if (!f) return false;
    char line[256];
    bool stamp = false, since = false;
    while (std::fgets(line, sizeof line, f)) {
        stamp = stamp || std::sscanf(line, "shimmer: startup: first frame presented at monotonic %lld ns", &presentedNs) == 1;
        since = since || std::sscanf(line, "shimmer: startup: first frame presented %lf ms", &fromMainMs) == 1;
    }
    std::fclose(f);
    return stamp && since;
}

void BM_ColdStartToFirstFrame(benchmark::State& state) {
    test::XvfbServer x;
    if (x.display().empty()) {
        state.SkipWithError(("no Xvfb to open a window on: " + x.why()).c_str());
        return;
    }
    test::TempDir dir;
    const std::string log = (dir.path() / "run.log").string();
    const std::vector<std::string> argv = {SHIMMER_BINARY, "--frames", "1", "--save-dir", (dir.path() / "save").string()};
    const std::vector<std::string> env = {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                          "ALSOFT_DRIVERS=null", "ALSOFT_LOGLEVEL=0", "SHIMMER_STARTUP_TRACE=1"};
    // Once with its messages, and the save made; a server just started may still turn the
    // first client away on a busy machine.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) started = test::RunToExit(argv, env, "") == 0;
    if (!started) {
        state.SkipWithError("shimmer --frames 1 failed in the window");
        return;
    }
    using clock = std::chrono::steady_clock;
    double fromMain = 0, toExit = 0;
    for (auto _ : state) {
        const auto start = clock::now();
        const int code = test::RunToExit(argv, env, log);
        const auto end = clock::now();
        long long presented = 0;
        double mainMs = 0;
        if (code != 0 || !ReadStartTrace(log, presented, mainMs)) {
            state.SkipWithError("shimmer --frames 1 failed in the window, or printed no start trace");
            return;
        }
        state.SetIterationTime(static_cast<double>(presented - start.time_since_epoch().count()) * 1e-9);
        fromMain += mainMs;
        toExit += std::chrono::duration<double, std::milli>(end - start).count();
    }
    const double n = static_cast<double>(state.iterations() ? state.iterations() : 1);
    state.counters["main_to_first_ms"] = fromMain / n;
    state.counters["spawn_to_exit_ms"] = toExit / n;
    state.counters["target_s"] = 0.3;
}
BENCHMARK(BM_ColdStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
