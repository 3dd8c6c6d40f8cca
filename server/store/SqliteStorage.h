#pragma once
// The embedded store: one SQLite file (WAL journal), its schema versioned and migrated on open.

#include <filesystem>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/store/Storage.h"

namespace SQLite {
class Database;
class Statement;
}

namespace server {

class SqliteStorage final : public Storage {
public:
    // The newest schema version this server knows.
    static constexpr int LatestVersion = 5;

    // Opens (or creates) the database at `path` and migrates it to `upToVersion` (tests name an older
    // one to make old files). Throws StorageError for a file that is not this server's database, or
    // whose schema is newer than LatestVersion.
    explicit SqliteStorage(const std::filesystem::path& path, int upToVersion = LatestVersion);
    ~SqliteStorage() override;

    // The schema version of the open file.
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
    void Migrate(int upToVersion);
    // The checkpoint thread's loop, until the store closes.
    void Checkpoints();
    // The statement of `sql`, prepared once for the connection's life; handed out reset, and reset
    // again when the operation that took it ends.
    SQLite::Statement& Prepared(const std::string& sql);
    // Runs one operation, turning the database layer's failures into StorageError naming `what`.
    template <class F>
    auto Guard(const char* what, F&& work);

    std::filesystem::path _path;
    std::unique_ptr<SQLite::Database> _db;
    int _version = 0;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> _statements;
    std::vector<SQLite::Statement*> _taken;
    std::mutex _checkpointMutex;
    std::condition_variable _checkpointWake;
    bool _stopping = false;
    std::thread _checkpointer;
};

}  // namespace server
