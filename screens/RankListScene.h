#pragma once
// The four rank-list screens: the global and the local ranking and a random sample of global and of
// local players. One design with four data sources: each row tells the player's relation to the
// listed player and lets them say hi (send a friend request) or unblock a blocked requester.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Task.h"
#include "engine/Color.h"
#include "engine/DisplayObject.h"
#include "engine/PointerEvents.h"
#include "engine/SceneRegistry.h"
#include "frame/TavrinTable.h"
#include "screens/LettrixFrameScene.h"

class ActionButtons;

// Which list a rank-list screen shows.
enum class RankListSource { GlobalRanking, LocalRanking, GlobalRandom, LocalRandom };

class RankListScene : public LettrixFrameScene {
public:
    using Json = nlohmann::ordered_json;

    // The most rows shown; a longer answer is cut, as no list of the game is that long.
    static constexpr std::size_t MaxRows = 500;
    // The left background of a player the user has a request pending with.
    static constexpr engine::Color PendingColor{252 / 255.0f, 175 / 255.0f, 23 / 255.0f, 1};
    // The banner of a request sent or a player unblocked: the game's green, dark enough for its text.
    static constexpr engine::Color SuccessColor{23 / 255.0f, 128 / 255.0f, 77 / 255.0f, 1};

    // The list, bound from the asset; its rows are copies of the content's first child, "Player".
    TavrinTable* Table = nullptr;

    // The list this screen shows.
    RankListSource Source() const { return _source; }
    // Whether this screen is one of the two rankings (numbered rows, players who blocked the user kept).
    bool IsRanking() const;
    // The localised header of this screen.
    std::string HeaderText() const;

    // Loads the rows: the screen's list, the player's friend entries merged in (the random lists drop
    // players who blocked the user), then starts the online check without waiting for it.
    base::Task<> LoadItems();
    // Fills `row` from player `item`, shown as row `index` (0 at the top).
    void PopulateTableItem(engine::DisplayObject& row, const Json& item, int index);

    // The row action of `row`: say hi, tell that a request is pending or that the user is blocked,
    // or toggle the unblock panel of a blocked requester; nothing for the user's own row or a friend.
    void OnItemClick(engine::DisplayObject& row);
    // Unblocks the player of `row`; the banner tells the result.
    void OnUnblockClick(engine::DisplayObject& row);

    // Whether `item` is the user's own row.
    bool IsOwnRow(const Json& item) const;
    // The table row holding `object` (the object itself or one of its ancestors), or null.
    engine::DisplayObject* RowOf(engine::DisplayObject* object) const;

    // Registers the four screens under their class names (and the table component type).
    static void Register(engine::SceneRegistry& registry);

protected:
    explicit RankListScene(RankListSource source) : _source(source) {}
    RankListScene(const RankListScene&) = default;

    void OnStart() override;
    void OnLocalize() override;

private:
    template <class Scene>
    static void RegisterAs(engine::SceneRegistry& registry, const char* name);

    // Button taps: find the tapped row from the event.
    void OnItemButtonClicked(const engine::PointerEvent& event);
    void OnUnblockButtonClicked(const engine::PointerEvent& event);

    // The screen's list from the service.
    base::Task<Json> FetchList();
    // Asks which listed players are online and shows it.
    base::Task<> CheckOnline();
    // The row actions that wait for the service or the banner.
    base::Task<> SayHi(engine::DisplayObject* row, std::size_t index, Json player);
    base::Task<> ShowOnRow(engine::DisplayObject* row, std::string text, engine::Color color);
    base::Task<> Unblock(engine::DisplayObject* row, std::size_t index, std::int32_t friendId);

    // Writes the header and the empty list's line in the interface language.
    void WriteLabels();
    // Shows the short line of an empty list once the list has loaded without rows.
    void ShowEmptyLine();
    // Changes the item at `index` (when it is still listed) and refreshes the rows.
    template <class Change>
    void ChangeItem(std::size_t index, Change change);

    RankListSource _source;
    // Whether the list has arrived (an empty one then shows its line).
    bool _loaded = false;
    // Rows whose action waits for the service or its banner.
    std::set<std::size_t> _busyRows;
};

// The global ranking by last week's points.
class GlobalRankListScene final : public RankListScene {
public:
    GlobalRankListScene() : RankListScene(RankListSource::GlobalRanking) {}
};

// The ranking of the player's region.
class LocalRankListScene final : public RankListScene {
public:
    LocalRankListScene() : RankListScene(RankListSource::LocalRanking) {}
};

// Players drawn at random from everyone.
class RandomGlobalsListScene final : public RankListScene {
public:
    RandomGlobalsListScene() : RankListScene(RankListSource::GlobalRandom) {}
};

// Players drawn at random from the player's region.
class RandomLocalsListScene final : public RankListScene {
public:
    RandomLocalsListScene() : RankListScene(RankListSource::LocalRandom) {}
};
