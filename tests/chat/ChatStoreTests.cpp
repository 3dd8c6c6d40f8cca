// The chat store on real database files: building and upgrading, chats, messages and their views.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "chat/SqlUtils.h"
#include "chat/ChatStoreFixture.h"

namespace {

using Json = nlohmann::ordered_json;

// The first column of the first row as text. No row and an SQL NULL both give "<null>", so a
// failed comparison shows a readable value instead of throwing.
std::string Scalar(SQLite::Database& database, const std::string& sql) {
    SQLite::Statement statement(database, sql);
    if (!statement.executeStep() || statement.isColumnNull(0)) return "<null>";
    return statement.getColumn(0).getString();
}

std::set<std::string> Columns(SQLite::Database& database, const std::string& table) {
    std::set<std::string> names;
    SQLite::Statement statement(database, "PRAGMA table_info(" + table + ")");
    while (statement.executeStep()) names.insert(statement.getColumn(1).getString());
    return names;
}

}  // namespace

// Before a user is chosen the store has no current id, yet asking for unread senders still works
// and answers an empty list.
TEST_F(ChatStoreTest, NewUserGetsAnEmptyDatabaseAtVersionTwoInWalMode) {
    EXPECT_FALSE(manager->CurrentUserId());
    EXPECT_TRUE(Await(manager->GetNewMessageFriendIds()).empty());
    Await(manager->SwitchUser(7));
    EXPECT_EQ(manager->CurrentUserId(), 7);

    auto database = Open(DatabaseFile(7));
    EXPECT_EQ(Scalar(database, "SELECT value FROM metadata WHERE name = 'version'"), "2");
    EXPECT_EQ(Scalar(database, "SELECT COUNT(*) FROM chat"), "0");
    EXPECT_EQ(Scalar(database, "SELECT COUNT(*) FROM message"), "0");
    EXPECT_TRUE(Columns(database, "message").count("readDateUtc"));
    // WAL mode is recorded in the database file itself, so this separate connection sees what the
    // store set.
    EXPECT_EQ(Scalar(database, "PRAGMA journal_mode"), "wal");
}

// The refusal comes out of Await as an exception. User 3 is chosen first so that the last check
// can tell "unchanged" from "no user at all".
TEST_F(ChatStoreTest, NegativeUserIsRefusedAndTheCurrentOneStays) {
    Await(manager->SwitchUser(3));
    try {
        Await(manager->SwitchUser(-2));
        FAIL() << "a negative user was taken";
    } catch (const base::ArgumentException& e) {
        EXPECT_STREQ(e.what(), "Invalid userId");
    }
    EXPECT_EQ(manager->CurrentUserId(), 3);
}

TEST_F(ChatStoreTest, VersionOneFileIsUpgradedKeepingItsRows) {
    {
        // The old file has to exist before SwitchUser opens it, and the block closes this
        // connection first. Its message table has no readDateUtc column, which is what the upgrade
        // must add.
        SQLite::Database database(DatabaseFile(4).string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        database.exec("CREATE TABLE metadata (name VARCHAR(50) NOT NULL PRIMARY KEY, value VARCHAR(200) NOT NULL)");
        database.exec("CREATE TABLE chat (id INTEGER PRIMARY KEY AUTOINCREMENT, serverId INTEGER NULL, type VARCHAR(20) NOT NULL, "
                      "participantId INTEGER NULL, status CHAR(1) NOT NULL)");
        database.exec("CREATE TABLE message (id INTEGER PRIMARY KEY AUTOINCREMENT, serverId INTEGER NULL, fromUserId INTEGER, "
                      "chatId INTEGER NOT NULL, dateUtc DATETIME NOT NULL, sentDateUtc DATETIME NULL, payload VARCHAR(2000), "
                      "status CHAR(1) NOT NULL)");
        database.exec("INSERT INTO metadata VALUES ('version', '1')");
        // The first row of a new AUTOINCREMENT table gets id 1; the message's chatId and the later
        // GetChat(1) count on that.
        database.exec("INSERT INTO chat (serverId, type, participantId, status) VALUES (31, 'private', 12, 'S')");
        database.exec("INSERT INTO message (serverId, fromUserId, chatId, dateUtc, sentDateUtc, payload, status) "
                      "VALUES (900, 12, 1, '2026-03-04 05:06:07', '2026-03-04 05:06:08', '{\"text\":\"kept\"}', 'S')");
    }
    Await(manager->SwitchUser(4));

    auto database = Open(DatabaseFile(4));
    EXPECT_EQ(Scalar(database, "SELECT value FROM metadata WHERE name = 'version'"), "2");
    EXPECT_EQ(Scalar(database, "SELECT COUNT(*) FROM chat"), "1");
    auto chat = Await(manager->GetChat(1));
    EXPECT_EQ(chat->ServerId(), 31);
    EXPECT_EQ(chat->ParticipantId(), 12);
    EXPECT_EQ(chat->Status(), TavrinChatStatus::Synchronized);
    Await(chat->LoadMessages());
    const auto messages = chat->Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text(), "kept");
    EXPECT_EQ(messages[0].ServerId, 900);
    EXPECT_EQ(SQLiteValueFormatter::FormatTime(messages[0].DateUtc), "2026-03-04 05:06:07");
    EXPECT_FALSE(messages[0].ReadDateUtc);
    // The kept message is unread: its sender shows up.
    EXPECT_EQ(Await(manager->GetNewMessageFriendIds()), std::vector<int>{12});
}

// An SQLite file begins with a fixed 16-byte signature, which this text does not match. The store
// must rename the file rather than delete it, then start again at version 2.
TEST_F(ChatStoreTest, FileThatIsNoDatabaseIsKeptAsideAndANewOneStarted) {
    { std::ofstream(DatabaseFile(5)) << "not a database, just some text that is long enough to be a header"; }
    Await(manager->SwitchUser(5));
    EXPECT_TRUE(std::filesystem::exists(folder / "Chat5.db.bad.1"));
    auto database = Open(DatabaseFile(5));
    EXPECT_EQ(Scalar(database, "SELECT value FROM metadata WHERE name = 'version'"), "2");
}

TEST_F(ChatStoreTest, MissingChatIsNamedInTheFailure) {
    Await(manager->SwitchUser(1));
    try {
        Await(manager->GetChat(99));
        FAIL() << "a missing chat was found";
    } catch (const base::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Chat 99 not found");
    }
}

TEST_F(ChatStoreTest, PrivateChatIsMadeOnceAndSharedByEveryCaller) {
    Await(manager->SwitchUser(1));
    auto first = Await(manager->StartOrGetPrivateChat(8));
    EXPECT_EQ(first->Type(), "private");
    EXPECT_EQ(first->ParticipantId(), 8);
    EXPECT_EQ(first->Status(), TavrinChatStatus::New);
    EXPECT_FALSE(first->ServerId());
    EXPECT_TRUE(manager->IsSyncDatabaseRequested());
    auto again = Await(manager->StartOrGetPrivateChat(8));
    // Compares addresses, not contents: callers asking for the same participant, or for the chat
    // by its id, must get the one shared object, so that a change made through one is seen by the
    // others.
    EXPECT_EQ(again.get(), first.get());
    EXPECT_EQ(Await(manager->GetChat(first->Id())).get(), first.get());
}

// Two private chats with the same participant are put into the file directly, then
// StartOrGetPrivateChat has to fold them into local id 2, messages included.
TEST_F(ChatStoreTest, DuplicatePrivateChatsAreMergedIntoTheHighestLocalId) {
    struct Case {
        const char* name;
        const char* serverIds[2];
        bool cleared;
    };
    // The server id survives only when both rows agree on it. With 10 and 11, or none and 11, the
    // merged chat loses its server id and goes back to New; with 11 and 11 it stays Synchronized.
    const Case cases[] = {
        {"different server ids", {"10", "11"}, true},
        {"one without a server id", {"NULL", "11"}, true},
        {"the same server id", {"11", "11"}, false},
    };
    int userId = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Users 21, 22 and 23 each get a fresh file, so the inserted chats have the local ids 1
        // and 2 in every case.
        ++userId;
        Await(manager->SwitchUser(userId));
        {
            auto database = Open(DatabaseFile(userId));
            for (const char* serverId : c.serverIds)
                database.exec(std::string("INSERT INTO chat (serverId, type, participantId, status) VALUES (") + serverId +
                              ", 'private', 6, 'S')");
            database.exec("INSERT INTO message (fromUserId, chatId, dateUtc, payload, status) VALUES (6, 1, '2026-01-01 00:00:00', '{\"text\":\"one\"}', 'S')");
            database.exec("INSERT INTO message (fromUserId, chatId, dateUtc, payload, status) VALUES (6, 2, '2026-01-01 00:00:01', '{\"text\":\"two\"}', 'S')");
        }
        // A screen already holds the chat that goes.
        auto older = Await(manager->GetChat(1));
        auto kept = Await(manager->StartOrGetPrivateChat(6));
        EXPECT_EQ(kept->Id(), 2);
        // The object fetched as chat 1 now answers id 2, so whoever held it before the merge goes
        // on with the chat that survived.
        EXPECT_EQ(older->Id(), 2);
        if (c.cleared) {
            EXPECT_FALSE(kept->ServerId());
            EXPECT_EQ(kept->Status(), TavrinChatStatus::New);
        } else {
            EXPECT_EQ(kept->ServerId(), 11);
            EXPECT_EQ(kept->Status(), TavrinChatStatus::Synchronized);
        }
        auto database = Open(DatabaseFile(userId));
        EXPECT_EQ(Scalar(database, "SELECT COUNT(*) FROM chat"), "1");
        // Both messages count here because the one written to chat 1 has been moved over to chat 2
        // and not deleted with its row.
        EXPECT_EQ(Scalar(database, "SELECT COUNT(*) FROM message WHERE chatId = 2"), "2");
        Await(kept->LoadMessages());
        EXPECT_EQ(kept->Messages().size(), 2u);
    }
}

TEST_F(ChatStoreTest, ViewHoldsTheLastFiftyOldestFirst) {
    Await(manager->SwitchUser(2));
    auto chat = Await(manager->StartOrGetPrivateChat(3));
    // Sixty messages against a view of fifty: numbers 0 to 9 drop out, which leaves "message 10"
    // first and "message 59" last.
    for (int i = 0; i < 60; ++i) Await(chat->SendTextMessage("message " + std::to_string(i)));
    auto check = [](const std::vector<TavrinChatMessage>& view) {
        ASSERT_EQ(view.size(), 50u);
        EXPECT_EQ(view.front().Text(), "message 10");
        EXPECT_EQ(view.back().Text(), "message 59");
        for (std::size_t i = 1; i < view.size(); ++i) EXPECT_LT(*view[i - 1].Id, *view[i].Id);
    };
    check(chat->Messages());

    // The same from the file, through a store of its own.
    manager = MakeManager();
    Await(manager->SwitchUser(2));
    auto reread = Await(manager->GetChat(chat->Id()));
    // The old chat is still held here, so its address cannot be reused, and a different pointer
    // proves that the second check looks at a newly read chat.
    EXPECT_NE(reread.get(), chat.get());
    Await(reread->LoadMessages());
    check(reread->Messages());
}

TEST_F(ChatStoreTest, SentMessageIsNewReadAndAskedToBeUploaded) {
    Await(manager->SwitchUser(2));
    auto chat = Await(manager->StartOrGetPrivateChat(3));
    const TavrinChatMessage sent = Await(chat->SendTextMessage("hello"));
    ASSERT_TRUE(sent.Id);
    EXPECT_EQ(sent.FromUserId, 2);
    EXPECT_EQ(sent.ChatId, chat->Id());
    EXPECT_EQ(sent.Status, TavrinChatStatus::New);
    // One's own message counts as read from the moment it is written, which keeps it out of the
    // unread senders below.
    EXPECT_EQ(sent.ReadDateUtc, sent.DateUtc);
    EXPECT_FALSE(sent.ServerId);
    EXPECT_FALSE(sent.SentDateUtc);
    EXPECT_EQ(chat->GetMessage(*sent.Id)->Text(), "hello");
    EXPECT_FALSE(chat->GetMessage(*sent.Id + 1));
    // One's own messages are read: they never count as news.
    EXPECT_TRUE(Await(manager->GetNewMessageFriendIds()).empty());

    // A message without a local id cannot be put into the view; AddMessage refuses it with an
    // exception.
    TavrinChatMessage unnumbered;
    EXPECT_THROW(chat->AddMessage(unnumbered), base::ArgumentException);
}

TEST_F(ChatStoreTest, TextComesBackUnchanged) {
    // Texts that would break if they were spliced into the SQL or the JSON unescaped: quotes, a
    // statement, parameter marks, control characters, letters of several bytes and backslashes.
    const std::string texts[] = {
        "it's \"quoted\" '' twice",
        "'); DROP TABLE message; --",
        "? and ?, :name @p $1",
        std::string("bell\x07 tab\t line\n escape\x1b unit\x1f"),
        "çğıİöşü ÇĞÖŞÜ — “Türkçe” 😀",
        "back\\slash {\"text\": 1}",
    };
    Await(manager->SwitchUser(9));
    auto chat = Await(manager->StartOrGetPrivateChat(1));
    for (const std::string& text : texts) Await(chat->SendTextMessage(text));

    // A new store has none of the old one's chats in memory, so the texts compared below have been
    // through the file.
    manager = MakeManager();
    Await(manager->SwitchUser(9));
    auto reread = Await(manager->GetChat(chat->Id()));
    Await(reread->LoadMessages());
    const auto view = reread->Messages();
    ASSERT_EQ(view.size(), std::size(texts));
    for (std::size_t i = 0; i < view.size(); ++i) EXPECT_EQ(view[i].Text(), texts[i]);
    auto database = Open(DatabaseFile(9));
    // One row per text shows that the DROP TABLE text was stored as plain data and the table still
    // stands.
    EXPECT_EQ(Scalar(database, "SELECT COUNT(*) FROM message"), std::to_string(std::size(texts)));
}

TEST_F(ChatStoreTest, OversizeMessageIsRefusedAndNothingStored) {
    Await(manager->SwitchUser(2));
    auto chat = Await(manager->StartOrGetPrivateChat(3));
    // {"text":"..."} around the text: 11 characters of JSON.
    struct Case {
        std::string text;
        bool stored;
    };
    std::string turkish;
    // Each "ç" takes two bytes in UTF-8, so this text is 1989 characters but 3978 bytes. That it
    // is accepted shows the limit counts characters.
    for (int i = 0; i < 1989; ++i) turkish += "ç";
    // The limit is 2000 characters of JSON: 1989 + 11 = 2000 just fits and 1990 + 11 = 2001 does
    // not. In the last case 1988 + 2 + 11 is also 2001. SQLite does not enforce a VARCHAR length
    // itself, so the refusal has to come from the store.
    const Case cases[] = {
        {std::string(1989, 'a'), true},
        {turkish, true},
        {std::string(1990, 'a'), false},
        {std::string(100000, 'b'), false},
        {std::string(1988, 'a') + "\"", false},  // the quote is written as two characters
    };
    int stored = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        if (c.stored) {
            Await(chat->SendTextMessage(c.text));
            ++stored;
        } else {
            EXPECT_THROW(Await(chat->SendTextMessage(c.text)), base::ArgumentException);
        }
        auto database = Open(DatabaseFile(2));
        // File and view are checked after each case, since a refused message must leave no trace
        // in either.
        EXPECT_EQ(Scalar(database, "SELECT COUNT(*) FROM message"), std::to_string(stored));
        EXPECT_EQ(chat->Messages().size(), static_cast<std::size_t>(stored));
    }
    // The byte 0xff never occurs in valid UTF-8, so this text cannot be written as JSON. It is
    // refused with the same exception type as an oversize one.
    EXPECT_THROW(Await(chat->SendTextMessage(std::string("bad \xff utf-8"))), base::ArgumentException);
}

TEST_F(ChatStoreTest, UnreadSendersSkipReadChatsAndChatsWithoutParticipant) {
    Await(manager->SwitchUser(2));
    auto chat = Await(manager->StartOrGetPrivateChat(3));
    Await(chat->SendTextMessage("mine"));
    {
        auto database = Open(DatabaseFile(2));
        // Chat 1 is the private chat with user 3, the first row of this user's new file. The
        // insert leaves readDateUtc NULL, which is what makes the message unread.
        database.exec("INSERT INTO message (fromUserId, chatId, dateUtc, payload, status) VALUES (3, 1, '2026-01-01 00:00:00', '{\"text\":\"yours\"}', 'S')");
        // Becomes chat 2, which has no participant. Its unread message from user 5 must not bring
        // 5 into the list.
        database.exec("INSERT INTO chat (serverId, type, participantId, status) VALUES (40, 'unknown', NULL, 'S')");
        database.exec("INSERT INTO message (fromUserId, chatId, dateUtc, payload, status) VALUES (5, 2, '2026-01-01 00:00:00', '{\"text\":\"who\"}', 'S')");
    }
    EXPECT_EQ(Await(manager->GetNewMessageFriendIds()), std::vector<int>{3});
    Await(chat->MarkAllAsRead());
    EXPECT_TRUE(Await(manager->GetNewMessageFriendIds()).empty());
}

TEST_F(ChatStoreTest, OnlyANewMessageEventForTheCurrentUserAsksForAFetch) {
    // Logged in as user 0, the loop's first cycle clears both flags (its calls fail unanswered).
    Await(manager->SwitchUser(0));
    application.LoginManager<scriptedfacade::SwitchableLogin>().SetLoggedIn(true);
    // With an answer ready for the fetch and the player logged in, a few frames are enough for the
    // background loop to run a cycle.
    application.transport->Reply("receiveChatMessages", Json::array());
    RunFrames(5);
    // Logged out again so that the loop stays idle and cannot clear a flag between an event and
    // its check.
    application.LoginManager<scriptedfacade::SwitchableLogin>().SetLoggedIn(false);
    ASSERT_FALSE(manager->IsCheckNewMessagesRequested());
    ASSERT_FALSE(manager->IsSyncDatabaseRequested());
    struct Case {
        int userId;
        const char* channel;
        const char* name;
        bool asks;
    };
    // The first three cases each get one thing wrong: the user, the channel or the name. The case
    // that asks has to come last, because nothing clears the flag between cases and a later
    // refusal would find it still set.
    const Case cases[] = {
        {1, "Chat", "NewMessage", false},
        {0, "Profile", "NewMessage", false},
        {0, "Chat", "Invalidate", false},
        {0, "Chat", "NewMessage", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.userId) + " " + c.channel + "/" + c.name);
        const TavrinEvent event{c.userId, c.channel, c.name, "", Json::object()};
        Await(manager->EventReceived(event));
        EXPECT_EQ(manager->IsCheckNewMessagesRequested(), c.asks);
    }
}

TEST_F(ChatStoreTest, DemoChatReplacesTheParticipantsChats) {
    Await(manager->SwitchUser(2));
    auto old = Await(manager->StartOrGetPrivateChat(5));
    Await(old->SendTextMessage("gone"));
    Await(manager->BuildDemoChat(5, 30));

    auto chat = Await(manager->StartOrGetPrivateChat(5));
    // The old chat object is still held, so a different address means that the demo chat really is
    // a new one and not the old one refilled.
    EXPECT_NE(chat.get(), old.get());
    EXPECT_EQ(chat->ServerId(), 1);
    EXPECT_EQ(chat->Status(), TavrinChatStatus::Synchronized);
    Await(chat->LoadMessages());
    const auto view = chat->Messages();
    ASSERT_EQ(view.size(), 30u);
    for (std::size_t i = 0; i < view.size(); ++i) {
        EXPECT_TRUE(view[i].FromUserId == 2 || view[i].FromUserId == 5);
        EXPECT_FALSE(view[i].Text().value_or("").empty());
        ASSERT_TRUE(view[i].SentDateUtc);
        // Demo messages look as if the server had them: each was sent exactly one second after its
        // date, and the server ids run on without a gap in the order of the view.
        EXPECT_EQ(*view[i].SentDateUtc - view[i].DateUtc, std::chrono::seconds(1));
        // Demo messages are all unread, even those from the current user, unlike messages written
        // with SendTextMessage.
        EXPECT_FALSE(view[i].ReadDateUtc);
        if (i > 0) {
            EXPECT_EQ(*view[i].ServerId, *view[i - 1].ServerId + 1);
            EXPECT_GT(view[i].DateUtc, view[i - 1].DateUtc);
        }
    }
    auto database = Open(DatabaseFile(2));
    EXPECT_EQ(Scalar(database, "SELECT COUNT(*) FROM chat WHERE participantId = 5"), "1");
}

// A child process writes messages without end and reports each over a pipe; the parent kills it in
// the middle of its work and then looks for every reported message in the file.
TEST_F(ChatStoreTest, StoreKilledWhileWritingStillHasEveryCommittedMessage) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // The fixture's store has not been given a user yet, so no user's database is chosen at the
    // fork. This matters because an SQLite connection must not be carried into a child process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The writer: a store of its own, telling the parent each message it has committed.
        ::close(pipeEnds[0]);
        // No exception may leave this branch, or the child would go on running the test as a
        // second copy of the parent. _exit also skips the destructors and exit handlers inherited
        // from the parent.
        try {
            auto writer = MakeManager();
            Await(writer->SwitchUser(6));
            auto chat = Await(writer->StartOrGetPrivateChat(7));
            for (std::int32_t i = 0;; ++i) {
                Await(chat->SendTextMessage("committed " + std::to_string(i)));
                // Reported only after Await has returned, so any number the parent reads belongs
                // to a message already committed. Exit code 2 means the pipe failed, 3 that the
                // store threw.
                if (::write(pipeEnds[1], &i, sizeof i) != sizeof i) ::_exit(2);
            }
        } catch (...) {
            ::_exit(3);
        }
    }
    ::close(pipeEnds[1]);
    // Ends up as the highest number reported. The parent closed its own write end, so if the child
    // dies early the read answers 0 and the loop ends instead of waiting forever.
    std::int32_t last = -1;
    std::int32_t reported = 0;
    while (last < 300 && ::read(pipeEnds[0], &reported, sizeof reported) == sizeof reported) last = reported;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeEnds[0]);
    // A child that left through _exit was not ended by a signal, so this tells a writer that
    // failed by itself from one that was killed as planned.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << WEXITSTATUS(status);
    ASSERT_GE(last, 300);

    auto database = Open(DatabaseFile(6));
    // Checked before the store opens the file. Opening it after the kill makes SQLite recover what
    // was committed to the write-ahead log.
    EXPECT_EQ(Scalar(database, "PRAGMA integrity_check"), "ok");
    Await(manager->SwitchUser(6));
    auto chat = Await(manager->StartOrGetPrivateChat(7));
    Await(chat->LoadMessages());
    std::set<std::string> texts;
    // Asks by id from 1 until one is missing, because the view holds only the last fifty and more
    // than 300 messages are expected.
    for (std::int32_t id = 1;; ++id) {
        auto message = chat->GetMessage(id);
        if (!message) break;
        texts.insert(message->Text().value_or(""));
    }
    // Only messages up to the last one reported are required. The child may have committed a few
    // more before the signal reached it, and those are allowed.
    for (std::int32_t i = 0; i <= last; ++i) EXPECT_TRUE(texts.count("committed " + std::to_string(i))) << i;
}
