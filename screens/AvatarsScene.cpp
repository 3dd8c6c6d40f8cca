/*
 * Keeps the avatar list as JSON copies of the service's avatars, each with an added
 * "buttonsVisible" flag. Load builds the copies and PopulateTableItem draws a row from one. A tap
 * either starts SelectAvatar or flips the flag and hands the whole list back to the table, while
 * the confirm button starts ConfirmAvatar. Both tasks leave the service work to the static
 * WearAvatar and BuyAndWearAvatar, which run inside profile batches, and after waiting they touch
 * the row only if it still exists. The header counts owned avatars from the table's items, so it
 * has to be written after they are set.
 */
#include "screens/AvatarsScene.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/TextFormat.h"
#include "engine/Image.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinUtils.h"
#include "game/GameConsts.h"
#include "screens/ActionButtons.h"
#include "screens/Refusals.h"

namespace {

using Json = nlohmann::ordered_json;

// Space between two rows, canvas units.
constexpr float RowGap = 20;
// The same time as the public FeedbackSeconds (1.1 s), in the form Delay is given here; change
// both together.
constexpr std::chrono::milliseconds FeedbackShown{1100};

engine::Color ToColor(GameColor c) { return {c.R, c.G, c.B, c.A}; }

// A missing or non-text name reads as empty: such a row keeps its object name and is not marked as
// worn.
std::string NameOf(const Json& item) {
    const auto found = item.find("name");
    return found != item.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A missing or non-numeric cost reads as 0, which the screen treats as free, so a tap wears that
// avatar without a confirmation. A fraction is cut off: 9.5 becomes 9.
long long CostOf(const Json& item) {
    const auto found = item.find("cost");
    return found != item.end() && found->is_number() ? found->get<long long>() : 0;
}

bool FlagOf(const Json& item, const char* key) {
    const auto found = item.find(key);
    return found != item.end() && found->is_boolean() && found->get<bool>();
}

template <class T>
T* Part(const engine::DisplayObject& row, const char* name) {
    return row.GetComponentInChildren<T>(name, true);
}

engine::DisplayObject* FeedbackOf(engine::DisplayObject& row) {
    auto* image = Part<engine::Image>(row, "Image - FeedBack");
    return image ? &image->Owner() : nullptr;
}

// Tints the row's banner and writes its text.
void WriteFeedback(engine::DisplayObject& row, engine::Color color, std::string message) {
    if (auto* image = Part<engine::Image>(row, "Image - FeedBack")) image->SetColor(color);
    if (auto* label = Part<engine::Text>(row, "Text - FeedBack")) label->SetText(std::move(message));
}

}  // namespace

void AvatarsScene::OnStart() {
    if (!Table) throw base::InvalidOperationException("The avatar list has no table");
    // The callback has to be in place before Load hands over the items, because the rows are
    // filled through it.
    Table->SetPopulateItem<Json>([this](engine::DisplayObject& row, const Json& item, int index) {
        // Rows are stacked from the top of the content, one template height apart.
        auto& rect = row.Rect();
        // With a row 120 high and the gap of 20, index 2 lands at y = -280. Only y is set; x stays
        // as the template placed it.
        rect.SetAnchoredPosition({rect.AnchoredPosition().x, -static_cast<float>(index) * (rect.SizeDelta().y + RowGap)});
        PopulateTableItem(row, item);
    });
    Load();
}

void AvatarsScene::OnLocalize() {
    WriteHeader();
    if (Table) Table->RefreshItems();
}

void AvatarsScene::Load() {
    if (!Table) return;
    auto& service = Service();
    ShowSelectedAvatar(service.UserAvatar());
    std::vector<Json> items;
    for (const Json& avatar : service.Avatars()) {
        if (!avatar.is_object()) continue;
        Json item = avatar;
        // The flag goes on a copy, so the service's own avatar data does not carry screen state.
        // Every load therefore also closes an open confirmation.
        item["buttonsVisible"] = false;
        items.push_back(std::move(item));
    }
    // Counted here because the next line moves the vector away, and the content height below still
    // needs the number.
    const std::size_t count = items.size();
    Table->SetItems(std::move(items));
    WriteHeader();
    // The content is as tall as its rows, so the list scrolls over all of them.
    if (auto* scroll = Table->Owner().GetComponent<engine::ScrollView>(); scroll && scroll->Content) {
        auto* rowTemplate = Table->Template();
        const float rowHeight = rowTemplate ? rowTemplate->Rect().SizeDelta().y : 0.0f;
        auto& content = scroll->Content->Rect();
        // Uses the same step as the row positions: three rows 120 high give 3 * 140 = 420, which
        // includes one gap below the last row.
        content.SetSizeDelta({content.SizeDelta().x, static_cast<float>(count) * (rowHeight + RowGap)});
    }
}

int AvatarsScene::OwnedCount() const {
    int owned = 0;
    if (const auto* items = Table ? Table->Items<Json>() : nullptr)
        for (const Json& item : *items) owned += FlagOf(item, "isOwned") ? 1 : 0;
    return owned;
}

// Exactly one owned avatar makes the next one free: a listed cost of 500 gives 0 with one owned,
// but 500 with none or two.
long long AvatarsScene::PriceToPay(long long listedCost, int ownedCount) { return ownedCount == 1 ? 0 : listedCost; }

std::string AvatarsScene::ConfirmationLine(long long price) {
    return price == 0 ? TavrinLocalizer::Localize("Sure?\nFree")
                      : base::Format(TavrinLocalizer::Localize("Sure?\n{0} Golds"), TavrinUtils::FormatGold(price));
}

void AvatarsScene::WriteHeader() {
    // A negative balance is shown as 0.
    if (auto* gold = GetComponentInChildren<engine::Text>("Text - Gold", true))
        gold->SetText(TavrinUtils::FormatGold(std::max<long long>(0, Service().UserGold())));
    auto* header = GetComponentInChildren<engine::Text>("Text - Header", true);
    if (!header) return;
    // Tests the same count of one as PriceToPay, so the offer in the header and the price in the
    // confirmation agree.
    header->SetText(TavrinLocalizer::Localize(OwnedCount() == 1 ? "AVATARS\n(First Avatar Is Free)" : "AVATARS"));
}

void AvatarsScene::ShowSelectedAvatar(const std::string& name) {
    auto* image = GetComponentInChildren<engine::Image>("Image - SelectedAvatar", true);
    if (!image) return;
    if (auto sprite = GameConsts::GetAvatarSprite(std::string_view(name)))
        image->Sprite = *sprite;
    else
        spdlog::warn("The avatar '{}' has no picture; the selected avatar is left as it was", name);
}

// Runs again on rows that were already filled, so what an earlier state changed, such as the cost
// line's right edge, is set afresh. While the confirmation is open the left background is not
// touched and keeps its last colour.
void AvatarsScene::PopulateTableItem(engine::DisplayObject& row, const Json& item) {
    const long long cost = CostOf(item);
    const bool owned = FlagOf(item, "isOwned");
    const bool open = FlagOf(item, "buttonsVisible");
    const std::string gold = TavrinUtils::FormatGold(cost);
    // Rows are named after their avatar so that scripts and tests can point at one.
    if (!NameOf(item).empty()) row.SetName("Avatar - " + NameOf(item));
    if (auto* picture = Part<engine::Image>(row, "Image - Avatar")) picture->Sprite = GameConsts::GetAvatarSprite(item);
    if (auto* name = Part<engine::Text>(row, "Text - Name")) name->SetText(TavrinLocalizer::Localize(NameOf(item)));

    auto* costText = Part<engine::Text>(row, "Text - Cost");
    std::string costLine = base::Format(TavrinLocalizer::Localize("{0} Golds"), gold);
    auto* area = Part<ActionItem>(row, "ActionButtons");
    const float rowWidth = row.Rect().Size().x;
    const float areaWidth = area && area->ActionRect ? area->ActionRect->Size().x : 0.0f;
    // The template keeps the layout the rows start from.
    const engine::DisplayObject* rowTemplate = Table ? Table->Template() : nullptr;
    const auto* templateCost = rowTemplate ? Part<engine::Text>(*rowTemplate, "Text - Cost") : nullptr;
    const auto* templateLeft = rowTemplate ? Part<engine::Image>(*rowTemplate, "Image - BGLeft") : nullptr;
    // Taken from the template because an earlier fill may have moved this row's own edge. With a
    // template edge of -20 and an area 200 wide, an open row gets -120 on each fill; starting from
    // the row's own edge would give -220 the second time.
    float costRight = templateCost ? templateCost->Owner().Rect().OffsetMax().x
                                   : (costText ? costText->Owner().Rect().OffsetMax().x : 0.0f);
    const bool forSale = !owned && cost != 0;

    // The check for an empty name keeps a nameless item from matching an empty current avatar.
    const bool worn = !NameOf(item).empty() && NameOf(item) == Service().UserAvatar();
    if (open) {
        costLine = owned ? TavrinLocalizer::Localize("Are you sure to select?")
                         : ConfirmationLine(PriceToPay(cost, OwnedCount()));
        if (area) area->OpenButtons(rowWidth);
        costRight -= areaWidth / 2;
    } else {
        auto* left = Part<engine::Image>(row, "Image - BGLeft");
        // The order decides the text: the worn avatar says "In use" whatever it costs, and an
        // owned avatar with cost 0 says "Free", not "Purchased".
        if (worn) {
            costLine = TavrinLocalizer::Localize("In use");
            if (left) left->SetColor(ToColor(GameConsts::LettrixGreen));
        } else if (cost == 0) {
            costLine = TavrinLocalizer::Localize("Free");
            if (left) left->SetColor(ToColor(GameConsts::LettrixBlue));
        } else if (owned) {
            costLine = TavrinLocalizer::Localize("Purchased");
            if (left) left->SetColor(ToColor(GameConsts::LettrixGreen));
        } else if (left && templateLeft) {
            // What is left here is for sale. The row may still be green or blue from an earlier
            // fill, so the template's colour is put back.
            left->SetColor(templateLeft->GetColor());
        }
        if (area) area->CloseButtons(rowWidth);
    }
    if (costText) {
        costText->SetText(std::move(costLine));
        auto& rect = costText->Owner().Rect();
        rect.SetOffsetMax({costRight, rect.OffsetMax().y});
    }
    // The icon beside the cost line: the coin by a price, else the status in its colour.
    if (auto* status = Part<engine::Image>(row, "Image - Status")) {
        // For closed rows: worn gives the green check, an unowned avatar at 300 the coin, cost 0
        // the star, and an owned one at 300 the check. An open row shows the coin even when its
        // confirmation line says it is free.
        if (worn && !open) {
            status->Sprite = "UI/Icons/Check";
            status->SetColor(ToColor(GameConsts::LettrixGreen));
        } else if (forSale || open) {
            status->Sprite = "UI/Icons/Coin";
            status->SetColor(engine::Color::White());
        } else if (cost == 0) {
            status->Sprite = "UI/Icons/Star";
            status->SetColor(ToColor(GameConsts::LettrixBlue));
        } else {
            status->Sprite = "UI/Icons/Check";
            status->SetColor(ToColor(GameConsts::LettrixGreen));
        }
    }
}

engine::DisplayObject* AvatarsScene::RowOf(engine::DisplayObject* object) const {
    return Table ? Table->RowOf(object) : nullptr;
}

void AvatarsScene::OnRowButtonClicked(const engine::PointerEvent& event) {
    // The object that was pressed is preferred to the one now under the pointer; RowOf then climbs
    // from the button to its row.
    engine::DisplayObject* row = RowOf(event.PressTarget ? event.PressTarget : event.Hit);
    if (!row) {
        spdlog::warn("An avatar row button was clicked without a row under the pointer");
        return;
    }
    OnTableItemClicked(*row);
}

void AvatarsScene::OnConfirmButtonClicked(const engine::PointerEvent& event) {
    engine::DisplayObject* row = RowOf(event.PressTarget ? event.PressTarget : event.Hit);
    if (!row) {
        spdlog::warn("An avatar confirm button was clicked without a row under the pointer");
        return;
    }
    OnConfirmClick(*row);
}

void AvatarsScene::OnTableItemClicked(engine::DisplayObject& row) {
    if (!Table) return;
    const auto* item = Table->GetItemValue<Json>(row);
    const auto index = Table->GetItemIndex(row);
    if (!item || !index) return;
    std::string name = NameOf(*item);
    if (name == Service().UserAvatar()) return;
    if (CostOf(*item) == 0 || FlagOf(*item, "isOwned")) {
        engine::DisplayObject* target = &row;
        // The row pointer and the name are captured by value because the task goes on after this
        // handler has returned.
        TavrinAsync::Run(*this, [this, target, name]() { return SelectAvatar(target, name); });
        return;
    }
    // One confirmation open at a time: this row's toggles, every other closes.
    std::vector<Json> items = *Table->Items<Json>();
    // If row 1 is open, a tap on row 2 leaves only row 2 open, and a second tap on row 2 closes it
    // again.
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i]["buttonsVisible"] = i == *index ? !FlagOf(items[i], "buttonsVisible") : false;
    Table->SetItems(std::move(items));
}

void AvatarsScene::OnConfirmClick(engine::DisplayObject& row) {
    if (!Table) return;
    const auto* item = Table->GetItemValue<Json>(row);
    if (!item) return;
    engine::DisplayObject* target = &row;
    std::string name = NameOf(*item);
    // Ownership is read at the tap and decides in ConfirmAvatar between wearing and buying, even
    // if the list is reloaded meanwhile.
    const bool owned = FlagOf(*item, "isOwned");
    TavrinAsync::Run(*this, [this, target, name, owned]() { return ConfirmAvatar(target, name, owned); });
}

base::Task<> AvatarsScene::WearAvatar(LettrixService& service, std::string name) {
    // The request and the profile showing it are one change: a failed save keeps neither.
    ProfileService::Batch wear(service.LocalProfile());
    // If the request throws, the function is left here and the batch goes out of scope without its
    // Commit.
    co_await service.UpdateAvatar(name);
    // The service applies the choice when the profile is next fetched; until then the local
    // profile shows it, so this screen and the others agree with what the player chose.
    if (service.UserAvatar() != name) {
        // The request has already succeeded at this point, so a failure to note it locally is only
        // logged and the commit still follows.
        try {
            service.UpdateProfile("$.user.avatar", name);
        } catch (const std::exception& e) {
            spdlog::warn("The chosen avatar '{}' could not be noted in the profile: {}", name, e.what());
        }
    }
    co_await wear.Commit();
}

base::Task<bool> AvatarsScene::BuyAndWearAvatar(LettrixService& service, std::string name) {
    // Bought and worn as one change.
    ProfileService::Batch purchase(service.LocalProfile());
    const bool bought = co_await service.BuyAvatar(name);
    // Too little gold leaves before anything is worn and without a commit; ConfirmAvatar turns the
    // false into its message.
    if (!bought) co_return false;
    // WearAvatar opens and commits a batch of its own within this one, so the purchase is
    // committed last, after both steps have succeeded.
    co_await WearAvatar(service, name);
    co_await purchase.Commit();
    co_return true;
}

base::Task<> AvatarsScene::SelectAvatar(engine::DisplayObject* row, std::string name) {
    // The row may be rebuilt meanwhile (the table reloads); the screen's own going ends this task.
    const auto rowLife = row->Liveness();
    // The banner belongs to the row and is valid only as long as the row is, so each use after a
    // wait first checks rowLife.
    engine::DisplayObject* feedback = FeedbackOf(*row);
    if (feedback) feedback->SetActive(true);
    bool refused = false;
    try {
        co_await WearAvatar(Service(), name);
    } catch (const base::OwnerGoneException&) {
        // Caught ahead of the general handler, which would otherwise pass it to ShowRefusal and go
        // on using a screen that no longer exists.
        throw;  // the screen has gone
    } catch (...) {
        // An error that ShowRefusal does not take as a refusal is thrown on to whoever runs the
        // task.
        if (!ShowRefusal(Application(), std::current_exception())) throw;
        refused = true;
    }
    if (refused) {
        if (!rowLife.expired() && feedback) feedback->SetActive(false);
        co_return;
    }
    if (rowLife.expired()) co_return;
    WriteFeedback(*row, ToColor(GameConsts::LettrixGreen), TavrinLocalizer::Localize("SELECTED"));
    if (feedback) ActionButtons::StartFeedbackFade(*feedback);
    co_await base::Delay(FeedbackShown);
    ShowSelectedAvatar(name);
    if (!rowLife.expired() && feedback) feedback->SetActive(false);
    // The "In use" mark moves to the new avatar.
    if (Table) Table->RefreshItems();
}

// Works like SelectAvatar but also buys, and reloads the list whether the choice succeeded, was
// refused or lacked gold. Too little gold is not an exception: it comes back as false and gets the
// red banner.
base::Task<> AvatarsScene::ConfirmAvatar(engine::DisplayObject* row, std::string name, bool owned) {
    const auto rowLife = row->Liveness();
    engine::DisplayObject* feedback = FeedbackOf(*row);
    if (feedback) feedback->SetActive(true);
    engine::Color color = ConfirmedColor;
    std::string message;
    bool refused = false;
    try {
        if (owned) {
            co_await WearAvatar(Service(), name);
            message = TavrinLocalizer::Localize("SELECTED");
            ShowSelectedAvatar(name);
        } else {
            const bool bought = co_await BuyAndWearAvatar(Service(), name);
            if (bought) {
                message = TavrinLocalizer::Localize("PURCHASED");
            } else {
                color = RefusedColor;
                message = TavrinLocalizer::Localize("NOT ENOUGH GOLD");
            }
        }
    } catch (const base::OwnerGoneException&) {
        throw;  // the screen has gone
    } catch (...) {
        if (!ShowRefusal(Application(), std::current_exception())) throw;
        refused = true;
    }
    if (refused) {
        // Nothing changed: the list shows the profile as it is.
        if (!rowLife.expired() && feedback) feedback->SetActive(false);
        Load();
        co_return;
    }
    if (rowLife.expired()) co_return;
    WriteFeedback(*row, color, std::move(message));
    if (feedback) ActionButtons::StartFeedbackFade(*feedback);
    // Loaded while the banner still shows, so gold, header and cost lines change at once and the
    // confirmation closes. If the table drops this row in doing so, the check after the delay ends
    // the task.
    Load();
    co_await base::Delay(FeedbackShown);
    if (rowLife.expired()) co_return;
    if (feedback) feedback->SetActive(false);
}

void AvatarsScene::Register(engine::SceneRegistry& registry) {
    // The asset's handler names are bound to the methods that take a pointer event:
    // "OnTableItemClicked" runs OnRowButtonClicked, which finds the row and then calls the method
    // of that name.
    TavrinRegisterScene<AvatarsScene>(registry, "AvatarsScene")
        .Field("Table", &AvatarsScene::Table)
        .Handler("OnTableItemClicked", &AvatarsScene::OnRowButtonClicked)
        .Handler("OnConfirmClick", &AvatarsScene::OnConfirmButtonClicked);
}
