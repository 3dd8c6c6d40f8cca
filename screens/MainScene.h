#pragma once
// The main menu: the player's card (avatar, name, level), lives and gold, the rewarded advertisement
// for gold with its cool-down, the play button, the way to every other part of the game, the badge
// that tells something waits in the social area, and a panel explaining the menu on the first visit.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Task.h"
#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/SceneRegistry.h"
#include "engine/Sequence.h"
#include "engine/Text.h"
#include "engine/Tween.h"
#include "game/GameEnums.h"
#include "screens/LettrixFrameScene.h"

class MainScene : public LettrixFrameScene {
public:
    // The current UTC time.
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // The participant ids of chats that hold unread messages.
    using UnreadChatSource = std::function<base::Task<std::vector<std::int32_t>>()>;

    // Form of the option "LastWatchRewardedAdDate" (UTC, invariant culture).
    static constexpr const char* AdDateFormat = "dd-MM-yyyy HH:mm:ss";
    // The largest gold total, so that rewarded gold is never capped.
    static constexpr std::int32_t NoGoldLimit = 2147483647;
    // How long a result caption of the ad button stays before the count-down or offer comes back.
    static constexpr std::chrono::milliseconds CaptionHold{1000};
    // How far the heart's scale shakes: a fifth of its size (a shake of several whole sizes would
    // turn the heart inside out).
    static constexpr float HeartShakeStrength = 0.2f;
    // The tutorial panel's lines (localisation keys), in panel order.
    static const std::vector<std::string>& TutorialLineKeys();

    // --- fields bound from the asset (all required) ---
    engine::Image* AvatarImage = nullptr;
    engine::Text* NameText = nullptr;
    engine::Text* LivesText = nullptr;
    engine::Text* GoldsText = nullptr;
    engine::Text* LevelText = nullptr;
    engine::Text* RewardedAdText = nullptr;
    engine::RectTransform* HearthSprite = nullptr;
    // The rewarded-ad button; its Button's interactable flag follows the cool-down.
    engine::RectTransform* WatchAdIcon = nullptr;
    engine::Image* GoldGlowSprite = nullptr;
    engine::DisplayObject* SocialBadge = nullptr;
    engine::DisplayObject* TutorialInfo = nullptr;

    // --- labels localised by the scene; bound from the asset when present ---
    engine::Text* PlayText = nullptr;
    engine::Text* StyleText = nullptr;
    engine::Text* PVPText = nullptr;
    engine::Text* SocialText = nullptr;
    engine::Text* ShopText = nullptr;
    engine::Text* SettingsText = nullptr;
    engine::Text* HowToText = nullptr;
    engine::Text* TutorialTitleText = nullptr;
    // The tutorial panel's lines, one per part of the menu.
    std::vector<engine::Text*> TutorialLineTexts;
    engine::Text* TutorialCloseText = nullptr;

    // --- handlers; each starts its work in the background without blocking input ---
    // Goes to "ProfileScene".
    void OnProfileClick();
    // Goes to "SettingsScene".
    void OnSettingsClick();
    // Starts a solo game in the style of the option "GameStyle", or shows the kept one when it is a
    // solo game of that style (see PlayScreenRoute).
    void OnPlayClick();
    // Whether PLAY shows the waiting game of the chosen style again (its label then reads RESUME).
    bool PlayResumes() const;
    // Goes to "StyleScene", where a match style is chosen.
    void OnPVPClick();
    // Goes to "SocialScene".
    void OnSocialClick();
    // Goes to "ShopScene".
    void OnShopClick();
    // Offers a rewarded advertisement for gold (see WatchRewardedAd).
    void OnWatchAdClick();
    // Goes to "TutorialScene".
    void OnHowToClick();
    // Hides the tutorial panel and shows the menu's texts again.
    void OnTutorialCloseClicked();

    // --- steps, public for tests ---
    // Puts the profile's name, level, lives, gold and avatar on the card.
    void UpdateTexts();
    // Shows the tutorial panel once: nothing when "ShowTutorial" is -1, else shows it, hides the
    // object "Texts" and sets "ShowTutorial" to -1.
    void ShowTutorialInfo();
    // Brings the rewarded-ad button up to date with the cool-down (called every frame).
    void UpdateRewardedAdButton();
    // Decides once whether the social badge shows: a friend request waits, or a friend ("F") has
    // unread chat messages.
    base::Task<> CheckBadgeNotifications();
    // Acts on the rewarded-ad popup's answer: 1 grants the prize and starts the cool-down, anything
    // else says the player is not eligible; the caption holds for CaptionHold. A prize whose save
    // fails is not given: the information popup says so.
    base::Task<> HandleRewardedAdResult(int result);
    // Earns the prize of a watched video and records when; not the screen's own task, so a reward
    // under way is kept even when the menu has gone.
    static base::Task<> CollectAdReward(LettrixApplication& application, std::int32_t prize);

    // The style of the option "GameStyle"; Paced (with a warning) for a name no style has.
    GameStyle CurrentStyle() const { return _currentStyle; }
    // Gold per watched advertisement, read at start.
    std::int32_t RewardedAdPrize() const { return _rewardedAdPrize; }
    // Minutes of cool-down between two advertisements, read at start.
    std::int32_t RewardedAdFrequency() const { return _rewardedAdFrequency; }
    // The running watch-ad icon sequence, the heart shake, the gold glow and the badge sequence (null
    // before they are built).
    const std::shared_ptr<engine::Sequence>& WatchAdSequence() const { return _watchAdSequence; }
    const std::shared_ptr<engine::Tween>& HeartShake() const { return _heartShake; }
    const std::shared_ptr<engine::Tween>& GoldGlow() const { return _goldGlow; }
    const std::shared_ptr<engine::Sequence>& BadgeSequence() const { return _badgeSequence; }

    // "dd-MM-yyyy HH:mm:ss" read exactly (two-digit day, month, hour, minute and second, four-digit
    // year, a real calendar date); none for any other text.
    static std::optional<std::chrono::system_clock::time_point> ParseAdDate(std::string_view text);
    // `time` (whole seconds, UTC) in the form ParseAdDate reads.
    static std::string FormatAdDate(std::chrono::system_clock::time_point time);

    // The UTC time the cool-down is measured on.
    static std::chrono::system_clock::time_point UtcNow();
    // Measures on `clock` from now on; none goes back to the system clock.
    static void SetClock(Clock clock);
    // Where the unread-chat participants come from instead of the chat store; none goes back to the store.
    static void SetUnreadChatSource(UnreadChatSource source);

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    // The start steps: constants and style, badge check, animations, texts, tutorial.
    void OnStart() override;
    // Static labels and the profile texts in the current language.
    void OnLocalize() override;
    // The rewarded-ad button, every frame.
    void OnUpdate() override;
    // Kills the animations.
    void OnDestroy() override;

private:
    void StartAnimations();
    void ShowBadge();
    std::shared_ptr<engine::Sequence> SquashAndJump(engine::RectTransform& target, double squash, double stretch,
                                                    float rise, float power, double jump);
    GameStyle ReadStyle() const;
    void GoTo(std::string sceneName);
    bool IsInternetReachable() const;
    base::Task<> WatchRewardedAd();
    base::Task<> HoldCaption(std::string caption);

    static Clock& ClockSource();
    static UnreadChatSource& UnreadSource();

    std::int32_t _rewardedAdPrize = 0;
    std::int32_t _rewardedAdFrequency = 0;
    GameStyle _currentStyle = GameStyle::Paced;
    std::shared_ptr<engine::Sequence> _watchAdSequence;
    std::shared_ptr<engine::Tween> _heartShake;
    std::shared_ptr<engine::Tween> _goldGlow;
    std::shared_ptr<engine::Sequence> _badgeSequence;
    engine::ObjectHandle _texts;
    bool _rewindPending = false;
    int _captionHolds = 0;
};
