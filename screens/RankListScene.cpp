/*
 * Loads one of four player lists, shows it in a table and carries out the taps on its rows.
 * OnStart sets the callback that fills a row and then starts LoadItems, which fetches the list,
 * merges the friend entries in and hands the rows to the table. Later changes go through the data:
 * CheckOnline and ChangeItem copy the table's items, alter the copy and set it again, which
 * refills the rows. SayHi and Unblock wait for the service, so they carry the row's index beside
 * its object, and _busyRows holds that index to turn further taps away meanwhile.
 */
#include "screens/RankListScene.h"

#include <exception>
#include <limits>
#include <utility>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "base/TextFormat.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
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


// Keys the screen adds to a row for itself; they are no part of the player sent on.
constexpr const char* ScreenKeys[] = {"isFriend", "buttonsVisible", "isOnline"};

// A row without a text of that name is passed over, so the list designs may differ in the texts
// they have.
void SetText(const engine::DisplayObject& row, const char* name, std::string value) {
    if (auto* text = Part<engine::Text>(row, name)) text->SetText(std::move(value));
}

// The relation code of a row that is a friend entry.
std::string StatusOf(const Json& item) { return TextOf(item, "status"); }

// "B1" is a player the user can unblock, "B2" one who blocked the user. Both are drawn alike; the
// tap tells them apart.
bool IsBlocked(const std::string& status) { return status == "B1" || status == "B2"; }

// Text on a banner of `color`: dark on a light banner (the yellow one), else white.
engine::Color BannerTextColor(engine::Color color) {
    // The weights add up to 1, so channels from 0 to 1 give a result from 0 to 1. SuccessColor
    // comes to about 0.02 + 0.36 + 0.02 = 0.40 and gets white text; a full yellow (1, 1, 0) comes
    // to 0.93 and gets the dark one.
    const float luminance = 0.2126f * color.R + 0.7152f * color.G + 0.0722f * color.B;
    return luminance > 0.6f ? playerrows::Rgba(0x1E, 0x24, 0x33) : engine::Color::White();
}

// The relation line's colour: the one for a blocked player is subdued.
constexpr engine::Color StateColor = playerrows::Rgba(0xE8, 0xA3, 0x3D);
constexpr engine::Color BlockedStateColor = playerrows::Rgba(0xAE, 0xB8, 0xCC);

}  // namespace

// Besides the numbering this decides the last line of a row (last week's points or the donated
// figure) and whether LoadItems filters the list.
bool RankListScene::IsRanking() const {
    return _source == RankListSource::GlobalRanking || _source == RankListSource::LocalRanking;
}

std::string RankListScene::HeaderText() const {
    switch (_source) {
        case RankListSource::GlobalRanking:
            return TavrinLocalizer::Localize("GLOBAL RANKING\n+800 POINTS LAST WEEK");
        case RankListSource::LocalRanking:
            return TavrinLocalizer::Localize("LOCAL RANKING\n+800 POINTS LAST WEEK");
        case RankListSource::GlobalRandom:
            return TavrinLocalizer::Localize("RANDOM GLOBALS");
        case RankListSource::LocalRandom:
            return TavrinLocalizer::Localize("RANDOM LOCALS");
    }
    // Reached just for a value outside the enum. Without a default case the compiler can warn when
    // a new source has no header.
    return {};
}

void RankListScene::OnStart() {
    if (!Table) throw base::InvalidOperationException("The rank list has no table");
    // Set before the load starts, so that the rows can be filled as soon as SetItems brings them.
    // StackRow places the row by its index, then its content is written.
    Table->SetPopulateItem<Json>([this](engine::DisplayObject& row, const Json& item, int index) {
        playerrows::StackRow(row, index, RowGap);
        PopulateTableItem(row, item, index);
    });
    WriteLabels();
    TavrinAsync::Run(*this, [this]() { return LoadItems(); });
}

void RankListScene::OnLocalize() {
    WriteLabels();
    // The rows hold localised texts of their own, which PopulateTableItem writes again on a
    // refresh.
    if (Table) Table->RefreshItems();
}

void RankListScene::WriteLabels() {
    if (auto* header = GetComponentInChildren<engine::Text>("Text - Header", true)) header->SetText(HeaderText());
    if (auto* empty = GetComponentInChildren<engine::Text>("Text - Empty", true))
        empty->SetText(TavrinLocalizer::Localize("No players yet"));
}

// An ordinary function, not a coroutine: it picks the service call and passes its task on for
// LoadItems to await.
base::Task<RankListScene::Json> RankListScene::FetchList() {
    auto& service = Service();
    switch (_source) {
        case RankListSource::GlobalRanking: return service.GlobalRanking();
        case RankListSource::LocalRanking: return service.LocalRanking();
        case RankListSource::GlobalRandom: return service.GlobalRandomRanking();
        case RankListSource::LocalRandom: return service.LocalRandomRanking();
    }
    return service.GlobalRanking();
}

base::Task<> RankListScene::LoadItems() {
    const Json list = co_await FetchList();
    std::vector<Json> rows;
    if (list.is_array()) {
        for (const Json& player : list) {
            // A player is an object; anything else in the answer is no row.
            if (!player.is_object()) continue;
            // Tested before adding, so exactly 500 players give no warning and the 501st ends the
            // loop. Entries that are no object do not count towards the limit.
            if (rows.size() == MaxRows) {
                spdlog::warn("The rank list has more than {} players; the rest are not shown", MaxRows);
                break;
            }
            rows.push_back(player);
        }
    } else if (!list.is_null()) {
        // A null answer counts as an empty list without a warning. Either way loading goes on with
        // no rows, so the screen still reaches its empty line.
        spdlog::warn("The rank list is no list; none is shown");
    }
    // Merged before the filter below, which judges a row by its friend flag and relation code.
    playerrows::MergeFriendEntries(rows, Service().Friends());
    if (!IsRanking()) {
        // Players who blocked the user are not offered at random.
        std::erase_if(rows, [](const Json& row) { return FlagOf(row, "isFriend") && StatusOf(row) == "B2"; });
    }
    // Counted after the filter and before the rows are moved into the table, as the vector cannot
    // be relied on afterwards.
    const std::size_t count = rows.size();
    if (!Table) co_return;
    Table->SetItems(std::move(rows));
    playerrows::FitContent(*Table, count, RowGap);
    // Must be set before ShowEmptyLine, which keeps the line hidden until the list has loaded.
    _loaded = true;
    ShowEmptyLine();
    if (count > 0) TavrinAsync::Run(*this, [this]() { return CheckOnline(); });
}

void RankListScene::ShowEmptyLine() {
    auto* empty = GetComponentInChildren<engine::Text>("Text - Empty", true);
    if (!empty) return;
    // A count of 0 alone could also mean that the answer is still on its way, hence the test of
    // _loaded.
    empty->Owner().SetActive(_loaded && Table && Table->ItemCount() == 0);
}

base::Task<> RankListScene::CheckOnline() {
    // Used just up to the wait below: SetItems may replace the items meanwhile, so they are read
    // afresh after it.
    const auto* items = Table ? Table->Items<Json>() : nullptr;
    if (!items) co_return;
    std::vector<std::int32_t> ids = playerrows::IdsOf(*items);
    if (ids.empty()) co_return;
    const Json answer = co_await Service().OnlineUsers(std::move(ids));
    // The rows may have changed meanwhile (a panel opened): the answer goes onto them as they are now.
    const auto* now = Table ? Table->Items<Json>() : nullptr;
    if (!now) co_return;
    std::vector<Json> rows = *now;
    playerrows::ApplyOnline(rows, answer);
    Table->SetItems(std::move(rows));
}

bool RankListScene::IsOwnRow(const Json& item) const {
    // 0 is no public id: the player's is not known before the first login.
    const std::int32_t own = Service().UserTavrinId();
    // The fallback of -1 keeps a row without a "tavrinId" from matching a player whose id is
    // positive.
    return own != 0 && IntOf(item, "tavrinId", -1) == own;
}

void RankListScene::PopulateTableItem(engine::DisplayObject& row, const Json& item, int index) {
    const std::string name = TextOf(item, "displayName");
    // Rows are named after their player so that scripts and tests can point at one.
    row.SetName(name.empty() ? "Player" : "Player - " + name);
    const engine::DisplayObject* rowTemplate = Table ? Table->Template() : nullptr;

    if (auto* rank = Part<engine::Text>(row, "Text - Rank")) {
        // Set both ways on each fill, as is the badge below: shown in a ranking, hidden in a
        // random list. Index 0 reads "1.".
        rank->Owner().SetActive(IsRanking());
        rank->SetText(std::to_string(index + 1) + ".");
    }
    if (auto* badge = row.Find("Image - Rank")) badge->SetActive(IsRanking());

    if (auto* picture = Part<engine::Image>(row, "Image - Avatar")) {
        const auto sprite = GameConsts::GetAvatarSprite(TextOf(item, "avatar"));
        // A row can be refilled for another player, so leaving the picture alone would keep the
        // previous player's avatar.
        const auto* templatePicture = rowTemplate ? Part<engine::Image>(*rowTemplate, "Image - Avatar") : nullptr;
        // An avatar the catalogue does not know shows the template's picture.
        if (sprite)
            picture->Sprite = *sprite;
        else if (templatePicture)
            picture->Sprite = templatePicture->Sprite;
    }

    auto* left = Part<engine::Image>(row, "Image - BGLeft");
    const auto* templateLeft = rowTemplate ? Part<engine::Image>(*rowTemplate, "Image - BGLeft") : nullptr;
    auto* panel = Part<ActionItem>(row, "UnblockButtons");
    const float rowWidth = row.Rect().Size().x;
    const std::string status = StatusOf(item);
    std::string state;
    // Tested first, so the user's own row stays blue whatever relation its item carries. Here and
    // for a friend ("F") the state text stays empty.
    if (IsOwnRow(item)) {
        if (left) left->SetColor(playerrows::ToColor(GameConsts::LettrixBlue));
    } else if (!FlagOf(item, "isFriend")) {
        // Takes the template's colour back, since an earlier fill may have tinted this row.
        if (left && templateLeft) left->SetColor(templateLeft->GetColor());
        state = TavrinLocalizer::Localize("Say Hi?");
    } else if (status == "F") {
        if (left) left->SetColor(playerrows::ToColor(GameConsts::LettrixGreen));
    } else {
        if (IsBlocked(status)) {
            if (left) left->SetColor(playerrows::Grey);
            state = TavrinLocalizer::Localize("Blocked");
        } else {
            if (left) left->SetColor(PendingColor);
            state = TavrinLocalizer::Localize("Say Hi?");
        }
        // Only a blocked requester's row opens its panel.
        const bool open = IsBlocked(status) && FlagOf(item, "buttonsVisible");
        if (panel && open)
            panel->OpenButtons(rowWidth);
        else if (panel)
            panel->CloseButtons(rowWidth);
    }
    if (auto* stateText = Part<engine::Text>(row, "Text - State")) {
        stateText->SetText(std::move(state));
        // The code counts just on a friend entry, so a listed player who is none keeps the normal
        // colour.
        stateText->SetColor(IsBlocked(status) && FlagOf(item, "isFriend") ? BlockedStateColor : StateColor);
    }
    SetText(row, "Text - Unblock", TavrinLocalizer::Localize("Unblock"));
    SetText(row, "Text - Cancel", TavrinLocalizer::Localize("Cancel"));
    SetText(row, "Text - Name", playerrows::NameLine(item));
    // Localised first and filled in afterwards, so a translation can put the number where its
    // grammar wants it.
    SetText(row, "Text - Points",
            base::Format(TavrinLocalizer::Localize("Points: {0}"), TavrinUtils::FormatPoint(IntOf(item, "totalPoints"))));
    if (IsRanking())
        SetText(row, "Text - WeeklyPoints",
                base::Format(TavrinLocalizer::Localize("Last Week: {0}"),
                             TavrinUtils::FormatPoint(IntOf(item, "weeklyPoints"))));
    else
        SetText(row, "Text - Donate",
                base::Format(TavrinLocalizer::Localize("Donated: {0}"), TavrinUtils::FormatPoint(IntOf(item, "donatedLife"))));
}

engine::DisplayObject* RankListScene::RowOf(engine::DisplayObject* object) const {
    return Table ? Table->RowOf(object) : nullptr;
}

void RankListScene::OnItemButtonClicked(const engine::PointerEvent& event) {
    // PressTarget goes first and Hit stands in when there is none. Either may be a part inside the
    // row, from which RowOf finds the row.
    engine::DisplayObject* row = RowOf(event.PressTarget ? event.PressTarget : event.Hit);
    if (!row) {
        spdlog::warn("A rank-list row was clicked without a row under the pointer");
        return;
    }
    OnItemClick(*row);
}

void RankListScene::OnUnblockButtonClicked(const engine::PointerEvent& event) {
    engine::DisplayObject* row = RowOf(event.PressTarget ? event.PressTarget : event.Hit);
    if (!row) {
        spdlog::warn("A rank-list unblock button was clicked without a row under the pointer");
        return;
    }
    OnUnblockClick(*row);
}

// `change` gets all rows and the one at `index`, so it can alter the others too. It must not add
// or remove rows, as that could invalidate the reference to its second argument.
template <class Change>
void RankListScene::ChangeItem(std::size_t index, Change change) {
    const auto* items = Table ? Table->Items<Json>() : nullptr;
    if (!items || index >= items->size()) return;
    std::vector<Json> rows = *items;
    change(rows, rows[index]);
    Table->SetItems(std::move(rows));
}

void RankListScene::OnItemClick(engine::DisplayObject& row) {
    if (!Table) return;
    const auto* item = Table->GetItemValue<Json>(row);
    const auto index = Table->GetItemIndex(row);
    // An own row or one the table does not know has no action.
    if (!item || !index || IsOwnRow(*item)) return;
    // One action at a time on a row: a second tap while the first waits would only contradict it.
    if (_busyRows.contains(*index)) return;
    engine::DisplayObject* target = &row;
    const std::size_t at = *index;
    if (!FlagOf(*item, "isFriend")) {
        Json player = *item;
        // The service gets the player without the screen's additions. Erasing a key that is absent
        // does nothing.
        for (const char* key : ScreenKeys) player.erase(key);
        // The lambda just calls SayHi, whose coroutine keeps its own copies of the arguments, so
        // nothing depends on this function's locals.
        TavrinAsync::Run(*this, [this, target, at, player]() { return SayHi(target, at, player); });
        return;
    }
    const std::string status = StatusOf(*item);
    if (status == "F") return;
    if (status == "B1") {
        // One panel open at a time: this row's toggles, every other closes.
        ChangeItem(at, [](std::vector<Json>& rows, Json& clicked) {
            // Read before the loop, which clears the clicked row as well. An open panel gives
            // false and ends closed; a closed one gives true and is the one left open.
            const bool open = !FlagOf(clicked, "buttonsVisible");
            for (Json& other : rows) other["buttonsVisible"] = false;
            clicked["buttonsVisible"] = open;
        });
        return;
    }
    if (status == "B2") {
        std::string text = TavrinLocalizer::Localize("YOU HAVE BEEN BLOCKED");
        TavrinAsync::Run(*this, [this, target, text]() { return ShowOnRow(target, text, playerrows::PureRed); });
        return;
    }
    // A request is pending either way ("R", "T" and any code this game does not know yet).
    std::string text = TavrinLocalizer::Localize("ALREADY SENT");
    TavrinAsync::Run(*this, [this, target, text]() { return ShowOnRow(target, text, playerrows::Yellow); });
}

void RankListScene::OnUnblockClick(engine::DisplayObject& row) {
    if (!Table) return;
    const auto* item = Table->GetItemValue<Json>(row);
    const auto index = Table->GetItemIndex(row);
    if (!item || !index || _busyRows.contains(*index)) return;
    const std::int64_t id = IntOf(*item, "id", -1);
    // A missing id reads as -1. The upper bound matters because the service takes 32 bits:
    // 2147483648 would not survive the cast below.
    if (StatusOf(*item) != "B1" || id < 0 || id > std::numeric_limits<std::int32_t>::max()) return;
    engine::DisplayObject* target = &row;
    const std::size_t at = *index;
    const auto friendId = static_cast<std::int32_t>(id);
    TavrinAsync::Run(*this, [this, target, at, friendId]() { return Unblock(target, at, friendId); });
}

base::Task<> RankListScene::ShowOnRow(engine::DisplayObject* row, std::string text, engine::Color color) {
    auto* buttons = Part<ActionButtons>(*row, "ActionButtons");
    if (buttons) {
        // Set before the banner appears, so that its text is readable against `color` from the
        // start.
        if (auto* label = Part<engine::Text>(*row, "Text - FeedBack")) label->SetColor(BannerTextColor(color));
        auto shown = buttons->ShowFeedBack(std::move(text), color);
        co_await shown;
    }
    // Once the banner is over, or at once when the row has none, the rows are written again from
    // their items.
    if (Table) Table->RefreshItems();
}

base::Task<> RankListScene::SayHi(engine::DisplayObject* row, std::size_t index, Json player) {
    // The row may be refilled meanwhile; the screen's own going ends this task.
    const auto rowLife = row->Liveness();
    const std::int64_t id = IntOf(player, "id", -1);
    if (id < 0 || id > std::numeric_limits<std::int32_t>::max()) {
        spdlog::warn("A rank-list player without a usable id cannot be sent a friend request");
        co_return;
    }
    // From here until the erase OnItemClick and OnUnblockClick ignore this row.
    _busyRows.insert(index);
    bool sent = false;
    bool refused = false;
    try {
        sent = co_await Service().SendFriendRequest(std::move(player));
    } catch (const base::OwnerGoneException&) {
        throw;  // the screen has gone
    } catch (...) {
        // Freed before the failure is judged, so the row takes taps again whether it is explained
        // or thrown on.
        _busyRows.erase(index);
        if (!ShowRefusal(Application(), std::current_exception())) throw;
        refused = true;
    }
    _busyRows.erase(index);
    // A refusal has been answered by ShowRefusal, and a row that is gone cannot show a banner.
    if (refused || rowLife.expired()) co_return;
    std::string text = TavrinLocalizer::Localize(sent ? "SENT" : "ALREADY SENT");
    co_await ShowOnRow(row, std::move(text), sent ? SuccessColor : playerrows::Yellow);
}

base::Task<> RankListScene::Unblock(engine::DisplayObject* row, std::size_t index, std::int32_t friendId) {
    const auto rowLife = row->Liveness();
    _busyRows.insert(index);
    bool unblocked = false;
    bool refused = false;
    try {
        unblocked = co_await Service().UnblockFriend(friendId);
    } catch (const base::OwnerGoneException&) {
        throw;  // the screen has gone
    } catch (...) {
        _busyRows.erase(index);
        if (!ShowRefusal(Application(), std::current_exception())) throw;
        refused = true;
    }
    // The handler above has already freed the row, and the item keeps its status.
    if (refused) co_return;
    // Without the row the banner is left out, but the item below is still changed.
    if (!rowLife.expired()) {
        std::string text = TavrinLocalizer::Localize(unblocked ? "UNBLOCKED" : "FAILED");
        co_await ShowOnRow(row, std::move(text), unblocked ? SuccessColor : playerrows::PureRed);
    }
    // Freed after the banner, unlike in SayHi: until the change below the item still reads "B1",
    // and a tap during the banner would act on that.
    _busyRows.erase(index);
    // Unblocked, the player is a requester again: the row now tells a request is pending.
    ChangeItem(index, [unblocked](std::vector<Json>&, Json& item) {
        // On failure the status stays "B1", so the player can be unblocked in another try; the
        // panel closes in both cases.
        if (unblocked) item["status"] = "T";
        item["buttonsVisible"] = false;
    });
}

// The four classes share the base's field and handlers. The handler names lead to the methods
// taking a pointer event, which find the row and then call OnItemClick or OnUnblockClick.
template <class Scene>
void RankListScene::RegisterAs(engine::SceneRegistry& registry, const char* name) {
    TavrinRegisterScene<Scene>(registry, name)
        .template Field<TavrinTable*>("Table", &RankListScene::Table)
        .Handler("OnItemClick", &RankListScene::OnItemButtonClicked)
        .Handler("OnUnblockClick", &RankListScene::OnUnblockButtonClicked);
}

void RankListScene::Register(engine::SceneRegistry& registry) {
    RegisterAs<GlobalRankListScene>(registry, "GlobalRankListScene");
    RegisterAs<LocalRankListScene>(registry, "LocalRankListScene");
    RegisterAs<RandomGlobalsListScene>(registry, "RandomGlobalsListScene");
    RegisterAs<RandomLocalsListScene>(registry, "RandomLocalsListScene");
}
