// The rating pop-up's dialog: a question, five stars, "Rate" and "Later".
// Its texts and store pages are its settings, written in the scene; without
// them a forced show does nothing (see RatingPopup).
//
// A high rating (4 or 5 stars) opens the store page of the platform; a lower
// one thanks the player for a moment. Either way, and on "Later", the dialog
// closes and tells the pop-up's answer handler the stars given (0 for later).
//
// The component sits on a node that stays active; `panel`, its child, is what
// opens and closes. Star buttons call SetStars with their number.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace shimmer {

class UiButton;
class UiImage;
class UiLabel;

class UiRatingDialog : public Component {
public:
    static constexpr const char* kTypeName = "UiRatingDialog";

    // ---- settings ----
    std::string question;
    std::string rateText;
    std::string laterText;
    std::string thanksText;
    // The game's store pages: the iOS one on iOS, the Android one elsewhere.
    std::string androidStoreURL;
    std::string iosStoreURL;
    // How long the thanks stay, in seconds of real time.
    float thanksSeconds = 1.5f;
    Color starOn{1.0f, 0.8f, 0.2f, 1.0f};
    Color starOff{0.55f, 0.55f, 0.6f, 1.0f};

    // ---- widgets ----
    Ref<SceneNode> panel;
    Ref<UiLabel> questionLabel;
    Ref<UiLabel> rateLabel;
    Ref<UiLabel> laterLabel;
    // Five, first to fifth.
    std::vector<Ref<UiImage>> stars;
    Ref<UiButton> rateButton;
    Ref<UiButton> laterButton;

    void OnEnable() override;
    void OnDisable() override;

    // Every text and page given, and the widgets to show them.
    bool HasSettings() const;
    // Opens the dialog with no star chosen; `onClosed` runs when it closes.
    // False, doing nothing, without settings or when it is open already.
    bool Open(std::function<void()> onClosed);
    bool isOpen() const { return open_; }
    int chosenStars() const { return chosen_; }

    // The player's choice of 1 to 5 stars (the star buttons).
    void SetStars(int count);
    // Sends the rating chosen; nothing before a star is chosen.
    void Rate();
    // Closes without a rating.
    void Later();

    template <class V>
    static void Fields(V& v) {
        v("question", &UiRatingDialog::question);
        v("rateText", &UiRatingDialog::rateText);
        v("laterText", &UiRatingDialog::laterText);
        v("thanksText", &UiRatingDialog::thanksText);
        v("androidStoreURL", &UiRatingDialog::androidStoreURL);
        v("iosStoreURL", &UiRatingDialog::iosStoreURL);
        v("thanksSeconds", &UiRatingDialog::thanksSeconds);
        v("starOn", &UiRatingDialog::starOn);
        v("starOff", &UiRatingDialog::starOff);
        v("panel", &UiRatingDialog::panel);
        v("questionLabel", &UiRatingDialog::questionLabel);
        v("rateLabel", &UiRatingDialog::rateLabel);
        v("laterLabel", &UiRatingDialog::laterLabel);
        v("stars", &UiRatingDialog::stars, Limit{0, 5});
        v("rateButton", &UiRatingDialog::rateButton);
        v("laterButton", &UiRatingDialog::laterButton);
        v.Method("SetStars", &UiRatingDialog::SetStars);
        v.Method("Rate", &UiRatingDialog::Rate);
        v.Method("Later", &UiRatingDialog::Later);
    }

private:
    void PaintStars();
    // Closes and reports `stars` to the answer handler.
    void Close(int stars);
    Routine ThankThenClose(int stars);

    bool open_ = false;
    bool thanking_ = false;
    int chosen_ = 0;
    std::function<void()> onClosed_;
};

}  // namespace shimmer
