// The chat list headless on the real chat store (a database in the test's folder, no server): friends
// who wrote first with their pulsing badge, the rows' texts, a tap opening the chat, the message to
// every friend, and the menu's and the hub's chat badges, through real taps and typing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chat/TavrinChatManager.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Text.h"
#include "screens/ChatScene.h"
#include "screens/ChatsScene.h"
#include "screens/MainScene.h"
#include "screens/SocialScene.h"
#include "support/ScreenFixture.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int UserId = 500;

Json Entry(int id, const std::string& name, const std::string& status, long long points = 0, int donated = 0) {
    return Json{{"id", id}, {"displayName", name}, {"status", status}, {"totalPoints", points},
                {"donatedLife", donated}, {"avatar", "Fox"}};
}

// Ayla, Bora and Cem are friends in that profile order; Deniz asks to be one, Ece was blocked.
Json Community() {
    return Json::array({Entry(11, "Ayla", "F", 1234, 2), Entry(12, "Bora", "F"), Entry(13, "Cem", "F", 5, 1),
                        Entry(14, "Deniz", "T"), Entry(15, "Ece", "B")});
}

class Chats : public ScreenFixture {
protected:
    // The program offline with the profile of user UserId holding `friends`, the store switched to it.
    void Prepare(const Json& friends = Community(), const std::string& language = "en") {
        preferences.SetString("Language", "S:" + language);
        Open("TutorialScene", {}, [this](OfflineApplication& app) { app.ProfileFolder = folder; });
        ASSERT_NO_THROW(Service().UpdateProfile("$.user.id", UserId));
        ASSERT_NO_THROW(Service().UpdateProfile("$.friends", friends));
        Await(Store().SwitchUser(UserId));
    }
    // Goes to `scene` and lets its rows fill.
    void Show(const std::string& scene) {
        auto go = Manager().Go(scene);
        ASSERT_TRUE(WaitForScene(scene));
        RunUntil([&] { return Manager().ActiveScene()->IsStarted(); });
        RunSeconds(0.1);
    }
    void OpenList(const Json& friends = Community()) {
        Prepare(friends);
        Show("ChatsScene");
    }
    // Stores a chat with `friendId` whose messages are unread.
    void FriendWrote(int friendId) { Await(Store().BuildDemoChat(friendId, 3)); }

    TavrinChatManager& Store() { return application->ChatManager<TavrinChatManager>(); }
    ChatsScene& List() { return Scene<ChatsScene>(); }
    // The names of the listed rows, top to bottom.
    std::vector<std::string> RowNames() {
        std::vector<std::string> names;
        if (const auto* items = List().Table->Items<Json>())
            for (const Json& item : *items) names.push_back(item.value("displayName", ""));
        return names;
    }
    engine::DisplayObject& Badge(const std::string& name) {
        return driver.Require("Chat - " + name).GetComponentInChildren<engine::Image>("Image - Badge", true)->Owner();
    }
    std::vector<TavrinChatMessage> MessagesWith(int friendId) {
        auto chat = Await(Store().StartOrGetPrivateChat(friendId));
        Await(chat->LoadMessages());
        return chat->Messages();
    }
    void TypeInto(const std::string& field, const std::string& text) {
        Tap(field);
        driver.Require(field).GetComponent<engine::InputField>()->SetText("");
        driver.Type(text);
        Frame();
    }
};

// A friend who wrote is listed before every friend who did not, even when later in the profile; the
// others keep the profile's order, requests and blocked players are not listed.
TEST_F(Chats, FriendsWhoWroteComeFirstWithAPulsingBadge) {
    Prepare();
    FriendWrote(13);
    FriendWrote(15);  // blocked: not listed, whatever he wrote
    Show("ChatsScene");

    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Cem", "Ayla", "Bora"}));
    EXPECT_TRUE(Badge("Cem").ActiveInHierarchy());
    EXPECT_FALSE(Badge("Ayla").ActiveSelf());
    EXPECT_FALSE(Badge("Bora").ActiveSelf());

    // The badge fades towards transparent white within a second, and starts again from its colour.
    auto* image = Badge("Cem").GetComponent<engine::Image>();
    float lowest = image->GetColor().A;
    float previous = lowest;
    bool restarted = false;
    for (int frame = 0; frame < 70; ++frame) {
        Frame();
        const engine::Color color = image->GetColor();
        EXPECT_FLOAT_EQ(color.R, 1.0f);
        lowest = std::min(lowest, color.A);
        restarted = restarted || color.A > previous + 0.5f;
        previous = color.A;
    }
    EXPECT_LT(lowest, 0.3f);
    EXPECT_TRUE(restarted);
}

TEST_F(Chats, RowsShowNamePointsAndDonatedLivesInEitherLanguage) {
    struct Case {
        const char* language;
        const char* points;
        const char* donated;
        const char* title;
    };
    for (const Case& c : {Case{"en", "Points: 1,234", "Donated: 2", "CHATS"},
                          Case{"tr", "Puan: 1.234", "Bağışlanan: 2", "SOHBETLER"}}) {
        SCOPED_TRACE(c.language);
        ClearStage();
        application.reset();
        TavrinLocalizer::Reset();
        Prepare(Community(), c.language);
        Show("ChatsScene");
        auto& row = driver.Require("Chat - Ayla");
        EXPECT_EQ(row.GetComponentInChildren<engine::Text>("Text - Name", true)->String, "Ayla");
        EXPECT_EQ(row.GetComponentInChildren<engine::Text>("Text - TotalPoints", true)->String, c.points);
        EXPECT_EQ(row.GetComponentInChildren<engine::Text>("Text - Donate", true)->String, c.donated);
        EXPECT_EQ(row.GetComponentInChildren<engine::Image>("Image - Avatar", true)->Sprite, "Avatar/Fox");
        EXPECT_EQ(TextOf("Text - Chats"), c.title);
    }
}

TEST_F(Chats, ATapOnARowOpensTheChatWithThatFriend) {
    OpenList();
    Tap("Chat - Bora");
    ASSERT_TRUE(WaitForScene("ChatScene"));
    RunSeconds(0.1);
    auto& chat = Scene<ChatScene>();
    ASSERT_TRUE(chat.Chat());
    EXPECT_EQ(chat.Chat()->ParticipantId(), 12);
    EXPECT_EQ(TextOf("ChatScene.HeaderText"), "Bora");
    EXPECT_EQ(chat.HeaderImage->Sprite, "Avatar/Fox");
    // Back leads to the list again.
    Tap("Button - Back");
    EXPECT_TRUE(WaitForScene("ChatsScene"));
}

// The developer aid: a tap with the left Control key held replaces the chat by a generated one first.
TEST_F(Chats, ATapWithLeftControlHeldOpensAGeneratedChat) {
    OpenList();
    Frame({platform::KeyEvent{platform::Key::LeftControl, 0, true, false}});
    Tap("Chat - Ayla");
    Frame({platform::KeyEvent{platform::Key::LeftControl, 0, false, false}});
    ASSERT_TRUE(WaitForScene("ChatScene"));
    RunSeconds(0.1);
    auto& chat = Scene<ChatScene>();
    ASSERT_TRUE(chat.Chat());
    EXPECT_EQ(chat.Chat()->Messages().size(), 25u);
    EXPECT_EQ(chat.MessagesObject->ChildCount(), 25u);

    // Without the key the chat is opened as it is.
    Tap("Button - Back");
    ASSERT_TRUE(WaitForScene("ChatsScene"));
    RunSeconds(0.1);
    Tap("Chat - Bora");
    ASSERT_TRUE(WaitForScene("ChatScene"));
    RunSeconds(0.1);
    EXPECT_TRUE(Scene<ChatScene>().Chat()->Messages().empty());
}

TEST_F(Chats, TheMessageToAllFriendsGoesIntoEveryFriendsChatForUpload) {
    OpenList();
    TypeInto("ChatsScene.InputText", "Who plays tonight?");
    Tap("@OnSendMessageToAllFriendsClick");
    RunSeconds(0.2);
    EXPECT_EQ(List().InputText->GetText(), "");
    for (int id : {11, 12, 13}) {
        SCOPED_TRACE(id);
        const auto messages = MessagesWith(id);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text(), "Who plays tonight?");
        EXPECT_EQ(messages[0].FromUserId, UserId);
        EXPECT_EQ(messages[0].Status, TavrinChatStatus::New);
    }
    // Not to a player who only asked to be a friend.
    EXPECT_TRUE(MessagesWith(14).empty());
}

TEST_F(Chats, BlankTextIsSentToNobodyAndStaysInTheEntry) {
    OpenList();
    TypeInto("ChatsScene.InputText", "   ");
    Tap("@OnSendMessageToAllFriendsClick");
    RunSeconds(0.2);
    EXPECT_EQ(List().InputText->GetText(), "   ");
    for (int id : {11, 12, 13}) EXPECT_TRUE(MessagesWith(id).empty()) << id;
}

TEST_F(Chats, NoFriendsSaysSo) {
    OpenList(Json::array({Entry(14, "Deniz", "T")}));
    EXPECT_TRUE(RowNames().empty());
    EXPECT_TRUE(driver.IsActive("Text - Empty"));
}

// The menu's social badge and the hub's chat badge light for a friend who wrote, not for a player who
// is no friend; the hub's chat button leads to the list.
TEST_F(Chats, TheMenuAndHubBadgesFollowTheStore) {
    struct Case {
        const char* name;
        int writer;
        bool lit;
    };
    for (const Case& c : {Case{"a friend wrote", 12, true}, Case{"a blocked player wrote", 15, false},
                          Case{"nobody wrote", 0, false}}) {
        SCOPED_TRACE(c.name);
        ClearStage();
        application.reset();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Friends without a request waiting, so that only the chats decide.
        Json friends = Json::array({Entry(11, "Ayla", "F"), Entry(12, "Bora", "F"), Entry(15, "Ece", "B")});
        Prepare(friends);
        if (c.writer) FriendWrote(c.writer);
        Show("MainScene");
        auto& menu = Scene<MainScene>();
        ASSERT_TRUE(menu.SocialBadge);
        EXPECT_EQ(menu.SocialBadge->ActiveSelf(), c.lit);
        Show("SocialScene");
        auto& hub = Scene<SocialScene>();
        ASSERT_TRUE(hub.ChatFriendsBadge);
        EXPECT_EQ(hub.ChatFriendsBadge->Owner().ActiveSelf(), c.lit);
    }
    auto* button = driver.Require("Button - Chat").GetComponent<engine::Button>();
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->IsInteractable());
    Tap("Button - Chat");
    EXPECT_TRUE(WaitForScene("ChatsScene"));
}

}  // namespace
