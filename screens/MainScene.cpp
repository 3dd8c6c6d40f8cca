/*
 * Runs the main menu: profile figures, tutorial panel, rewarded-ad button, social badge and the
 * ways into the other screens. OnStart loads the prize, cool-down and style that the later steps
 * rely on, then starts the badge check and the animations. The stored date of the last ad drives
 * the button: OnUpdate derives the countdown from it, and collecting a reward rewrites it. Two
 * pieces of state link the coroutines and callbacks to that update: _captionHolds keeps a result
 * caption on screen, and _rewindPending asks the icon's animation to come to rest.
 */
#include "screens/MainScene.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/EnumNames.h"
#include "base/Scheduler.h"
#include "base/TextFormat.h"
#include "chat/TavrinChatManager.h"
#include "services/AnalyticsService.h"
#include "engine/Button.h"
#include "engine/Stage.h"
#include "engine/TweenManager.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinSceneManager.h"
#include "frame/TavrinUtils.h"
#include "game/GameConsts.h"
#include "screens/LettrixAds.h"
#include "screens/PlayScene.h"
#include "screens/PlayScreenRoute.h"
#include "screens/Refusals.h"
#include "screens/RootScene.h"

namespace {

using SystemTime = std::chrono::system_clock::time_point;

// Null when no tween manager exists. StartAnimations and ShowBadge test for that before they call
// the helpers below, which use the result unchecked.
engine::TweenManager* Tweens() { return engine::TweenManager::TryCurrent(); }

// The digits of `text` as a number; none unless every character is a digit.
std::optional<int> Digits(std::string_view text) {
    // An empty text gives 0 and there is no overflow check; ParseAdDate passes only slices of two
    // or four characters, so neither matters there.
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Tweens one axis of `rect`'s scale to `end` over `seconds`; harmless once the object is gone.
std::shared_ptr<engine::Tween> ScaleAxis(engine::RectTransform& rect, int axis, float end, double seconds,
                                         engine::Ease ease) {
    // The tween can outlast the object, so the getter and setter test this token before they touch
    // the raw pointer.
    const auto life = rect.Owner().Liveness();
    engine::RectTransform* target = &rect;
    auto tween = Tweens()->To<float>(
        [target, life, axis] { return life.expired() ? 0.0f : target->LocalScale()[axis]; },
        [target, life, axis](float v) {
            if (life.expired()) return;
            // Reads the current scale and replaces one component, so an X and a Y tween running
            // together do not undo each other.
            glm::vec3 scale = target->LocalScale();
            scale[axis] = v;
            target->SetLocalScale(scale);
        },
        end, seconds);
    tween->SetEase(ease);
    return tween;
}

void KillTween(const std::shared_ptr<engine::Tween>& tween) {
    if (tween) tween->Kill();
}

}  // namespace

// --- clock and chat seams ---

MainScene::Clock& MainScene::ClockSource() {
    // Empty until SetClock fills it; UtcNow then falls back to the system clock. A function-local
    // static is built on first use, whatever the initialization order of other files.
    static Clock clock;
    return clock;
}

MainScene::UnreadChatSource& MainScene::UnreadSource() {
    static UnreadChatSource source;
    return source;
}

SystemTime MainScene::UtcNow() {
    // The cool-down tests and the stored reward date both take their time from here, so a replaced
    // clock moves them together.
    const Clock& clock = ClockSource();
    return clock ? clock() : std::chrono::system_clock::now();
}

void MainScene::SetClock(Clock clock) { ClockSource() = std::move(clock); }

void MainScene::SetUnreadChatSource(UnreadChatSource source) { UnreadSource() = std::move(source); }

// --- the ad date ---

std::optional<SystemTime> MainScene::ParseAdDate(std::string_view text) {
    // dd-MM-yyyy HH:mm:ss, positions fixed.
    if (text.size() != 19 || text[2] != '-' || text[5] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    // The length test above keeps these fixed offsets inside the text. Digits refuses signs and
    // spaces, so "+1" or " 1" is not accepted as a day.
    const auto day = Digits(text.substr(0, 2));
    const auto month = Digits(text.substr(3, 2));
    const auto year = Digits(text.substr(6, 4));
    const auto hour = Digits(text.substr(11, 2));
    const auto minute = Digits(text.substr(14, 2));
    const auto second = Digits(text.substr(17, 2));
    if (!day || !month || !year || !hour || !minute || !second) return std::nullopt;
    // Year 0 is refused, and so is second 60: leap seconds have no place in this format.
    if (*year < 1 || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Catches what the digit checks let through, such as month 13, day 0, 31 April, or 29 February
    // outside a leap year.
    if (!date.ok()) return std::nullopt;
    // The parts are taken as UTC, with no time-zone shift.
    return SystemTime(std::chrono::sys_days(date)) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
           std::chrono::seconds(*second);
}

std::string MainScene::FormatAdDate(SystemTime time) {
    // Writes the form ParseAdDate reads. Fractions of a second are dropped, so 10:20:30.9 becomes
    // 10:20:30 and a round trip can lose just under a second.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const auto days = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day date{days};
    // Subtracting midnight leaves the time of day, which hh_mm_ss splits into its parts.
    const std::chrono::hh_mm_ss clock{seconds - days};
    return fmt::format("{:02}-{:02}-{:04} {:02}:{:02}:{:02}", static_cast<unsigned>(date.day()),
                       static_cast<unsigned>(date.month()), static_cast<int>(date.year()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

// --- start ---

const std::vector<std::string>& MainScene::TutorialLineKeys() {
    // The order matters: OnLocalize puts line i into TutorialLineTexts[i]. The strings are lookup
    // keys for the localizer, so rewording one here also changes the key.
    static const std::vector<std::string> keys = {
        "Tap PLAY for a solo game in your style.",
        "Versus: a match against the bot or a friend.",
        "Social: your friends, requests and chats.",
        "Watch an ad now and then for free gold.",
    };
    return keys;
}

GameStyle MainScene::ReadStyle() const {
    const auto name = Application().GetUserOptionValue<std::string>("GameStyle");
    if (const auto style = base::EnumFromString<GameStyle>(name)) return *style;
    // An unknown name does not stop the menu; it is logged and solo play continues as Paced.
    spdlog::warn("main menu: unknown game style '{}', playing Paced", name);
    return GameStyle::Paced;
}

void MainScene::OnStart() {
    // These three values come first because StartAnimations compares against the cool-down and
    // UpdateTexts shows the level of the current style.
    _rewardedAdPrize = Service().RewardedAdPrize();
    _rewardedAdFrequency = Service().RewardedAdFrequency();
    _currentStyle = ReadStyle();

    // The badge check may wait for chat data, so it runs as a task owned by this scene while the
    // rest of the menu starts.
    TavrinAsync::Run(*this, [this]() { return CheckBadgeNotifications(); });
    StartAnimations();
    UpdateTexts();
    if (Application().GetUserOptionValue<int>("ShowTutorial") != -1) ShowTutorialInfo();
}

void MainScene::OnLocalize() {
    // Text fields are optional and skipped when null. The play caption depends on whether a kept
    // game would resume, so it is worked out again on each call.
    if (PlayText) PlayText->SetText(TavrinLocalizer::Localize(PlayResumes() ? "RESUME" : "PLAY"));
    if (StyleText) StyleText->SetText(TavrinLocalizer::Localize(base::EnumToString(_currentStyle)));
    if (PVPText) PVPText->SetText(TavrinLocalizer::Localize("Versus"));
    if (SocialText) SocialText->SetText(TavrinLocalizer::Localize("Social"));
    if (ShopText) ShopText->SetText(TavrinLocalizer::Localize("Shop"));
    if (SettingsText) SettingsText->SetText(TavrinLocalizer::Localize("Settings"));
    if (HowToText) HowToText->SetText(TavrinLocalizer::Localize("How To"));
    if (TutorialTitleText) TutorialTitleText->SetText(TavrinLocalizer::Localize("Welcome to Lettrix!"));
    const auto& lines = TutorialLineKeys();
    // Stops at the shorter of the two lists, so a scene with fewer or more lines than keys is
    // accepted.
    for (std::size_t i = 0; i < TutorialLineTexts.size() && i < lines.size(); ++i)
        if (TutorialLineTexts[i]) TutorialLineTexts[i]->SetText(TavrinLocalizer::Localize(lines[i]));
    if (TutorialCloseText) TutorialCloseText->SetText(TavrinLocalizer::Localize("GOT IT"));
    // The level line is made from a translated pattern, so it has to be rebuilt when the language
    // changes.
    UpdateTexts();
}

void MainScene::UpdateTexts() {
    auto& service = Service();
    if (NameText) NameText->SetText(service.UserDisplayName());
    if (LevelText) LevelText->SetText(base::Format(TavrinLocalizer::Localize("Level - {0}"), service.UserLevel(_currentStyle)));
    // A negative count is shown as 0; the service's own value is not changed.
    if (LivesText) LivesText->SetText(base::Format("{0}", std::max<std::int32_t>(0, service.UserLife())));
    if (GoldsText) GoldsText->SetText(TavrinUtils::FormatGold(std::max<std::int32_t>(0, service.UserGold())));
    if (AvatarImage) {
        // The local keeps the name alive for the string_view used in the lookup and for the
        // warning. An unknown avatar leaves the previous picture in place.
        const auto avatar = service.UserAvatar();
        if (const auto sprite = GameConsts::GetAvatarSprite(std::string_view(avatar)))
            AvatarImage->Sprite = *sprite;
        else
            spdlog::warn("main menu: no picture for avatar '{}'", avatar);
    }
}

// --- tutorial ---

void MainScene::ShowTutorialInfo() {
    if (Application().GetUserOptionValue<int>("ShowTutorial") == -1) return;
    if (TutorialInfo) TutorialInfo->SetActive(true);
    engine::DisplayObject* texts = Owner().FindInChildren("Texts", true);
    // A handle instead of a pointer, so closing the panel later can tell whether the object still
    // exists.
    _texts = engine::ObjectHandle(texts);
    if (texts) texts->SetActive(false);
    // Marked as shown when the panel opens, not when it closes: a player who leaves without
    // pressing the button does not get it again.
    Application().SetUserOptionValue("ShowTutorial", -1);
}

void MainScene::OnTutorialCloseClicked() {
    if (TutorialInfo) TutorialInfo->SetActive(false);
    // Brings back the texts hidden on opening. Get gives null when none were found, and nothing is
    // then restored.
    if (auto* texts = _texts.Get()) texts->SetActive(true);
    _texts = {};
}

// --- animations ---

std::shared_ptr<engine::Sequence> MainScene::SquashAndJump(engine::RectTransform& target, double squash,
                                                           double stretch, float rise, float power, double jump) {
    // Append starts a new step and Join runs alongside the latest one. With the watch-ad icon's
    // values the icon flattens to 1.1 by 0.9 in 0.5 s, then stretches to 0.9 by 1.1 in 0.25 s
    // while a 0.2 s hop lifts it: 0.75 s a pass, not counting the delay. The caller must have made
    // sure that a tween manager exists.
    auto& tweens = *Tweens();
    auto sequence = tweens.CreateSequence();
    sequence->Append(ScaleAxis(target, 0, 1.1f, squash, engine::Ease::InOutBack));
    sequence->Join(ScaleAxis(target, 1, 0.9f, squash, engine::Ease::InOutBack));
    sequence->SetDelay(1.0);
    sequence->Append(ScaleAxis(target, 0, 0.9f, stretch, engine::Ease::OutExpo));
    sequence->Join(ScaleAxis(target, 1, 1.1f, stretch, engine::Ease::OutExpo));
    // The hop needs the same liveness guard as the scale tweens, since it too holds a raw pointer.
    const auto life = target.Owner().Liveness();
    engine::RectTransform* rect = &target;
    auto hop = tweens.Jump([rect, life] { return life.expired() ? glm::vec3(0) : rect->LocalPosition(); },
                           [rect, life](glm::vec3 v) {
                               if (!life.expired()) rect->SetLocalPosition(v);
                           },
                           target.LocalPosition() + glm::vec3(0, rise, 0), power, 1, jump);
    hop->SetEase(engine::Ease::OutExpo);
    sequence->Join(hop);
    // Endless back-and-forth: odd passes end in the stretched, raised pose and even passes back at
    // rest. The cool-down rewind in StartAnimations relies on this parity.
    sequence->SetLoops(-1, engine::LoopType::Yoyo);
    // Marks the motion as decoration, the kind the ReducedMotion option puts to rest.
    sequence->SetDecorative();
    return sequence;
}

void MainScene::StartAnimations() {
    // Without a tween manager the animation members stay null; the code that uses them later tests
    // for that.
    if (!Tweens()) return;
    auto& tweens = *Tweens();
    if (WatchAdIcon) {
        _watchAdSequence = SquashAndJump(*WatchAdIcon, 0.5, 0.25, 20, 0.01f, 0.2);
        // A rewind asked for during the cool-down waits for the end of the loop step under way. Played
        // back from there the rewind would retrace every loop so far, so it retraces one step at most:
        // from the far pose it steps back from the end of the first loop, at rest it simply stops.
        const std::weak_ptr<engine::Sequence> sequence = _watchAdSequence;
        const auto life = Liveness();
        // The sequence stores this callback, so the callback holds it only weakly; a shared
        // pointer would make a cycle that keeps the sequence alive. The separate token guards the
        // scene's own members.
        _watchAdSequence->OnStepComplete([this, life, sequence] {
            if (life.expired() || !_rewindPending) return;
            _rewindPending = false;
            auto running = sequence.lock();
            if (!running) return;
            // An even count means the icon is back in its starting pose, so the rewind changes
            // nothing visible.
            if (running->CompletedLoops() % 2 == 0) {
                running->Rewind();
            } else {
                // After 3 passes, say, the icon is in the far pose, which is also how pass 1 ends.
                // Moving the playhead to the end of that single pass does not show, and the smooth
                // rewind then retraces one pass instead of three.
                running->Goto(running->Duration(false));
                running->SmoothRewind();
            }
        });
    }
    if (HearthSprite) {
        const auto life = HearthSprite->Owner().Liveness();
        engine::RectTransform* heart = HearthSprite;
        // A gone object reads as scale 1 and ignores writes, so the endless shake never touches a
        // destroyed heart.
        _heartShake = tweens.Shake([heart, life] { return life.expired() ? glm::vec3(1) : heart->LocalScale(); },
                                   [heart, life](glm::vec3 v) {
                                       if (!life.expired()) heart->SetLocalScale(v);
                                   },
                                   1.0, HeartShakeStrength, 3, 60, true);
        _heartShake->SetLoops(-1, engine::LoopType::Yoyo).SetDecorative();
    }
    if (GoldGlowSprite) {
        const auto life = GoldGlowSprite->Liveness();
        engine::Image* glow = GoldGlowSprite;
        // Fades from the glow's present colour to opaque white and back, one second each way.
        _goldGlow = tweens.To<glm::vec4>(
            [glow, life] {
                if (life.expired()) return glm::vec4(1);
                const auto c = glow->GetColor();
                return glm::vec4(c.R, c.G, c.B, c.A);
            },
            [glow, life](glm::vec4 v) {
                if (!life.expired()) glow->SetColor({v.r, v.g, v.b, v.a});
            },
            glm::vec4(1), 1.0);
        _goldGlow->SetLoops(-1, engine::LoopType::Yoyo).SetDecorative();
    }

    if (_watchAdSequence) {
        const auto stored = ParseAdDate(Application().GetUserOptionValue<std::string>("LastWatchRewardedAdDate"));
        // Paused before the first update when a cool-down is already running. Otherwise
        // UpdateRewardedAdButton would find it playing and the icon would finish a pass before
        // coming to rest.
        if (stored && UtcNow() - *stored < std::chrono::minutes(_rewardedAdFrequency)) _watchAdSequence->Pause();
    }
}

void MainScene::OnDestroy() {
    // These animations loop without end, so they have to be stopped explicitly when the scene
    // goes; KillTween accepts the ones that were never created.
    KillTween(_watchAdSequence);
    KillTween(_heartShake);
    KillTween(_goldGlow);
    KillTween(_badgeSequence);
    LettrixFrameScene::OnDestroy();
}

// --- the rewarded-ad button ---

void MainScene::OnUpdate() { UpdateRewardedAdButton(); }

void MainScene::UpdateRewardedAdButton() {
    // The state is worked out afresh from the stored option on each update, so a newly written
    // reward date starts the countdown without any other signal. An unreadable date leaves button
    // and caption as they are.
    const auto stored = ParseAdDate(Application().GetUserOptionValue<std::string>("LastWatchRewardedAdDate"));
    if (!stored) return;
    const auto now = UtcNow();
    engine::Button* button = WatchAdIcon ? WatchAdIcon->Owner().GetComponent<engine::Button>() : nullptr;
    // A result caption ("No Internet", "Earned ...") stays for its second; the rest goes on.
    const bool captionFree = _captionHolds == 0;
    if (now - *stored < std::chrono::minutes(_rewardedAdFrequency)) {
        if (button) button->SetInteractable(false);
        // With a cool-down of 30 minutes, an ad at 12:00:00 and the time now 12:10:15.4, 19 min
        // 44.6 s remain; rounding down shows 00:19:44.
        const auto remaining = std::chrono::floor<std::chrono::seconds>(*stored + std::chrono::minutes(_rewardedAdFrequency) - now);
        const std::chrono::hh_mm_ss parts{remaining};
        if (RewardedAdText && captionFree)
            RewardedAdText->SetText(base::Format(TavrinLocalizer::Localize("Next Ad in\n{0:00}:{1:00}:{2:00}"),
                                                 parts.hours().count() % 24, parts.minutes().count(),
                                                 parts.seconds().count()));
        // Only asks for the rewind; the step callback carries it out. The backwards test keeps a
        // rewind already under way from being requested again on every update.
        if (_watchAdSequence && _watchAdSequence->IsPlaying() && !_watchAdSequence->IsBackwards())
            _rewindPending = true;
    } else {
        if (button) button->SetInteractable(true);
        if (RewardedAdText && captionFree)
            RewardedAdText->SetText(base::Format(TavrinLocalizer::Localize("Earn\n{0} Golds"), TavrinUtils::FormatGold(_rewardedAdPrize)));
        // Withdraws a rewind that has not happened yet, so the icon does not stop just after the
        // ad became available again.
        _rewindPending = false;
        if (_watchAdSequence && !_watchAdSequence->IsPlaying()) _watchAdSequence->Play();
    }
}

bool MainScene::IsInternetReachable() const { return LettrixAds::IsInternetReachable(Application()); }

base::Task<> MainScene::HoldCaption(std::string caption) {
    if (RewardedAdText) RewardedAdText->SetText(std::move(caption));
    // A count and not a flag, because holds can overlap: with two running, the first to end lowers
    // it from 2 to 1 and the caption stays until the second ends. UpdateRewardedAdButton writes
    // its own caption only at 0.
    ++_captionHolds;
    try {
        co_await base::Delay(CaptionHold);
    } catch (const base::OwnerGoneException&) {
        throw;  // the scene has gone: nothing of it to touch
    } catch (...) {
        // Other failures must still release the hold, or the countdown caption would never return.
        --_captionHolds;
        throw;
    }
    --_captionHolds;
}

void MainScene::OnWatchAdClick() {
    // Sent on the click itself, before reachability and the popup are checked, so it counts
    // attempts and not ads actually seen.
    LettrixAds::SendEvent(Application(), engine::AdAction::Show, engine::AdType::RewardedVideo, "show_rewarded_ad");
    TavrinAsync::Run(*this, [this]() { return WatchRewardedAd(); });
}

base::Task<> MainScene::WatchRewardedAd() {
    // Checked before the popup opens, so an offline player gets a short caption on the button
    // instead.
    if (!IsInternetReachable()) {
        co_await HoldCaption(TavrinLocalizer::Localize("No Internet"));
        co_return;
    }
    TavrinSceneManager& manager = Application().SceneManager();
    if (!manager.HasScene("RewardedAdPopupScene")) {
        TavrinSceneArguments soon{{"Message", std::string(TavrinLocalizer::Localize("Coming soon"))}};
        co_await manager.Popup("InfoPopupScene", std::move(soon));
        co_return;
    }
    // The popup's result decides the outcome: HandleRewardedAdResult treats 1 as earned and
    // anything else as not.
    const int result = co_await manager.Popup("RewardedAdPopupScene");
    co_await HandleRewardedAdResult(result);
}

base::Task<> MainScene::CollectAdReward(LettrixApplication& application, std::int32_t prize) {
    // The gold comes first: if this throws, neither the event nor the new date is written, and the
    // player can try again without a cool-down.
    co_await application.Service().EarnGold("ad", prize, NoGoldLimit);
    LettrixAds::SendEvent(application, engine::AdAction::RewardReceived, engine::AdType::RewardedVideo,
                          "earn_reward_ad");
    application.SetUserOptionValue("LastWatchRewardedAdDate", FormatAdDate(UtcNow()));
}

base::Task<> MainScene::HandleRewardedAdResult(int result) {
    if (result != 1) {
        co_await HoldCaption(TavrinLocalizer::Localize("Not Eligible\nfor Reward"));
        co_return;
    }
    // Copied once, so the amount credited and the amount in the caption are the same even though a
    // wait lies between them.
    const std::int32_t prize = _rewardedAdPrize;
    // A reward that could not be saved was not given: the popup says so and the cool-down does not start.
    bool refused = false;
    try {
        co_await CollectAdReward(Application(), prize);
    } catch (const base::OwnerGoneException&) {
        throw;  // the menu has gone
    } catch (...) {
        // ShowRefusal returns whether it dealt with the error; one it does not recognise is passed
        // on.
        if (!ShowRefusal(Application(), std::current_exception())) throw;
        refused = true;
    }
    // Runs after a refusal too, so the gold shown matches what the service holds.
    UpdateTexts();
    if (refused) co_return;
    co_await HoldCaption(base::Format(TavrinLocalizer::Localize("Earned\n{0} Golds"), TavrinUtils::FormatGold(prize)));
}

// --- the social badge ---

base::Task<> MainScene::CheckBadgeNotifications() {
    // The badge appears for a waiting request (status "T") or for an unread message from a friend
    // (status "F"). With friends 4 and 9, unread messages from 9 show it and messages from 7 alone
    // do not. Entries of an unexpected shape are skipped instead of ending the check.
    std::set<std::int32_t> friendIds;
    bool requestWaits = false;
    for (const auto& entry : Service().Friends()) {
        if (!entry.is_object()) continue;
        const auto status = entry.find("status");
        if (status == entry.end() || !status->is_string()) continue;
        if (*status == "T") requestWaits = true;
        const auto id = entry.find("id");
        if (*status == "F" && id != entry.end() && id->is_number_integer()) friendIds.insert(id->get<std::int32_t>());
    }
    std::vector<std::int32_t> unread;
    // Works on a copy, so replacing the source during the wait does not pull it away from the
    // running call.
    if (const UnreadChatSource source = UnreadSource()) {
        unread = co_await source();
    } else {
        const std::vector<int> fromStore = co_await Application().ChatManager<TavrinChatManager>().GetNewMessageFriendIds();
        unread.assign(fromStore.begin(), fromStore.end());
    }
    const bool friendWrote =
        std::any_of(unread.begin(), unread.end(), [&](std::int32_t id) { return friendIds.contains(id); });
    if (requestWaits || friendWrote) ShowBadge();
}

void MainScene::ShowBadge() {
    if (!SocialBadge) return;
    SocialBadge->SetActive(true);
    // The badge is already visible at this point, with or without tweens. A second call must not
    // stack another endless hop on the same object.
    if (!Tweens() || _badgeSequence) return;
    _badgeSequence = SquashAndJump(SocialBadge->Rect(), 1.0, 0.5, 50, 0.1f, 0.5);
}

// --- navigation ---

void MainScene::GoTo(std::string sceneName) {
    TavrinSceneManager& manager = Application().SceneManager();
    // Captures the manager and not the scene, and runs without an owner: going to another scene
    // may remove this menu while the task is still under way.
    TavrinAsync::Run([&manager, sceneName = std::move(sceneName)]() -> base::Task<> {
        if (manager.HasScene(sceneName)) {
            co_await manager.Go(sceneName, {}, true);
            co_return;
        }
        // Parts of the game still being made say so instead of failing.
        TavrinSceneArguments soon{{"Message", std::string(TavrinLocalizer::Localize("Coming soon"))}};
        co_await manager.Popup("InfoPopupScene", std::move(soon));
    });
}

void MainScene::OnProfileClick() { GoTo("ProfileScene"); }
void MainScene::OnSettingsClick() { GoTo("SettingsScene"); }
void MainScene::OnPVPClick() { GoTo("StyleScene"); }
void MainScene::OnSocialClick() { GoTo("SocialScene"); }
void MainScene::OnShopClick() { GoTo("ShopScene"); }
void MainScene::OnHowToClick() { GoTo("TutorialScene"); }

bool MainScene::PlayResumes() const {
    // Without an application there is no scene manager to ask, so the caption is the plain "PLAY".
    if (!HasApplication()) return false;
    // The cast gives null both when no play screen is kept and when the kept scene is of another
    // type.
    const auto* kept = dynamic_cast<const PlayScene*>(Application().SceneManager().KeptScene("PlayScene"));
    // Uses the same style and rival as OnPlayClick, so a "RESUME" caption matches what the button
    // will do.
    return kept && PlayScreenRoute::Resumes(*kept, ReadStyle(), GameRival::Solo);
}

void MainScene::OnPlayClick() {
    // Read at the click and not taken from _currentStyle, so a style changed since OnStart is
    // respected.
    const GameStyle style = ReadStyle();
    TavrinSceneManager& manager = Application().SceneManager();
    // A kept play screen comes back only when its game is a solo game of this style.
    TavrinAsync::Run([&manager, style]() { return PlayScreenRoute::Go(manager, style, GameRival::Solo, true); });
}

void MainScene::Register(engine::SceneRegistry& registry) {
    // The strings are the names scene assets use. A member can be renamed freely, but changing a
    // string here cuts the link to assets that still use the old one.
    TavrinRegisterScene<MainScene>(registry, "MainScene")
        .Field("AvatarImage", &MainScene::AvatarImage)
        .Field("NameText", &MainScene::NameText)
        .Field("LivesText", &MainScene::LivesText)
        .Field("GoldsText", &MainScene::GoldsText)
        .Field("LevelText", &MainScene::LevelText)
        .Field("RewardedAdText", &MainScene::RewardedAdText)
        .Field("HearthSprite", &MainScene::HearthSprite)
        .Field("WatchAdIcon", &MainScene::WatchAdIcon)
        .Field("GoldGlowSprite", &MainScene::GoldGlowSprite)
        .Field("SocialBadge", &MainScene::SocialBadge)
        .Field("TutorialInfo", &MainScene::TutorialInfo)
        .Field("PlayText", &MainScene::PlayText)
        .Field("StyleText", &MainScene::StyleText)
        .Field("PVPText", &MainScene::PVPText)
        .Field("SocialText", &MainScene::SocialText)
        .Field("ShopText", &MainScene::ShopText)
        .Field("SettingsText", &MainScene::SettingsText)
        .Field("HowToText", &MainScene::HowToText)
        .Field("TutorialTitleText", &MainScene::TutorialTitleText)
        .Field("TutorialLineTexts", &MainScene::TutorialLineTexts)
        .Field("TutorialCloseText", &MainScene::TutorialCloseText)
        .Handler("OnProfileClick", &MainScene::OnProfileClick)
        .Handler("OnSettingsClick", &MainScene::OnSettingsClick)
        .Handler("OnPlayClick", &MainScene::OnPlayClick)
        .Handler("OnPVPClick", &MainScene::OnPVPClick)
        .Handler("OnSocialClick", &MainScene::OnSocialClick)
        .Handler("OnShopClick", &MainScene::OnShopClick)
        .Handler("OnWatchAdClick", &MainScene::OnWatchAdClick)
        .Handler("OnHowToClick", &MainScene::OnHowToClick)
        .Handler("OnTutorialCloseClicked", &MainScene::OnTutorialCloseClicked);
}
