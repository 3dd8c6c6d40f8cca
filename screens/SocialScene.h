#pragma once
// The social hub behind the main menu's social button: the friend list, the chats, the four player
// lists, the player search by name and the friend request by public id, and the request for lives
// from friends. Its two badges say that a friend request waits or that a friend has written.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Task.h"
#include "engine/Color.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/SceneRegistry.h"
#include "engine/Tween.h"
#include "screens/LettrixFrameScene.h"

class SocialScene : public LettrixFrameScene {
public:
    // How long the life-request banner stays before it is hidden.
    static constexpr double FeedbackSeconds = 1.1;
    // One pass of a badge's fade, seconds.
    static constexpr double BadgeFadeSeconds = 1.0;
    // The banner colour of a refusal.
    static constexpr engine::Color RefusedColor{1, 0, 0, 1};
    // Most characters the name and id fields take.
    static constexpr int NameCharacterLimit = 20;
    static constexpr int IdCharacterLimit = 12;

    // The display name to search for, and the public id to send a friend request to.
    engine::InputField* SearchByNameInputField = nullptr;
    engine::InputField* SearchByIdInputField = nullptr;
    // The badges on the friends and the chat buttons; hidden until there is something to tell.
    engine::Image* CheckFriendsBadge = nullptr;
    engine::Image* ChatFriendsBadge = nullptr;

    // Navigation, with history.
    void OnFriendsClick();
    void OnChatClick();
    void OnLocalRankingClicked();
    void OnGlobalRankingClicked();
    void OnRandomLocalsClicked();
    void OnRandomGlobalsClicked();
    // Opens the search results for the name field's text; a blank field does nothing.
    void OnSearchByNameDone();
    // Sends a friend request to the player whose public id the id field holds; the result shows on
    // the banner of "AddFriend/ActionButtons".
    void OnAddFriendById();
    // Asks the friends for lives; the banner of "RequestLives" tells the result or the wait left.
    void OnRequestLive();

    // Decides both badges from the friend entries and the chat store's unread chats.
    base::Task<> CheckBadgeNotifications();
    // Writes every label in the current language.
    void UpdateTexts();

    // The public id `text` stands for (surrounding spaces allowed), or none when it is no whole
    // 32-bit number or out of the public-id range.
    static std::optional<std::int32_t> ParseTavrinId(std::string_view text);

    // The fades running on the badges, null until a badge is shown.
    const std::shared_ptr<engine::Tween>& FriendsBadgeFade() const { return _friendsBadgeFade; }
    const std::shared_ptr<engine::Tween>& ChatBadgeFade() const { return _chatBadgeFade; }

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    // Every time the scene is shown: the badge check.
    void OnEnable() override;
    // The chat button leads nowhere while the game has no chat screen.
    void OnStart() override;
    void OnLocalize() override;
    // Stops the badge fades.
    void OnDestroy() override;

private:
    // Goes to `sceneName` with `args`, or says the screen is still to come.
    void GoTo(std::string sceneName, TavrinSceneArguments args = {});
    base::Task<> AddFriendById(std::string text);
    base::Task<> RequestLives();
    // Shows `badge` and starts its endless fade.
    std::shared_ptr<engine::Tween> ShowBadge(engine::Image& badge);

    std::shared_ptr<engine::Tween> _friendsBadgeFade;
    std::shared_ptr<engine::Tween> _chatBadgeFade;
};
