/*
 * Ties the local profile, its background synchronisation and the server connection to the
 * application. Calls from game code pass a login and network check in DirectCall, while the
 * synchronisation and the declining of a room use the four-argument Call, which goes straight to
 * the server object. Server events reach the synchronisation through the profile listener. The
 * background loop and the event channel run detached, each started at most once, and take the
 * application's exit token.
 */
#include "game/LettrixService.h"

#include <chrono>
#include <functional>
#include <utility>

#include <spdlog/spdlog.h>

#include "base/Scheduler.h"
#include "frame/TavrinApplication.h"
#include "frame/TavrinLocalizer.h"
#include "net/TavrinLoginManager.h"

namespace {

// The client's ties to the application. They are read when a call needs them, by which time the
// application has built its scene and login managers.
TavrinServiceHooks ApplicationHooks(TavrinApplication& application) {
    // The lambdas keep a reference to the application, so it must outlive the service that holds
    // these hooks.
    TavrinServiceHooks hooks;
    hooks.ActiveSceneCookie = [&application] { return application.SceneManager().ActiveSceneCookie(); };
    hooks.Unauthorized = [&application] { application.LoginManager<TavrinLoginManager>().Logout(); };
    hooks.IsLoggedIn = [&application] { return application.LoginManager<TavrinLoginManager>().IsLoggedIn(); };
    hooks.UserId = [&application] { return application.LoginManager<TavrinLoginManager>().UserId(); };
    return hooks;
}

}  // namespace

LettrixService::LettrixService(TavrinApplication& application)
    : LettrixService(application, std::nullopt, nullptr) {}

LettrixService::LettrixService(TavrinApplication& application, std::filesystem::path dataFolder)
    : LettrixService(application, std::optional(std::move(dataFolder)), nullptr) {}

// The other constructors delegate here. _sync is built from the store and transactions of
// _profile, and _profileListener from *_server, so those two members must be initialised first.
LettrixService::LettrixService(TavrinApplication& application, std::optional<std::filesystem::path> dataFolder,
                               std::unique_ptr<TavrinTransport> transport)
    : TavrinManager(application),
      _profile(std::move(dataFolder)),
      _server(std::make_unique<TavrinService>(std::move(transport), ApplicationHooks(application))),
      _sync(
          _profile.Store(), _profile.Transactions(),
          [this](std::string method, Json arguments) {
              // Uses the four-argument Call with default options, so DirectCall's localised
              // connection error is not raised for background traffic.
              return Call(std::move(method), std::move(arguments), TavrinCallOptions{}, Application().ExitToken());
          },
          [this] { return Application().LoginManager<TavrinLoginManager>().IsLoggedIn(); }),
      _profileListener(*_server, [this](const TavrinEvent& event) {
          _sync.OnServerEvent(event);
          return base::CompletedTask();
      }) {}

LettrixService::~LettrixService() = default;

void LettrixService::SetNetworkReachability(std::function<bool()> isReachable) {
    // The copy is stored before the original is moved on to the server; DirectCall reads this
    // copy, and an empty function there counts as reachable.
    _isNetworkReachable = isReachable;
    _server->SetNetworkReachability(std::move(isReachable));
}

void LettrixService::StartProfileSync() {
    if (_syncStarted) return;
    // Set before the loop starts and not cleared here, so a repeated call cannot start a second
    // loop over the same transactions.
    _syncStarted = true;
    _sync.Run(Application().ExitToken()).Detach();
}

void LettrixService::StartEventChannel() {
    if (_eventChannelStarted) return;
    _eventChannelStarted = true;
    // The key is set before the channel starts running; an empty one in the configuration leaves
    // the server's key untouched.
    if (const std::string& key = Application().Configuration().RSAPublicKey; !key.empty()) _server->SetRsaPublicKey(key);
    _server->RunEventChannel(Application().ExitToken()).Detach();
}

base::Task<LettrixService::Json> LettrixService::Call(std::string method, Json arguments, TavrinCallOptions options,
                                                      base::CancellationToken cancellationToken) {
    return _server->Call(std::move(method), std::move(arguments), options, std::move(cancellationToken));
}

base::Task<LettrixService::Json> LettrixService::Call(std::string method, Json arguments) {
    return DirectCall(std::move(method), std::move(arguments), false);
}

base::Task<LettrixService::Json> LettrixService::SceneSafeCall(std::string method, Json arguments) {
    return DirectCall(std::move(method), std::move(arguments), true);
}

// Shared body of the two-argument Call and SceneSafeCall. Being logged out and being offline give
// the player the same message, and nothing is sent in either case.
base::Task<LettrixService::Json> LettrixService::DirectCall(std::string method, Json arguments, bool sceneSafe) {
    const bool loggedIn = Application().LoginManager<TavrinLoginManager>().IsLoggedIn();
    if (!loggedIn || (_isNetworkReachable && !_isNetworkReachable()))
        throw base::Exception(TavrinLocalizer::Localize("Check your internet connection"));
    // Callers may pass null for a method without arguments; the server then gets {}.
    if (arguments.is_null()) arguments = Json::object();
    // This must stay the four-argument overload: the two-argument one leads back into DirectCall
    // and would recurse without end.
    co_return co_await Call(std::move(method), std::move(arguments), TavrinCallOptions{.SceneSafe = sceneSafe},
                            Application().ExitToken());
}

base::Task<> LettrixService::SyncServerTime(base::CancellationToken cancellationToken) {
    return _server->SyncServerTime(std::move(cancellationToken));
}

base::Task<> LettrixService::UpdateProfile() { return _sync.FetchProfile(Application().ExitToken()); }

base::Task<bool> LettrixService::UpdateProfileWithin(std::chrono::milliseconds limit) {
    _sync.RequestFetch();
    // Success is judged by the fetch count: with 4 fetches completed at this point the target is
    // 5, and the result is true once the count has reached 5.
    const std::uint64_t target = _sync.CompletedFetches() + 1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::function<bool()> done = [life = Liveness(), this, target, deadline] {
        return life.expired() || _sync.CompletedFetches() >= target || std::chrono::steady_clock::now() >= deadline;
    };
    co_await base::Until(std::move(done), Application().ExitToken());
    co_return _sync.CompletedFetches() >= target;
}

// An empty queue gives true at once, and a zero limit only reports whether the queue is empty. The
// limit is checked between passes, so a pass already under way is not cut short by it.
base::Task<bool> LettrixService::DeliverPendingTransactions(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (_profile.Transactions().Size() > 0 && std::chrono::steady_clock::now() < deadline) {
        // A pass of the background loop may be out already; this one then waits for the next frame.
        co_await _sync.RunPass();
        // Waiting a frame keeps passes that finish immediately from spinning here until the
        // deadline.
        if (_profile.Transactions().Size() > 0) co_await base::NextFrame(Application().ExitToken());
    }
    co_return _profile.Transactions().Size() == 0;
}

base::Task<> LettrixService::DeclineMultiplayerGame(int roomId) {
    // The rival learns of it from the room anyway, so a failed call is only logged.
    // Arguments are built first: see base/README.md, "Braced lists inside a co_await".
    std::string method = "declineMultiplayerGame";
    // The nested braces make a JSON object, not an array: room 7 gives {"roomId": 7}.
    Json arguments = {{"roomId", roomId}};
    try {
        co_await Call(std::move(method), std::move(arguments), TavrinCallOptions{.SceneSafe = true},
                      Application().ExitToken());
    } catch (const std::exception& e) {
        spdlog::info("declining room {} not sent: {}", roomId, e.what());
    }
}
