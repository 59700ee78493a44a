// The interface layer's cost per frame: 200 text labels under a canvas whose
// texts change every frame, placed and drawn into the 2D pass by the
// interface system, against the bare text layout and batch doing the same
// texts in the same run. Counters: labels, glyphs, heap allocations per frame.
// BM_InterfaceLabels/1048576 adds one more label holding a megabyte of text
// that never changes: only the label's shown part costs anything each frame.
//
//   ./bench/bench_ui
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/component_registry.h"
#include "platform/core/engine.h"
#include "platform/render/quad_batch.h"
#include "platform/render/text_system.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_graphic.h"
#include "platform/ui/ui_rect.h"
#include "common/bench_fixture.h"
#include "common/counting_new.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

constexpr int kLabels = 200;

// A rank, a name and a score, of a fixed length, changing with the frame.
void RowText(char (&buffer)[48], int i, int frame) {
    std::snprintf(buffer, sizeof buffer, "#%03d  Player %03d  %07d coins", i + 1, (i * 7919) % 1000,
                  (frame * 13 + i) % 10000000);
}

template <class Paint>
void Measure(benchmark::State& state, Paint&& paint, const QuadBatch& batch) {
    for (int i = 0; i < 60; ++i) paint();  // every digit in the atlas, every array grown
    const long long news = bench::NewCount();
    int frames = 0;
    for (auto _ : state) {
        paint();
        benchmark::DoNotOptimize(batch.quadCount());
        ++frames;
    }
    state.counters["labels"] = kLabels;
    state.counters["glyphs"] = batch.quadCount();
    state.counters["new_per_frame"] = static_cast<double>(bench::NewCount() - news) / (frames ? frames : 1);
}

// The baseline: the text layout and the batch called directly.
void BM_BareLabels(benchmark::State& state) {
    test::TempDir dir;
    Engine engine(bench::Desc(dir.path()));
    TextSystem& text = *engine.GetSystem<TextSystem>();
    if (!text.defaultFont()) {
        state.SkipWithError("no font");
        return;
    }
    std::vector<TextLayout> layouts(kLabels);
    QuadBatch batch;
    const TextStyle style{24, HorizontalAlign::Center, VerticalAlign::Middle, true, 1};
    char buffer[48];
    int frame = 0;
    Measure(
        state,
        [&] {
            batch.Clear();
            for (int i = 0; i < kLabels; ++i) {
                RowText(buffer, i, frame);
                text.Layout(buffer, style, {260, 40}, 1, layouts[static_cast<size_t>(i)]);
                batch.AddText(layouts[static_cast<size_t>(i)],
                              {static_cast<float>(i % 2) * 270, static_cast<float>(i / 2) * 9}, 1, Color::White(),
                              text.atlas());
            }
            ++frame;
        },
        batch);
}
BENCHMARK(BM_BareLabels)->Unit(benchmark::kMicrosecond);

// The same texts as UiLabels of a canvas, each over a UiImage row, drawn by the interface system;
// the argument: bytes of text of one more label, in a rectangle as large as the screen (0: none).
void BM_InterfaceLabels(benchmark::State& state) {
    RegisterAllComponents();
    test::TempDir dir;
    Engine engine(bench::Desc(dir.path()));
    if (!engine.GetSystem<TextSystem>()->defaultFont()) {
        state.SkipWithError("no font");
        return;
    }
    SceneNode* canvas = engine.CreateNode("Canvas");
    canvas->AddComponent<UiRect>();
    canvas->AddComponent<UiCanvas>();
    std::vector<UiLabel*> labels;
    for (int i = 0; i < kLabels; ++i) {
        SceneNode* row = canvas->CreateChild("Row");
        UiRect* r = row->AddComponent<UiRect>();
        r->anchorMin = r->anchorMax = r->pivot = Vector2(0.0f);
        r->size = {260, 40};
        r->anchoredPosition = {static_cast<float>(i % 2) * 270, static_cast<float>(i / 2) * 9};
        row->AddComponent<UiImage>()->color = Color(0, 0, 0, 0.2f);
        UiLabel* label = row->AddComponent<UiLabel>();
        label->fontSize = 24;
        labels.push_back(label);
    }
    if (const auto longBytes = static_cast<size_t>(state.range(0)); longBytes > 0) {
        SceneNode* page = canvas->CreateChild("Page");
        UiRect* r = page->AddComponent<UiRect>();
        r->anchorMin = Vector2(0.0f);
        r->anchorMax = Vector2(1.0f);
        UiLabel* label = page->AddComponent<UiLabel>();
        label->fontSize = 24;
        label->text.assign(longBytes, 'w');
        for (size_t i = 60; i < longBytes; i += 61) label->text[i] = ' ';
    }
    state.counters["long_text_bytes"] = static_cast<double>(state.range(0));
    UiSystem& ui = *engine.GetSystem<UiSystem>();
    QuadBatch batch;
    char buffer[48];
    int frame = 0;
    Measure(
        state,
        [&] {
            for (int i = 0; i < kLabels; ++i) {
                RowText(buffer, i, frame);
                labels[static_cast<size_t>(i)]->text.assign(buffer);
            }
            batch.Clear();
            ui.PaintOverlay(batch);
            ++frame;
        },
        batch);
}
BENCHMARK(BM_InterfaceLabels)->Arg(0)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
