/*
 * Shows the latest messages of one chat as a column of bubbles and sends new ones. OnStartAsync
 * finds the chat and fills the header; until then the chat pointer is null, and both SyncBubbles
 * and OnSendClick do nothing. From then on SyncBubbles runs every update and brings the bubbles in
 * line with the chat's messages, reusing existing objects. FillBubble sets the content of one
 * bubble and returns its estimated height, from which the next bubble's place follows. Sending
 * goes through a task that lets one message out at a time.
 */
#include "screens/ChatScene.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include <spdlog/spdlog.h>

#include "base/TextFormat.h"
#include "chat/TavrinChatManager.h"
#include "engine/ScrollView.h"
#include "frame/TavrinLocalizer.h"
#include "game/GameConsts.h"
#include "screens/PlayerRows.h"

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::system_clock;

// Space between two bubbles of one sender, and before a bubble that starts a group.
constexpr float GroupGap = 10;
constexpr float NewGroupGap = 34;
// The narrowest bubble (room for its age label).
constexpr float MinBubbleWidth = 300;
// Layout estimates of the label font: mean advance and line height, as shares of the font size.
constexpr float CharWidthShare = 0.53f;
constexpr float LineHeightShare = 1.22f;

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The catalogue's first avatar, shown when a player's own cannot be.
std::string DefaultAvatarSprite() {
    const auto& avatars = GameConsts::Avatars();
    return avatars.empty() ? std::string("Avatar/") : GameConsts::GetAvatarSprite(avatars.front());
}

std::string AvatarSprite(const std::string& modelName) {
    // A name the catalogue does not know gets the first avatar's picture.
    return GameConsts::GetAvatarSprite(std::string_view(modelName)).value_or(DefaultAvatarSprite());
}

// The lines `text` takes at `charsPerLine` (at least one).
int EstimatedLines(std::string_view text, float charsPerLine) {
    int lines = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const auto count = static_cast<float>(engine::CountCodePoints(line));
        // An empty line still takes one line, and the lower bound on charsPerLine prevents a
        // division by zero. At 5 characters per line, "hello", an empty line and a line of 10
        // characters give 1 + 1 + 2 = 4.
        lines += std::max(1, static_cast<int>(std::ceil(count / std::max(1.0f, charsPerLine))));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// The longest line of `text`, in code points.
std::size_t LongestLine(std::string_view text) {
    std::size_t longest = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Counts code points, not bytes, so accented or non-Latin text does not make a bubble too
        // wide.
        longest = std::max(longest, engine::CountCodePoints(line));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return longest;
}

// The name line of a sender the profile does not know.
std::string UnknownSender(std::int32_t userId) { return base::Format(TavrinLocalizer::Localize("[User{0}]"), userId); }

}  // namespace

// --- texts ---

std::string ChatScene::DateLabel(std::chrono::seconds age) {
    using namespace std::chrono;
    // Each unit is cut down, not rounded: 47 hours give "1 Day Ago", 5400 seconds "1 Hour Ago" and
    // 59 seconds "Just Now". Singular and plural are separate texts to translate.
    const auto days = duration_cast<duration<long long, std::ratio<86400>>>(age).count();
    if (days >= 1) return base::Format(TavrinLocalizer::Localize(days == 1 ? "{0} Day Ago" : "{0} Days Ago"), days);
    const auto hours = duration_cast<std::chrono::hours>(age).count();
    if (hours >= 1) return base::Format(TavrinLocalizer::Localize(hours == 1 ? "{0} Hour Ago" : "{0} Hours Ago"), hours);
    const auto minutes = duration_cast<std::chrono::minutes>(age).count();
    if (minutes >= 1)
        return base::Format(TavrinLocalizer::Localize(minutes == 1 ? "{0} Min Ago" : "{0} Mins Ago"), minutes);
    return TavrinLocalizer::Localize("Just Now");
}

std::string ChatScene::EscapeMarkup(std::string_view text) {
    // The markup has no escape character; an empty <b></b> right after a '<' keeps it from starting
    // a tag and itself draws nothing.
    std::string escaped;
    // Each '<' adds seven characters, so the result can outgrow this reservation. FillBubble
    // measures the unescaped text for the same reason: the added characters take no room on
    // screen.
    escaped.reserve(text.size());
    for (char c : text) {
        escaped += c;
        if (c == '<') escaped += "<b></b>";
    }
    return escaped;
}

std::string ChatScene::BubbleText(const TavrinChatMessage& message, bool nameLine, const std::string& senderName) {
    std::string text;
    if (nameLine) {
        // Names and message texts are both escaped, so the only working tags in a bubble are those
        // added here.
        const std::string name = EscapeMarkup(senderName.empty() ? UnknownSender(message.FromUserId) : senderName);
        text = "<color=#ff0000ff><b><u>" + name + "</u></b></color>\n";
    }
    // Any status other than New or Failed gets the colour of a sent message.
    const char* color = message.Status == TavrinChatStatus::New      ? PendingColorTag
                        : message.Status == TavrinChatStatus::Failed ? FailedColorTag
                                                                     : SentColorTag;
    text += color;
    text += EscapeMarkup(message.Text().value_or(std::string()));
    text += "</color>";
    return text;
}

// --- start ---

base::Task<std::shared_ptr<TavrinChat>> ChatScene::ChatArgument() {
    const std::any value = Arguments()["Chat"];
    // The pointer form of any_cast gives null on another type instead of throwing, so the two
    // accepted forms can be tried in turn. A chat passed as an object is used as it is; one opened
    // by user id below also has its messages loaded.
    if (const auto* chat = std::any_cast<std::shared_ptr<TavrinChat>>(&value)) co_return *chat;
    // From a command line or script: the friend's user id.
    if (const auto* text = std::any_cast<TavrinSceneArguments::Text>(&value)) {
        std::int32_t participant = -1;
        const auto& digits = text->Value;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), participant);
        // The whole text must be a number: "12" passes, while an empty text, "12a", "-3" and a
        // value too large for 32 bits end in the warning.
        if (error == std::errc() && end == digits.data() + digits.size() && participant >= 0) {
            auto& store = Application().ChatManager<TavrinChatManager>();
            std::shared_ptr<TavrinChat> chat = co_await store.StartOrGetPrivateChat(participant);
            if (chat) co_await chat->LoadMessages();
            co_return chat;
        }
        spdlog::warn("The chat argument '{}' is no user id", digits);
    }
    co_return nullptr;
}

base::Task<> ChatScene::OnStartAsync() {
    _chat = co_await ChatArgument();
    if (!_chat) {
        spdlog::warn("The chat screen was shown without a chat");
        co_return;
    }
    // A chat without a participant, or with one who is not among the friends, leaves the header as
    // the asset has it.
    if (const auto participant = _chat->ParticipantId()) {
        _friend = Service().GetFriend(*participant);
        if (_friend) {
            if (HeaderText) HeaderText->SetText(playerrows::TextOf(*_friend, "displayName"));
            if (HeaderImage) HeaderImage->Sprite = AvatarSprite(playerrows::TextOf(*_friend, "avatar"));
        }
    }
    auto& store = Application().ChatManager<TavrinChatManager>();
    // Not awaited: messages that arrive later appear through the SyncBubbles call in OnUpdate.
    store.CheckNewMessages();
    co_await _chat->MarkAllAsRead();
    SyncBubbles();
}

void ChatScene::OnLocalize() {
    const std::string placeholder = TavrinLocalizer::Localize("Enter message...");
    if (auto* label = GetComponentInChildren<engine::Text>("Placeholder", true)) label->SetText(placeholder);
    if (InputText) {
        InputText->Placeholder = placeholder;
        InputText->SetText(InputText->GetText());
    }
    if (auto* send = GetComponentInChildren<engine::Text>("Text - Send", true))
        send->SetText(TavrinLocalizer::Localize("Send"));
}

// Looking at the chat on every update means that new messages, changed statuses and growing ages
// show without any notification from the chat.
void ChatScene::OnUpdate() { SyncBubbles(); }

// --- bubbles ---

std::vector<engine::DisplayObject*> ChatScene::Bubbles() const {
    std::vector<engine::DisplayObject*> bubbles;
    if (!MessagesObject) return bubbles;
    for (std::size_t i = 0; i < MessagesObject->ChildCount(); ++i) {
        engine::DisplayObject& child = MessagesObject->Child(i);
        // An object being destroyed can still be among the children; counting it would give a
        // message to a bubble about to vanish.
        if (!child.IsDestroyPending()) bubbles.push_back(&child);
    }
    return bubbles;
}

void ChatScene::SyncBubbles() {
    if (!_chat || !MessagesObject || !MessageTemplate) return;
    // A copy, so cutting it to the newest ShownMessageCount entries leaves the chat's own history
    // whole.
    std::vector<TavrinChatMessage> messages = _chat->Messages();
    if (messages.size() > static_cast<std::size_t>(ShownMessageCount))
        messages.erase(messages.begin(), messages.end() - ShownMessageCount);
    std::vector<engine::DisplayObject*> bubbles = Bubbles();
    const int shown = static_cast<int>(messages.size());
    // Surplus bubbles go from the end: 5 bubbles for 3 messages destroys indices 4 and 3. The
    // resize after it drops their pointers, so the loops below do not touch them.
    for (int i = static_cast<int>(bubbles.size()) - 1; i >= shown; --i) bubbles[i]->Destroy();
    bubbles.resize(std::min(bubbles.size(), messages.size()));
    while (static_cast<int>(bubbles.size()) < shown) {
        engine::DisplayObject& copy = MessageTemplate->Instantiate(*MessagesObject);
        copy.SetActive(true);
        bubbles.push_back(&copy);
    }

    const auto now = Clock::now();
    float top = 0;
    for (int i = 0; i < shown; ++i) {
        const TavrinChatMessage& message = messages[i];
        const bool mine = message.FromUserId == _chat->UserId();
        // A group is a run of messages on the same side. For mine, mine, theirs the flags are
        // true, false, true; with bubbles 100 high the tops are 0, 110 and 244, and the content
        // ends at 344.
        const bool first = i == 0 || mine != (messages[i - 1].FromUserId == _chat->UserId());
        if (i > 0) top += first ? NewGroupGap : GroupGap;
        engine::DisplayObject& bubble = *bubbles[i];
        // Named by place, the newest by its own name, so that scripts can read them.
        bubble.SetName(i == shown - 1 ? std::string("Message - Newest") : "Message - " + std::to_string(i));
        // Filled before being placed, because the height comes from the text and moves every
        // bubble after it.
        const float height = FillBubble(bubble, message, first, now);
        auto& rect = bubble.Rect();
        rect.SetAnchoredPosition({rect.AnchoredPosition().x, -top});
        top += height;
    }
    auto& content = MessagesObject->Rect();
    content.SetSizeDelta({content.SizeDelta().x, top});

    const std::optional<std::int32_t> newest = shown > 0 ? messages.back().Id : std::nullopt;
    // Scrolls only when the newest id changes. Without this test the scroll would run on every
    // update, and the player could not read back through older messages.
    if (newest != _newestShown) {
        _newestShown = newest;
        ScrollToNewest(top);
    }
}

float ChatScene::FillBubble(engine::DisplayObject& bubble, const TavrinChatMessage& message, bool firstInGroup,
                            Clock::time_point now) {
    const bool mine = message.FromUserId == _chat->UserId();
    engine::DisplayObject* sent = bubble.Find("SentTextMessage", true);
    engine::DisplayObject* received = bubble.Find("ReceivedTextMessage", true);
    // Both sides are set each time because a reused bubble may have shown a message from the other
    // side before.
    if (sent) sent->SetActive(mine);
    if (received) received->SetActive(!mine);
    engine::DisplayObject* side = mine ? sent : received;
    if (!side) return 0;

    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - message.DateUtc);
    // A message dated ahead of the device's clock would have a negative age; it counts as 0 and
    // reads "Just Now".
    std::string dateLine = DateLabel(std::max(std::chrono::seconds(0), age));
    if (message.Status == TavrinChatStatus::Failed)
        dateLine = TavrinLocalizer::Localize("Not sent") + " · " + dateLine;
    if (auto* label = side->GetComponentInChildren<engine::Text>("Date", true)) label->SetText(std::move(dateLine));

    const bool nameLine = firstInGroup && !mine;
    std::string senderName;
    // For any sender other than the friend the name stays empty, and the name line falls back to
    // the numbered user label.
    if (_friend && playerrows::IntOf(*_friend, "id", -1) == message.FromUserId)
        senderName = playerrows::TextOf(*_friend, "displayName");
    auto* text = side->GetComponentInChildren<engine::Text>("Text", true);
    if (text) text->SetText(BubbleText(message, nameLine, senderName));

    if (auto* avatar = side->GetComponentInChildren<engine::Image>("Avatar", true)) {
        // Switched on as well as off, since a reused bubble may have been further down its group
        // before.
        avatar->Owner().SetActive(firstInGroup);
        if (firstInGroup)
            avatar->Sprite = mine ? AvatarSprite(Service().UserAvatar())
                                  : (_friend ? AvatarSprite(playerrows::TextOf(*_friend, "avatar")) : DefaultAvatarSprite());
    }

    // The bubble is as wide as its longest line allows and as tall as its wrapped lines.
    const engine::DisplayObject* templateSide = MessageTemplate->Find(mine ? "SentTextMessage" : "ReceivedTextMessage", true);
    const auto* templateText = templateSide ? templateSide->GetComponentInChildren<engine::Text>("Text", true) : nullptr;
    // Without the parts to measure by, the side keeps its present height.
    if (!templateSide || !templateText || !text) return side->Rect().SizeDelta().y;
    const auto& textRect = templateText->Owner().Rect();
    // The insets come from the template, which filling does not resize. The right offset is
    // negative for an inset: offsets of 30 and -20 give padX = 50.
    const float padX = textRect.OffsetMin().x - textRect.OffsetMax().x;  // left inset plus right inset
    const float padTop = -textRect.OffsetMax().y;
    const float padBottom = textRect.OffsetMin().y;
    const float inset = std::abs(templateSide->Rect().AnchoredPosition().x);
    // Leaves the same margin on the far side as on the near one. The outer max also keeps the
    // upper bound from falling below MinBubbleWidth, which std::clamp requires.
    const float maxWidth = std::max(MinBubbleWidth, bubble.Rect().Size().x - 2 * inset);
    const float charWidth = CharWidthShare * static_cast<float>(templateText->FontSize);
    const std::string body = message.Text().value_or(std::string());
    const std::string name =
        nameLine ? (senderName.empty() ? UnknownSender(message.FromUserId) : senderName) : std::string();
    const std::size_t longest = std::max(LongestLine(body), engine::CountCodePoints(name));
    // One spare character is added because the character width is only a mean. With font size 40 a
    // character counts 21.2, so 30 characters and padX 50 give 707.2 and fit on one line. Limited
    // to 600, about 25.9 characters fit per line and the text takes two.
    const float width = std::clamp(static_cast<float>(longest) * charWidth + padX + charWidth, MinBubbleWidth, maxWidth);
    const float charsPerLine = (width - padX) / charWidth;
    // The name is counted separately because BubbleText puts it on a line of its own.
    const int lines = EstimatedLines(body, charsPerLine) + (nameLine ? EstimatedLines(name, charsPerLine) : 0);
    const float height = padTop + padBottom + static_cast<float>(lines) * LineHeightShare * static_cast<float>(templateText->FontSize);
    auto& rect = side->Rect();
    rect.SetSizeDelta({width, height});
    auto& bubbleRect = bubble.Rect();
    // The outer object takes only the height; its width must stay, as the widest allowed bubble is
    // worked out from it on the next fill.
    bubbleRect.SetSizeDelta({bubbleRect.SizeDelta().x, height});
    return height;
}

void ChatScene::ScrollToNewest(float contentHeight) {
    if (!MessagesObject) return;
    auto* scroll = MessagesObject->GetComponentInParent<engine::ScrollView>();
    if (!scroll) return;
    // Movement left over from a drag would otherwise carry the list away from the new position.
    scroll->StopMovement();
    const float viewport = scroll->ViewportRect().Height;
    auto& content = MessagesObject->Rect();
    // Content 1500 high in a viewport of 1000 moves up by 500; content shorter than the viewport
    // stays at 0.
    content.SetAnchoredPosition({content.AnchoredPosition().x, std::max(0.0f, contentHeight - viewport)});
}

// --- sending ---

void ChatScene::OnSendClick() {
    if (!InputText || !_chat || _sending) return;
    std::string text = InputText->GetText();
    if (IsBlank(text)) return;
    // Set before the task starts, so a second tap is ignored until Send has ended.
    _sending = true;
    TavrinAsync::Run(*this, [this, text = std::move(text)]() { return Send(text); });
}

base::Task<> ChatScene::Send(std::string text) {
    // Clears the flag however the coroutine ends, by return or by exception; otherwise one failed
    // send would block the button for good.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{_sending};
    // A reference of its own keeps the chat alive while the send is awaited.
    std::shared_ptr<TavrinChat> chat = _chat;
    // If this throws, the lines below are skipped and the typed text stays in the field.
    const TavrinChatMessage sent = co_await chat->SendTextMessage(std::move(text));
    (void)sent;
    if (InputText) InputText->SetText({});
    SyncBubbles();
}

void ChatScene::Register(engine::SceneRegistry& registry) {
    // The quoted names are how the scene asset refers to these members, so a rename has to be made
    // in both places.
    TavrinRegisterScene<ChatScene>(registry, "ChatScene")
        .Field("MessagesObject", &ChatScene::MessagesObject)
        .Field("MessageTemplate", &ChatScene::MessageTemplate)
        .Field("InputText", &ChatScene::InputText)
        .Field("HeaderText", &ChatScene::HeaderText)
        .Field("HeaderImage", &ChatScene::HeaderImage)
        .Handler("OnSendClick", &ChatScene::OnSendClick);
}
