// The leaderboard's list over 10,000 rows: one engine frame while the list's
// animated scroll runs from the last row back to the first, against a frame
// of the same scene with the list standing still, in the same run. Counters:
// rows in the list, row copies alive (the most seen), and the list's limit.
//
//   ./bench/bench_leaderboard
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "app/component_registry.h"
#include "backend/devices.h"
#include "flow/data_strings.h"
#include "meta/fake_leaderboard.h"
#include "platform/core/engine.h"
#include "platform/services/prefs.h"
#include "platform/ui/ui_scroll.h"
#include "support/temp_dir.h"

namespace shimmer {
namespace {

constexpr int kRows = 10000;

// A 500 x 700 list of 100-unit rows on a 540 x 960 canvas: seven rows in view.
const char* kScene = R"({"format": "shimmer/1", "nodes": [
  {"name": "Canvas", "components": [{"type": "UiRect"}, {"type": "UiCanvas"}], "children": [
    {"name": "Board", "components": [{"type": "UiRect"}, {"type": "FakeLeaderboard",
        "_Leaderboard": "@/Canvas/Board/Panel", "scrollView": "@/Canvas/Board/Panel/List:UiRecycledList",
        "_RankupDecrease": {"min": 20, "max": 40}, "_Rank": "@/Canvas/Board/Panel/Rank:UiLabel",
        "_Names": "@/Canvas/Board:NameGenerator"},
        {"type": "RandomName", "Male": ["Tom", "Sam"], "Female": ["Ann", "Eve"], "Last": ["Lee"]},
        {"type": "NameGenerator", "nameGen": "@/Canvas/Board:RandomName"}],
     "children": [
      {"name": "Row", "active": false, "components": [{"type": "UiRect", "size": [0, 100]},
          {"type": "DynamicScrollViewItem", "title": "@/Canvas/Board/Row/Title:UiLabel",
           "rank": "@/Canvas/Board/Row/Rank:UiLabel"}],
       "children": [
        {"name": "Title", "components": [{"type": "UiRect"}, {"type": "UiLabel", "text": "Someone"}]},
        {"name": "Rank", "components": [{"type": "UiRect"}, {"type": "UiLabel", "text": "#"}]}]},
      {"name": "Panel", "components": [{"type": "UiRect"}], "children": [
        {"name": "Rank", "components": [{"type": "UiRect"}, {"type": "UiLabel"}]},
        {"name": "List", "components": [{"type": "UiRect", "size": [500, 700]},
            {"type": "UiRecycledList", "content": "@/Canvas/Board/Panel/List/Content:UiRect",
             "rowTemplate": "@/Canvas/Board/Row"}],
         "children": [{"name": "Content", "components": [{"type": "UiRect"}]}]}]}]}]}]})";

struct Board {
    test::TempDir assets, save;
    std::unique_ptr<Engine> engine;
    FakeLeaderboard* board = nullptr;
    UiRecycledList* list = nullptr;

    bool Make() {
        RegisterAllComponents();
        assets.Write("scenes/Board.json", kScene);
        EngineDesc d;
        d.assetsDir = assets.path();
        d.saveDir = save.path();
        d.fixedFrameTime = 1.0 / 60.0;
        d.seed = 7;
        d.devices = HeadlessDevices();
        engine = std::make_unique<Engine>(d);
        if (!engine->LoadSceneNow("Board")) return false;
        SceneNode* node = engine->activeScene().Find("Canvas/Board");
        board = node ? node->GetComponent<FakeLeaderboard>() : nullptr;
        SceneNode* listNode = engine->activeScene().Find("Canvas/Board/Panel/List");
        list = listNode ? listNode->GetComponent<UiRecycledList>() : nullptr;
        if (!board || !list) return false;
        // 9,994 places gained: 10,000 rows.
        Prefs::SetInt(DataStrings::_Rank, 20000);
        board->GiveExtraRank(kRows - board->_ListSizeInScreen + 1);
        engine->StepFrames(90);  // the count-up and a first run of the list are over
        return list->rowCount() == kRows;
    }
};

void Report(benchmark::State& state, const Board& b, size_t mostRows) {
    state.counters["rows"] = b.list->rowCount();
    state.counters["row_nodes_max"] = static_cast<double>(mostRows);
    state.counters["row_nodes_limit"] = b.board->_ListSizeInScreen + 2;
}

// Every frame of the animated scroll from row 9,999 back to row 0; a new run
// begins when one ends (its jump is part of that frame).
void BM_LeaderboardScrollFrame(benchmark::State& state) {
    Board b;
    if (!b.Make()) {
        state.SkipWithError("the leaderboard scene did not load");
        return;
    }
    size_t most = 0;
    long long runs = 0, frames = 0;
    for (auto _ : state) {
        if (!b.list->scrolling()) {
            b.list->JumpTo(kRows - 1);
            b.list->ScrollTo(0);
            ++runs;
        }
        b.engine->Step();
        most = std::max(most, b.list->rows().size());
        ++frames;
    }
    Report(state, b, most);
    // About 60: each run across the 10,000 rows lasts the list's longest scroll, one second.
    state.counters["frames_per_run"] = runs ? static_cast<double>(frames) / static_cast<double>(runs) : 0;
}
BENCHMARK(BM_LeaderboardScrollFrame)->Unit(benchmark::kMicrosecond);

// The baseline: a frame of the same scene with the list at rest.
void BM_LeaderboardStillFrame(benchmark::State& state) {
    Board b;
    if (!b.Make()) {
        state.SkipWithError("the leaderboard scene did not load");
        return;
    }
    size_t most = 0;
    for (auto _ : state) {
        b.engine->Step();
        most = std::max(most, b.list->rows().size());
    }
    Report(state, b, most);
}
BENCHMARK(BM_LeaderboardStillFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace shimmer

BENCHMARK_MAIN();
