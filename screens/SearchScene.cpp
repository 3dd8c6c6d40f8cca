/*
 * Shows the players found by a name search and lets the user act on their relation to each one.
 * LoadResults turns the service's answer and the friend entries into JSON rows for the table,
 * which calls PopulateTableItem to draw each row, with LookOf choosing colour, notification line
 * and action panel. Which panel is open is kept in the row data as "buttonsVisible", so taps
 * change the data and hand it back to the table. An action button leads through StartAction and
 * RunAction to one service call, then a result banner and a fresh load.
 */
#include "screens/SearchScene.h"

#include <chrono>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/TextFormat.h"
#include "engine/Image.h"
#include "engine/Text.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinUtils.h"
#include "game/GameConsts.h"
#include "screens/ActionButtons.h"
#include "screens/PlayerRows.h"
#include "screens/Refusals.h"

namespace {

using Json = nlohmann::ordered_json;
using playerrows::FlagOf;
using playerrows::IntOf;
using playerrows::Part;
using playerrows::RowGap;
using playerrows::TextOf;

// A rejected request holds its banner for 1100 ms and then reloads at once; the other actions wait
// 1000 ms, refresh the rows, and wait 50 ms more, so their reload starts after about 1050 ms.
constexpr std::chrono::milliseconds ResultShown{1000};
constexpr std::chrono::milliseconds RejectResultShown{1100};
constexpr std::chrono::milliseconds BeforeReload{50};

// The panels a row is cleared of when it is filled. None is left out because it has no object. A
// new RowPanel value needs an entry here and a name in PanelName, otherwise its area is neither
// opened nor closed.
constexpr SearchScene::RowPanel Panels[] = {SearchScene::RowPanel::SendRequest, SearchScene::RowPanel::WithdrawRequest,
                                            SearchScene::RowPanel::AcceptReject, SearchScene::RowPanel::Unblock};

void SetText(const engine::DisplayObject& row, const char* name, std::string text) {
    if (auto* label = Part<engine::Text>(row, name)) label->SetText(std::move(text));
}

ActionItem* PanelOf(const engine::DisplayObject& row, SearchScene::RowPanel panel) {
    const char* name = SearchScene::PanelName(panel);
    // The empty name of RowPanel::None must not reach Find, so it yields null here. Callers also
    // get null when the row lacks the object or the object has no ActionItem.
    auto* object = *name ? row.Find(name, true) : nullptr;
    return object ? object->GetComponent<ActionItem>() : nullptr;
}

// The picture of the catalogue's first avatar, shown when a player's own cannot be.
std::string DefaultAvatarSprite() {
    const auto& avatars = GameConsts::Avatars();
    return avatars.empty() ? std::string("Avatar/") : GameConsts::GetAvatarSprite(avatars.front());
}

// The player object a request is sent with: the row without what only this screen keeps on it.
Json PlayerOf(Json item) {
    // The item is a by-value copy, so the table's own row keeps both keys. Erasing a key that is
    // absent does nothing.
    item.erase("isFriend");
    item.erase("buttonsVisible");
    return item;
}

// The banner word after `action` answered `done`.
std::string ResultWord(SearchScene::Action action, bool done) {
    using L = TavrinLocalizer;
    switch (action) {
        case SearchScene::Action::Send: return done ? L::Localize("SENT") : L::Localize("FAILED");
        case SearchScene::Action::Withdraw: return done ? L::Localize("WITHDRAWN") : L::Localize("FAILED");
        case SearchScene::Action::Accept: return done ? L::Localize("ACCEPTED") : L::Localize("REJECTED");
        case SearchScene::Action::Reject: return done ? L::Localize("REMOVED") : L::Localize("FAILED");
        case SearchScene::Action::Unblock: return done ? L::Localize("UNBLOCKED") : L::Localize("FAILED");
    }
    // Reached only when the value is none of the enumerators, since each case above returns.
    return L::Localize("FAILED");
}

}  // namespace

const char* SearchScene::PanelName(RowPanel panel) {
    switch (panel) {
        case RowPanel::SendRequest: return "SendRequestButtons";
        case RowPanel::WithdrawRequest: return "WithdrawRequestButtons";
        case RowPanel::AcceptReject: return "AcceptRejectButtons";
        case RowPanel::Unblock: return "UnblockButtons";
        case RowPanel::None: break;
    }
    return "";
}

// The tests run in order and the first match wins: the user's own row comes before any relation,
// and "status" is read only when "isFriend" is set. With userId 3, an item with id 7, isFriend
// true and status "T" gets the accept and reject panel, while an item with id 3 gets "You" and no
// panel whatever its status says.
SearchScene::RowLook SearchScene::LookOf(const Json& item, std::int32_t userId) {
    using playerrows::Rgba;
    using L = TavrinLocalizer;
    if (IntOf(item, "id", -1) == userId) return {Rgba(25, 165, 255), L::Localize("You"), RowPanel::None};
    if (!FlagOf(item, "isFriend")) return {Rgba(252, 175, 23), L::Localize("Send Request"), RowPanel::SendRequest};
    const std::string status = TextOf(item, "status");
    if (status == "F") return {Rgba(25, 165, 255), L::Localize("Friend"), RowPanel::None};
    if (status == "T") return {Rgba(37, 170, 255), L::Localize("Accept Request"), RowPanel::AcceptReject};
    if (status == "R")
        return {playerrows::ToColor(GameConsts::LettrixGreen), L::Localize("Withdraw"), RowPanel::WithdrawRequest};
    if (status == "B1") return {playerrows::Grey, L::Localize("Blocked"), RowPanel::Unblock};
    if (status == "B2") return {playerrows::Grey, L::Localize("Blocked"), RowPanel::None};
    // Any other status lands here. The empty colour makes PopulateTableItem take the template's
    // background.
    return {std::nullopt, L::Localize("Friend"), RowPanel::SendRequest};
}

void SearchScene::OnStart() {
    if (!Table) throw base::InvalidOperationException("The search results have no table");
    // The fill callback has to be in place before the load below hands over items, because the
    // rows are drawn through it.
    Table->SetPopulateItem<Json>([this](engine::DisplayObject& row, const Json& item, int index) {
        playerrows::StackRow(row, index, RowGap);
        PopulateTableItem(row, item);
    });
    TavrinAsync::Run(*this, [this]() { return LoadResults(); });
}

void SearchScene::OnLocalize() {
    WriteStaticTexts();
    // Points, donations and notification lines are composed in PopulateTableItem, so they change
    // language only when the rows are filled again.
    if (Table) Table->RefreshItems();
}

void SearchScene::WriteStaticTexts() {
    // The row texts live in the template and every row, so each copy is written.
    const auto put = [this](const char* object, std::string text) {
        // Several objects can share the name, so the text is copied into each label rather than
        // moved; a move would leave the later ones empty.
        Owner().Visit([&](engine::DisplayObject& found) {
            if (found.Name() == object)
                if (auto* label = found.GetComponent<engine::Text>()) label->SetText(text);
            return true;
        });
    };
    put("Text - Header", TavrinLocalizer::Localize("SEARCH RESULTS"));
    put("Text - Send", TavrinLocalizer::Localize("Send"));
    put("Text - Accept", TavrinLocalizer::Localize("Accept"));
    put("Text - Reject", TavrinLocalizer::Localize("Reject"));
    put("Text - Withdraw", TavrinLocalizer::Localize("Withdraw"));
    put("Text - Unblock", TavrinLocalizer::Localize("Unblock"));
    for (const char* cancel : {"Text - SendCancel", "Text - WithdrawCancel", "Text - UnblockCancel"})
        put(cancel, TavrinLocalizer::Localize("Cancel"));
}

base::Task<> SearchScene::LoadResults() {
    // Takes a ticket before the first suspension. If load 1 is still waiting for the search when
    // an action starts load 2, load 1 resumes with load = 1 against _loads = 2 and leaves without
    // touching the table.
    const int load = ++_loads;
    std::vector<Json> rows;
    if (HasArguments() && Arguments().Has("Name")) {
        const std::string name = Arguments().GetValue<std::string>("Name");
        const Json found = co_await Service().SearchByName(name);
        if (found.is_array())
            for (const Json& player : found)
                if (player.is_object()) rows.push_back(player);
    }
    // A later load (after an action) has the newer relations.
    if (load != _loads || !Table) co_return;
    playerrows::MergeFriendEntries(rows, Service().Friends());
    // The count is read before the move below, which leaves the vector unfit for asking its size.
    const std::size_t count = rows.size();
    Table->SetItems(std::move(rows));
    playerrows::FitContent(*Table, count, RowGap);
}

void SearchScene::PopulateTableItem(engine::DisplayObject& row, const Json& item) {
    const float rowWidth = row.Rect().Size().x;
    auto* avatar = Part<engine::Image>(row, "Image - Avatar");
    // A placeholder row carries "notFound" instead of a player. Its message goes into the points
    // line, the other texts are blanked, and every panel is closed before the early return, so
    // none of the player fields below are read.
    if (item.contains("notFound")) {
        row.SetName("Player");
        SetText(row, "Text - Name", "");
        SetText(row, "Text - TotalPoints", TavrinLocalizer::Localize("User cannot be found"));
        SetText(row, "Text - Donate", "");
        SetText(row, "Text - Notification", "");
        SetText(row, "Text - Message", "");
        if (avatar) avatar->Sprite = DefaultAvatarSprite();
        for (RowPanel panel : Panels)
            if (auto* area = PanelOf(row, panel)) area->CloseButtons(rowWidth);
        return;
    }
    // Rows are named after their player so that scripts and tests can point at one.
    row.SetName("Player - " + TextOf(item, "displayName"));
    SetText(row, "Text - Name", TextOf(item, "displayName"));
    SetText(row, "Text - TotalPoints",
            base::Format(TavrinLocalizer::Localize("Points: {0}"), TavrinUtils::FormatPoint(IntOf(item, "totalPoints"))));
    SetText(row, "Text - Donate",
            base::Format(TavrinLocalizer::Localize("Donate: {0}"), TavrinUtils::FormatPoint(IntOf(item, "donatedLife"))));
    SetText(row, "Text - Message", "");
    // An avatar without a sprite of its own falls back to the default picture.
    if (avatar) avatar->Sprite = GameConsts::GetAvatarSprite(TextOf(item, "avatar")).value_or(DefaultAvatarSprite());

    const RowLook look = LookOf(item, Service().UserId());
    SetText(row, "Text - Notification", look.Notification);
    // A look without a colour is written out as the template's colour; merely skipping it would
    // leave whatever colour the row object already had.
    if (auto* left = Part<engine::Image>(row, "Image - BGLeft")) {
        const engine::DisplayObject* rowTemplate = Table ? Table->Template() : nullptr;
        const auto* templateLeft = rowTemplate ? Part<engine::Image>(*rowTemplate, "Image - BGLeft") : nullptr;
        if (look.Left)
            left->SetColor(*look.Left);
        else if (templateLeft)
            left->SetColor(templateLeft->GetColor());
    }
    // The flag alone is not enough: a row whose look offers no panel, such as the user's own,
    // stays closed even after a tap has set "buttonsVisible".
    const bool open = look.Panel != RowPanel::None && FlagOf(item, "buttonsVisible");
    // Every panel is set on each fill, not just the matching one, so a panel left open by an
    // earlier relation is closed when the relation changes.
    for (RowPanel panel : Panels) {
        auto* area = PanelOf(row, panel);
        if (!area) continue;
        if (open && panel == look.Panel)
            area->OpenButtons(rowWidth);
        else
            area->CloseButtons(rowWidth);
    }
}

engine::DisplayObject* SearchScene::RowOf(engine::DisplayObject* object) const {
    return Table ? Table->RowOf(object) : nullptr;
}

void SearchScene::SetOpenRow(std::optional<std::size_t> index, bool open) {
    const auto* current = Table ? Table->Items<Json>() : nullptr;
    if (!current) return;
    std::vector<Json> items = *current;
    // At most one row ends up open. With three rows, index 1 and open true, the flags become
    // false, true, false. Writing through the key also adds it to rows that never had it.
    for (std::size_t i = 0; i < items.size(); ++i) items[i]["buttonsVisible"] = index && i == *index ? open : false;
    Table->SetItems(std::move(items));
}

void SearchScene::OnTableItemClicked(engine::DisplayObject& row) {
    if (!Table) return;
    const auto* item = Table->GetItemValue<Json>(row);
    const auto index = Table->GetItemIndex(row);
    if (!item || !index) return;
    // The new state is worked out from the item before SetOpenRow replaces the table's items,
    // after which the item pointer must not be used.
    SetOpenRow(index, !FlagOf(*item, "buttonsVisible"));
}

void SearchScene::OnCancelClick(engine::DisplayObject& row) {
    if (!Table) return;
    const auto index = Table->GetItemIndex(row);
    if (!index) return;
    SetOpenRow(index, false);
}

void SearchScene::OnSendClick(engine::DisplayObject& row) { StartAction(row, Action::Send); }
void SearchScene::OnWithdrawClick(engine::DisplayObject& row) { StartAction(row, Action::Withdraw); }
void SearchScene::OnAcceptClick(engine::DisplayObject& row) { StartAction(row, Action::Accept); }
void SearchScene::OnRejectClick(engine::DisplayObject& row) { StartAction(row, Action::Reject); }
void SearchScene::OnUnblockClick(engine::DisplayObject& row) { StartAction(row, Action::Unblock); }

void SearchScene::StartAction(engine::DisplayObject& row, Action action) {
    if (!Table) return;
    const auto* found = Table->GetItemValue<Json>(row);
    // Only a player's row with an id in 32 bits can be acted on.
    const std::int64_t id = found ? IntOf(*found, "id", -1) : -1;
    // The upper bound keeps the narrowing cast in CallAction lossless: 2147483647 passes,
    // 2147483648 is dropped. A missing item gives id -1 and returns at the first test, so the null
    // pointer is never followed.
    if (id < 0 || id > std::numeric_limits<std::int32_t>::max() || found->contains("notFound")) return;
    Json item = *found;
    engine::DisplayObject* target = &row;
    // The item travels by value, because RunAction replaces the table's items while it still needs
    // the player.
    TavrinAsync::Run(*this, [this, target, item = std::move(item), action]() { return RunAction(target, item, action); });
}

// Not a coroutine itself: it hands back the service's task for RunAction to await. Withdraw and
// Reject both end in RemoveFriend and differ only in the banner word and timing. The id is read
// first, since Send moves the item away.
base::Task<bool> SearchScene::CallAction(Action action, Json item) {
    const auto id = static_cast<std::int32_t>(IntOf(item, "id"));
    LettrixService& service = Service();
    switch (action) {
        case Action::Send: return service.SendFriendRequest(PlayerOf(std::move(item)));
        case Action::Withdraw: return service.RemoveFriend(id);
        case Action::Accept: return service.AcceptFriendRequest(id);
        case Action::Reject: return service.RemoveFriend(id);
        case Action::Unblock: return service.UnblockFriend(id);
    }
    throw base::ArgumentException("Unknown row action");
}

base::Task<> SearchScene::RunAction(engine::DisplayObject* row, Json item, Action action) {
    // The row may be rebuilt or dropped meanwhile (the list reloads); the screen's going ends this task.
    const auto rowLife = row->Liveness();
    // The panel is closed before the service call. The index is looked up now because a reload may
    // have moved the row since the tap.
    if (const auto index = Table->GetItemIndex(*row)) SetOpenRow(index, false);
    engine::DisplayObject* banner = playerrows::BannerOf(*row);
    if (banner) banner->SetActive(true);
    bool done = false;
    // Remembers a refusal until after the try block, since a coroutine may not co_await inside a
    // catch handler and the reload has to be awaited.
    bool refused = false;
    try {
        done = co_await CallAction(action, std::move(item));
    } catch (const base::OwnerGoneException&) {
        throw;  // the screen has gone
    } catch (...) {
        // Only failures that ShowRefusal reports as handled continue here; anything else is passed
        // on. The handler for the vanished screen must stay in front, or this one would call
        // Application() on a screen that is gone.
        if (!ShowRefusal(Application(), std::current_exception())) throw;
        refused = true;
    }
    if (refused) {
        // Nothing changed: the list shows the profile as it is.
        if (!rowLife.expired() && banner) banner->SetActive(false);
        co_await LoadResults();
        co_return;
    }
    // The row can vanish during the service call. The banner is then skipped, but the waits and
    // the reload still run, so the list picks up the new relation.
    if (!rowLife.expired())
        playerrows::ShowBanner(*row, done ? playerrows::ToColor(GameConsts::LettrixGreen) : playerrows::PureRed,
                               ResultWord(action, done));
    const bool reject = action == Action::Reject;
    co_await base::Delay(reject ? RejectResultShown : ResultShown);
    if (Table) Table->RefreshItems();
    if (!reject) co_await base::Delay(BeforeReload);
    co_await LoadResults();
    // The banner pointer belongs to the row, so it may be used only while the row's liveness has
    // not expired.
    if (!rowLife.expired() && banner) banner->SetActive(false);
}

engine::DisplayObject* SearchScene::RowOfEvent(const engine::PointerEvent& event) const {
    // The object the press began on takes precedence over the one under the pointer now, so a
    // finger that slid during the tap still acts on the row it first touched.
    engine::DisplayObject* row = RowOf(event.PressTarget ? event.PressTarget : event.Hit);
    if (!row) spdlog::warn("A search result button was tapped without a row under the pointer");
    return row;
}

void SearchScene::Register(engine::SceneRegistry& registry) {
    // The strings are the names under which the field and handlers are looked up, so renaming one
    // means changing whatever refers to it. Each handler goes through RowTapped, which turns the
    // pointer event into a row and drops the tap when there is none.
    TavrinRegisterScene<SearchScene>(registry, "SearchScene")
        .Field("Table", &SearchScene::Table)
        .Handler("OnTableItemClicked", &SearchScene::RowTapped<&SearchScene::OnTableItemClicked>)
        .Handler("OnCancelClick", &SearchScene::RowTapped<&SearchScene::OnCancelClick>)
        .Handler("OnSendClick", &SearchScene::RowTapped<&SearchScene::OnSendClick>)
        .Handler("OnWithdrawClick", &SearchScene::RowTapped<&SearchScene::OnWithdrawClick>)
        .Handler("OnAcceptClick", &SearchScene::RowTapped<&SearchScene::OnAcceptClick>)
        .Handler("OnRejectClick", &SearchScene::RowTapped<&SearchScene::OnRejectClick>)
        .Handler("OnUnblockClick", &SearchScene::RowTapped<&SearchScene::OnUnblockClick>);
}
