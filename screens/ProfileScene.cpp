/*
 * Runs the profile screen: shows the player's name, id and avatar, edits the name through the
 * on-screen keyboard, and links a Facebook account or switches to the account that identity
 * already has. The click handlers start EditName and LinkFacebook as tasks, and both write the
 * labels again through WriteTexts when they are done. The name buttons and OnUpdate only record an
 * answer in _nameAnswer or close _keyboard; EditName waits for the keyboard's end and decides what
 * the answer means. _facebookLinked holds the link state that WriteTexts shows, so it has to be
 * refreshed before the texts are written.
 */
#include "screens/ProfileScene.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "base/Scheduler.h"
#include "base/TextFormat.h"
#include "chat/TavrinChatManager.h"
#include "engine/Stage.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinSceneManager.h"
#include "game/GameConsts.h"
#include "game/ProfileService.h"
#include "net/TavrinAccessTokenLoginProvider.h"
#include "net/TavrinLoginManager.h"
#include "screens/ActionButtons.h"
#include "screens/Refusals.h"
#include "services/ServicesErrors.h"

namespace {

engine::Color ToColor(GameColor c) { return {c.R, c.G, c.B, c.A}; }

// Waits, a frame at a time, until `keyboard` has ended; a keyboard outliving its scene is closed.
base::Task<> WaitForKeyboardEnd(std::shared_ptr<engine::ScreenKeyboard> keyboard, std::weak_ptr<char> life,
                                base::CancellationToken token) {
    while (keyboard->IsVisible()) {
        // The shared pointer keeps the keyboard valid after the scene is gone, and the weak token
        // tells of that without touching the scene.
        if (life.expired()) {
            keyboard->Close();
            co_return;
        }
        co_await base::NextFrame(token);
    }
}

// Waits until no pointer or touch is down, then a frame more: the click of the tap that ended a
// keyboard arrives with its release.
base::Task<> WaitForRelease(engine::Stage* stage, std::weak_ptr<char> life, base::CancellationToken token) {
    // The life check stands first, so the stage is not asked for input once the scene is gone.
    while (!life.expired() && (stage->Input().TouchCount() > 0 || stage->Input().IsPointerDown(0)))
        co_await base::NextFrame(token);
    co_await base::NextFrame(token);
}

}  // namespace

std::string ProfileScene::ShortFacebookIdText(const std::string& facebookUserId) {
    const std::string first = facebookUserId.substr(0, 3);
    // An id of up to three characters appears whole on both sides: "1234567" gives 123 and 567,
    // while "12" gives 12 twice.
    const std::string last = facebookUserId.size() > 3 ? facebookUserId.substr(facebookUserId.size() - 3) : facebookUserId;
    return base::Format(TavrinLocalizer::Localize("Facebook ID: {0}...{1}"), first, last);
}

void ProfileScene::OnStart() {
    _facebookLinked = Service().FacebookAccountLinkStatus();
    ShowNameEntry(false);
}

void ProfileScene::OnLocalize() { WriteTexts(); }

void ProfileScene::WriteTexts() {
    const std::pair<const char*, const char*> labels[] = {
        {"Text - Title", "PROFILE"},
        {"Text - EntryTitle", "Enter your new name"},
        {"Text - Hint", "Letters, digits and _ (up to 12)"},
        {"Text - NameOk", "OK"},
        {"Text - NameCancel", "Cancel"},
    };
    // The search includes inactive objects, so the labels of the hidden name entry are translated
    // as well.
    for (const auto& [name, key] : labels)
        if (auto* text = GetComponentInChildren<engine::Text>(name, true)) text->SetText(TavrinLocalizer::Localize(key));
    LettrixService& service = Service();
    if (IdentityText) IdentityText->SetText(service.UserDisplayName());
    if (IdText) IdText->SetText(base::Format(TavrinLocalizer::Localize("TAVRIN ID:\n{0}"),
                                             std::to_string(service.UserTavrinId())));
    // When no sprite is found for the avatar, the picture shown so far stays.
    if (Avatar)
        if (auto sprite = GameConsts::GetAvatarSprite(service.UserAvatar())) Avatar->Sprite = *sprite;
    if (auto* facebook = GetComponentInChildren<engine::Text>("Text - Facebook", true))
        facebook->SetText(_facebookLinked ? ShortFacebookIdText(service.FacebookUserId())
                                          : TavrinLocalizer::Localize("Link Facebook Account"));
}

void ProfileScene::ShowFeedback(const std::string& holder, std::string text, engine::Color color) {
    auto* feedback = GetComponentInChildren<ActionButtons>(holder, true);
    // A screen without this holder merely goes without the banner; the action being reported is
    // not affected.
    if (!feedback) return;
    // The banner fades on its own; the screen goes on meanwhile.
    TavrinAsync::Run(*feedback, [feedback, text = std::move(text), color]() { return feedback->ShowFeedBack(text, color); });
}

void ProfileScene::ShowNameEntry(bool shown) {
    if (!NameInput) return;
    // The field sits in an entry group (with its veil and hint) when the screen has one.
    engine::DisplayObject* entry = &NameInput->Owner();
    // Climbs from the field to just below the scene's own object. The outermost "NameEntry" wins;
    // without one the field alone is shown and hidden.
    for (engine::DisplayObject* o = entry; o && o != &Owner(); o = o->Parent())
        if (o->Name() == "NameEntry") entry = o;
    entry->SetActive(shown);
    // The field may be inactive inside its group, so showing the group alone might not show it.
    // Hiding needs no such step.
    if (shown) NameInput->Owner().SetActive(true);
}

void ProfileScene::OnUpdate() {
    if (!_keyboard || !_keyboard->IsVisible()) return;
    engine::Stage* stage = Owner().GetStage();
    // A touch or press anywhere ends the typing, even one on OK or Cancel, so the keyboard can be
    // closed before the button's click is handled. EditName allows for this.
    if (stage && (stage->Input().TouchCount() > 0 || stage->Input().IsPointerDown(0))) _keyboard->Close();
}

void ProfileScene::OnAvatarClicked() {
    TavrinSceneManager& manager = Application().SceneManager();
    // Captures the manager and not the scene, since the navigation leaves this scene and must not
    // depend on it.
    TavrinAsync::Run([&manager]() { return manager.Go("AvatarsScene", {}, true); });
}

void ProfileScene::OnNameOkClick() {
    // Recorded before the keyboard is closed, so EditName finds the answer when it wakes.
    _nameAnswer = NameAnswer::Ok;
    if (_keyboard) _keyboard->Close();
}

void ProfileScene::OnNameCancelClick() {
    _nameAnswer = NameAnswer::Cancel;
    if (_keyboard) _keyboard->Close();
}

void ProfileScene::OnNameEditClick() {
    TavrinAsync::Run(*this, [this]() { return EditName(); });
}

base::Task<> ProfileScene::EditName() {
    // A click while the keyboard is still open starts no second edit.
    if (!NameInput || (_keyboard && _keyboard->IsVisible())) co_return;
    engine::Stage* stage = Owner().GetStage();
    if (!stage) co_return;

    ShowNameEntry(true);
    // Cleared before the keyboard opens, so a button pressed for an earlier entry cannot decide
    // this one.
    _nameAnswer = NameAnswer::None;
    engine::ScreenKeyboardOptions options;
    options.Field = NameInput;
    options.CharacterLimit = static_cast<int>(ProfileService::MaximumDisplayNameLength);
    auto keyboard = stage->Keyboard().Open("", options);
    // The member lets the handlers and OnUpdate close the keyboard; the local pointer keeps this
    // edit's keyboard and its text even if the member changes meanwhile.
    _keyboard = keyboard;
    co_await WaitForKeyboardEnd(keyboard, Liveness(), Application().ExitToken());
    // A press ends the keyboard before its button's click: a tap on OK takes the name, any other leaves it.
    if (keyboard->Status() == engine::ScreenKeyboardStatus::LostFocus && _nameAnswer == NameAnswer::None)
        co_await WaitForRelease(stage, Liveness(), Application().ExitToken());
    // Done takes the name whatever _nameAnswer holds, while a lost focus needs OK. Any other
    // status leaves the name as it was.
    const bool taken = keyboard->Status() == engine::ScreenKeyboardStatus::Done ||
                       (keyboard->Status() == engine::ScreenKeyboardStatus::LostFocus && _nameAnswer == NameAnswer::Ok);
    _nameAnswer = NameAnswer::None;

    // A failure (the profile could not be saved) still takes the entry away before it is reported.
    std::exception_ptr failure;
    if (taken) {
        bool changed = false;
        try {
            changed = co_await Service().UpdateDisplayName(keyboard->Text());
        } catch (const base::OwnerGoneException&) {
            // Passed on at once, past the clean-up below, which works on the scene's own members.
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        // After an exception changed is still false, so failure is what tells a save that went
        // wrong from a name that was turned down; only the latter shows INVALID NAME.
        if (changed) {
            if (IdentityText) IdentityText->SetText(Service().UserDisplayName());
            ShowFeedback("ActionButtons", TavrinLocalizer::Localize("NAME CHANGED"), ToColor(GameConsts::LettrixGreen));
        } else if (!failure) {
            ShowFeedback("ActionButtons", TavrinLocalizer::Localize("INVALID NAME"), RefusedColor);
        }
    }
    ShowNameEntry(false);
    // While the save was awaited, another edit may have opened a keyboard of its own, which must
    // stay in the member.
    if (_keyboard == keyboard) _keyboard.reset();
    WriteTexts();
    // A name that could not be saved was not taken: the popup says so and the screen stays.
    if (failure && !ShowRefusal(Application(), failure)) std::rethrow_exception(failure);
}

void ProfileScene::OnFacebookLinkButtonClicked() {
    TavrinAsync::Run(*this, [this]() { return LinkFacebook(); });
}

base::Task<> ProfileScene::LinkFacebook() {
    // Asked again, because the state may have changed since the screen started.
    _facebookLinked = Service().FacebookAccountLinkStatus();
    if (_facebookLinked) {
        ShowFeedback("Facebook", TavrinLocalizer::Localize("Facebook is already linked"), RefusedColor);
    } else if (!Application().LoginManager<TavrinLoginManager>().HasProvider("Facebook")) {
        ShowFeedback("Facebook", TavrinLocalizer::Localize("Something Went Wrong"), RefusedColor);
    } else {
        co_await LinkFacebookAccount();
        // Read back from the service and not assumed from the attempt, which may have failed or
        // switched accounts.
        _facebookLinked = Service().FacebookAccountLinkStatus();
    }
    WriteTexts();
}

base::Task<> ProfileScene::LinkFacebookAccount() {
    auto& application = Application();
    auto& login = application.LoginManager<TavrinLoginManager>();
    const auto exit = [&application] { return application.ExitToken(); };
    bool linked = false;
    std::string failure;
    try {
        // An identity that already has an account of its own opens that account on this device.
        std::optional<std::string> token = co_await login.LinkedAccountAccessToken("Facebook", true, exit());
        // With a token the device moves over to that other account; without one the identity is
        // linked to the account in use.
        if (token)
            linked = co_await SwitchAccount(std::move(*token));
        else
            linked = co_await login.LinkAccount("Facebook", false, exit());
    } catch (const base::OwnerGoneException&) {
        throw;
    } catch (const base::OperationCanceledException&) {
        // Passed on before the general handler, so a cancelled attempt shows no "Login Failed"
        // banner.
        throw;
    } catch (const std::exception& e) {
        failure = e.what();
        spdlog::info("the Facebook account was not linked: {}", failure);
    }
    // When SwitchAccount returns false, failure stays empty and the banner says only "Login
    // Failed".
    std::string message = TavrinLocalizer::Localize(linked ? "Login Successful" : "Login Failed");
    // A platform without the sign-in says so; other reasons are the provider's and are only logged.
    if (failure == engine::NotAvailableOnThisPlatform) message += "\n" + TavrinLocalizer::Localize("not available on this platform");
    ShowFeedback("Facebook", std::move(message), linked ? ToColor(GameConsts::LettrixGreen) : RefusedColor);
    // Runs after success and failure alike, and before LinkFacebook reads the link state and
    // writes the texts.
    co_await Service().UpdateProfileWithin(std::chrono::seconds(1));
}

base::Task<bool> ProfileScene::SwitchAccount(std::string accessToken) {
    auto& application = Application();
    auto& login = application.LoginManager<TavrinLoginManager>();
    auto* tokens = login.GetProvider<TavrinAccessTokenLoginProvider>("AccessToken");
    // Checked before anything is changed, so without the provider the present login stays as it
    // is.
    if (!tokens) co_return false;
    // What this account still owes the server goes first: none of it may reach the other account.
    if (!co_await Service().DeliverPendingTransactions(std::chrono::seconds(5))) {
        // Returning here, before the token is stored and the logout is made, keeps the player in
        // the present account with its changes still pending.
        spdlog::warn("the account switch waits: this account's changes could not be delivered yet");
        co_return false;
    }
    // The order matters: the token has to be in its provider before the "AccessToken" login runs,
    // and the present account is logged out before the other logs in.
    tokens->StoreToken(accessToken);
    login.Logout();
    const bool success = co_await login.Login("AccessToken", false, false, application.ExitToken());
    if (success) {
        // Chat follows only a login that succeeded and has a user id; otherwise it is left on its
        // former user.
        if (auto userId = login.UserId()) co_await application.ChatManager<TavrinChatManager>().SwitchUser(*userId);
    }
    co_return success;
}

void ProfileScene::Register(engine::SceneRegistry& registry) {
    // The quoted names are what the scene's asset refers to, so a member may be renamed freely but
    // its string has to stay in step with the asset.
    TavrinRegisterScene<ProfileScene>(registry, "ProfileScene")
        .Field("IdentityText", &ProfileScene::IdentityText)
        .Field("IdText", &ProfileScene::IdText)
        .Field("Avatar", &ProfileScene::Avatar)
        .Field("NameInput", &ProfileScene::NameInput)
        .Handler("OnAvatarClicked", &ProfileScene::OnAvatarClicked)
        .Handler("OnNameEditClick", &ProfileScene::OnNameEditClick)
        .Handler("OnNameOkClick", &ProfileScene::OnNameOkClick)
        .Handler("OnNameCancelClick", &ProfileScene::OnNameCancelClick)
        .Handler("OnFacebookLinkButtonClicked", &ProfileScene::OnFacebookLinkButtonClicked);
}
