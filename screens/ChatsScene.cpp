/*
 * Joins the profile's friends with the store's unread ids and feeds the ordered result to a table,
 * which calls back to fill its rows. LoadItems writes _unread; the row filling reads it for the
 * badges, and WatchUnread compares it with the store's latest answer to decide on a reload. A tap
 * or a send to all checks the friend id first, then gets the private chat from the store, and
 * finally opens that chat or sends into it. The slow steps are coroutines started through
 * TavrinAsync::Run, so the handlers return at once.
 */
#include "screens/ChatsScene.h"

#include <chrono>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/TextFormat.h"
#include "chat/TavrinChatManager.h"
#include "engine/Image.h"
#include "engine/Stage.h"
#include "engine/Text.h"
#include "engine/TweenManager.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinSceneManager.h"
#include "frame/TavrinUtils.h"
#include "game/GameConsts.h"
#include "screens/ChatScene.h"
#include "screens/PlayerRows.h"

namespace {

using Json = nlohmann::ordered_json;
using playerrows::IntOf;
using playerrows::Part;
using playerrows::RowGap;
using playerrows::TextOf;

// Messages in a generated demo chat.
constexpr int DemoChatLength = 25;

// How often the shown list asks the store who wrote.
constexpr std::chrono::milliseconds UnreadCheckInterval{1000};

// Empty text counts as blank too, since the search then finds nothing. Only space, tab, carriage
// return and line feed are skipped.
bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// A friend id the store can take (a 32-bit user id), or none.
std::optional<std::int32_t> FriendIdOf(const Json& item) {
    // The fallback -1 fails the range check below, so an entry without an id gives none. 0 and
    // 2147483647 pass; 2147483648 is refused before the cast could change its value.
    const std::int64_t id = IntOf(item, "id", -1);
    if (id < 0 || id > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(id);
}

}  // namespace

void ChatsScene::OnStart() {
    if (!Table) throw base::InvalidOperationException("The chat list has no table");
    // The fill function is set before the first load, because LoadItems hands the table items that
    // need it.
    Table->SetPopulateItem<Json>([this](engine::DisplayObject& row, const Json& item, int index) {
        playerrows::StackRow(row, index, RowGap);
        PopulateTableItem(row, item);
    });
    TavrinAsync::Run(*this, [this]() { return LoadItems(); });
    TavrinAsync::Run(*this, [this]() { return WatchUnread(); });
}

// Waits before it asks, as OnStart has already started a first load. The answer is compared as a
// set, so order and duplicates don't matter: with {7} stored, an answer of 7, 7 changes nothing,
// while 7, 9 reloads. LoadItems asks the store again and updates _unread itself.
base::Task<> ChatsScene::WatchUnread() {
    auto& application = Application();
    while (!application.ExitToken().IsCancellationRequested()) {
        co_await base::Delay(UnreadCheckInterval, application.ExitToken());
        const std::vector<int> unread = co_await application.ChatManager<TavrinChatManager>().GetNewMessageFriendIds();
        if (std::set<std::int64_t>(unread.begin(), unread.end()) != _unread) co_await LoadItems();
    }
}

void ChatsScene::OnLocalize() {
    if (auto* title = GetComponentInChildren<engine::Text>("Text - Chats", true))
        title->SetText(TavrinLocalizer::Localize("CHATS"));
    if (auto* send = GetComponentInChildren<engine::Text>("Text - Send", true))
        send->SetText(TavrinLocalizer::Localize("Send"));
    if (auto* empty = GetComponentInChildren<engine::Text>("Text - Empty", true))
        empty->SetText(TavrinLocalizer::Localize("You have no friends yet."));
    const std::string placeholder = TavrinLocalizer::Localize("Send message to all friends...");
    if (auto* label = GetComponentInChildren<engine::Text>("Placeholder", true)) label->SetText(placeholder);
    if (InputText) {
        InputText->Placeholder = placeholder;
        InputText->SetText(InputText->GetText());
    }
    // The rows hold localized text as well, such as the points line, so they are filled again.
    if (Table) Table->RefreshItems();
}

void ChatsScene::OnDestroy() {
    // The fades loop without end, so they are stopped here rather than left to finish.
    for (const auto& fade : _badgeFades)
        if (fade) fade->Kill();
    _badgeFades.clear();
    LettrixFrameScene::OnDestroy();
}

// Answers copies, so callers can keep the list across a co_await without pointing into the
// profile. Entries that aren't objects are skipped before their status is read.
std::vector<ChatsScene::Json> ChatsScene::FriendEntries() const {
    std::vector<Json> friends;
    for (const Json& entry : Service().Friends())
        if (entry.is_object() && TextOf(entry, "status") == "F") friends.push_back(entry);
    return friends;
}

std::vector<ChatsScene::Json> ChatsScene::OrderUnreadFirst(const std::vector<Json>& friends,
                                                           const std::set<std::int64_t>& unread) {
    std::vector<Json> items;
    items.reserve(friends.size());
    // Two passes keep the given order within each group: friends 4, 7, 9 with 9 unread become 9,
    // 4, 7. An entry matches exactly one pass, so none is lost or doubled.
    for (const bool wrote : {true, false})
        for (const Json& entry : friends)
            if (unread.contains(IntOf(entry, "id", -1)) == wrote) items.push_back(entry);
    return items;
}

base::Task<> ChatsScene::LoadItems() {
    std::vector<Json> friends = FriendEntries();
    auto& chat = Application().ChatManager<TavrinChatManager>();
    const std::vector<int> unread = co_await chat.GetNewMessageFriendIds();
    // Must be set before SetItems, because PopulateTableItem looks up the badge state here.
    _unread = std::set<std::int64_t>(unread.begin(), unread.end());
    std::vector<Json> items = OrderUnreadFirst(friends, _unread);
    // Counted before the list is moved into the table; the content height and the empty label need
    // it afterwards.
    const std::size_t count = items.size();
    if (!Table) co_return;
    Table->SetItems(std::move(items));
    playerrows::FitContent(*Table, count, RowGap);
    if (auto* empty = GetComponentInChildren<engine::Text>("Text - Empty", true)) empty->Owner().SetActive(count == 0);
}

// Also runs on rows that were filled before, so the badge is switched both on and off. Parts a row
// lacks are skipped. A friend without a name still gets a distinct row name: id 12 gives "Chat -
// #12".
void ChatsScene::PopulateTableItem(engine::DisplayObject& row, const Json& item) {
    const std::string name = TextOf(item, "displayName");
    // Rows are named after their friend so that scripts and tests can point at one.
    row.SetName("Chat - " + (name.empty() ? "#" + std::to_string(IntOf(item, "id", 0)) : name));
    // The name is the friend's own text, so markup in it is escaped and shows as typed.
    if (auto* label = Part<engine::Text>(row, "Text - Name")) label->SetText(ChatScene::EscapeMarkup(name));
    if (auto* points = Part<engine::Text>(row, "Text - TotalPoints"))
        points->SetText(base::Format(TavrinLocalizer::Localize("Points: {0}"),
                                     TavrinUtils::FormatPoint(IntOf(item, "totalPoints", 0))));
    if (auto* donate = Part<engine::Text>(row, "Text - Donate"))
        donate->SetText(base::Format(TavrinLocalizer::Localize("Donated: {0}"), IntOf(item, "donatedLife", 0)));
    if (auto* avatar = Part<engine::Image>(row, "Image - Avatar")) {
        const auto sprite = GameConsts::GetAvatarSprite(std::string_view(TextOf(item, "avatar")));
        // An avatar without a sprite leaves the image as it is.
        if (sprite) avatar->Sprite = *sprite;
    }
    if (auto* badge = Part<engine::Image>(row, "Image - Badge")) {
        const bool wrote = _unread.contains(IntOf(item, "id", -1));
        badge->Owner().SetActive(wrote);
        if (wrote) StartBadgeFade(*badge);
    }
}

// Without a tween manager the badge simply stays steady. The fade is kept in _badgeFades, both for
// the duplicate check and so that OnDestroy can kill it.
void ChatsScene::StartBadgeFade(engine::Image& badge) {
    auto* tweens = engine::TweenManager::TryCurrent();
    if (!tweens) return;
    // A row filled again keeps the fade it has.
    for (const auto& fade : _badgeFades)
        if (fade && fade->IsActive() && fade->Target() == &badge) return;
    engine::Image* image = &badge;
    // The setter runs long after this call, so it checks this token before using the raw image
    // pointer.
    const auto life = badge.Owner().Liveness();
    const engine::Color start = badge.GetColor();
    // Every loop starts again from the badge's own colour.
    auto get = [start] { return glm::vec4(start.R, start.G, start.B, start.A); };
    auto set = [image, life](glm::vec4 c) {
        if (!life.expired()) image->SetColor({c.x, c.y, c.z, c.w});
    };
    // The cubic ease starts slowly: halfway through the second, progress is 0.5 cubed, or 0.125,
    // so a badge of alpha 1 is still at 0.875. SetTarget is what lets the check above recognise
    // the badge.
    auto fade = tweens->To<glm::vec4>(get, set, glm::vec4(1, 1, 1, 0), BadgeFadeSeconds);
    fade->SetEase(engine::Ease::InCubic).SetLoops(-1, engine::LoopType::Restart).SetTarget(image);
    _badgeFades.push_back(std::move(fade));
}

engine::DisplayObject* ChatsScene::RowOf(engine::DisplayObject* object) const {
    return Table ? Table->RowOf(object) : nullptr;
}

void ChatsScene::OnRowClicked(const engine::PointerEvent& event) {
    // The object that was pressed takes precedence; the hit object serves when there is none.
    engine::DisplayObject* row = RowOf(event.PressTarget ? event.PressTarget : event.Hit);
    if (!row) {
        spdlog::warn("A chat row was clicked without a row under the pointer");
        return;
    }
    OnTableItemClicked(*row);
}

void ChatsScene::OnTableItemClicked(engine::DisplayObject& row) {
    if (!Table) return;
    const auto* item = Table->GetItemValue<Json>(row);
    if (!item) return;
    const auto id = FriendIdOf(*item);
    if (!id) {
        spdlog::warn("A chat row without a usable friend id was clicked");
        return;
    }
    engine::Stage* stage = Owner().GetStage();
    const bool demo = stage && stage->Input().IsLeftControlHeld();
    // The task gets the plain number, not the row or its item, because a reload may refill the
    // table while the chat is being opened.
    const std::int32_t friendId = *id;
    TavrinAsync::Run(*this, [this, friendId, demo]() { return OpenChat(friendId, demo); });
}

// The order matters: a demo chat is built before the chat is fetched, and its messages are loaded
// before the scene change. If the store gives no chat, the list stays on screen.
base::Task<> ChatsScene::OpenChat(std::int32_t friendId, bool demo) {
    auto& store = Application().ChatManager<TavrinChatManager>();
    if (demo) co_await store.BuildDemoChat(friendId, DemoChatLength);
    std::shared_ptr<TavrinChat> chat = co_await store.StartOrGetPrivateChat(friendId);
    if (!chat) co_return;
    co_await chat->LoadMessages();
    TavrinSceneArguments arguments;
    arguments.Set("Chat", chat);
    co_await Application().SceneManager().Go("ChatScene", std::move(arguments), true);
}

void ChatsScene::OnSendMessageToAllFriendsClick() {
    if (!InputText || _sending) return;
    std::string text = InputText->GetText();
    if (IsBlank(text)) return;
    // Set before the task starts, so further clicks are ignored until SendToAllFriends ends.
    _sending = true;
    TavrinAsync::Run(*this, [this, text = std::move(text)]() { return SendToAllFriends(text); });
}

base::Task<> ChatsScene::SendToAllFriends(std::string text) {
    // The destructor clears the flag on every way out, an exception included; otherwise the send
    // button would stay dead.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{_sending};
    auto& store = Application().ChatManager<TavrinChatManager>();
    const std::vector<Json> friends = FriendEntries();
    // Friends are served one after another from a copied list. One without a usable id or chat is
    // skipped and the rest still get the text. An exception ends the loop and leaves the text in
    // the entry.
    for (const Json& entry : friends) {
        const auto id = FriendIdOf(entry);
        if (!id) continue;
        std::shared_ptr<TavrinChat> chat = co_await store.StartOrGetPrivateChat(*id);
        if (!chat) continue;
        const TavrinChatMessage sent = co_await chat->SendTextMessage(text);
        (void)sent;
    }
    if (InputText) InputText->SetText({});
}

// The asset's "OnTableItemClicked" is bound to OnRowClicked, which turns the pointer event into a
// row and then calls the method of that name.
void ChatsScene::Register(engine::SceneRegistry& registry) {
    TavrinRegisterScene<ChatsScene>(registry, "ChatsScene")
        .Field("Table", &ChatsScene::Table)
        .Field("InputText", &ChatsScene::InputText)
        .Handler("OnTableItemClicked", &ChatsScene::OnRowClicked)
        .Handler("OnSendMessageToAllFriendsClick", &ChatsScene::OnSendMessageToAllFriendsClick);
}
