/*
 * Answers the game's calls for login and identities, transactions, profiles, search, rankings,
 * rooms and chat. Call checks the method name and the arguments' shape, answers syncTime and login
 * without an account, and hands the rest to a handler for the caller's account. Handlers that
 * change identities or accounts open an atomic scope on the store, prove or load first, write,
 * commit, and publish "Invalidate" events after the commit. Rooms and chat are passed on to their
 * own objects, which share this object's clock and event sink. Malformed input throws MethodError,
 * while a well-formed request that is turned down gets a "failed" reply with a reason.
 */
#include "server/game/LettrixMethods.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "server/game/FriendRules.h"
#include "server/game/GameRules.h"
#include "server/game/RankingRules.h"
#include "server/game/SignedTokenVerifier.h"
#include "server/game/TransactionRules.h"
#include "server/store/OpenStorage.h"

namespace server {

namespace {

// These lists decide what Knows accepts, but Call picks the handler by its own comparisons. A name
// added here without a branch there falls through to RoomCall, whose last step is declining a
// game.
constexpr std::array<std::string_view, 7> AccountMethods{"syncTime",  "login",       "linkAccount", "linkedAccountAccessToken",
                                                         "keepAlive", "transaction", "profile"};
constexpr std::array<std::string_view, 8> RoomMethods{"createPrivateGame", "createPublicGame",   "joinGame",
                                                      "searchPublicGame",  "searchAvailablePrivateGame",
                                                      "leaveGame",         "declineMultiplayerGame",
                                                      "onlineUsers"};
constexpr std::array<std::string_view, 2> SearchMethods{"searchUserByDisplayName", "searchUserByTavrinId"};
constexpr std::array<std::string_view, 4> RankingMethods{"globalRanking", "localRanking", "globalRandomRanking",
                                                         "localRandomRanking"};
// Limits on what one call may send or get back. Text lengths count bytes, so a text outside ASCII
// holds fewer characters than the number says.
constexpr std::size_t MaximumOnlineQueries = 500;
constexpr std::size_t MaximumSearchResults = 50;
constexpr std::size_t MaximumJoinTokenLength = 128;
constexpr std::size_t MaximumIdentifierLength = 256;  // device and installation ids, tokens, subjects
constexpr std::size_t MaximumUserNameLength = 64;
constexpr std::size_t MaximumPasswordLength = 256;
constexpr std::size_t MaximumDeviceInfoBytes = 4096;
constexpr std::size_t MaximumSignatureLength = 64;
constexpr std::size_t MaximumTypeLength = 32;
constexpr std::size_t SessionBytes = 32;
constexpr std::size_t AccessTokenBytes = 32;

// Marked noreturn, so code after a failed check may use the checked value without testing it
// again.
[[noreturn]] void BadArgument(const std::string& message) { throw MethodError(message, "InvalidArguments"); }

// A refusal is an ordinary reply with a reason the player can read, unlike BadArgument, which
// throws for a malformed call.
Json Failed(std::string reason) { return Json::object({{"result", "failed"}, {"reason", std::move(reason)}}); }

// The text member `name` of `object`, 1 to `maximum` bytes with no control characters.
std::string RequiredText(const Json& object, const char* name, std::size_t maximum, const char* where) {
    auto found = object.find(name);
    if (found == object.end() || !found->is_string())
        BadArgument(fmt::format("The {} needs a text \"{}\"", where, name));
    const auto& text = found->get_ref<const std::string&>();
    if (text.empty() || text.size() > maximum)
        BadArgument(fmt::format("The {}'s \"{}\" must be 1 to {} bytes long", where, name, maximum));
    // The cast keeps bytes of 0x80 and above, as in UTF-8 text, from reading as negative numbers
    // and so as control characters.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        BadArgument(fmt::format("The {}'s \"{}\" holds control characters", where, name));
    return text;
}

// The reference points into `arguments`, which must outlive its use.
const Json& RequiredObject(const Json& arguments, const char* name) {
    auto found = arguments.find(name);
    if (found == arguments.end() || !found->is_object()) BadArgument(fmt::format("\"{}\" must be a JSON object", name));
    return *found;
}

// A JSON integer that fits 64 signed bits.
std::optional<std::int64_t> Int64(const Json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    // A value such as 9223372036854775808 is held as unsigned and would turn negative in the
    // conversion, so it is refused first.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return value.get<std::int64_t>();
}

// Allows 1 to 64 ASCII letters and digits. The signature becomes the ledger key of a transaction,
// so its form is checked before it reaches the store.
bool IsSignature(const std::string& text) {
    return !text.empty() && text.size() <= MaximumSignatureLength &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

// User names are stored and looked up in this form, so "Player1" and "PLAYER1" are the same name.
// Letters outside ASCII keep their case.
std::string Lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The provider's name as players read it.
std::string ProviderTitle(std::string_view provider) {
    if (provider == "google") return "Google";
    if (provider == "facebook") return "Facebook";
    if (provider == "email") return "E-mail";
    return std::string(provider);
}

// Providers an account holds at most one identity of.
bool IsSingleProvider(std::string_view provider) {
    // Device and installation identities are left out, so one account can gather several devices.
    return provider == "simple" || provider == "email" || provider == "google" || provider == "facebook";
}

// Runs inside the constructor's initializer list, so a null store is reported before a reference
// to it is formed for the chat methods.
Storage& RequiredStore(const std::unique_ptr<Storage>& storage) {
    if (!storage) throw std::invalid_argument("The game's methods need a store");
    return *storage;
}

// The prefixes keep addresses and account numbers apart among the login failure keys.
// NoteLoginFailure also reads the prefix to decide what it writes to the log.
std::string AddressKey(const Caller& caller) { return "address:" + caller.Address; }
std::string AccountKey(std::int64_t accountId) { return "account:" + std::to_string(accountId); }

}  // namespace

// What Prove found out about an identity. An empty AccountId is not a failure: no account holds
// the identity yet, so Login may create one for it and LinkAccount may attach it.
struct LettrixMethods::ProvenIdentity {
    std::string Provider;
    std::string Key;                       // as stored: a hash for secret identifiers
    std::optional<std::int64_t> AccountId;  // the account it belongs to, if any
    std::string Password;                  // "simple": the sender's password digest, to hash when stored
    std::string AccessToken;               // "accessToken": the token presented
    std::string FacebookUserId;
};

LettrixMethods::LettrixMethods(std::unique_ptr<Storage> storage, const ServerConfig& config, EventSink* events,
                               GameDependencies dependencies)
    : _storage(std::move(storage)),
      _config(config),
      _events(events),
      _dependencies(std::move(dependencies)),
      _rooms(MatchRooms::Dependencies{
          [this] { return NowMs(); },
          [this](unsigned char* out, std::size_t size) { _dependencies.Random(out, size); },
          events,
          [this](std::int64_t id) -> std::optional<std::string> {
              std::optional<StoredAccount> account = _storage->LoadAccount(id);
              if (!account) return std::nullopt;
              return account->DisplayName;
          },
          // A block keeps the pair apart whichever of them blocked.
          [this](std::int64_t a, std::int64_t b) { return !IsBlockedBy(a, b) && !IsBlockedBy(b, a); }}),
      _chat(RequiredStore(_storage), events, [this] { return NowMs(); }) {
    // The callbacks given to the rooms and the chat above read _dependencies when they are called,
    // not when they are made, so these defaults reach them too. They capture this object, which
    // must therefore stay at its address.
    if (!_dependencies.Now) _dependencies.Now = [] { return std::chrono::system_clock::now(); };
    if (!_dependencies.Random) _dependencies.Random = SecureRandomSource();
}

std::int64_t LettrixMethods::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(_dependencies.Now().time_since_epoch()).count();
}

// Sessions are stored under the hash of their id, so the id is hashed before the lookup. An empty
// or oversized id ends here without touching the store. The last argument is the idle cut-off:
// with an expiry of one hour it lies 3,600,000 ms before now, and Login clears old sessions by the
// same rule.
std::optional<std::int64_t> LettrixMethods::ResolveSession(std::string_view sessionId) {
    if (sessionId.empty() || sessionId.size() > MaximumIdentifierLength) return std::nullopt;
    const std::int64_t now = NowMs();
    const std::int64_t expiry = std::chrono::duration_cast<std::chrono::milliseconds>(_config.SessionIdleExpiry).count();
    return _storage->TouchSession(Sha256Hex(sessionId), now, now - expiry);
}

bool LettrixMethods::Knows(std::string_view method) const {
    return std::find(AccountMethods.begin(), AccountMethods.end(), method) != AccountMethods.end() ||
           std::find(RoomMethods.begin(), RoomMethods.end(), method) != RoomMethods.end() ||
           std::find(SearchMethods.begin(), SearchMethods.end(), method) != SearchMethods.end() ||
           std::find(RankingMethods.begin(), RankingMethods.end(), method) != RankingMethods.end() ||
           ChatMethods::Knows(method);
}

// Must agree with Call, which answers these two methods before it asks for an account.
bool LettrixMethods::NeedsSession(std::string_view method) const { return method != "login" && method != "syncTime"; }

MethodOutcome LettrixMethods::Call(std::string_view method, const Json& arguments, const Caller& caller) {
    if (!Knows(method)) throw MethodError(fmt::format("There is no method \"{}\"", method), "UnknownMethod");
    if (!arguments.is_object()) BadArgument("The arguments must be a JSON object");
    if (method == "syncTime") return SyncTime(arguments);
    if (method == "login") return Login(arguments, caller);
    // Everything below may rely on an account; a branch placed above this check would run for
    // callers without one.
    if (!caller.AccountId) throw UnauthorizedError();
    const std::int64_t accountId = *caller.AccountId;
    if (method == "keepAlive") return {Json("ok"), std::nullopt};
    if (method == "linkAccount") return {LinkAccount(arguments, accountId, caller), std::nullopt};
    if (method == "linkedAccountAccessToken") return {LinkedAccountAccessToken(arguments, caller), std::nullopt};
    if (method == "transaction") return {Transaction(arguments, accountId, caller), std::nullopt};
    if (method == "profile") return {Profile(accountId), std::nullopt};
    if (method == "searchUserByDisplayName") return {SearchByDisplayName(arguments, accountId), std::nullopt};
    if (method == "searchUserByTavrinId") return {SearchByTavrinId(arguments), std::nullopt};
    if (std::find(RankingMethods.begin(), RankingMethods.end(), method) != RankingMethods.end())
        return {Ranking(method, accountId), std::nullopt};
    if (ChatMethods::Knows(method)) return {_chat.Call(method, arguments, accountId), std::nullopt};
    // Knows has refused unknown names already, so what remains here is one of the room methods.
    return {RoomCall(method, arguments, accountId), std::nullopt};
}

// The client's time goes back unchanged beside the server's, so the reply alone is enough to work
// out the offset: "localEpoch" 1000 at a server time of 5000 answers 5000 and 1000, a difference
// of 4000.
MethodOutcome LettrixMethods::SyncTime(const Json& arguments) {
    auto local = arguments.find("localEpoch");
    const std::optional<std::int64_t> localEpoch = local != arguments.end() ? Int64(*local) : std::nullopt;
    if (!localEpoch) BadArgument("\"localEpoch\" must be an integer (milliseconds since 1970)");
    return {Json::object({{"serverEpoch", NowMs()}, {"clientEpoch", *localEpoch}}), std::nullopt};
}

// Gives the refusal to send while the key is locked, and nothing otherwise. The lock has ended
// once the clock reaches LockedUntilMs itself.
std::optional<Json> LettrixMethods::LockedOut(std::string_view key, std::int64_t nowMs) {
    if (_storage->LoadLoginFailures(key).LockedUntilMs <= nowMs) return std::nullopt;
    return Failed("Too many failed logins, try again later");
}

// The gap is measured from the latest failure, not the first. With a limit of 3 and a lockout time
// of 60 s, first failures at 0, 30 and 80 s lock the key until 140 s. At 0, 30 and 100 s the last
// gap is 70 s, so the count starts again at 1.
void LettrixMethods::NoteLoginFailure(std::string_view key, std::int64_t nowMs) {
    const std::int64_t window = std::chrono::duration_cast<std::chrono::milliseconds>(_config.LockoutTime).count();
    LoginFailures failures = _storage->LoadLoginFailures(key);
    // Failures far apart do not add up.
    if (nowMs - failures.LastFailureMs > window) failures.Count = 0;
    ++failures.Count;
    failures.LastFailureMs = nowMs;
    // A configured limit of zero or less works as 1, which locks at the first failure.
    if (failures.Count >= std::max(1, _config.LoginFailuresBeforeLockout)) {
        failures.LockedUntilMs = nowMs + window;
        // The count starts over together with the lock, so once it ends the full number of
        // failures is needed for the next one.
        failures.Count = 0;
        // An address is logged as it is, while an account key is reduced to "an account".
        spdlog::warn("Logins locked out for {} s: {}", _config.LockoutTime.count(),
                     key.starts_with("address:") ? std::string(key) : std::string("an account"));
    }
    _storage->SaveLoginFailures(key, failures);
}

std::optional<LettrixMethods::ProvenIdentity> LettrixMethods::ProveUnlessLockedOut(const Json& identity,
                                                                                  const Caller& caller,
                                                                                  std::int64_t nowMs,
                                                                                  AtomicScope& scope, Json& refusal) {
    std::optional<ProvenIdentity> proven;
    // The address is checked before the identity is looked at, so a locked address gets the same
    // answer whatever it sends.
    if (auto locked = LockedOut(AddressKey(caller), nowMs))
        refusal = std::move(*locked);
    else
        proven = Prove(identity, caller, refusal);
    // A refusal is committed as well: the failures Prove noted were written in this scope, and the
    // lockout depends on their being kept. On success the caller goes on writing and commits
    // itself.
    if (!proven) scope.Commit();
    return proven;
}

// Has three results: an identity with an account, an identity no account holds, or none with the
// reason in `refusal`. Callers must test both the optional and its AccountId. A missing or
// malformed member throws instead and is not counted as a failed login.
std::optional<LettrixMethods::ProvenIdentity> LettrixMethods::Prove(const Json& identity, const Caller& caller,
                                                                    Json& refusal) {
    const std::int64_t now = NowMs();
    auto providerMember = identity.find("provider");
    if (providerMember == identity.end() || !providerMember->is_string())
        BadArgument("The identity needs a text \"provider\"");
    const std::string provider = providerMember->get<std::string>();
    ProvenIdentity proven;
    proven.Provider = provider;
    // Reads proven.Key at the time of the call, so each branch must set the key before it calls
    // this.
    auto lookUp = [&] {
        if (auto stored = _storage->FindIdentity(proven.Provider, proven.Key)) proven.AccountId = stored->AccountId;
    };

    if (provider == "deviceId" || provider == "installationId") {
        const char* member = provider == "deviceId" ? "deviceUniqueId" : "installationId";
        // The identifier itself serves as the secret here, so it goes to the store only as a hash.
        proven.Key = Sha256Hex(RequiredText(identity, member, MaximumIdentifierLength, "identity"));
        lookUp();
        return proven;
    }
    if (provider == "accessToken") {
        proven.AccessToken = RequiredText(identity, "token", MaximumIdentifierLength, "identity");
        proven.Key = Sha256Hex(proven.AccessToken);
        lookUp();
        // Unlike an unknown device, an unknown token is a failed login and counts against the
        // address. Tokens are issued to existing accounts by IssueAccessToken, so one without an
        // account cannot start a new one.
        if (!proven.AccountId) {
            NoteLoginFailure(AddressKey(caller), now);
            refusal = Failed("The access token is not valid");
            return std::nullopt;
        }
        return proven;
    }
    if (provider == "simple") {
        const std::string username = RequiredText(identity, "username", MaximumUserNameLength, "identity");
        proven.Password = RequiredText(identity, "password", MaximumPasswordLength, "identity");
        proven.Key = Lowered(username);
        auto stored = _storage->FindIdentity(provider, proven.Key);
        if (!stored) return proven;  // a new user name: only "createAccount" makes it an account
        // The account's lock is checked before the password, so even the right password is refused
        // while it lasts. Keeping a count per account adds up failures that come from different
        // addresses.
        if (auto locked = LockedOut(AccountKey(stored->AccountId), now)) {
            refusal = *locked;
            return std::nullopt;
        }
        if (!VerifyPassword(proven.Password, stored->Secret)) {
            NoteLoginFailure(AddressKey(caller), now);
            NoteLoginFailure(AccountKey(stored->AccountId), now);
            refusal = Failed("Wrong user name or password");
            return std::nullopt;
        }
        // A right password clears the account's failures but not the address's, so logging in to
        // one account does not wipe out failures the same address caused on others.
        _storage->SaveLoginFailures(AccountKey(stored->AccountId), {});
        proven.AccountId = stored->AccountId;
        return proven;
    }
    if (provider == "email" || provider == "google" || provider == "facebook") {
        auto verifier = _dependencies.Verifiers.find(provider);
        // A provider without a verifier is refused without noting a failure, since the cause lies
        // in the server's setup and not in what the caller sent.
        if (verifier == _dependencies.Verifiers.end() || !verifier->second) {
            refusal = Failed(ProviderTitle(provider) + " login is not available on this server");
            return std::nullopt;
        }
        std::optional<VerifiedIdentity> verified = verifier->second->Verify(identity);
        // An empty or oversized subject counts as unverified even when the verifier accepts it,
        // because the subject becomes the stored key.
        if (!verified || verified->Subject.empty() || verified->Subject.size() > MaximumIdentifierLength ||
            verified->FacebookUserId.size() > MaximumIdentifierLength) {
            NoteLoginFailure(AddressKey(caller), now);
            refusal = Failed("The " + ProviderTitle(provider) + " identity could not be verified");
            return std::nullopt;
        }
        // The provider's subject is kept as it is, not hashed like device ids and tokens.
        proven.Key = verified->Subject;
        proven.FacebookUserId = verified->FacebookUserId;
        lookUp();
        return proven;
    }
    refusal = Failed("Unknown login provider");
    return std::nullopt;
}

std::optional<std::int64_t> LettrixMethods::CreateAccount(std::int64_t nowMs) {
    // Nine-digit public ids drawn at random; a drawn id already taken is drawn again.
    for (int attempt = 0; attempt < 32; ++attempt) {
        std::uint64_t bits = 0;
        _dependencies.Random(reinterpret_cast<unsigned char*>(&bits), sizeof bits);
        StoredAccount account = GameRules::NewAccount(nowMs);
        // The remainder lies between 0 and 899,999,999, so the id lies between 100,000,000 and
        // 999,999,999 and has nine digits. Bits of 1,000,000,005 leave 100,000,005 and give the id
        // 200,000,005.
        account.TavrinId = 100'000'000 + static_cast<std::int64_t>(bits % 900'000'000);
        account.Region = _config.Region;
        if (auto id = _storage->CreateAccount(account)) return id;
    }
    // After 32 draws without a free id the caller gets none, which Login turns into an exception.
    return std::nullopt;
}

// The token in clear exists only in the returned text; the store gets its hash, so a lost token
// cannot be read back and a new one must be issued. The caller must hold an atomic scope and
// commit it.
std::string LettrixMethods::IssueAccessToken(std::int64_t accountId, std::int64_t nowMs) {
    const std::string token = RandomHex(_dependencies.Random, AccessTokenBytes);
    if (!_storage->AddIdentity({"accessToken", Sha256Hex(token), accountId, "", nowMs}))
        throw std::runtime_error("A fresh access token collided with a stored one");
    // Pruning comes after the insert, so the new token is counted within the account's limit.
    _storage->PruneIdentities(accountId, "accessToken", MaximumAccessTokensPerAccount);
    return token;
}

// Finds or creates the account of an identity, then gives it an access token and a session in one
// scope. The argument checks come before the scope is opened, so a malformed call does not hold
// the store. The raw session id leaves as the second member of the outcome, apart from the JSON
// reply.
MethodOutcome LettrixMethods::Login(const Json& arguments, const Caller& caller) {
    bool createAccount = false;
    if (auto found = arguments.find("createAccount"); found != arguments.end()) {
        if (!found->is_boolean()) BadArgument("\"createAccount\" must be true or false");
        createAccount = found->get<bool>();
    }
    const Json& identity = RequiredObject(arguments, "identity");
    // The device description is kept with the session, without the device's unique id.
    Json deviceInfo = Json::object();
    if (auto found = arguments.find("deviceInfo"); found != arguments.end() && !found->is_null()) {
        if (!found->is_object()) BadArgument("\"deviceInfo\" must be a JSON object");
        deviceInfo = *found;
        deviceInfo.erase("uniqueIdentifier");
    }
    // Invalid UTF-8 is replaced instead of making dump throw. The size is measured on the
    // resulting text, because that is what is stored.
    std::string deviceText = deviceInfo.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (deviceText.size() > MaximumDeviceInfoBytes)
        BadArgument(fmt::format("\"deviceInfo\" must be at most {} bytes", MaximumDeviceInfoBytes));

    const std::int64_t now = NowMs();
    std::unique_ptr<AtomicScope> scope = _storage->Begin();
    Json refusal;
    std::optional<ProvenIdentity> proven = ProveUnlessLockedOut(identity, caller, now, *scope, refusal);
    if (!proven) return {refusal, std::nullopt};
    std::int64_t accountId = 0;
    if (proven->AccountId) {
        accountId = *proven->AccountId;
    } else {
        if (!createAccount) {
            scope->Commit();
            // An unknown user name answers as a wrong password does, so names cannot be probed.
            return {Failed(proven->Provider == "simple" ? "Wrong user name or password" : "No account has this identity"),
                    std::nullopt};
        }
        std::optional<std::int64_t> created = CreateAccount(now);
        if (!created) throw std::runtime_error("No free public id was found for a new account");
        accountId = *created;
        StoredIdentity stored{proven->Provider, proven->Key, accountId, "", now};
        // Only "simple" has a secret beside its key; the other providers are matched by the key
        // alone.
        if (proven->Provider == "simple") stored.Secret = HashPassword(proven->Password, _config.FastPasswordHashing);
        // The throw leaves before the commit, so the account just created is not committed without
        // an identity to log in with.
        if (!_storage->AddIdentity(stored)) throw std::runtime_error("The new account's identity was taken meanwhile");
        if (!proven->FacebookUserId.empty()) {
            // The account was created a few lines above in the same scope, so the load is used
            // without a test.
            StoredAccount account = *_storage->LoadAccount(accountId);
            account.FacebookUserId = proven->FacebookUserId;
            _storage->SaveAccount(account);
        }
        spdlog::info("Account {} created ({} login)", accountId, proven->Provider);
    }
    std::optional<StoredAccount> account = _storage->LoadAccount(accountId);
    if (!account) throw std::runtime_error("An identity names an account that is not stored");

    // A login by token hands the same token back, while each login by another provider issues a
    // new one. That is why IssueAccessToken has to prune.
    const std::string accessToken =
        proven->Provider == "accessToken" ? proven->AccessToken : IssueAccessToken(accountId, now);
    const std::string sessionId = RandomHex(_dependencies.Random, SessionBytes);
    const std::int64_t expiry = std::chrono::duration_cast<std::chrono::milliseconds>(_config.SessionIdleExpiry).count();
    // Expired sessions are cleared as part of a login; Tick looks after the rooms only.
    _storage->RemoveIdleSessions(now - expiry);
    _storage->AddSession(Sha256Hex(sessionId), accountId, now, deviceText);
    scope->Commit();
    spdlog::info("Account {} logged in ({} login)", accountId, proven->Provider);

    Json reply = Json::object({{"result", "success"},
                               {"userId", accountId},
                               {"displayName", account->DisplayName},
                               {"accessToken", accessToken},
                               {"region", account->Region}});
    return {std::move(reply), sessionId};
}

// Attaches a proven identity to the caller's account. The checks run from the identity to the
// account: whether it can be linked, whether someone holds it, and whether the account has room
// for another of its provider.
Json LettrixMethods::LinkAccount(const Json& arguments, std::int64_t accountId, const Caller& caller) {
    const Json& identity = RequiredObject(arguments, "identity");
    const std::int64_t now = NowMs();
    std::unique_ptr<AtomicScope> scope = _storage->Begin();
    Json refusal;
    std::optional<ProvenIdentity> proven = ProveUnlessLockedOut(identity, caller, now, *scope, refusal);
    if (!proven) return refusal;
    if (proven->Provider == "accessToken") return Failed("An access token cannot be linked to an account");
    if (proven->AccountId) {
        // Linking an identity the account already holds succeeds without a write, so a client may
        // repeat the call after losing the reply.
        if (*proven->AccountId == accountId) return Json::object({{"result", "success"}});
        return Failed("This identity belongs to another account");
    }
    // A second Google identity is refused here, while a second device passes, as IsSingleProvider
    // leaves devices out.
    if (IsSingleProvider(proven->Provider) && _storage->CountIdentities(accountId, proven->Provider) > 0)
        return Failed("This account is already linked to another " + ProviderTitle(proven->Provider) + " identity");
    std::optional<StoredAccount> account = _storage->LoadAccount(accountId);
    if (!account) throw UnauthorizedError();
    StoredIdentity stored{proven->Provider, proven->Key, accountId, "", now};
    if (proven->Provider == "simple") stored.Secret = HashPassword(proven->Password, _config.FastPasswordHashing);
    // The store has the last word on whether the key is free; a refusal reads the same as when the
    // lookup in Prove had found another owner.
    if (!_storage->AddIdentity(stored)) return Failed("This identity belongs to another account");
    if (!proven->FacebookUserId.empty()) {
        account->FacebookUserId = proven->FacebookUserId;
        _storage->SaveAccount(*account);
    }
    scope->Commit();
    spdlog::info("Account {} linked a {} identity", accountId, proven->Provider);
    // Published after the commit, so a session that fetches the profile at once finds the linked
    // identity's data. The calling session is left out, as it has the reply.
    PublishInvalidate(accountId, caller.SessionId);
    return Json::object({{"result", "success"}});
}

// The token is for the account that holds the presented identity, which may differ from the one
// logged in. Proving the identity is what entitles the caller to it; `caller` serves only for the
// lockout by address.
Json LettrixMethods::LinkedAccountAccessToken(const Json& arguments, const Caller& caller) {
    const Json& identity = RequiredObject(arguments, "identity");
    const std::int64_t now = NowMs();
    std::unique_ptr<AtomicScope> scope = _storage->Begin();
    Json refusal;
    std::optional<ProvenIdentity> proven = ProveUnlessLockedOut(identity, caller, now, *scope, refusal);
    if (!proven) return refusal;
    if (!proven->AccountId) return Failed("No account has this identity");
    const std::string token = IssueAccessToken(*proven->AccountId, now);
    scope->Commit();
    return Json::object({{"result", "success"}, {"accessToken", token}});
}

// Applies the records in order and answers one boolean for each, at the same position. Records
// share one loaded copy of the account, so a later record sees what an earlier one changed, and a
// single save after the loop is enough.
Json LettrixMethods::Transaction(const Json& arguments, std::int64_t accountId, const Caller& caller) {
    auto records = arguments.find("transactions");
    if (records == arguments.end() || !records->is_array()) BadArgument("\"transactions\" must be an array");
    // Records past the limit are neither applied nor answered. A client that sends more gets a
    // shorter array, whose length tells it where to go on.
    const std::size_t handled = std::min(records->size(), MaximumTransactionsPerCall);
    const std::int64_t now = NowMs();

    std::unique_ptr<AtomicScope> scope = _storage->Begin();
    std::optional<StoredAccount> account = _storage->LoadAccount(accountId);
    if (!account) throw UnauthorizedError();
    Json answers = Json::array();
    bool anyApplied = false;
    bool senderOutOfStep = false;
    std::vector<std::int64_t> othersChanged;  // the other side of a relation, told once the call is kept
    for (std::size_t i = 0; i < handled; ++i) {
        const Json& record = (*records)[i];
        // The contains test has to come first, because operator[] on a const JSON object must not
        // be used with an absent key.
        const Json* signature = record.is_object() && record.contains("signature") ? &record["signature"] : nullptr;
        if (!signature || !signature->is_string() || !IsSignature(signature->get_ref<const std::string&>())) {
            answers.push_back(false);  // nothing to key it by: refused, not kept
            continue;
        }
        const std::string& key = signature->get_ref<const std::string&>();
        // A record sent again gets its first answer and is not applied twice, so a client that
        // lost the reply can resend the whole batch. This also covers one signature used twice
        // within a call, since the first use is already in the ledger.
        if (std::optional<bool> earlier = _storage->LedgerAnswer(accountId, key)) {
            answers.push_back(*earlier);
            continue;
        }
        auto type = record.find("type");
        auto date = record.find("dateUtc");
        auto recordArguments = record.find("arguments");
        const std::optional<std::int64_t> dateMs = date != record.end() ? Int64(*date) : std::nullopt;
        TransactionOutcome outcome;
        std::string typeText = "?";
        // A record with a usable signature but a bad type, date or arguments skips
        // ApplyTransaction. It is still entered in the ledger under "?", so sending it again
        // changes nothing.
        if (type != record.end() && type->is_string() && type->get_ref<const std::string&>().size() <= MaximumTypeLength &&
            dateMs && recordArguments != record.end() && recordArguments->is_object()) {
            typeText = type->get<std::string>();
            outcome = ApplyTransaction(*_storage, *account, typeText, *recordArguments, *dateMs, now);
        }
        // Written in the same scope as the record's effects, so an effect is not committed without
        // the entry that stops its repetition.
        _storage->RecordLedger(accountId, key, typeText, outcome.Applied, now);
        anyApplied = anyApplied || outcome.Applied;
        senderOutOfStep = senderOutOfStep || outcome.ClientOutOfStep;
        // Several records may touch the same player, who is listed once and so gets one event.
        for (const std::int64_t other : outcome.OthersChanged)
            if (std::find(othersChanged.begin(), othersChanged.end(), other) == othersChanged.end())
                othersChanged.push_back(other);
        answers.push_back(outcome.Applied);
    }
    if (anyApplied) _storage->SaveAccount(*account);
    scope->Commit();

    // The other sessions' copies are stale now; the sender's too when its values differ from ours.
    if (senderOutOfStep)
        PublishInvalidate(accountId, {});
    else if (anyApplied)
        PublishInvalidate(accountId, caller.SessionId);
    // These players have no sending session to leave out, so all their open streams are told.
    for (const std::int64_t other : othersChanged) PublishInvalidate(other, {});
    return answers;
}

Json LettrixMethods::Profile(std::int64_t accountId) {
    std::optional<StoredAccount> account = _storage->LoadAccount(accountId);
    if (!account) throw UnauthorizedError();
    Json document = GameRules::ProfileDocument(*account);
    document["friends"] = FriendRules::FriendEntries(*_storage, accountId);
    return document;
}

Json LettrixMethods::SearchByDisplayName(const Json& arguments, std::int64_t accountId) {
    auto found = arguments.find("displayName");
    if (found == arguments.end() || !found->is_string())
        BadArgument("\"displayName\" must be a text");
    const std::string& prefix = found->get_ref<const std::string&>();
    // A text that is too long is an error, while one of allowed length with a character no name
    // can hold finds nobody, as the check below shows.
    if (prefix.size() > static_cast<std::size_t>(GameRules::MaximumDisplayNameLength))
        BadArgument(fmt::format("\"displayName\" holds at most {} characters", GameRules::MaximumDisplayNameLength));
    Json players = Json::array();
    // Only a text a name can start with finds anyone; an empty one would list everybody.
    if (!GameRules::IsValidDisplayName(prefix)) return players;
    for (const StoredAccount& account : _storage->FindAccountsByNamePrefix(prefix, accountId, MaximumSearchResults))
        players.push_back(FriendRules::PublicPlayer(account));
    return players;
}

Json LettrixMethods::SearchByTavrinId(const Json& arguments) {
    auto found = arguments.find("tavrinId");
    const std::optional<std::int64_t> tavrinId = found != arguments.end() ? Int64(*found) : std::nullopt;
    if (!tavrinId) BadArgument("\"tavrinId\" must be an integer");
    std::optional<StoredAccount> account = _storage->FindAccountByTavrinId(*tavrinId);
    // An id nobody has is a normal result and answers JSON null, not a "failed" reply.
    if (!account) return nullptr;
    return FriendRules::PublicPlayer(*account);
}

// The method's name carries both choices: a "local" start limits the list to the account's region,
// and a "RandomRanking" end picks the random list. So "localRandomRanking" is random within the
// region, and "globalRanking" is the top list without a region.
Json LettrixMethods::Ranking(std::string_view method, std::int64_t accountId) {
    std::optional<StoredAccount> account = _storage->LoadAccount(accountId);
    if (!account) throw UnauthorizedError();
    std::optional<std::string> region;
    if (method.starts_with("local")) region = account->Region;
    if (method.ends_with("RandomRanking"))
        return RankingRules::Random(*_storage, region, accountId, _dependencies.Random, NowMs());
    return RankingRules::Top(*_storage, region, _config.RankingMinimumWeeklyPoints, NowMs());
}

bool LettrixMethods::IsBlockedBy(std::int64_t a, std::int64_t b) { return FriendRules::IsBlockedBy(*_storage, a, b); }

namespace {

// The integer member `name` of `arguments`.
std::int64_t RequiredInteger(const Json& arguments, const char* name) {
    auto found = arguments.find(name);
    const std::optional<std::int64_t> value = found != arguments.end() ? Int64(*found) : std::nullopt;
    if (!value) BadArgument(fmt::format("\"{}\" must be an integer", name));
    return *value;
}

// The array of account ids `name` of `arguments`, at most `maximum` long.
std::vector<std::int64_t> RequiredIds(const Json& arguments, const char* name, std::size_t maximum) {
    auto found = arguments.find(name);
    if (found == arguments.end() || !found->is_array()) BadArgument(fmt::format("\"{}\" must be an array of user ids", name));
    // The length is checked before the memory is reserved and the ids are read, so an oversized
    // list costs little.
    if (found->size() > maximum) BadArgument(fmt::format("\"{}\" holds at most {} user ids", name, maximum));
    std::vector<std::int64_t> ids;
    ids.reserve(found->size());
    // Only the type and range of each id are checked; duplicates and ids without an account are
    // passed on as they are.
    for (const Json& id : *found) {
        const std::optional<std::int64_t> value = Int64(id);
        if (!value) BadArgument(fmt::format("\"{}\" must hold integers only", name));
        ids.push_back(*value);
    }
    return ids;
}

}  // namespace

Json LettrixMethods::RoomCall(std::string_view method, const Json& arguments, std::int64_t accountId) {
    if (method == "onlineUsers") return OnlineUsers(arguments);
    if (method == "createPrivateGame") {
        const std::vector<std::int64_t> allowed =
            RequiredIds(arguments, "allowedUserIds", MatchRooms::MaximumInvitedPlayers);
        bool isFriendGame = false;
        if (auto found = arguments.find("isFriendGame"); found != arguments.end()) {
            if (!found->is_boolean()) BadArgument("\"isFriendGame\" must be true or false");
            isFriendGame = found->get<bool>();
        }
        return _rooms.CreatePrivate(accountId, allowed, isFriendGame);
    }
    if (method == "createPublicGame") return _rooms.CreatePublic(accountId);
    if (method == "searchPublicGame") return _rooms.SearchPublic(accountId);
    if (method == "searchAvailablePrivateGame") return _rooms.SearchAvailablePrivate(accountId);
    // The methods above work without a room. The rest all name one, so "roomId" is read once here
    // and a missing one is refused before any of them runs.
    const std::int64_t roomId = RequiredInteger(arguments, "roomId");
    if (method == "joinGame") {
        std::optional<std::string> token;
        // A null token counts as no token, while an empty text is passed on as a token of its own.
        if (auto found = arguments.find("token"); found != arguments.end() && !found->is_null()) {
            if (!found->is_string() || found->get_ref<const std::string&>().size() > MaximumJoinTokenLength)
                BadArgument(fmt::format("\"token\" must be a text of at most {} bytes", MaximumJoinTokenLength));
            token = found->get<std::string>();
        }
        return _rooms.Join(accountId, roomId, token);
    }
    if (method == "leaveGame") return _rooms.Leave(accountId, roomId);
    // "declineMultiplayerGame" is the one name left at this point, as Call lets no unknown method
    // through. It has no result to report, hence the null.
    _rooms.Decline(accountId, roomId);
    return nullptr;
}

Json LettrixMethods::OnlineUsers(const Json& arguments) {
    const std::vector<std::int64_t> ids = RequiredIds(arguments, "userIds", MaximumOnlineQueries);
    Json online = Json::object();
    // JSON member names are texts, so the ids are written as such, and an id given twice ends up
    // as one member: 7, 7 and 9 give two. Without an event sink everybody reads as offline.
    for (const std::int64_t id : ids) online[std::to_string(id)] = _events && _events->IsOnline(id);
    return online;
}

bool LettrixMethods::IsSharedObjectPath(std::string_view path) const { return MatchRooms::IsRoomPath(path); }

void LettrixMethods::Listen(std::string_view path, const Caller& caller, LineStream& stream) {
    if (!caller.AccountId) throw UnauthorizedError();
    _rooms.Listen(path, *caller.AccountId, stream);
}

void LettrixMethods::StopListening(LineStream& stream) { _rooms.StopListening(stream); }

Json LettrixMethods::Update(std::string_view path, const Json& arguments, const Caller& caller) {
    if (!caller.AccountId) throw UnauthorizedError();
    if (!arguments.is_object()) BadArgument("The arguments must be a JSON object");
    // The room is looked up first, so that an unknown one answers NotFound whatever is sent.
    auto diffs = arguments.find("diffs");
    return _rooms.Update(path, *caller.AccountId, diffs == arguments.end() ? Json() : *diffs);
}

void LettrixMethods::Tick() { _rooms.Tick(); }

void LettrixMethods::PublishInvalidate(std::int64_t accountId, std::string_view exceptSessionId) {
    // The sink is optional, so callers publish without testing for it. The event carries no data:
    // it tells a client its copy is stale, and the client then asks for the profile.
    if (!_events) return;
    Json event = Json::object({{"channel", "Profile"},
                               {"name", "Invalidate"},
                               {"dateUtc", GameRules::FormatDate(NowMs(), true)},
                               {"payload", nullptr}});
    _events->Publish(accountId, event, exceptSessionId);
}

// Builds the whole set of methods from the configuration. The result owns the store and the
// verifiers but keeps `events` as a plain pointer, so the sink must outlive it.
std::unique_ptr<MethodTable> OpenLettrixMethods(const ServerConfig& config, EventSink* events) {
    const std::filesystem::path folder = config.DataFolder.empty() ? std::filesystem::path(".") : config.DataFolder;
    std::error_code error;
    // An existing folder is not an error for this call. The form with an error code does not throw
    // for a failing file system, so the failure can be reported as a StorageError that names the
    // folder.
    std::filesystem::create_directories(folder, error);
    if (error) throw StorageError(fmt::format("The data folder {} cannot be created: {}", folder.string(), error.message()));
    // The key files are read before the database is opened: a bad one stops the start.
    GameDependencies dependencies;
    // A provider without configured keys gets no verifier, and Prove then answers that its login
    // is not available on this server.
    if (config.GoogleTokens)
        dependencies.Verifiers["google"] = SignedTokenVerifier::FromKeyFile(SignedTokenVerifier::Provider::Google,
                                                                          *config.GoogleTokens);
    if (config.FacebookTokens)
        dependencies.Verifiers["facebook"] = SignedTokenVerifier::FromKeyFile(SignedTokenVerifier::Provider::Facebook,
                                                                            *config.FacebookTokens);
    std::unique_ptr<Storage> storage = OpenStorage(config.Database, folder);
    return std::make_unique<LettrixMethods>(std::move(storage), config, events, std::move(dependencies));
}

}  // namespace server
