/*
 * Keeps accounts, sessions, the ledger, games, relations, points and chats in one SQLite file. The
 * constructor opens the file, brings its schema to the wanted version and starts a thread that
 * copies the write-ahead journal into the file. A store method runs its work inside Guard, takes a
 * cached statement from Prepared, binds the values and turns rows into structs; Guard then resets
 * the statements and turns SQLite's failures into StorageError. Begin opens a transaction on the
 * same connection, so calls made until it ends belong to it. Connection and cache have no lock, so
 * there may be one caller at a time.
 */
#include "server/store/SqliteStorage.h"

#include <chrono>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace server {

namespace {

using Json = nlohmann::ordered_json;

// Each migration takes the schema from the version before it to its own; never edit a published one,
// add the next. Statements hold no values: every value is bound.
const std::vector<std::vector<const char*>>& Migrations() {
    // The list at position n takes version n to n + 1, so position 0 builds version 1 in an empty
    // database. Migrate indexes it with the stored version, so there must be at least
    // LatestVersion lists. A NOT NULL column added with ALTER TABLE needs a default, because the
    // existing rows take it.
    static const std::vector<std::vector<const char*>> migrations = {
        // 1: accounts, the identities that open them, sessions.
        {
            "CREATE TABLE accounts ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " tavrin_id INTEGER NOT NULL UNIQUE,"
            " display_name TEXT NOT NULL,"
            " region TEXT NOT NULL,"
            " facebook_user_id TEXT NOT NULL DEFAULT '',"
            " avatar TEXT NOT NULL,"
            " life INTEGER NOT NULL,"
            " gold INTEGER NOT NULL,"
            " total_points INTEGER NOT NULL,"
            " levels TEXT NOT NULL,"
            " win_counts TEXT NOT NULL,"
            " avatars TEXT NOT NULL,"
            " life_requested INTEGER NOT NULL,"
            " last_life_request_ms INTEGER NOT NULL,"
            " last_facebook_invitation_ms INTEGER NOT NULL,"
            " show_test_ads INTEGER NOT NULL,"
            " created_ms INTEGER NOT NULL)",
            "CREATE TABLE identities ("
            " provider TEXT NOT NULL,"
            " key TEXT NOT NULL,"
            " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
            " secret TEXT NOT NULL DEFAULT '',"
            " created_ms INTEGER NOT NULL,"
            " PRIMARY KEY (provider, key))",
            "CREATE INDEX identities_by_account ON identities(account_id, provider)",
            "CREATE TABLE sessions ("
            " hash TEXT PRIMARY KEY,"
            " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
            " created_ms INTEGER NOT NULL,"
            " last_used_ms INTEGER NOT NULL,"
            " device_info TEXT NOT NULL DEFAULT '{}')",
            "CREATE INDEX sessions_by_use ON sessions(last_used_ms)",
        },
        // 2: the transaction ledger, games, login failures, and the accounts' bookkeeping.
        {
            "CREATE TABLE ledger ("
            " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
            " signature TEXT NOT NULL,"
            " type TEXT NOT NULL,"
            " applied INTEGER NOT NULL,"
            " handled_ms INTEGER NOT NULL,"
            " PRIMARY KEY (account_id, signature))",
            "CREATE TABLE games ("
            " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
            " game_id TEXT NOT NULL,"
            " game_type TEXT NOT NULL,"
            " started_ms INTEGER NOT NULL,"
            " gold_paid INTEGER NOT NULL DEFAULT 0,"
            " finished_ms INTEGER,"
            " won INTEGER NOT NULL DEFAULT 0,"
            " PRIMARY KEY (account_id, game_id))",
            "CREATE TABLE login_failures ("
            " key TEXT PRIMARY KEY,"
            " count INTEGER NOT NULL,"
            " last_failure_ms INTEGER NOT NULL,"
            " locked_until_ms INTEGER NOT NULL)",
            "ALTER TABLE accounts ADD COLUMN life_credits INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE accounts ADD COLUMN last_ad_reward_ms INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE accounts ADD COLUMN language TEXT NOT NULL DEFAULT ''",
            "ALTER TABLE accounts ADD COLUMN device_token TEXT NOT NULL DEFAULT ''",
        },
        // 3: relations between players (one row per side) and the lives each player gave.
        {
            "CREATE TABLE relations ("
            " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
            " other_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
            " status TEXT NOT NULL,"
            " life_requested INTEGER NOT NULL DEFAULT 0,"
            " donated_life_to_user INTEGER NOT NULL DEFAULT 0,"
            " PRIMARY KEY (account_id, other_id))",
            "CREATE INDEX relations_by_other ON relations(other_id)",
            "ALTER TABLE accounts ADD COLUMN donated_lives INTEGER NOT NULL DEFAULT 0",
            "CREATE INDEX accounts_by_name ON accounts(display_name COLLATE NOCASE)",
        },
        // 4: the points of won games, kept for the rank lists' window, and accounts by region.
        {
            "CREATE TABLE points ("
            " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
            " earned_ms INTEGER NOT NULL,"
            " points INTEGER NOT NULL)",
            // Covers the sums per account; the other one serves the pruning.
            "CREATE INDEX points_by_account ON points(account_id, earned_ms, points)",
            "CREATE INDEX points_by_time ON points(earned_ms)",
            "CREATE INDEX accounts_by_region ON accounts(region, id)",
        },
        // 5: chats, their players and their messages.
        {
            // A private chat's pair_key ("<smaller id>:<larger id>") makes it the only one of its pair.
            "CREATE TABLE chats ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " type TEXT NOT NULL,"
            " pair_key TEXT UNIQUE,"
            " created_ms INTEGER NOT NULL)",
            "CREATE TABLE chat_participants ("
            " chat_id INTEGER NOT NULL REFERENCES chats(id) ON DELETE CASCADE,"
            " account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
            " PRIMARY KEY (chat_id, account_id))",
            "CREATE INDEX chat_participants_by_account ON chat_participants(account_id, chat_id)",
            "CREATE TABLE chat_messages ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " chat_id INTEGER NOT NULL REFERENCES chats(id) ON DELETE CASCADE,"
            " sender_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
            " date_ms INTEGER NOT NULL,"
            " sent_ms INTEGER NOT NULL,"
            " payload TEXT NOT NULL)",
            "CREATE INDEX chat_messages_by_chat ON chat_messages(chat_id, id)",
            // Serves the sending rate limit.
            "CREATE INDEX chat_messages_by_sender ON chat_messages(sender_id, sent_ms)",
        },
    };
    return migrations;
}

// A JSON text column read back; the fallback when it does not parse (it always should).
Json ParseColumn(const std::string& text, Json fallback) {
    // The false turns exceptions off: bad text gives a discarded value instead. The JSON text null
    // does parse, so it comes back as null and not as the fallback.
    Json parsed = Json::parse(text, nullptr, false);
    return parsed.is_discarded() ? fallback : parsed;
}

// Runs `work`, turning the database layer's failures into StorageError naming `what`.
template <class F>
auto Guarded(const char* what, F&& work) {
    try {
        // Only SQLite's exceptions are translated; a StorageError thrown by the work itself, such
        // as SaveAccount's for a missing account, passes with its own message.
        return work();
    } catch (const SQLite::Exception& e) {
        throw StorageError(fmt::format("The database failed to {}: {}", what, e.what()));
    }
}

// A transaction on the store's connection that is rolled back unless Commit succeeded. The
// connection must outlive it, and only one can be open at a time: SQLite refuses a BEGIN inside a
// transaction, which comes out as StorageError.
class SqliteScope final : public AtomicScope {
public:
    explicit SqliteScope(SQLite::Database& db) : _db(db) {
        // IMMEDIATE takes the write lock now, after waiting for another writer if need be. A plain
        // BEGIN would take it at the first write, which can fail when another connection has
        // written since the scope's first read. If this throws, the destructor does not run, so
        // nothing is rolled back that was never begun.
        Guarded("begin a transaction", [&] { return _db.exec("BEGIN IMMEDIATE"); });
    }
    ~SqliteScope() override {
        if (!_done) {
            try {
                _db.exec("ROLLBACK");
            } catch (const SQLite::Exception&) {
                // Nothing more can be done; SQLite rolls back on its own when the statement failed.
            }
        }
    }
    void Commit() override {
        Guarded("commit a transaction", [&] { return _db.exec("COMMIT"); });
        // Set only after COMMIT went through, so a failed one leaves the rollback to the
        // destructor.
        _done = true;
    }

private:
    SQLite::Database& _db;
    bool _done = false;
};

// In milliseconds: how much newer than the stored time a session's use must be before TouchSession
// writes it.
constexpr std::int64_t SessionTouchInterval = 60'000;
constexpr std::chrono::milliseconds CheckpointInterval{100};

// ReadAccount reads these 22 columns by position, 0 to 21, and the rank queries put their points
// at position 22. A new column goes at the end here and in ReadAccount, moves that 22, and also
// needs a migration, CreateAccount and, if it can change, SaveAccount.
constexpr const char* AccountColumns =
    "id, tavrin_id, display_name, region, facebook_user_id, avatar, life, gold, total_points, levels, win_counts, "
    "avatars, life_requested, last_life_request_ms, last_facebook_invitation_ms, show_test_ads, created_ms, "
    "life_credits, last_ad_reward_ms, language, device_token, donated_lives";

// The LIKE pattern matching texts that start with `prefix` literally ('\\' escapes).
std::string PrefixPattern(std::string_view prefix) {
    // The prefix a_b becomes a\_b%, so the underscore matches itself and not any character. An
    // empty prefix gives %, which matches every name.
    std::string pattern;
    for (char c : prefix) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    return pattern + '%';
}

// An account read from a statement that selected AccountColumns.
StoredAccount ReadAccount(SQLite::Statement& query) {
    StoredAccount a;
    // The index steps through the columns in the order of AccountColumns; swapping two lines here
    // would swap two fields without an error, as SQLite converts between types.
    int i = 0;
    a.Id = query.getColumn(i++).getInt64();
    a.TavrinId = query.getColumn(i++).getInt64();
    a.DisplayName = query.getColumn(i++).getString();
    a.Region = query.getColumn(i++).getString();
    a.FacebookUserId = query.getColumn(i++).getString();
    a.Avatar = query.getColumn(i++).getString();
    a.Life = query.getColumn(i++).getInt64();
    a.Gold = query.getColumn(i++).getInt64();
    a.TotalPoints = query.getColumn(i++).getInt64();
    // Text that does not parse becomes an empty object or list, so one damaged column does not
    // make the account unreadable.
    a.Levels = ParseColumn(query.getColumn(i++).getString(), Json::object());
    a.WinCounts = ParseColumn(query.getColumn(i++).getString(), Json::object());
    a.Avatars = ParseColumn(query.getColumn(i++).getString(), Json::array());
    a.LifeRequested = query.getColumn(i++).getInt() != 0;
    a.LastLifeRequestMs = query.getColumn(i++).getInt64();
    a.LastFacebookInvitationMs = query.getColumn(i++).getInt64();
    a.ShowTestAds = query.getColumn(i++).getInt() != 0;
    a.CreatedMs = query.getColumn(i++).getInt64();
    a.LifeCredits = query.getColumn(i++).getInt64();
    a.LastAdRewardMs = query.getColumn(i++).getInt64();
    a.Language = query.getColumn(i++).getString();
    a.DeviceToken = query.getColumn(i++).getString();
    a.DonatedLives = query.getColumn(i++).getInt64();
    return a;
}

// Reads by position, so the indices must follow the order of RelationColumns. LifeRequested is a
// flag stored as 0 or 1, while DonatedLifeToUser is a number and kept whole.
StoredRelation ReadRelation(SQLite::Statement& query) {
    StoredRelation r;
    r.AccountId = query.getColumn(0).getInt64();
    r.OtherId = query.getColumn(1).getInt64();
    r.Status = query.getColumn(2).getString();
    r.LifeRequested = query.getColumn(3).getInt() != 0;
    r.DonatedLifeToUser = query.getColumn(4).getInt64();
    return r;
}

constexpr const char* RelationColumns = "account_id, other_id, status, life_requested, donated_life_to_user";

}  // namespace

SqliteStorage::SqliteStorage(const std::filesystem::path& path, int upToVersion) : _path(path) {
    // Tested before the file is opened, since opening creates a missing file. The range also keeps
    // Migrate inside its list of steps.
    if (upToVersion < 1 || upToVersion > LatestVersion)
        throw StorageError(fmt::format("There is no schema version {}", upToVersion));
    try {
        // 5000 is the busy timeout in milliseconds: a statement waits up to that long for another
        // connection's lock before it fails.
        _db = std::make_unique<SQLite::Database>(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000);
        // SQLite leaves foreign keys off on a new connection by default; without this, ON DELETE
        // CASCADE would do nothing and rows could name accounts that do not exist.
        _db->exec("PRAGMA foreign_keys=ON");
        // The first read of the file: a file that is not a database fails here, unchanged.
        _db->execAndGet("SELECT count(*) FROM sqlite_master");
    } catch (const SQLite::Exception& e) {
        throw StorageError(fmt::format("{} is not a database this server can open: {}", path.string(), e.what()));
    }
    Migrate(upToVersion);
    // Only a file known to be ours is switched to the write-ahead journal (that rewrites its header).
    Guarded("set the journal mode", [&] {
        _db->exec("PRAGMA journal_mode=WAL");
        // Checkpoints copy the journal into the file and flush it: done on the calls' thread they stall
        // every call behind them, so a thread of the store's own does them instead.
        _db->exec("PRAGMA wal_autocheckpoint=0");
        // With the write-ahead journal, NORMAL flushes at checkpoints and not at each commit. A
        // power cut can lose the last commits, but leaves the database consistent.
        return _db->exec("PRAGMA synchronous=NORMAL");
    });
    // Started last: if a step above throws, the destructor does not run, and destroying a thread
    // that was not joined would end the process.
    _checkpointer = std::thread([this] { Checkpoints(); });
}

// Runs on _checkpointer until the destructor sets _stopping. It opens a connection of its own,
// because the store's one is in use by the callers, and from a separate connection a passive
// checkpoint can run beside their reads and writes.
void SqliteStorage::Checkpoints() {
    // An exception that left this function would end the whole process, so all of it is under the
    // try, opening the connection included.
    try {
        SQLite::Database db(_path.string(), SQLite::OPEN_READWRITE, 5000);
        std::unique_lock lock(_checkpointMutex);
        while (!_stopping) {
            // The result is not used: a stop that ends the wait still gets one more pass before
            // the loop tests the flag. The predicate keeps a spurious wake-up from cutting the
            // pause short.
            _checkpointWake.wait_for(lock, CheckpointInterval, [this] { return _stopping; });
            // Without the lock, so that the destructor can set _stopping while a checkpoint runs.
            lock.unlock();
            // Passive: copies what no reader still needs and never waits for the writer.
            db.exec("PRAGMA wal_checkpoint(PASSIVE)");
            lock.lock();
        }
    } catch (const std::exception& e) {
        // The journal then only grows until the next start, which checkpoints it: nothing is lost.
        spdlog::error("The database's checkpoints stopped: {}", e.what());
    }
}

SqliteStorage::~SqliteStorage() {
    {
        std::lock_guard lock(_checkpointMutex);
        _stopping = true;
    }
    _checkpointWake.notify_all();
    // The thread uses _path, the mutex and the flag, so it has to end before the members are
    // destroyed. This can wait for a checkpoint already running.
    if (_checkpointer.joinable()) _checkpointer.join();
}

int SqliteStorage::SchemaVersion() const { return _version; }

// Takes the database from the version it stores to upToVersion, one step at a time. A file that is
// already newer than upToVersion but not than LatestVersion is left as it is, and _version tells
// its real version.
void SqliteStorage::Migrate(int upToVersion) {
    try {
        if (!_db->tableExists("schema_version")) {
            // A file without the version table is either new or belongs to something else; any
            // entry in sqlite_master, be it a table or an index, means the latter.
            SQLite::Statement tables(*_db, "SELECT count(*) FROM sqlite_master");
            tables.executeStep();
            if (tables.getColumn(0).getInt() != 0)
                throw StorageError(fmt::format("{} holds a database of something else (it has no schema version)",
                                               _path.string()));
            // Table and row are made in one transaction: an interruption between them would leave
            // a version table without a version, which the check below refuses.
            SQLite::Transaction create(*_db);
            _db->exec("CREATE TABLE schema_version (version INTEGER NOT NULL)");
            _db->exec("INSERT INTO schema_version (version) VALUES (0)");
            create.commit();
        }
        SQLite::Statement read(*_db, "SELECT version FROM schema_version");
        // Catches both an empty table and a value that is not a whole number.
        if (!read.executeStep() || !read.getColumn(0).isInteger())
            throw StorageError(fmt::format("{} has a damaged schema version table", _path.string()));
        _version = read.getColumn(0).getInt();
        // Ends the read before the steps write and change the schema. The version was copied
        // first, since a column can no longer be read after the reset.
        read.reset();
        if (_version > LatestVersion)
            throw StorageError(fmt::format("{} has schema version {}, newer than this server knows ({}); use a newer "
                                           "server",
                                           _path.string(), _version, LatestVersion));
        if (_version < 0) throw StorageError(fmt::format("{} has an impossible schema version", _path.string()));
        // A fresh file stands at 0, so with upToVersion at 5 this loop runs the lists at 0, 1, 2,
        // 3 and 4.
        while (_version < upToVersion) {
            // The statements of a step and its new version number are committed together, so an
            // interrupted start leaves a whole version and the next start goes on from there. A
            // step that throws is rolled back when this object goes out of scope.
            SQLite::Transaction step(*_db);
            for (const char* statement : Migrations()[static_cast<std::size_t>(_version)]) _db->exec(statement);
            SQLite::Statement update(*_db, "UPDATE schema_version SET version = ?");
            update.bind(1, _version + 1);
            update.exec();
            step.commit();
            // Only after the commit, so that _version never runs ahead of the file.
            ++_version;
        }
    } catch (const SQLite::Exception& e) {
        throw StorageError(fmt::format("{} could not be read or migrated: {}", _path.string(), e.what()));
    }
}

// Gives the cached statement for this text, compiled at its first use, reset and without values.
// The text is the key, so values must be bound and never written into it, or each value would add
// a statement to the cache. It has to be called inside Guard, which resets what is in _taken.
SQLite::Statement& SqliteStorage::Prepared(const std::string& sql) {
    auto& statement = _statements[sql];
    if (!statement) statement = std::make_unique<SQLite::Statement>(*_db, sql);
    // tryReset returns the error of the statement's last run instead of throwing it, so an earlier
    // failure does not fail this call.
    statement->tryReset();
    statement->clearBindings();
    _taken.push_back(statement.get());
    return *statement;
}

template <class F>
auto SqliteStorage::Guard(const char* what, F&& work) {
    // A cached SELECT left mid-way would keep its read open: every statement taken is reset after.
    struct ResetTaken {
        // The destructor runs whether the work returned or threw, and after the result has been
        // made, so rows are copied out before their statement is reset. A statement taken twice
        // stands here twice, which does no harm. A store method called from inside another one's
        // work would reset the outer statements too, so the work must not call one.
        std::vector<SQLite::Statement*>& taken;
        ~ResetTaken() {
            for (SQLite::Statement* statement : taken) {
                statement->tryReset();
                statement->clearBindings();
            }
            taken.clear();
        }
    } reset{_taken};
    return Guarded(what, std::forward<F>(work));
}

std::unique_ptr<AtomicScope> SqliteStorage::Begin() { return std::make_unique<SqliteScope>(*_db); }

std::optional<std::int64_t> SqliteStorage::CreateAccount(const StoredAccount& a) {
    return Guard("create an account", [&]() -> std::optional<std::int64_t> {
        // Each column but id, which SQLite assigns, is listed here; the binds below must follow
        // the same order of 21 values.
        SQLite::Statement& insert = Prepared("INSERT INTO accounts (tavrin_id, display_name, region, facebook_user_id, avatar, life, "
                                 "gold, total_points, levels, win_counts, avatars, life_requested, last_life_request_ms, "
                                 "last_facebook_invitation_ms, show_test_ads, created_ms, life_credits, "
                                 "last_ad_reward_ms, language, device_token, donated_lives) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                 "ON CONFLICT (tavrin_id) DO NOTHING");
        // The pre-increment starts at 1, because SQLite counts parameters from 1, while the result
        // columns in ReadAccount count from 0.
        int i = 0;
        insert.bind(++i, static_cast<std::int64_t>(a.TavrinId));
        insert.bind(++i, a.DisplayName);
        insert.bind(++i, a.Region);
        insert.bind(++i, a.FacebookUserId);
        insert.bind(++i, a.Avatar);
        insert.bind(++i, static_cast<std::int64_t>(a.Life));
        insert.bind(++i, static_cast<std::int64_t>(a.Gold));
        insert.bind(++i, static_cast<std::int64_t>(a.TotalPoints));
        insert.bind(++i, a.Levels.dump());
        insert.bind(++i, a.WinCounts.dump());
        insert.bind(++i, a.Avatars.dump());
        insert.bind(++i, a.LifeRequested ? 1 : 0);
        insert.bind(++i, static_cast<std::int64_t>(a.LastLifeRequestMs));
        insert.bind(++i, static_cast<std::int64_t>(a.LastFacebookInvitationMs));
        insert.bind(++i, a.ShowTestAds ? 1 : 0);
        insert.bind(++i, static_cast<std::int64_t>(a.CreatedMs));
        insert.bind(++i, static_cast<std::int64_t>(a.LifeCredits));
        insert.bind(++i, static_cast<std::int64_t>(a.LastAdRewardMs));
        insert.bind(++i, a.Language);
        insert.bind(++i, a.DeviceToken);
        insert.bind(++i, static_cast<std::int64_t>(a.DonatedLives));
        // No row written means that the tavrin_id is taken. This has to be asked before the id:
        // after a skipped insert SQLite still reports the rowid of an earlier one.
        if (insert.exec() == 0) return std::nullopt;
        return static_cast<std::int64_t>(_db->getLastInsertRowid());
    });
}

std::optional<StoredAccount> SqliteStorage::LoadAccount(std::int64_t accountId) {
    return Guard("read an account", [&]() -> std::optional<StoredAccount> {
        // The text is the same on each call, as only the column list is put in, so the cache holds
        // one statement for it.
        SQLite::Statement& query = Prepared(fmt::format("SELECT {} FROM accounts WHERE id = ?", AccountColumns));
        query.bind(1, static_cast<std::int64_t>(accountId));
        if (!query.executeStep()) return std::nullopt;
        return ReadAccount(query);
    });
}

void SqliteStorage::SaveAccount(const StoredAccount& a) {
    Guard("write an account", [&] {
        // tavrin_id and created_ms are not in the list: they keep the values CreateAccount gave
        // them, whatever the struct holds. The other columns are all overwritten, so the caller
        // must pass a whole account and not just the changed fields.
        SQLite::Statement& update = Prepared("UPDATE accounts SET display_name = ?, region = ?, facebook_user_id = ?, avatar = ?, "
                                 "life = ?, gold = ?, total_points = ?, levels = ?, win_counts = ?, avatars = ?, "
                                 "life_requested = ?, last_life_request_ms = ?, last_facebook_invitation_ms = ?, "
                                 "show_test_ads = ?, life_credits = ?, last_ad_reward_ms = ?, language = ?, "
                                 "device_token = ?, donated_lives = ? WHERE id = ?");
        int i = 0;
        update.bind(++i, a.DisplayName);
        update.bind(++i, a.Region);
        update.bind(++i, a.FacebookUserId);
        update.bind(++i, a.Avatar);
        update.bind(++i, static_cast<std::int64_t>(a.Life));
        update.bind(++i, static_cast<std::int64_t>(a.Gold));
        update.bind(++i, static_cast<std::int64_t>(a.TotalPoints));
        update.bind(++i, a.Levels.dump());
        update.bind(++i, a.WinCounts.dump());
        update.bind(++i, a.Avatars.dump());
        update.bind(++i, a.LifeRequested ? 1 : 0);
        update.bind(++i, static_cast<std::int64_t>(a.LastLifeRequestMs));
        update.bind(++i, static_cast<std::int64_t>(a.LastFacebookInvitationMs));
        update.bind(++i, a.ShowTestAds ? 1 : 0);
        update.bind(++i, static_cast<std::int64_t>(a.LifeCredits));
        update.bind(++i, static_cast<std::int64_t>(a.LastAdRewardMs));
        update.bind(++i, a.Language);
        update.bind(++i, a.DeviceToken);
        update.bind(++i, static_cast<std::int64_t>(a.DonatedLives));
        update.bind(++i, static_cast<std::int64_t>(a.Id));
        // SQLite counts a matched row as changed even when the values stay the same, so anything
        // but 1 means that no row has this id.
        if (update.exec() != 1) throw StorageError(fmt::format("There is no account {} to write", a.Id));
    });
}

std::optional<StoredIdentity> SqliteStorage::FindIdentity(std::string_view provider, std::string_view key) {
    return Guard("read an identity", [&]() -> std::optional<StoredIdentity> {
        SQLite::Statement& query = Prepared("SELECT account_id, secret, created_ms FROM identities WHERE provider = ? AND key = ?");
        query.bind(1, std::string(provider));
        query.bind(2, std::string(key));
        if (!query.executeStep()) return std::nullopt;
        return StoredIdentity{std::string(provider), std::string(key), query.getColumn(0).getInt64(),
                              query.getColumn(1).getString(), query.getColumn(2).getInt64()};
    });
}

bool SqliteStorage::AddIdentity(const StoredIdentity& identity) {
    return Guard("add an identity", [&] {
        SQLite::Statement& insert = Prepared("INSERT INTO identities (provider, key, account_id, secret, created_ms) "
                                 "VALUES (?, ?, ?, ?, ?) ON CONFLICT (provider, key) DO NOTHING");
        insert.bind(1, identity.Provider);
        insert.bind(2, identity.Key);
        insert.bind(3, static_cast<std::int64_t>(identity.AccountId));
        insert.bind(4, identity.Secret);
        insert.bind(5, static_cast<std::int64_t>(identity.CreatedMs));
        // False means that the pair of provider and key already exists; the stored account and
        // secret are then left as they were.
        return insert.exec() == 1;
    });
}

int SqliteStorage::CountIdentities(std::int64_t accountId, std::string_view provider) {
    return Guard("count identities", [&] {
        SQLite::Statement& query = Prepared("SELECT count(*) FROM identities WHERE account_id = ? AND provider = ?");
        query.bind(1, static_cast<std::int64_t>(accountId));
        query.bind(2, std::string(provider));
        // count(*) gives one row in any case, so the step needs no test; without matches it holds
        // 0.
        query.executeStep();
        return query.getColumn(0).getInt();
    });
}

void SqliteStorage::PruneIdentities(std::int64_t accountId, std::string_view provider, int keep) {
    Guard("remove old identities", [&] {
        // The inner SELECT names the newest keys to keep, and the rest go. With three identities
        // and keep at 2, the oldest is deleted; keep at 0 deletes them all. Equal times are
        // settled by rowid, the higher one counting as newer. Comparing the key alone is enough,
        // as it is unique within a provider.
        SQLite::Statement& remove = Prepared("DELETE FROM identities WHERE account_id = ?1 AND provider = ?2 AND key NOT IN "
                                 "(SELECT key FROM identities WHERE account_id = ?1 AND provider = ?2 "
                                 "ORDER BY created_ms DESC, rowid DESC LIMIT ?3)");
        remove.bind(1, static_cast<std::int64_t>(accountId));
        remove.bind(2, std::string(provider));
        remove.bind(3, keep);
        return remove.exec();
    });
}

void SqliteStorage::AddSession(std::string_view sessionHash, std::int64_t accountId, std::int64_t nowMs,
                               std::string_view deviceInfo) {
    Guard("open a session", [&] {
        // There is no ON CONFLICT clause: a hash that is already there breaks the primary key and
        // comes out as StorageError, so an existing session never passes to another account.
        SQLite::Statement& insert = Prepared("INSERT INTO sessions (hash, account_id, created_ms, last_used_ms, device_info) "
                                 "VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, std::string(sessionHash));
        insert.bind(2, static_cast<std::int64_t>(accountId));
        insert.bind(3, static_cast<std::int64_t>(nowMs));
        insert.bind(4, static_cast<std::int64_t>(nowMs));
        insert.bind(5, std::string(deviceInfo));
        return insert.exec();
    });
}

// Resolves a session to its account. An unknown one gives nothing, one idle for too long gives
// nothing and is deleted, one whose use was noted recently gives the account without a write, and
// otherwise the new time is written as well.
std::optional<std::int64_t> SqliteStorage::TouchSession(std::string_view sessionHash, std::int64_t nowMs,
                                                        std::int64_t notBeforeMs) {
    return Guard("read a session", [&]() -> std::optional<std::int64_t> {
        SQLite::Statement& query = Prepared("SELECT account_id, last_used_ms FROM sessions WHERE hash = ?");
        query.bind(1, std::string(sessionHash));
        if (!query.executeStep()) return std::nullopt;
        const std::int64_t accountId = query.getColumn(0).getInt64();
        const std::int64_t lastUsed = query.getColumn(1).getInt64();
        // The two values are copied before this, as the reset ends the row; it also closes the
        // read before the same table is written.
        query.reset();
        // The limit itself counts as idle, as in RemoveIdleSessions: with notBeforeMs at 5000, a
        // session last used at 5000 is gone and one at 5001 lives.
        if (lastUsed <= notBeforeMs) {
            SQLite::Statement& remove = Prepared("DELETE FROM sessions WHERE hash = ?");
            remove.bind(1, std::string(sessionHash));
            remove.exec();
            return std::nullopt;
        }
        // Idle expiry counts in minutes: a session used again within one is not written again, so a
        // busy player's calls cost no write each.
        if (nowMs - lastUsed < SessionTouchInterval) return accountId;
        // With lastUsed at 100000, a call at 159999 has returned above and one at 160000 comes
        // here. A clock behind lastUsed gives a negative difference and returns above too, so the
        // stored time never moves back.
        SQLite::Statement& touch = Prepared("UPDATE sessions SET last_used_ms = ? WHERE hash = ?");
        touch.bind(1, static_cast<std::int64_t>(std::max(nowMs, lastUsed)));
        touch.bind(2, std::string(sessionHash));
        touch.exec();
        return accountId;
    });
}

void SqliteStorage::RemoveIdleSessions(std::int64_t notAfterMs) {
    Guard("remove idle sessions", [&] {
        SQLite::Statement& remove = Prepared("DELETE FROM sessions WHERE last_used_ms <= ?");
        remove.bind(1, static_cast<std::int64_t>(notAfterMs));
        return remove.exec();
    });
}

std::optional<bool> SqliteStorage::LedgerAnswer(std::int64_t accountId, std::string_view signature) {
    return Guard("read the ledger", [&]() -> std::optional<bool> {
        SQLite::Statement& query = Prepared("SELECT applied FROM ledger WHERE account_id = ? AND signature = ?");
        query.bind(1, static_cast<std::int64_t>(accountId));
        query.bind(2, std::string(signature));
        if (!query.executeStep()) return std::nullopt;
        // A transaction recorded as not applied gives false, which is not the same as empty:
        // callers must test for a value before they use it.
        return query.getColumn(0).getInt() != 0;
    });
}

void SqliteStorage::RecordLedger(std::int64_t accountId, std::string_view signature, std::string_view type,
                                 bool applied, std::int64_t nowMs) {
    Guard("write the ledger", [&] {
        // A plain INSERT: recording the same signature twice for an account breaks the primary key
        // and throws, and the first answer stays. A caller that wants to avoid this asks
        // LedgerAnswer first.
        SQLite::Statement& insert = Prepared("INSERT INTO ledger (account_id, signature, type, applied, handled_ms) "
                                 "VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, static_cast<std::int64_t>(accountId));
        insert.bind(2, std::string(signature));
        insert.bind(3, std::string(type));
        insert.bind(4, applied ? 1 : 0);
        insert.bind(5, static_cast<std::int64_t>(nowMs));
        return insert.exec();
    });
}

std::optional<StoredGame> SqliteStorage::FindGame(std::int64_t accountId, std::string_view gameId) {
    return Guard("read a game", [&]() -> std::optional<StoredGame> {
        SQLite::Statement& query = Prepared("SELECT game_type, started_ms, gold_paid, finished_ms, won FROM games "
                                "WHERE account_id = ? AND game_id = ?");
        query.bind(1, static_cast<std::int64_t>(accountId));
        query.bind(2, std::string(gameId));
        if (!query.executeStep()) return std::nullopt;
        StoredGame game;
        game.AccountId = accountId;
        game.GameId = std::string(gameId);
        game.GameType = query.getColumn(0).getString();
        game.StartedMs = query.getColumn(1).getInt64();
        game.GoldPaid = query.getColumn(2).getInt() != 0;
        // NULL means the game has no end yet, and FinishedMs stays unset; reading the column as a
        // number would give 0, which looks like a real time.
        if (!query.getColumn(3).isNull()) game.FinishedMs = query.getColumn(3).getInt64();
        game.Won = query.getColumn(4).getInt() != 0;
        return game;
    });
}

void SqliteStorage::SaveGame(const StoredGame& game) {
    Guard("write a game", [&] {
        // The first save of a game inserts it, later ones overwrite each column outside the key,
        // so a game loaded with FindGame can be changed and saved back whole.
        SQLite::Statement& upsert = Prepared("INSERT INTO games (account_id, game_id, game_type, started_ms, gold_paid, finished_ms, "
                                 "won) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (account_id, game_id) DO UPDATE SET "
                                 "game_type = excluded.game_type, started_ms = excluded.started_ms, "
                                 "gold_paid = excluded.gold_paid, finished_ms = excluded.finished_ms, won = excluded.won");
        upsert.bind(1, static_cast<std::int64_t>(game.AccountId));
        upsert.bind(2, game.GameId);
        upsert.bind(3, game.GameType);
        upsert.bind(4, static_cast<std::int64_t>(game.StartedMs));
        upsert.bind(5, game.GoldPaid ? 1 : 0);
        // An unset end is written as NULL, which also clears an end stored before.
        if (game.FinishedMs)
            upsert.bind(6, static_cast<std::int64_t>(*game.FinishedMs));
        else
            upsert.bind(6);
        upsert.bind(7, game.Won ? 1 : 0);
        return upsert.exec();
    });
}

std::optional<StoredAccount> SqliteStorage::FindAccountByTavrinId(std::int64_t tavrinId) {
    return Guard("find an account", [&]() -> std::optional<StoredAccount> {
        SQLite::Statement& query = Prepared(fmt::format("SELECT {} FROM accounts WHERE tavrin_id = ?", AccountColumns));
        query.bind(1, static_cast<std::int64_t>(tavrinId));
        if (!query.executeStep()) return std::nullopt;
        return ReadAccount(query);
    });
}

// The matches come sorted by name without regard to case, with the id as tie-breaker, so that a
// cut at limit gives the same rows each time.
std::vector<StoredAccount> SqliteStorage::FindAccountsByNamePrefix(std::string_view prefix, std::int64_t excludeId,
                                                                   std::size_t limit) {
    return Guard("search accounts", [&] {
        // SQLite's LIKE ignores ASCII case; display names are ASCII.
        SQLite::Statement& query = Prepared(fmt::format(
            "SELECT {} FROM accounts WHERE display_name LIKE ? ESCAPE '\\' AND id <> ? "
            "ORDER BY display_name COLLATE NOCASE, id LIMIT ?",
            AccountColumns));
        // ESCAPE in the text above names the backslash that PrefixPattern puts before special
        // characters; without it the pattern would look for real backslashes.
        query.bind(1, PrefixPattern(prefix));
        query.bind(2, static_cast<std::int64_t>(excludeId));
        query.bind(3, static_cast<std::int64_t>(limit));
        std::vector<StoredAccount> found;
        while (query.executeStep()) found.push_back(ReadAccount(query));
        return found;
    });
}

std::optional<StoredRelation> SqliteStorage::LoadRelation(std::int64_t accountId, std::int64_t otherId) {
    return Guard("read a relation", [&]() -> std::optional<StoredRelation> {
        // A relation has a direction: the row from one player to the other is not the row back,
        // and either may exist without its counterpart.
        SQLite::Statement& query =
            Prepared(fmt::format("SELECT {} FROM relations WHERE account_id = ? AND other_id = ?", RelationColumns));
        query.bind(1, static_cast<std::int64_t>(accountId));
        query.bind(2, static_cast<std::int64_t>(otherId));
        if (!query.executeStep()) return std::nullopt;
        return ReadRelation(query);
    });
}

void SqliteStorage::SaveRelation(const StoredRelation& r) {
    Guard("write a relation", [&] {
        // Writes one side only; a relation held by both players needs a second call with the ids
        // swapped. An update keeps the row and its rowid, so the relation keeps its place in
        // ListRelations.
        SQLite::Statement& upsert = Prepared(
            "INSERT INTO relations (account_id, other_id, status, life_requested, donated_life_to_user) "
            "VALUES (?, ?, ?, ?, ?) ON CONFLICT (account_id, other_id) DO UPDATE SET status = excluded.status, "
            "life_requested = excluded.life_requested, donated_life_to_user = excluded.donated_life_to_user");
        upsert.bind(1, static_cast<std::int64_t>(r.AccountId));
        upsert.bind(2, static_cast<std::int64_t>(r.OtherId));
        upsert.bind(3, r.Status);
        upsert.bind(4, r.LifeRequested ? 1 : 0);
        upsert.bind(5, static_cast<std::int64_t>(r.DonatedLifeToUser));
        return upsert.exec();
    });
}

void SqliteStorage::RemoveRelation(std::int64_t accountId, std::int64_t otherId) {
    Guard("remove a relation", [&] {
        SQLite::Statement& remove = Prepared("DELETE FROM relations WHERE account_id = ? AND other_id = ?");
        remove.bind(1, static_cast<std::int64_t>(accountId));
        remove.bind(2, static_cast<std::int64_t>(otherId));
        return remove.exec();
    });
}

std::vector<StoredRelation> SqliteStorage::ListRelations(std::int64_t accountId, std::size_t limit) {
    return Guard("read relations", [&] {
        // rowid order is the order in which the relations were first saved; one removed and saved
        // again goes to the end.
        SQLite::Statement& query = Prepared(
            fmt::format("SELECT {} FROM relations WHERE account_id = ? ORDER BY rowid LIMIT ?", RelationColumns));
        query.bind(1, static_cast<std::int64_t>(accountId));
        query.bind(2, static_cast<std::int64_t>(limit));
        std::vector<StoredRelation> found;
        while (query.executeStep()) found.push_back(ReadRelation(query));
        return found;
    });
}

int SqliteStorage::CountRelations(std::int64_t accountId) {
    return Guard("count relations", [&] {
        SQLite::Statement& query = Prepared("SELECT count(*) FROM relations WHERE account_id = ?");
        query.bind(1, static_cast<std::int64_t>(accountId));
        query.executeStep();
        return query.getColumn(0).getInt();
    });
}

void SqliteStorage::AddPoints(std::int64_t accountId, std::int64_t earnedMs, std::int64_t points) {
    Guard("write points", [&] {
        // One row for each call and no unique key: two entries in the same millisecond stay two
        // rows, and both count.
        SQLite::Statement& insert = Prepared("INSERT INTO points (account_id, earned_ms, points) VALUES (?, ?, ?)");
        insert.bind(1, static_cast<std::int64_t>(accountId));
        insert.bind(2, static_cast<std::int64_t>(earnedMs));
        insert.bind(3, static_cast<std::int64_t>(points));
        return insert.exec();
    });
}

void SqliteStorage::RemovePointsEarnedUpTo(std::int64_t notAfterMs) {
    Guard("remove old points", [&] {
        // Includes notAfterMs itself, where the rank list sums only rows later than sinceMs: given
        // the same time, this removes nothing the list still counts.
        SQLite::Statement& remove = Prepared("DELETE FROM points WHERE earned_ms <= ?");
        remove.bind(1, static_cast<std::int64_t>(notAfterMs));
        return remove.exec();
    });
}

// Builds the list in up to two parts: the accounts with enough points after sinceMs, best first,
// and, when minimumPoints is 0 or less, the remaining accounts with 0 points until limit is
// reached.
std::vector<RankedAccount> SqliteStorage::TopByPointsSince(std::int64_t sinceMs, std::int64_t minimumPoints,
                                                           const std::optional<std::string>& region,
                                                           std::size_t limit) {
    return Guard("read the rank list", [&] {
        // Only the window's rows are summed: the points table holds a week of games, not every account.
        SQLite::Statement& query = Prepared(fmt::format(
            "SELECT {}, w.weekly FROM (SELECT account_id, SUM(points) AS weekly FROM points WHERE earned_ms > ?1 "
            "GROUP BY account_id HAVING SUM(points) >= ?2) AS w JOIN accounts ON accounts.id = w.account_id {} "
            "ORDER BY w.weekly DESC, total_points DESC, id LIMIT ?4",
            AccountColumns, region ? "WHERE region = ?3" : ""));
        // The numbered parameters keep their places when the region test is left out: ?3 is then
        // just not bound, and the limit stays ?4.
        query.bind(1, static_cast<std::int64_t>(sinceMs));
        // A minimum of 0 is raised to 1 here: accounts with a sum of 0 belong to the second part,
        // where their total points order them.
        query.bind(2, static_cast<std::int64_t>(std::max<std::int64_t>(minimumPoints, 1)));
        if (region) query.bind(3, *region);
        query.bind(4, static_cast<std::int64_t>(limit));
        std::vector<RankedAccount> found;
        std::set<std::int64_t> listed;
        while (query.executeStep()) {
            // ReadAccount takes columns 0 to 21; 22 is w.weekly, selected right after them.
            RankedAccount row{ReadAccount(query), query.getColumn(22).getInt64()};
            listed.insert(row.Account.Id);
            found.push_back(std::move(row));
        }
        // A positive minimum asks for the first part only, and a full list has no room for more.
        if (minimumPoints > 0 || found.size() >= limit) return found;
        // Everyone is listed: after those with points, the rest by their total points.
        SQLite::Statement& rest = Prepared(fmt::format("SELECT {} FROM accounts {} ORDER BY total_points DESC, id LIMIT ?2",
                                                       AccountColumns, region ? "WHERE region = ?1" : ""));
        if (region) rest.bind(1, *region);
        // Rows already listed can turn up here again and are skipped, so the query must allow for
        // them: with a limit of 10 and 3 listed it reads up to 13, of which at most 3 are skipped,
        // enough for the 7 free places if that many accounts exist.
        rest.bind(2, static_cast<std::int64_t>(limit + listed.size()));
        while (found.size() < limit && rest.executeStep()) {
            StoredAccount account = ReadAccount(rest);
            if (!listed.contains(account.Id)) found.push_back({std::move(account), 0});
        }
        return found;
    });
}

std::optional<std::pair<std::int64_t, std::int64_t>> SqliteStorage::AccountIdRange(const std::optional<std::string>& region) {
    return Guard("read the account ids", [&]() -> std::optional<std::pair<std::int64_t, std::int64_t>> {
        // Two subqueries: each one is a single step down the index, where min and max together scan.
        const char* where = region ? "WHERE region = ?1" : "";
        // The same condition stands in both subqueries and both use ?1, so the region is bound
        // once.
        SQLite::Statement& query =
            Prepared(fmt::format("SELECT (SELECT min(id) FROM accounts {0}), (SELECT max(id) FROM accounts {0})", where));
        if (region) query.bind(1, *region);
        // The outer SELECT gives a row in any case; without accounts both values are NULL, which
        // becomes the empty answer.
        if (!query.executeStep() || query.getColumn(0).isNull()) return std::nullopt;
        // Both ends belong to the range, while AccountsInIdRange leaves out its endId: to reach
        // the last account, pass the maximum plus 1.
        return std::pair{query.getColumn(0).getInt64(), query.getColumn(1).getInt64()};
    });
}

std::vector<RankedAccount> SqliteStorage::AccountsInIdRange(std::int64_t firstId, std::int64_t endId,
                                                            const std::optional<std::string>& region,
                                                            std::int64_t excludeId, std::int64_t sinceMs,
                                                            std::size_t limit) {
    return Guard("read accounts", [&] {
        // Takes ids from firstId up to but not including endId: 100 and 200 cover 100 to 199. Ids
        // can have gaps, so fewer accounts than limit may come back. COALESCE turns the NULL sum
        // of an account without points into 0, so that it is listed too.
        SQLite::Statement& query = Prepared(fmt::format(
            "SELECT {}, (SELECT COALESCE(SUM(points), 0) FROM points WHERE points.account_id = accounts.id AND "
            "points.earned_ms > ?1) FROM accounts WHERE id >= ?2 AND id < ?3 AND id <> ?4 {} ORDER BY id LIMIT ?6",
            AccountColumns, region ? "AND region = ?5" : ""));
        query.bind(1, static_cast<std::int64_t>(sinceMs));
        query.bind(2, static_cast<std::int64_t>(firstId));
        query.bind(3, static_cast<std::int64_t>(endId));
        query.bind(4, static_cast<std::int64_t>(excludeId));
        if (region) query.bind(5, *region);
        query.bind(6, static_cast<std::int64_t>(limit));
        std::vector<RankedAccount> found;
        while (query.executeStep()) found.push_back({ReadAccount(query), query.getColumn(22).getInt64()});
        return found;
    });
}

namespace {

// One key for both orders: 7 with 3 and 3 with 7 both give "3:7". The column is UNIQUE, so two
// players can have one private chat at most.
std::string PairKey(std::int64_t a, std::int64_t b) {
    return fmt::format("{}:{}", std::min(a, b), std::max(a, b));
}

}  // namespace

std::optional<std::int64_t> SqliteStorage::FindPrivateChat(std::int64_t a, std::int64_t b) {
    return Guard("read a chat", [&]() -> std::optional<std::int64_t> {
        SQLite::Statement& query = Prepared("SELECT id FROM chats WHERE pair_key = ?");
        query.bind(1, PairKey(a, b));
        if (!query.executeStep()) return std::nullopt;
        return query.getColumn(0).getInt64();
    });
}

// Writes three rows in three statements; a scope from Begin makes them one unit, as Guard opens no
// transaction of its own.
std::optional<std::int64_t> SqliteStorage::CreatePrivateChat(std::int64_t a, std::int64_t b, std::int64_t nowMs) {
    // The same id twice would break the primary key of chat_participants at the second insert;
    // this gives a clear message before anything is written.
    if (a == b) throw StorageError("A private chat needs two different players");
    return Guard("create a chat", [&]() -> std::optional<std::int64_t> {
        SQLite::Statement& insert = Prepared(
            "INSERT INTO chats (type, pair_key, created_ms) VALUES ('private', ?, ?) ON CONFLICT (pair_key) DO NOTHING");
        insert.bind(1, PairKey(a, b));
        insert.bind(2, static_cast<std::int64_t>(nowMs));
        // The pair has a chat already, and the caller can get its id from FindPrivateChat.
        if (insert.exec() == 0) return std::nullopt;
        // Read before the participants are inserted, since each insert changes the last rowid.
        const std::int64_t chatId = _db->getLastInsertRowid();
        for (const std::int64_t account : {a, b}) {
            // Both rounds get the same cached statement: Prepared resets it and clears the values
            // of the round before.
            SQLite::Statement& join = Prepared("INSERT INTO chat_participants (chat_id, account_id) VALUES (?, ?)");
            join.bind(1, static_cast<std::int64_t>(chatId));
            join.bind(2, static_cast<std::int64_t>(account));
            join.exec();
        }
        return chatId;
    });
}

std::optional<StoredChat> SqliteStorage::LoadChat(std::int64_t chatId) {
    return Guard("read a chat", [&]() -> std::optional<StoredChat> {
        SQLite::Statement& query = Prepared("SELECT type, created_ms FROM chats WHERE id = ?");
        query.bind(1, static_cast<std::int64_t>(chatId));
        if (!query.executeStep()) return std::nullopt;
        StoredChat chat;
        chat.Id = chatId;
        chat.Type = query.getColumn(0).getString();
        chat.CreatedMs = query.getColumn(1).getInt64();
        // The order by rowid is the order of joining, so a chat made by CreatePrivateChat lists a
        // before b. A chat without players gives an empty list.
        SQLite::Statement& players =
            Prepared("SELECT account_id FROM chat_participants WHERE chat_id = ? ORDER BY rowid");
        players.bind(1, static_cast<std::int64_t>(chatId));
        while (players.executeStep()) chat.ParticipantIds.push_back(players.getColumn(0).getInt64());
        return chat;
    });
}

std::int64_t SqliteStorage::AddChatMessage(const StoredChatMessage& m) {
    return Guard("write a chat message", [&] {
        // The foreign keys demand that chat and sender exist; whether the sender takes part in the
        // chat is for the caller to check.
        SQLite::Statement& insert = Prepared(
            "INSERT INTO chat_messages (chat_id, sender_id, date_ms, sent_ms, payload) VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, static_cast<std::int64_t>(m.ChatId));
        insert.bind(2, static_cast<std::int64_t>(m.SenderId));
        insert.bind(3, static_cast<std::int64_t>(m.DateMs));
        insert.bind(4, static_cast<std::int64_t>(m.SentMs));
        insert.bind(5, m.Payload);
        insert.exec();
        // With AUTOINCREMENT ids only grow and are not used again, which lets ChatMessagesFor page
        // by id.
        return static_cast<std::int64_t>(_db->getLastInsertRowid());
    });
}

std::vector<StoredChatMessage> SqliteStorage::ChatMessagesFor(std::int64_t accountId, std::int64_t afterId,
                                                              std::size_t limit) {
    return Guard("read chat messages", [&] {
        // afterId is a cursor: with messages 5, 8 and 9 from others, afterId 5 and limit 1 give 8,
        // and the next call with 8 gives 9. The join keeps to chats the account takes part in; the
        // primary key of chat_participants allows one match per chat, so no message comes twice.
        // The account's own messages are left out.
        SQLite::Statement& query = Prepared(
            "SELECT m.id, m.chat_id, m.sender_id, m.date_ms, m.sent_ms, m.payload FROM chat_messages AS m "
            "JOIN chat_participants AS p ON p.chat_id = m.chat_id AND p.account_id = ?1 "
            "WHERE m.id > ?2 AND m.sender_id <> ?1 ORDER BY m.id LIMIT ?3");
        query.bind(1, static_cast<std::int64_t>(accountId));
        query.bind(2, static_cast<std::int64_t>(afterId));
        query.bind(3, static_cast<std::int64_t>(limit));
        std::vector<StoredChatMessage> found;
        while (query.executeStep()) {
            StoredChatMessage m;
            m.Id = query.getColumn(0).getInt64();
            m.ChatId = query.getColumn(1).getInt64();
            m.SenderId = query.getColumn(2).getInt64();
            m.DateMs = query.getColumn(3).getInt64();
            m.SentMs = query.getColumn(4).getInt64();
            m.Payload = query.getColumn(5).getString();
            found.push_back(std::move(m));
        }
        return found;
    });
}

int SqliteStorage::CountChatMessagesSentSince(std::int64_t senderId, std::int64_t sinceMs) {
    return Guard("count chat messages", [&] {
        // Counts by sent_ms, not date_ms, and over all chats; a message sent at sinceMs exactly
        // does not count.
        SQLite::Statement& query = Prepared("SELECT count(*) FROM chat_messages WHERE sender_id = ? AND sent_ms > ?");
        query.bind(1, static_cast<std::int64_t>(senderId));
        query.bind(2, static_cast<std::int64_t>(sinceMs));
        query.executeStep();
        return query.getColumn(0).getInt();
    });
}

LoginFailures SqliteStorage::LoadLoginFailures(std::string_view key) {
    return Guard("read login failures", [&] {
        SQLite::Statement& query = Prepared("SELECT count, last_failure_ms, locked_until_ms FROM login_failures WHERE key = ?");
        query.bind(1, std::string(key));
        LoginFailures failures;
        // An unknown key is no error: the struct then comes back as it was made.
        if (query.executeStep()) {
            failures.Count = query.getColumn(0).getInt();
            failures.LastFailureMs = query.getColumn(1).getInt64();
            failures.LockedUntilMs = query.getColumn(2).getInt64();
        }
        return failures;
    });
}

void SqliteStorage::SaveLoginFailures(std::string_view key, const LoginFailures& failures) {
    Guard("write login failures", [&] {
        // With no failures and no lock the row is deleted instead of stored as zeros.
        // LastFailureMs is not looked at and goes with the row. A count of 0 with a lock time
        // still set is kept.
        if (failures.Count == 0 && failures.LockedUntilMs == 0) {
            SQLite::Statement& remove = Prepared("DELETE FROM login_failures WHERE key = ?");
            remove.bind(1, std::string(key));
            return remove.exec();
        }
        // Replaces the whole record and adds nothing to the stored count: the caller loads it,
        // changes it and saves it.
        SQLite::Statement& upsert = Prepared("INSERT INTO login_failures (key, count, last_failure_ms, locked_until_ms) "
                                 "VALUES (?, ?, ?, ?) ON CONFLICT (key) DO UPDATE SET count = excluded.count, "
                                 "last_failure_ms = excluded.last_failure_ms, locked_until_ms = excluded.locked_until_ms");
        upsert.bind(1, std::string(key));
        upsert.bind(2, failures.Count);
        upsert.bind(3, static_cast<std::int64_t>(failures.LastFailureMs));
        upsert.bind(4, static_cast<std::int64_t>(failures.LockedUntilMs));
        return upsert.exec();
    });
}

}  // namespace server
