#include "meta/fake_leaderboard.h"

#include <algorithm>
#include <limits>

#include "flow/data_strings.h"
#include "meta/random_name.h"
#include "platform/services/prefs.h"
#include "platform/services/random.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_graphic.h"

namespace shimmer {

namespace {

// The most distinct names drawn for one run of the list; longer lists repeat them.
constexpr size_t kMaxNames = 1024;
// Room made ahead for each name: a first name, a middle part and their spaces.
constexpr size_t kNameRoom = 32;
// The gain of a board below rank 100 is drawn below this.
constexpr int kTopGainBound = 6;

int ClampToInt(int64_t v) {
    return static_cast<int>(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::string RankText(int64_t rank) { return "# " + std::to_string(rank); }

}  // namespace

void FakeLeaderboard::ShowRank(int rank) {
    if (_Rank) _Rank->text = RankText(rank);
}

void FakeLeaderboard::WarmUp() {
    if (_Names && _Names->nameGen) _Names->nameGen->LoadLists();
    // Names for the longest run a drawn gain makes (a rank given after an ad may ask for more).
    const int64_t longest = std::max<int64_t>(kTopGainBound, _RankupDecrease.max) + _ListSizeInScreen;
    const size_t names = static_cast<size_t>(std::clamp<int64_t>(longest, 0, kMaxNames));
    if (names_.size() < names) names_.resize(names);
    for (std::string& name : names_) name.reserve(kNameRoom);
    if (scrollView) scrollView->Reserve(scrollView->MostRowsInView());
}

void FakeLeaderboard::FillScrollView() {
    currentRank = Prefs::GetInt(DataStrings::_Rank, _StartingRank);
    const int gain = currentRank <= 99 ? Random::Range(1, kTopGainBound) : _RankupDecrease.random();
    // Wide arithmetic: a stored rank and a designer's gain may be anything an int holds.
    currentRank = ClampToInt(std::max<int64_t>(int64_t{currentRank} - gain, 1));
    Prefs::SetInt(DataStrings::_Rank, currentRank);
    reached_ = currentRank;
    ShowRank(currentRank);
    if (_Leaderboard) {
        _Leaderboard->SetActive(true);
        Tween::ScaleTo(*_Leaderboard, Vector3(1.0f), 0.5f);
    }
    // The drawn gain, even when the rank stopped at 1.
    RunList(gain);
    if (currentRank == 1) currentRank = _StartingRank;  // the store keeps 1
}

void FakeLeaderboard::GiveExtraRank(int extraRank) {
    const int p = Prefs::GetInt(DataStrings::_Rank, _StartingRank);
    int64_t gain = extraRank;
    int64_t reached = int64_t{p} - gain;
    if (reached <= 0) {
        reached = 1;
        gain = int64_t{p} - 1;  // cut to what is left above rank 1
    }
    currentRank = ClampToInt(reached);
    Prefs::SetInt(DataStrings::_Rank, currentRank);
    reached_ = currentRank;
    Tween::Int(this, p, currentRank, 1.0f, [this](int v) { ShowRank(v); });
    RunList(gain);
    if (currentRank == 1) currentRank = _StartingRank;
}

void FakeLeaderboard::RunList(int64_t gain) {
    totalEntries = ClampToInt(gain + _ListSizeInScreen - 1);
    NameRows();
    if (!scrollView) return;
    scrollView->SetRowCount(totalEntries);
    scrollView->JumpTo(totalEntries - 1);
    scrollView->ScrollTo(0);
}

void FakeLeaderboard::NameRows() {
    nameCount_ = 0;
    if (!_Names || totalEntries <= 1) return;
    nameCount_ = std::min(static_cast<size_t>(totalEntries - 1), kMaxNames);
    if (names_.size() < nameCount_) names_.resize(nameCount_);
    _Names->GetRandomNames(std::span<std::string>(names_.data(), nameCount_));
}

bool FakeLeaderboard::TextOfRow(int index, RowText& out) const {
    if (index < 0 || index >= totalEntries || reached_ <= 0) return false;
    out.own = index == 0;
    if (out.own) {
        out.title = "YOU";
    } else if (nameCount_ > 0) {
        out.title = names_[static_cast<size_t>(index - 1) % nameCount_];
        // The names end with a space; a row shows them without it.
        while (!out.title.empty() && out.title.back() == ' ') out.title.remove_suffix(1);
    } else {
        return false;
    }
    out.rank = RankText(int64_t{reached_} + index);
    return true;
}

void DynamicScrollViewItem::onUpdateItem(int index) {
    const FakeLeaderboard* board = node().GetComponentInParent<FakeLeaderboard>();
    FakeLeaderboard::RowText row;
    if (!board || !board->TextOfRow(index, row)) return;  // the template's texts stay
    if (title) title->text = row.title;
    if (rank) rank->text = row.rank;
    if (ownMark) ownMark->SetActive(row.own);
}

}  // namespace shimmer
