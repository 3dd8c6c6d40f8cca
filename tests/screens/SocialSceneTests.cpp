// The social hub headless: the friend request by public id (refused ids, found and missing players,
// a player who asked first), the name search's way to the results, the two badges, the life
// request and its count-down, and where each button leads; through real taps and typing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Text.h"
#include "game/GameConsts.h"
#include "protocol/UtcDates.h"
#include "screens/SearchScene.h"
#include "screens/SocialScene.h"
#include "support/ScreenFixture.h"
#include "support/ScriptedSearchService.h"

namespace {

using Json = nlohmann::ordered_json;

// Alpha is fixed at 1 instead of being taken from the constant, because the banner's colour is
// compared as a whole.
engine::Color Green() { return {GameConsts::LettrixGreen.R, GameConsts::LettrixGreen.G, GameConsts::LettrixGreen.B, 1}; }
constexpr engine::Color Red{1, 0, 0, 1};

constexpr const char* IdBanner = "AddFriend/ActionButtons/Image - FeedBack";
constexpr const char* LivesBanner = "RequestLives/Image - FeedBack";

// Opens the hub on a scripted search service and types and taps through the driver, so the tests
// go through the same input path as a player.
class Social : public ScreenFixture {
protected:
    // Shows the hub with the friend entries `friends` and the unread chats `unread`.
    void OpenHub(const Json& friends = Json::array(), const std::vector<int>& unread = {},
                 const std::string& language = "en") {
        // Stored before the application opens, so that the interface starts in this language and
        // needs no switch.
        preferences.SetString("Language", "S:" + language);
        // Opens on another scene first, so that the id, the friends and the unread chats are in
        // place before the hub starts and decides on its badges.
        Open("TutorialScene", {}, [](OfflineApplication& app) { UseScriptedSearch(app); });
        Service().SetClock([this] { return now; });
        // The player's own id, which the search must refuse when it comes back as the result.
        ASSERT_NO_THROW(Service().UpdateProfile("$.user.id", 500));
        ASSERT_NO_THROW(Service().UpdateProfile("$.friends", friends));
        application->ChatManager<ScriptedChatManager>().Unread = unread;
        auto go = Manager().Go("SocialScene");
        ASSERT_TRUE(WaitForScene("SocialScene"));
        Frame();
    }
    SocialScene& Hub() { return Scene<SocialScene>(); }
    // The cast relies on OpenHub having installed the scripted service through UseScriptedSearch;
    // before that call it isn't valid.
    ScriptedSearchService& Search() { return static_cast<ScriptedSearchService&>(Service()); }

    // Types `text` into the field `field` ("SocialScene.SearchByIdInputField" ...), emptied first.
    void TypeInto(const std::string& field, const std::string& text) {
        // The tap gives the field the focus, without which the typed text wouldn't arrive there.
        Tap(field);
        auto& input = *driver.Require(field).GetComponent<engine::InputField>();
        // Text from an earlier case would otherwise stand in front of the new one.
        input.SetText("");
        driver.Type(text);
        Frame();
    }
    // Sends a friend request to id text `id` with the hub's button; answers the banner's text.
    std::string InviteById(const std::string& id) {
        TypeInto("SocialScene.SearchByIdInputField", id);
        Tap("AddFriend/Button - AddFriend");
        // Leaves time for the search and its answer, yet is short enough for the banner still to
        // be up when its text is read.
        RunSeconds(0.1);
        return TextOf(IdBanner + std::string("/Text - FeedBack"));
    }
    engine::Color BannerColor(const char* banner) {
        return driver.Require(banner).GetComponent<engine::Image>()->GetColor();
    }
    // Gives "none" for a player without an entry and an empty string for an entry without a
    // status, so the two can be told apart.
    std::string Status(std::int32_t id) {
        const auto entry = Service().GetFriend(id);
        return entry ? entry->value("status", "") : "none";
    }

    // The fixed time for the service's clock; it moves when a test adds to it, as the life request
    // test does.
    std::chrono::system_clock::time_point now = *protocol::UtcDates::Parse("2026-03-01T10:00:00Z");
};

TEST_F(Social, IdsOutsideThePublicRangeAreRefusedWithoutAskingTheServer) {
    OpenHub();
    struct Case {
        const char* typed;
        bool asked;
    };
    // Accepted ids run from 100000000 to 999999999, both included. The refused ones have 8, 10 or
    // 11 digits, a letter, or nothing at all; 99999999999 is also too large for a 32-bit number.
    for (const Case c : {Case{"12345678", false}, Case{"1000000000", false}, Case{"99999999999", false},
                         Case{"12a456789", false}, Case{"", false}, Case{"100000000", true}, Case{"999999999", true}}) {
        SCOPED_TRACE(c.typed);
        // Emptied for each case, so the count below belongs to this id alone.
        Search().IdsAsked.clear();
        // A refused id and an unknown one show the same text, which is why the list of ids asked
        // has to tell them apart.
        EXPECT_EQ(InviteById(c.typed), "NO SUCH ID");  // nobody has the id that was searched either
        EXPECT_EQ(BannerColor(IdBanner), Red);
        EXPECT_EQ(Search().IdsAsked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(std::to_string(Search().IdsAsked.front()), c.typed);
        }
        // Lets the banner disappear, so the next case can't read the text left by this one.
        RunSeconds(1.1);
        EXPECT_FALSE(driver.Require(IdBanner).ActiveSelf());
    }
    EXPECT_EQ(Service().Friends(), Json::array());
}

TEST_F(Social, AFoundPlayerIsInvitedOnceAndOneWhoAskedFirstBecomesAFriend) {
    // Status "T" marks a player who has asked for friendship; "R" below is a request sent from
    // here and "F" a friendship.
    OpenHub(Json::parse(R"([{"id": 41, "displayName": "Asker", "status": "T"}])"));
    struct Case {
        const char* name;
        const char* typed;
        Json player;
        const char* banner;
        std::int32_t id;
        const char* status;  // the relation afterwards
    };
    // The order matters: the second row is refused because the first has already recorded the
    // request to player 40. The typed public id and the `id` in the answer are different numbers,
    // and the relation is kept under the latter. The blanks around 223456789 show that the text is
    // trimmed.
    const Case cases[] = {
        {"a stranger gets a request", "123456789", Json::parse(R"({"id": 40, "displayName": "Zed"})"), "INVITED", 40, "R"},
        {"a second request is refused", "123456789", Json::parse(R"({"id": 40, "displayName": "Zed"})"), "NO SUCH ID",
         40, "R"},
        {"one who asked first is accepted", " 223456789 ", Json::parse(R"({"id": 41, "displayName": "Asker"})"),
         "INVITED", 41, "F"},
        {"the player's own id", "323456789", Json::parse(R"({"id": 500, "displayName": "Me"})"), "NO SUCH ID", 500,
         "none"},
        {"an answer without an id", "423456789", Json::parse(R"({"displayName": "Ghost"})"), "NO SUCH ID", 42, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Search().IdAnswer = c.player;
        EXPECT_EQ(InviteById(c.typed), c.banner);
        EXPECT_EQ(BannerColor(IdBanner), std::string(c.banner) == "INVITED" ? Green() : Red);
        EXPECT_EQ(Status(c.id), c.status);
        RunSeconds(1.1);
    }
    // Player 40 was added and player 41 changed in place; the refused rows left no entry.
    EXPECT_EQ(Service().Friends().size(), 2u);
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
}

TEST_F(Social, ReturnInTheIdFieldSendsTheRequestToo) {
    OpenHub();
    Search().IdAnswer = Json::parse(R"({"id": 40, "displayName": "Zed"})");
    TypeInto("SocialScene.SearchByIdInputField", "123456789");
    driver.Press(platform::Key::Return);
    RunSeconds(0.1);
    EXPECT_EQ(TextOf(IdBanner + std::string("/Text - FeedBack")), "INVITED");
    EXPECT_EQ(Status(40), "R");
}

TEST_F(Social, TheNameSearchOpensTheResultsUnlessTheFieldIsBlank) {
    OpenHub();
    // Blanks alone count as no name: there must be neither a search nor a change of scene.
    TypeInto("SocialScene.SearchByNameInputField", "   ");
    driver.Press(platform::Key::Return);
    RunSeconds(0.5);
    EXPECT_EQ(Manager().ActiveSceneName(), "SocialScene");
    EXPECT_TRUE(Search().NamesAsked.empty());

    TypeInto("SocialScene.SearchByNameInputField", "Ada");
    driver.Press(platform::Key::Return);
    ASSERT_TRUE(WaitForScene("SearchScene"));
    EXPECT_EQ(Scene<SearchScene>().Arguments().GetValue<std::string>("Name"), "Ada");
    // The exact list also shows that the name was searched once and not a second time by the
    // results screen.
    EXPECT_EQ(Search().NamesAsked, std::vector<std::string>{"Ada"});
    // With history: back comes to the hub.
    ASSERT_EQ(Manager().History().size(), 2u);
    EXPECT_EQ(Manager().History().back().Name, "SocialScene");
}

TEST_F(Social, BadgesTellOfAWaitingRequestAndOfFriendsWhoWrote) {
    struct Case {
        const char* name;
        const char* friends;
        // Ids of the players with unread chats, friends or not.
        std::vector<int> unread;
        bool friendsBadge;
        bool chatBadge;
    };
    // Unread chats count if they come from an entry with status "F". In the third row 9 is unknown
    // but 5 is a friend, so the badge shows; in the fourth, 6 has merely been sent a request and 7
    // is unknown, so it doesn't.
    const Case cases[] = {
        {"nothing to tell", R"([{"id": 5, "status": "F"}])", {}, false, false},
        {"a request waits, no friends yet", R"([{"id": 11, "status": "T"}])", {}, true, false},
        {"a friend wrote", R"([{"id": 5, "status": "F"}])", {9, 5}, false, true},
        {"one who is no friend wrote", R"([{"id": 5, "status": "F"}, {"id": 6, "status": "R"}])", {6, 7}, false, false},
        {"both", R"([{"id": 11, "status": "T"}, {"id": 5, "status": "F"}])", {5}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new application with its own friends and chats. The stage is cleared
        // while the old application still exists, and OpenHub then builds the next one.
        ClearStage();
        application.reset();
        OpenHub(Json::parse(c.friends), c.unread);
        EXPECT_EQ(Hub().CheckFriendsBadge->Owner().ActiveSelf(), c.friendsBadge);
        EXPECT_EQ(Hub().ChatFriendsBadge->Owner().ActiveSelf(), c.chatBadge);
        for (const auto& [shown, badge, fade] :
             {std::tuple{c.friendsBadge, Hub().CheckFriendsBadge, Hub().FriendsBadgeFade()},
              std::tuple{c.chatBadge, Hub().ChatFriendsBadge, Hub().ChatBadgeFade()}}) {
            // A hidden badge must have no fade at all, not one running unseen.
            if (!shown) {
                EXPECT_FALSE(fade);
                continue;
            }
            // An endless fade toward transparent near-black, from the badge's own colour at each pass.
            ASSERT_TRUE(fade);
            EXPECT_EQ(fade->Loops(), -1);
            std::vector<float> alphas;
            // Samples the alpha before each of 90 frames, which has to cover at least one full
            // pass including its restart.
            for (int frame = 0; frame < 90; ++frame) {
                alphas.push_back(badge->GetColor().A);
                Frame();
            }
            EXPECT_LT(*std::min_element(alphas.begin(), alphas.end()), 0.2f);
            bool restarted = false;
            // Within a pass alpha falls in small steps, so a rise of more than 0.5 between two
            // frames means a jump back to the start. A fade that swung to and fro would climb
            // gradually and fail here.
            for (std::size_t i = 1; i < alphas.size(); ++i) restarted = restarted || alphas[i] - alphas[i - 1] > 0.5f;
            EXPECT_TRUE(restarted);
            EXPECT_TRUE(fade->IsActive());
        }
    }
}

TEST_F(Social, ASecondLifeRequestWithinFourHoursShowsTheWaitLeftAndRecordsNothing) {
    OpenHub();
    Tap("@OnRequestLive");
    RunSeconds(0.1);
    EXPECT_TRUE(driver.Require(LivesBanner).ActiveSelf());
    EXPECT_EQ(TextOf(LivesBanner + std::string("/Text - FeedBack")), "REQUESTED");
    EXPECT_EQ(BannerColor(LivesBanner), Green());
    // The date comes from the service's clock, and the next request's wait is counted from it.
    EXPECT_EQ(Service().LastLifeRequestDate(), now);
    RunSeconds(1.1);
    EXPECT_FALSE(driver.Require(LivesBanner).ActiveSelf());

    // Of the four hours, 1 hour 30 minutes have passed, which leaves the 2 hours 30 minutes
    // expected in the banner.
    now += std::chrono::hours(1) + std::chrono::minutes(30);
    // Comparing the whole profile shows that the refused request doesn't renew the date, which
    // would start the wait anew.
    const Json before = Service().Profile();
    Tap("@OnRequestLive");
    RunSeconds(0.1);
    EXPECT_EQ(TextOf(LivesBanner + std::string("/Text - FeedBack")), "Next request in\n2 Hours 30 Mins");
    EXPECT_EQ(BannerColor(LivesBanner), Red);
    EXPECT_EQ(Service().Profile(), before);
    RunSeconds(1.1);
    EXPECT_FALSE(driver.Require(LivesBanner).ActiveSelf());
    // The count-down belongs to the banner; the button's own label must not have changed.
    EXPECT_EQ(TextOf("Text - RequestLives"), "Request Lives");
}

TEST_F(Social, ButtonsLeadToTheirScenesAndTheChatWaitsForItsScreen) {
    OpenHub();
    // No chat screen yet: the chat button is greyed and does nothing.
    auto* chat = driver.Require("Button - Chat").GetComponent<engine::Button>();
    // Compared with HasScene instead of a fixed value, so the check holds with or without a chat
    // screen.
    EXPECT_EQ(chat->IsInteractable(), Manager().HasScene("ChatsScene"));
    for (const auto& [handler, scene] :
         {std::pair{"OnFriendsClick", "FriendsScene"}, std::pair{"OnLocalRankingClicked", "LocalRankListScene"},
          std::pair{"OnGlobalRankingClicked", "GlobalRankListScene"},
          std::pair{"OnRandomLocalsClicked", "RandomLocalsListScene"},
          std::pair{"OnRandomGlobalsClicked", "RandomGlobalsListScene"}}) {
        SCOPED_TRACE(handler);
        Tap(std::string("@") + handler);
        // A button whose scene is registered leads there and back through the history; one without
        // a scene brings up the information popup.
        if (Manager().HasScene(scene)) {
            ASSERT_TRUE(WaitForScene(scene));
            EXPECT_EQ(Manager().History().back().Name, "SocialScene");
            auto back = Manager().Back();
        } else {
            ASSERT_TRUE(WaitForScene("InfoPopupScene"));
            Manager().ClosePopup(0);
        }
        // Both ways must end in the hub before the loop goes on, because the next handler is
        // tapped there.
        ASSERT_TRUE(WaitForScene("SocialScene"));
    }
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
}

TEST_F(Social, LabelsFollowTheInterfaceLanguage) {
    OpenHub(Json::array(), {}, "tr");
    EXPECT_EQ(TextOf("Text - CheckFriends"), "Arkadaşlara Göz At");
    EXPECT_EQ(TextOf("Text - RequestLives"), "Can İste");
    EXPECT_EQ(TextOf("Text - Search"), "İsim gir...");
    EXPECT_EQ(TextOf("Text - AddFriendPlaceholder"), "Kimlik gir...");
    // An id of 8 digits is refused without a search, so the translated banner can be tested with
    // no scripted answer.
    EXPECT_EQ(InviteById("12345678"), "BÖYLE BİR KİMLİK YOK");
}

}  // namespace
