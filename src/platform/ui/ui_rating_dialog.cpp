/*
 * Runs one rating session at a time, from Open through a choice of stars to Close, with open_ and
 * thanking_ deciding which calls are accepted. A rating of four or more closes at once after
 * opening the store page, while a lower one goes through a timed routine that shows the thanks
 * first. Both ways and Later end in Close, which resets the state and hides the panel before it
 * reports the answer and runs the caller's action.
 */
#include "platform/ui/ui_rating_dialog.h"

#include <algorithm>

#include "platform/core/scene_node.h"
#include "platform/services/device.h"
#include "platform/services/log.h"
#include "platform/services/rating_popup.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_graphic.h"

namespace shimmer {

namespace {
constexpr int kStarCount = 5;
}

void UiRatingDialog::OnEnable() { RatingPopup::SetDialog(this); }

void UiRatingDialog::OnDisable() {
    // Another dialog may have registered since, and its registration must stay.
    if (RatingPopup::Dialog() == this) RatingPopup::SetDialog(nullptr);
}

bool UiRatingDialog::HasSettings() const {
    for (const std::string* text : {&question, &rateText, &laterText, &thanksText, &androidStoreURL, &iosStoreURL})
        if (text->empty()) return false;
    if (!panel || !questionLabel || !rateButton || stars.size() != kStarCount) return false;
    // A list of the right length can still hold empty references, so each star is checked too.
    return std::all_of(stars.begin(), stars.end(), [](const Ref<UiImage>& s) { return static_cast<bool>(s); });
}

bool UiRatingDialog::Open(std::function<void()> onClosed) {
    if (open_ || !HasSettings()) return false;
    open_ = true;
    thanking_ = false;
    chosen_ = 0;
    onClosed_ = std::move(onClosed);
    questionLabel->text = question;
    if (rateLabel) rateLabel->text = rateText;
    if (laterLabel) laterLabel->text = laterText;
    rateButton->interactable = false;  // until a star is chosen
    if (laterButton) laterButton->interactable = true;
    PaintStars();
    panel->SetActive(true);
    return true;
}

void UiRatingDialog::PaintStars() {
    for (size_t i = 0; i < stars.size(); ++i)
        if (stars[i]) stars[i]->color = static_cast<int>(i) < chosen_ ? starOn : starOff;
}

void UiRatingDialog::SetStars(int count) {
    if (!open_ || thanking_) return;
    // A count of 0 becomes 1 and 9 becomes 5, so any accepted call leaves a choice that Rate can
    // send.
    chosen_ = std::clamp(count, 1, kStarCount);
    PaintStars();
    if (rateButton) rateButton->interactable = true;
}

void UiRatingDialog::Rate() {
    if (!open_ || thanking_ || chosen_ < 1) return;
    if (chosen_ >= 4) {
        Device::OpenURL(Device::isIOS() ? iosStoreURL : androidStoreURL);
        Close(chosen_);
        return;
    }
    StartRoutine(ThankThenClose(chosen_));
}

void UiRatingDialog::Later() {
    if (!open_ || thanking_) return;
    Close(0);
}

Routine UiRatingDialog::ThankThenClose(int given) {
    // From here until Close, SetStars, Rate and Later return early, so the rating being thanked
    // for can't change or be answered twice.
    thanking_ = true;
    questionLabel->text = thanksText;
    if (rateButton) rateButton->interactable = false;
    if (laterButton) laterButton->interactable = false;
    co_await WaitForSecondsRealtime(thanksSeconds);
    Close(given);
}

void UiRatingDialog::Close(int given) {
    open_ = false;
    thanking_ = false;
    if (panel) panel->SetActive(false);
    RatingPopup::Answered(given);
    // The closing action may open the dialog again: take it out first.
    if (auto closed = std::exchange(onClosed_, nullptr)) closed();
}

}  // namespace shimmer
