// The chat screen headless on the real chat store (a database in the test's folder, no server): sending
// (grey until uploaded), a refused message in red, groups by sender with the name line and avatar on
// their first bubble, the age labels, the newest 25 messages and the scroll to the newest.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "chat/TavrinChatManager.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"
#include "game/GameConsts.h"
#include "screens/ChatScene.h"
#include "support/ScreenFixture.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr int UserId = 500;
constexpr int FriendId = 11;

class Chat : public ScreenFixture {
protected:
    // The program offline with user UserId whose friend Ayla (FriendId) wears the fox; the store switched.
    void Prepare(const std::string& language = "en") {
        preferences.SetString("Language", "S:" + language);
        Open("TutorialScene", {}, [this](OfflineApplication& app) { app.ProfileFolder = folder; });
        ASSERT_NO_THROW(Service().UpdateProfile("$.user.id", UserId));
        Json friends = Json::array({Json{{"id", FriendId}, {"displayName", "Ayla"}, {"status", "F"}, {"avatar", "Fox"}}});
        ASSERT_NO_THROW(Service().UpdateProfile("$.friends", friends));
        Await(Store().SwitchUser(UserId));
        chat = Await(Store().StartOrGetPrivateChat(FriendId));
        ASSERT_TRUE(chat);
    }
    // Shows the chat screen on `chat` with `arguments` (none: the chat object itself).
    void Show(std::optional<TavrinSceneArguments> arguments = std::nullopt) {
        TavrinSceneArguments given;
        given.Set("Chat", chat);
        auto go = Manager().Go("ChatScene", arguments ? *arguments : given);
        ASSERT_TRUE(WaitForScene("ChatScene"));
        ASSERT_TRUE(RunUntil([&] { return Screen().IsStarted(); }));
        Frame();
    }
    // A message of `from` in the chat (in memory, as the loop adds received ones), `age` old.
    void Add(int id, int from, const std::string& text, std::chrono::seconds age = 0s,
             TavrinChatStatus status = TavrinChatStatus::Synchronized) {
        TavrinChatMessage message;
        message.Id = id;
        message.FromUserId = from;
        message.ChatId = chat->Id();
        message.DateUtc = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - age;
        message.Payload = Json{{"text", text}};
        message.Status = status;
        chat->AddMessage(message);
    }

    TavrinChatManager& Store() { return application->ChatManager<TavrinChatManager>(); }
    ChatScene& Screen() { return Scene<ChatScene>(); }
    std::vector<engine::DisplayObject*> Bubbles() {
        std::vector<engine::DisplayObject*> bubbles;
        for (std::size_t i = 0; i < Screen().MessagesObject->ChildCount(); ++i)
            if (!Screen().MessagesObject->Child(i).IsDestroyPending()) bubbles.push_back(&Screen().MessagesObject->Child(i));
        return bubbles;
    }
    // The shown side of bubble `bubble` ("SentTextMessage" or "ReceivedTextMessage").
    std::string Side(engine::DisplayObject& bubble) {
        return bubble.Find("SentTextMessage", true)->ActiveSelf() ? "SentTextMessage" : "ReceivedTextMessage";
    }
    std::string Part(engine::DisplayObject& bubble, const char* part) {
        return bubble.Find(Side(bubble), true)->GetComponentInChildren<engine::Text>(part, true)->String;
    }
    engine::DisplayObject& AvatarOf(engine::DisplayObject& bubble) {
        return *bubble.Find(Side(bubble), true)->Find("Avatar", true);
    }
    void TypeAndSend(const std::string& text) {
        Tap("ChatScene.InputText");
        Screen().InputText->SetText("");
        driver.Type(text);
        Frame();
        Tap("@OnSendClick");
        RunSeconds(0.1);
    }

    std::shared_ptr<TavrinChat> chat;
};

// A sent message shows at once, grey while it waits for upload, black once the store has it uploaded.
TEST_F(Chat, ASentMessageShowsGreyUntilUploaded) {
    Prepare();
    Show();
    TypeAndSend("Hello Ayla");
    EXPECT_EQ(Screen().InputText->GetText(), "");
    EXPECT_EQ(TextOf("Message - Newest/SentTextMessage/Text"), "<color=#999999ff>Hello Ayla</color>");
    EXPECT_FALSE(driver.Require("Message - Newest/ReceivedTextMessage").ActiveSelf());
    EXPECT_EQ(TextOf("Message - Newest/SentTextMessage/Date"), "Just Now");
    const auto messages = chat->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Status, TavrinChatStatus::New);

    // The loop reloads the message after the upload; the next frame draws it black.
    TavrinChatMessage uploaded = messages[0];
    uploaded.Status = TavrinChatStatus::Synchronized;
    chat->AddMessage(uploaded);
    Frame();
    EXPECT_EQ(TextOf("Message - Newest/SentTextMessage/Text"), "<color=#000000ff>Hello Ayla</color>");
}

TEST_F(Chat, BlankTextSendsNothingAndStaysInTheEntry) {
    Prepare();
    Show();
    TypeAndSend("  ");
    EXPECT_EQ(Screen().InputText->GetText(), "  ");
    EXPECT_TRUE(chat->Messages().empty());
    EXPECT_TRUE(Bubbles().empty());
}

TEST_F(Chat, AMessageTheServerRefusedShowsRedAndSaysItWasNotSent) {
    Prepare();
    Add(1, UserId, "Lost words", 3min, TavrinChatStatus::Failed);
    Show();
    EXPECT_EQ(TextOf("Message - Newest/SentTextMessage/Text"), "<color=#c62828ff>Lost words</color>");
    EXPECT_EQ(TextOf("Message - Newest/SentTextMessage/Date"), "Not sent · 3 Mins Ago");
}

// Three messages of the friend show the name line and avatar only on the first; the user's reply starts
// a group of its own, and so does the friend's next message. Markup typed by players is shown as typed.
TEST_F(Chat, GroupsShowTheNameLineAndAvatarOnlyOnTheirFirstBubble) {
    Prepare();
    Add(1, FriendId, "Hi!");
    Add(2, FriendId, "Are you there?");
    Add(3, FriendId, "<b>bold</b>");
    Add(4, UserId, "Yes");
    Add(5, FriendId, "Good");
    Add(6, 77, "Who am I?");
    Show();
    const auto bubbles = Bubbles();
    ASSERT_EQ(bubbles.size(), 6u);
    const std::string name = "<color=#ff0000ff><b><u>Ayla</u></b></color>\n";
    struct Expected {
        const char* side;
        std::string text;
        bool avatar;
    };
    const std::vector<Expected> expected{
        {"ReceivedTextMessage", name + "<color=#000000ff>Hi!</color>", true},
        {"ReceivedTextMessage", "<color=#000000ff>Are you there?</color>", false},
        {"ReceivedTextMessage", "<color=#000000ff><<b></b>b>bold<<b></b>/b></color>", false},
        {"SentTextMessage", "<color=#000000ff>Yes</color>", true},
        {"ReceivedTextMessage", name + "<color=#000000ff>Good</color>", true},
        // Still the friend's group (the user did not write between), so no name line of its own.
        {"ReceivedTextMessage", "<color=#000000ff>Who am I?</color>", false},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Side(*bubbles[i]), expected[i].side);
        EXPECT_EQ(Part(*bubbles[i], "Text"), expected[i].text);
        EXPECT_EQ(AvatarOf(*bubbles[i]).ActiveSelf(), expected[i].avatar);
    }
    EXPECT_EQ(AvatarOf(*bubbles[0]).GetComponent<engine::Image>()->Sprite, "Avatar/Fox");
    EXPECT_EQ(AvatarOf(*bubbles[3]).GetComponent<engine::Image>()->Sprite,
              GameConsts::GetAvatarSprite(Service().UserAvatar()).value_or("Avatar/Owl"));
    // Bubbles of one group stand closer together than bubbles of two.
    const float inGroup = bubbles[1]->Rect().AnchoredPosition().y - bubbles[2]->Rect().AnchoredPosition().y -
                          bubbles[1]->Rect().SizeDelta().y;
    const float between = bubbles[2]->Rect().AnchoredPosition().y - bubbles[3]->Rect().AnchoredPosition().y -
                          bubbles[2]->Rect().SizeDelta().y;
    EXPECT_LT(inGroup, between);
}

TEST_F(Chat, ASenderTheProfileDoesNotKnowIsNamedByUserId) {
    Prepare();
    TavrinChatMessage message;
    message.FromUserId = 77;
    message.Payload = Json{{"text", "x"}};
    message.Status = TavrinChatStatus::Synchronized;
    EXPECT_EQ(ChatScene::BubbleText(message, true, ""),
              "<color=#ff0000ff><b><u>[User77]</u></b></color>\n<color=#000000ff>x</color>");
}

TEST_F(Chat, AgesAreLabelledInWholeUnitsWithSingularAndPlural) {
    Prepare();
    struct Case {
        std::chrono::seconds age;
        const char* label;
    };
    for (const Case& c : {Case{30s, "Just Now"}, Case{60s, "1 Min Ago"}, Case{59min, "59 Mins Ago"},
                          Case{1h, "1 Hour Ago"}, Case{2h + 10min, "2 Hours Ago"}, Case{25h, "1 Day Ago"},
                          Case{49h, "2 Days Ago"}})
        EXPECT_EQ(ChatScene::DateLabel(c.age), c.label) << c.age.count();
    // On a bubble, from the message's own time.
    Add(1, FriendId, "Yesterday", 25h);
    Show();
    EXPECT_EQ(TextOf("Message - Newest/ReceivedTextMessage/Date"), "1 Day Ago");
}

TEST_F(Chat, AgesAreLabelledInTurkish) {
    Prepare("tr");
    EXPECT_EQ(ChatScene::DateLabel(25h), "1 Gün Önce");
    EXPECT_EQ(ChatScene::DateLabel(10s), "Az Önce");
    Add(1, UserId, "Gitmedi", 0s, TavrinChatStatus::Failed);
    Show();
    EXPECT_EQ(TextOf("Message - Newest/SentTextMessage/Date"), "Gönderilemedi · Az Önce");
    EXPECT_EQ(TextOf("Text - Send"), "Gönder");
}

// Of 40 stored messages the newest 25 are shown, oldest first, and the list stands at the newest; a
// message sent after the player scrolled up brings the list back down.
TEST_F(Chat, TheNewestTwentyFiveAreShownAndTheListScrollsToTheNewest) {
    Prepare();
    for (int i = 1; i <= 40; ++i) Await(chat->SendTextMessage("m" + std::to_string(i)));
    Show();
    auto bubbles = Bubbles();
    ASSERT_EQ(bubbles.size(), 25u);
    EXPECT_EQ(Part(*bubbles.front(), "Text"), "<color=#999999ff>m16</color>");
    EXPECT_EQ(TextOf("Message - Newest/SentTextMessage/Text"), "<color=#999999ff>m40</color>");

    auto& content = Screen().MessagesObject->Rect();
    auto* scroll = Screen().MessagesObject->GetComponentInParent<engine::ScrollView>();
    ASSERT_TRUE(scroll);
    const float viewport = scroll->ViewportRect().Height;
    ASSERT_GT(content.SizeDelta().y, viewport);
    EXPECT_FLOAT_EQ(content.AnchoredPosition().y, content.SizeDelta().y - viewport);

    content.SetAnchoredPosition({content.AnchoredPosition().x, 0});
    RunSeconds(0.5);
    TypeAndSend("back down");
    EXPECT_EQ(Bubbles().size(), 25u);
    EXPECT_EQ(TextOf("Message - Newest/SentTextMessage/Text"), "<color=#999999ff>back down</color>");
    EXPECT_NEAR(content.AnchoredPosition().y, content.SizeDelta().y - viewport, 1.0f);
}

// A chat holds its last 50 messages, of which the screen shows 25.
TEST_F(Chat, OfSixtyStoredMessagesTheNewestTwentyFiveShow) {
    Prepare();
    for (int i = 1; i <= 60; ++i) Await(chat->SendTextMessage("m" + std::to_string(i)));
    Await(chat->LoadMessages());
    Show();
    EXPECT_EQ(chat->Messages().size(), 50u);
    ASSERT_EQ(Bubbles().size(), 25u);
    EXPECT_EQ(Part(*Bubbles().front(), "Text"), "<color=#999999ff>m36</color>");
    EXPECT_EQ(TextOf("Message - Newest/SentTextMessage/Text"), "<color=#999999ff>m60</color>");
}

// Opening the chat marks its messages read and asks the store for new ones; a script may name the
// chat by the friend's id.
TEST_F(Chat, OpeningMarksTheChatReadAndAsksForNewMessages) {
    Prepare();
    Await(Store().BuildDemoChat(FriendId, 4));
    EXPECT_EQ(Await(Store().GetNewMessageFriendIds()), std::vector<int>{FriendId});
    TavrinSceneArguments byId;
    byId.Set("Chat", TavrinSceneArguments::Text{std::to_string(FriendId)});
    Show(byId);
    ASSERT_TRUE(Screen().Chat());
    EXPECT_EQ(Screen().Chat()->ParticipantId(), FriendId);
    EXPECT_EQ(Bubbles().size(), 4u);
    EXPECT_EQ(TextOf("ChatScene.HeaderText"), "Ayla");
    EXPECT_TRUE(Await(Store().GetNewMessageFriendIds()).empty());
}

}  // namespace
