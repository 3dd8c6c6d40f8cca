// The stores: their schema versions and migrations, databases they must refuse, the atomic scope;
// on PostgreSQL also what several connections at once do to it, and a lost connection.

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include "server/TestDatabase.h"
#include "server/store/PostgresStorage.h"
#include "server/store/SqliteStorage.h"
#include "support/TempFolder.h"

namespace {

using server::PostgresStorage;
using server::SqliteStorage;
using server::StorageError;
using ::testing::HasSubstr;
using ::testing::Not;

enum class Store { Sqlite, Postgres };

void PrintTo(Store store, std::ostream* out) { *out << (store == Store::Sqlite ? "SQLite" : "PostgreSQL"); }

server::StoredAccount Account(std::int64_t tavrinId) {
    server::StoredAccount account;
    account.TavrinId = tavrinId;
    account.DisplayName = "Ada";
    account.Avatar = "Owl";
    account.Life = 5;
    account.Gold = 120;
    account.Levels = {{"paced", 7}};
    account.Avatars = {"Owl", "Fox"};
    return account;
}

// The SQLite file's own cases.
class StoreTest : public TempFolderTest {
protected:
    StoreTest() : TempFolderTest("server-store"), path(folder / "lettrix.db") {}

    // The message of the StorageError that opening `path` throws; empty when it opens.
    std::string OpenFailure() {
        try {
            SqliteStorage storage(path);
        } catch (const StorageError& e) {
            return e.what();
        }
        return {};
    }

    std::filesystem::path path;
};

// The cases every store answers alike. Each run covers the store it is given: SQLite by default,
// PostgreSQL in the run that has a test cluster (the other one skips).
class EveryStoreTest : public TempFolderTest, public ::testing::WithParamInterface<Store> {
protected:
    EveryStoreTest() : TempFolderTest("server-stores"), path(folder / "lettrix.db") {}

    void SetUp() override {
        if ((GetParam() == Store::Postgres) != gametest::OnPostgres())
            GTEST_SKIP() << "this run covers the other store";
    }

    // The test's store, migrated to `version`.
    std::unique_ptr<server::Storage> Open(int version = SqliteStorage::LatestVersion) {
        if (GetParam() == Store::Postgres) return std::make_unique<PostgresStorage>(gametest::TestDatabaseUrl(), version);
        return std::make_unique<SqliteStorage>(path, version);
    }
    static int VersionOf(server::Storage& storage) {
        if (auto* sqlite = dynamic_cast<SqliteStorage*>(&storage)) return sqlite->SchemaVersion();
        return dynamic_cast<PostgresStorage&>(storage).SchemaVersion();
    }
    // Runs `sql` ($1, $2 ... for `values`) on the test's database; its first value.
    std::optional<std::string> Sql(const std::string& sql, const std::vector<std::string>& values = {}) {
        return gametest::DatabaseValue(path, sql, values);
    }

    std::filesystem::path path;
};

INSTANTIATE_TEST_SUITE_P(Stores, EveryStoreTest, ::testing::Values(Store::Sqlite, Store::Postgres),
                         [](const ::testing::TestParamInfo<Store>& info) {
                             return info.param == Store::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST_F(StoreTest, AFreshFileGetsTheLatestSchemaInWalMode) {
    {
        SqliteStorage storage(path);
        EXPECT_EQ(storage.SchemaVersion(), SqliteStorage::LatestVersion);
    }
    SQLite::Database db(path.string());
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
    EXPECT_EQ(db.execAndGet("SELECT version FROM schema_version").getInt(), SqliteStorage::LatestVersion);
}

TEST_P(EveryStoreTest, AVersionOneDatabaseIsMigratedAndKeepsItsRows) {
    // A database as a server of version 1 left it: its schema, and rows written with its columns.
    const std::int64_t id = 7;
    {
        { auto old = Open(1); }
        // Flags are bound as "0": an integer in SQLite, false in PostgreSQL.
        Sql("INSERT INTO accounts (id, tavrin_id, display_name, region, avatar, life, gold, "
            "total_points, levels, win_counts, avatars, life_requested, last_life_request_ms, "
            "last_facebook_invitation_ms, show_test_ads, created_ms) "
            "VALUES ($1, 123456789, 'Ada', 'Global', 'Owl', 5, 120, 0, $2, '{}', $3, $4, 0, 0, $4, 1)",
            {std::to_string(id), R"({"paced":7})", R"(["Owl","Fox"])", "0"});
        Sql("INSERT INTO identities (provider, key, account_id, created_ms) VALUES ('deviceId', 'hash-of-device', $1, 10)",
            {std::to_string(id)});
        Sql("INSERT INTO sessions (hash, account_id, created_ms, last_used_ms) VALUES ('session-hash', $1, 1000, 1000)",
            {std::to_string(id)});
    }
    auto opened = Open();
    server::Storage& storage = *opened;
    EXPECT_EQ(VersionOf(storage), SqliteStorage::LatestVersion);
    auto account = storage.LoadAccount(id);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->TavrinId, 123456789);
    EXPECT_EQ(account->DisplayName, "Ada");
    EXPECT_EQ(account->Gold, 120);
    EXPECT_EQ(account->Levels, (nlohmann::ordered_json{{"paced", 7}}));
    EXPECT_EQ(account->Avatars, (nlohmann::ordered_json{"Owl", "Fox"}));
    EXPECT_EQ(account->LifeCredits, 0);  // the column the migration added, at its default
    EXPECT_EQ(storage.FindIdentity("deviceId", "hash-of-device").value().AccountId, id);
    EXPECT_EQ(storage.TouchSession("session-hash", 2000, 0), id);
    // The tables of version 2 work on the migrated file.
    storage.RecordLedger(id, "abc", "SpendLife", true, 2000);
    EXPECT_EQ(storage.LedgerAnswer(id, "abc"), true);
}

TEST_P(EveryStoreTest, AVersionThreeDatabaseIsMigratedAndKeepsItsRows) {
    // A database as a server of version 3 left it: accounts with points, a relation, a game.
    std::int64_t ann = 0, bob = 0;
    {
        auto opened = Open(3);
        server::Storage& old = *opened;
        server::StoredAccount first = Account(100000003);
        first.TotalPoints = 900;
        first.Region = "Istanbul";
        ann = old.CreateAccount(first).value();
        bob = old.CreateAccount(Account(100000004)).value();
        old.SaveRelation({ann, bob, "F", true, 2});
        old.SaveGame({ann, "g1", "ProGame", 5, true, 9, true});
    }
    auto opened = Open();
    server::Storage& storage = *opened;
    EXPECT_EQ(VersionOf(storage), SqliteStorage::LatestVersion);
    const auto account = storage.LoadAccount(ann);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->TotalPoints, 900);
    EXPECT_EQ(account->Region, "Istanbul");
    EXPECT_EQ(storage.LoadRelation(ann, bob).value().DonatedLifeToUser, 2);
    EXPECT_TRUE(storage.FindGame(ann, "g1").value().GoldPaid);
    // Points earned before the new table count as none this week; the table works on the file.
    const auto everyone = storage.TopByPointsSince(0, 0, std::nullopt, 10);
    ASSERT_EQ(everyone.size(), 2u);
    EXPECT_EQ(everyone[0].Account.Id, ann);
    EXPECT_EQ(everyone[0].WeeklyPoints, 0);
    storage.AddPoints(bob, 1000, 30);
    storage.AddPoints(bob, 2000, 40);
    const auto ranked = storage.TopByPointsSince(1000, 1, std::nullopt, 10);
    ASSERT_EQ(ranked.size(), 1u);
    EXPECT_EQ(ranked[0].WeeklyPoints, 40);  // the row at 1000 is not after 1000
    EXPECT_TRUE(storage.TopByPointsSince(0, 1, std::string("Istanbul"), 10).empty());
    storage.RemovePointsEarnedUpTo(2000);
    EXPECT_TRUE(storage.TopByPointsSince(0, 1, std::nullopt, 10).empty());
    EXPECT_EQ(storage.AccountIdRange(std::string("Istanbul")), (std::pair{ann, ann}));
    EXPECT_FALSE(storage.AccountIdRange(std::string("Nowhere")));
    const auto window = storage.AccountsInIdRange(ann, bob + 1, std::nullopt, ann, 0, 10);
    ASSERT_EQ(window.size(), 1u);
    EXPECT_EQ(window[0].Account.Id, bob);
}

TEST_P(EveryStoreTest, AVersionFourDatabaseIsMigratedAndKeepsItsRows) {
    // A database as a server of version 4 left it: friends with points; then chats work on it.
    std::int64_t ann = 0, bob = 0, cem = 0;
    {
        auto opened = Open(4);
        server::Storage& old = *opened;
        ann = old.CreateAccount(Account(100000005)).value();
        bob = old.CreateAccount(Account(100000006)).value();
        old.SaveRelation({ann, bob, "F", false, 1});
        old.AddPoints(ann, 1000, 25);
    }
    auto opened = Open();
    server::Storage& storage = *opened;
    EXPECT_EQ(VersionOf(storage), SqliteStorage::LatestVersion);
    EXPECT_EQ(storage.LoadAccount(bob).value().TavrinId, 100000006);
    EXPECT_EQ(storage.LoadRelation(ann, bob).value().Status, "F");
    EXPECT_EQ(storage.TopByPointsSince(0, 1, std::nullopt, 10).at(0).WeeklyPoints, 25);
    cem = storage.CreateAccount(Account(100000007)).value();

    // One private chat per pair, whichever of the two asks.
    EXPECT_FALSE(storage.FindPrivateChat(ann, bob));
    const std::int64_t chat = storage.CreatePrivateChat(ann, bob, 50).value();
    EXPECT_EQ(storage.FindPrivateChat(bob, ann), chat);
    EXPECT_FALSE(storage.CreatePrivateChat(bob, ann, 60));
    const std::int64_t other = storage.CreatePrivateChat(cem, ann, 70).value();
    EXPECT_GT(other, chat);
    const auto loaded = storage.LoadChat(chat);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Type, "private");
    EXPECT_EQ(loaded->ParticipantIds, (std::vector<std::int64_t>{ann, bob}));
    EXPECT_FALSE(storage.LoadChat(other + 1));

    // Messages: ids rising across chats; each player reads the others' messages of his own chats.
    const std::int64_t first = storage.AddChatMessage({0, chat, ann, 10, 100, R"({"text":"hi"})"});
    const std::int64_t second = storage.AddChatMessage({0, other, cem, 20, 200, R"({"text":"yo"})"});
    const std::int64_t third = storage.AddChatMessage({0, chat, bob, 30, 300, R"({"text":"hey"})"});
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    const auto forBob = storage.ChatMessagesFor(bob, 0, 10);
    ASSERT_EQ(forBob.size(), 1u);
    EXPECT_EQ(forBob[0].Id, first);
    EXPECT_EQ(forBob[0].ChatId, chat);
    EXPECT_EQ(forBob[0].SenderId, ann);
    EXPECT_EQ(forBob[0].DateMs, 10);
    EXPECT_EQ(forBob[0].SentMs, 100);
    EXPECT_EQ(forBob[0].Payload, R"({"text":"hi"})");
    const auto forAnn = storage.ChatMessagesFor(ann, 0, 10);
    ASSERT_EQ(forAnn.size(), 2u);
    EXPECT_EQ(forAnn[0].Id, second);
    EXPECT_EQ(forAnn[1].Id, third);
    EXPECT_EQ(storage.ChatMessagesFor(ann, second, 10).size(), 1u);
    EXPECT_EQ(storage.ChatMessagesFor(ann, 0, 1).size(), 1u);
    EXPECT_EQ(storage.CountChatMessagesSentSince(ann, 99), 1);
    EXPECT_EQ(storage.CountChatMessagesSentSince(ann, 100), 0);
}

TEST_F(StoreTest, FilesThatAreNotThisServersDatabaseAreRefusedUntouched) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"garbage bytes", [&] { std::ofstream(path, std::ios::binary) << std::string(4096, '\x5a') << "not sqlite"; },
         "is not a database this server can open"},
        {"another program's database",
         [&] {
             SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
             db.exec("CREATE TABLE notes (text TEXT)");
         },
         "database of something else"},
        {"a newer schema",
         [&] {
             { SqliteStorage storage(path); }
             SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
             db.exec("UPDATE schema_version SET version = 99");
         },
         "schema version 99, newer than this server knows (5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        c.make();
        std::ifstream before(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
        EXPECT_THAT(OpenFailure(), HasSubstr(c.message));
        std::ifstream after(path, std::ios::binary);
        EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()) == bytes)
            << "the file was changed";
    }
}

TEST_P(EveryStoreTest, AnAtomicScopeKeepsItsChangesOnlyWhenCommitted) {
    auto opened = Open();
    server::Storage& storage = *opened;
    std::int64_t undone = 0;
    {
        auto scope = storage.Begin();
        undone = storage.CreateAccount(Account(100000001)).value();
        storage.RecordLedger(undone, "s1", "EarnGold", true, 1);
    }
    EXPECT_FALSE(storage.LoadAccount(undone));
    {
        auto scope = storage.Begin();
        const std::int64_t kept = storage.CreateAccount(Account(100000002)).value();
        scope->Commit();
        EXPECT_TRUE(storage.LoadAccount(kept));
    }
}

TEST_P(EveryStoreTest, ValuesAreStoredAsGivenAndKeysStayUnique) {
    auto opened = Open();
    server::Storage& storage = *opened;
    const std::int64_t id = storage.CreateAccount(Account(111111111)).value();
    EXPECT_FALSE(storage.CreateAccount(Account(111111111)));  // the public id is taken
    const std::string hostile = "x'); DROP TABLE accounts; --";
    ASSERT_TRUE(storage.AddIdentity({"simple", hostile, id, "secret", 1}));
    EXPECT_FALSE(storage.AddIdentity({"simple", hostile, id, "other", 2}));
    EXPECT_EQ(storage.FindIdentity("simple", hostile).value().Secret, "secret");
    EXPECT_TRUE(storage.LoadAccount(id));
}

TEST_P(EveryStoreTest, IdleSessionsEndAndOldAccessTokensArePruned) {
    auto opened = Open();
    server::Storage& storage = *opened;
    const std::int64_t id = storage.CreateAccount(Account(222222222)).value();
    storage.AddSession("s", id, 1000, "{}");
    EXPECT_EQ(storage.TouchSession("s", 5000, 999), id);  // used at 1000, after 999: valid, now used at 5000
    EXPECT_FALSE(storage.TouchSession("s", 9000, 5000));   // not used after 5000: gone
    EXPECT_FALSE(storage.TouchSession("s", 9000, 0));      // and removed
    for (int i = 0; i < 5; ++i) storage.AddIdentity({"accessToken", "t" + std::to_string(i), id, "", i});
    storage.PruneIdentities(id, "accessToken", 2);
    EXPECT_EQ(storage.CountIdentities(id, "accessToken"), 2);
    EXPECT_TRUE(storage.FindIdentity("accessToken", "t4"));
    EXPECT_FALSE(storage.FindIdentity("accessToken", "t0"));
}

TEST_P(EveryStoreTest, NamesMatchAndSortIgnoringAsciiCaseOnly) {
    auto opened = Open();
    server::Storage& storage = *opened;
    std::map<std::string, std::int64_t> ids;
    std::int64_t tavrin = 300000000;
    for (const char* name : {"adam", "Ada", "ada", "ADA_x", "ad%", "Ad_b", "\xc3\x89va", "\xc3\xa9va", "Bob"}) {
        server::StoredAccount account = Account(++tavrin);
        account.DisplayName = name;
        ids[name] = storage.CreateAccount(account).value();
    }
    auto names = [&](const std::string& prefix, std::int64_t excludeId = 0) {
        std::vector<std::string> found;
        for (const auto& account : storage.FindAccountsByNamePrefix(prefix, excludeId, 50)) found.push_back(account.DisplayName);
        return found;
    };
    using Names = std::vector<std::string>;
    // Folded bytes in order ("%" < "_" < letters), equal folded names by id.
    EXPECT_EQ(names("AD"), (Names{"ad%", "Ad_b", "Ada", "ada", "ADA_x", "adam"}));
    EXPECT_EQ(names("ad_"), (Names{"Ad_b"}));  // literally, no wildcard
    EXPECT_EQ(names("ad%"), (Names{"ad%"}));
    EXPECT_EQ(names("ada", ids["Ada"]), (Names{"ada", "ADA_x", "adam"}));
    // Only ASCII letters fold: É and é stay apart.
    EXPECT_EQ(names("\xc3\x89"), (Names{"\xc3\x89va"}));
    EXPECT_EQ(names("\xc3\xa9"), (Names{"\xc3\xa9va"}));
    EXPECT_EQ(storage.FindAccountsByNamePrefix("a", 0, 2).size(), 2u);
}

TEST_P(EveryStoreTest, SidesAndPlayersKeepTheOrderTheyCameIn) {
    auto opened = Open();
    server::Storage& storage = *opened;
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(storage.CreateAccount(Account(400000000 + i)).value());
    const std::int64_t me = ids[0];
    for (std::int64_t other : {ids[3], ids[1], ids[2]}) storage.SaveRelation({me, other, "R", false, 0});
    storage.SaveRelation({me, ids[3], "F", true, 1});  // written again: keeps its place
    storage.RemoveRelation(me, ids[1]);
    storage.SaveRelation({me, ids[1], "T", false, 0});  // made again: last
    std::vector<std::int64_t> others;
    for (const auto& side : storage.ListRelations(me, 10)) others.push_back(side.OtherId);
    EXPECT_EQ(others, (std::vector<std::int64_t>{ids[3], ids[2], ids[1]}));
    EXPECT_EQ(storage.ListRelations(me, 1).at(0).Status, "F");
    EXPECT_EQ(storage.CountRelations(me), 3);
    const std::int64_t chat = storage.CreatePrivateChat(ids[2], ids[1], 5).value();
    EXPECT_EQ(storage.LoadChat(chat).value().ParticipantIds, (std::vector<std::int64_t>{ids[2], ids[1]}));
}

TEST(DatabaseUrlTest, ThePasswordIsRedactedWhereverItIs) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"postgresql://lettrix:s3cret@127.0.0.1:5432/lettrix", "postgresql://lettrix:***@127.0.0.1:5432/lettrix"},
        {"postgres://u:p%40ss@host/db?sslmode=disable", "postgres://u:***@host/db?sslmode=disable"},
        {"postgresql://u@host/db?password=hidden&connect_timeout=2", "postgresql://u@host/db?password=***&connect_timeout=2"},
        {"postgresql://u:a:b@host/db", "postgresql://u:***@host/db"},
        {"postgresql://host/db", "postgresql://host/db"},
        {"host=h password=xyz user=u", "host=h password=*** user=u"},
    };
    for (const auto& [url, shown] : cases) EXPECT_EQ(server::RedactedDatabaseUrl(url), shown) << url;
}

// PostgreSQL's own cases: they need the test cluster.
class PostgresStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gametest::OnPostgres()) GTEST_SKIP() << "no test cluster (LETTRIX_TEST_POSTGRES)";
        url = gametest::TestDatabaseUrl();
    }
    // The test's database as a connection named `name` shows it in pg_stat_activity.
    std::string Named(const std::string& name) const { return url + "&application_name=" + name; }
    // The first value of `sql` on the test's database, with `values` bound.
    std::string Value(const std::string& sql, const std::vector<std::string>& values = {}) {
        return gametest::DatabaseValue({}, sql, values).value_or("");
    }
    // Waits (up to ten seconds) until `sql` answers `expected`.
    bool WaitFor(const std::string& sql, const std::vector<std::string>& values, const std::string& expected) {
        for (int i = 0; i < 1000; ++i) {
            if (Value(sql, values) == expected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string url;
};

TEST_F(PostgresStoreTest, DatabasesOfSomethingElseOrNewerAreRefusedUntouchedAndNoPasswordIsShown) {
    const std::string password = url.substr(url.find(':', 13) + 1, url.find('@') - url.find(':', 13) - 1);
    ASSERT_FALSE(password.empty());
    struct Case {
        const char* name;
        std::function<std::string()> make;  // answers the URL to open
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a wrong password",
         [&] {
             std::string wrong = url;
             wrong.replace(wrong.find(password), password.size(), "not-the-password-4711");
             return wrong;
         },
         "cannot be opened"},
        {"another program's tables",
         [&] {
             const std::string other = gametest::FreshPostgresUrl();
             pqxx::connection connection(other);
             pqxx::nontransaction(connection).exec("CREATE TABLE notes (text text)");
             return other;
         },
         "database of something else"},
        {"a newer schema",
         [&] {
             const std::string other = gametest::FreshPostgresUrl();
             { PostgresStorage storage(other); }
             pqxx::connection connection(other);
             pqxx::nontransaction(connection).exec("UPDATE schema_version SET version = 99");
             return other;
         },
         "schema version 99, newer than this server knows (5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = c.make();
        std::string message;
        try {
            PostgresStorage storage(target);
        } catch (const StorageError& e) {
            message = e.what();
        }
        EXPECT_THAT(message, HasSubstr(c.message));
        EXPECT_THAT(message, HasSubstr("postgresql://lettrix:***@127.0.0.1:"));
        EXPECT_THAT(message, Not(HasSubstr(password)));
        EXPECT_THAT(message, Not(HasSubstr("not-the-password-4711")));
    }
    // Refused untouched: the other program's schema still has its one table, and no version table.
    const std::string other = gametest::FreshPostgresUrl();
    { pqxx::connection connection(other); pqxx::nontransaction(connection).exec("CREATE TABLE notes (text text)"); }
    EXPECT_THROW(PostgresStorage{other}, StorageError);
    pqxx::connection connection(other);
    pqxx::nontransaction look(connection);
    EXPECT_EQ(look.exec1("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()")[0].as<int>(), 1);
}

TEST_F(PostgresStoreTest, ServersStartingTogetherMigrateOnce) {
    std::vector<std::thread> starters;
    std::atomic<int> opened{0};
    for (int i = 0; i < 4; ++i)
        starters.emplace_back([&] {
            PostgresStorage storage(url);
            if (storage.SchemaVersion() == PostgresStorage::LatestVersion) ++opened;
        });
    for (auto& starter : starters) starter.join();
    EXPECT_EQ(opened, 4);
    EXPECT_EQ(Value("SELECT count(*) FROM schema_version"), "1");
}

TEST_F(PostgresStoreTest, AResentRecordReachingTwoProcessesAtOnceIsAppliedOnce) {
    // Each side does what the game does with a record: lock the account, look in the ledger, apply.
    const std::int64_t id = PostgresStorage(url).CreateAccount(Account(500000001)).value();
    auto apply = [id](server::Storage& storage, std::atomic<bool>* loaded) {
        auto scope = storage.Begin();
        server::StoredAccount account = storage.LoadAccount(id).value();
        if (loaded) *loaded = true;
        if (storage.LedgerAnswer(id, "resent-signature")) return false;
        account.Gold += 50;
        storage.SaveAccount(account);
        storage.RecordLedger(id, "resent-signature", "EarnGold", true, 1);
        scope->Commit();
        return true;
    };
    PostgresStorage first(url);
    PostgresStorage second(Named("second-process"));
    auto scope = first.Begin();
    server::StoredAccount held = first.LoadAccount(id).value();  // the first process holds the row
    std::atomic<bool> secondLoaded{false};
    bool secondApplied = true;
    std::thread other([&] { secondApplied = apply(second, &secondLoaded); });
    // The second waits for the row's lock...
    EXPECT_TRUE(WaitFor("SELECT count(*) FROM pg_stat_activity WHERE application_name = $1 AND wait_event_type = 'Lock'",
                        {"second-process"}, "1"));
    EXPECT_FALSE(secondLoaded);
    // ...while the first applies the record and commits.
    ASSERT_FALSE(first.LedgerAnswer(id, "resent-signature"));
    held.Gold += 50;
    first.SaveAccount(held);
    first.RecordLedger(id, "resent-signature", "EarnGold", true, 1);
    scope->Commit();
    other.join();
    EXPECT_FALSE(secondApplied);  // it found the first one's answer in the ledger
    EXPECT_EQ(first.LoadAccount(id).value().Gold, 170);

    // Both at once, many times: each record counts once.
    for (int round = 0; round < 20; ++round) {
        const std::string signature = "round-" + std::to_string(round);
        std::atomic<int> applied{0};
        auto once = [&](server::Storage& storage) {
            auto inner = storage.Begin();
            server::StoredAccount account = storage.LoadAccount(id).value();
            if (storage.LedgerAnswer(id, signature)) return;
            account.Gold += 1;
            storage.SaveAccount(account);
            storage.RecordLedger(id, signature, "EarnGold", true, 1);
            inner->Commit();
            ++applied;
        };
        std::thread a([&] { once(first); });
        std::thread b([&] { once(second); });
        a.join();
        b.join();
        EXPECT_EQ(applied, 1);
    }
    EXPECT_EQ(first.LoadAccount(id).value().Gold, 190);
}

TEST_F(PostgresStoreTest, ChatMessagesBecomeVisibleInIdOrder) {
    // Writers on connections of their own; a reader that asks for ids above the last it saw must,
    // at the end, have seen every message.
    PostgresStorage setup(url);
    const std::int64_t reader = setup.CreateAccount(Account(600000000)).value();
    constexpr int Writers = 4;
    constexpr int Messages = 40;
    std::vector<std::int64_t> chats;
    std::vector<std::int64_t> senders;
    for (int i = 0; i < Writers; ++i) {
        senders.push_back(setup.CreateAccount(Account(600000001 + i)).value());
        chats.push_back(setup.CreatePrivateChat(reader, senders.back(), 1).value());
    }
    std::atomic<int> writing{Writers};
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w)
        writers.emplace_back([&, w] {
            PostgresStorage storage(url);
            for (int m = 0; m < Messages; ++m) storage.AddChatMessage({0, chats[w], senders[w], m, m, R"({"text":"x"})"});
            --writing;
        });
    std::vector<std::int64_t> seen;
    std::int64_t last = 0;
    PostgresStorage reading(url);
    for (bool done = false; !done;) {
        done = writing == 0;  // one more read after the writers end
        for (const auto& message : reading.ChatMessagesFor(reader, last, 1000)) {
            seen.push_back(message.Id);
            last = message.Id;
        }
    }
    for (auto& writer : writers) writer.join();
    std::vector<std::int64_t> all;
    for (const auto& message : reading.ChatMessagesFor(reader, 0, 1000)) all.push_back(message.Id);
    EXPECT_EQ(all.size(), static_cast<std::size_t>(Writers * Messages));
    EXPECT_EQ(seen, all);
}

TEST_F(PostgresStoreTest, ACallAfterTheServerClosedTheConnectionFailsAndTheNextOneConnectsAgain) {
    PostgresStorage storage(Named("closed-by-server"));
    const std::int64_t id = storage.CreateAccount(Account(700000001)).value();
    auto closeIt = [&] {
        EXPECT_EQ(Value("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = $1",
                        {"closed-by-server"}),
                  "1");
        EXPECT_TRUE(WaitFor("SELECT count(*) FROM pg_stat_activity WHERE application_name = $1", {"closed-by-server"}, "0"));
    };
    closeIt();
    EXPECT_THROW(storage.LoadAccount(id), StorageError);
    EXPECT_EQ(storage.LoadAccount(id).value().TavrinId, 700000001);  // connected and prepared again

    // Inside a scope: the scope fails to its end, then the store works again.
    {
        auto scope = storage.Begin();
        closeIt();
        EXPECT_THROW(storage.LoadAccount(id), StorageError);
        EXPECT_THROW(storage.LedgerAnswer(id, "s"), StorageError);
        EXPECT_THROW(scope->Commit(), StorageError);
    }
    EXPECT_TRUE(storage.FindAccountByTavrinId(700000001));
    {
        auto scope = storage.Begin();
        closeIt();
        EXPECT_THROW(storage.SaveAccount(Account(1)), StorageError);
    }  // rolled back, not committed
    server::StoredAccount account = storage.LoadAccount(id).value();
    account.Gold = 1;
    storage.SaveAccount(account);
    EXPECT_EQ(storage.LoadAccount(id).value().Gold, 1);
}

}  // namespace
