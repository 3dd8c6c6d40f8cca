/*
 * Runs the shop screen, which sells a life for gold and rewards inviting Facebook friends. A tap
 * on the gold row opens a confirmation panel; confirming it runs BuyLife, shows a result banner
 * for a while and then restores the row. The invitation path checks the account link, waits for
 * the Facebook dialog, and asks the service for the reward only when somebody was invited. Between
 * taps, Update turns the invitation label into a countdown while the waiting period lasts. The row
 * state is shared through _purchaseButtonsIsOpen and _purchasesShowing, which together decide
 * whether the Back button shows.
 */
#include "screens/ShopScene.h"

#include <exception>
#include <limits>
#include <utility>

#include <spdlog/spdlog.h>

#include "base/Scheduler.h"
#include "base/TextFormat.h"
#include "services/FacebookSdk.h"
#include "engine/Image.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinUtils.h"
#include "game/GameConsts.h"
#include "screens/ActionButtons.h"
#include "screens/Refusals.h"

namespace {

using Json = nlohmann::ordered_json;
using SystemTime = std::chrono::system_clock::time_point;

engine::Color ToColor(GameColor c) { return {c.R, c.G, c.B, c.A}; }

// The whole days a JSON value holds (a number or a numeric text); 0 otherwise.
long long WholeDays(const Json* value) {
    if (!value) return 0;
    if (value->is_number()) return value->get<long long>();
    if (value->is_string()) {
        try {
            return std::stoll(value->get<std::string>());
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

// Gives null for a non-object or a missing key, so callers can chain it without checks. The
// pointer leads into `object` and is valid only while that value lives unchanged.
const Json* Member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found != object.end() ? &*found : nullptr;
}

}  // namespace

// --- clock ---

ShopScene::Clock& ShopScene::ClockSource() {
    // One clock shared by every shop screen, created empty on first use.
    static Clock clock;
    return clock;
}

SystemTime ShopScene::UtcNow() {
    const Clock& clock = ClockSource();
    // An empty clock means the system's own, so passing an empty one to SetClock restores real
    // time.
    return clock ? clock() : std::chrono::system_clock::now();
}

void ShopScene::SetClock(Clock clock) { ClockSource() = std::move(clock); }

// --- start and texts ---

engine::FacebookSdk* ShopScene::Facebook() const { return Application().Platform().Facebook; }

// Called at start and again for each invitation, so a failed start is tried anew. The state is
// asked once more after Initialize because that call may end without success.
base::Task<bool> ShopScene::EnsureFacebookInitialized() {
    engine::FacebookSdk* sdk = Facebook();
    if (!sdk) co_return false;
    if (!sdk->IsInitialized()) co_await sdk->Initialize();
    co_return sdk->IsInitialized();
}

base::Task<> ShopScene::OnStartAsync() {
    const bool initialized = co_await EnsureFacebookInitialized();
    if (!initialized) spdlog::info("The Facebook SDK is not initialised; invitations will fail");
    _lastFacebookInvitationDate = Service().LastFacebookInvitationDate();
    // Must precede UpdateTexts, which writes through the message label found here.
    FindObjects();
    UpdateTexts();
}

void ShopScene::OnLocalize() { UpdateTexts(); }

// Also run by the row's tap handlers, because at start it comes only after the wait for Facebook
// and the pointers may still be null. Whatever is absent from the asset stays null, and the users
// of these pointers check for that.
void ShopScene::FindObjects() {
    engine::DisplayObject* row = Owner().FindInChildren("AddLives", true);
    if (row) {
        _addLives = &row->Rect();
        if (auto* message = row->FindInChildren("Text - AddLives", true)) {
            _addLiveMessage = &message->Rect();
            _addLiveMessageText = message->GetComponent<engine::Text>();
        }
    }
    _backButton = Owner().FindInChildren("Back", true);
}

void ShopScene::UpdateTexts() {
    if (auto* title = GetComponentInChildren<engine::Text>("Text - Title", true))
        title->SetText(TavrinLocalizer::Localize("SHOP"));
    if (_addLiveMessageText) {
        // The same label asks for confirmation while the panel is open and shows price and balance
        // otherwise; a negative balance is shown as 0.
        _addLiveMessageText->SetText(
            _purchaseButtonsIsOpen
                ? TavrinLocalizer::Localize("Are You Sure?")
                : base::Format(TavrinLocalizer::Localize("Add Lives:\n1 Life = {0} Golds\nYou Have {1} Golds"),
                               TavrinUtils::FormatGold(GameConsts::LiveGoldCost),
                               TavrinUtils::FormatGold(std::max<std::int32_t>(0, Service().UserGold()))));
    }
    // Written even during a waiting period; the next Update then puts the countdown back over it.
    if (FacebookInviteText)
        FacebookInviteText->SetText(base::Format(TavrinLocalizer::Localize("Invite Facebook\nFriends to Earn\n10 Lives"),
                                                 GameConsts::FacebookInvitationReward));
}

// With a minimum of 7 days and 2 days 5 hours elapsed, 4 days 19 hours are left and the label
// reads "4 Days 19 Hours". Both parts are rounded down, so the last hour shows 0 and 0. A failure
// is reported and the base class still gets its update.
void ShopScene::Update(double deltaTime) {
    try {
        using namespace std::chrono;
        const auto minimum = days(GameConsts::FacebookInvitationRewardMinDays);
        const auto now = UtcNow();
        const bool counting = _lastFacebookInvitationDate + minimum > now;
        if (counting && FacebookInviteText) {
            // A stored date ahead of the clock waits the whole period, no more.
            const auto elapsed = std::max<system_clock::duration>(now - _lastFacebookInvitationDate, {});
            const auto left = minimum - elapsed;
            const auto wholeDays = floor<days>(left);
            const auto wholeHours = floor<hours>(left - wholeDays);
            FacebookInviteText->SetText(
                base::Format(TavrinLocalizer::Localize("{0} Days {1} Hours\nLeft for the Next\nFacebook Invitation"),
                             static_cast<long long>(wholeDays.count()), static_cast<long long>(wholeHours.count())));
        } else if (_countingDown && IsStarted()) {
            // The wait has just ended: the offer comes back.
            UpdateTexts();
        }
        // Remembered for the next call, so the offer text is restored once when the wait ends and
        // not on every update.
        _countingDown = counting;
    } catch (...) {
        ReportFailure(std::current_exception());
    }
    TavrinScene::Update(deltaTime);
}

// --- the gold-for-life row ---

float ShopScene::AddLivesWidth() const { return _addLives ? _addLives->Size().x : 0.0f; }

void ShopScene::SetMessageRight(float right) {
    if (!_addLiveMessage) return;
    _addLiveMessage->SetOffsetMax({right, _addLiveMessage->OffsetMax().y});
}

void ShopScene::ShowBackButton(bool shown) {
    if (_backButton) _backButton->SetActive(shown);
}

// Opening adds half the panel's width to the message's inset: from a right offset of 0, a panel
// 300 wide gives -150. Closing sets 0 instead of adding the half back, so repeated taps cannot
// make the message drift.
void ShopScene::OnAddLiveClicked() {
    FindObjects();
    auto* item = _addLives ? _addLives->Owner().GetComponentInChildren<ActionItem>("ActionButtons", true) : nullptr;
    const float width = AddLivesWidth();
    if (_purchaseButtonsIsOpen) {
        if (item) item->CloseButtons(width);
        SetMessageRight(0);
        _purchaseButtonsIsOpen = false;
    } else {
        if (item) item->OpenButtons(width);
        const float half = item && item->ActionRect ? item->ActionRect->Size().x / 2 : 0.0f;
        if (_addLiveMessage) SetMessageRight(_addLiveMessage->OffsetMax().x - half);
        _purchaseButtonsIsOpen = true;
    }
    // Hidden while the panel is open or a purchase's banner shows.
    ShowBackButton(!_purchaseButtonsIsOpen && _purchasesShowing == 0);
    UpdateTexts();
}

void ShopScene::OnAddLivesConfirmClick() {
    TavrinAsync::Run(*this, [this]() { return OnAddLivesConfirmClickAsync(); });
}

// Returning before Commit leaves the batch uncommitted, which is the path for too little gold. The
// life is added only after the payment succeeded.
base::Task<bool> ShopScene::BuyLife(LettrixService& service) {
    // Paid and added as one change: a failed save leaves neither the payment nor the life.
    ProfileService::Batch purchase(service.LocalProfile());
    const bool paid = co_await service.SpendGold(GameConsts::LiveGoldCost);
    if (!paid) co_return false;
    co_await service.EarnLife(1, std::numeric_limits<std::int32_t>::max());
    co_await purchase.Commit();
    co_return true;
}

base::Task<> ShopScene::OnAddLivesConfirmClickAsync() {
    FindObjects();
    engine::DisplayObject* row = _addLives ? &_addLives->Owner() : nullptr;
    auto* item = row ? row->GetComponentInChildren<ActionItem>("ActionButtons", true) : nullptr;
    engine::DisplayObject* parent = item ? item->Owner().Parent() : row;
    engine::DisplayObject* feedback = parent ? parent->FindInChildren("Image - FeedBack", true) : nullptr;

    // A count and not a flag, because purchases can overlap: with two running, the first to end
    // lowers it from 2 to 1 and leaves the banner and the hidden Back button to the second.
    ++_purchasesShowing;
    ShowBackButton(false);
    if (feedback) feedback->SetActive(true);
    bool bought = false;
    bool refused = false;
    try {
        bought = co_await BuyLife(Service());
    } catch (const base::OwnerGoneException&) {
        throw;  // the screen has gone
    } catch (...) {
        // The screen is left usable before the failure is reported.
        --_purchasesShowing;
        if (feedback) feedback->SetActive(false);
        ShowBackButton(!_purchaseButtonsIsOpen && _purchasesShowing == 0);
        // Nothing was bought: the popup says why, and the gold shown is the gold kept.
        if (!ShowRefusal(Application(), std::current_exception())) throw;
        refused = true;
    }
    if (refused) {
        UpdateTexts();
        co_return;
    }

    // Too little gold is an ordinary result, not an exception, so it takes the same path as a
    // purchase, with another colour and text.
    if (feedback) {
        if (auto* image = feedback->GetComponent<engine::Image>()) image->SetColor(bought ? PurchasedColor : RefusedColor);
        if (auto* label = feedback->GetComponentInChildren<engine::Text>("Text - FeedBack", true))
            label->SetText(TavrinLocalizer::Localize(bought ? "PURCHASED" : "NOT ENOUGH GOLD"));
    }
    if (item) item->CloseButtons(AddLivesWidth());
    if (_addLiveMessageText)
        _addLiveMessageText->SetText(
            base::Format(TavrinLocalizer::Localize("Add Lives:\n1 Life = {0} Golds"), GameConsts::LiveGoldCost));
    SetMessageRight(0);
    // Cleared before the wait below, so the row can be opened again while the banner shows; the
    // closing lines therefore read the flag afresh.
    _purchaseButtonsIsOpen = false;
    if (feedback) ActionButtons::StartFeedbackFade(*feedback);

    co_await base::Delay(PurchaseFeedbackShown);
    --_purchasesShowing;
    // A later purchase's banner is that purchase's to hide.
    if (feedback && _purchasesShowing == 0) feedback->SetActive(false);
    ShowBackButton(!_purchaseButtonsIsOpen && _purchasesShowing == 0);
    // Brings back the balance, which the text shown during the banner leaves out, or the question
    // if the panel was reopened meanwhile.
    UpdateTexts();
}

// --- the Facebook invitation ---

void ShopScene::OnFacebookInviteClicked() {
    TavrinAsync::Run(*this, [this]() { return OnFacebookInviteClickedAsync(); });
}

// The text is taken by value because a coroutine keeps its parameters across suspension, while a
// reference could outlive the caller's string. Without a banner in the asset the message goes only
// to the log.
base::Task<> ShopScene::ShowInvitationFeedback(std::string text, engine::Color color) {
    engine::DisplayObject* button = Owner().FindInChildren("FacebookInvite", true);
    auto* feedback = button ? button->GetComponentInChildren<ActionButtons>("ActionButtons", true) : nullptr;
    if (!feedback) {
        spdlog::warn("The shop has no invitation banner for '{}'", text);
        co_return;
    }
    co_await feedback->ShowFeedBack(std::move(text), color);
}

// Always returns an object: an unavailable SDK, a timeout or an answer of another kind gives an
// empty one, which the caller sees as a missing "to". A null SDK also makes `ready` false, so
// `sdk` can be used below without a check.
base::Task<Json> ShopScene::AskForInvitation() {
    engine::FacebookSdk* sdk = Facebook();
    const bool ready = co_await EnsureFacebookInitialized();
    if (!ready) {
        spdlog::warn("The Facebook SDK could not be initialised; no invitation dialog");
        co_return Json::object();
    }
    engine::FacebookAppRequest request;
    request.Message = TavrinLocalizer::Localize("Come play Lettrix with me!");
    base::Task<Json> dialog = sdk->AppRequest(std::move(request));
    // The dialog may never report (a platform that loses it): the wait ends after a limit.
    base::FrameClock& clock = base::Scheduler::Current().Clock();
    const double deadline = clock.RealTime() + InvitationAnswerSeconds;
    // The dialog is polled and not awaited, since awaiting it directly would have no time limit.
    // Capturing by reference works because both `dialog` and this coroutine's frame last through
    // the wait.
    auto answered = [&dialog, &clock, deadline] { return dialog.IsCompleted() || clock.RealTime() >= deadline; };
    co_await base::Until(answered);
    if (!dialog.IsCompleted()) {
        spdlog::warn("The invitation dialog did not answer within {} s", InvitationAnswerSeconds);
        co_return Json::object();
    }
    Json result = dialog.Result();
    co_return result.is_object() ? result : Json::object();
}

// The shape of "to" decides: missing or null is an error, "" or [] means nobody was chosen, and
// "12,34" or a filled list leads to the reward request.
base::Task<> ShopScene::OnFacebookInviteClickedAsync() {
    if (!Service().FacebookAccountLinkStatus()) {
        co_await ShowInvitationFeedback(TavrinLocalizer::Localize("FACEBOOK\nNOT LINKED"), RefusedColor);
        co_return;
    }
    const Json answer = co_await AskForInvitation();
    const Json* to = Member(answer, "to");
    // "to" lists the invited ids: a text of comma-separated ids, or a list of them.
    if (!to || to->is_null()) {
        co_await ShowInvitationFeedback(TavrinLocalizer::Localize("Something went wrong"), RefusedColor);
    } else if ((to->is_string() && to->get<std::string>().empty()) || (to->is_array() && to->empty())) {
        co_await ShowInvitationFeedback(TavrinLocalizer::Localize("NO INVITATION"), RefusedColor);
    } else {
        const Json reward = co_await Service().FacebookInvitation();
        const Json* result = Member(reward, "result");
        if (result && result->is_string() && result->get<std::string>() == "success") {
            co_await ShowInvitationFeedback(TavrinLocalizer::Localize("CONGRATS\nEARNED 10 LIVES"),
                                            ToColor(GameConsts::LettrixGreen));
        } else {
            // Any result other than the text "success" ends here; if "remainingDays" is missing or
            // unreadable the message says 0 days.
            co_await ShowInvitationFeedback(
                base::Format(TavrinLocalizer::Localize("Next invite in\n{0} Days"), WholeDays(Member(reward, "remainingDays"))),
                ToColor(GameConsts::LettrixBlue));
        }
    }
}

void ShopScene::Register(engine::SceneRegistry& registry) {
    // The names tie the asset to these members, so renaming one side needs the other. The row's
    // objects are not listed because FindObjects looks them up by name.
    TavrinRegisterScene<ShopScene>(registry, "ShopScene")
        .Field("FacebookInviteText", &ShopScene::FacebookInviteText)
        .Handler("OnAddLiveClicked", &ShopScene::OnAddLiveClicked)
        .Handler("OnAddLivesConfirmClick", &ShopScene::OnAddLivesConfirmClick)
        .Handler("OnFacebookInviteClicked", &ShopScene::OnFacebookInviteClicked);
}
