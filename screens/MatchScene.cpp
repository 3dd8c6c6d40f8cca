/*
 * Waits for a rival: opens or joins a room through the service, connects a remote object to it,
 * and reads that object frame by frame until the game starts, falls through or runs out of time.
 * The background task Matchmake does this while OnUpdate redraws the message. The two share
 * _expiry, _searching and _error: before the expiry the searching text shows with a count-down,
 * after it the error text, so EndWith ends the wait by moving the expiry. When the game starts,
 * the remote object goes to "PlayScene", and _handedOver keeps OnDestroy from disposing of it.
 */
#include "screens/MatchScene.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <utility>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/TextBounds.h"
#include "base/TextFormat.h"
#include "engine/Image.h"
#include "engine/TweenManager.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinSceneManager.h"
#include "screens/BannerView.h"

namespace {

using Json = nlohmann::ordered_json;

// The most of a failure's own message the screen shows.
constexpr std::size_t MaximumFailureCharacters = 160;

// Strict on purpose: a missing key, a number 1 or the string "true" all count as false, so odd
// room data cannot make the read throw.
bool IsTrue(const Json& room, const char* key) {
    if (!room.is_object()) return false;
    const auto found = room.find(key);
    return found != room.end() && found->is_boolean() && found->get<bool>();
}

// The room's "players" object, or null when it is missing or of another kind.
const Json* Players(const Json& room) {
    // The result points into the room's own value, so it must not be kept across a co_await,
    // during which that value may change.
    if (!room.is_object()) return nullptr;
    const auto found = room.find("players");
    return found != room.end() && found->is_object() ? &*found : nullptr;
}

// A failure's message as the screen shows it: no markup, one screenful at most.
std::string FailureText(std::exception_ptr failure) {
    std::string message;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
    }
    // Stripping comes before the empty test, so a message made only of brackets also falls back to
    // the general text. "<b>Full</b>" becomes "bFull/b".
    std::erase_if(message, [](char c) { return c == '<' || c == '>'; });
    if (message.empty()) message = TavrinLocalizer::Localize("Something went wrong");
    return base::BoundText(message, MaximumFailureCharacters);
}

}  // namespace

// Keeps the key rather than its translation; Shown looks it up at each call, so a change of
// language reaches messages already set.
MatchScene::Message MatchScene::Key(const char* key) { return {key, true}; }

// Copies only the base and the two bound fields. The room number, remote object, time limit and
// flags start afresh, so a copy never shares a wait under way.
MatchScene::MatchScene(const MatchScene& other)
    : LettrixFrameScene(other), MessageText(other.MessageText), BannerView(other.BannerView) {}

MatchScene::~MatchScene() = default;

double MatchScene::Now() { return base::Scheduler::Current().Clock().RealTime(); }

std::string MatchScene::Message::Shown() const { return Translate ? TavrinLocalizer::Localize(Text) : Text; }

std::string MatchScene::SearchingMessage() const { return _searching.Shown(); }

std::string MatchScene::ErrorMessage() const { return _error.Shown(); }

double MatchScene::SecondsLeft() const { return std::max(0.0, _expiry - Now()); }

std::string MatchScene::WaitingText(const std::string& searching, double secondsLeft) {
    // A negative time counts as 0. For example, 65.0 seconds become 65000 milliseconds and read
    // 1:05 on the line under the message.
    const auto milliseconds = static_cast<std::int64_t>(std::max(0.0, secondsLeft) * 1000.0);
    return base::Format("{0}\n{1:m\\:ss}", searching, base::TimeSpan{milliseconds});
}

std::int64_t MatchScene::IntegerArgument(const char* name) const {
    if (!HasArguments() || !Arguments().Has(name)) return 0;
    // The copy must outlive the pointers any_cast returns into it. Both plain integer widths are
    // tried first, then the general conversion; 0 stands for a missing or unreadable argument,
    // which OpenRoom takes as "not given".
    const std::any value = Arguments()[name];
    if (const int* number = std::any_cast<int>(&value)) return *number;
    if (const std::int64_t* wide = std::any_cast<std::int64_t>(&value)) return *wide;
    try {
        return Arguments().GetValue<std::int64_t>(name, 0);
    } catch (const base::InvalidCastException&) {
        spdlog::warn("The match screen's argument {} is not a number; taken as 0", name);
        return 0;
    }
}

void MatchScene::OnStart() {
    // Must be set before ShowMessage and Matchmake, which both measure against it. The time-out
    // text is stored at once too, so it is ready if the time passes before the task has reported
    // anything.
    _expiry = Now() + WaitSeconds;
    _error = Key("Matchmaking timed-out\nTry again later");
    _searching = Key("Looking for an\nopen match");
    PulseBackground();
    if (BannerView) BannerView->SetActive(Application().GetUserOptionValue<bool>("WantsToShowAds"));
    ShowMessage();
    // In the background, input left on: the quit button works while the room is being made.
    _matchmaking = true;
    TavrinAsync::Run(*this, [this]() { return Matchmake(); });
    LettrixFrameScene::OnStart();
}

void MatchScene::PulseBackground() {
    auto* background = GetComponentInChildren<engine::Image>("Image - BG", true);
    auto* tweens = engine::TweenManager::TryCurrent();
    if (!background || !tweens) return;
    // The tween may run on after the image has gone, so both callbacks test this token before
    // touching the pointer. Only red, green and blue are driven; the alpha stays as it is.
    const auto life = background->Liveness();
    tweens->To<glm::vec3>(
              [background, life] {
                  if (life.expired()) return glm::vec3(0);
                  return glm::vec3(background->Tint.R, background->Tint.G, background->Tint.B);
              },
              [background, life](glm::vec3 rgb) {
                  if (life.expired()) return;
                  background->Tint.R = rgb.r;
                  background->Tint.G = rgb.g;
                  background->Tint.B = rgb.b;
              },
              glm::vec3(PulseRed, PulseGreen, PulseBlue), PulseSeconds)
        ->SetEase(engine::Ease::InOutCubic)
        .SetLoops(-1, engine::LoopType::Yoyo)
        .SetTarget(&background->Owner());
}

void MatchScene::OnUpdate() { ShowMessage(); }

void MatchScene::ShowMessage() {
    if (!MessageText) return;
    const double left = _expiry - Now();
    const std::string text = left > 0 ? WaitingText(_searching.Shown(), left) : _error.Shown();
    // Runs every frame, while the count-down changes only once a second, so the text is set only
    // when it differs.
    if (MessageText->GetText() != text) MessageText->SetText(text);
}

// Either label may be absent. ShowMessage is called because stored keys have to be looked up in
// the new language; a failure's own text stays as it was.
void MatchScene::OnLocalize() {
    if (auto* quit = GetComponentInChildren<engine::Text>("Text - Quit", true)) quit->SetText(TavrinLocalizer::Localize("QUIT"));
    if (auto* title = GetComponentInChildren<engine::Text>("Text - Title", true)) title->SetText(TavrinLocalizer::Localize("MATCH"));
    ShowMessage();
}

void MatchScene::OnDestroy() {
    // The play screen owns the object once handed on; otherwise nobody listens to the room any more.
    if (_remote && !_handedOver) _remote->Dispose();
    // Drops only this screen's reference; after a hand-over the scene arguments hold their own.
    _remote.reset();
    LettrixFrameScene::OnDestroy();
}

void MatchScene::EndWith(Message message) {
    _error = std::move(message);
    // With 20 seconds left the expiry becomes now and the error shows at the next redraw; an
    // expiry already past stays where it is.
    _expiry = std::min(_expiry, Now());
}

// The first argument given wins: room id, then user id, then the friends flag, and otherwise a
// public game. The rival kind is settled before the first wait because AwaitStart passes it on to
// the play screen.
base::Task<int> MatchScene::OpenRoom() {
    LettrixService& service = Service();
    const std::int64_t roomId = IntegerArgument("RoomId");
    const std::int64_t userId = IntegerArgument("UserId");
    const bool friends = HasArguments() && Arguments().GetValue<bool>("Friends", false);
    if (roomId != 0 || userId != 0 || friends) {
        _searching = Key("Looking for a\nfriendly match");
        _rival = GameRival::Friends;
    } else {
        _searching = Key("Looking for an\nopen match");
        _rival = GameRival::Anyone;
    }
    ShowMessage();

    int room = 0;
    if (roomId != 0) {
        // Ids come from an invitation or the command line: one that no room can have is refused here.
        if (roomId < 1 || roomId > std::numeric_limits<int>::max())
            throw base::ArgumentException(TavrinLocalizer::Localize("Game Cancelled"));
        std::string token = HasArguments() ? Arguments().GetValue<std::string>("JoinToken", "") : std::string();
        // The range check above keeps this narrowing exact: 4294967297 would otherwise turn into
        // 1, the number of a different room.
        room = co_await service.JoinPrivateGame(static_cast<int>(roomId), std::move(token));
    } else if (userId != 0) {
        // A negative id is not 0, so it lands here and is refused. The exception's text is already
        // translated and reaches the player through Matchmake.
        if (userId < 1 || userId > std::numeric_limits<std::int32_t>::max())
            throw base::ArgumentException(TavrinLocalizer::Localize("Rival user not found"));
        room = co_await service.CreatePrivateGame(static_cast<std::int32_t>(userId));
    } else if (friends) {
        room = co_await service.CreateFriendGame();
    } else {
        room = co_await service.CreateOrJoinPublicGame();
    }
    co_return room;
}

base::Task<> MatchScene::Matchmake() {
    // The outcome is only recorded inside the try and acted on afterwards, since C++ allows no
    // co_await in a catch handler and leaving the room needs one.
    bool timedOut = false;
    std::exception_ptr failure;
    try {
        const int room = co_await OpenRoom();
        // Stored before connecting, so that Quit and the time-out branch can leave the room even
        // when no remote object was obtained.
        _roomId = room;
        // Time spent opening the room is already deducted, so the token and the count-down on
        // screen end together: 12.5 seconds left give 12500 milliseconds, and an expiry already
        // past gives 0.
        const auto left = std::chrono::milliseconds(static_cast<std::int64_t>(std::max(0.0, _expiry - Now()) * 1000.0));
        _timeout.CancelAfter(left);
        std::string path = Service().MethodUri(base::Format("room/{0}", room));
        std::shared_ptr<TavrinRemoteObject> remote = co_await Service().RemoteObject(std::move(path), _timeout.Token());
        _remote = std::move(remote);
        const bool expired = co_await AwaitStart();
        timedOut = expired;
    } catch (const base::OwnerGoneException&) {
        throw;  // the screen has gone: nothing of it to touch
    } catch (const base::OperationCanceledException&) {
        // The wait's own end cancels the connection; any other cancellation ends the program or the screen.
        if (_timeout.IsCancellationRequested()) timedOut = true;
        else throw;
    } catch (...) {
        failure = std::current_exception();
    }

    // When the player is quitting, Quit leaves the room and changes the scene itself, so neither
    // branch acts.
    if (timedOut && !_quitting) {
        try {
            const bool left = co_await Service().LeaveGame(_roomId);
            if (!left) spdlog::info("Room {} was not left after the wait timed out", _roomId);
        } catch (const base::OwnerGoneException&) {
            throw;
        } catch (const std::exception& e) {
            spdlog::warn("Leaving room {} after the wait timed out failed: {}", _roomId, e.what());
        }
        EndWith(Key("Matchmaking timed-out\nTry again later"));
    } else if (failure && !_quitting) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            spdlog::warn("Matchmaking failed: {}", e.what());
        } catch (...) {
        }
        // Not a key, hence no translation. The log above gets the full message, the screen the
        // stripped and shortened one.
        EndWith({FailureText(failure), false});
    }
    _matchmaking = false;
}

// Returns true only when the time limit ended the wait. Every false means the matter is settled: a
// message was set, the game was handed on, or the player quit.
base::Task<bool> MatchScene::AwaitStart() {
    // The "players" object is keyed by user id, and JSON keys are strings.
    const std::string own = std::to_string(Service().UserId());
    for (;;) {
        // Checked from the frame after the connection on, never inside the screen's own start.
        co_await base::NextFrame();
        // Quit may have run during the wait for the frame and reset _remote, so both are tested
        // before the room is read afresh.
        if (_quitting || !_remote) co_return false;
        const Json& room = _remote->Value();
        const Json* players = Players(room);
        // Tested before the empty room, so a room both declined and empty reports the friend as
        // unavailable.
        if (IsTrue(room, "isDeclined")) {
            EndWith(Key("Friend not available\nTry again later"));
            co_return false;
        }
        if (!players || players->empty()) {
            EndWith(Key("Game Cancelled"));
            co_return false;
        }
        // A room that started without this player does not count; the loop goes on waiting.
        if (IsTrue(room, "started") && players->contains(own)) {
            _handedOver = true;
            TavrinSceneArguments arguments;
            arguments.Set("Style", GameStyle::Match);
            arguments.Set("Rival", _rival);
            arguments.Set("Remote", _remote);
            TavrinSceneManager& manager = Application().SceneManager();
            // Run without the screen as owner and capturing nothing of it, because this scene
            // change replaces the screen.
            TavrinAsync::Run([&manager, arguments]() { return manager.Go("PlayScene", arguments, false); });
            co_return false;
        }
        // A room the server no longer has ends the wait as an emptied one would.
        if (_remote->IsDisposed()) {
            EndWith(Key("Game Cancelled"));
            co_return false;
        }
        // Tested last, so a game found started in the frame the limit runs out is still played.
        if (_timeout.IsCancellationRequested()) co_return true;
    }
}

void MatchScene::OnQuitClicked() {
    // Ignores a second press, and any press after the hand-over, when a move to "MainScene" would
    // compete with the one to "PlayScene".
    if (_quitting || _handedOver) return;
    _quitting = true;
    TavrinAsync::Run(*this, [this]() { return Quit(); }, true);
}

base::Task<> MatchScene::Quit() {
    const int room = _roomId;
    // Whatever the server answers, the player leaves.
    if (room != 0) {
        try {
            const bool left = co_await Service().LeaveGame(room);
            if (!left) spdlog::info("Room {} was not left on quitting", room);
        } catch (const base::OwnerGoneException&) {
            throw;
        } catch (const std::exception& e) {
            spdlog::warn("Leaving room {} failed: {}", room, e.what());
        } catch (...) {
            spdlog::warn("Leaving room {} failed", room);
        }
    }
    // Resetting it makes AwaitStart stop at its next frame and leaves OnDestroy nothing to dispose
    // of twice.
    if (_remote) {
        _remote->Dispose();
        _remote.reset();
    }
    TavrinSceneManager& manager = Application().SceneManager();
    TavrinSceneArguments none;
    co_await manager.Go("MainScene", std::move(none), true);
}

void MatchScene::OnAdClicked() {
    // Inside the class the member BannerView hides the type of the same name, hence the leading
    // colons.
    if (BannerView)
        if (auto* banner = BannerView->GetComponent<::BannerView>()) banner->OnAdClicked();
}

void MatchScene::Register(engine::SceneRegistry& registry) {
    // These strings are the registered names; renaming a C++ member does not change them.
    TavrinRegisterScene<MatchScene>(registry, "MatchScene")
        .Field("MessageText", &MatchScene::MessageText)
        .Field("BannerView", &MatchScene::BannerView)
        .Handler("OnQuitClicked", &MatchScene::OnQuitClicked)
        .Handler("OnAdClicked", &MatchScene::OnAdClicked);
}
