#pragma once
// The shop: one life for gold, confirmed in place in its row, and lives for inviting Facebook
// friends, at most once in FacebookInvitationRewardMinDays days (a count-down shows until then).

#include <chrono>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/Task.h"
#include "engine/Color.h"
#include "engine/DisplayObject.h"
#include "engine/RectTransform.h"
#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "screens/LettrixFrameScene.h"

namespace engine {
class FacebookSdk;
}

class ShopScene : public LettrixFrameScene {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // The banner colour of a bought life: a green dark enough for its white text (contrast about 5:1).
    static constexpr engine::Color PurchasedColor{23 / 255.0f, 128 / 255.0f, 77 / 255.0f, 1};
    // The banner colour of a refused purchase or a failed invitation.
    static constexpr engine::Color RefusedColor{1, 0, 0, 1};
    // How long the invitation dialog may take to answer before the invitation counts as failed.
    static constexpr double InvitationAnswerSeconds = 60;
    // How long a purchase's banner keeps the back button hidden.
    static constexpr std::chrono::milliseconds PurchaseFeedbackShown{1100};

    // The caption of the Facebook invitation offer.
    engine::Text* FacebookInviteText = nullptr;

    // Opens or closes the gold-for-life confirmation.
    void OnAddLiveClicked();
    // Buys one life for LiveGoldCost gold (in the background).
    void OnAddLivesConfirmClick();
    // Invites Facebook friends for lives (in the background).
    void OnFacebookInviteClicked();

    // Writes the gold-for-life message and the invitation offer.
    void UpdateTexts();
    // Whether the gold-for-life confirmation is open.
    bool PurchaseButtonsOpen() const { return _purchaseButtonsIsOpen; }
    // The last rewarded invitation as read when the scene started (the epoch before that).
    std::chrono::system_clock::time_point LastFacebookInvitationDate() const { return _lastFacebookInvitationDate; }

    // The current UTC time the count-down is measured against.
    static std::chrono::system_clock::time_point UtcNow();
    // Replaces the count-down's clock (tests); an empty one restores the system clock.
    static void SetClock(Clock clock);

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    // Initialises the SDK, reads the invitation date, finds the row objects and writes the texts.
    base::Task<> OnStartAsync() override;
    void OnLocalize() override;
    // The invitation count-down from the first frame on, then the base scene's per-frame step.
    void Update(double deltaTime) override;

    // The asynchronous bodies of the handlers.
    base::Task<> OnAddLivesConfirmClickAsync();
    // Pays for one life and adds it, as one change; the screen's task only shows the result, so a
    // purchase under way ends even when the screen has gone. Ends with whether the gold sufficed;
    // throws ProfileSaveException, neither paid nor added, when the save fails.
    static base::Task<bool> BuyLife(LettrixService& service);
    base::Task<> OnFacebookInviteClickedAsync();

private:
    static Clock& ClockSource();
    // The Facebook SDK, or null when the program has none.
    engine::FacebookSdk* Facebook() const;
    // Initialises the SDK when it is not; false when it is still not initialised (or there is none).
    base::Task<bool> EnsureFacebookInitialized();
    // Opens the invitation dialog and waits, a frame at a time, for its answer; an empty object when
    // the SDK cannot be initialised or the dialog has not answered within InvitationAnswerSeconds.
    base::Task<nlohmann::ordered_json> AskForInvitation();
    // Finds the row objects (when not found yet).
    void FindObjects();
    // Shows `text` tinted `color` on the invitation button's banner and waits for it to go.
    base::Task<> ShowInvitationFeedback(std::string text, engine::Color color);
    // The width of the gold-for-life row (0 without one).
    float AddLivesWidth() const;
    // Sets the right offset of the message, keeping its vertical one.
    void SetMessageRight(float right);
    // Shows or hides the back button.
    void ShowBackButton(bool shown);

    engine::RectTransform* _addLives = nullptr;
    engine::RectTransform* _addLiveMessage = nullptr;
    engine::Text* _addLiveMessageText = nullptr;
    engine::DisplayObject* _backButton = nullptr;
    bool _purchaseButtonsIsOpen = false;
    std::chrono::system_clock::time_point _lastFacebookInvitationDate{};
    // Purchases whose banner is still showing; the back button stays hidden while any is.
    int _purchasesShowing = 0;
    // Whether the caption showed the count-down in the last frame.
    bool _countingDown = false;
};
