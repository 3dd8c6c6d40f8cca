// The friend list headless: the order of the rows, each relation's look, the one-open-panel rule,
// every confirmed action with its banner word and the relation afterwards, the challenge, and the
// pull that reloads, through real taps and drags.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "game/GameConsts.h"
#include "screens/ActionButtons.h"
#include "screens/FriendsScene.h"
#include "screens/PlayerRows.h"
#include "support/ScreenFixture.h"

namespace {

using Json = nlohmann::ordered_json;

// The offline service with an online check that answers the ids in `online` as online and keeps
// every question.
struct FriendsService : OfflineService {
    using OfflineService::OfflineService;
    // Records the question, then answers with an object keyed by the id as text. With online
    // holding 11, the ids 10 and 11 give "10": false and "11": true.
    base::Task<Json> OnlineUsers(std::vector<std::int32_t> ids) override {
        asked.push_back(ids);
        Json answer = Json::object();
        for (const std::int32_t id : ids) answer[std::to_string(id)] = online.count(id) > 0;
        co_return answer;
    }
    // Read when the question is asked, so a test has to fill it before the friend list opens, as
    // OpenFriends does.
    std::set<std::int32_t> online;
    // One element per call, added even when the list of ids is empty, so its size counts the
    // questions.
    std::vector<std::vector<std::int32_t>> asked;
};

// Builds one friend entry as the profile stores it. The status gives the relation: F is a friend,
// R a request the user sent, T a request received, B1 a player the user blocked and B2 a player
// who blocked the user. donated counts the lives that friend gave to the user.
Json Entry(int id, const std::string& name, const std::string& status, int donated = 0, int points = 0,
           bool lifeRequested = false) {
    return Json{{"id", id},
                {"displayName", name},
                {"avatar", "Cat"},
                {"totalPoints", points},
                {"status", status},
                {"donatedLifeToUser", donated},
                {"lifeRequested", lifeRequested}};
}

class Friends : public ScreenFixture {
protected:
    // Opens the main menu, puts `friends` and `life` into the profile, then goes to the friend list.
    void OpenFriends(const Json& friends, std::set<std::int32_t> online = {}, int life = 5,
                     const std::string& language = "en") {
        preferences.SetString("Language", "S:" + language);
        // The hook replaces the application's service factory, so the screens talk to a
        // FriendsService. The application owns the service; the fixture keeps only a plain pointer
        // to it for the online set and the recorded questions.
        Open("", {}, [this](OfflineApplication& app) {
            app.MakeService = [this](OfflineApplication& a) {
                auto made = std::make_unique<FriendsService>(a, profileFolder, nullptr);
                service = made.get();
                return made;
            };
        });
        // Each answers false when the profile already held that value.
        Service().UpdateProfile("$.friends", friends);
        Service().UpdateProfile("$.user.life", life);
        // This has to come after Open, which creates the service, and before the change to the
        // friend list, which asks who is online.
        service->online = std::move(online);
        auto go = Manager().Go("FriendsScene");
        ASSERT_TRUE(WaitForScene("FriendsScene"));
        ASSERT_TRUE(RunUntil([&] { return Screen().IsStarted(); }));
        RunSeconds(0.7);  // rows are made on the next frame; panels slide for 0.6 s
    }
    FriendsScene& Screen() { return Scene<FriendsScene>(); }
    // Rows are found by display name, so the names in a test's list must differ. Require is for
    // rows that must exist; a test that expects a row to be gone uses driver.Find and compares
    // with null.
    engine::DisplayObject& Row(const std::string& name) { return driver.Require("Friend - " + name); }
    std::string RowText(const std::string& name, const char* part) {
        return Row(name).GetComponentInChildren<engine::Text>(part, true)->String;
    }
    engine::Color LeftColor(const std::string& name) {
        return Row(name).GetComponentInChildren<engine::Image>("Image - BGLeft", true)->GetColor();
    }
    // The names of the rows, top to bottom.
    std::vector<std::string> RowNames() {
        // The names come from the rows' data and not from their labels, because a label is emptied
        // while a question is shown and carries a marker for a friend who is online.
        std::vector<std::string> names;
        for (const auto* row : Screen().Table->Rows())
            names.push_back(Screen().Table->GetItemValue<Json>(*row)->value("displayName", ""));
        return names;
    }
    // The reference points at the row's own data. Read it at once and do not keep it over a
    // reload, which can replace the rows.
    const Json& Item(const std::string& name) { return *Screen().Table->GetItemValue<Json>(Row(name)); }
    // The row flags set on `name`'s entry.
    std::vector<std::string> FlagsOf(const std::string& name) {
        // The result follows the fixed order of the list below, and a flag missing from the entry
        // counts as unset. Comparing with a single name therefore also proves that the other five
        // flags are off.
        std::vector<std::string> set;
        for (const char* flag : {"buttonsVisible", "donateCheckButtonsVisible", "removeCheckButtonsVisible",
                                 "withdrawCheckButtonsVisible", "playCheckButtonsVisible", "blockCheckButtonsVisible"})
            if (Item(name).value(flag, false)) set.push_back(flag);
        return set;
    }
    ActionItem& Panel(const std::string& name, const char* panel) {
        return *Row(name).Find(panel)->GetComponent<ActionItem>();
    }
    // A panel counts as open once its x is within half a unit of the open position for this row's
    // width. While it still slides the answer is false, so tests wait 0.7 s for the 0.6 s slide
    // before asking.
    bool IsOpen(const std::string& name, const char* panel) {
        auto& item = Panel(name, panel);
        return std::abs(item.ActionRect->LocalPosition().x - item.OpenX(Row(name).Rect().Size().x)) < 0.5f;
    }
    engine::DisplayObject& Banner(const std::string& name) { return *Row(name).Find("Image - FeedBack"); }
    // An id without an entry gives nullopt, which lets a test compare a removed friend directly
    // with an expected status of none.
    std::optional<std::string> StatusInProfile(int id) {
        const auto entry = Service().GetFriend(id);
        if (!entry) return std::nullopt;
        return (*entry)["status"].get<std::string>();
    }
    // Needs at least one transaction in the profile, since back() on an empty array is undefined.
    // Tests that expect no transaction check for an empty array instead.
    std::string LastTransaction() { return Service().Profile()["transactions"].back()["type"].get<std::string>(); }

    // Not owned, null until OpenFriends has run, and set anew with each application it opens.
    FriendsService* service = nullptr;
    // Where the profile is kept; none keeps it in memory.
    std::optional<std::filesystem::path> profileFolder;
};

// The relations are mixed on purpose, so the order on screen cannot come from the order in the
// profile. Cid has given the most lives, 9, which shows whether being online outranks lives given.
// Hal, with B2, must not get a row.
const Json Mixed = Json::array({
    Entry(10, "Rita", "R", 0, 50),
    Entry(11, "Ann", "F", 3, 1234),
    Entry(12, "Tom", "T", 0, 1234),
    Entry(13, "Cid", "F", 9, 10),
    Entry(14, "Bea", "F", 5, 20, true),
    Entry(15, "Hal", "B2"),
    Entry(16, "Ben", "B1", 0, 70),
    Entry(17, "Dan", "F", 1, 30),
    Entry(18, "Tess", "T", 0, 80),
});

TEST_F(Friends, AnEmptyListShowsNoRowsAndOnlyAsksWhoIsOnlineForNoOne) {
    OpenFriends(Json::array());
    EXPECT_TRUE(Screen().Table->Rows().empty());
    // The question is still sent once, with no ids in it.
    ASSERT_EQ(service->asked.size(), 1u);
    EXPECT_TRUE(service->asked[0].empty());
    EXPECT_TRUE(Service().Profile()["transactions"].empty());
    EXPECT_TRUE(driver.IsActive("Text - Empty"));
    EXPECT_EQ(TextOf("Text - Empty"), "You have no friends yet.");
    EXPECT_EQ(TextOf("Text - Friends"), "FRIENDS");
}

TEST_F(Friends, OnlineFriendsComeFirstByLivesGivenThenRequestsSentReceivedAndBlocked) {
    OpenFriends(Mixed, {11, 14});
    // Online Bea (5) and Ann (3), then offline Cid (9) and Dan (1); then sent, received, blocked;
    // the player who blocked the user is not listed.
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Bea", "Ann", "Cid", "Dan", "Rita", "Tom", "Tess", "Ben"}));
    ASSERT_EQ(service->asked.size(), 1u);
    // The question goes out in profile order and covers all nine entries, including the blocked
    // ones and Hal, who gets no row.
    EXPECT_EQ(service->asked[0], (std::vector<std::int32_t>{10, 11, 12, 13, 14, 15, 16, 17, 18}));
    EXPECT_EQ(RowText("Ann", "Text - Name"), std::string("Ann") + playerrows::OnlineMarker);
    EXPECT_EQ(RowText("Cid", "Text - Name"), "Cid");
    EXPECT_FALSE(driver.IsActive("Text - Empty"));
    // FriendsArray keeps the profile's order and not that of the rows: index 1 is Ann, who is
    // online, and index 0 is Rita, who is not. In row order index 0 would be Bea, who is online.
    EXPECT_TRUE(Screen().FriendsArray()[1]["isOnline"].get<bool>());
    EXPECT_FALSE(Screen().FriendsArray()[0]["isOnline"].get<bool>());
}

TEST_F(Friends, EachRelationHasItsColourStatusLineAndPanel) {
    OpenFriends(Mixed);
    struct Case {
        const char* name;
        engine::Color left;
        const char* notification;
        bool iconShown;
        // Compared only where iconShown is true. Ann's icon is active but fully transparent at 0,
        // while Bea, who asked for a life, has hers at 1.
        float iconAlpha;
        const char* openPanel;  // null: every panel closed
    };
    const Case cases[] = {
        {"Rita", playerrows::Rgba(135, 135, 135), "Withdraw", false, 0, nullptr},
        {"Tom", playerrows::Rgba(252, 175, 23), "Block", false, 0, "AcceptRejectButtons"},
        {"Ben", playerrows::Rgba(221, 66, 80), "Unblock", false, 0, nullptr},
        {"Bea", playerrows::Rgba(43, 182, 115), "Needs a Life", true, 1, nullptr},
        {"Ann", playerrows::ToColor(GameConsts::LettrixBlue), "Gift a Life?", true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LeftColor(c.name), c.left);
        EXPECT_EQ(RowText(c.name, "Text - Notification"), c.notification);
        auto* icon = Row(c.name).GetComponentInChildren<engine::Image>("Image - Icon", true);
        EXPECT_EQ(icon->Owner().ActiveSelf(), c.iconShown);
        if (c.iconShown) {
            EXPECT_FLOAT_EQ(icon->GetColor().A, c.iconAlpha);
        }
        // All four panels are checked for each row, so a second open panel fails too. The null
        // test on openPanel comes first because a std::string must not be built from a null
        // pointer.
        for (const char* panel : {"WithdrawButton", "AcceptRejectButtons", "UnBlockCheckButtons", "PlayRemoveButtons"})
            EXPECT_EQ(IsOpen(c.name, panel), c.openPanel && std::string(c.openPanel) == panel) << panel;
        EXPECT_EQ(Row(c.name).GetComponentInChildren<engine::Image>("Image - Avatar", true)->Sprite, "Avatar/Cat");
    }
    EXPECT_EQ(RowText("Ann", "Text - TotalPoints"), "Points: 1,234");
    EXPECT_EQ(RowText("Ann", "Text - Donate"), "Donated to me: 3");
    EXPECT_EQ(RowText("Ann", "Text - Message"), "");
    // An incoming request opens with its question in place of the three lines.
    EXPECT_EQ(RowText("Tom", "Text - Message"), "Is Tom\na Friend?\nPoints: 1,234");
    EXPECT_EQ(RowText("Tom", "Text - Name"), "");
    EXPECT_EQ(RowText("Tom", "Text - TotalPoints"), "");
    EXPECT_EQ(FlagsOf("Tom"), std::vector<std::string>{"buttonsVisible"});
    // Both incoming requests are open after loading. Only one panel stays open from the first tap
    // on a row, as the row tap test shows.
    EXPECT_EQ(FlagsOf("Tess"), std::vector<std::string>{"buttonsVisible"});
    EXPECT_TRUE(FlagsOf("Ann").empty());
}

TEST_F(Friends, TextsFollowTheInterfaceLanguage) {
    OpenFriends(Mixed, {}, 5, "tr");
    EXPECT_EQ(TextOf("Text - Friends"), "ARKADAŞLAR");
    // Turkish groups thousands with a dot, so 1234 reads 1.234 where English shows 1,234.
    EXPECT_EQ(RowText("Ann", "Text - TotalPoints"), "Puan: 1.234");
    EXPECT_EQ(RowText("Ann", "Text - Notification"), "Can Hediye Et?");
    EXPECT_EQ(RowText("Tom", "Text - Message"), "Tom\narkadaşın mı?\nPuan: 1.234");
    EXPECT_EQ(TextOf("Friend - Tom/AcceptRejectButtons/Button - Accept/Text - Accept"), "Kabul Et");
    EXPECT_EQ(TextOf("Friend - Tom/AcceptRejectButtons/Button - Reject/Text - Reject"), "Reddet");
}

TEST_F(Friends, ARowTapOpensItsPanelAndClosesEveryOther) {
    OpenFriends(Mixed);
    Tap("Friend - Ann");
    RunSeconds(0.7);
    EXPECT_EQ(FlagsOf("Ann"), std::vector<std::string>{"buttonsVisible"});
    EXPECT_TRUE(IsOpen("Ann", "PlayRemoveButtons"));
    EXPECT_EQ(RowText("Ann", "Text - Name"), "Ann") << "a friend's lines stay beside the panel";
    // The hidden template still has the offsets the rows were made from, so it serves as the
    // reference for a row whose texts have been moved.
    const auto& authored = *Screen().Table->Template();
    const float besidePanel = authored.Find("Text - Message")->Rect().OffsetMax().x;
    EXPECT_FLOAT_EQ(Row("Ann").Find("Text - Name")->Rect().OffsetMax().x, besidePanel)
        << "a long name shrinks instead of running under the buttons";
    // The right offset is counted from the row's right side and is negative inwards. At or below
    // minus the panel's width, the text ends before the panel begins.
    EXPECT_LE(besidePanel, -Panel("Ann", "PlayRemoveButtons").ActionRect->Size().x);
    for (const std::string other : {"Tom", "Tess", "Rita", "Cid"}) {
        SCOPED_TRACE(other);
        EXPECT_TRUE(FlagsOf(other).empty());
    }
    // Tom's panel was open from loading, so this shows that a tap on Ann closes panels that no tap
    // had opened.
    EXPECT_FALSE(IsOpen("Tom", "AcceptRejectButtons"));
    EXPECT_EQ(RowText("Tom", "Text - Name"), "Tom");

    Tap("Friend - Rita");
    RunSeconds(0.7);
    EXPECT_TRUE(FlagsOf("Ann").empty());
    EXPECT_FALSE(IsOpen("Ann", "PlayRemoveButtons"));
    EXPECT_TRUE(IsOpen("Rita", "WithdrawButton"));

    Tap("Friend - Rita");  // the open row again closes it
    RunSeconds(0.7);
    EXPECT_TRUE(FlagsOf("Rita").empty());
    EXPECT_FALSE(IsOpen("Rita", "WithdrawButton"));
    // With the panel closed, the name gets back the right offset it has in the template.
    EXPECT_FLOAT_EQ(Row("Ann").Find("Text - Name")->Rect().OffsetMax().x,
                    authored.Find("Text - Name")->Rect().OffsetMax().x);
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(Friends, TheAvatarTogglesTheQuickConfirmationAndCancelClosesIt) {
    OpenFriends(Mixed);
    // The same text is measured again after both cases, to show that closing a confirmation
    // restores its width. No action is confirmed in this test, so the list is not reloaded in
    // between.
    auto& message = Row("Ann").Find("Text - Message")->Rect();
    const float authoredRight = Screen().Table->Template()->Find("Text - Message")->Rect().OffsetMax().x;
    struct Case {
        const char* name;
        const char* flag;
        const char* panel;
        const char* message;
        const char* notification;
        engine::Color left;
    };
    const Case cases[] = {
        {"Ann", "donateCheckButtonsVisible", "DonateCheckButtons", "Sure to\nDonate?", "Donate",
         playerrows::Rgba(43, 182, 115)},
        {"Tom", "blockCheckButtonsVisible", "BlockCheckButtons", "Sure to Block?", "Block",
         playerrows::Rgba(43, 182, 115)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tap(std::string("Friend - ") + c.name + "/Image - BGLeft");
        RunSeconds(0.7);
        EXPECT_EQ(FlagsOf(c.name), std::vector<std::string>{c.flag});
        EXPECT_TRUE(IsOpen(c.name, c.panel));
        EXPECT_EQ(RowText(c.name, "Text - Message"), c.message);
        EXPECT_EQ(RowText(c.name, "Text - Notification"), c.notification);
        // The question takes the place of the row's usual lines, so the name is emptied while it
        // is up.
        EXPECT_EQ(RowText(c.name, "Text - Name"), "");
        // Tom's side changes from its resting 252, 175, 23 to the same 43, 182, 115 that Ann's has
        // for a gift.
        EXPECT_EQ(LeftColor(c.name), c.left);
        const float width = Panel(c.name, c.panel).ActionRect->Size().x;
        // The question is cut back by the panel's width less 100 units. A panel 300 wide would
        // move its right edge 200 to the left of where the template has it.
        EXPECT_FLOAT_EQ(Row(c.name).Find("Text - Message")->Rect().OffsetMax().x, authoredRight + 100 - width);
        Tap(std::string("Friend - ") + c.name + "/Image - BGLeft");
        RunSeconds(0.7);
        EXPECT_TRUE(FlagsOf(c.name).empty());
        EXPECT_FALSE(IsOpen(c.name, c.panel));
    }
    EXPECT_FLOAT_EQ(message.OffsetMax().x, authoredRight);

    // A main-panel button moves to its confirmation; cancel closes it.
    Tap("Friend - Ann");
    RunSeconds(0.7);
    Tap("Friend - Ann/PlayRemoveButtons/Button - Play");
    RunSeconds(0.7);
    // The main panel's flag is gone as well: a confirmation replaces the panel it was called from.
    EXPECT_EQ(FlagsOf("Ann"), std::vector<std::string>{"playCheckButtonsVisible"});
    EXPECT_EQ(RowText("Ann", "Text - Message"), "Do You Want to Play?");
    EXPECT_FALSE(IsOpen("Ann", "PlayRemoveButtons"));
    Tap("Friend - Ann/PlayCheckButtons/Button - Cancel");
    RunSeconds(0.7);
    EXPECT_TRUE(FlagsOf("Ann").empty());
    EXPECT_FALSE(IsOpen("Ann", "PlayCheckButtons"));
    EXPECT_EQ(RowText("Ann", "Text - Name"), "Ann");

    // A sent request's avatar acts as its row.
    Tap("Friend - Rita/Image - BGLeft");
    // No wait is needed before this check, because the flag is set by the tap and only the panel's
    // slide takes time.
    EXPECT_EQ(FlagsOf("Rita"), std::vector<std::string>{"buttonsVisible"});
    EXPECT_TRUE(Service().Profile()["transactions"].empty()) << "opening and closing changes nothing";
}

TEST_F(Friends, EveryConfirmedActionShowsItsWordAndChangesTheRelation) {
    struct Case {
        const char* what;
        std::string name;
        int id;
        // The taps run in this order, and each one relies on the panel opened by the one before.
        // Accept is a single tap because an incoming request already shows its buttons.
        std::vector<std::string> taps;
        const char* word;
        const char* transaction;
        std::optional<std::string> statusAfter;  // none: the entry is gone
        bool rowAfter;
    };
    // Reject, remove and withdraw all end in the same RemoveFriend transaction and delete the
    // entry. Unblocking does not make a friend: the status goes back to T, a request waiting for
    // an answer.
    const std::vector<Case> cases = {
        {"accept", "Tom", 12, {"Friend - Tom/AcceptRejectButtons/Button - Accept"}, "ACCEPTED",
         "AcceptFriendRequest", "F", true},
        {"reject", "Tess", 18,
         {"Friend - Tess/AcceptRejectButtons/Button - Reject", "Friend - Tess/RemoveCheckButtons/Button - Confirm"},
         "REMOVED", "RemoveFriend", std::nullopt, false},
        {"gift a life", "Ann", 11, {"Friend - Ann/Image - BGLeft", "Friend - Ann/DonateCheckButtons/Button - Confirm"},
         "DONATED", "DonateLife", "F", true},
        {"block", "Tom", 12, {"Friend - Tom/Image - BGLeft", "Friend - Tom/BlockCheckButtons/Button - Confirm"},
         "BLOCKED", "BlockFriend", "B1", true},
        {"unblock", "Ben", 16, {"Friend - Ben", "Friend - Ben/UnBlockCheckButtons/Button - Confirm"}, "UNBLOCKED",
         "UnblockFriend", "T", true},
        {"remove", "Cid", 13,
         {"Friend - Cid", "Friend - Cid/PlayRemoveButtons/Button - Remove",
          "Friend - Cid/RemoveCheckButtons/Button - Confirm"},
         "REMOVED", "RemoveFriend", std::nullopt, false},
        {"withdraw", "Rita", 10,
         {"Friend - Rita", "Friend - Rita/WithdrawButton/Button - Withdraw",
          "Friend - Rita/WithdrawCheckButtons/Button - Confirm"},
         "WITHDRAWN", "RemoveFriend", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new application and the full Mixed list, so one action cannot
        // affect the next; Tom, for example, is used both for accept and for block. The stage is
        // cleared first, before the application its screens work with goes away.
        ClearStage();
        application.reset();
        OpenFriends(Mixed);
        const int loads = Screen().LoadCount();
        for (const std::string& tap : c.taps) {
            Tap(tap);
            // Gives the panel time to finish its slide, so the next button is in place when it is
            // tapped.
            RunSeconds(0.7);
        }
        // Seen 0.7 s after the last tap: the banner is up and the panel gone.
        auto& banner = Banner(c.name);
        EXPECT_TRUE(banner.ActiveSelf());
        EXPECT_EQ(RowText(c.name, "Text - FeedBack"), c.word);
        EXPECT_EQ(banner.GetComponent<engine::Image>()->GetColor(), FriendsScene::SuccessColor);
        EXPECT_FLOAT_EQ(banner.GetComponent<engine::CanvasGroup>()->Alpha, 1);
        EXPECT_TRUE(FlagsOf(c.name).empty());
        EXPECT_EQ(LastTransaction(), c.transaction);
        // Both sides are optional: for a removed entry, none equals none.
        EXPECT_EQ(StatusInProfile(c.id), c.statusAfter);
        // Together with the last wait this makes 1.3 s since the final tap, enough for the banner
        // to end and for the reload that follows it.
        RunSeconds(0.6);
        EXPECT_FALSE(banner.ActiveSelf()) << "the banner goes after about a second";
        EXPECT_EQ(driver.Find("Friend - " + c.name) != nullptr, c.rowAfter);
        const bool reloaded = Screen().LoadCount() > loads;
        // An empty optional also differs from "F", so removed entries count as reloads. Accept and
        // gift a life end with F and leave the list as loaded; block ends with B1 and unblock with
        // T, and both reload.
        EXPECT_EQ(reloaded, c.statusAfter != "F") << "block, unblock, remove and withdraw load the list again";
        if (c.rowAfter) {
            EXPECT_EQ(Item(c.name)["status"], *c.statusAfter);
        }
        EXPECT_TRUE(application->unhandled.empty());
    }
}

TEST_F(Friends, RowsShowTheRelationAfterTheAction) {
    OpenFriends(Mixed);
    Tap("Friend - Tom/AcceptRejectButtons/Button - Accept");
    RunSeconds(1.3);
    EXPECT_EQ(RowText("Tom", "Text - Notification"), "Gift a Life?") << "an accepted request is a friend now";
    EXPECT_FALSE(IsOpen("Tom", "AcceptRejectButtons"));
    EXPECT_EQ(RowText("Tom", "Text - Name"), "Tom");

    Tap("Friend - Bea/Image - BGLeft");
    RunSeconds(0.7);
    Tap("Friend - Bea/DonateCheckButtons/Button - Confirm");
    RunSeconds(1.3);
    // The profile started with 5 lives and the gift took one.
    EXPECT_EQ(Service().UserLife(), 4);
    // The fallback is true, so an entry that lost the field would fail here instead of passing as
    // answered.
    EXPECT_FALSE(Service().GetFriend(14)->value("lifeRequested", true));
    EXPECT_EQ(RowText("Bea", "Text - Notification"), "Gift a Life?") << "the asked life is given";

    Tap("Friend - Ben");
    RunSeconds(0.7);
    EXPECT_EQ(RowText("Ben", "Text - Message"), "Unblock\nBen");
    Tap("Friend - Ben/UnBlockCheckButtons/Button - Confirm");
    RunSeconds(1.9);  // the reload after the banner, then the panel's slide
    // Unblocked, the request waits for an answer again, with its panel open after the reload.
    EXPECT_EQ(FlagsOf("Ben"), std::vector<std::string>{"buttonsVisible"});
    EXPECT_TRUE(IsOpen("Ben", "AcceptRejectButtons"));
}

TEST_F(Friends, ARefusedActionShowsItsFailureWordAndChangesNothing) {
    struct Case {
        const char* what;
        int life;
        std::vector<std::string> taps;
        const char* word;
        const char* name;
    };
    const Case cases[] = {
        {"a life with none left", 0,
         {"Friend - Ann/Image - BGLeft", "Friend - Ann/DonateCheckButtons/Button - Confirm"}, "NOT ENOUGH LIFE", "Ann"},
        {"a request answered elsewhere meanwhile", 5, {"Friend - Tom/AcceptRejectButtons/Button - Accept"}, "REJECTED",
         "Tom"},
        {"a block of a request answered elsewhere", 5,
         {"Friend - Tom/Image - BGLeft", "Friend - Tom/BlockCheckButtons/Button - Confirm"}, "FAILED", "Tom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearStage();
        application.reset();
        OpenFriends(Mixed, {}, c.life);
        // The profile changes after the screen has loaded, so Tom's row still offers the buttons
        // of a request while his entry already says F. The case without lives needs no such
        // change, since the lives alone refuse the gift.
        if (c.life > 0) {
            // The server's copy says Tom's request was already answered: the profile has him as a friend.
            Json friends = Service().Friends();
            for (Json& entry : friends)
                if (entry["id"] == 12) entry["status"] = "F";
            // UpdateProfile answers false when nothing changes, so this also proves that Tom's
            // entry really was altered.
            ASSERT_TRUE(Service().UpdateProfile("$.friends", friends));
        }
        // Taken after the change above, so the later comparison sees only what the refused action
        // did. It covers the whole profile, transactions included.
        const Json before = Service().Profile();
        for (const std::string& tap : c.taps) {
            Tap(tap);
            RunSeconds(0.7);
        }
        EXPECT_EQ(RowText(c.name, "Text - FeedBack"), c.word);
        EXPECT_EQ(Banner(c.name).GetComponent<engine::Image>()->GetColor(), FriendsScene::FailureColor);
        EXPECT_EQ(Service().Profile(), before);
        EXPECT_EQ(Service().UserLife(), c.life);
        RunSeconds(0.7);
        EXPECT_FALSE(Banner(c.name).ActiveSelf());
    }
}

// An action whose save fails changes nothing: the popup says why and the list shows the profile as it is.
TEST_F(Friends, AnActionThatCannotBeSavedChangesNothingAndSaysWhy) {
    // Set before OpenFriends because the service is given the folder when it is created. With a
    // folder the profile is a real file whose saving can fail.
    profileFolder = folder / "data";
    OpenFriends(Mixed);
    const Json before = Service().Profile();
    // The profile file's place is taken by a folder: no save can replace it.
    std::filesystem::remove(*profileFolder / "Profile.json");
    // The folder inside makes Profile.json a directory that is not empty, which can be neither
    // overwritten by a file nor removed by a plain delete.
    std::filesystem::create_directories(*profileFolder / "Profile.json" / "blocked");
    for (const std::string tap : {"Friend - Cid", "Friend - Cid/PlayRemoveButtons/Button - Remove",
                                  "Friend - Cid/RemoveCheckButtons/Button - Confirm"}) {
        Tap(tap);
        RunSeconds(0.7);
    }
    // The popup arrives some frames after the last tap. ActivePopup is tested first because it is
    // null until then.
    ASSERT_TRUE(RunUntil([&] { return Manager().ActivePopup() && Manager().ActivePopup()->SceneName() == "InfoPopupScene"; }));
    EXPECT_EQ(Manager().ActivePopup()->Arguments().GetValue<std::string>("Message"),
              "Your progress could not be saved,\nso nothing was changed.");
    // The profile in memory must be unchanged too, not just the file that could not be written.
    EXPECT_EQ(Service().Profile(), before);
    EXPECT_EQ(StatusInProfile(13), "F");
    // Neither a success nor a failure word is shown on the row: the popup alone reports the failed
    // save.
    EXPECT_FALSE(Banner("Cid").ActiveSelf());
    EXPECT_TRUE(FlagsOf("Cid").empty());
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(Friends, ChallengingAFriendOpensTheMatchScreenEvenWithNoLives) {
    // The user has no lives here. A gift is refused in that state, but a challenge must still open
    // and leave the count at 0.
    OpenFriends(Mixed, {}, 0);
    Tap("Friend - Dan");
    RunSeconds(0.7);
    Tap("Friend - Dan/PlayRemoveButtons/Button - Play");
    RunSeconds(0.7);
    Tap("Friend - Dan/PlayCheckButtons/Button - Confirm");
    ASSERT_TRUE(RunUntil([&] { return Manager().ActiveSceneName() == "MatchScene"; }));
    // 17 is Dan's id in Mixed, so the match screen was told whom to challenge.
    EXPECT_EQ(Manager().ActiveScene()->Arguments().GetValue<std::int64_t>("UserId"), 17);
    EXPECT_EQ(Service().UserLife(), 0);
}

TEST_F(Friends, PullingTheListDownFarEnoughLoadsItAgain) {
    OpenFriends(Json::array({Entry(11, "Ann", "F")}));
    const int loads = Screen().LoadCount();
    // Zed is added to the profile behind the screen's back. The list does not show him until it
    // loads again, which makes a reload visible in the rows as well as in LoadCount.
    Json friends = Service().Friends();
    friends.push_back(Entry(20, "Zed", "F", 2));
    ASSERT_TRUE(Service().UpdateProfile("$.friends", friends));

    // A short pull springs back and loads nothing.
    driver.Drag("Friend - Ann", {0, 120}, 5);
    RunSeconds(0.5);
    EXPECT_EQ(Screen().LoadCount(), loads);
    EXPECT_EQ(RowNames(), std::vector<std::string>{"Ann"});

    // A long one: the indicator shows while it is held, and the release reloads.
    const glm::vec2 start = driver.ScreenCenter("Friend - Ann");
    Frame({platform::PointerDown{0, start.x, start.y}});
    // Ten moves of 90 take the pointer 900 down without releasing it, so the pull can be measured
    // while it is held.
    for (int i = 1; i <= 10; ++i) Frame({platform::PointerMove{0, start.x, start.y + 90.0f * i}});
    const float pulled = Screen().ContentRect->AnchoredPosition().y;
    // Pulling down makes the content's y negative, so far enough means below RefreshPull. Without
    // that the release would not reload and the wait further down would run out.
    ASSERT_LT(pulled, FriendsScene::RefreshPull);
    // The indicator gains 0.005 opacity per unit of pull: 100 units give 0.5, and from 200 on it
    // is fully visible.
    EXPECT_FLOAT_EQ(Screen().RefreshImage->GetColor().A, std::min(1.0f, -pulled * 0.005f));
    Frame({platform::PointerUp{0, start.x, start.y + 900.0f}});
    ASSERT_TRUE(RunUntil([&] { return Screen().LoadCount() > loads; }));
    RunSeconds(0.5);
    // Zed was added last but comes first: neither friend is online, and he has given 2 lives
    // against Ann's 0.
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Zed", "Ann"}));
    EXPECT_NEAR(Screen().ContentRect->AnchoredPosition().y, 0, 1) << "the list springs back";
    EXPECT_LT(Screen().RefreshImage->GetColor().A, 0.01f);
}

}  // namespace
