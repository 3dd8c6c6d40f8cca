/*
 * Lists the player's friends, requests and blocked players, and carries out what the player
 * chooses to do with them. LoadItems reads the entries from the service, adds who is online, sorts
 * them and hands them to the table, whose populate callback draws a row from its entry. Which
 * panel a row shows is kept as boolean flags inside the entry itself: a tap handler changes the
 * flags in a copy of the items and gives the copy back to the table. A confirmed action goes
 * through StartAction to RunAction, which awaits the service, shows the outcome on the row's
 * banner and then updates the entry or reloads the list. Awaiting code may outlive a row or be
 * overtaken by a newer load, so it checks for both before going on.
 */
#include "screens/FriendsScene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/TextFormat.h"
#include "engine/Stage.h"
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

// How long RunAction leaves the result banner up before it reloads the list or hides the banner.
constexpr std::chrono::milliseconds FeedbackShown{1100};
// The message moves this far less than a confirmation panel is wide (the panel's own margin).
constexpr float MessageAllowance = 100;

// Key of the flag for a row's main panel. It is stored in the entry next to the profile data, so a
// row reused for another entry draws that entry's state and not its own past.
constexpr const char* MainFlag = "buttonsVisible";
// The confirmation flags, each with its panel, question, status line (none: unchanged) and colour.
struct Confirmation {
    const char* Flag;
    const char* Panel;
    // Functions rather than strings, so the translation is looked up each time a row is drawn and
    // follows a change of language.
    std::string (*Message)();
    std::string (*Notification)();
    engine::Color Left;
};
constexpr engine::Color LifeGreen = playerrows::Rgba(43, 182, 115);
// ClearFlags takes its keys from this array and PopulateTableItem its panels, so a confirmation
// added here is cleared and drawn without further code there.
const Confirmation Confirmations[] = {
    {"donateCheckButtonsVisible", "DonateCheckButtons", [] { return TavrinLocalizer::Localize("Sure to\nDonate?"); },
     [] { return TavrinLocalizer::Localize("Donate"); }, LifeGreen},
    {"removeCheckButtonsVisible", "RemoveCheckButtons", [] { return TavrinLocalizer::Localize("Sure to\nRemove?"); },
     [] { return TavrinLocalizer::Localize("Remove"); }, playerrows::PureRed},
    {"withdrawCheckButtonsVisible", "WithdrawCheckButtons", [] { return TavrinLocalizer::Localize("Are You Sure?"); },
     nullptr, playerrows::PureRed},
    {"playCheckButtonsVisible", "PlayCheckButtons", [] { return TavrinLocalizer::Localize("Do You Want to Play?"); },
     nullptr, LifeGreen},
    {"blockCheckButtonsVisible", "BlockCheckButtons", [] { return TavrinLocalizer::Localize("Sure to Block?"); },
     nullptr, LifeGreen},
};
// The relations listed after the friends, in this order.
constexpr const char* OtherCodes[] = {"R", "T", "B1"};
// The panels a StatusLook may name. PopulateTableItem opens and closes main panels by going
// through this list, so a panel missing here would not open.
constexpr const char* MainPanels[] = {"WithdrawButton", "AcceptRejectButtons", "UnBlockCheckButtons",
                                      "PlayRemoveButtons"};

// The fixed labels, by object name.
constexpr const char* StaticLabelNames[] = {
    "Text - Donate",         "Text - DonateButton",      "Text - DonateRemove",     "Text - PlayRemove",
    "Text - Play",           "Text - Accept",            "Text - Reject",           "Text - Withdraw",
    "Text - Friends",        "Text - BlockCheckConfirm", "Text - UnBlockCheckConfirm", "Text - BlockCheckCancel",
    "Text - UnBlockCheckCancel",
};
// Their texts, in the order of StaticLabelNames.
std::vector<std::string> StaticLabelTexts() {
    using L = TavrinLocalizer;
    // Matched to the names by position alone: index 4 is "Text - Play" with "Play", index 8 is
    // "Text - Friends" with "FRIENDS". Both lists have to grow together, because
    // LocalizeStaticLabels indexes this one with positions from the other.
    return {L::Localize("Donated"), L::Localize("Donate"),  L::Localize("Remove"),   L::Localize("Remove"),
            L::Localize("Play"),    L::Localize("Accept"),  L::Localize("Reject"),   L::Localize("Withdraw"),
            L::Localize("FRIENDS"), L::Localize("Confirm"), L::Localize("Confirm"),  L::Localize("Cancel"),
            L::Localize("Cancel")};
}

// Closes whatever the entry has open. Keys that are missing are created as false, so a cleared
// entry carries the full set of flags.
void ClearFlags(Json& entry) {
    // Assigning by key to a JSON value such as a number or an array throws, and a null would
    // silently become an object.
    if (!entry.is_object()) return;
    entry[MainFlag] = false;
    for (const auto& c : Confirmations) entry[c.Flag] = false;
}

// A row without a text of that name is left as it is.
void SetText(const engine::DisplayObject& row, const char* name, std::string value) {
    if (auto* text = Part<engine::Text>(row, name)) text->SetText(std::move(value));
}

// The look of a relation: its left colour, status line and main panel.
struct StatusLook {
    engine::Color Left;
    std::string Notification;
    const char* Panel;
};

// Chooses a row's resting look from its status code. An open confirmation may later replace the
// colour and the status line.
std::optional<StatusLook> LookOf(const Json& entry) {
    const std::string status = TextOf(entry, "status");
    if (status == "R")
        return StatusLook{playerrows::Rgba(135, 135, 135), TavrinLocalizer::Localize("Withdraw"), "WithdrawButton"};
    if (status == "T")
        return StatusLook{playerrows::Rgba(252, 175, 23), TavrinLocalizer::Localize("Block"), "AcceptRejectButtons"};
    if (status == "B1")
        return StatusLook{playerrows::Rgba(221, 66, 80), TavrinLocalizer::Localize("Unblock"), "UnBlockCheckButtons"};
    // A life request changes a friend's colour and status line but not the panel: both cases open
    // "PlayRemoveButtons".
    if (status == "F") {
        if (FlagOf(entry, "lifeRequested"))
            return StatusLook{LifeGreen, TavrinLocalizer::Localize("Needs a Life"), "PlayRemoveButtons"};
        return StatusLook{playerrows::ToColor(GameConsts::LettrixBlue), TavrinLocalizer::Localize("Gift a Life?"),
                          "PlayRemoveButtons"};
    }
    // An unknown status has no look: PopulateTableItem then draws it grey, with an empty status
    // line and no main panel.
    return std::nullopt;
}

}  // namespace

// Adapts a row handler to the pointer-event form that Register needs. The handler is a template
// argument, so one body serves the whole set of row controls.
template <void (FriendsScene::*Handler)(engine::DisplayObject&)>
void FriendsScene::OnRowEvent(const engine::PointerEvent& event) {
    // The event names the control inside the row, so the row is looked up from it; Hit stands in
    // when there is no press target.
    engine::DisplayObject* row = RowOf(event.PressTarget ? event.PressTarget : event.Hit);
    if (!row) {
        spdlog::warn("A friend row control was tapped without a row under the pointer");
        return;
    }
    (this->*Handler)(*row);
}

void FriendsScene::OnStart() {
    // Loading, drawing and the tap handlers go through the table, so a scene without one stops
    // here.
    if (!Table) throw base::InvalidOperationException("The friend list has no table");
    // The item type given here has to be the one later asked for with Items<Json>().
    Table->SetPopulateItem<Json>([this](engine::DisplayObject& row, const Json& item, int index) {
        playerrows::StackRow(row, index, RowGap);
        PopulateTableItem(row, index, item);
    });
    _friends = Json::array();
    // The table starts empty. _loadsDone is still 0 at this point, so the line about having no
    // friends stays hidden until a load has finished.
    Table->SetItems(std::vector<Json>());
}

base::Task<> FriendsScene::OnStartAsync() {
    // The list is filled before the scene counts as started.
    co_await LoadItems();
}

// Rows build their texts while being populated, so they are refreshed to pick up the new language.
// This also works before the first load, when the table has no entries.
void FriendsScene::OnLocalize() {
    LocalizeStaticLabels();
    ShowEmptyLine();
    if (Table) Table->RefreshItems();
}

engine::DisplayObject* FriendsScene::RowOf(engine::DisplayObject* object) const {
    return Table ? Table->RowOf(object) : nullptr;
}

// Gives the entry's position in the table's current items, or nothing when the object is in no row
// or the row has no item. A result also means that Items<Json>() is not null, which the handlers
// rely on when they dereference it. The index holds until the items are next replaced.
std::optional<std::size_t> FriendsScene::IndexOf(engine::DisplayObject& go) const {
    engine::DisplayObject* row = RowOf(&go);
    if (!row) return std::nullopt;
    const auto index = Table->GetItemIndex(*row);
    const auto* items = Table->Items<Json>();
    if (!index || !items || *index >= items->size()) return std::nullopt;
    return index;
}

// Rebuilds the whole list from the service. Loads may overlap, for instance when a pull to refresh
// comes during an action's reload; the latest one started fills the table.
base::Task<> FriendsScene::LoadItems() {
    // The number is taken before the first wait and compared after it. If load 1 is waiting when
    // load 2 begins, the counter reads 2, so load 1 finds 1 != 2 and leaves the table to load 2.
    const int load = ++_loadsStarted;
    Json friends = Service().Friends();
    if (!friends.is_array()) friends = Json::array();
    std::vector<Json> entries;
    for (Json& entry : friends) {
        // Dropping anything that is not an object lets the code below set and read entries by key.
        if (!entry.is_object()) continue;
        // A reload therefore closes open panels and questions, apart from the answer buttons of
        // incoming requests.
        ClearFlags(entry);
        // Incoming requests show their answer at once.
        if (TextOf(entry, "status") == "T") entry[MainFlag] = true;
        entries.push_back(entry);
    }
    // _friends holds the new list during the online check and is replaced once the online state is
    // known.
    _friends = Json(entries);

    // Who is online; any failure counts everyone as offline.
    Json online = Json::object();
    try {
        std::vector<std::int32_t> ids = playerrows::IdsOf(entries);
        online = co_await Service().OnlineUsers(std::move(ids));
    } catch (const base::OwnerGoneException&) {
        // The end of the owner is not a failed online check: going on from here would use a scene
        // that no longer exists.
        throw;
    } catch (const std::exception& e) {
        spdlog::warn("The online check of the friend list failed: {}", e.what());
    }
    // A newer load has begun meanwhile: its answer is the one to show.
    if (load != _loadsStarted) co_return;
    // This has to come before the split below, which copies the entries, and before the sort,
    // which reads isOnline. After a failed check `online` is still an empty object.
    playerrows::ApplyOnline(entries, online);
    _friends = Json(entries);

    std::vector<Json> friendRows;
    std::vector<Json> others;
    // The outer loop runs over the codes, so entries are grouped by relation and keep the
    // profile's order within a group: T1, R1, R2 becomes R1, R2, T1. An entry whose status is
    // neither one of these codes nor "F" gets no row.
    for (const char* code : OtherCodes)
        for (const Json& entry : entries)
            if (TextOf(entry, "status") == code) others.push_back(entry);
    for (const Json& entry : entries)
        if (TextOf(entry, "status") == "F") friendRows.push_back(entry);
    // Online friends come first, then those who gave the player more lives. Offline with 9, online
    // with 2 and online with 5 become online 5, online 2, offline 9; ties keep the profile's
    // order.
    std::stable_sort(friendRows.begin(), friendRows.end(), [](const Json& a, const Json& b) {
        const bool onlineA = FlagOf(a, "isOnline"), onlineB = FlagOf(b, "isOnline");
        if (onlineA != onlineB) return onlineA;
        return IntOf(a, "donatedLifeToUser") > IntOf(b, "donatedLifeToUser");
    });
    friendRows.insert(friendRows.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    // Counted before the vector is moved into the table, after which its size can no longer be
    // relied on.
    const std::size_t count = friendRows.size();
    Table->SetItems(std::move(friendRows));
    playerrows::FitContent(*Table, count, RowGap);
    LocalizeStaticLabels();
    // Raised before ShowEmptyLine, which keeps the line hidden while the count is 0.
    ++_loadsDone;
    ShowEmptyLine();
}

void FriendsScene::ShowEmptyLine() {
    auto* line = GetComponentInChildren<engine::Text>("Text - Empty", true);
    if (!line) return;
    line->SetText(TavrinLocalizer::Localize("You have no friends yet."));
    // An empty table before the first finished load means that the list is still on its way, not
    // that there are no friends.
    line->Owner().SetActive(_loadsDone > 0 && Table && Table->ItemCount() == 0);
}

void FriendsScene::LocalizeStaticLabels() {
    // Found once: the labels sit in the top bar and the row template, which live as long as the scene.
    if (!_staticLabelsFound) {
        // Set before the search, so a label that was not found is not searched for again on later
        // calls.
        _staticLabelsFound = true;
        for (std::size_t i = 0; i < std::size(StaticLabelNames); ++i)
            if (auto* text = GetComponentInChildren<engine::Text>(StaticLabelNames[i], true))
                _staticLabels.emplace_back(text, i);
    }
    // The texts are fetched anew on each call, while the labels and their positions in the name
    // list are remembered.
    const std::vector<std::string> texts = StaticLabelTexts();
    for (const auto& [text, i] : _staticLabels) text->SetText(texts[i]);
}

// Draws one entry in layers: the plain texts, then the look and main panel of its relation, then
// an open confirmation over both. Rows are reused, so whatever one entry may change has to be set
// back for the next.
void FriendsScene::PopulateTableItem(engine::DisplayObject& row, int /*index*/, const Json& value) {
    // Without a name the row is named by its id: an entry with id 17 becomes "Friend - #17".
    const std::string displayName = TextOf(value, "displayName");
    // Rows are named after their friend so that scripts and tests can point at one.
    row.SetName("Friend - " + (displayName.empty() ? "#" + std::to_string(IntOf(value, "id", 0)) : displayName));
    const std::string points = TavrinUtils::FormatPoint(IntOf(value, "totalPoints"));
    SetText(row, "Text - Name", playerrows::NameLine(value));
    SetText(row, "Text - TotalPoints", base::Format(TavrinLocalizer::Localize("Points: {0}"), points));
    SetText(row, "Text - Donate", base::Format(TavrinLocalizer::Localize("Donated to me: {0}"),
                                               TavrinUtils::FormatPoint(IntOf(value, "donatedLifeToUser"))));
    // Emptied first, because it is filled again further down only when a panel or a confirmation
    // asks something.
    SetText(row, "Text - Message", "");

    const engine::DisplayObject* rowTemplate = Table ? Table->Template() : nullptr;
    if (auto* avatar = Part<engine::Image>(row, "Image - Avatar")) {
        const auto* templateAvatar = rowTemplate ? Part<engine::Image>(*rowTemplate, "Image - Avatar") : nullptr;
        auto sprite = GameConsts::GetAvatarSprite(std::string_view(TextOf(value, "avatar")));
        // An unknown avatar falls back to the template's picture rather than the row's own, which
        // may belong to the friend the row showed before.
        avatar->Sprite = sprite ? *sprite : (templateAvatar ? templateAvatar->Sprite : avatar->Sprite);
    }

    const std::optional<StatusLook> look = LookOf(value);
    auto* left = Part<engine::Image>(row, "Image - BGLeft");
    auto* notification = Part<engine::Text>(row, "Text - Notification");
    if (left) left->SetColor(look ? look->Left : playerrows::Grey);
    if (notification) notification->SetText(look ? look->Notification : std::string());
    if (auto* icon = Part<engine::Image>(row, "Image - Icon")) {
        const bool isFriend = TextOf(value, "status") == "F";
        icon->Owner().SetActive(isFriend);
        if (isFriend && FlagOf(value, "lifeRequested")) {
            icon->Sprite = "UI/Icons/Heart";
            icon->SetColor(engine::Color::White());
        } else {
            // The icon object stays active for a friend who asks for nothing, but full
            // transparency hides a heart left from an earlier entry.
            icon->SetColor({1, 1, 1, 0});
        }
    }

    const float rowWidth = row.Rect().Size().x;
    const std::string mainPanel = look ? look->Panel : "";
    // The flag alone is not enough: an entry of unknown status has no panel to open.
    const bool mainOpen = FlagOf(value, MainFlag) && !mainPanel.empty();
    // Beside an open panel the three lines end where the question would, so a long name shrinks
    // instead of running under the buttons.
    const auto* templateMessage = rowTemplate ? Part<engine::Text>(*rowTemplate, "Text - Message") : nullptr;
    // Both possible right edges are read from the template, not from the row, so the lines get
    // their full width back when the panel closes and repeated drawing does not shift them.
    for (const char* line : {"Text - Name", "Text - TotalPoints", "Text - Donate"}) {
        auto* text = Part<engine::Text>(row, line);
        const auto* authored = rowTemplate ? Part<engine::Text>(*rowTemplate, line) : nullptr;
        if (!text || !authored) continue;
        auto& rect = text->Owner().Rect();
        const float right = mainOpen && templateMessage ? templateMessage->Owner().Rect().OffsetMax().x
                                                        : authored->Owner().Rect().OffsetMax().x;
        rect.SetOffsetMax({right, rect.OffsetMax().y});
    }
    if (mainOpen) {
        for (const char* panel : MainPanels) {
            auto* item = Part<ActionItem>(row, panel);
            if (!item) continue;
            if (mainPanel == panel)
                item->OpenButtons(rowWidth);
            else
                item->CloseButtons(rowWidth);  // a reused row may have shown another relation
        }
        // These two panels ask a question, which takes the place of the three lines. The withdraw
        // and play panels leave the lines visible.
        if (mainPanel == "AcceptRejectButtons" || mainPanel == "UnBlockCheckButtons") {
            SetText(row, "Text - Name", "");
            SetText(row, "Text - TotalPoints", "");
            SetText(row, "Text - Donate", "");
            SetText(row, "Text - Message",
                    mainPanel == "AcceptRejectButtons"
                        ? base::Format(TavrinLocalizer::Localize("Is {0}\na Friend?\nPoints: {1}"), displayName, points)
                        : base::Format(TavrinLocalizer::Localize("Unblock\n{0}"), displayName));
        }
    } else {
        for (const char* panel : MainPanels)
            if (auto* item = Part<ActionItem>(row, panel)) item->CloseButtons(rowWidth);
    }

    // The message starts from the template's right edge, then makes room for an open confirmation.
    auto* message = Part<engine::Text>(row, "Text - Message");
    // The reset is needed because the loop below moves the edge relative to where it stands;
    // without it, each redraw of an open question would narrow the message further.
    if (message && templateMessage) {
        auto& rect = message->Owner().Rect();
        rect.SetOffsetMax({templateMessage->Owner().Rect().OffsetMax().x, rect.OffsetMax().y});
    }
    // Runs after the main panel, so an open confirmation has the last word on the texts, the
    // colour and the status line.
    for (const auto& c : Confirmations) {
        auto* item = Part<ActionItem>(row, c.Panel);
        if (!FlagOf(value, c.Flag)) {
            if (item) item->CloseButtons(rowWidth);
            continue;
        }
        const float panelWidth = item && item->ActionRect ? item->ActionRect->Size().x : 0.0f;
        if (item) item->OpenButtons(rowWidth);
        SetText(row, "Text - Name", "");
        SetText(row, "Text - TotalPoints", "");
        SetText(row, "Text - Donate", "");
        SetText(row, "Text - Message", c.Message());
        // Withdraw, play and block give no status line of their own, so the one from LookOf stays.
        if (c.Notification && notification) notification->SetText(c.Notification());
        if (left) left->SetColor(c.Left);
        if (message) {
            auto& rect = message->Owner().Rect();
            // With a template edge of -20 and a panel 300 wide, the message ends at -20 + 100 -
            // 300 = -220.
            rect.SetOffsetMax({rect.OffsetMax().x + MessageAllowance - panelWidth, rect.OffsetMax().y});
        }
    }
    LocalizeStaticLabels();
}

// Toggles the row's main panel. A row showing a confirmation has its main flag off, so a tap there
// swaps the question for the main panel.
void FriendsScene::OnTableItemClicked(engine::DisplayObject& go) {
    LocalizeStaticLabels();
    const auto index = IndexOf(go);
    if (!index) return;
    // Changes are made on a copy and take effect when SetItems replaces the table's items.
    std::vector<Json> items = *Table->Items<Json>();
    if (FlagOf(items[*index], MainFlag)) {
        items[*index][MainFlag] = false;
    } else {
        // One row open at a time.
        for (std::size_t i = 0; i < items.size(); ++i) {
            ClearFlags(items[i]);
            items[i][MainFlag] = i == *index;
        }
    }
    // The closing branch above does not call ClearFlags, so the confirmations of the tapped row
    // are cleared here for both cases.
    for (const auto& c : Confirmations) items[*index][c.Flag] = false;
    Table->SetItems(std::move(items));
}

// Unlike a tap on the row, this leaves the other rows' panels as they are.
void FriendsScene::OnAvatarClick(engine::DisplayObject& go) {
    const auto index = IndexOf(go);
    if (!index) return;
    const std::string status = TextOf((*Table->Items<Json>())[*index], "status");
    // A friend's avatar offers a life, a request's offers the block; the others act as the row.
    const char* toggled = status == "F" ? "donateCheckButtonsVisible" : status == "T" ? "blockCheckButtonsVisible" : nullptr;
    if (!toggled) {
        OnTableItemClicked(go);
        return;
    }
    std::vector<Json> items = *Table->Items<Json>();
    Json& entry = items[*index];
    // Read before ClearFlags wipes it, so that a second tap on the avatar closes the question
    // again.
    const bool open = !FlagOf(entry, toggled);
    ClearFlags(entry);
    entry[toggled] = open;
    Table->SetItems(std::move(items));
}

// Leaves the row with the single flag `open` set, or with none when it is null. The index must be
// valid for the current items; callers take it from IndexOf just before.
void FriendsScene::SetFlags(std::size_t index, const char* open) {
    std::vector<Json> items = *Table->Items<Json>();
    ClearFlags(items[index]);
    if (open) items[index][open] = true;
    Table->SetItems(std::move(items));
}

// Closes the main panel along with the question; a tap on the row brings the main panel back.
void FriendsScene::OnCancelClick(engine::DisplayObject& go) {
    if (const auto index = IndexOf(go)) SetFlags(*index, nullptr);
}

// This handler and the three after it merely open a question. Nothing is sent until the matching
// confirm handler runs.
void FriendsScene::OnDonateClick(engine::DisplayObject& go) {
    if (const auto index = IndexOf(go)) SetFlags(*index, "donateCheckButtonsVisible");
}

void FriendsScene::OnPlayClick(engine::DisplayObject& go) {
    if (const auto index = IndexOf(go)) SetFlags(*index, "playCheckButtonsVisible");
}

void FriendsScene::OnWithdrawClick(engine::DisplayObject& go) {
    if (const auto index = IndexOf(go)) SetFlags(*index, "withdrawCheckButtonsVisible");
}

void FriendsScene::OnRemoveClick(engine::DisplayObject& go) {
    if (const auto index = IndexOf(go)) SetFlags(*index, "removeCheckButtonsVisible");
}

// Accept and unblock start without a separate confirmation, because their main panel already asks
// the question.
void FriendsScene::OnAcceptClick(engine::DisplayObject& go) { StartAction(go, Action::Accept); }
void FriendsScene::OnDonateConfirmClick(engine::DisplayObject& go) { StartAction(go, Action::Donate); }
void FriendsScene::OnRemoveConfirmClick(engine::DisplayObject& go) { StartAction(go, Action::Remove); }
void FriendsScene::OnWithdrawConfirmClick(engine::DisplayObject& go) { StartAction(go, Action::Withdraw); }
void FriendsScene::OnBlockConfirmClick(engine::DisplayObject& go) { StartAction(go, Action::Block); }
void FriendsScene::OnUnBlockConfirmClick(engine::DisplayObject& go) { StartAction(go, Action::Unblock); }

void FriendsScene::OnPlayConfirmClick(engine::DisplayObject& go) {
    const auto index = IndexOf(go);
    if (!index) return;
    // The id is read before SetFlags replaces the items.
    const std::int64_t userId = IntOf((*Table->Items<Json>())[*index], "id", 0);
    SetFlags(*index, nullptr);
    // The waiting screen makes the private room and checks the id; lives are not needed to ask.
    TavrinSceneManager& manager = Application().SceneManager();
    // The task is not tied to this scene and captures just the manager and the id, so it does not
    // depend on the scene lasting through the change of screen.
    TavrinAsync::Run([&manager, userId]() {
        return manager.Go("MatchScene", TavrinSceneArguments{{"UserId", userId}}, true);
    });
}

// Checks the entry, closes its panels and starts the request as a task owned by this scene.
void FriendsScene::StartAction(engine::DisplayObject& go, Action action) {
    const auto index = IndexOf(go);
    if (!index) return;
    const std::int64_t id = IntOf((*Table->Items<Json>())[*index], "id", -1);
    // The service takes 32-bit ids: 2147483647 passes, 2147483648 is turned away, and the cast
    // below cannot change the value. A missing id reads as -1 and is turned away too.
    if (id < 0 || id > std::numeric_limits<std::int32_t>::max()) {
        spdlog::warn("A friend row without a usable id was acted on");
        return;
    }
    SetFlags(*index, nullptr);
    engine::DisplayObject* row = RowOf(&go);
    // The action carries the id and not the index, because a reload during the wait may reorder
    // the items.
    const auto friendId = static_cast<std::int32_t>(id);
    TavrinAsync::Run(*this, [this, row, action, friendId]() { return RunAction(row, action, friendId); });
}

base::Task<bool> FriendsScene::Operation(LettrixService& service, Action action, std::int32_t friendId) {
    switch (action) {
        case Action::Accept: return service.AcceptFriendRequest(friendId);
        case Action::Donate: return service.DonateLife(friendId);
        case Action::Block: return service.BlockFriend(friendId);
        case Action::Unblock: return service.UnblockFriend(friendId);
        // Removing a friend and withdrawing a request are the same service call, made after the
        // switch.
        case Action::Remove:
        case Action::Withdraw: break;
    }
    return service.RemoveFriend(friendId);
}

// Runs one action from request to feedback: banner on, await the service, show the outcome, then
// update or reload. `done` is the service's answer; `refused` means an exception that ShowRefusal
// has dealt with.
base::Task<> FriendsScene::RunAction(engine::DisplayObject* row, Action action, std::int32_t friendId) {
    // The row may be destroyed meanwhile (a reload with fewer rows); the screen's going ends this task.
    const auto rowLife = row->Liveness();
    if (engine::DisplayObject* banner = playerrows::BannerOf(*row)) banner->SetActive(true);
    bool done = false;
    bool refused = false;
    try {
        done = co_await Operation(Service(), action, friendId);
    } catch (const base::OwnerGoneException&) {
        throw;  // the screen has gone
    } catch (...) {
        // A failure that ShowRefusal does not handle is passed on to whoever runs the task.
        if (!ShowRefusal(Application(), std::current_exception())) throw;
        // The reload has to wait until after the handler, since C++ does not allow co_await inside
        // a catch block.
        refused = true;
    }
    if (refused) {
        // Nothing changed: the list shows the profile as it is.
        if (engine::DisplayObject* banner = rowLife.expired() ? nullptr : playerrows::BannerOf(*row))
            banner->SetActive(false);
        co_await LoadItems();
        co_return;
    }

    std::string word;
    const char* panel = nullptr;
    switch (action) {
        case Action::Accept:
            word = done ? TavrinLocalizer::Localize("ACCEPTED") : TavrinLocalizer::Localize("REJECTED");
            panel = "AcceptRejectButtons";
            break;
        case Action::Donate:
            // The player's lives are read after the answer, to tell a donation that failed for
            // want of lives from any other failure.
            word = done                       ? TavrinLocalizer::Localize("DONATED")
                   : Service().UserLife() <= 0 ? TavrinLocalizer::Localize("NOT ENOUGH LIFE")
                                               : TavrinLocalizer::Localize("FAILED");
            panel = "DonateCheckButtons";
            break;
        case Action::Block:
            word = done ? TavrinLocalizer::Localize("BLOCKED") : TavrinLocalizer::Localize("FAILED");
            panel = "BlockCheckButtons";
            break;
        case Action::Unblock:
            word = done ? TavrinLocalizer::Localize("UNBLOCKED") : TavrinLocalizer::Localize("FAILED");
            panel = "UnBlockCheckButtons";
            break;
        case Action::Remove:
            word = done ? TavrinLocalizer::Localize("REMOVED") : TavrinLocalizer::Localize("FAILED");
            panel = "RemoveCheckButtons";
            break;
        case Action::Withdraw:
            word = done ? TavrinLocalizer::Localize("WITHDRAWN") : TavrinLocalizer::Localize("FAILED");
            panel = "WithdrawCheckButtons";
            break;
    }
    // The wait for the service may have outlasted the row, so it is touched only while it still
    // exists.
    if (!rowLife.expired()) {
        playerrows::ShowBanner(*row, done ? SuccessColor : FailureColor, std::move(word));
        if (auto* item = Part<ActionItem>(*row, panel)) item->CloseButtons(row->Rect().Size().x);
    }
    // After accepting or donating the row keeps its place; the other actions reload the list once
    // the feedback has been shown.
    const bool stays = action == Action::Accept || action == Action::Donate;
    if (stays && done) {
        // The row stays where it is and shows the entry as the profile now has it.
        const auto updated = Service().GetFriend(friendId);
        const auto* current = Table->Items<Json>();
        // Keys from the profile overwrite those of the item, and keys the profile lacks are kept.
        // A changed status is drawn at once, but the row is not sorted into its new group until
        // the next load.
        if (updated && updated->is_object() && current) {
            std::vector<Json> items = *current;
            for (Json& item : items)
                if (IntOf(item, "id", -1) == friendId)
                    for (const auto& [key, value] : updated->items()) item[key] = value;
            Table->SetItems(std::move(items));
        }
    }
    // Redraws after a failure too, when no items were replaced.
    if (stays) Table->RefreshItems();
    co_await base::Delay(FeedbackShown);
    if (!stays) co_await LoadItems();
    // Checked once more, because the delay and the reload are further chances for the row to be
    // destroyed.
    if (engine::DisplayObject* banner = rowLife.expired() ? nullptr : playerrows::BannerOf(*row))
        banner->SetActive(false);
}

// May be called while another load is running: LoadItems drops the answer of the older one.
void FriendsScene::Reload() {
    TavrinAsync::Run(*this, [this]() { return LoadItems(); });
}

void FriendsScene::OnUpdate() {
    if (!ContentRect) return;
    const float y = ContentRect->AnchoredPosition().y;
    // The refresh picture fades in with the distance pulled, in either direction: 100 units give
    // an opacity of 0.5, and 200 or more give 1.
    if (RefreshImage) RefreshImage->SetColor({1, 1, 1, std::min(1.0f, std::abs(y) * 0.005f)});
    engine::Stage* stage = Owner().GetStage();
    // Mouse and touch count alike. Without a stage the pointer is taken as not down.
    const bool down = stage && (stage->Input().IsPointerDown(0) || stage->Input().TouchCount() > 0);
    // The list may already be springing back in the frame of the release: the last held pull counts too.
    if (_pointerWasDown && !down && std::min(y, _heldY) < RefreshPull) Reload();
    // Both values are stored after the check, so it compares this frame with the one before. The
    // reload thus starts in the single frame where the pointer goes from down to up, and not again
    // while it stays up.
    _pointerWasDown = down;
    _heldY = y;
}

// The strings are the names the members are registered under, separate from the C++ names. Row
// handlers are wrapped in OnRowEvent, which turns the pointer event into the row they expect.
void FriendsScene::Register(engine::SceneRegistry& registry) {
    TavrinRegisterScene<FriendsScene>(registry, "FriendsScene")
        .Field("Table", &FriendsScene::Table)
        .Field("ContentRect", &FriendsScene::ContentRect)
        .Field("RefreshImage", &FriendsScene::RefreshImage)
        .Handler("OnTableItemClicked", &FriendsScene::OnRowEvent<&FriendsScene::OnTableItemClicked>)
        .Handler("OnAvatarClick", &FriendsScene::OnRowEvent<&FriendsScene::OnAvatarClick>)
        .Handler("OnCancelClick", &FriendsScene::OnRowEvent<&FriendsScene::OnCancelClick>)
        .Handler("OnDonateClick", &FriendsScene::OnRowEvent<&FriendsScene::OnDonateClick>)
        .Handler("OnPlayClick", &FriendsScene::OnRowEvent<&FriendsScene::OnPlayClick>)
        .Handler("OnWithdrawClick", &FriendsScene::OnRowEvent<&FriendsScene::OnWithdrawClick>)
        .Handler("OnRemoveClick", &FriendsScene::OnRowEvent<&FriendsScene::OnRemoveClick>)
        .Handler("OnAcceptClick", &FriendsScene::OnRowEvent<&FriendsScene::OnAcceptClick>)
        .Handler("OnDonateConfirmClick", &FriendsScene::OnRowEvent<&FriendsScene::OnDonateConfirmClick>)
        .Handler("OnRemoveConfirmClick", &FriendsScene::OnRowEvent<&FriendsScene::OnRemoveConfirmClick>)
        .Handler("OnWithdrawConfirmClick", &FriendsScene::OnRowEvent<&FriendsScene::OnWithdrawConfirmClick>)
        .Handler("OnBlockConfirmClick", &FriendsScene::OnRowEvent<&FriendsScene::OnBlockConfirmClick>)
        .Handler("OnUnBlockConfirmClick", &FriendsScene::OnRowEvent<&FriendsScene::OnUnBlockConfirmClick>)
        .Handler("OnPlayConfirmClick", &FriendsScene::OnRowEvent<&FriendsScene::OnPlayConfirmClick>);
}
