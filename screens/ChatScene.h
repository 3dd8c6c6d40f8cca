#pragma once
// One private chat: the messages as bubbles (the player's own on one side, the friend's on the other,
// grouped by sender, each with its age), redrawn from the chat every frame, and the entry that sends
// a text into it. The store uploads in the background; a message not yet uploaded shows grey, one the
// server refused red.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Task.h"
#include "chat/TavrinChat.h"
#include "chat/TavrinChatMessage.h"
#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "screens/LettrixFrameScene.h"

class ChatScene : public LettrixFrameScene {
public:
    using Json = nlohmann::ordered_json;

    // The newest messages shown as bubbles.
    static constexpr int ShownMessageCount = 25;
    // Text colours of a message: uploaded or received, waiting for upload, refused by the server.
    static constexpr const char* SentColorTag = "<color=#000000ff>";
    static constexpr const char* PendingColorTag = "<color=#999999ff>";
    static constexpr const char* FailedColorTag = "<color=#c62828ff>";

    // The container whose children are the bubbles, in display order.
    engine::DisplayObject* MessagesObject = nullptr;
    // The hidden bubble every bubble is copied from.
    engine::DisplayObject* MessageTemplate = nullptr;
    engine::InputField* InputText = nullptr;
    engine::Text* HeaderText = nullptr;
    engine::Image* HeaderImage = nullptr;

    // Sends the entry's text into the chat, then clears the entry; blank text does nothing.
    void OnSendClick();

    // The shown chat (null before the start or without a chat argument).
    const std::shared_ptr<TavrinChat>& Chat() const { return _chat; }
    // The friend entry of the chat's participant, when the profile has one.
    const std::optional<Json>& Friend() const { return _friend; }
    // Brings the bubbles in line with the chat's newest messages (done every frame).
    void SyncBubbles();

    // The age label of a message written `age` ago.
    static std::string DateLabel(std::chrono::seconds age);
    // The rich text of `message`: the sender's name line when `nameLine`, then the text in the colour
    // of its status. `senderName` is the friend's name when the friend sent it (else "[User<id>]" shows).
    static std::string BubbleText(const TavrinChatMessage& message, bool nameLine, const std::string& senderName);
    // `text` shown as written: markup in it is not read.
    static std::string EscapeMarkup(std::string_view text);

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    base::Task<> OnStartAsync() override;
    void OnLocalize() override;
    void OnUpdate() override;

private:
    // The chat of the "Chat" argument: the object itself, or a participant id given as text.
    base::Task<std::shared_ptr<TavrinChat>> ChatArgument();
    // The current bubbles (copies being destroyed left out).
    std::vector<engine::DisplayObject*> Bubbles() const;
    // Fills `bubble` from `message` and sizes it; answers its height.
    float FillBubble(engine::DisplayObject& bubble, const TavrinChatMessage& message, bool firstInGroup,
                     std::chrono::system_clock::time_point now);
    // Shows the bottom of the list (the newest message).
    void ScrollToNewest(float contentHeight);
    base::Task<> Send(std::string text);

    std::shared_ptr<TavrinChat> _chat;
    std::optional<Json> _friend;
    std::optional<std::int32_t> _newestShown;
    bool _sending = false;
};
