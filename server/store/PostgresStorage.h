#pragma once
// The shared store: one PostgreSQL database that several server processes use at once, with the
// SQLite store's schema versions and answers. One connection per store object; like the SQLite
// store, one caller at a time.

#include <memory>
#include <string>
#include <string_view>

#include "server/store/Storage.h"

namespace pqxx {
class connection_base;
class transaction_base;
}  // namespace pqxx

namespace server {

struct PostgresConnection;

// `url` with its password (in its userinfo or a "password" parameter) replaced by "***": the form
// of a database URL that may be logged or shown.
std::string RedactedDatabaseUrl(std::string_view url);

class PostgresStorage final : public Storage {
public:
    // The newest schema version this server knows (the SQLite store's).
    static constexpr int LatestVersion = 5;

    // Connects to the database at `url` (postgresql://...) and migrates it to `upToVersion`. Throws
    // StorageError, naming the database without its password, when it cannot connect, when the
    // schema holds tables of something else, or a schema newer than LatestVersion.
    explicit PostgresStorage(const std::string& url, int upToVersion = LatestVersion);
    ~PostgresStorage() override;

    // The schema version of the database.
    int SchemaVersion() const;

    std::unique_ptr<AtomicScope> Begin() override;
    std::optional<std::int64_t> CreateAccount(const StoredAccount& account) override;
    std::optional<StoredAccount> LoadAccount(std::int64_t accountId) override;
    void SaveAccount(const StoredAccount& account) override;
    std::optional<StoredIdentity> FindIdentity(std::string_view provider, std::string_view key) override;
    bool AddIdentity(const StoredIdentity& identity) override;
    int CountIdentities(std::int64_t accountId, std::string_view provider) override;
    void PruneIdentities(std::int64_t accountId, std::string_view provider, int keep) override;
    void AddSession(std::string_view sessionHash, std::int64_t accountId, std::int64_t nowMs,
                    std::string_view deviceInfo) override;
    std::optional<std::int64_t> TouchSession(std::string_view sessionHash, std::int64_t nowMs,
                                             std::int64_t notBeforeMs) override;
    void RemoveIdleSessions(std::int64_t notAfterMs) override;
    std::optional<bool> LedgerAnswer(std::int64_t accountId, std::string_view signature) override;
    void RecordLedger(std::int64_t accountId, std::string_view signature, std::string_view type, bool applied,
                      std::int64_t nowMs) override;
    std::optional<StoredGame> FindGame(std::int64_t accountId, std::string_view gameId) override;
    void SaveGame(const StoredGame& game) override;
    std::optional<StoredAccount> FindAccountByTavrinId(std::int64_t tavrinId) override;
    std::vector<StoredAccount> FindAccountsByNamePrefix(std::string_view prefix, std::int64_t excludeId,
                                                        std::size_t limit) override;
    std::optional<StoredRelation> LoadRelation(std::int64_t accountId, std::int64_t otherId) override;
    void SaveRelation(const StoredRelation& relation) override;
    void RemoveRelation(std::int64_t accountId, std::int64_t otherId) override;
    std::vector<StoredRelation> ListRelations(std::int64_t accountId, std::size_t limit) override;
    int CountRelations(std::int64_t accountId) override;
    void AddPoints(std::int64_t accountId, std::int64_t earnedMs, std::int64_t points) override;
    void RemovePointsEarnedUpTo(std::int64_t notAfterMs) override;
    std::vector<RankedAccount> TopByPointsSince(std::int64_t sinceMs, std::int64_t minimumPoints,
                                                const std::optional<std::string>& region, std::size_t limit) override;
    std::optional<std::pair<std::int64_t, std::int64_t>> AccountIdRange(const std::optional<std::string>& region) override;
    std::vector<RankedAccount> AccountsInIdRange(std::int64_t firstId, std::int64_t endId,
                                                 const std::optional<std::string>& region, std::int64_t excludeId,
                                                 std::int64_t sinceMs, std::size_t limit) override;
    std::optional<std::int64_t> FindPrivateChat(std::int64_t a, std::int64_t b) override;
    std::optional<std::int64_t> CreatePrivateChat(std::int64_t a, std::int64_t b, std::int64_t nowMs) override;
    std::optional<StoredChat> LoadChat(std::int64_t chatId) override;
    std::int64_t AddChatMessage(const StoredChatMessage& message) override;
    std::vector<StoredChatMessage> ChatMessagesFor(std::int64_t accountId, std::int64_t afterId,
                                                   std::size_t limit) override;
    int CountChatMessagesSentSince(std::int64_t senderId, std::int64_t sinceMs) override;
    LoginFailures LoadLoginFailures(std::string_view key) override;
    void SaveLoginFailures(std::string_view key, const LoginFailures& failures) override;

private:
    friend class PostgresScope;

    // The open connection, made (and its statements prepared) when there is none.
    pqxx::connection_base& Connection();
    // Forgets a connection that broke: the next call makes a new one.
    void DropConnection();
    void Migrate(int upToVersion);
    // Runs `work` on the open scope's transaction; outside a scope, statement by statement, each
    // kept as it runs (one round trip each), or on a transaction of its own when `atomic`. Turns the
    // database layer's failures into StorageError naming `what`.
    template <class F>
    auto Guard(const char* what, F&& work, bool atomic = false);
    // A StorageError for a failure of the database layer, without the URL's password.
    StorageError Failure(const char* what, const std::exception& error);
    // Ends the open scope: commits it when `commit`, else rolls it back.
    void EndScope(bool commit);

    std::string _url;        // as given, with the connect timeout added
    std::string _shownUrl;   // without its password
    std::string _password;   // kept out of every message
    std::unique_ptr<PostgresConnection> _connection;  // none until the next call connects
    std::unique_ptr<pqxx::transaction_base> _scope;  // the open AtomicScope's transaction
    bool _scopeBroken = false;                        // its connection broke: it can only end
    int _version = 0;
};

}  // namespace server
