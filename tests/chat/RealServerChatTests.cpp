// The chat store's synchronisation against the real lettrix-server: Ann's store on this fixture's
// device, Bob on a client of his own account.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chat/TavrinChatManager.h"
#include "support/RealServerDevice.h"
#include "support/TempFolder.h"

namespace {

using namespace realserver;

// Exercises Ann's chat store and a second account, Bob, against one running server, comparing what
// the store holds locally with what Bob gets from direct service calls. The constructor logs Ann
// in, starts her event channel, opens the store in an empty folder and switches it to her user id,
// and then creates Bob's account. Sending leaves a message New; its upload follows while the loop
// runs, so the tests wait on a condition and only then check statuses. Status is the shared
// thread: New means still waiting, Synchronized means the server took it, Failed means the server
// refused it.
class RealServerChat : public DeviceTest {
protected:
    // GoogleTest builds a new fixture object for each test, so all of this runs per test. A failed
    // login throws, because the fatal assertion macros cannot be used in a constructor.
    RealServerChat() {
        folder = std::filesystem::temp_directory_path() /
                 ("lettrix-chatsync-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids get reused, so a folder left by an earlier run could carry the same name and
        // bring old chats into this test.
        std::filesystem::remove_all(folder);
        StartDevice(server);
        if (!LogIn("DeviceId", true)) throw std::runtime_error("Ann could not log in");
        annId = *Login().UserId();
        Server().RunEventChannel(application->ExitToken()).Detach();
        store = std::make_unique<TavrinChatManager>(*application, Server(), Login(), folder);
        // The store is switched to Ann's id before any test asks it for a chat, which is why the
        // login has to come first.
        auto switched = store->SwitchUser(annId);
        Await(switched);

        // Bob's calls go through a transport of his own, so clearing Ann's cookies in a test
        // leaves his session alone.
        bobServer = std::make_unique<TavrinService>(bobHttp.Transport(serviceUri));
        Json identity = Json::object({{"provider", "deviceId"}, {"deviceUniqueId", UniqueName("bob")}});
        Json arguments = Json::object({{"createAccount", true}, {"identity", std::move(identity)}, {"deviceInfo", Json::object()}});
        // A reply without a "result" field reads as an empty string and so counts as a failed
        // login too.
        const Json answer = BobCall("login", std::move(arguments));
        if (answer.value("result", "") != "success") throw std::runtime_error("Bob could not log in: " + answer.dump());
        bobId = answer["userId"].get<int>();
    }
    // Members are destroyed only after this body, so the store is released by hand before its
    // folder is deleted. The error_code overload keeps a failed delete from throwing out of the
    // destructor.
    ~RealServerChat() override {
        store.reset();
        bobServer.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Returns the reply as it came, refusals included; callers look at "result" themselves.
    Json BobCall(const std::string& method, Json arguments) {
        auto call = bobServer->Call(method, std::move(arguments), TavrinCallOptions{}, application->ExitToken());
        return Await(call);
    }
    // Bob writes `text` into server chat `chatId`; answers the reply.
    Json BobSends(std::int64_t chatId, const std::string& text) {
        Json arguments = Json::object({{"chatId", chatId}, {"dateUtc", "2026-12-26T10:00:00Z"}});
        arguments["payload"] = Json::object({{"text", text}});
        return BobCall("sendChatMessage", std::move(arguments));
    }
    // The texts Bob has received so far, in order.
    std::vector<std::string> BobReceived() {
        // Asking from id 0 rather than from the last one seen lets a test compare the whole
        // history, which also shows up duplicates.
        Json arguments = Json::object({{"lastMessageId", 0}});
        std::vector<std::string> texts;
        for (const Json& message : BobCall("receiveChatMessages", std::move(arguments)))
            texts.push_back(message["payload"].value("text", ""));
        return texts;
    }
    // Lets the loop finish what it was asked at the start, so that later work is the test's alone.
    void Settle() {
        // Both flags must be down in the same check; either one may still be up when the other
        // clears.
        ASSERT_TRUE(RunUntil([this] { return !store->IsSyncDatabaseRequested() && !store->IsCheckNewMessagesRequested(); }));
        RunFrames(3);
    }
    // Takes the task by value so that a call's temporary result can be passed straight in; Await
    // is then given a named object.
    template <class T>
    T Wait(base::Task<T> task) {
        return Await(task);
    }

    // Members go in reverse order, so the server process outlives both clients and bobHttp
    // outlives the service built on its transport.
    ServerProcess server;
    std::filesystem::path folder;
    RealServerHttp bobHttp{*this};
    std::unique_ptr<TavrinService> bobServer;
    std::unique_ptr<TavrinChatManager> store;
    int annId = 0;
    int bobId = 0;
};

TEST_F(RealServerChat, MessagesGoUpAndReachTheOtherPlayer) {
    auto chat = Wait(store->StartOrGetPrivateChat(bobId));
    // The apostrophes would break any SQL or JSON text put together without binding or escaping.
    const TavrinChatMessage sent = Wait(chat->SendTextMessage("hello 'Bob'; it's me"));
    EXPECT_EQ(chat->GetMessage(*sent.Id)->Status, TavrinChatStatus::New);

    // Waiting for "no longer New" instead of "Synchronized" lets a refusal end the wait at once
    // and show up in the status check below.
    ASSERT_TRUE(RunUntil([&] { return chat->GetMessage(*sent.Id)->Status != TavrinChatStatus::New; }));
    EXPECT_EQ(chat->Status(), TavrinChatStatus::Synchronized);
    // The chat began as a local one, so the upload had to give it a server id as well as its
    // message.
    ASSERT_TRUE(chat->ServerId());
    const TavrinChatMessage uploaded = *chat->GetMessage(*sent.Id);
    EXPECT_EQ(uploaded.Status, TavrinChatStatus::Synchronized);
    EXPECT_TRUE(uploaded.ServerId);
    EXPECT_TRUE(uploaded.SentDateUtc);
    EXPECT_EQ(BobReceived(), std::vector<std::string>{"hello 'Bob'; it's me"});

    Json info = BobCall("getChatInfo", Json::object({{"chatId", *chat->ServerId()}}));
    EXPECT_EQ(info.value("type", ""), "private");
}

TEST_F(RealServerChat, AnnouncedMessageOfAnUnknownChatIsFetchedAndItsChatResolved) {
    // Without this, a check still pending from the login could fetch Bob's message and the test
    // would pass with no event at all.
    Settle();
    const Json started = BobCall("startNewPrivateChat", Json::object({{"userId", annId}}));
    ASSERT_EQ(started.value("result", ""), "success") << started.dump();
    const std::int64_t serverChatId = started["id"].get<std::int64_t>();
    ASSERT_EQ(BobSends(serverChatId, "hi Ann").value("result", ""), "success");

    // Only the server's "Chat"/"NewMessage" event can start this fetch now.
    std::vector<int> unread;
    // The predicate itself awaits a query to the store on each pass, and keeps the last answer for
    // the check after the loop.
    ASSERT_TRUE(RunUntil([&] {
        unread = Wait(store->GetNewMessageFriendIds());
        return !unread.empty();
    }));
    EXPECT_EQ(unread, std::vector<int>{bobId});

    auto chat = Wait(store->StartOrGetPrivateChat(bobId));
    // Matching ids show that the store returned the chat Bob started and did not open a second one
    // with him.
    EXPECT_EQ(chat->ServerId(), serverChatId);
    EXPECT_EQ(chat->Type(), "private");
    EXPECT_EQ(chat->Status(), TavrinChatStatus::Synchronized);
    Wait(chat->LoadMessages());
    ASSERT_EQ(chat->Messages().size(), 1u);
    EXPECT_EQ(chat->Messages()[0].Text(), "hi Ann");
    EXPECT_EQ(chat->Messages()[0].FromUserId, bobId);
    // Fetching and loading a message does not count as reading it; MarkAllAsRead below does.
    EXPECT_FALSE(chat->Messages()[0].ReadDateUtc);

    // A second message to the open chat arrives in the object itself.
    ASSERT_EQ(BobSends(serverChatId, "are you there?").value("result", ""), "success");
    ASSERT_TRUE(RunUntil([&] { return chat->Messages().size() == 2; }));
    EXPECT_EQ(chat->Messages()[1].Text(), "are you there?");
    Wait(chat->MarkAllAsRead());
    EXPECT_TRUE(Wait(store->GetNewMessageFriendIds()).empty());

    // The answer goes into the same server chat.
    Wait(chat->SendTextMessage("yes"));
    ASSERT_TRUE(RunUntil([&] { return chat->Messages().back().Status == TavrinChatStatus::Synchronized; }));
    Json arguments = Json::object({{"lastMessageId", 0}});
    const Json received = BobCall("receiveChatMessages", std::move(arguments));
    // Bob wrote two messages to this chat and gets back one, Ann's: his own are not delivered to
    // him.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["chatId"], serverChatId);
}

TEST_F(RealServerChat, RefusedChatsAndMessagesBecomeFailed) {
    // A message the server will never take: longer than its text limit.
    auto chat = Wait(store->StartOrGetPrivateChat(bobId));
    const TavrinChatMessage tooLong = Wait(chat->SendTextMessage(std::string(1500, 'x')));
    const TavrinChatMessage fine = Wait(chat->SendTextMessage("short"));
    // Waits for the second message and then expects a result for the first, so a refused message
    // must neither block nor be overtaken by the next.
    ASSERT_TRUE(RunUntil([&] { return chat->GetMessage(*fine.Id)->Status != TavrinChatStatus::New; }));
    EXPECT_EQ(chat->GetMessage(*tooLong.Id)->Status, TavrinChatStatus::Failed);
    EXPECT_EQ(chat->GetMessage(*fine.Id)->Status, TavrinChatStatus::Synchronized);

    // A chat with nobody: the chat fails and its message waits for good.
    auto nobody = Wait(store->StartOrGetPrivateChat(987654));
    const TavrinChatMessage waiting = Wait(nobody->SendTextMessage("anyone?"));
    ASSERT_TRUE(RunUntil([&] { return nobody->Status() != TavrinChatStatus::New; }));
    EXPECT_EQ(nobody->Status(), TavrinChatStatus::Failed);
    // Nothing should happen here, so the loop gets ten more frames in which a wrong upload or
    // status change could show itself.
    RunFrames(10);
    EXPECT_EQ(nobody->GetMessage(*waiting.Id)->Status, TavrinChatStatus::New);
}

TEST_F(RealServerChat, UnauthorisedCallLogsOutAndTheMessageWaitsForTheNextLogin) {
    auto chat = Wait(store->StartOrGetPrivateChat(bobId));
    Settle();
    // Drops the session on the client only; Ann's login still believes it is valid until the
    // server answers the next call.
    http.Client().ClearCookies();
    const TavrinChatMessage sent = Wait(chat->SendTextMessage("after the session"));
    ASSERT_TRUE(RunUntil([this] { return !Login().IsLoggedIn(); })) << "a 401 logs out";
    RunFrames(5);
    // A refusal would make the message Failed. A lost session says nothing about the message, so
    // it has to stay New to be sent later.
    EXPECT_EQ(chat->GetMessage(*sent.Id)->Status, TavrinChatStatus::New);

    ASSERT_TRUE(LogIn("DeviceId"));
    store->SyncDatabase();
    ASSERT_TRUE(RunUntil([&] { return chat->GetMessage(*sent.Id)->Status == TavrinChatStatus::Synchronized; }));
    // One entry exactly: the attempt made without a session left no copy on the server.
    EXPECT_EQ(BobReceived(), std::vector<std::string>{"after the session"});
}

}  // namespace
