#pragma once
// The root scene: the one scene the program opens itself. It stays for the whole run and carries
// the input blocker, the no-network indicator and the in-game log console. On its first frame it
// creates and configures the application and starts the program's long-running activities: the
// network check, login, music, notifications, invitations, advertising, analytics, log console.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Task.h"
#include "engine/Component.h"
#include "engine/DisplayObject.h"
#include "frame/TavrinSceneArguments.h"
#include "frame/TavrinSceneManager.h"

class LettrixApplication;
namespace platform {
class AudioDevice;
}
namespace engine {
class Stage;
struct Notification;
}
struct TavrinEvent;

// What the program hands the root scene.
struct RootSceneEnvironment {
    // Creates the application object (it must outlive the stage).
    std::function<LettrixApplication&()> CreateApplication;
    // The stage the scenes are shown on.
    engine::Stage* Stage = nullptr;
    // Scene folder, safe area and fade for the scene manager; the back-key rule is added here.
    TavrinSceneHost SceneHost;
    // The sound device the audio manager plays on; none leaves sound unconnected.
    platform::AudioDevice* Audio = nullptr;
    // The platform's number of the device language.
    int SystemLanguage = 0;
    // The current UTC time (the option defaults depend on it).
    std::function<std::chrono::system_clock::time_point()> UtcNow = [] { return std::chrono::system_clock::now(); };
    // Shown instead of the menu once loading is done, with its arguments (the program's --scene).
    std::optional<std::string> FirstScene;
    TavrinSceneArguments FirstSceneArguments;
};

class RootScene : public engine::ComponentOf<RootScene> {
public:
    // Seconds between network checks while reachable, and while not.
    static constexpr double ReachableCheckInterval = 30.0;
    static constexpr double UnreachableCheckInterval = 2.0;

    // A root scene that starts the program described by `environment` on its first frame.
    explicit RootScene(RootSceneEnvironment environment);
    RootScene(const RootScene& other);
    ~RootScene() override;

    std::string_view TypeName() const override { return "RootScene"; }

    // The application, once the first frame has created it.
    LettrixApplication* Application() const { return _application; }
    // Room of the last invitation handled (0 before any).
    int LastInvitationRoomId() const { return _lastInvitationRoomId; }
    // Whether the network check currently wants the indicator shown.
    bool WantsNoNetworkIndicator() const { return _showNoNetworkIndicator; }

    // A server event: a "Game"/"Invite" with a complete payload, while no popup is open, is handled.
    void OnServerEvent(const TavrinEvent& event);
    // A notification the player tapped or that arrived: a complete game invitation is handled.
    void OnNotification(const engine::Notification& notification);
    // Asks the player about a match invitation once the menu is up (a repeated room is ignored).
    void HandleGameInvitation(int roomId, std::string joinToken, std::string displayName);

    // Ends when the root scene is destroyed (not only freed): its tasks and loops stop then.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }

    // The music track of rotation index `index`.
    static const char* MusicTrack(int index) { return index % 2 == 0 ? "UpbeatFeeling" : "MomentOfHappiness"; }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void Configure();
    void SetUpNetworkCheck();
    base::Task<> NetworkCheck();
    // Puts the indicator in the first corner (then edge middle) of the screen where it covers no
    // control of the shown scene or popup; false, leaving it anywhere, when no place is free.
    bool PlaceNoNetworkIndicator(engine::DisplayObject& indicator) const;
    base::Task<> Login();
    void PlayMusic(int index);
    void SetUpNotifications();
    base::Task<> ListenForInvitations();
    base::Task<> AskAboutInvitation(int roomId, std::string joinToken, std::string displayName);
    void SetUpAdvertising();
    void SetUpLogConsole();

    RootSceneEnvironment _environment;
    LettrixApplication* _application = nullptr;
    int _lastInvitationRoomId = 0;
    bool _showNoNetworkIndicator = false;
    double _nextNetworkCheck = 0;
    engine::ObjectHandle _noNetworkIndicator;
    // Where the indicator was last placed for: the screen and popup shown, and how long ago.
    const void* _indicatorPlacedForScene = nullptr;
    const void* _indicatorPlacedForPopup = nullptr;
    double _indicatorPlacedAgo = 0;
    bool _indicatorPlaceFound = false;
    base::Lifetime _life;
};
