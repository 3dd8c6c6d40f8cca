// The player search results headless: each row's texts, colour and panel by relation (the user's own
// row included), one panel open at a time, every panel action with its banner and the relation it
// leaves, and searches that find nothing; through real taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"
#include "game/GameConsts.h"
#include "screens/ActionButtons.h"
#include "screens/PlayerRows.h"
#include "screens/SearchScene.h"
#include "support/ScreenFixture.h"
#include "support/ScriptedSearchService.h"

namespace {

using Json = nlohmann::ordered_json;
using playerrows::Rgba;

// Expected in two places: the left side of the row of a player already asked, and the banner of an
// action that succeeded.
engine::Color Green() { return playerrows::ToColor(GameConsts::LettrixGreen); }

// What the server answers for "Ada", and the user's relations to those players.
const char* const Found = R"([
  {"id": 500, "displayName": "Ada Me", "avatar": "Fox", "totalPoints": 1234, "donatedLife": 3},
  {"id": 1, "displayName": "Ada Stranger", "avatar": "Cat", "totalPoints": 10, "donatedLife": 0},
  {"id": 2, "displayName": "Ada Friend", "avatar": "Owl", "totalPoints": 20, "donatedLife": 1},
  {"id": 3, "displayName": "Ada Asker", "avatar": "Owl", "totalPoints": 30, "donatedLife": 0},
  {"id": 8, "displayName": "Ada Asker Two", "avatar": "Owl", "totalPoints": 35, "donatedLife": 0},
  {"id": 4, "displayName": "Ada Asked", "avatar": "Owl", "totalPoints": 40, "donatedLife": 0},
  {"id": 5, "displayName": "Ada Blocked", "avatar": "Owl", "totalPoints": 50, "donatedLife": 0},
  {"id": 6, "displayName": "Ada Blocker", "avatar": "Owl", "totalPoints": 60, "donatedLife": 0},
  {"id": 7, "displayName": "Ada Odd", "avatar": "NoSuchAvatar", "totalPoints": 70, "donatedLife": 0},
  {"notFound": true}
])";
// Seven of the nine players have an entry here. Id 500 is the user and id 1 has no relation at
// all. The status "X" matches no code used by the other players, which lets the tests see what a
// row does with a status it does not know.
const char* const Relations = R"([
  {"id": 2, "displayName": "Ada Friend", "status": "F"}, {"id": 3, "displayName": "Ada Asker", "status": "T"},
  {"id": 8, "displayName": "Ada Asker Two", "status": "T"}, {"id": 4, "displayName": "Ada Asked", "status": "R"},
  {"id": 5, "displayName": "Ada Blocked", "status": "B1"}, {"id": 6, "displayName": "Ada Blocker", "status": "B2"},
  {"id": 7, "displayName": "Ada Odd", "status": "X"}
])";

// The fixture starts the application in another scene, prepares the scripted service, and only
// then goes to the search screen. The helpers read the rows by player name, so the display names
// in the answer have to stay distinct. OpenResults has to run before any other helper, because
// they all need the running screen or its service.
class Results : public ScreenFixture {
protected:
    // Shows the results of searching `name` (none: no argument) as the server answers `answer`.
    void OpenResults(std::optional<std::string> name = "Ada", Json answer = Json::parse(Found),
                     const std::string& language = "en") {
        // Stored option texts carry a type prefix, "S:" for a string. The language has to be
        // stored before Open for the application to start with it.
        preferences.SetString("Language", "S:" + language);
        // The scripted service is put in place by the callback given to Open. Search() relies on
        // this, as its cast is not checked.
        Open("TutorialScene", {}, [](OfflineApplication& app) { UseScriptedSearch(app); });
        ASSERT_NO_THROW(Service().UpdateProfile("$.user.id", 500));
        ASSERT_NO_THROW(Service().UpdateProfile("$.friends", Json::parse(Relations)));
        // The answer is set before the scene change, so it is ready when the search screen asks
        // for it.
        Search().NameAnswer = std::move(answer);
        TavrinSceneArguments args;
        // Without a name the argument is left out entirely, not set to an empty text. That is the
        // case in which no search may be sent.
        if (name) args.Set("Name", *name);
        auto go = Manager().Go("SearchScene", std::move(args));
        ASSERT_TRUE(WaitForScene("SearchScene"));
        RunSeconds(0.1);  // the table fills its rows on its next frame
    }
    SearchScene& Screen() { return Scene<SearchScene>(); }
    ScriptedSearchService& Search() { return static_cast<ScriptedSearchService&>(Service()); }
    // Rows are named after their player, "Player - Ada Friend" for example. The not-found marker
    // has no such suffix and cannot be reached this way.
    engine::DisplayObject& Row(const std::string& player) { return driver.Require("Player - " + player); }
    std::string RowText(const std::string& player, const char* part) {
        return Row(player).GetComponentInChildren<engine::Text>(part, true)->String;
    }
    // Scrolls the list so that `player`'s row is in view, then taps `part` of it (the row itself by default).
    void TapRow(const std::string& player, const std::string& part = "") {
        // The tap goes through the screen, so a row further down the list has to be scrolled into
        // view first.
        auto* scroll = Screen().Table->Owner().GetComponent<engine::ScrollView>();
        auto& content = scroll->Content->Rect();
        // Rows lie below the top of the content at negative y, so the negated position is the
        // distance to scroll for this row to reach the top.
        const float top = -Row(player).Rect().AnchoredPosition().y;
        // The furthest the list can scroll: content height less viewport height, or 0 when
        // everything fits.
        const float room = std::max(0.0f, scroll->ContentRect().Height - scroll->ViewportRect().Height);
        // The scroll stops at the end of the list. With a row at y = -600, content 1000 high and a
        // viewport of 700, top is 600 but room is 300, so the content moves to 300 and the row
        // shows lower in the view.
        content.SetAnchoredPosition({content.AnchoredPosition().x, std::min(top, room)});
        Frame();
        Tap("Player - " + player + (part.empty() ? "" : "/" + part));
    }
    // The panel of the row that is slid in, or "" when none is.
    std::string OpenPanel(const std::string& player) {
        engine::DisplayObject& row = Row(player);
        std::string open;
        // All four panels are checked and the names of the open ones are joined. Two panels open
        // in one row would therefore give a text that equals no expected name.
        for (const char* name : {"SendRequestButtons", "WithdrawRequestButtons", "AcceptRejectButtons", "UnblockButtons"}) {
            auto* area = row.Find(name, true)->GetComponent<ActionItem>();
            const float x = area->ActionRect->LocalPosition().x;
            // A panel less than one unit from its open position counts as open. The open and
            // closed positions both depend on the row's width, so they are worked out from the row
            // at hand.
            if (std::abs(x - area->OpenX(row.Rect().Size().x)) < 1) {
                open += name;
            } else {
                // A panel that is not open has to be fully closed. One caught in the middle of its
                // slide fails here, which is why the tests let time pass after a tap before they
                // call this.
                EXPECT_NEAR(x, area->ClosedX(row.Rect().Size().x), 1) << name;
            }
        }
        return open;
    }
    // Reads the relation from the service, not from the row. "none" means there is no entry, and
    // an empty text means an entry without a status.
    std::string Status(std::int32_t id) {
        const auto entry = Service().GetFriend(id);
        return entry ? entry->value("status", "") : "none";
    }
};

TEST_F(Results, EachRowShowsThePlayerAndTheRelationWithItsPanel) {
    OpenResults();
    // Nine players and the not-found marker make ten rows.
    EXPECT_EQ(Screen().Table->Rows().size(), 10u);
    EXPECT_EQ(Search().NamesAsked, std::vector<std::string>{"Ada"});
    // The template row's own colour is what the row with the unknown status "X" is expected to
    // keep.
    const engine::Color neutral =
        Screen().Table->Template()->GetComponentInChildren<engine::Image>("Image - BGLeft", true)->GetColor();
    struct Case {
        const char* player;
        const char* notification;
        engine::Color left;
        const char* panel;  // slid in after a tap on the row
    };
    const Case cases[] = {
        {"Ada Me", "You", Rgba(25, 165, 255), ""},
        {"Ada Stranger", "Send Request", Rgba(252, 175, 23), "SendRequestButtons"},
        {"Ada Friend", "Friend", Rgba(25, 165, 255), ""},
        {"Ada Asker", "Accept Request", Rgba(37, 170, 255), "AcceptRejectButtons"},
        {"Ada Asked", "Withdraw", Green(), "WithdrawRequestButtons"},
        {"Ada Blocked", "Blocked", playerrows::Grey, "UnblockButtons"},
        {"Ada Blocker", "Blocked", playerrows::Grey, ""},
        {"Ada Odd", "Friend", neutral, "SendRequestButtons"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        EXPECT_EQ(RowText(c.player, "Text - Notification"), c.notification);
        EXPECT_EQ(Row(c.player).GetComponentInChildren<engine::Image>("Image - BGLeft", true)->GetColor(), c.left);
        // The panel has to be closed before the tap, or the check after it would not show that the
        // tap opened it.
        EXPECT_EQ(OpenPanel(c.player), "");
        TapRow(c.player);
        RunSeconds(0.7);
        EXPECT_EQ(OpenPanel(c.player), c.panel);
    }
    EXPECT_EQ(RowText("Ada Me", "Text - Name"), "Ada Me");
    // English groups the thousands with a comma, so 1234 points read "1,234". The Turkish test
    // below expects a dot.
    EXPECT_EQ(RowText("Ada Me", "Text - TotalPoints"), "Points: 1,234");
    EXPECT_EQ(RowText("Ada Me", "Text - Donate"), "Donate: 3");
    EXPECT_EQ(Row("Ada Me").GetComponentInChildren<engine::Image>("Image - Avatar", true)->Sprite, "Avatar/Fox");
    // An avatar the catalogue lacks shows the first one.
    EXPECT_EQ(Row("Ada Odd").GetComponentInChildren<engine::Image>("Image - Avatar", true)->Sprite,
              GameConsts::GetAvatarSprite(GameConsts::Avatars().front()));
    // The not-found marker: only its line, and no panel.
    engine::DisplayObject& marker = *Screen().Table->Rows().back();
    // The marker carries no display name, so its row has the bare name and is taken from the end
    // of the list instead of being looked up.
    EXPECT_EQ(marker.Name(), "Player");
    EXPECT_EQ(marker.GetComponentInChildren<engine::Text>("Text - TotalPoints", true)->String, "User cannot be found");
    EXPECT_EQ(marker.GetComponentInChildren<engine::Text>("Text - Name", true)->String, "");
    EXPECT_EQ(marker.GetComponentInChildren<engine::Text>("Text - Notification", true)->String, "");
}

TEST_F(Results, OnePanelIsOpenAtATime) {
    OpenResults();
    TapRow("Ada Stranger");
    RunSeconds(0.7);
    EXPECT_EQ(OpenPanel("Ada Stranger"), "SendRequestButtons");
    // This row offers the same kind of panel as the stranger's, so the test tells apart the panels
    // of two rows and not merely two kinds of panel.
    TapRow("Ada Odd");
    RunSeconds(0.7);
    EXPECT_EQ(OpenPanel("Ada Stranger"), "");
    EXPECT_EQ(OpenPanel("Ada Odd"), "SendRequestButtons");
    TapRow("Ada Odd");  // a second tap closes it
    RunSeconds(0.7);
    EXPECT_EQ(OpenPanel("Ada Odd"), "");
    TapRow("Ada Asked");
    RunSeconds(0.7);
    // The cancel button sits inside the panel, so the row has to be tapped and the slide finished
    // before it can be reached.
    TapRow("Ada Asked", "WithdrawRequestButtons/Button - WithdrawCancel");
    RunSeconds(0.7);
    EXPECT_EQ(OpenPanel("Ada Asked"), "");
    EXPECT_EQ(Status(4), "R");  // cancelling changes nothing
}

TEST_F(Results, EveryActionTellsItsResultAndTheRowShowsTheNewRelation) {
    OpenResults();
    struct Case {
        const char* player;
        std::int32_t id;
        const char* button;
        const char* banner;
        bool succeeded;
        const char* notification;  // after the reload
        const char* status;
    };
    // The cases run in order on one screen and each leaves its result behind. The last one needs
    // the second: "Ada Asked" can be sent a request again only because the withdrawal took the
    // status from "R" to "none".
    const Case cases[] = {
        {"Ada Stranger", 1, "SendRequestButtons/Button - Send", "SENT", true, "Withdraw", "R"},
        {"Ada Asked", 4, "WithdrawRequestButtons/Button - Withdraw", "WITHDRAWN", true, "Send Request", "none"},
        {"Ada Asker", 3, "AcceptRejectButtons/Button - Accept", "ACCEPTED", true, "Friend", "F"},
        {"Ada Asker Two", 8, "AcceptRejectButtons/Button - Reject", "REMOVED", true, "Send Request", "none"},
        {"Ada Blocked", 5, "UnblockButtons/Button - Unblock", "UNBLOCKED", true, "Accept Request", "T"},
        // A request to someone who already has an entry is refused by the service.
        {"Ada Odd", 7, "SendRequestButtons/Button - Send", "FAILED", false, "Friend", "X"},
        // After withdrawing, the row can be asked again.
        {"Ada Asked", 4, "SendRequestButtons/Button - Send", "SENT", true, "Withdraw", "R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.player) + " " + c.button);
        TapRow(c.player);
        RunSeconds(0.7);
        TapRow(c.player, c.button);
        // Shortly after the tap the banner is up and the service already holds the new relation.
        // After another 1.3 seconds the banner is gone and the row shows the new state with its
        // panels closed.
        RunSeconds(0.1);
        auto* banner = Row(c.player).Find("Image - FeedBack", true);
        ASSERT_TRUE(banner->ActiveSelf());
        EXPECT_EQ(RowText(c.player, "Text - FeedBack"), c.banner);
        EXPECT_EQ(banner->GetComponent<engine::Image>()->GetColor(), c.succeeded ? Green() : playerrows::PureRed);
        EXPECT_EQ(Status(c.id), c.status);
        RunSeconds(1.3);
        // The banner is looked up again because the list has been reloaded since, and the earlier
        // pointer may belong to a row that is gone.
        EXPECT_FALSE(Row(c.player).Find("Image - FeedBack", true)->ActiveSelf());
        EXPECT_EQ(RowText(c.player, "Text - Notification"), c.notification);
        EXPECT_EQ(OpenPanel(c.player), "");
    }
    // The friend entry a request made holds the player, not what the screen keeps on its rows.
    const Json sent = *Service().GetFriend(1);
    EXPECT_EQ(sent.value("displayName", ""), "Ada Stranger");
    EXPECT_FALSE(sent.contains("buttonsVisible"));
    EXPECT_FALSE(sent.contains("isFriend"));
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
}

TEST_F(Results, ASearchThatFindsNothingShowsAnEmptyList) {
    struct Case {
        const char* name;
        std::optional<std::string> searched;
        Json answer;
        std::size_t asked;
    };
    // The first three cases do search, and get an empty list, a text instead of a list, and a list
    // without objects. The last has players in its scripted answer but sends no search, so its
    // list is empty for another reason, which the count of names asked shows.
    for (const Case& c : {Case{"nobody matched", "Zz", Json::array(), 1}, Case{"a broken answer", "Zz", Json::parse(R"("oops")"), 1},
                          Case{"players that are no objects", "Zz", Json::parse("[1, null, \"x\"]"), 1},
                          Case{"no name given", std::nullopt, Json::parse(Found), 0}}) {
        SCOPED_TRACE(c.name);
        ClearStage();
        // Each case needs a fresh application, so the stage is cleared and the previous
        // application destroyed before OpenResults builds the next.
        application.reset();
        OpenResults(c.searched, c.answer);
        EXPECT_TRUE(Screen().Table->Rows().empty());
        EXPECT_EQ(Search().NamesAsked.size(), c.asked);
    }
}

TEST_F(Results, TextsFollowTheInterfaceLanguage) {
    // Display names are not translated, so the rows are still found by the same names.
    OpenResults("Ada", Json::parse(Found), "tr");
    EXPECT_EQ(TextOf("Text - Header"), "ARAMA SONUÇLARI");
    EXPECT_EQ(RowText("Ada Me", "Text - Notification"), "Sen");
    EXPECT_EQ(RowText("Ada Me", "Text - TotalPoints"), "Puan: 1.234");
    EXPECT_EQ(RowText("Ada Stranger", "Text - Notification"), "İstek Gönder");
    EXPECT_EQ(RowText("Ada Stranger", "Text - Send"), "Gönder");
    EXPECT_EQ(RowText("Ada Asker", "Text - Reject"), "Reddet");
}

}  // namespace
