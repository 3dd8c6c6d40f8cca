// The avatar catalogue headless: the header rule, each row's texts and colours, the one-open
// confirmation rule, wearing, buying with and without enough gold, all through real taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include <string>
#include <vector>

#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "game/GameConsts.h"
#include "screens/ActionButtons.h"
#include "screens/AvatarsScene.h"
#include "support/ScreenFixture.h"

namespace {

using Json = nlohmann::ordered_json;

// Copies the four channels one for one, so the GameConsts colours can be compared directly with
// what an Image returns.
engine::Color ToColor(GameColor c) { return {c.R, c.G, c.B, c.A}; }

// Each test opens the real scene on an offline application, acts through taps or the service, and
// then reads the result from two sides: the service's profile and the objects on screen. The
// helpers find a row by its object name, "Avatar - " plus the avatar's name, and look it up again
// on each call, so they stay valid after the list is loaded again.
class Avatars : public ScreenFixture {
protected:
    // Opens the catalogue with `gold` and the avatars `bought` bought (the last one bought is worn).
    void OpenCatalogue(int gold = 0, const std::vector<std::string>& bought = {}, const std::string& language = "en") {
        // The prefix before the colon gives the type of the stored value, "S:" for text. The
        // language is set before Open, so the scene is built with it already in place.
        preferences.SetString("Language", "S:" + language);
        Open("AvatarsScene", {}, [this](OfflineApplication& app) { app.ProfileFolder = profileFolder; });
        // The gold comes before the purchases, which spend it. The purchases are awaited one by
        // one because their order matters: the first costs nothing and the last stays worn.
        if (gold > 0) Await(Service().EarnGold("test", gold, 1000000));
        for (const auto& name : bought) ASSERT_TRUE(Await(Service().BuyAvatar(name))) << name;
        // The scene was opened before the gold and the purchases existed, so the list has to be
        // loaded again to show them.
        Screen().Load();
        RunSeconds(0.1);  // the table fills its rows on its next frame
    }
    template <class T>
    T Await(base::Task<T> task) {
        // The task moves on as frames run, so this drives frames until it completes and then takes
        // its result.
        RunUntil([&] { return task.IsCompleted(); });
        return task.Result();
    }
    AvatarsScene& Screen() { return Scene<AvatarsScene>(); }
    engine::DisplayObject& Row(const std::string& name) { return driver.Require("Avatar - " + name); }
    std::string RowText(const std::string& name, const char* part) {
        return Row(name).GetComponentInChildren<engine::Text>(part, true)->String;
    }
    engine::Color LeftColor(const std::string& name) {
        return Row(name).GetComponentInChildren<engine::Image>("Image - BGLeft", true)->GetColor();
    }
    // Reads the flag in the row's item, not the position of the buttons, so the answer changes at
    // the tap while the slide is still running. A row without an item, or an item without the
    // flag, counts as closed.
    bool ConfirmOpen(const std::string& name) {
        const auto* item = Screen().Table->GetItemValue<Json>(Row(name));
        return item && item->value("buttonsVisible", false);
    }
    engine::DisplayObject& Feedback(const std::string& name) { return *Row(name).Find("Image - FeedBack"); }
    std::string SelectedSprite() {
        return Screen().GetComponentInChildren<engine::Image>("Image - SelectedAvatar", true)->Sprite;
    }
    // Searches the service's list by name. A name that is not in the list gives false, the same as
    // an avatar that is not owned.
    bool Owns(const std::string& name) {
        for (const auto& avatar : Service().Avatars())
            if (avatar["name"] == name) return avatar["isOwned"].get<bool>();
        return false;
    }
    // The colour the row template carries. Rows whose status sets no colour of its own are
    // expected to keep it.
    engine::Color TemplateLeft() {
        return Screen().Table->Template()->GetComponentInChildren<engine::Image>("Image - BGLeft", true)->GetColor();
    }
    // Where the profile is kept; none keeps it in memory.
    std::optional<std::filesystem::path> profileFolder;
};

// Wearing or buying an avatar whose save fails changes nothing: the popup says why, the list and the
// picture at the top stay as they were.
TEST_F(Avatars, AChoiceThatCannotBeSavedChangesNothingAndSaysWhy) {
    // The taps are made in order. Their number also names the profile folder of the case, so two
    // cases need different numbers of taps.
    struct Case {
        const char* name;
        std::vector<std::string> taps;
    };
    for (const Case& c : {Case{"wearing an owned avatar", {"Avatar - Owl"}},
                          Case{"buying one", {"Avatar - Panda", "Avatar - Panda/ActionButtons/Button - Confirm"}}}) {
        SCOPED_TRACE(c.name);
        // The second case must not see the first one's profile. The scenes go first, then the
        // application, and the new one gets its own folder: data-1 for the single tap, data-2 for
        // the two.
        ClearStage();
        application.reset();
        profileFolder = folder / (std::string("data-") + std::to_string(c.taps.size()));
        // Cat takes the free purchase and leaves all 500 gold, so Panda at 200 is affordable and a
        // refusal can come only from the save. Owl is owned from the start, which makes the first
        // case a plain change of the worn avatar.
        OpenCatalogue(500, {"Cat"});
        // Taken after the setup purchases, so the comparison below covers the whole profile, gold
        // and transactions included.
        const Json before = Service().Profile();
        // The profile file's place is taken by a folder: no save can replace it.
        std::filesystem::remove(*profileFolder / "Profile.json");
        // The inner folder keeps the outer one from being empty, so a plain remove cannot clear
        // the way for the file either.
        std::filesystem::create_directories(*profileFolder / "Profile.json" / "blocked");
        for (const std::string& tap : c.taps) {
            Tap(tap);
            // Gives the confirmation time to slide in before the next tap aims at its button.
            RunSeconds(0.7);
        }
        // ActivePopup is null until the popup opens, so it is tested before its name is read. The
        // assertion ends the test here if no popup comes, since the next line uses it.
        ASSERT_TRUE(RunUntil([&] { return Manager().ActivePopup() && Manager().ActivePopup()->SceneName() == "InfoPopupScene"; }));
        EXPECT_EQ(Manager().ActivePopup()->Arguments().GetValue<std::string>("Message"),
                  "Your progress could not be saved,\nso nothing was changed.");
        EXPECT_EQ(Service().Profile(), before);
        EXPECT_EQ(Service().UserAvatar(), "Cat");
        EXPECT_FALSE(Owns("Panda"));
        EXPECT_EQ(SelectedSprite(), "Avatar/Cat");
        // The streamed message is evaluated only when the expectation fails, so front is not
        // called on an empty list.
        EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
    }
}

TEST_F(Avatars, HeaderTellsTheFirstAvatarIsFreeWhileOnlyOneIsOwned) {
    // Nothing is bought yet, so Owl is the one avatar owned and the offer still stands.
    OpenCatalogue(1000);
    EXPECT_EQ(TextOf("Text - Header"), "AVATARS\n(First Avatar Is Free)");
    EXPECT_EQ(Screen().Table->Rows().size(), GameConsts::Avatars().size());
    // Cat, the second avatar owned, ends the offer; Panda shows that the header stays short
    // afterwards. Both are bought through the service, so the screen learns of them at Load.
    for (const std::string name : {"Cat", "Panda"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Await(Service().BuyAvatar(name)));
        Screen().Load();
        RunSeconds(0.1);
        EXPECT_EQ(TextOf("Text - Header"), "AVATARS");
        // The default is true here, unlike in ConfirmOpen, so an item that lacks the flag fails
        // the check instead of passing as closed.
        for (const auto* row : Screen().Table->Rows())
            EXPECT_FALSE(Screen().Table->GetItemValue<Json>(*row)->value("buttonsVisible", true));
    }
}

TEST_F(Avatars, TextsFollowTheInterfaceLanguage) {
    OpenCatalogue(0, {}, "tr");
    EXPECT_EQ(TextOf("Text - Header"), "AVATARLAR\n(İlk Avatar Ücretsiz)");
    EXPECT_EQ(RowText("Owl", "Text - Name"), "Baykuş");
    EXPECT_EQ(RowText("Owl", "Text - Cost"), "Kullanımda");  // worn
    EXPECT_EQ(RowText("Fox", "Text - Cost"), "Ücretsiz");
    EXPECT_EQ(RowText("Dragon", "Text - Cost"), "1.000 Altın");  // grouped as Turkish groups thousands
    Tap("Avatar - Cat");
    RunSeconds(0.1);
    // Listed at 150, free as the first one bought.
    EXPECT_EQ(RowText("Cat", "Text - Cost"), "Emin misin?\nÜcretsiz");
}

TEST_F(Avatars, RowsShowCostAndStatusInTheirColours) {
    OpenCatalogue(1000, {"Cat", "Panda"});  // Cat free (the second avatar), Panda for 200; Panda is worn
    const engine::Color neutral = TemplateLeft();
    struct Case {
        const char* name;
        const char* cost;
        engine::Color left;
    };
    // The left colour follows the status: blue for a free avatar whether owned or not, green for
    // one that was bought, and the template's colour for one still for sale.
    const Case cases[] = {
        {"Owl", "Free", ToColor(GameConsts::LettrixBlue)},     // owned and free
        {"Fox", "Free", ToColor(GameConsts::LettrixBlue)},     // free, not owned
        {"Cat", "Purchased", ToColor(GameConsts::LettrixGreen)},
        {"Panda", "In use", ToColor(GameConsts::LettrixGreen)},  // bought and worn
        {"Penguin", "250 Golds", neutral},
        {"Dragon", "1,000 Golds", neutral},
    };
    // In English the displayed name equals the catalogue name, so one string serves for the row,
    // the label and the sprite.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RowText(c.name, "Text - Cost"), c.cost);
        EXPECT_EQ(LeftColor(c.name), c.left);
        EXPECT_EQ(RowText(c.name, "Text - Name"), c.name);
        EXPECT_EQ(Row(c.name).GetComponentInChildren<engine::Image>("Image - Avatar", true)->Sprite,
                  std::string("Avatar/") + c.name);
    }
    EXPECT_EQ(SelectedSprite(), "Avatar/Panda");
    // 1000 less nothing for Cat and 200 for Panda.
    EXPECT_EQ(Service().UserGold(), 800);
}

TEST_F(Avatars, TappingAnAvatarForSaleOpensItsConfirmationAndClosesTheOthers) {
    OpenCatalogue(1000, {"Cat"});
    // The references to the action area and the cost label are held across the taps below, so the
    // test relies on opening and closing a confirmation keeping the same row objects.
    auto& area = *Row("Penguin").Find("ActionButtons")->GetComponent<ActionItem>();
    const float width = Row("Penguin").Rect().Size().x;
    auto& costRect = Row("Penguin").Find("Text - Cost")->Rect();
    // Measured before the first tap, as the base for both later checks: the label gives up room
    // while the area is open and gets exactly this edge back when it closes.
    const float closedRight = costRect.OffsetMax().x;
    EXPECT_FLOAT_EQ(area.ActionRect->LocalPosition().x, area.ClosedX(width));

    Tap("Avatar - Penguin");
    RunSeconds(0.7);
    EXPECT_TRUE(ConfirmOpen("Penguin"));
    EXPECT_EQ(RowText("Penguin", "Text - Cost"), "Sure?\n250 Golds");
    EXPECT_FLOAT_EQ(area.ActionRect->LocalPosition().x, area.OpenX(width));
    // Positions are counted from the row's centre, so its right edge lies at half its width. With
    // a row 800 wide and an area 300 wide, the open area would stand at 250, since 250 + 150 =
    // 400.
    EXPECT_FLOAT_EQ(area.ActionRect->LocalPosition().x + area.ActionRect->Size().x / 2, width / 2)
        << "the open area ends on the row's right edge";
    // The label's right edge moves in by half the area's width, 150 in the same example.
    EXPECT_FLOAT_EQ(costRect.OffsetMax().x, closedRight - area.ActionRect->Size().x / 2);

    Tap("Avatar - Lion");
    // Long enough for both slides, Lion's opening and Penguin's closing, so the exact end
    // positions can be compared.
    RunSeconds(0.7);
    EXPECT_TRUE(ConfirmOpen("Lion"));
    EXPECT_FALSE(ConfirmOpen("Penguin")) << "one confirmation at a time";
    EXPECT_EQ(RowText("Penguin", "Text - Cost"), "250 Golds");
    EXPECT_FLOAT_EQ(costRect.OffsetMax().x, closedRight);
    EXPECT_FLOAT_EQ(area.ActionRect->LocalPosition().x, area.ClosedX(width));

    // The same row again, or its cancel button, closes it.
    Tap("Avatar - Lion");
    // Checked without running time: the flag changes with the tap itself.
    EXPECT_FALSE(ConfirmOpen("Lion"));
    Tap("Avatar - Lion");
    // The buttons must have slid in before Cancel can be tapped.
    RunSeconds(0.7);
    Tap("Avatar - Lion/ActionButtons/Button - Cancel");
    EXPECT_FALSE(ConfirmOpen("Lion"));
    EXPECT_EQ(Service().UserGold(), 1000) << "opening and closing buys nothing";
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(Avatars, TappingTheWornAvatarDoesNothing) {
    OpenCatalogue(1000, {"Cat"});  // Cat is worn
    // Wearing an avatar adds a transaction. The count therefore reveals a needless change to Cat,
    // which the name of the worn avatar alone would not.
    const auto transactions = Service().Profile()["transactions"].size();
    Tap("Avatar - Cat");
    RunSeconds(1.2);
    EXPECT_FALSE(Feedback("Cat").ActiveSelf());
    EXPECT_FALSE(ConfirmOpen("Cat"));
    EXPECT_EQ(Service().Profile()["transactions"].size(), transactions);
    EXPECT_EQ(Service().UserAvatar(), "Cat");
}

TEST_F(Avatars, TappingAnOwnedAvatarWearsItAtOnce) {
    OpenCatalogue(0, {"Cat"});  // Owl and Cat owned, Cat worn
    // The profile changes with the tap, while the picture at the top waits for the banner. After
    // 0.7 s the banner is fully opaque over the old picture; after 1.15 s in total it is gone and
    // the picture has changed.
    Tap("Avatar - Owl");
    auto& banner = Feedback("Owl");
    EXPECT_TRUE(banner.ActiveSelf());
    EXPECT_EQ(RowText("Owl", "Text - FeedBack"), "SELECTED");
    EXPECT_EQ(banner.GetComponent<engine::Image>()->GetColor(), ToColor(GameConsts::LettrixGreen));
    EXPECT_EQ(Service().UserAvatar(), "Owl") << "the local profile shows the choice";
    RunSeconds(0.7);
    EXPECT_FLOAT_EQ(banner.GetComponent<engine::CanvasGroup>()->Alpha, 1);
    EXPECT_EQ(SelectedSprite(), "Avatar/Cat") << "the picture at the top changes after the banner";
    RunSeconds(0.45);
    EXPECT_FALSE(banner.ActiveSelf());
    EXPECT_EQ(SelectedSprite(), "Avatar/Owl");
    EXPECT_EQ(Service().Profile()["transactions"].back()["type"], "UpdateAvatar");

    // A free avatar is worn the same way, without buying it.
    Tap("Avatar - Fox");
    RunSeconds(1.2);
    EXPECT_EQ(SelectedSprite(), "Avatar/Fox");
    EXPECT_EQ(Service().UserAvatar(), "Fox");
    EXPECT_FALSE(Owns("Fox"));
}

TEST_F(Avatars, ConfirmingBuysWithEnoughGold) {
    // The sum runs 500, still 500 after the free Cat, then 300 after Panda at its listed 200.
    OpenCatalogue(500);
    // The first avatar bought is free, as the header says.
    Tap("Avatar - Cat");
    RunSeconds(0.7);
    Tap("Avatar - Cat/ActionButtons/Button - Confirm");
    EXPECT_EQ(RowText("Cat", "Text - FeedBack"), "PURCHASED");
    EXPECT_EQ(Feedback("Cat").GetComponent<engine::Image>()->GetColor(), AvatarsScene::ConfirmedColor);
    EXPECT_EQ(Service().UserGold(), 500);
    // Enough for the list to load again but less than the banner lasts, so the new texts and the
    // PURCHASED banner can be seen together.
    RunSeconds(0.1);
    EXPECT_EQ(TextOf("Text - Header"), "AVATARS") << "the list is loaded again";
    EXPECT_EQ(RowText("Cat", "Text - Cost"), "In use") << "bought and worn";
    EXPECT_FALSE(ConfirmOpen("Cat"));

    Tap("Avatar - Panda");
    RunSeconds(0.7);
    Tap("Avatar - Panda/ActionButtons/Button - Confirm");
    RunSeconds(0.1);
    EXPECT_EQ(RowText("Panda", "Text - FeedBack"), "PURCHASED");
    EXPECT_EQ(Service().UserGold(), 300);
    EXPECT_TRUE(Owns("Panda"));
    EXPECT_EQ(Service().UserAvatar(), "Panda");
    EXPECT_EQ(SelectedSprite(), "Avatar/Panda");
    EXPECT_EQ(RowText("Panda", "Text - Cost"), "In use") << "bought and worn";
    EXPECT_EQ(RowText("Cat", "Text - Cost"), "Purchased");
    EXPECT_EQ(LeftColor("Panda"), ToColor(GameConsts::LettrixGreen));
    RunSeconds(1.1);
    EXPECT_FALSE(Feedback("Panda").ActiveSelf());
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(Avatars, ConfirmingWithTooLittleGoldChangesNothing) {
    // Cat uses up the free purchase. Without it Panda would cost nothing and 100 gold would be
    // enough.
    OpenCatalogue(100, {"Cat"});
    Tap("Avatar - Panda");
    RunSeconds(0.7);
    Tap("Avatar - Panda/ActionButtons/Button - Confirm");
    EXPECT_EQ(RowText("Panda", "Text - FeedBack"), "NOT ENOUGH GOLD");
    EXPECT_EQ(Feedback("Panda").GetComponent<engine::Image>()->GetColor(), AvatarsScene::RefusedColor);
    EXPECT_EQ(Service().UserGold(), 100);
    EXPECT_FALSE(Owns("Panda"));
    EXPECT_EQ(Service().UserAvatar(), "Cat");
    // A refusal loads the list again too, which closes the confirmation and brings back the plain
    // price.
    RunSeconds(0.1);
    EXPECT_EQ(RowText("Panda", "Text - Cost"), "200 Golds");
    EXPECT_FALSE(ConfirmOpen("Panda")) << "the list is loaded again with every confirmation closed";
    RunSeconds(1.1);
    EXPECT_FALSE(Feedback("Panda").ActiveSelf());
    EXPECT_EQ(SelectedSprite(), "Avatar/Cat");
}

TEST_F(Avatars, ConfirmingAnOwnedAvatarSelectsIt) {
    OpenCatalogue(0, {"Cat"});
    auto& row = Row("Owl");
    // Called directly because a tap on an owned avatar wears it at once and opens no confirmation.
    // On this path the picture at the top changes immediately instead of after the banner.
    Screen().OnConfirmClick(row);
    EXPECT_EQ(RowText("Owl", "Text - FeedBack"), "SELECTED");
    EXPECT_EQ(Feedback("Owl").GetComponent<engine::Image>()->GetColor(), AvatarsScene::ConfirmedColor);
    EXPECT_EQ(SelectedSprite(), "Avatar/Owl") << "shown at once";
    EXPECT_EQ(Service().UserAvatar(), "Owl");
    RunSeconds(1.2);
    EXPECT_FALSE(Feedback("Owl").ActiveSelf());
    EXPECT_EQ(SelectedSprite(), "Avatar/Owl");
}

TEST_F(Avatars, AnOpenConfirmationOfAnOwnedAvatarAsksToSelect) {
    OpenCatalogue(0, {"Cat"});
    // Works on a copy of the items and hands it back whole, because taps do not open a
    // confirmation on an owned avatar.
    auto items = *Screen().Table->Items<Json>();
    // Sets the flag on Cat and clears it on the others, which keeps to one open confirmation. Cat
    // is also the worn avatar, so the question is seen to take the place of "In use".
    for (auto& item : items) item["buttonsVisible"] = item["name"] == "Cat";
    Screen().Table->SetItems(items);
    RunSeconds(0.1);
    EXPECT_EQ(RowText("Cat", "Text - Cost"), "Are you sure to select?");
}

}  // namespace

namespace {

// The contrast ratio of two colours by their relative luminance.
double Contrast(engine::Color a, engine::Color b) {
    // Turns a stored channel, from 0 to 1, into linear light: a straight line near black and a
    // power curve above it.
    const auto channel = [](float c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so white has luminance 1 and black 0. Alpha plays no part.
    const auto luminance = [&](engine::Color c) {
        return 0.2126 * channel(c.R) + 0.7152 * channel(c.G) + 0.0722 * channel(c.B);
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1, and white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// PriceToPay is static and needs no scene, so this runs without the fixture.
TEST(AvatarPrice, TheFirstAvatarBoughtAfterTheStartingOneIsFree) {
    struct Case {
        long long listed;
        int owned;
        long long paid;
    };
    // The price is waived when exactly one avatar is owned: 1000 becomes 0 with one and stays 1000
    // with two. With none owned the 250 is charged in full, so the test for one must not become
    // "at most one".
    for (const Case c : {Case{1000, 1, 0}, Case{150, 1, 0}, Case{1000, 2, 1000}, Case{250, 5, 250}, Case{0, 3, 0},
                         Case{250, 0, 250}}) {
        SCOPED_TRACE(std::to_string(c.listed) + " with " + std::to_string(c.owned) + " owned");
        EXPECT_EQ(AvatarsScene::PriceToPay(c.listed, c.owned), c.paid);
    }
}

// The confirmation asks for the gold that will really go, the gold is on screen, and the avatar
// worn is marked; the banner's white text reads on its green.
TEST_F(Avatars, TheConfirmationShowsThePriceReallyPaidBesideTheGoldAndTheWornAvatarIsMarked) {
    // 300 gold covers Penguin's 250 only because Cat before it is free.
    OpenCatalogue(300);  // Owl owned and worn
    EXPECT_EQ(AvatarsScene::ConfirmationLine(0), "Sure?\nFree");
    EXPECT_EQ(AvatarsScene::ConfirmationLine(1000), "Sure?\n1,000 Golds");
    EXPECT_EQ(TextOf("Text - Gold"), "300");
    EXPECT_EQ(RowText("Owl", "Text - Cost"), "In use");
    EXPECT_EQ(LeftColor("Owl"), ToColor(GameConsts::LettrixGreen));

    Tap("Avatar - Cat");  // listed at 150, free as the first one bought
    RunSeconds(0.7);
    EXPECT_EQ(RowText("Cat", "Text - Cost"), "Sure?\nFree");
    Tap("Avatar - Cat/ActionButtons/Button - Confirm");
    RunSeconds(0.2);
    EXPECT_EQ(RowText("Cat", "Text - FeedBack"), "PURCHASED");
    EXPECT_EQ(Service().UserGold(), 300) << "nothing was taken";
    // Lets the banner run out before the rows are read and tapped again.
    RunSeconds(1.2);
    EXPECT_EQ(RowText("Cat", "Text - Cost"), "In use");
    // Owl costs nothing, so once it is no longer worn it reads "Free" where a bought avatar reads
    // "Purchased".
    EXPECT_EQ(RowText("Owl", "Text - Cost"), "Free");

    Tap("Avatar - Penguin");  // now the listed price
    RunSeconds(0.7);
    EXPECT_EQ(RowText("Penguin", "Text - Cost"), "Sure?\n250 Golds");
    Tap("Avatar - Penguin/ActionButtons/Button - Confirm");
    RunSeconds(1.5);
    // Owl and Cat make two owned, so Penguin costs its listed 250: 300 - 250 = 50.
    EXPECT_EQ(Service().UserGold(), 50);
    EXPECT_EQ(TextOf("Text - Gold"), "50");
    EXPECT_EQ(RowText("Penguin", "Text - Cost"), "In use");
    EXPECT_EQ(RowText("Cat", "Text - Cost"), "Purchased");

    // Wearing an owned one moves the mark.
    Tap("Avatar - Cat");
    RunSeconds(1.5);
    EXPECT_EQ(RowText("Cat", "Text - Cost"), "In use");
    EXPECT_EQ(RowText("Penguin", "Text - Cost"), "Purchased");

    const engine::Color white = engine::Color::White();
    // White has luminance 1, so the bound holds while 1.05 / (L + 0.05) is at least 4.5, that is,
    // while the green's luminance L is at most about 0.183.
    EXPECT_GE(Contrast(white, AvatarsScene::ConfirmedColor), 4.5) << "PURCHASED reads on its green";
    EXPECT_TRUE(application->unhandled.empty());
}
