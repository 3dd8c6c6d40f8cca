// The SQLite store: its schema versions and migrations, files it must refuse, the atomic scope.

#include <fstream>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/store/SqliteStorage.h"
#include "support/TempFolder.h"

namespace {

using server::SqliteStorage;
using server::StorageError;
using ::testing::HasSubstr;

class StoreTest : public TempFolderTest {
protected:
    StoreTest() : TempFolderTest("server-store"), path(folder / "lettrix.db") {}

    static server::StoredAccount Account(std::int64_t tavrinId) {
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

TEST_F(StoreTest, AFreshFileGetsTheLatestSchemaInWalMode) {
    {
        SqliteStorage storage(path);
        EXPECT_EQ(storage.SchemaVersion(), SqliteStorage::LatestVersion);
    }
    SQLite::Database db(path.string());
    EXPECT_EQ(db.execAndGet("PRAGMA journal_mode").getString(), "wal");
    EXPECT_EQ(db.execAndGet("SELECT version FROM schema_version").getInt(), SqliteStorage::LatestVersion);
}

TEST_F(StoreTest, AVersionOneFileIsMigratedAndKeepsItsRows) {
    // A file as a server of version 1 left it: its schema, and rows written with its columns.
    const std::int64_t id = 7;
    {
        { SqliteStorage old(path, 1); }
        SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
        SQLite::Statement account(db,
                                  "INSERT INTO accounts (id, tavrin_id, display_name, region, avatar, life, gold, "
                                  "total_points, levels, win_counts, avatars, life_requested, last_life_request_ms, "
                                  "last_facebook_invitation_ms, show_test_ads, created_ms) "
                                  "VALUES (?, 123456789, 'Ada', 'Global', 'Owl', 5, 120, 0, ?, '{}', ?, 0, 0, 0, 0, 1)");
        account.bind(1, id);
        account.bind(2, std::string(R"({"paced":7})"));
        account.bind(3, std::string(R"(["Owl","Fox"])"));
        account.exec();
        SQLite::Statement identity(db, "INSERT INTO identities (provider, key, account_id, created_ms) VALUES ('deviceId', 'hash-of-device', ?, 10)");
        identity.bind(1, id);
        identity.exec();
        SQLite::Statement session(db, "INSERT INTO sessions (hash, account_id, created_ms, last_used_ms) VALUES ('session-hash', ?, 1000, 1000)");
        session.bind(1, id);
        session.exec();
    }
    SqliteStorage storage(path);
    EXPECT_EQ(storage.SchemaVersion(), SqliteStorage::LatestVersion);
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

TEST_F(StoreTest, AVersionThreeFileIsMigratedAndKeepsItsRows) {
    // A file as a server of version 3 left it: accounts with points, a relation, a game.
    std::int64_t ann = 0, bob = 0;
    {
        SqliteStorage old(path, 3);
        server::StoredAccount first = Account(100000003);
        first.TotalPoints = 900;
        first.Region = "Istanbul";
        ann = old.CreateAccount(first).value();
        bob = old.CreateAccount(Account(100000004)).value();
        old.SaveRelation({ann, bob, "F", true, 2});
        old.SaveGame({ann, "g1", "ProGame", 5, true, 9, true});
    }
    SqliteStorage storage(path);
    EXPECT_EQ(storage.SchemaVersion(), SqliteStorage::LatestVersion);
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

TEST_F(StoreTest, AVersionFourFileIsMigratedAndKeepsItsRows) {
    // A file as a server of version 4 left it: friends with points; then chats work on it.
    std::int64_t ann = 0, bob = 0, cem = 0;
    {
        SqliteStorage old(path, 4);
        ann = old.CreateAccount(Account(100000005)).value();
        bob = old.CreateAccount(Account(100000006)).value();
        old.SaveRelation({ann, bob, "F", false, 1});
        old.AddPoints(ann, 1000, 25);
    }
    SqliteStorage storage(path);
    EXPECT_EQ(storage.SchemaVersion(), SqliteStorage::LatestVersion);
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

TEST_F(StoreTest, AnAtomicScopeKeepsItsChangesOnlyWhenCommitted) {
    SqliteStorage storage(path);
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

TEST_F(StoreTest, ValuesAreStoredAsGivenAndKeysStayUnique) {
    SqliteStorage storage(path);
    const std::int64_t id = storage.CreateAccount(Account(111111111)).value();
    EXPECT_FALSE(storage.CreateAccount(Account(111111111)));  // the public id is taken
    const std::string hostile = "x'); DROP TABLE accounts; --";
    ASSERT_TRUE(storage.AddIdentity({"simple", hostile, id, "secret", 1}));
    EXPECT_FALSE(storage.AddIdentity({"simple", hostile, id, "other", 2}));
    EXPECT_EQ(storage.FindIdentity("simple", hostile).value().Secret, "secret");
    EXPECT_TRUE(storage.LoadAccount(id));
}

TEST_F(StoreTest, IdleSessionsEndAndOldAccessTokensArePruned) {
    SqliteStorage storage(path);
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

}  // namespace
