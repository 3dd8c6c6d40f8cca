/*
 * Runs login and account linking as coroutines: a provider is found by name and awaited for its
 * identity, which goes to the server in one call whose JSON reply is checked before any state
 * changes. _loggedIn ties the parts together: Login sets it, Logout clears it, linking demands it,
 * and KeepLoggedInLoop waits for it to fall. A refusal comes back as a result, while a malformed
 * reply, an unknown provider or a missing server client throws.
 */
#include "net/TavrinLoginManager.h"

#include <chrono>
#include <functional>
#include <limits>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/TextBounds.h"
#include "frame/TavrinApplication.h"
#include "net/TavrinAccessTokenLoginProvider.h"
#include "net/TavrinDeviceIdLoginProvider.h"
#include "net/TavrinEmailLoginProvider.h"
#include "net/TavrinInstallationIdLoginProvider.h"
#include "net/TavrinLoginProvider.h"
#include "net/TavrinService.h"
#include "net/TavrinSimpleLoginProvider.h"

namespace {

constexpr const char* InvalidLoginProvider = "Invalid login provider";
constexpr const char* LoginFailedRetrying = "Login failed, retrying in 5 seconds.";
constexpr auto RetryPause = std::chrono::milliseconds(5000);
// A refusal's reason is shown to the player and written to the log: a peer cannot make it endless.
constexpr std::size_t MaximumReasonLength = 200;

// Folds only A to Z, independent of the locale; all other bytes, such as those of accented UTF-8
// letters, must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Sends edges rather than sizes, both horizontal ones first: X 0, Y 40, width 1080 and height 2300
// give [0,1080,40,2340].
nlohmann::ordered_json Rectangle(const platform::SafeArea& area) {
    return nlohmann::ordered_json::array({area.X, area.X + area.Width, area.Y, area.Y + area.Height});
}

// Whether `reply` says "success"; anything but an object counts as a refusal without reason.
bool Succeeded(const nlohmann::ordered_json& reply) {
    if (!reply.is_object()) return false;
    auto result = reply.find("result");
    // The type is tested first because get<std::string>() throws on a member that is not a string.
    return result != reply.end() && result->is_string() && result->get<std::string>() == "success";
}

// Gives an empty text when the reply carries no usable reason, so a refusal never turns into an
// exception here.
std::string ReasonOf(const nlohmann::ordered_json& reply) {
    if (!reply.is_object()) return {};
    auto reason = reply.find("reason");
    if (reason == reply.end() || !reason->is_string()) return {};
    return base::BoundText(reason->get<std::string>(), MaximumReasonLength);
}

// The string member `key` of a success reply; a missing or mistyped one fails the login.
std::string RequiredText(const nlohmann::ordered_json& reply, const char* key, const char* method) {
    // Callers test Succeeded first, so `reply` is known to be an object by now.
    auto value = reply.find(key);
    if (value == reply.end() || !value->is_string())
        throw base::FormatException(fmt::format("The server's '{}' reply has no text \"{}\"", method, key));
    return value->get<std::string>();
}

}  // namespace

// Takes a snapshot: a later change, such as a rotated screen, does not reach the facts or a
// description built from them.
TavrinDeviceFacts TavrinDeviceFacts::Of(const platform::DeviceInfo& device) {
    TavrinDeviceFacts facts;
    facts.Model = device.Model();
    facts.Name = device.Name();
    facts.UniqueIdentifier = device.UniqueIdentifier();
    facts.SystemMemoryMegabytes = device.SystemMemoryMegabytes();
    facts.GraphicsMemoryMegabytes = device.GraphicsMemoryMegabytes();
    facts.ScreenWidth = device.ScreenWidth();
    facts.ScreenHeight = device.ScreenHeight();
    facts.SafeArea = device.GetSafeArea();
    facts.Cutouts = device.Cutouts();
    return facts;
}

// _server stays null here, and the description is built from default facts: empty texts, zero
// sizes and no cutouts.
TavrinLoginManager::TavrinLoginManager(TavrinApplication& application)
    : TavrinManager(application), _deviceInfo(BuildDeviceInfo({})) {}

TavrinLoginManager::TavrinLoginManager(TavrinApplication& application, TavrinService& server, TavrinDeviceFacts device)
    : TavrinManager(application), _deviceInfo(BuildDeviceInfo(device)), _server(&server) {}

TavrinLoginManager::~TavrinLoginManager() = default;

std::vector<std::shared_ptr<TavrinLoginProvider>> TavrinLoginManager::DefaultProviders(
    platform::CredentialStore& credentials, std::string deviceUniqueId) {
    // GetProvider returns the first match, so the order counts only if two providers share a name.
    std::vector<std::shared_ptr<TavrinLoginProvider>> providers;
    providers.push_back(std::make_shared<TavrinSimpleLoginProvider>());
    providers.push_back(std::make_shared<TavrinEmailLoginProvider>());
    providers.push_back(std::make_shared<TavrinInstallationIdLoginProvider>(credentials));
    providers.push_back(std::make_shared<TavrinAccessTokenLoginProvider>(credentials));
    providers.push_back(std::make_shared<TavrinDeviceIdLoginProvider>(std::move(deviceUniqueId)));
    return providers;
}

TavrinLoginManager::Json TavrinLoginManager::BuildDeviceInfo(const TavrinDeviceFacts& device) {
    Json info = Json::object();
    info["model"] = device.Model;
    info["name"] = device.Name;
    info["uniqueIdentifier"] = device.UniqueIdentifier;
    Json memory = Json::object();
    memory["system"] = device.SystemMemoryMegabytes;
    memory["graphics"] = device.GraphicsMemoryMegabytes;
    info["memory"] = std::move(memory);
    // Sent as an empty object; TavrinDeviceFacts has no field for it.
    info["os"] = Json::object();
    Json screen = Json::object();
    screen["size"] = Json::array({device.ScreenWidth, device.ScreenHeight});
    screen["safeArea"] = Rectangle(device.SafeArea);
    Json cutouts = Json::array();
    for (const auto& cutout : device.Cutouts) cutouts.push_back(Rectangle(cutout));
    screen["cutouts"] = std::move(cutouts);
    info["screen"] = std::move(screen);
    return info;
}

// Null entries in the configuration are skipped. The pointer returned shares no ownership, so it
// is valid only while something else, such as the configuration, keeps the provider.
TavrinLoginProvider* TavrinLoginManager::GetProvider(std::string_view name) const {
    for (const auto& provider : Application().Configuration().LoginProviders)
        if (provider && EqualsIgnoringCase(provider->Name(), name)) return provider.get();
    return nullptr;
}

// The client is looked up at the time of use, so a manager without one can still be built and
// asked for providers. Login and CallWithIdentity come here after the identity was obtained, so a
// provider's failure shows before this one.
TavrinService& TavrinLoginManager::Server(const std::string& method) const {
    if (!_server) throw TavrinServiceUnavailableException(method);
    return *_server;
}

base::Task<bool> TavrinLoginManager::Login(std::string providerName, bool createAccount, bool sceneSafe,
                                           base::CancellationToken cancellationToken) {
    // Cleared even when the next line returns at once, so an old reason does not outlast a
    // successful call.
    _errorMessage.clear();
    if (_loggedIn) co_return true;
    TavrinLoginProvider* provider = GetProvider(providerName);
    if (!provider) throw base::Exception(InvalidLoginProvider);
    // Taken before the first wait for the log lines below; it is the provider's own spelling, not
    // the caller's, which may differ in case.
    const std::string kind = provider->Name();
    Json identity = co_await provider->GetCachedIdentity();

    // Built before the call: see base/README.md, "Braced lists inside a co_await".
    Json arguments = Json::object();
    arguments["createAccount"] = createAccount;
    arguments["identity"] = std::move(identity);
    arguments["deviceInfo"] = _deviceInfo;
    TavrinService& server = Server("login");
    const TavrinCallOptions options{.SceneSafe = sceneSafe, .Encrypt = false, .KeepSession = false};
    Json reply = co_await server.Call("login", std::move(arguments), options, std::move(cancellationToken));

    if (!Succeeded(reply)) {
        _errorMessage = ReasonOf(reply);
        spdlog::info("login with {} refused: {}", kind, _errorMessage);
        co_return false;
    }
    auto userId = reply.find("userId");
    // The range is tested on the 64-bit value before narrowing: 3000000000 exceeds the int maximum
    // of 2147483647 and is refused instead of becoming another account's id.
    if (userId == reply.end() || !userId->is_number_integer() ||
        userId->get<long long>() < std::numeric_limits<int>::min() ||
        userId->get<long long>() > std::numeric_limits<int>::max())
        throw base::FormatException("The server's 'login' reply has no account id");
    // Every value is read before any is kept, so a malformed reply leaves the last login whole.
    std::string displayName = RequiredText(reply, "displayName", "login");
    std::string accessToken = RequiredText(reply, "accessToken", "login");
    std::string region = RequiredText(reply, "region", "login");
    // No wait lies between these assignments, so other code on the main thread cannot see values
    // of two logins mixed.
    _userId = userId->get<int>();
    _displayName = std::move(displayName);
    _accessToken = std::move(accessToken);
    _region = std::move(region);
    _loggedIn = true;
    spdlog::info("logged in with {} as account {}", kind, _userId);
    co_return true;
}

void TavrinLoginManager::KeepLoggedIn(std::string providerName) {
    // The first call decides the provider: a later one with another name changes nothing.
    if (_keepLoggedInTask.IsValid()) return;
    _keepLoggedInTask = KeepLoggedInLoop(std::move(providerName));
}

base::Task<> TavrinLoginManager::KeepLoggedInLoop(std::string providerName) {
    // The exit token is read from the application at each wait: see base/README.md, "Token copies
    // in a loop".
    TavrinApplication& application = Application();
    while (!application.ExitToken().IsCancellationRequested()) {
        bool failed = false;
        try {
            // The scheduler asks this every frame, also after the manager has gone: then the wait
            // ends, and the owned coroutine unwinds instead of reading the manager.
            std::function<bool()> loggedOut = [this, life = Liveness()] { return life.expired() || !_loggedIn; };
            co_await base::Until(std::move(loggedOut), application.ExitToken());
            // Tested again after the wait, since a login made elsewhere may have come first.
            if (!_loggedIn) {
                // Passes false for createAccount, so the loop asks only for an existing account.
                const bool success = co_await Login(providerName, false, false, application.ExitToken());
                // Turns a refusal into an exception so that it takes the same log and retry path
                // as a failed call.
                if (!success) throw base::Exception(LoginFailedRetrying);
            }
        } catch (const base::OwnerGoneException&) {
            // This handler must stay ahead of the general one, which would swallow the exception
            // and let the loop go on using a manager that has gone.
            throw;
        } catch (const std::exception& e) {
            // The messages of logins carry no secret: the provider's and the server client's texts.
            spdlog::info("keeping the login: {}", e.what());
            // Only noted here because C++ forbids co_await inside a catch handler; the pause
            // follows below.
            failed = true;
        }
        if (failed) {
            try {
                co_await PauseBeforeRetry();
            } catch (const base::OperationCanceledException&) {
                // The application is exiting, so the loop ends quietly instead of reporting a
                // failure.
                co_return;
            }
        }
    }
}

base::Task<> TavrinLoginManager::PauseBeforeRetry() {
    // Takes the exit token afresh for each pause, so that exiting cuts the pause short.
    co_await base::Delay(RetryPause, Application().ExitToken());
}

TavrinLoginProvider& TavrinLoginManager::LinkProvider(const std::string& providerName) {
    // Checked before the name, so an unknown provider while logged out gives this error and not
    // the one below.
    if (!_loggedIn) throw base::Exception("");
    TavrinLoginProvider* provider = GetProvider(providerName);
    if (!provider) {
        spdlog::error(InvalidLoginProvider);
        throw base::Exception(InvalidLoginProvider);
    }
    return *provider;
}

base::Task<TavrinLoginManager::Json> TavrinLoginManager::CallWithIdentity(std::string method, std::string providerName,
                                                                          bool sceneSafe,
                                                                          base::CancellationToken cancellationToken) {
    TavrinLoginProvider& provider = LinkProvider(providerName);
    Json identity = co_await provider.GetCachedIdentity();
    Json arguments = Json::object();
    arguments["identity"] = std::move(identity);
    // Looked up while `method` still holds its text; the call below moves it away.
    TavrinService& server = Server(method);
    // KeepSession is true, unlike in Login, because linking concerns the account already logged
    // in.
    const TavrinCallOptions options{.SceneSafe = sceneSafe, .Encrypt = false, .KeepSession = true};
    co_return co_await server.Call(std::move(method), std::move(arguments), options, std::move(cancellationToken));
}

base::Task<bool> TavrinLoginManager::LinkAccount(std::string providerName, bool sceneSafe,
                                                 base::CancellationToken cancellationToken) {
    _errorMessage.clear();
    // Built before the call: see base/README.md, "Braced lists inside a co_await".
    std::string method = "linkAccount";
    // `providerName` is copied, not moved, because the refusal log below still needs it.
    Json reply = co_await CallWithIdentity(std::move(method), providerName, sceneSafe, std::move(cancellationToken));
    if (Succeeded(reply)) co_return true;
    _errorMessage = ReasonOf(reply);
    spdlog::error("linking the account to {} refused: {}", providerName, _errorMessage);
    co_return false;
}

base::Task<std::optional<std::string>> TavrinLoginManager::LinkedAccountAccessToken(
    std::string providerName, bool sceneSafe, base::CancellationToken cancellationToken) {
    _errorMessage.clear();
    std::string method = "linkedAccountAccessToken";
    Json reply = co_await CallWithIdentity(std::move(method), providerName, sceneSafe, std::move(cancellationToken));
    // Unlike in LinkAccount, a refusal is neither logged nor kept in _errorMessage, which this
    // call leaves as cleared above.
    if (!Succeeded(reply)) co_return std::nullopt;
    // A success reply without a text token throws, so an empty optional means that the server did
    // not report success.
    co_return RequiredText(reply, "accessToken", "linkedAccountAccessToken");
}
