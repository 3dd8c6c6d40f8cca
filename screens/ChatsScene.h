#pragma once
// The chat list: the player's friends as chat partners, those who wrote first with a pulsing badge;
// a tap opens the chat with that friend, and the entry at the bottom sends one text to every friend.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Task.h"
#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/PointerEvents.h"
#include "engine/SceneRegistry.h"
#include "engine/Tween.h"
#include "frame/TavrinTable.h"
#include "screens/LettrixFrameScene.h"

class ChatsScene : public LettrixFrameScene {
public:
    using Json = nlohmann::ordered_json;

    // One pass of a badge's fade towards transparent, seconds.
    static constexpr double BadgeFadeSeconds = 1.0;

    // The list, bound from the asset; its rows are copies of the content's first child.
    TavrinTable* Table = nullptr;
    // The entry of the message to all friends.
    engine::InputField* InputText = nullptr;

    // Lists the friends ("F"), those with unread messages first, each group in profile order.
    base::Task<> LoadItems();
    // Fills `row` from friend entry `item`: name, points, donated lives, avatar and the unread badge.
    void PopulateTableItem(engine::DisplayObject& row, const Json& item);
    // A tap on `row`: opens the chat with its friend (left Control held: a generated demo chat first).
    void OnTableItemClicked(engine::DisplayObject& row);
    // Sends the entry's text to every friend, then clears the entry; blank text does nothing.
    void OnSendMessageToAllFriendsClick();

    // The friends with unread messages first, then the others, each group in the order given.
    static std::vector<Json> OrderUnreadFirst(const std::vector<Json>& friends, const std::set<std::int64_t>& unread);
    // The table row holding `object` (the object itself or one of its ancestors), or null.
    engine::DisplayObject* RowOf(engine::DisplayObject* object) const;
    // The ids of friends with unread messages, as loaded.
    const std::set<std::int64_t>& UnreadIds() const { return _unread; }

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    void OnStart() override;
    void OnLocalize() override;
    void OnDestroy() override;

private:
    void OnRowClicked(const engine::PointerEvent& event);
    // The "F" entries of the profile, in its order.
    std::vector<Json> FriendEntries() const;
    // Starts the endless fade of `row`'s badge (once per badge object).
    void StartBadgeFade(engine::Image& badge);
    base::Task<> OpenChat(std::int32_t friendId, bool demo);
    // While the list is shown, asks the store now and then who wrote; a change reloads the list, so
    // a message arriving meanwhile shows its badge.
    base::Task<> WatchUnread();
    base::Task<> SendToAllFriends(std::string text);

    std::set<std::int64_t> _unread;
    std::vector<std::shared_ptr<engine::Tween>> _badgeFades;
    bool _sending = false;
};
