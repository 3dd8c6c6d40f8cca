// The profile screen headless: its texts from the profile (in both languages and both Facebook
// states), editing the name through the on-screen keyboard with real taps, typing and keys, the
// Facebook refusals, and the avatar tap.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Image.h"
#include "engine/Text.h"
#include "game/GameConsts.h"
#include "screens/ProfileScene.h"
#include "support/ScreenFixture.h"

namespace {

// Game colours are a separate struct from the engine's, so each channel is carried over before
// ExpectColor can compare a game constant with what is on screen.
engine::Color ToColor(GameColor c) { return {c.R, c.G, c.B, c.A}; }

// Fixture for the profile screen's tests. OpenProfile comes first in each test, because the other
// helpers look up objects on the live ProfileScene. The helpers that contain ASSERT_ macros return
// void, as GoogleTest requires.
class Profile : public ScreenFixture {
protected:
    // Opens the profile screen in `language` for the player "Ayla_7", tavrin id 4711, wearing the Fox.
    void OpenProfile(const std::string& language = "en", const std::string& facebookUserId = "",
                     std::optional<std::filesystem::path> profileFolder = std::nullopt) {
        // The language has to be stored before Open, so that the application already finds it on
        // starting. The stored preference carries an "S:" prefix, while SetUserOptionValue in a
        // running application takes the bare "tr".
        preferences.SetString("Language", "S:" + language);
        Open("", {}, [profileFolder](OfflineApplication& app) { app.ProfileFolder = profileFolder; });
        // The player's fields are set before the scene change, so the screen finds them when it
        // starts.
        Service().UpdateProfile("$.user.displayName", "Ayla_7");
        Service().UpdateProfile("$.user.tavrinId", 4711);
        Service().UpdateProfile("$.user.avatar", "Fox");
        Service().UpdateProfile("$.user.facebookUserId", facebookUserId);
        auto go = Manager().Go("ProfileScene");
        // Arriving is not enough: the tests tap straight away, so the wait also covers the
        // screen's own start and the manager accepting input again.
        ASSERT_TRUE(RunUntil([&] { return go.IsCompleted() && Manager().ActiveSceneName() == "ProfileScene" &&
                                          Screen().IsStarted() && Manager().IsInputEnabled(); }));
    }
    ProfileScene& Screen() { return Scene<ProfileScene>(); }
    std::string Name() { return TextOf("ProfileScene.IdentityText"); }
    std::string FacebookText() { return Label("Text - Facebook"); }
    std::string Label(const std::string& name) { return Part(name).GetComponent<engine::Text>()->String; }
    // The live screen's object `name` (the loaded scene templates hold objects of the same names).
    engine::DisplayObject& Part(const std::string& name) { return *Screen().Owner().FindInChildren(name, true); }
    bool EntryShown() { return Part("NameEntry").ActiveInHierarchy(); }
    // The banner of the feedback holder `holder`: shown, its text and its colour.
    engine::DisplayObject& Banner(const std::string& holder) {
        // Both holders, "Facebook" and "ActionButtons", have a banner image of this same name, so
        // the search begins at the holder. The banner has to be found while hidden too, because
        // tests ask it for ActiveSelf() and expect false.
        return *Part(holder).FindInChildren("Image - FeedBack", true);
    }
    std::string BannerText(const std::string& holder) {
        return Banner(holder).GetComponentInChildren<engine::Text>(true)->String;
    }
    engine::Color BannerColor(const std::string& holder) { return Banner(holder).GetComponent<engine::Image>()->GetColor(); }
    // Compares red, green and blue with GoogleTest's small float tolerance. Alpha is left out, so
    // a banner that is partly faded still matches its colour.
    void ExpectColor(engine::Color actual, engine::Color expected) {
        EXPECT_FLOAT_EQ(actual.R, expected.R);
        EXPECT_FLOAT_EQ(actual.G, expected.G);
        EXPECT_FLOAT_EQ(actual.B, expected.B);
    }
    // Opens the name entry through the edit button.
    void StartEditing() {
        Tap("@OnNameEditClick");
        // The keyboard is checked for null before it is used, and a failure here ends the helper
        // before the next line would dereference it.
        ASSERT_TRUE(Screen().Keyboard());
        ASSERT_TRUE(Screen().Keyboard()->IsVisible());
        ASSERT_TRUE(EntryShown());
    }
    // Types `name` and confirms it with Return.
    void EnterName(const std::string& name) {
        StartEditing();
        driver.Type(name);
        // The cut counts bytes, not letters: "abcdefghijklmnop" is expected as "abcdefghijkl",
        // while "Çağrı", five letters but eight bytes in UTF-8, stays under 12 and is expected
        // unchanged. An empty name gives an empty string.
        EXPECT_EQ(TextOf("ProfileScene.NameInput"), name.substr(0, 12)) << "the field shows what is typed";
        driver.Press(platform::Key::Return);
        // Gives the screen some frames to act on the confirmed text, so callers can check the
        // name, the banner and the closed entry right after this returns.
        RunSeconds(0.1);
    }
};

TEST_F(Profile, TextsShowTheProfileInTheInterfaceLanguage) {
    OpenProfile();
    EXPECT_EQ(Name(), "Ayla_7");
    EXPECT_EQ(TextOf("ProfileScene.IdText"), "TAVRIN ID:\n4711");
    EXPECT_EQ(Screen().Avatar->Sprite, GameConsts::GetAvatarSprite("Fox").value());
    EXPECT_EQ(FacebookText(), "Link Facebook Account");
    EXPECT_EQ(Label("Text - Title"), "PROFILE");
    EXPECT_FALSE(EntryShown());
    EXPECT_FALSE(Banner("ActionButtons").ActiveSelf());

    // The language changes while the screen stays open, so its labels must be refreshed in place.
    // The player's name is data rather than a translated text and has to stay as it was.
    application->SetUserOptionValue<std::string>("Language", "tr");
    RunSeconds(0.1);
    EXPECT_EQ(TextOf("ProfileScene.IdText"), "TAVRIN KİMLİĞİ:\n4711");
    EXPECT_EQ(FacebookText(), "Facebook Hesabını Bağla");
    EXPECT_EQ(Label("Text - Title"), "PROFİL");
    EXPECT_EQ(Label("Text - Hint"), "Harf, rakam ve _ (en çok 12)");
    EXPECT_EQ(Name(), "Ayla_7");
}

TEST_F(Profile, ALinkedAccountShowsItsShortenedIdAndCannotBeLinkedAgain) {
    OpenProfile("en", "10203040506070");
    EXPECT_TRUE(Screen().IsFacebookLinked());
    // The first three and last three characters remain: 10203040506070 becomes 102...070.
    EXPECT_EQ(FacebookText(), "Facebook ID: 102...070");
    Tap("@OnFacebookLinkButtonClicked");
    EXPECT_TRUE(Banner("Facebook").ActiveSelf());
    EXPECT_EQ(BannerText("Facebook"), "Facebook is already linked");
    ExpectColor(BannerColor("Facebook"), ProfileScene::RefusedColor);
    EXPECT_FALSE(Banner("ActionButtons").ActiveSelf()) << "the name's banner stays hidden";
    RunSeconds(1.2);
    EXPECT_FALSE(Banner("Facebook").ActiveSelf()) << "the banner goes after its time";

    // The link read again on the tap: an id that went away shows the link offer.
    Service().UpdateProfile("$.user.facebookUserId", "");
    // The id was emptied behind the screen's back. This tap must therefore take the linking route,
    // which ends in the general failure text instead of "already linked".
    Tap("@OnFacebookLinkButtonClicked");
    EXPECT_EQ(FacebookText(), "Link Facebook Account");
    EXPECT_EQ(BannerText("Facebook"), "Something Went Wrong");
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(Profile, WithoutAFacebookProviderLinkingGoesWrong) {
    OpenProfile("tr");
    Tap("@OnFacebookLinkButtonClicked");
    EXPECT_EQ(BannerText("Facebook"), "Bir Şeyler Ters Gitti");
    ExpectColor(BannerColor("Facebook"), ProfileScene::RefusedColor);
    EXPECT_FALSE(Screen().IsFacebookLinked());
    EXPECT_EQ(FacebookText(), "Facebook Hesabını Bağla");
    // With only two characters, the leading and the trailing part are each the entire id, hence
    // 12...12. The words before it follow the interface language, Turkish in this test.
    EXPECT_EQ(ProfileScene::ShortFacebookIdText("12"), "Facebook Kimliği: 12...12") << "a short id is shown whole";
}

TEST_F(Profile, AValidNameIsTakenAndConfirmed) {
    OpenProfile();
    EnterName("Deniz_42");
    EXPECT_EQ(Service().UserDisplayName(), "Deniz_42");
    EXPECT_EQ(Name(), "Deniz_42");
    EXPECT_FALSE(EntryShown()) << "the name entry goes away";
    EXPECT_FALSE(Screen().Keyboard());
    EXPECT_EQ(BannerText("ActionButtons"), "NAME CHANGED");
    ExpectColor(BannerColor("ActionButtons"), ToColor(GameConsts::LettrixGreen));
    EXPECT_TRUE(Banner("ActionButtons").ActiveSelf());
    EXPECT_EQ(stage.Input().Focused(), nullptr);

    // Editing again starts from an empty field.
    StartEditing();
    EXPECT_EQ(TextOf("ProfileScene.NameInput"), "");
    driver.Press(platform::Key::Escape);
    RunSeconds(0.1);
    EXPECT_EQ(Service().UserDisplayName(), "Deniz_42");
}

// A name that cannot be saved is not taken: the popup says why, the old name stays, the screen goes on.
TEST_F(Profile, ANameThatCannotBeSavedIsRefusedWithAPopup) {
    const auto data = folder / "data";
    // The profile file's place is taken by a folder: no save succeeds.
    std::filesystem::create_directories(data / "Profile.json" / "blocked");
    OpenProfile("en", "", data);
    EnterName("Deniz_42");
    // An assertion rather than an expectation, because the next lines dereference the active
    // popup.
    ASSERT_TRUE(RunUntil([&] { return Manager().ActivePopup() && Manager().IsInputEnabled(); }));
    EXPECT_EQ(Manager().ActivePopup()->SceneName(), "InfoPopupScene");
    EXPECT_EQ(Manager().ActivePopup()->Arguments().GetValue<std::string>("Message"),
              "Your progress could not be saved,\nso nothing was changed.");
    EXPECT_EQ(Service().UserDisplayName(), "Ayla_7");
    EXPECT_EQ(Name(), "Ayla_7");
    EXPECT_FALSE(EntryShown());
    EXPECT_EQ(Manager().ActiveSceneName(), "ProfileScene") << "no fatal-error screen";
    // The streamed part is evaluated only when the check fails, which means the list has an entry,
    // so front() is valid there.
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
}

TEST_F(Profile, AnInvalidNameIsRefusedAndChangesNothing) {
    OpenProfile();
    struct Case {
        const char* typed;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"Ay la", "a space"},
        {"Çağrı", "letters beyond A-Z"},
        {"", "an empty name"},
    };
    for (const auto& c : cases) {
        EnterName(c.typed);
        EXPECT_EQ(Service().UserDisplayName(), "Ayla_7") << c.what;
        EXPECT_EQ(Name(), "Ayla_7") << c.what;
        EXPECT_EQ(BannerText("ActionButtons"), "INVALID NAME") << c.what;
        ExpectColor(BannerColor("ActionButtons"), ProfileScene::RefusedColor);
        EXPECT_FALSE(EntryShown()) << c.what;
        // Lets the refusal banner run out, so the next case begins without one on screen.
        RunSeconds(1.2);
    }
    // The field holds at most 12 characters: a longer name is cut and then taken.
    EnterName("abcdefghijklmnop");
    // Sixteen letters are typed and the first twelve, all allowed characters, become the name.
    EXPECT_EQ(Service().UserDisplayName(), "abcdefghijkl");
}

TEST_F(Profile, CancellingOrLeavingTheKeyboardChangesNothing) {
    OpenProfile();
    struct Case {
        const char* what;
        std::function<void()> leave;
        engine::ScreenKeyboardStatus status;
    };
    // Each way of leaving comes with the status the keyboard must report: the back key cancels,
    // while a touch elsewhere or on the field counts as lost focus. None of them may save the
    // typed text.
    const std::vector<Case> cases = {
        {"Escape, the back key", [&] { driver.Press(platform::Key::Escape); }, engine::ScreenKeyboardStatus::Canceled},
        {"a tap on the veil", [&] { driver.TapAt({540, 1800}); }, engine::ScreenKeyboardStatus::LostFocus},
        {"a touch on the field itself", [&] { driver.Tap("ProfileScene.NameInput"); },
         engine::ScreenKeyboardStatus::LostFocus},
    };
    for (const auto& c : cases) {
        StartEditing();
        // Held separately because the screen drops its keyboard when the entry closes, and the
        // status is still read after that input.
        auto keyboard = Screen().Keyboard();
        driver.Type("Other_1");
        c.leave();
        // Read before any further frames run, so the status must change with the input itself; the
        // screen's reaction is checked after the short run below.
        EXPECT_EQ(keyboard->Status(), c.status) << c.what;
        RunSeconds(0.1);
        EXPECT_EQ(Service().UserDisplayName(), "Ayla_7") << c.what;
        EXPECT_EQ(Name(), "Ayla_7") << c.what;
        EXPECT_FALSE(EntryShown()) << c.what;
        EXPECT_FALSE(Banner("ActionButtons").ActiveSelf()) << c.what;
        EXPECT_EQ(Manager().ActiveSceneName().value_or(""), "ProfileScene") << c.what << ": Escape went to the keyboard";
    }
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(Profile, TheAvatarOpensTheCatalogue) {
    // The screen is opened afresh for each control, so the second round does not depend on how the
    // first one came back.
    for (const char* control : {"Ring", "Button - EditAvatar"}) {
        OpenProfile();
        Tap(control);
        ASSERT_TRUE(WaitForScene("AvatarsScene")) << control;
        auto back = Manager().Back();
        ASSERT_TRUE(WaitForScene("ProfileScene")) << control << ": the catalogue went with history";
    }
}

}  // namespace

namespace {

// OK takes the typed name as Return does, Cancel keeps the old one as Escape does; both close the entry.
TEST_F(Profile, TheNameEntryHasOkAndCancel) {
    OpenProfile();
    StartEditing();
    EXPECT_EQ(TextOf("Text - NameOk"), "OK");
    EXPECT_EQ(TextOf("Text - NameCancel"), "Cancel");
    EXPECT_TRUE(driver.IsActive("@OnNameOkClick"));
    EXPECT_TRUE(driver.IsActive("@OnNameCancelClick"));
    struct Case {
        const char* button;
        const char* typed;
        const char* name;     // the name afterwards
        const char* banner;   // the banner shown, or "" for none
    };
    // The order matters, since the name carries over: Cancel leaves Ayla_7, OK then saves Nova_2,
    // and the refused third entry must leave Nova_2 in place. "no spaces!" has ten characters, so
    // it is refused for its space and exclamation mark and not shortened first.
    for (const Case& c : {Case{"@OnNameCancelClick", "Other_1", "Ayla_7", ""},
                          Case{"@OnNameOkClick", "Nova_2", "Nova_2", "NAME CHANGED"},
                          Case{"@OnNameOkClick", "no spaces!", "Nova_2", "INVALID NAME"}}) {
        // Failures inside the loop, including those in the helpers it calls, are reported with the
        // button and the typed text.
        SCOPED_TRACE(std::string(c.button) + " " + c.typed);
        // The first round uses the entry opened above for the label checks; later rounds open it
        // again, because each button closes it.
        if (!Screen().Keyboard()) StartEditing();
        driver.Type(c.typed);
        Tap(c.button);
        RunSeconds(0.1);
        EXPECT_EQ(Service().UserDisplayName(), c.name);
        EXPECT_EQ(Name(), c.name);
        EXPECT_FALSE(EntryShown());
        EXPECT_FALSE(Screen().Keyboard());
        // An empty expected text means the banner must stay hidden, so its first character decides
        // which state is expected.
        EXPECT_EQ(Banner("ActionButtons").ActiveSelf(), *c.banner != '\0');
        if (*c.banner) {
            EXPECT_EQ(BannerText("ActionButtons"), c.banner);
        }
        RunSeconds(2);  // the banner fades
    }
    EXPECT_TRUE(application->unhandled.empty());
}

}  // namespace
