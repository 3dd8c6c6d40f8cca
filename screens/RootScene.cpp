#include "screens/RootScene.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/TextBounds.h"
#include "chat/TavrinChatManager.h"
#include "game/GameConsts.h"
#include "services/AdvertisingService.h"
#include "services/AnalyticsService.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/LogConsoleOverlay.h"
#include "services/NotificationService.h"
#include "engine/Stage.h"
#include "engine/TweenManager.h"
#include "game/ProfileService.h"
#include "net/TavrinAccessTokenLoginProvider.h"
#include "net/TavrinDeviceIdLoginProvider.h"
#include "net/TavrinEvent.h"
#include "net/TavrinLoginManager.h"
#include "screens/LettrixApplication.h"
#include "screens/LettrixFrameScene.h"

namespace {

// The local clock the network check runs on: the frame clock's real time, so tests can step it.
double Now() { return base::Scheduler::Current().Clock().RealTime(); }

// Reads a complete invitation from `payload`; none when a field is missing or of the wrong kind.
struct Invitation {
    int RoomId = 0;
    std::string JoinToken;
    std::string DisplayName;
};

std::optional<Invitation> ReadInvitation(const nlohmann::ordered_json& payload, bool roomIdAsText) {
    if (!payload.is_object()) return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = payload.find(key);
        if (it == payload.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    Invitation invitation;
    auto room = payload.find("roomId");
    if (room == payload.end()) return std::nullopt;
    if (room->is_number_integer()) {
        if (room->get<long long>() < INT32_MIN || room->get<long long>() > INT32_MAX) return std::nullopt;
        invitation.RoomId = room->get<int>();
    } else if (roomIdAsText && room->is_string()) {
        // Notifications carry every value as text.
        const std::string digits = room->get<std::string>();
        try {
            std::size_t used = 0;
            const long long value = std::stoll(digits, &used);
            if (used != digits.size() || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
            invitation.RoomId = static_cast<int>(value);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    auto token = text("joinToken");
    auto name = text("displayName");
    if (!token || !name) return std::nullopt;
    invitation.JoinToken = std::move(*token);
    // The inviter's name is shown on the popup, so it gets the bound of a name the player could choose.
    invitation.DisplayName = base::BoundText(*name, ProfileService::MaximumDisplayNameLength);
    return invitation;
}

bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string LowerInvariant(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The providers a fresh login links the account to, in order.
constexpr const char* LinkedProviders[] = {"GameCenter", "Google"};

// A login with a provider the player signs in to: a sign-in that fails (declined, or none on this
// platform) counts as a login that did not succeed, so the device id is tried next.
base::Task<bool> LoginIfSignedIn(TavrinLoginManager& login, std::string provider, base::CancellationToken token) {
    try {
        const bool success = co_await login.Login(provider, false, false, std::move(token));
        co_return success;
    } catch (const base::OperationCanceledException&) {
        throw;
    } catch (const std::exception& e) {
        spdlog::info("login with {} did not succeed: {}", provider, e.what());
    }
    co_return false;
}

// The pause before a failed login is tried again: see base/README.md, "Token copies in a loop".
base::Task<> WaitBeforeRetry(LettrixApplication& application) {
    co_await base::Delay(std::chrono::milliseconds(5000), application.ExitToken());
}

}  // namespace

RootScene::RootScene(RootSceneEnvironment environment) : _environment(std::move(environment)) {}

RootScene::RootScene(const RootScene& other) : engine::ComponentOf<RootScene>(other), _environment(other._environment) {}

RootScene::~RootScene() = default;

void RootScene::OnDestroy() { _life.End(); }

void RootScene::Start() {
    if (!_environment.CreateApplication || !_environment.Stage)
        throw base::InvalidOperationException("RootScene needs an application factory and a stage before its first frame");
    // 1. The application.
    _application = &_environment.CreateApplication();
    // 2. Configuration, which starts scene loading behind the splash.
    Configure();
    // The profile's synchronisation and the server's event channel, for the whole run (both idle
    // while logged out).
    _application->Service().StartProfileSync();
    _application->Service().StartEventChannel();
    // 3. The screen stays on. The back key reaches the shown scene through the scene manager,
    //    except on the report screen.
    if (_application->Platform().KeepScreenOn) _application->Platform().KeepScreenOn();
    // 4. The network check.
    SetUpNetworkCheck();
    // 5. Login, in the background.
    TavrinAsync::Run(*this, [this]() { return Login(); });
    // 6. Music.
    PlayMusic(0);
    // 7. Notifications.
    SetUpNotifications();
    // 8. Invitations over the server's event channel.
    TavrinAsync::Run(*this, [this]() { return ListenForInvitations(); });
    // 9. Advertising.
    SetUpAdvertising();
    // 10. Analytics.
    if (auto* analytics = _application->Platform().Analytics) analytics->Initialize();
    // 11. The log console on the developers' devices.
    SetUpLogConsole();
}

void RootScene::Configure() {
    TavrinApplicationConfiguration configuration;
    configuration.SplashScene = "IntroScene";
    configuration.WelcomeScene = "MainScene";
    // Built in code when it has no asset, so it shows whichever game file is broken.
    configuration.FatalErrorScene = "FatalErrorScene";
    configuration.ExcludeScene("RootScene");
    configuration.ExcludeScene("Lettrix");
    LettrixApplication::DeclareUserOptions(configuration, _environment.SystemLanguage, _environment.UtcNow());
    configuration.InputBlockerObject = Owner().Find("InputBlocker");
    if (!configuration.InputBlockerObject)
        throw base::InvalidOperationException("The root scene needs a child \"InputBlocker\"");
    for (std::size_t i = 0; i < Owner().ChildCount(); ++i) {
        engine::DisplayObject& child = Owner().Child(i);
        if (child.Name() != "InGameDebugConsole") continue;
        if (!child.GetComponent<engine::LogConsoleOverlay>() && _application->Platform().Console)
            engine::LogConsoleOverlay::Create(child, _application->Platform().Console);
        configuration.InGameDebugConsoleObject = &child;
        break;
    }
    configuration.ServiceUri = _application->Deployment().ServiceUri;
    // The framework's providers, then the game's Facebook and Google ones.
    configuration.LoginProviders = _application->LoginProviders();
    if (_environment.FirstScene) {
        configuration.WelcomeScene = _environment.FirstScene;
        configuration.WelcomeSceneArguments = _environment.FirstSceneArguments;
    }
    _application->Configure(std::move(configuration));

    TavrinSceneHost host = _environment.SceneHost;
    host.ScenesIgnoringBackKey.push_back("ReportScene");
    _application->SceneManager().Attach(*_environment.Stage, std::move(host));
    if (_environment.Audio) _application->AudioManager().Connect(_environment.Stage->Root(), *_environment.Audio);
    // The catalogues are read at start, so that a broken one stops the start on the fatal-error
    // scene instead of failing a screen (or a row of one) later.
    try {
        GameConsts::LoadCatalogues();
    } catch (const std::exception&) {
        _application->UnhandledException(std::current_exception());
    }
}

// --- network check ---

void RootScene::SetUpNetworkCheck() {
    _nextNetworkCheck = Now() + ReachableCheckInterval;
    engine::DisplayObject* indicator = Owner().Find("NoNetworkIndicator");
    if (!indicator) throw base::InvalidOperationException("The root scene needs a child \"NoNetworkIndicator\"");
    _noNetworkIndicator = engine::ObjectHandle(indicator);
    if (auto* image = indicator->GetComponent<engine::Image>(); image && engine::TweenManager::TryCurrent()) {
        const auto life = image->Liveness();
        engine::TweenManager::Current()
            .To<float>([image, life] { return life.expired() ? 0.0f : image->GetColor().A; },
                       [image, life](float alpha) {
                           if (life.expired()) return;
                           auto color = image->GetColor();
                           color.A = alpha;
                           image->SetColor(color);
                       },
                       0.0f, 0.5)
            ->SetLoops(-1, engine::LoopType::Yoyo)
            .SetTarget(indicator);
    }
    indicator->SetActive(false);
    _application->UpdateLoop(*this, [this]() { return NetworkCheck(); });
}

base::Task<> RootScene::NetworkCheck() {
    if (Now() >= _nextNetworkCheck) {
        bool reachable = false;
        auto& login = _application->LoginManager<TavrinLoginManager>();
        if (login.IsLoggedIn()) {
            try {
                const auto reply = co_await _application->Service().Call(
                    "keepAlive", nlohmann::ordered_json::object(),
                    TavrinCallOptions{.SceneSafe = false, .Encrypt = false, .KeepSession = true},
                    _application->ExitToken());
                reachable = reply.is_string() && reply.get<std::string>() == "ok";
            } catch (const base::OwnerGoneException&) {
                throw;
            } catch (const std::exception& e) {
                spdlog::debug("keep-alive failed: {}", e.what());
            }
        }
        _nextNetworkCheck = Now() + (reachable ? ReachableCheckInterval : UnreachableCheckInterval);
        _showNoNetworkIndicator = !reachable;
    }
    TavrinSceneManager& manager = _application->SceneManager();
    bool sceneAllows = true;
    if (auto* scene = dynamic_cast<LettrixFrameScene*>(manager.ActiveScene())) sceneAllows = scene->ShowNoNetworkIndicator();
    if (auto* indicator = _noNetworkIndicator.Get()) {
        bool shown = _showNoNetworkIndicator && sceneAllows;
        if (shown) {
            // Walking every control each frame would cost the whole offline time: the place is sought
            // again when the screen or popup changes, and a few times a second for controls that move.
            _indicatorPlacedAgo += base::Scheduler::Current().Clock().DeltaTime();
            const void* scene = manager.ActiveScene();
            const void* popup = manager.ActivePopup();
            if (scene != _indicatorPlacedForScene || popup != _indicatorPlacedForPopup || _indicatorPlacedAgo >= 0.25) {
                _indicatorPlaceFound = PlaceNoNetworkIndicator(*indicator);
                _indicatorPlacedForScene = scene;
                _indicatorPlacedForPopup = popup;
                _indicatorPlacedAgo = 0;
            }
            shown = _indicatorPlaceFound;
        } else {
            _indicatorPlacedForScene = nullptr;  // sought afresh when it shows again
        }
        indicator->SetActive(shown);
    }
}

bool RootScene::PlaceNoNetworkIndicator(engine::DisplayObject& indicator) const {
    TavrinSceneManager& manager = _application->SceneManager();
    const engine::Rect screen = (indicator.Parent() ? indicator.Parent() : &Owner())->Rect().WorldRect();
    std::vector<engine::Rect> controls;
    const auto collect = [&](const TavrinScene* scene) {
        if (!scene) return;
        for (const engine::Button* button : scene->Owner().GetComponentsInChildren<engine::Button>()) {
            if (!button->Interactable || !button->Owner().ActiveInHierarchy()) continue;
            const engine::Rect rect = button->Owner().Rect().WorldRect();
            // A tap-anywhere backdrop is no control the indicator could hide.
            if (rect.Width >= screen.Width * 0.5f && rect.Height >= screen.Height * 0.5f) continue;
            controls.push_back(rect);
        }
    };
    collect(manager.ActiveScene());
    collect(manager.ActivePopup());
    const auto overlaps = [](const engine::Rect& a, const engine::Rect& b) {
        return a.X < b.X + b.Width && b.X < a.X + a.Width && a.Y < b.Y + b.Height && b.Y < a.Y + a.Height;
    };
    constexpr float Inset = 32;
    static constexpr glm::vec2 Places[] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}, {0.5f, 1}, {0.5f, 0}, {1, 0.5f}, {0, 0.5f}};
    engine::RectTransform& rect = indicator.Rect();
    for (const glm::vec2 place : Places) {
        rect.SetAnchors(place, place);
        rect.SetPivot(place);
        rect.SetAnchoredPosition({place.x == 1 ? -Inset : place.x == 0 ? Inset : 0.0f,
                                  place.y == 1 ? -Inset : place.y == 0 ? Inset : 0.0f});
        const engine::Rect at = rect.WorldRect();
        if (std::none_of(controls.begin(), controls.end(), [&](const engine::Rect& c) { return overlaps(at, c); }))
            return true;
    }
    return false;
}

// --- login ---

base::Task<> RootScene::Login() {
    auto& application = *_application;
    auto& login = application.LoginManager<TavrinLoginManager>();
    auto& chat = application.ChatManager<TavrinChatManager>();
    co_await chat.SwitchUser(application.Service().UserId());

    // The exit token is read afresh for each call, never kept in a local across the loop: see
    // base/README.md, "Token copies in a loop".
    const auto exit = [&application] { return application.ExitToken(); };
    while (!exit().IsCancellationRequested()) {
        bool retryLater = false;
        try {
            bool success = false;
            auto* tokens = login.GetProvider<TavrinAccessTokenLoginProvider>("AccessToken");
            if (tokens && tokens->HasToken()) success = co_await login.Login("AccessToken", false, false, exit());
            if (!success) {
                if (login.HasProvider("GameCenter")) success = co_await LoginIfSignedIn(login, "GameCenter", exit());
                if (!success && login.HasProvider("Google")) success = co_await LoginIfSignedIn(login, "Google", exit());
                if (!success) success = co_await login.Login("DeviceId", true, false, exit());
                if (!success) {
                    spdlog::info("login gave up: {}", login.ErrorMessage());
                    co_return;
                }
            }
            const std::optional<int> userId = login.UserId();
            if (!userId) throw base::InvalidOperationException("A successful login left no user id");
            if (auto* analytics = application.Platform().Analytics) {
                analytics->SetCustomId(fmt::format("TavrinUser{0}", *userId));
                analytics->Initialize();
            }
            co_await chat.SwitchUser(*userId);
            // The next start logs in with this session's token.
            const std::optional<std::string> token = login.AccessToken();
            if (token && tokens) tokens->StoreToken(*token);
            // A link that cannot be made (the player declined the sign-in, or this platform has
            // none) leaves the login as it is: the clock and the session still come next.
            for (const char* provider : LinkedProviders) {
                if (!login.HasProvider(provider)) continue;
                try {
                    co_await login.LinkAccount(provider, false, exit());
                } catch (const base::OperationCanceledException&) {
                    throw;
                } catch (const std::exception& e) {
                    spdlog::info("the account was not linked to {}: {}", provider, e.what());
                }
            }
            co_await application.Service().SyncServerTime(exit());
            login.KeepLoggedIn("AccessToken");
            co_return;
        } catch (const base::OwnerGoneException&) {
            throw;  // the root scene has gone: no more logins for it
        } catch (const base::OperationCanceledException&) {
            // Restarted at once, unless the program is ending.
        } catch (const std::exception& e) {
            // Login failures carry the provider's or the server client's text, never a secret.
            spdlog::warn("login failed, retrying in 5 s: {}", e.what());
            retryLater = true;
        }
        if (retryLater) co_await WaitBeforeRetry(application);
    }
}

// --- music ---

void RootScene::PlayMusic(int index) {
    TavrinAudioManager& audio = _application->AudioManager();
    const base::CancellationToken exit = _application->ExitToken();
    TavrinAsync::Run(*this, [this, &audio, exit, index]() -> base::Task<> {
        std::string track = MusicTrack(index);
        try {
            co_await audio.PlayMusic(std::move(track), 0, 0, false);
        } catch (const base::OperationCanceledException&) {
            co_return;
        } catch (const std::exception& e) {
            spdlog::warn("music track {} did not play: {}", MusicTrack(index), e.what());
        }
        // One frame apart, so a track that cannot play does not spin the rotation within a frame.
        co_await base::NextFrame(exit);
        PlayMusic(index + 1);
    });
}

// --- notifications ---

void RootScene::SetUpNotifications() {
    auto* notifications = _application->Platform().Notifications;
    if (!notifications) return;
    const std::weak_ptr<char> life = Liveness();
    engine::NotificationHandlers handlers;
    handlers.Clicked = [this, life](const engine::Notification& notification) {
        if (!life.expired()) OnNotification(notification);
    };
    handlers.Received = [this, life](const std::vector<engine::Notification>& batch) {
        for (const auto& notification : batch)
            if (!life.expired()) OnNotification(notification);
    };
    handlers.RegistrationFailed = [this, life](const std::string& error) {
        if (life.expired()) return;
        spdlog::warn("push registration failed: {}", error);
        _application->SetUserOptionValue<std::string>("DeviceToken", "error/" + error);
    };
    handlers.RegistrationIdReceived = [this, life](const std::string& provider, const std::string& id) {
        if (life.expired()) return;
        const std::string token = IsBlank(provider) || IsBlank(id) ? "empty" : LowerInvariant(provider) + "/" + id;
        _application->SetUserOptionValue<std::string>("DeviceToken", token);
    };
    notifications->SetHandlers(std::move(handlers));
    notifications->Initialize({.ProgramHandlesReceived = true, .FirstNotificationId = 0, .IncrementalIds = false});
}

void RootScene::OnNotification(const engine::Notification& notification) {
    const auto& data = notification.UserData;
    if (!data.is_object() || data.empty()) return;
    auto type = data.find("type");
    if (type == data.end() || !type->is_string() || type->get<std::string>() != "gameInvite") return;
    if (auto invitation = ReadInvitation(data, true))
        HandleGameInvitation(invitation->RoomId, std::move(invitation->JoinToken), std::move(invitation->DisplayName));
    else
        spdlog::info("an incomplete game invitation was ignored");
}

// --- invitations ---

base::Task<> RootScene::ListenForInvitations() {
    TavrinEventListener listener(_application->Service().Server(), *this, [this](const TavrinEvent& event) {
        OnServerEvent(event);
        return base::CompletedTask();
    });
    try {
        std::function<bool()> never = [] { return false; };
        co_await base::Until(std::move(never), _application->ExitToken());
    } catch (const base::OperationCanceledException&) {
    }
    listener.Dispose();
}

void RootScene::OnServerEvent(const TavrinEvent& event) {
    if (event.Channel != "Game" || event.Name != "Invite") return;
    // The push notification for the same room may still come; this one is dropped.
    if (_application->SceneManager().CurrentPopup()) return;
    if (auto invitation = ReadInvitation(event.Payload, false))
        HandleGameInvitation(invitation->RoomId, std::move(invitation->JoinToken), std::move(invitation->DisplayName));
    else
        spdlog::info("an incomplete game invitation event was ignored");
}

void RootScene::HandleGameInvitation(int roomId, std::string joinToken, std::string displayName) {
    TavrinAsync::Run(*this, [this, roomId, joinToken = std::move(joinToken), displayName = std::move(displayName)]() {
        return AskAboutInvitation(roomId, joinToken, displayName);
    });
}

base::Task<> RootScene::AskAboutInvitation(int roomId, std::string joinToken, std::string displayName) {
    auto& application = *_application;
    TavrinSceneManager& manager = application.SceneManager();
    const base::CancellationToken exit = application.ExitToken();
    // Conditions are named first: see base/README.md, "Lambdas and aggregates inside a co_await".
    std::function<bool()> welcomeShown = [&manager] { return manager.IsWelcomeSceneShown(); };
    co_await base::Until(std::move(welcomeShown), exit);
    std::function<bool()> noPopup = [&manager] { return manager.CurrentPopup() == nullptr; };
    co_await base::Until(std::move(noPopup), exit);
    if (roomId == _lastInvitationRoomId) co_return;
    _lastInvitationRoomId = roomId;

    const auto shown = manager.ActiveSceneName();
    if (shown == "PlayScene" || shown == "MatchScene") {
        co_await application.Service().DeclineMultiplayerGame(roomId);
        co_return;
    }
    TavrinSceneArguments args;
    args.Set("DisplayName", displayName);
    const int result = co_await manager.Popup("InvitePopupScene", std::move(args));
    if (result == 0) {
        co_await application.Service().DeclineMultiplayerGame(roomId);
    } else if (result == 1) {
        TavrinSceneArguments match;
        match.Set("RoomId", roomId);
        match.Set("JoinToken", joinToken);
        co_await manager.Go("MatchScene", std::move(match), true);
    } else {
        // Closed from outside (a reset or a failure): the player gave no answer.
        spdlog::info("invitation to room {} closed unanswered", roomId);
    }
}

// --- advertising and log console ---

void RootScene::SetUpAdvertising() {
    auto* ads = _application->Platform().Advertising;
    if (!ads) return;
    ads->SetTestMode(_application->Service().ShowTestAds());
    ads->Initialize(_application->Deployment().AdApplicationKey,
                    {engine::AdType::Interstitial, engine::AdType::Banner, engine::AdType::RewardedVideo}, false);
    ads->SetLogLevel(engine::AdLogLevel::Verbose);
}

void RootScene::SetUpLogConsole() {
    const auto& devices = _application->Deployment().LogConsoleDevices;
    const auto* deviceId = _application->LoginManager<TavrinLoginManager>().GetProvider<TavrinDeviceIdLoginProvider>("DeviceId");
    const std::string& id = deviceId ? deviceId->GetDeviceUniqueId() : _application->Platform().DeviceUniqueId;
    if (!id.empty() && std::find(devices.begin(), devices.end(), id) != devices.end())
        _application->SceneManager().EnableInGameDebugger();
}
