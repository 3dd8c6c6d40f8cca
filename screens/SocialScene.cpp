/*
 * Turns the hub's button clicks into scene changes and service calls. Clicks that lead elsewhere
 * go through GoTo, whose task belongs to no scene, while the badge check, the friend request and
 * the life request run as tasks owned by this scene and end with it. Both requests take the same
 * path: call the service, let ShowRefusal deal with a failure, then report on a banner if there is
 * one. The badge check starts in OnEnable, and the fades it stores are killed in OnDestroy.
 */
#include "screens/SocialScene.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/TextFormat.h"
#include "chat/TavrinChatManager.h"
#include "engine/Button.h"
#include "engine/Text.h"
#include "engine/TweenManager.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinSceneManager.h"
#include "frame/TavrinUtils.h"
#include "game/GameConsts.h"
#include "screens/ActionButtons.h"
#include "screens/PlayerRows.h"
#include "screens/Refusals.h"

namespace {

using Json = nlohmann::ordered_json;
using playerrows::IntOf;
using playerrows::TextOf;

// RequestLives waits this long itself before hiding its banner; AddFriendById awaits ShowFeedBack
// instead.
constexpr std::chrono::milliseconds FeedbackShown{1100};

// Cuts spaces and tabs from both ends; line breaks stay. The result is a view into the caller's
// text, so that text must outlive it. For " 42\t", first is 1 and last is 2, so substr(1, 2) gives
// "42".
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The field's placeholder: written on its placeholder text and kept by the field, which shows it.
void SetPlaceholder(engine::InputField* field, const std::string& text) {
    if (!field) return;
    field->Placeholder = text;
    // The field's own text is written back unchanged, so what the player has typed survives a
    // language change.
    field->SetText(field->GetText());
}

}  // namespace

void SocialScene::OnEnable() {
    LettrixFrameScene::OnEnable();
    // Templates are enabled once while the scenes load; only a shown hub checks its badges.
    if (LoadInactive || !HasApplication()) return;
    // Passing the scene as owner ties the check to it: the task works on members and must not go
    // on after the scene is destroyed.
    TavrinAsync::Run(*this, [this]() { return CheckBadgeNotifications(); });
}

void SocialScene::OnStart() {
    if (SearchByNameInputField) SearchByNameInputField->CharacterLimit = NameCharacterLimit;
    if (SearchByIdInputField) SearchByIdInputField->CharacterLimit = IdCharacterLimit;
    // Greyed rather than leading nowhere while the game has no chat screen.
    if (auto* chat = GetComponentInChildren<engine::Button>("Button - Chat", true))
        chat->SetInteractable(Application().SceneManager().HasScene("ChatsScene"));
}

void SocialScene::OnLocalize() { UpdateTexts(); }

void SocialScene::OnDestroy() {
    // The fades loop without end, so nothing else here would stop them. A pointer is null when its
    // badge was not shown or no tween manager was there.
    for (auto* fade : {&_friendsBadgeFade, &_chatBadgeFade})
        if (*fade) (*fade)->Kill();
    LettrixFrameScene::OnDestroy();
}

void SocialScene::UpdateTexts() {
    // Labels are found by object name, and a name missing from the scene is skipped, so a layout
    // may leave some out.
    const auto put = [this](const char* object, std::string text) {
        if (auto* label = GetComponentInChildren<engine::Text>(object, true)) label->SetText(std::move(text));
    };
    put("Text - Header", TavrinLocalizer::Localize("SOCIAL"));
    put("Text - CheckFriends", TavrinLocalizer::Localize("Check Friends"));
    put("Text - Chat", TavrinLocalizer::Localize("Chat with Friends"));
    // The trailing line break is part of the key handed to Localize; dropping it would ask for a
    // different entry.
    put("Text - InviteByTavrinID", TavrinLocalizer::Localize("Invite by Tavrin ID\n"));
    put("Text - AddFriendPlaceholder", TavrinLocalizer::Localize("Enter ID..."));
    put("Text - SearchName", TavrinLocalizer::Localize("Search by Name\n"));
    put("Text - Search", TavrinLocalizer::Localize("Enter name..."));
    put("Text - LocalRanks", TavrinLocalizer::Localize("Local Ranking"));
    put("Text - GlobalRanking", TavrinLocalizer::Localize("Global Ranking"));
    put("Text - RandomLocals", TavrinLocalizer::Localize("Random Locals"));
    put("Text - RandomGlobals", TavrinLocalizer::Localize("Random Globals"));
    put("Text - RequestLives", TavrinLocalizer::Localize("Request Lives"));
    SetPlaceholder(SearchByNameInputField, TavrinLocalizer::Localize("Enter name..."));
    SetPlaceholder(SearchByIdInputField, TavrinLocalizer::Localize("Enter ID..."));
}

// --- badges ---

base::Task<> SocialScene::CheckBadgeNotifications() {
    bool requestWaits = false;
    // Gathered before the wait below, so the unread chats are compared with the friend list as it
    // stood when the check began.
    std::set<std::int64_t> friendIds;
    for (const Json& entry : Service().Friends()) {
        const std::string status = TextOf(entry, "status");
        if (status == "T") requestWaits = true;
        // An entry without an id reads as -1 and stays out of the set.
        const std::int64_t id = IntOf(entry, "id", -1);
        if (status == "F" && id >= 0) friendIds.insert(id);
    }
    // The null test keeps a second showing of the scene from starting another fade on the same
    // badge. If ShowBadge found no tween manager, the pointer is still null and the next check
    // tries again.
    if (requestWaits && CheckFriendsBadge && !_friendsBadgeFade) _friendsBadgeFade = ShowBadge(*CheckFriendsBadge);

    auto& chat = Application().ChatManager<TavrinChatManager>();
    const std::vector<int> unread = co_await chat.GetNewMessageFriendIds();
    // An unread chat counts when its writer is in the set built above; other writers do not light
    // the badge.
    const bool friendWrote = std::any_of(unread.begin(), unread.end(), [&](int id) { return friendIds.contains(id); });
    if (friendWrote && ChatFriendsBadge && !_chatBadgeFade) _chatBadgeFade = ShowBadge(*ChatFriendsBadge);
}

// Activates the badge before looking for the tween manager, so without one the badge still shows,
// just without its pulse, and the result is null.
std::shared_ptr<engine::Tween> SocialScene::ShowBadge(engine::Image& badge) {
    badge.Owner().SetActive(true);
    auto* tweens = engine::TweenManager::TryCurrent();
    if (!tweens) return nullptr;
    engine::Image* image = &badge;
    // The tween holds a raw image pointer and may step after the badge is destroyed. Both
    // callbacks test this handle before they touch the image.
    const auto life = badge.Owner().Liveness();
    auto get = [image, life] {
        if (life.expired()) return glm::vec4(0);
        const engine::Color c = image->GetColor();
        return glm::vec4(c.R, c.G, c.B, c.A);
    };
    auto set = [image, life](glm::vec4 c) {
        if (!life.expired()) image->SetColor({c.x, c.y, c.z, c.w});
    };
    // Toward a transparent near-black and back to the badge's own colour at each pass: a pulse.
    const float nearBlack = 1 / 255.0f;
    auto fade = tweens->To<glm::vec4>(get, set, glm::vec4(nearBlack, nearBlack, nearBlack, 0), BadgeFadeSeconds);
    // With InCubic, half of the pass covers 0.5 cubed, or 12.5 percent, of the way, so the badge
    // keeps close to its own colour for a good while and then drops quickly. Restart begins the
    // next pass from the start colour.
    fade->SetEase(engine::Ease::InCubic).SetLoops(-1, engine::LoopType::Restart).SetTarget(image);
    return fade;
}

// --- navigation ---

void SocialScene::GoTo(std::string sceneName, TavrinSceneArguments args) {
    // The task captures the manager rather than this scene, which may be gone before the task
    // ends. The name and arguments live in the lambda object, not in the coroutine's frame, so
    // that object has to stay alive until the task is done.
    TavrinSceneManager& manager = Application().SceneManager();
    // Not the scene's own task: showing the next scene ends this one.
    TavrinAsync::Run([&manager, sceneName = std::move(sceneName), args = std::move(args)]() -> base::Task<> {
        if (manager.HasScene(sceneName)) {
            co_await manager.Go(sceneName, args, true);
            co_return;
        }
        // Screens still being made say so instead of failing.
        TavrinSceneArguments soon{{"Message", std::string(TavrinLocalizer::Localize("Coming soon"))}};
        co_await manager.Popup("InfoPopupScene", std::move(soon));
    });
}

void SocialScene::OnFriendsClick() { GoTo("FriendsScene"); }
// Unlike the other links this one shows no "Coming soon" popup: without a chat scene the click
// does nothing, in line with the greyed button.
void SocialScene::OnChatClick() {
    if (Application().SceneManager().HasScene("ChatsScene")) GoTo("ChatsScene");
}
void SocialScene::OnLocalRankingClicked() { GoTo("LocalRankListScene"); }
void SocialScene::OnGlobalRankingClicked() { GoTo("GlobalRankListScene"); }
void SocialScene::OnRandomLocalsClicked() { GoTo("RandomLocalsListScene"); }
void SocialScene::OnRandomGlobalsClicked() { GoTo("RandomGlobalsListScene"); }

// --- searches ---

std::optional<std::int32_t> SocialScene::ParseTavrinId(std::string_view text) {
    text = Trimmed(text);
    std::int32_t id = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no leading spaces, hence the trimming first. It accepts a minus sign but no
    // plus, and reports an error for a number beyond 32 bits such as 3000000000.
    const auto [stop, error] = std::from_chars(text.data(), end, id);
    // For "12a" the parse succeeds with 12 but stops at the "a", so comparing stop with end is
    // what rejects trailing characters.
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    if (!TavrinUtils::IsValidTavrinId(id)) return std::nullopt;
    return id;
}

void SocialScene::OnSearchByNameDone() {
    if (!SearchByNameInputField) return;
    // Copied into a string within the same statement, so no view is left pointing into the field's
    // text.
    const std::string name(Trimmed(SearchByNameInputField->GetText()));
    if (name.empty()) return;
    TavrinSceneArguments args{{"Name", name}};
    GoTo("SearchScene", std::move(args));
}

void SocialScene::OnAddFriendById() {
    if (!SearchByIdInputField) return;
    // The text is taken at the click; edits made while the request is under way do not change whom
    // it goes to.
    std::string text = SearchByIdInputField->GetText();
    TavrinAsync::Run(*this, [this, text = std::move(text)]() { return AddFriendById(text); });
}

base::Task<> SocialScene::AddFriendById(std::string text) {
    auto* holder = Owner().FindInChildren("AddFriend", true);
    // Without the buttons the request is still sent and just goes unreported, so each use below
    // tests the pointer.
    ActionButtons* buttons = holder ? holder->GetComponentInChildren<ActionButtons>("ActionButtons", true) : nullptr;
    const std::string noSuchId = TavrinLocalizer::Localize("NO SUCH ID");
    const std::optional<std::int32_t> id = ParseTavrinId(text);
    if (!id) {
        if (buttons) co_await buttons->ShowFeedBack(noSuchId, RefusedColor);
        co_return;
    }
    Json player = co_await Service().SearchByTavrinId(*id);
    // Only a player object with an id of its own can be asked; the player never befriends themself.
    const std::int64_t playerId = IntOf(player, "id", -1);
    // The -1 default makes a player without an id fail here. The upper bound, 2147483647, keeps
    // the id within the 32 bits that public ids are parsed into as well.
    if (!player.is_object() || playerId < 0 || playerId > std::numeric_limits<std::int32_t>::max() || playerId == Service().UserId()) {
        if (buttons) co_await buttons->ShowFeedBack(noSuchId, RefusedColor);
        co_return;
    }
    bool sent = false;
    bool refused = false;
    // The handler for OwnerGoneException has to come first: the catch-all would otherwise pass the
    // end of the screen to ShowRefusal as if the service had refused. What ShowRefusal does not
    // handle is thrown on.
    try {
        sent = co_await Service().SendFriendRequest(std::move(player));
    } catch (const base::OwnerGoneException&) {
        throw;  // the screen has gone
    } catch (...) {
        if (!ShowRefusal(Application(), std::current_exception())) throw;
        refused = true;
    }
    // ShowRefusal has already dealt with the failure, so the banner stays out of it.
    if (refused) co_return;
    if (!buttons) co_return;
    if (sent)
        co_await buttons->ShowFeedBack(TavrinLocalizer::Localize("INVITED"), playerrows::ToColor(GameConsts::LettrixGreen));
    else
        co_await buttons->ShowFeedBack(noSuchId, RefusedColor);
}

// --- lives ---

void SocialScene::OnRequestLive() {
    TavrinAsync::Run(*this, [this]() { return RequestLives(); });
}

base::Task<> SocialScene::RequestLives() {
    auto* button = Owner().FindInChildren("RequestLives", true);
    engine::DisplayObject* banner = button ? playerrows::BannerOf(*button) : nullptr;
    Json answer;
    bool refused = false;
    try {
        answer = co_await Service().RequestLife();
    } catch (const base::OwnerGoneException&) {
        throw;  // the screen has gone
    } catch (...) {
        if (!ShowRefusal(Application(), std::current_exception())) throw;
        refused = true;
    }
    // The request has been made by now; a missing banner costs the player the report, not the
    // request.
    if (refused || !banner) co_return;
    // Taken before the delay, during which the banner may be destroyed; the pointer alone could
    // not show that.
    const auto bannerLife = banner->Liveness();
    engine::Color color = RefusedColor;
    std::string message;
    if (TextOf(answer, "result") == "success") {
        color = playerrows::ToColor(GameConsts::LettrixGreen);
        message = TavrinLocalizer::Localize("REQUESTED");
    } else {
        // With remainingHours 3 and remainingMinutes 20 the second line reads "3 Hours 20 Mins". A
        // translation has to keep both placeholders.
        message = TavrinUtils::FormatDisplay(TavrinLocalizer::Localize("Next request in\n{0} Hours {1} Mins"),
                                             IntOf(answer, "remainingHours"), IntOf(answer, "remainingMinutes"));
    }
    banner->SetActive(true);
    playerrows::ShowBanner(*button, color, std::move(message));
    co_await base::Delay(FeedbackShown);
    if (!bannerLife.expired()) banner->SetActive(false);
    UpdateTexts();
}

// The strings are the names under which the registry knows the members, so renaming a member in
// C++ should leave its string as it is.
void SocialScene::Register(engine::SceneRegistry& registry) {
    TavrinRegisterScene<SocialScene>(registry, "SocialScene")
        .Field("SearchByNameInputField", &SocialScene::SearchByNameInputField)
        .Field("SearchByIdInputField", &SocialScene::SearchByIdInputField)
        .Field("CheckFriendsBadge", &SocialScene::CheckFriendsBadge)
        .Field("ChatFriendsBadge", &SocialScene::ChatFriendsBadge)
        .Handler("OnFriendsClick", &SocialScene::OnFriendsClick)
        .Handler("OnChatClick", &SocialScene::OnChatClick)
        .Handler("OnLocalRankingClicked", &SocialScene::OnLocalRankingClicked)
        .Handler("OnGlobalRankingClicked", &SocialScene::OnGlobalRankingClicked)
        .Handler("OnRandomLocalsClicked", &SocialScene::OnRandomLocalsClicked)
        .Handler("OnRandomGlobalsClicked", &SocialScene::OnRandomGlobalsClicked)
        .Handler("OnSearchByNameDone", &SocialScene::OnSearchByNameDone)
        .Handler("OnAddFriendById", &SocialScene::OnAddFriendById)
        .Handler("OnRequestLive", &SocialScene::OnRequestLive);
}
