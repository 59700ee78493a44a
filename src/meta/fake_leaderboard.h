// The simulated leaderboard: the player's rank is a number in the preference
// store that starts high and drops each time the panel is filled, and the
// board's list scrolls from the old position to the new one so that the climb
// is seen as a run past the players overtaken. No server is involved.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/ui/ui_scroll.h"
#include "toolkit/range_values.h"

namespace shimmer {

class NameGenerator;
class UiLabel;

class FakeLeaderboard : public Component {
public:
    static constexpr const char* kTypeName = "FakeLeaderboard";

    // The panel, expected to start shrunk so that it pops open.
    Ref<SceneNode> _Leaderboard;
    // The list whose rows stand for the players passed.
    Ref<UiRecycledList> scrollView;
    // The rank of a player who has no stored rank yet.
    int _StartingRank = 1000;
    // The gain while the rank is 100 or more (the maximum excluded).
    MinMaxInt _RankupDecrease;
    // The rank in memory after the last operation.
    int currentRank = 0;
    // Most rows visible at a time.
    int _ListSizeInScreen = 7;
    // Shows "# " and the rank.
    Ref<UiLabel> _Rank;
    // Rows given to the list by the last operation.
    int totalEntries = 0;
    // Names of the players in the rows; none: the rows keep their template's texts.
    Ref<NameGenerator> _Names;
    // Fills the board each time the component is enabled (placed inside the win
    // panel, it fills whenever the panel opens).
    bool _FillOnEnable = false;

    void OnEnable() override {
        if (_FillOnEnable) FillScrollView();
    }

    // Makes ahead what filling the board builds (the names lists, room for the
    // names, the list's rows), so that a board opening in play allocates nothing;
    // called while the panel is still hidden.
    void WarmUp();
    // Advances the stored rank by a random gain and shows the board.
    void FillScrollView();
    // Advances the stored rank by `extraRank` places (cut to what is left above
    // rank 1) with a counter running down to it.
    void GiveExtraRank(int extraRank);
    int GetStartingRank() const { return currentRank - 6; }

    // What row `index` shows: the player's own row first, at the rank reached,
    // then the players passed below it. False when the rows are not filled. The
    // title is the board's own text, good until the board is filled again.
    struct RowText {
        std::string_view title;
        std::string rank;
        bool own = false;
    };
    bool TextOfRow(int index, RowText& out) const;

    template <class V>
    static void Fields(V& v) {
        v("_Leaderboard", &FakeLeaderboard::_Leaderboard);
        v("scrollView", &FakeLeaderboard::scrollView);
        v("_StartingRank", &FakeLeaderboard::_StartingRank);
        v("_RankupDecrease", &FakeLeaderboard::_RankupDecrease);
        v("currentRank", &FakeLeaderboard::currentRank);
        v("_ListSizeInScreen", &FakeLeaderboard::_ListSizeInScreen);
        v("_Rank", &FakeLeaderboard::_Rank);
        v("totalEntries", &FakeLeaderboard::totalEntries);
        v("_Names", &FakeLeaderboard::_Names);
        v("_FillOnEnable", &FakeLeaderboard::_FillOnEnable);
        v.Method("FillScrollView", &FakeLeaderboard::FillScrollView);
        v.Method("GiveExtraRank", &FakeLeaderboard::GiveExtraRank);
    }

private:
    // Row count, a jump to the last row and an animated scroll back to row 0.
    void RunList(int64_t gain);
    // Names for the rows of the next run of the list.
    void NameRows();
    void ShowRank(int rank);

    int reached_ = 0;  // the stored rank the rows are counted from
    // The rows' names, the first nameCount_ of them in use; the entries and their
    // room are kept from one run of the list to the next.
    std::vector<std::string> names_;
    size_t nameCount_ = 0;
};

// The row of the leaderboard's list: a title and a rank label, and a mark
// shown on the player's own row.
class DynamicScrollViewItem : public Component, public UiListRow {
public:
    static constexpr const char* kTypeName = "DynamicScrollViewItem";

    Ref<UiLabel> title;
    Ref<UiLabel> rank;
    // Shown only on the player's own row; may be empty.
    Ref<SceneNode> ownMark;

    // Called by the list each time it shows this row for an index.
    void onUpdateItem(int index);
    void OnRowIndex(int index) override { onUpdateItem(index); }

    template <class V>
    static void Fields(V& v) {
        v("title", &DynamicScrollViewItem::title);
        v("rank", &DynamicScrollViewItem::rank);
        v("ownMark", &DynamicScrollViewItem::ownMark);
    }
};

}  // namespace shimmer
