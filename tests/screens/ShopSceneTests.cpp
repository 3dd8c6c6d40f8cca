// The shop headless: a life bought for gold or refused (the confirmation panel, the banner and the
// back button), the gold shown, the invitation caption and its count-down against a fixed clock,
// and the Facebook invitation against a scripted SDK, one that never answers, and none at all.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Scheduler.h"
#include "services/scripted/ScriptedFacebookSdk.h"
#include "engine/Image.h"
#include "engine/Text.h"
#include "game/GameConsts.h"
#include "screens/ActionButtons.h"
#include "screens/ShopScene.h"
#include "support/ScreenFixture.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::days;
using SystemTime = std::chrono::system_clock::time_point;
using Json = nlohmann::ordered_json;

// 14-03-2026 10:05:09 UTC.
const SystemTime Now = std::chrono::sys_days(std::chrono::year(2026) / 3 / 14) + 10h + 5min + 9s;

// Copies all four channels, alpha included, so a game colour can be compared with a banner's
// colour in ExpectColor.
engine::Color ToColor(GameColor c) { return {c.R, c.G, c.B, c.A}; }

// The profile's date form of `time`, to the second.
std::string DateText(SystemTime time) {
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps the rest of the day between 0 and 24 hours even for a
    // time before 1970, so the clock fields can't turn negative.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    // Fractions of a second are dropped because the text has no place for them. A time survives
    // the trip through the profile unchanged if it falls on a whole second, as Now does: it
    // becomes 2026-03-14T10:05:09Z.
    const hh_mm_ss clock{floor<seconds>(time - day)};
    // The text takes 20 characters and a terminating zero for a four-digit year, so 32 bytes leave
    // room to spare.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

// An SDK whose dialog never answers (it is let go when the scheduler shuts down).
class SilentFacebookSdk final : public engine::FacebookSdk {
public:
    // Ready from the beginning, so a test with this SDK gets as far as the dialog without
    // depending on Initialize, which does nothing here.
    bool IsInitialized() const override { return true; }
    base::Task<void> Initialize() override { co_return; }
    base::Task<engine::FacebookLoginResult> LogInWithReadPermissions(std::vector<std::string>) override {
        co_return engine::FacebookLoginResult{};
    }
    base::Task<Json> AppRequest(engine::FacebookAppRequest) override {
        // Counted before the wait below, so a test can see that the dialog was opened although its
        // task never finishes.
        ++opened;
        // The condition is false on each check, which leaves the caller suspended here; the result
        // below exists because a coroutine with a value must not run off its end.
        co_await base::Until([] { return false; });
        co_return Json::object();
    }
    int opened = 0;
};

class ShopScreen : public ScreenFixture {
protected:
    // The lambda reads the member `now` at each call instead of copying it, so a test that assigns
    // `now` moves the shop's clock at once.
    ShopScreen() { ShopScene::SetClock([this] { return now; }); }
    // The clock is set on the class and not on one scene, so it outlives this fixture. Without the
    // reset, the stored lambda would keep a pointer to a destroyed object and the next test to
    // open a shop could call it.
    ~ShopScreen() override { ShopScene::SetClock({}); }

    // Starts on the menu with `sdk` as the Facebook SDK, lets `setUp` change the profile, then goes
    // to the shop (so its start steps see the changes).
    void OpenShop(const std::function<void()>& setUp = {}, engine::FacebookSdk* sdk = nullptr, bool withSdk = true) {
        // Folder and platform are handed over while the application is being opened. A test that
        // wants its profile on disk therefore has to set `profileFolder` before it calls OpenShop;
        // later changes to it have no effect.
        Open("", {}, [this, sdk, withSdk](OfflineApplication& app) {
            app.ProfileFolder = profileFolder;
            LettrixPlatform platform;
            // Three set-ups come out of two parameters: the given `sdk`, the fixture's scripted
            // one when `sdk` is null, or none when `withSdk` is false. In the last case `sdk` is
            // ignored. The platform gets a plain pointer, so the caller keeps ownership.
            if (withSdk) platform.Facebook = sdk ? sdk : &facebook;
            app.SetPlatform(std::move(platform));
        });
        // The service runs on the same `now` as the shop. A reward's date is written by the
        // service's side and judged against the shop's clock, so two different clocks would make
        // the count-down and the recorded date disagree.
        Service().SetClock([this] { return now; });
        if (setUp) setUp();
        auto go = Manager().Go("ShopScene", {}, true);
        // Being the active scene isn't enough: the tests tap right away, so the start steps must
        // be over and input enabled again. A failed ASSERT here leaves this helper alone and not
        // the calling test, which goes on and fails at its next steps.
        ASSERT_TRUE(RunUntil([&] { return go.IsCompleted() && Manager().ActiveSceneName() == "ShopScene" &&
                                          Shop().IsStarted() && Manager().IsInputEnabled(); }));
        Frame();
    }
    void SetProfile(const std::string& path, Json value) { ASSERT_NO_THROW(Service().UpdateProfile(path, std::move(value))); }

    ShopScene& Shop() { return Scene<ShopScene>(); }
    // The live screen's object `path` (the loaded scene templates hold objects of the same names).
    engine::DisplayObject& Part(const std::string& path) {
        // Walks the path one segment at a time, each looked up below the object found before it.
        // For "AddLives/Image - FeedBack" the first round takes characters 0 to 7 and moves on to
        // 9, the second takes the rest.
        engine::DisplayObject* object = &Shop().Owner();
        std::size_t start = 0;
        while (object && start <= path.size()) {
            // With no further slash, find gives the largest size_t, and the minimum turns that
            // into the end of the path. `start` then becomes one past the length, which ends the
            // loop.
            const std::size_t end = std::min(path.find('/', start), path.size());
            // Hidden objects must be found as well, since the tests ask for banners and buttons
            // that are expected to be inactive.
            object = object->FindInChildren(path.substr(start, end - start), true);
            start = end + 1;
        }
        // Throwing names the missing path in the test's failure; the callers dereference the
        // result without a check.
        if (!object) throw std::runtime_error("no object " + path);
        return *object;
    }
    std::string Message() { return Part("Text - AddLives").GetComponent<engine::Text>()->String; }
    std::string Caption() { return TextOf("ShopScene.FacebookInviteText"); }
    // The right edge of the message relative to its anchor: 0 while it has the whole row, negative
    // once it makes room for the panel.
    float MessageRight() { return Part("Text - AddLives").Rect().OffsetMax().x; }
    bool BackShown() { return Part("Back").ActiveSelf(); }
    ActionItem& Panel() { return *Part("AddLives/ActionButtons").GetComponent<ActionItem>(); }
    float PanelX() { return Panel().ActionRect->LocalPosition().x; }
    float RowWidth() { return Part("AddLives").Rect().Size().x; }
    // A banner: the row's or the invitation button's.
    engine::DisplayObject& RowBanner() { return Part("AddLives/Image - FeedBack"); }
    engine::DisplayObject& InviteBanner() { return Part("FacebookInvite/ActionButtons/Image - FeedBack"); }
    static std::string BannerText(engine::DisplayObject& banner) {
        return banner.GetComponentInChildren<engine::Text>("Text - FeedBack", true)->String;
    }
    static engine::Color BannerColor(engine::DisplayObject& banner) { return banner.GetComponent<engine::Image>()->GetColor(); }
    // Compares channel by channel with gtest's float tolerance, and `what` tells which table row
    // failed, since the failing line is the same for all of them.
    static void ExpectColor(engine::Color actual, engine::Color expected, const std::string& what) {
        EXPECT_FLOAT_EQ(actual.R, expected.R) << what;
        EXPECT_FLOAT_EQ(actual.G, expected.G) << what;
        EXPECT_FLOAT_EQ(actual.B, expected.B) << what;
        EXPECT_FLOAT_EQ(actual.A, expected.A) << what;
    }
    // Taps the invitation button and runs until its banner shows; false when it never did.
    bool Invite(double seconds = 2) {
        // Returns at the first frame that shows the banner, so the caller can read its text and
        // colour before it is hidden again. An attempt that needs longer than `seconds` counts as
        // not shown.
        Tap("FacebookInvite");
        return RunUntil([&] { return InviteBanner().ActiveSelf(); }, seconds);
    }

    // Stands still while frames run and moves when a test assigns it, which keeps captions and
    // dates exact however long a test takes.
    SystemTime now = Now;
    engine::ScriptedFacebookSdk facebook;
    // Where the profile is kept; none keeps it in memory.
    std::optional<std::filesystem::path> profileFolder;
};

// --- gold for a life ---

TEST_F(ShopScreen, TheRowOpensAndClosesItsConfirmation) {
    // Gold is set before the shop starts, so the first message already has to contain it.
    OpenShop([this] { SetProfile("$.user.gold", 420); });
    EXPECT_EQ(Message(), "Add Lives:\n1 Life = 300 Golds\nYou Have 420 Golds");
    EXPECT_EQ(Part("Text - Title").GetComponent<engine::Text>()->String, "SHOP");
    EXPECT_FALSE(Shop().PurchaseButtonsOpen());
    EXPECT_FLOAT_EQ(PanelX(), Panel().ClosedX(RowWidth())) << "the panel starts out of the row";
    EXPECT_FLOAT_EQ(MessageRight(), 0);
    EXPECT_TRUE(BackShown());

    Tap("AddLives");
    // Long enough for the panel's slide to end; the position is compared with the final value,
    // which a shorter wait would miss.
    RunSeconds(0.7);
    EXPECT_TRUE(Shop().PurchaseButtonsOpen());
    EXPECT_EQ(Message(), "Are You Sure?");
    EXPECT_FLOAT_EQ(PanelX(), Panel().OpenX(RowWidth()));
    // The offset is negative because the right edge moves left: a panel 200 wide would give -100.
    EXPECT_FLOAT_EQ(MessageRight(), -Panel().ActionRect->Size().x / 2) << "the message gives up half the panel";
    EXPECT_FALSE(BackShown()) << "no way back while the confirmation is open";

    // The panel's cancel button closes it as the row does.
    Tap("AddLives/ActionButtons/Button - Cancel");
    RunSeconds(0.7);
    EXPECT_FALSE(Shop().PurchaseButtonsOpen());
    EXPECT_EQ(Message(), "Add Lives:\n1 Life = 300 Golds\nYou Have 420 Golds");
    EXPECT_FLOAT_EQ(PanelX(), Panel().ClosedX(RowWidth()));
    EXPECT_FLOAT_EQ(MessageRight(), 0);
    EXPECT_TRUE(BackShown());
    EXPECT_EQ(Service().UserGold(), 420) << "cancelling spends nothing";

    // Two taps without a wait between them: the open state has to flip with the tap itself and not
    // when the slide ends.
    Tap("AddLives");
    Tap("AddLives");
    EXPECT_FALSE(Shop().PurchaseButtonsOpen()) << "a second tap on the row closes it";
    EXPECT_TRUE(BackShown());

    // Switching the language with the shop open must rewrite the texts already on screen, with the
    // gold amount put into the translated sentence.
    application->SetUserOptionValue<std::string>("Language", "tr");
    RunSeconds(0.1);
    EXPECT_EQ(Message(), "Can Ekle:\n1 Can = 300 Altın\n420 Altının Var");
    EXPECT_EQ(Part("Text - Title").GetComponent<engine::Text>()->String, "MAĞAZA");
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(ShopScreen, ALifeIsBoughtWithEnoughGoldAndRefusedWithout) {
    // The price is 300, so the rows test the boundary and both sides of it: 300 - 300 leaves 0,
    // 250 is refused and stays 250, 1000 - 300 leaves 700.
    struct Case {
        int gold;
        const char* banner;
        engine::Color color;
        int goldAfter;
        int livesEarned;
        const char* messageAfter;
    };
    const std::vector<Case> cases = {
        {300, "PURCHASED", ShopScene::PurchasedColor, 0, 1, "Add Lives:\n1 Life = 300 Golds\nYou Have 0 Golds"},
        {250, "NOT ENOUGH GOLD", {1, 0, 0, 1}, 250, 0, "Add Lives:\n1 Life = 300 Golds\nYou Have 250 Golds"},
        {1000, "PURCHASED", ShopScene::PurchasedColor, 700, 1, "Add Lives:\n1 Life = 300 Golds\nYou Have 700 Golds"},
    };
    // One shop visit serves all the rows. This works because each row ends by checking that the
    // panel is closed and the banner gone, which is the state the next row starts from.
    OpenShop();
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.gold) + " gold";
        SetProfile("$.user.gold", c.gold);
        // Read afresh for each row, because lives bought in earlier rows stay in the profile.
        const int lives = Service().UserLife();
        Tap("AddLives");
        RunSeconds(0.7);
        ASSERT_TRUE(Shop().PurchaseButtonsOpen()) << what;
        // No frames are run before the checks below: with the profile in memory and no delay set,
        // the purchase and its banner are done within the tap.
        Tap("AddLives/ActionButtons/Button - Confirm");
        EXPECT_TRUE(RowBanner().ActiveSelf()) << what;
        EXPECT_EQ(BannerText(RowBanner()), c.banner) << what;
        ExpectColor(BannerColor(RowBanner()), c.color, what);
        EXPECT_EQ(Service().UserGold(), c.goldAfter) << what;
        EXPECT_EQ(Service().UserLife(), lives + c.livesEarned) << what;
        EXPECT_FALSE(Shop().PurchaseButtonsOpen()) << what << ": every confirmation closes the panel";
        // While the banner is up the message leaves out the gold line; the new amount appears once
        // the banner has gone, as the last check of the row shows.
        EXPECT_EQ(Message(), "Add Lives:\n1 Life = 300 Golds") << what;
        EXPECT_FLOAT_EQ(MessageRight(), 0) << what;
        // The two waits bracket the banner's time: after 0.7 seconds the panel has slid away but
        // the back button is still held back, after 1.2 seconds in all the banner is gone and the
        // button is there.
        RunSeconds(0.7);
        EXPECT_FLOAT_EQ(PanelX(), Panel().ClosedX(RowWidth())) << what;
        EXPECT_FALSE(BackShown()) << what << ": the back button waits for the banner";
        RunSeconds(0.5);
        EXPECT_FALSE(RowBanner().ActiveSelf()) << what;
        EXPECT_TRUE(BackShown()) << what;
        EXPECT_EQ(Message(), c.messageAfter) << what;
    }
    EXPECT_TRUE(application->unhandled.empty());

    Tap("Back");
    EXPECT_TRUE(WaitForScene("MainScene")) << "the back button returns to the menu";
}

// A purchase whose save fails takes no gold and gives no life: the popup says why and the shop
// shows the gold kept; once saves work again the same purchase goes through.
TEST_F(ShopScreen, APurchaseWhoseSaveFailsTakesNothingAndSaysWhy) {
    // Has to come before OpenShop, which passes the folder on while opening the application.
    profileFolder = folder / "data";
    OpenShop([this] { SetProfile("$.user.gold", 1000); });
    // The whole profile is kept for comparison, so a failed purchase that changed any other field
    // would be noticed too.
    const Json before = Service().Profile();
    const int lives = Service().UserLife();
    // The profile file's place is taken by a folder: no save can replace it.
    std::filesystem::remove(*profileFolder / "Profile.json");
    // The inner folder keeps "Profile.json" from being empty, so a plain remove can't clear it out
    // of the way either.
    std::filesystem::create_directories(*profileFolder / "Profile.json" / "blocked");

    Tap("AddLives");
    RunSeconds(0.7);
    Tap("AddLives/ActionButtons/Button - Confirm");
    // The popup pointer is tested first because there is none until the failed save has been
    // reported.
    ASSERT_TRUE(RunUntil([&] { return Manager().ActivePopup() && Manager().ActivePopup()->SceneName() == "InfoPopupScene"; }));
    EXPECT_EQ(Manager().ActivePopup()->Arguments().GetValue<std::string>("Message"),
              "Your progress could not be saved,\nso nothing was changed.");
    EXPECT_EQ(Service().Profile(), before);
    EXPECT_EQ(Service().UserGold(), 1000);
    EXPECT_EQ(Service().UserLife(), lives);
    EXPECT_FALSE(RowBanner().ActiveSelf()) << "no purchase banner for a purchase not made";
    // The message after << is evaluated when the check fails, so front() isn't called on an empty
    // list.
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();

    Manager().ClosePopup(0);
    Frame();
    // Removing the folder with its content frees the name, and the next save can create the file
    // again.
    std::filesystem::remove_all(*profileFolder / "Profile.json");
    ASSERT_TRUE(Shop().PurchaseButtonsOpen()) << "the confirmation waits for another try";
    Tap("AddLives/ActionButtons/Button - Confirm");
    EXPECT_EQ(BannerText(RowBanner()), "PURCHASED");
    EXPECT_EQ(Service().UserGold(), 700);
    EXPECT_EQ(Service().UserLife(), lives + 1);
    EXPECT_EQ(Service().LocalProfile().Transactions().Size(), 2u);
    EXPECT_TRUE(application->unhandled.empty());
}

// The purchase waits on the service (a round trip) while the player leaves the shop: the purchase is
// still made whole, and nothing of the gone screen is touched (ASan would report it).
TEST_F(ShopScreen, APurchaseUnderWayWhenTheShopIsLeftStillCompletes) {
    OpenShop();
    // DelayFrames belongs to the offline service and not to the type Service() returns. The cast
    // is valid as long as the fixture's application runs on an OfflineService.
    auto& service = static_cast<OfflineService&>(Service());
    // Set after the shop has opened, so that the delay affects the purchase and not the way into
    // the shop.
    service.DelayFrames = 30;
    SetProfile("$.user.gold", 1000);
    const int lives = Service().UserLife();
    Tap("AddLives");
    RunSeconds(0.7);
    ASSERT_TRUE(Shop().PurchaseButtonsOpen());
    Tap("AddLives/ActionButtons/Button - Confirm");
    // One frame of the 30 has passed, so the unchanged gold below proves that the shop is left in
    // the middle of the purchase.
    Frame();
    EXPECT_EQ(Service().UserGold(), 1000) << "the purchase is still on its way";

    auto back = Manager().Go("MainScene", {}, true);
    EXPECT_TRUE(WaitForScene("MainScene"));
    // Gives the delayed purchase ample time to finish after its screen has gone.
    RunSeconds(2);
    EXPECT_EQ(Service().UserGold(), 700);
    EXPECT_EQ(Service().UserLife(), lives + 1);
    // A purchase that outlives its screen must not leave input switched off for the menu.
    EXPECT_TRUE(Manager().IsInputEnabled());
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(ShopScreen, NegativeGoldIsShownAsNone) {
    // The message clamps to 0 for display, while the stored -40 is left as it is and is what the
    // purchase is judged by.
    OpenShop([this] { SetProfile("$.user.gold", -40); });
    EXPECT_EQ(Message(), "Add Lives:\n1 Life = 300 Golds\nYou Have 0 Golds");
    Tap("AddLives");
    RunSeconds(0.7);
    Tap("AddLives/ActionButtons/Button - Confirm");
    EXPECT_EQ(BannerText(RowBanner()), "NOT ENOUGH GOLD");
    EXPECT_EQ(Service().UserGold(), -40);
}

// --- the invitation caption ---

TEST_F(ShopScreen, TheCaptionCountsDownUntilTheNextInvitation) {
    // The date is read once, at start; the caption follows the clock from frame to frame.
    OpenShop([this] { SetProfile("$.user.lastFacebookInvitationDate", DateText(Now)); });
    // The exact comparison holds because Now has no fraction of a second for DateText to drop.
    EXPECT_EQ(Shop().LastFacebookInvitationDate(), Now);
    struct Case {
        // Time from the last invitation to the clock; a negative value puts the invitation in the
        // future.
        std::chrono::system_clock::duration since;
        const char* caption;
    };
    // What is left of 30 days, cut down to whole hours. After 10 days 12 hours that is 19 days 12
    // hours; 59 minutes later 19 days 11 hours 1 minute, shown as 11 hours. One minute before the
    // end still counts down, at 0 and 0, and exactly 30 days makes the offer. An invitation 3 days
    // ahead would leave 33 days but is capped at 30.
    const std::vector<Case> cases = {
        {days(10) + 12h, "19 Days 12 Hours\nLeft for the Next\nFacebook Invitation"},
        {days(10) + 12h + 59min, "19 Days 11 Hours\nLeft for the Next\nFacebook Invitation"},
        {5s, "29 Days 23 Hours\nLeft for the Next\nFacebook Invitation"},
        {days(29) + 23h + 59min, "0 Days 0 Hours\nLeft for the Next\nFacebook Invitation"},
        {days(30), "Invite Facebook\nFriends to Earn\n10 Lives"},
        {days(45), "Invite Facebook\nFriends to Earn\n10 Lives"},
        {-days(3), "30 Days 0 Hours\nLeft for the Next\nFacebook Invitation"},
        {days(31), "Invite Facebook\nFriends to Earn\n10 Lives"},
    };
    for (const Case& c : cases) {
        now = Now + c.since;
        Frame();
        EXPECT_EQ(Caption(), c.caption) << std::chrono::duration_cast<std::chrono::minutes>(c.since).count() << " min";
    }
    // The clock goes back to the first row's moment, so the Turkish text must carry the same 19
    // and 12, in its own word order.
    now = Now + days(10) + 12h;
    application->SetUserOptionValue<std::string>("Language", "tr");
    RunSeconds(0.1);
    EXPECT_EQ(Caption(), "Sonraki Facebook\nDavetine\n19 Gün 12 Saat Kaldı");
}

// --- the Facebook invitation ---

TEST_F(ShopScreen, TheSdkIsInitialisedWhenTheShopStarts) {
    // Checked beforehand, so that the initialised state seen after OpenShop can be put down to the
    // shop.
    ASSERT_FALSE(facebook.IsInitialized());
    OpenShop();
    EXPECT_TRUE(facebook.IsInitialized());
    EXPECT_EQ(facebook.InitializeCount(), 1);
    // Without a linked id the invitation would stop at the "not linked" banner and open no dialog.
    SetProfile("$.user.facebookUserId", "10203040");
    facebook.ScriptAppRequest(Json{{"request", "1"}, {"to", ""}});
    ASSERT_TRUE(Invite());
    EXPECT_EQ(facebook.InitializeCount(), 1) << "an initialised SDK is not initialised again";
    // The other fields keep their defaults, so comparing the whole request also catches a field
    // set by mistake.
    engine::FacebookAppRequest expected;
    expected.Message = "Come play Lettrix with me!";
    ASSERT_EQ(facebook.AppRequests().size(), 1u);
    EXPECT_EQ(facebook.AppRequests()[0], expected) << "only the message is set";
}

TEST_F(ShopScreen, TheInvitationTellsHowItWent) {
    struct Case {
        const char* what;
        const char* facebookUserId;
        std::optional<Json> answer;  // none: the SDK has no answer scripted (it reports an error)
        std::chrono::system_clock::duration sinceLastReward;
        const char* banner;
        engine::Color color;
        int livesEarned;
        // How many dialogs the attempt opens: none for an unlinked player, one in the other rows,
        // even when the reward isn't due yet.
        std::size_t dialogs;
    };
    const auto green = ToColor(GameConsts::LettrixGreen), blue = ToColor(GameConsts::LettrixBlue);
    const engine::Color red{1, 0, 0, 1};
    // With a period of 30 days, 400 days is well past it and 30 is just enough. After 10 days 12
    // hours, 19 days 12 hours are left and shown as 19 days; after 29 days, 1 is left. The wait is
    // told after friends were chosen, since the dialog comes first.
    const std::vector<Case> cases = {
        {"not linked", "", std::nullopt, days(400), "FACEBOOK\nNOT LINKED", red, 0, 0},
        {"cancelled", "1020", Json{{"cancelled", "true"}}, days(400), "Something went wrong", red, 0, 1},
        {"an error", "1020", std::nullopt, days(400), "Something went wrong", red, 0, 1},
        {"nobody chosen", "1020", Json{{"request", "1"}, {"to", ""}}, days(400), "NO INVITATION", red, 0, 1},
        {"nobody in a list", "1020", Json{{"request", "1"}, {"to", Json::array()}}, days(400), "NO INVITATION", red, 0, 1},
        {"friends invited", "1020", Json{{"request", "1"}, {"to", "101,102"}}, days(400), "CONGRATS\nEARNED 10 LIVES",
         green, 10, 1},
        {"exactly the period", "1020", Json{{"request", "1"}, {"to", "101"}}, days(30), "CONGRATS\nEARNED 10 LIVES",
         green, 10, 1},
        {"within the period", "1020", Json{{"request", "1"}, {"to", "101,102"}}, days(10) + 12h,
         "Next invite in\n19 Days", blue, 0, 1},
        {"a day early", "1020", Json{{"request", "2"}, {"to", "103"}}, days(29), "Next invite in\n1 Days", blue, 0, 1},
    };
    OpenShop();
    const std::string offer = Caption();
    for (const Case& c : cases) {
        SetProfile("$.user.facebookUserId", c.facebookUserId);
        const std::string last = DateText(Now - c.sinceLastReward);
        SetProfile("$.user.lastFacebookInvitationDate", last);
        if (c.answer) facebook.ScriptAppRequest(*c.answer);
        const int lives = Service().UserLife();
        // The SDK's list grows over the whole test, so the row's own dialogs are the difference
        // from this count.
        const std::size_t dialogs = facebook.AppRequests().size();
        ASSERT_TRUE(Invite()) << c.what;
        EXPECT_EQ(BannerText(InviteBanner()), c.banner) << c.what;
        ExpectColor(BannerColor(InviteBanner()), c.color, c.what);
        EXPECT_EQ(Service().UserLife(), lives + c.livesEarned) << c.what;
        EXPECT_EQ(facebook.AppRequests().size() - dialogs, c.dialogs) << c.what;
        // A reward stamps the service's clock, which is Now; in the other rows the date written
        // above must still be there.
        EXPECT_EQ(Service().Profile()["user"]["lastFacebookInvitationDate"], c.livesEarned ? DateText(Now) : last)
            << c.what << ": only a reward moves the date";
        RunSeconds(1.1);
        EXPECT_FALSE(InviteBanner().ActiveSelf()) << c.what << ": the banner goes after its time";
    }
    EXPECT_EQ(Caption(), offer) << "the date read at start stands until the next visit";
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(ShopScreen, ADialogThatNeverAnswersFailsAfterAMinute) {
    SilentFacebookSdk silent;
    OpenShop([this] { SetProfile("$.user.facebookUserId", "1020"); }, &silent);
    Tap("FacebookInvite");
    // Makes sure the attempt really hangs in the dialog and didn't end earlier for another reason.
    EXPECT_EQ(silent.opened, 1);
    // Stops half a second short of the limit. The next wait lasts at most one second, so the
    // failure has to show up within about half a second after the limit.
    RunSeconds(ShopScene::InvitationAnswerSeconds - 0.5);
    EXPECT_FALSE(InviteBanner().ActiveSelf()) << "the dialog still has time";
    ASSERT_TRUE(RunUntil([&] { return InviteBanner().ActiveSelf(); }, 1));
    EXPECT_EQ(BannerText(InviteBanner()), "Something went wrong");
    ExpectColor(BannerColor(InviteBanner()), {1, 0, 0, 1}, "unanswered");
    EXPECT_EQ(Service().UserLife(), 5);
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(ShopScreen, AnSdkThatCannotStartOpensNoDialog) {
    // Must precede OpenShop, because the shop makes its first attempt to initialise the SDK as it
    // starts.
    facebook.SetInitializeSucceeds(false);
    OpenShop([this] { SetProfile("$.user.facebookUserId", "1020"); });
    EXPECT_EQ(facebook.InitializeCount(), 1);
    EXPECT_FALSE(facebook.IsInitialized());
    ASSERT_TRUE(Invite());
    EXPECT_EQ(BannerText(InviteBanner()), "Something went wrong");
    EXPECT_EQ(facebook.InitializeCount(), 2) << "the invitation tries to initialise it again";
    EXPECT_TRUE(facebook.AppRequests().empty()) << "no dialog without an initialised SDK";
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(ShopScreen, WithoutAnSdkTheInvitationGoesWrong) {
    // The player is linked, so the missing SDK is what makes the invitation fail and not the
    // missing account.
    OpenShop([this] { SetProfile("$.user.facebookUserId", "1020"); }, nullptr, false);
    ASSERT_TRUE(Invite());
    EXPECT_EQ(BannerText(InviteBanner()), "Something went wrong");
    ExpectColor(BannerColor(InviteBanner()), {1, 0, 0, 1}, "no SDK");
    EXPECT_EQ(Service().UserLife(), 5);
    EXPECT_TRUE(application->unhandled.empty());
}

}  // namespace
