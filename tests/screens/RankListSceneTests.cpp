// The four rank lists headless, on lists kept in the offline profile: the header and rows per list,
// each relation's look, and the row actions (say hi, pending, blocked, unblocking) through real taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "game/GameConsts.h"
#include "screens/ActionButtons.h"
#include "screens/PlayerRows.h"
#include "screens/RankListScene.h"
#include "support/ScreenFixture.h"

namespace {

using Json = nlohmann::ordered_json;

// Lies outside the 5000 + id numbers that PlayerObject and Entry hand out for the small ids used
// here (id 7 gets 5007). A row therefore becomes the player's own only when a test writes this
// value into its tavrinId.
constexpr std::int32_t OwnTavrinId = 9001;

// The arguments run total, weekly, donated, while the object lists them in another order:
// PlayerObject(3, "Cem", 1234, 800, 2) gives totalPoints 1234, weeklyPoints 800 and donatedLife 2.
// Entry derives the tavrinId in the same way, so a player and a friend entry with the same id
// agree on both numbers.
Json PlayerObject(int id, const std::string& name, long long total = 0, long long weekly = 0, long long donated = 0,
                  const std::string& avatar = "Fox") {
    return Json{{"id", id},           {"tavrinId", 5000 + id},    {"displayName", name},  {"avatar", avatar},
                {"totalPoints", total}, {"donatedLife", donated}, {"weeklyPoints", weekly}};
}

// A friend entry of the player's profile for the listed player `id`.
Json Entry(int id, const std::string& name, const std::string& status) {
    return Json{{"id", id}, {"tavrinId", 5000 + id}, {"displayName", name}, {"status", status}, {"lifeRequested", false}};
}

struct Family {
    const char* scene;
    const char* kept;  // where the profile keeps the scene's list
    bool ranking;
};
// The order counts: EachListShowsItsHeaderAndItsRowsInServerOrder pairs these entries with its
// header texts by index.
const Family Families[] = {
    {"GlobalRankListScene", "globalRanking", true},
    {"LocalRankListScene", "localRanking", true},
    {"RandomGlobalsListScene", "globalRandomRanking", false},
    {"RandomLocalsListScene", "localRandomRanking", false},
};

// Answers the online check from a fixed set of online ids; everything else as offline.
struct OnlineAnswering : OfflineService {
    using OfflineService::OfflineService;
    std::vector<std::int32_t> online;
    // Holds only the latest question, since every call overwrites it.
    std::vector<std::int32_t> asked;
    base::Task<Json> OnlineUsers(std::vector<std::int32_t> userIds) override {
        asked = userIds;
        Json answer = Json::object();
        // The keys are the ids as text, because JSON object keys are strings. With 2 online and
        // {1, 2} asked, the answer is {"1": false, "2": true}.
        for (const auto id : userIds)
            answer[std::to_string(id)] = std::find(online.begin(), online.end(), id) != online.end();
        co_return answer;
    }
};

// Rows are looked up by their object name, "Player - " plus the display name, so the names within
// one test list have to differ. A test that opens a second list must first call ClearStage and
// then reset the application, because OpenList builds a new one each time.
class RankLists : public ScreenFixture {
protected:
    // Opens `scene` from the main menu with `list` kept as its last answer and `friends` as the
    // player's friend entries.
    void OpenList(const std::string& scene, const Json& list, const Json& friends = Json::array(),
                  const std::string& language = "en") {
        // Stored before Open, so the application already finds the language when it starts.
        preferences.SetString("Language", "S:" + language);
        // Opened without a scene name, which leaves time to fill the profile before Go loads the
        // list scene.
        Open("", {}, [this](OfflineApplication& app) {
            app.MakeService = [this](OfflineApplication& owner) {
                // The service is handed over with the return; `online` only observes it. The
                // folder is read here, so a test that wants its profile on disk must set
                // profileFolder before OpenList.
                auto service = std::make_unique<OnlineAnswering>(owner, profileFolder, nullptr);
                online = service.get();
                return service;
            };
        });
        // Each answers whether it changed anything: the fresh profile may hold the value already.
        Service().UpdateProfile("$.user.tavrinId", OwnTavrinId);
        // The other three lists are emptied, so a scene that read the wrong one would show no
        // rows. The comparison is by text, as `scene` is a std::string.
        for (const Family& family : Families)
            Service().UpdateProfile(std::string("$.") + family.kept, family.scene == scene ? list : Json::array());
        Service().UpdateProfile("$.friends", friends);
        // The results of the updates above say only whether something changed, so the values are
        // read back instead. ASSERT macros return from the enclosing function, which is why this
        // helper has to be void.
        ASSERT_EQ(Service().Friends(), friends);
        ASSERT_EQ(Service().UserTavrinId(), OwnTavrinId);
        // A copy, taken before the scene opens: ids put into onlineIds after OpenList no longer
        // reach the service.
        online->online = onlineIds;
        auto go = Manager().Go(scene);
        ASSERT_TRUE(WaitForScene(scene));
        RunSeconds(0.1);  // the rows and the online check come on the next frames
    }
    // Taps the card of `name` where a player would: on its avatar, which an open panel never covers.
    void TapCard(const std::string& name) { Tap("Player - " + name + "/Image - BGLeft"); }
    RankListScene& Screen() { return Scene<RankListScene>(); }
    engine::DisplayObject& Row(const std::string& name) { return driver.Require("Player - " + name); }
    // Dereferences the found text without a check, so the part must exist in the row. Tests that
    // expect a part to be missing use Find and compare with nullptr.
    std::string RowText(const std::string& name, const char* part) {
        return Row(name).GetComponentInChildren<engine::Text>(part, true)->String;
    }
    engine::Color LeftColor(const std::string& name) {
        return Row(name).GetComponentInChildren<engine::Image>("Image - BGLeft", true)->GetColor();
    }
    // The expected colour of a stranger's card is read from the row template, so this test needs
    // no copy of that colour.
    engine::Color TemplateLeft() {
        return Screen().Table->Template()->GetComponentInChildren<engine::Image>("Image - BGLeft", true)->GetColor();
    }
    engine::DisplayObject& Banner(const std::string& name) { return *Row(name).Find("ActionButtons/Image - FeedBack"); }
    engine::Color BannerColor(const std::string& name) { return Banner(name).GetComponent<engine::Image>()->GetColor(); }
    ActionItem& Panel(const std::string& name) { return *Row(name).Find("UnblockButtons")->GetComponent<ActionItem>(); }
    float PanelX(const std::string& name) { return Panel(name).ActionRect->LocalPosition().x; }
    float Width(const std::string& name) { return Row(name).Rect().Size().x; }
    // Reads the mark in the row's data, not the drawn panel. The mark says whether the panel is
    // meant to be open, while PanelX says where it is at the moment; the tests let the slide run
    // before they compare positions. A row without data or without the mark counts as closed.
    bool PanelFlag(const std::string& name) {
        const auto* item = Screen().Table->GetItemValue<Json>(Row(name));
        return item && item->value("buttonsVisible", false);
    }
    // Looks in the profile, not in the rows on screen, which may still show an older relation.
    // Without a match it returns a JSON null, so a caller can test the result with is_object.
    Json FriendEntry(int id) {
        for (const Json& entry : Service().Friends())
            if (entry.value("id", -1) == id) return entry;
        return nullptr;
    }
    std::vector<std::string> RowNames() {
        std::vector<std::string> names;
        for (const auto* row : Screen().Table->Rows()) names.push_back(row->Name());
        return names;
    }
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    void NoFailures() { EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front(); }

    // Set by OpenList and not owned: it is valid only as long as the service of the current
    // application.
    OnlineAnswering* online = nullptr;
    std::vector<std::int32_t> onlineIds;
    // Where the profile is kept; none keeps it in memory.
    std::optional<std::filesystem::path> profileFolder;
};

// The ids (3, 1, 2), names, totals (1234, 99999, 5), weekly points (800, 20, 1500000) and
// donations (2, 0, 12) are each out of order in both directions, so sorting by one of them would
// change the row order and fail the test.
TEST_F(RankLists, EachListShowsItsHeaderAndItsRowsInServerOrder) {
    // Not sorted by any value: the rows keep the server's order.
    const Json list = Json::array({PlayerObject(3, "Cem", 1234, 800, 2), PlayerObject(1, "Ada", 99999, 20, 0),
                                   PlayerObject(2, "Bora", 5, 1500000, 12)});
    // The 800 in the headers is not Cem's weekly score: TextsFollowTheInterfaceLanguage lists one
    // player with 5678 weekly points and still expects +800.
    const std::pair<const char*, const char*> headers[] = {
        {"GlobalRankListScene", "GLOBAL RANKING\n+800 POINTS LAST WEEK"},
        {"LocalRankListScene", "LOCAL RANKING\n+800 POINTS LAST WEEK"},
        {"RandomGlobalsListScene", "RANDOM GLOBALS"},
        {"RandomLocalsListScene", "RANDOM LOCALS"},
    };
    for (std::size_t i = 0; i < std::size(Families); ++i) {
        const Family& family = Families[i];
        SCOPED_TRACE(family.scene);
        // Each round needs its own application, because the service and the kept lists are set up
        // anew in OpenList.
        ClearStage();
        application.reset();
        OpenList(family.scene, list);
        EXPECT_EQ(Screen().IsRanking(), family.ranking);
        EXPECT_EQ(TextOf("Text - Header"), headers[i].second);
        EXPECT_EQ(RowNames(), (std::vector<std::string>{"Player - Cem", "Player - Ada", "Player - Bora"}));
        EXPECT_EQ(TextOf("Player - Ada/Text - Name"), "Ada");
        EXPECT_EQ(TextOf("Player - Ada/Text - Points"), "Points: 99,999");
        EXPECT_EQ(Row("Ada").GetComponentInChildren<engine::Image>("Image - Avatar", true)->Sprite, "Avatar/Fox");
        EXPECT_FALSE(driver.Find("Text - Empty")->ActiveInHierarchy());
        // The figure of the other kind of list is absent from the row altogether, hence the
        // nullptr checks. The rank badge exists in both kinds and is only switched off in the
        // random ones.
        if (family.ranking) {
            EXPECT_EQ(TextOf("Player - Bora/Text - WeeklyPoints"), "Last Week: 1,500,000");
            EXPECT_EQ(Row("Cem").Find("Text - Donate"), nullptr);
            // Numbered from the top.
            EXPECT_EQ(TextOf("Player - Cem/Image - Rank/Text - Rank"), "1.");
            EXPECT_EQ(TextOf("Player - Bora/Image - Rank/Text - Rank"), "3.");
            EXPECT_TRUE(Row("Bora").Find("Image - Rank")->ActiveSelf());
        } else {
            EXPECT_EQ(TextOf("Player - Bora/Text - Donate"), "Donated: 12");
            EXPECT_EQ(Row("Cem").Find("Text - WeeklyPoints"), nullptr);
            EXPECT_FALSE(Row("Bora").Find("Image - Rank")->ActiveSelf()) << "a random sample has no ranks";
        }
        // Rows are stacked downwards, one card apart.
        EXPECT_LT(Row("Ada").Rect().AnchoredPosition().y, Row("Cem").Rect().AnchoredPosition().y);
        NoFailures();
    }
}

// Covers the number format as well as the words: 1234 is grouped with a dot in Turkish, "1.234",
// where the English lists use a comma. The button texts are checked while the unblock panel is
// still closed, so they must be translated without the panel ever being opened.
TEST_F(RankLists, TextsFollowTheInterfaceLanguage) {
    OpenList("GlobalRankListScene", Json::array({PlayerObject(1, "Ada", 1234, 5678)}),
             Json::array({Entry(2, "Bora", "B1")}), "tr");
    EXPECT_EQ(TextOf("Text - Header"), "DÜNYA SIRALAMASI\nGEÇEN HAFTA +800 PUAN");
    EXPECT_EQ(TextOf("Player - Ada/Text - Points"), "Puan: 1.234");
    EXPECT_EQ(TextOf("Player - Ada/Text - WeeklyPoints"), "Geçen Hafta: 5.678");
    EXPECT_EQ(TextOf("Player - Ada/Text - State"), "Selam Ver?");
    EXPECT_EQ(TextOf("Player - Ada/UnblockButtons/Button - Unblock/Text - Unblock"), "Engeli Kaldır");
    EXPECT_EQ(TextOf("Player - Ada/UnblockButtons/Button - Cancel/Text - Cancel"), "İptal");
}

TEST_F(RankLists, EachRelationHasItsLook) {
    const Json list = Json::array({PlayerObject(1, "Me"), PlayerObject(2, "Stranger"), PlayerObject(3, "Friend"),
                                   PlayerObject(4, "Asked"), PlayerObject(5, "Asking"), PlayerObject(6, "Refused"),
                                   PlayerObject(7, "Blocker")});
    // The own row is recognised by its tavrinId, not by its id, so only that value is replaced:
    // 5001 becomes 9001.
    Json withOwnId = list;
    withOwnId[0]["tavrinId"] = OwnTavrinId;
    // The codes as the tests here show them: F is a friend, R a request the player has sent, T a
    // request waiting for the player's answer, B1 someone the player has blocked and can unblock,
    // B2 someone who has blocked the player. A stranger has no entry. R and T share one look, and
    // so do B1 and B2.
    const Json friends = Json::array({Entry(3, "Friend", "F"), Entry(4, "Asked", "R"), Entry(5, "Asking", "T"),
                                      Entry(6, "Refused", "B1"), Entry(7, "Blocker", "B2")});
    OpenList("GlobalRankListScene", withOwnId, friends);
    struct Case {
        const char* name;
        engine::Color left;
        const char* state;
    };
    const Case cases[] = {
        {"Me", playerrows::ToColor(GameConsts::LettrixBlue), ""},
        {"Stranger", TemplateLeft(), "Say Hi?"},
        {"Friend", playerrows::ToColor(GameConsts::LettrixGreen), ""},
        {"Asked", RankListScene::PendingColor, "Say Hi?"},
        {"Asking", RankListScene::PendingColor, "Say Hi?"},
        {"Refused", playerrows::Grey, "Blocked"},
        {"Blocker", playerrows::Grey, "Blocked"},
    };
    RunSeconds(0.7);  // panels slide to where they belong
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LeftColor(c.name), c.left);
        EXPECT_EQ(RowText(c.name, "Text - State"), c.state);
        EXPECT_FALSE(Banner(c.name).ActiveSelf());
        EXPECT_FALSE(PanelFlag(c.name));
        // The panel's x is measured from the middle of the card, so half the width is the card's
        // right edge.
        EXPECT_GT(PanelX(c.name), Width(c.name) / 2) << "every unblock panel starts out of the card";
    }
}

TEST_F(RankLists, OwnRowIsInertAndAFriendsRowTooWhileAStrangerCanBeGreetedOnce) {
    Json list = Json::array({PlayerObject(1, "Me"), PlayerObject(2, "Stranger", 40), PlayerObject(3, "Friend")});
    list[0]["tavrinId"] = OwnTavrinId;
    OpenList("RandomGlobalsListScene", list, Json::array({Entry(3, "Friend", "F")}));
    // A copy of the whole profile, so a change anywhere in it is noticed, not only one among the
    // friends.
    const Json before = Service().Profile();
    for (const char* name : {"Me", "Friend"}) {
        SCOPED_TRACE(name);
        TapCard(name);
        RunSeconds(0.2);
        EXPECT_FALSE(Banner(name).ActiveSelf());
    }
    EXPECT_EQ(Service().Profile(), before) << "clicking the own row or a friend's changes nothing";

    TapCard("Stranger");
    EXPECT_TRUE(Banner("Stranger").ActiveSelf());
    EXPECT_EQ(RowText("Stranger", "Text - FeedBack"), "SENT");
    EXPECT_EQ(BannerColor("Stranger"), RankListScene::SuccessColor);
    // The new entry is built from the row's data: name and points are carried over, and the status
    // R is added.
    const Json sent = FriendEntry(2);
    ASSERT_TRUE(sent.is_object());
    EXPECT_EQ(sent["status"], "R");
    EXPECT_EQ(sent["displayName"], "Stranger");
    EXPECT_EQ(sent["totalPoints"], 40);
    for (const char* key : {"isFriend", "buttonsVisible", "isOnline"})
        EXPECT_FALSE(sent.contains(key)) << key << ": the screen's own marks stay out of the profile";
    EXPECT_EQ(Service().Profile()["transactions"].back()["type"], "SendFriendRequest");
    // Longer than the banner stays up.
    RunSeconds(1.1);
    EXPECT_FALSE(Banner("Stranger").ActiveSelf());
    // The row shows what the visit began with; the second request is refused by the profile.
    EXPECT_EQ(RowText("Stranger", "Text - State"), "Say Hi?");
    // Counted before the second tap: a refused request must not leave a transaction behind.
    const auto transactions = Service().Profile()["transactions"].size();
    TapCard("Stranger");
    EXPECT_EQ(RowText("Stranger", "Text - FeedBack"), "ALREADY SENT");
    EXPECT_EQ(BannerColor("Stranger"), playerrows::Yellow);
    EXPECT_EQ(Service().Profile()["transactions"].size(), transactions);
    NoFailures();
}

// What a greeting does is decided by the profile at the moment of the tap, not by the relation the
// row shows. "New" looks like a stranger, yet the waiting T entry turns the greeting into an
// acceptance, and the status becomes F. The banner reads "SENT" all the same.
TEST_F(RankLists, SayingHiToARequesterAcceptsTheRequestAndPendingRowsTellItIsSent) {
    const Json list = Json::array({PlayerObject(4, "Asked"), PlayerObject(5, "Asking"), PlayerObject(6, "New")});
    // The "New" entry came after the list was loaded: a stranger on screen whose request is waiting.
    OpenList("GlobalRankListScene", list, Json::array({Entry(4, "Asked", "R"), Entry(5, "Asking", "T")}));
    for (const char* name : {"Asked", "Asking"}) {
        SCOPED_TRACE(name);
        TapCard(name);
        EXPECT_EQ(RowText(name, "Text - FeedBack"), "ALREADY SENT");
        EXPECT_EQ(BannerColor(name), playerrows::Yellow);
    }
    EXPECT_EQ(FriendEntry(5)["status"], "T") << "a pending row's click changes no relation";

    Json friends = Service().Friends();
    friends.push_back(Entry(6, "New", "T"));
    // Asserted here, unlike in OpenList, because the list has really grown and the update must
    // report a change.
    ASSERT_TRUE(Service().UpdateProfile("$.friends", friends));
    TapCard("New");
    EXPECT_EQ(RowText("New", "Text - FeedBack"), "SENT");
    EXPECT_EQ(FriendEntry(6)["status"], "F");
    EXPECT_EQ(Service().Profile()["transactions"].back()["type"], "AcceptFriendRequest");
    NoFailures();
}

TEST_F(RankLists, APlayerWhoBlockedTheUserStaysInTheRankingsOnly) {
    const Json list = Json::array({PlayerObject(1, "Ada"), PlayerObject(7, "Blocker"), PlayerObject(2, "Bora")});
    const Json friends = Json::array({Entry(7, "Blocker", "B2")});
    for (const Family& family : Families) {
        SCOPED_TRACE(family.scene);
        ClearStage();
        application.reset();
        OpenList(family.scene, list, friends);
        // A random sample can drop the row, but in a ranking the position is the rank: without the
        // blocker, Bora would move up to second.
        if (!family.ranking) {
            EXPECT_EQ(RowNames(), (std::vector<std::string>{"Player - Ada", "Player - Bora"}));
            continue;
        }
        EXPECT_EQ(RowNames(), (std::vector<std::string>{"Player - Ada", "Player - Blocker", "Player - Bora"}));
        EXPECT_EQ(TextOf("Player - Blocker/Image - Rank/Text - Rank"), "2.");
        EXPECT_EQ(RowText("Blocker", "Text - State"), "Blocked");
        TapCard("Blocker");
        EXPECT_EQ(RowText("Blocker", "Text - FeedBack"), "YOU HAVE BEEN BLOCKED");
        EXPECT_EQ(BannerColor("Blocker"), playerrows::PureRed);
        // Long enough for a panel to slide in, so one opened by mistake would be seen. With the
        // 0.5 seconds below it also outlasts the banner.
        RunSeconds(0.7);
        EXPECT_FALSE(PanelFlag("Blocker")) << "the one who blocked cannot be unblocked";
        EXPECT_GT(PanelX("Blocker"), Width("Blocker") / 2);
        EXPECT_EQ(FriendEntry(7)["status"], "B2");
        RunSeconds(0.5);
        EXPECT_FALSE(Banner("Blocker").ActiveSelf());
    }
    NoFailures();
}

TEST_F(RankLists, ABlockedRequestersPanelTogglesOneAtATimeAndUnblockingMakesARequest) {
    const Json list = Json::array({PlayerObject(6, "Refused"), PlayerObject(8, "Other")});
    OpenList("LocalRankListScene", list, Json::array({Entry(6, "Refused", "B1"), Entry(8, "Other", "B1")}));
    TapCard("Refused");
    RunSeconds(0.7);
    EXPECT_TRUE(PanelFlag("Refused"));
    // The panel's x is its middle. On a card 600 wide, a panel 200 wide would rest at 300 - 100 =
    // 200 and reach from 100 to 300, the right edge.
    EXPECT_FLOAT_EQ(PanelX("Refused"), Width("Refused") / 2 - Panel("Refused").ActionRect->Size().x / 2)
        << "the open panel ends on the card's right edge";
    TapCard("Refused");
    RunSeconds(0.7);
    EXPECT_FALSE(PanelFlag("Refused")) << "a second click closes it";
    EXPECT_FLOAT_EQ(PanelX("Refused"), Panel("Refused").ClosedX(Width("Refused")));

    // Opening another closes the first; the cancel button closes it too.
    TapCard("Refused");
    RunSeconds(0.7);
    TapCard("Other");
    RunSeconds(0.7);
    EXPECT_TRUE(PanelFlag("Other"));
    EXPECT_FALSE(PanelFlag("Refused"));
    EXPECT_FLOAT_EQ(PanelX("Refused"), Panel("Refused").ClosedX(Width("Refused")));
    // Cancelling only closes the panel; the relation stays B1.
    Tap("Player - Other/UnblockButtons/Button - Cancel");
    RunSeconds(0.7);
    EXPECT_FALSE(PanelFlag("Other"));
    EXPECT_EQ(FriendEntry(8)["status"], "B1");

    TapCard("Refused");
    RunSeconds(0.7);
    Tap("Player - Refused/UnblockButtons/Button - Unblock");
    EXPECT_EQ(RowText("Refused", "Text - FeedBack"), "UNBLOCKED");
    EXPECT_EQ(BannerColor("Refused"), RankListScene::SuccessColor);
    // Unblocking does not remove the entry. It goes back to T, a request waiting for an answer.
    EXPECT_EQ(FriendEntry(6)["status"], "T");
    EXPECT_EQ(Service().Profile()["transactions"].back()["type"], "UnblockFriend");
    // A tap during the banner does not unblock twice.
    Tap("Player - Refused/UnblockButtons/Button - Unblock");
    EXPECT_EQ(RowText("Refused", "Text - FeedBack"), "UNBLOCKED");
    EXPECT_EQ(RowText("Refused", "Text - State"), "Blocked") << "the row changes when the banner ends";
    // Only the end of the banner gives the row its new text and colour and closes the panel, which
    // then needs time of its own to slide out.
    RunSeconds(1.1);
    EXPECT_FALSE(Banner("Refused").ActiveSelf());
    EXPECT_EQ(RowText("Refused", "Text - State"), "Say Hi?");
    EXPECT_EQ(LeftColor("Refused"), RankListScene::PendingColor);
    EXPECT_FALSE(PanelFlag("Refused"));
    RunSeconds(0.7);
    EXPECT_FLOAT_EQ(PanelX("Refused"), Panel("Refused").ClosedX(Width("Refused")));
    // Now a pending request: a click tells so.
    TapCard("Refused");
    EXPECT_EQ(RowText("Refused", "Text - FeedBack"), "ALREADY SENT");
    NoFailures();
}

TEST_F(RankLists, AnUnblockTheProfileRefusesSaysItFailedAndKeepsTheRow) {
    OpenList("GlobalRankListScene", Json::array({PlayerObject(6, "Refused")}), Json::array({Entry(6, "Refused", "B1")}));
    TapCard("Refused");
    RunSeconds(0.7);
    // Meanwhile the relation changed elsewhere (another device's unblock arrived).
    ASSERT_TRUE(Service().UpdateProfile("$.friends[0].status", "T"));
    // The panel is still open from the tap above, but the entry is no longer B1, so the profile
    // refuses. The panel closes after a failure too.
    Tap("Player - Refused/UnblockButtons/Button - Unblock");
    EXPECT_EQ(RowText("Refused", "Text - FeedBack"), "FAILED");
    EXPECT_EQ(BannerColor("Refused"), playerrows::PureRed);
    RunSeconds(1.1);
    EXPECT_FALSE(PanelFlag("Refused"));
    EXPECT_EQ(RowText("Refused", "Text - State"), "Blocked") << "the row keeps what the visit began with";
    NoFailures();
}

TEST_F(RankLists, OnlinePlayersAreMarkedAfterTheListShows) {
    // Must come before OpenList, which copies the ids into the service.
    onlineIds = {2};
    OpenList("RandomLocalsListScene", Json::array({PlayerObject(1, "Ada"), PlayerObject(2, "Bora")}));
    EXPECT_EQ(online->asked, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(TextOf("Player - Bora/Text - Name"), std::string("Bora") + playerrows::OnlineMarker);
    EXPECT_EQ(TextOf("Player - Ada/Text - Name"), "Ada");
}

TEST_F(RankLists, AnEmptyListSaysSoAndABrokenOneShowsOnlyItsPlayers) {
    OpenList("GlobalRankListScene", Json::array());
    EXPECT_TRUE(driver.Find("Text - Empty")->ActiveInHierarchy());
    EXPECT_EQ(TextOf("Text - Empty"), "No players yet");
    EXPECT_EQ(Screen().Table->ItemCount(), 0u);

    ClearStage();
    application.reset();
    // Entries that are no players, a player without an id and values of the wrong types.
    Json odd = PlayerObject(3, "Odd");
    // Values of the wrong type read as absent, so the points show as 0 and the row survives.
    odd["totalPoints"] = "many";
    odd["avatar"] = 12;
    odd.erase("id");
    // Five entries give two rows. The text, the number and the null are dropped before ranks are
    // given, so "Odd" is first.
    OpenList("GlobalRankListScene", Json::array({"text", 4, nullptr, odd, PlayerObject(1, "Ada")}));
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Player - Odd", "Player - Ada"}));
    EXPECT_EQ(TextOf("Player - Odd/Text - Points"), "Points: 0");
    EXPECT_EQ(TextOf("Player - Odd/Image - Rank/Text - Rank"), "1.");
    const auto friends = Service().Friends().size();
    TapCard("Odd");
    RunSeconds(0.2);
    EXPECT_FALSE(Banner("Odd").ActiveSelf()) << "no request can go to a player without an id";
    EXPECT_EQ(Service().Friends().size(), friends);
    // A player without an id is left out of the online question.
    EXPECT_EQ(online->asked, (std::vector<std::int32_t>{1}));
    EXPECT_FALSE(driver.Find("Text - Empty")->ActiveInHierarchy());
    NoFailures();
}

// A request or an unblock whose save fails changes nothing: the popup says why and the row stays.
TEST_F(RankLists, AnActionThatCannotBeSavedChangesNothingAndSaysWhy) {
    struct Case {
        const char* name;
        std::vector<std::string> taps;
    };
    for (const Case& c : {Case{"saying hi", {"Player - Stranger/Image - BGLeft"}},
                          Case{"unblocking", {"Player - Refused/Image - BGLeft",
                                              "Player - Refused/UnblockButtons/Button - Unblock"}}}) {
        SCOPED_TRACE(c.name);
        ClearStage();
        application.reset();
        // The number of taps names the folder, data-1 and data-2, so each case gets its own
        // profile. A further case with one or two taps would share a folder with an earlier one.
        // It is set before OpenList, which creates the service with it.
        profileFolder = folder / (std::string("data-") + std::to_string(c.taps.size()));
        OpenList("GlobalRankListScene", Json::array({PlayerObject(2, "Stranger"), PlayerObject(6, "Refused")}),
                 Json::array({Entry(6, "Refused", "B1")}));
        // Taken after OpenList, whose own updates still have to go through, and before saving is
        // made impossible.
        const Json friends = Service().Friends();
        // The profile file's place is taken by a folder: no save can replace it.
        std::filesystem::remove(*profileFolder / "Profile.json");
        // The old file has to be removed first, or no folder of that name could be made. The inner
        // folder keeps it from being empty, and a plain remove deletes only empty folders.
        std::filesystem::create_directories(*profileFolder / "Profile.json" / "blocked");
        for (const std::string& tap : c.taps) {
            Tap(tap);
            // Gives the unblock panel time to slide in before its button is tapped.
            RunSeconds(0.7);
        }
        ASSERT_TRUE(RunUntil([&] { return Manager().ActivePopup() && Manager().ActivePopup()->SceneName() == "InfoPopupScene"; }));
        EXPECT_EQ(Manager().ActivePopup()->Arguments().GetValue<std::string>("Message"),
                  "Your progress could not be saved,\nso nothing was changed.");
        EXPECT_EQ(Service().Friends(), friends);
        EXPECT_EQ(RowText("Refused", "Text - State"), "Blocked");
        EXPECT_FALSE(Banner("Stranger").ActiveSelf());
        EXPECT_FALSE(Banner("Refused").ActiveSelf());
        NoFailures();
    }
}

// Leaving the screen while a row's banner shows ends its work quietly.
TEST_F(RankLists, LeavingDuringARowsBannerEndsItsWork) {
    OpenList("LocalRankListScene", Json::array({PlayerObject(2, "Stranger"), PlayerObject(6, "Refused")}),
             Json::array({Entry(6, "Refused", "B1")}));
    TapCard("Refused");
    RunSeconds(0.7);
    Tap("Player - Refused/UnblockButtons/Button - Unblock");
    // Tapped while the first row's banner is still up, so two rows have unfinished work when the
    // scene changes.
    TapCard("Stranger");
    auto back = Manager().Go("MainScene");
    ASSERT_TRUE(WaitForScene("MainScene"));
    // Outlasts both banners, so work that still touched the closed screen would have run by now
    // and could show up in NoFailures.
    RunSeconds(1.5);
    // Both relations were changed at the tap, not at the end of the banner, so they stand although
    // the screen is gone.
    EXPECT_EQ(FriendEntry(6)["status"], "T");
    EXPECT_EQ(FriendEntry(2)["status"], "R");
    NoFailures();
}

}  // namespace
