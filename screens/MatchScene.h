#pragma once
// The wait before a match against another player: creates or joins the room its arguments ask for,
// connects the room's shared object and opens the play screen once the server starts the match. The
// wait lasts WaitSeconds; a friend who declines, an emptied room, a time-out or a refused join end it
// with a message, and the quit button leaves the room and goes back to the main menu.

#include <cstdint>
#include <memory>
#include <string>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "engine/DisplayObject.h"
#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "game/GameEnums.h"
#include "net/TavrinRemoteObject.h"
#include "screens/LettrixFrameScene.h"

class MatchScene : public LettrixFrameScene {
public:
    // How long the wait lasts, seconds.
    static constexpr double WaitSeconds = 61;
    // The background's colour at the far end of its pulse, and the seconds of each way.
    static constexpr float PulseRed = 45 / 255.0f, PulseGreen = 200 / 255.0f, PulseBlue = 255 / 255.0f;
    static constexpr double PulseSeconds = 1.0;

    MatchScene() = default;
    MatchScene(const MatchScene& other);
    ~MatchScene() override;

    // --- fields bound from the asset ---
    engine::Text* MessageText = nullptr;
    engine::DisplayObject* BannerView = nullptr;

    // --- handlers ---
    // Leaves the room (whatever the server answers), closes its shared object and goes to the main menu.
    void OnQuitClicked();
    // The back key does what the quit button does: a room is never left behind by going back.
    void OnBackClick() override { OnQuitClicked(); }
    // The house banner was tapped.
    void OnAdClicked();

    // --- state, for tests ---
    // The message shown while searching, translated.
    std::string SearchingMessage() const;
    // The message shown once the wait is over, translated.
    std::string ErrorMessage() const;
    // Seconds left of the wait; 0 once it is over.
    double SecondsLeft() const;
    // The room, 0 until it is known.
    int RoomId() const { return _roomId; }
    // The rival kind the arguments chose.
    GameRival Rival() const { return _rival; }
    // The room's shared object, once connected and until the screen hands it on or closes it.
    const std::shared_ptr<TavrinRemoteObject>& Remote() const { return _remote; }
    // Whether the matchmaking task is still running.
    bool IsMatchmaking() const { return _matchmaking; }

    // The message for `searching` with `secondsLeft` of the wait: "{0}\n{1:m\:ss}".
    static std::string WaitingText(const std::string& searching, double secondsLeft);

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    // The wait's end, the time-out message, the matchmaking, the background's pulse and the banner.
    void OnStart() override;
    // The message of this frame.
    void OnUpdate() override;
    // The quit button's label and the message in the new language.
    void OnLocalize() override;
    // Closes a shared object that was not handed to the play screen.
    void OnDestroy() override;

private:
    // A message kept as its localisation key (translated when shown) or as text shown as it is.
    struct Message {
        std::string Text;
        bool Translate = true;
        std::string Shown() const;
    };
    // The message of localisation key `key`.
    static Message Key(const char* key);

    base::Task<> Matchmake();
    // Chooses the room operation by the arguments and runs it; answers the room id.
    base::Task<int> OpenRoom();
    // Waits frame by frame for the server's verdict on the room; answers whether the wait timed out.
    base::Task<bool> AwaitStart();
    base::Task<> Quit();
    // Ends the wait now with `message`.
    void EndWith(Message message);
    void PulseBackground();
    void ShowMessage();
    // The argument `name` as a whole number (an int, a 64-bit integer or a text); 0 when absent or unreadable.
    std::int64_t IntegerArgument(const char* name) const;
    static double Now();

    double _expiry = 0;
    Message _error;
    Message _searching;
    int _roomId = 0;
    GameRival _rival = GameRival::Anyone;
    std::shared_ptr<TavrinRemoteObject> _remote;
    base::CancellationTokenSource _timeout;
    bool _matchmaking = false;
    bool _quitting = false;
    bool _handedOver = false;
};
