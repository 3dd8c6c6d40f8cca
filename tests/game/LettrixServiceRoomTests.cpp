// The facade's match-room operations against a scripted server: what each sends, what it answers,
// how refusals become failures, and the fallbacks of the ones that never fail.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/TavrinApplication.h"
#include "frame/TavrinLocalizer.h"
#include "game/LettrixService.h"
#include "net/TavrinLoginManager.h"
#include "platform/PreferencesStore.h"
#include "support/HeadlessLoop.h"
#include "support/ScriptedFacadeApplication.h"
#include "support/ScriptedTransport.h"

namespace {

using Json = nlohmann::ordered_json;

// Malformed text makes the parse throw, so a slip in a script stops the test where it stands. Json
// is the ordered variant, whose objects compare equal only with their keys in the same order;
// expected objects must therefore list keys in the order the code writes them.
Json Reply(const char* text) { return Json::parse(text); }

// The tests begin logged in: calls go out with no login step, and only the last test logs out, by
// itself.
class Rooms : public scriptedfacade::FacadeTest {
protected:
    // The message `task` fails with.
    template <class T>
    std::string Failure(base::Task<T> task) {
        // The task is moved into Await, which runs it to its end. Only base::Exception is turned
        // into text; another kind of exception escapes and fails the test.
        try {
            Await(std::move(task));
        } catch (const base::Exception& e) {
            return e.what();
        }
        return "(no failure)";
    }
    // The methods sent so far, in order.
    std::vector<std::string> Methods() const {
        std::vector<std::string> methods;
        for (const TavrinRequest& request : application.transport->Sent()) methods.push_back(request.Method);
        return methods;
    }

};

TEST_F(Rooms, PrivateRoomsAreCreatedAndJoinedWithTheirArguments) {
    // The friend's id, 5, becomes the only entry of allowedUserIds.
    Transport().Reply("createPrivateGame", Reply(R"({"result":"success","roomId":12})"));
    EXPECT_EQ(Await(Service().CreatePrivateGame(5)), 12);
    EXPECT_EQ(Transport().SentArguments("createPrivateGame").back(), Reply(R"({"allowedUserIds":[5],"isFriendGame":false})"));

    Transport().Reply("joinGame", Reply(R"({"result":"success"})"));
    // The reply carries no room id, so the 12 answered is the one passed in.
    EXPECT_EQ(Await(Service().JoinPrivateGame(12, "tok-9")), 12);
    EXPECT_EQ(Transport().SentArguments("joinGame").back(), Reply(R"({"roomId":12,"token":"tok-9"})"));
}

// A refusal fails with the server's reason (a generic text when it gives none); a success
// without a usable room id fails too.
TEST_F(Rooms, RefusalsFailWithTheServersReason) {
    TavrinLocalizer::Initialize();
    TavrinLocalizer::SetCurrentLanguage("tr");
    struct Case {
        const char* Method;
        const char* Reply;
        const char* Message;
    };
    // "Beklenmeyen hata" is the generic text in Turkish. It stands in when the reason is missing,
    // is not a string (7), or the whole reply is not an object ([1]). A room id must be a number
    // that fits a 32-bit int: "12" is text and 3000000000 is above 2147483647, so both are
    // unusable. The result is compared with its case, so "SUCCESS" counts as a refusal and its
    // reason is reported.
    const Case cases[] = {
        {"createPrivateGame", R"({"result":"failed","reason":"Friend is busy"})", "Friend is busy"},
        {"createPrivateGame", R"({"result":"failed"})", "Beklenmeyen hata"},
        {"createPrivateGame", R"({"result":"success"})", "The server's answer to 'createPrivateGame' lacks a usable room id"},
        {"createPrivateGame", R"({"result":"success","roomId":"12"})", "The server's answer to 'createPrivateGame' lacks a usable room id"},
        {"createPrivateGame", R"({"result":"success","roomId":3000000000})", "The server's answer to 'createPrivateGame' lacks a usable room id"},
        {"createPrivateGame", R"([1])", "Beklenmeyen hata"},
        {"joinGame", R"({"result":"failed","reason":"Room is full"})", "Room is full"},
        {"joinGame", R"({"result":"SUCCESS","reason":"Token expired"})", "Token expired"},
        {"joinGame", R"({"result":"failed","reason":7})", "Beklenmeyen hata"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Method) + " " + c.Reply);
        Transport().Reply(c.Method, Reply(c.Reply));
        // Copied into a string so that the comparison with "joinGame" is of text and not of
        // pointers.
        const std::string method = c.Method;
        EXPECT_EQ(method == "joinGame" ? Failure(Service().JoinPrivateGame(4, "t")) : Failure(Service().CreatePrivateGame(4)),
                  c.Message);
    }
}

TEST_F(Rooms, APublicGameJoinsAFoundRoomOrCreatesOne) {
    // The first room found is taken by someone else meanwhile; the second is joined.
    Transport().Reply("searchPublicGame", Reply(R"({"result":"success","roomId":7})"));
    // A refused join is not reported to the caller; it leads to a new search. The replies are
    // queued per method, so the first search and join concern room 7 and the second pair room 8.
    Transport().Reply("joinGame", Reply(R"({"result":"failed","reason":"Room is full"})"));
    Transport().Reply("searchPublicGame", Reply(R"({"result":"success","roomId":8})"));
    Transport().Reply("joinGame", Reply(R"({"result":"success"})"));
    EXPECT_EQ(Await(Service().CreateOrJoinPublicGame()), 8);
    EXPECT_EQ(Methods(), (std::vector<std::string>{"searchPublicGame", "joinGame", "searchPublicGame", "joinGame"}));
    EXPECT_EQ(Transport().SentArguments("searchPublicGame").front(), Json::object());
    // A public join sends the room alone, without the token that a private one carries.
    EXPECT_EQ(Transport().SentArguments("joinGame"),
              (std::vector<Json>{Reply(R"({"roomId":7})"), Reply(R"({"roomId":8})")}));

    // No open room: one is created.
    Transport().Reply("searchPublicGame", Reply(R"({"result":"failed"})"));
    Transport().Reply("createPublicGame", Reply(R"({"result":"success","roomId":30})"));
    EXPECT_EQ(Await(Service().CreateOrJoinPublicGame()), 30);
    EXPECT_EQ(Transport().SentArguments("createPublicGame").back(), Json::object());

    Transport().Reply("searchPublicGame", Reply(R"({"result":"failed"})"));
    // A refused creation ends the attempt: its reason reaches the caller and there is no further
    // search.
    Transport().Reply("createPublicGame", Reply(R"({"result":"failed","reason":"Too many rooms"})"));
    EXPECT_EQ(Failure(Service().CreateOrJoinPublicGame()), "Too many rooms");
}

TEST_F(Rooms, TenRefusedJoinsInARowMeanAllGamesAreFull) {
    TavrinLocalizer::Initialize();
    for (const char* language : {"en", "tr"}) {
        SCOPED_TRACE(language);
        TavrinLocalizer::SetCurrentLanguage(language);
        // The second language runs on the same transport, so the requests of the first have to be
        // subtracted.
        const std::size_t before = Transport().Sent().size();
        for (int room = 1; room <= 10; ++room) {
            // Every search finds a room and every join is refused, so the loop can end only by its
            // own limit of ten.
            Transport().Reply("searchPublicGame", Json::object({{"result", "success"}, {"roomId", room}}));
            Transport().Reply("joinGame", Reply(R"({"result":"failed","reason":"Room is full"})"));
        }
        // An eleventh search would find nothing scripted and fail otherwise.
        EXPECT_EQ(Failure(Service().CreateOrJoinPublicGame()),
                  std::string(language) == "en" ? "All games are full" : "Tüm oyunlar dolu");
        // Ten searches and ten joins make 20. A createPublicGame after the last refusal would make
        // it 21.
        EXPECT_EQ(Transport().Sent().size() - before, 20u) << "ten rooms tried, none created";
        // Nothing may be left over, or the next language would start with replies from this one.
        EXPECT_EQ(Transport().Unused(), 0u);
    }
}

// A friend game is open to the friends ("F") who are online, in the order of the friend list.
TEST_F(Rooms, AFriendGameIsOpenToTheOnlineFriends) {
    struct Case {
        const char* Name;
        const char* Friends;
        const char* Online;
        // The ids sent with onlineUsers: entries of status "F" with a numeric id, in list order.
        const char* AskedAbout;
        // The ids sent as allowedUserIds: those asked about whose online value is exactly true.
        const char* Allowed;
    };
    // In the first case 4 ("T") and 9 ("B1") are not friends, so 6, 3 and 5 are asked about. 5 is
    // offline, which leaves [6,3], in the list's order although the reply names 3 first; 4 is
    // reported online but was never asked about. Among the odd entries the text id "6", the entry
    // without an id and the bare 7 are skipped; 8 is asked about, but its value 1 is not true.
    // With no friends the question still goes out, with an empty list.
    const Case cases[] = {
        {"some online",
         R"([{"id":6,"status":"F"},{"id":4,"status":"T"},{"id":3,"status":"F"},{"id":9,"status":"B1"},{"id":5,"status":"F"}])",
         R"({"3":true,"5":false,"6":true,"4":true})", "[6,3,5]", "[6,3]"},
        {"nobody online", R"([{"id":6,"status":"F"}])", R"({"6":false})", "[6]", "[]"},
        {"odd entries", R"([{"id":"6","status":"F"},{"status":"F"},7,{"id":8,"status":"F"}])", R"({"8":1})", "[8]", "[]"},
        {"no friends", "[]", "{}", "[]", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Replaces the list in the local profile, which is where the friend game reads it from.
        Service().UpdateProfile("$.friends", Reply(c.Friends));
        Transport().Reply("onlineUsers", Reply(c.Online));
        Transport().Reply("createPrivateGame", Reply(R"({"result":"success","roomId":21})"));
        EXPECT_EQ(Await(Service().CreateFriendGame()), 21);
        EXPECT_EQ(Transport().SentArguments("onlineUsers").back(), Json::object({{"userIds", Reply(c.AskedAbout)}}));
        EXPECT_EQ(Transport().SentArguments("createPrivateGame").back(),
                  Json::object({{"allowedUserIds", Reply(c.Allowed)}, {"isFriendGame", true}}));
    }
    // When the online status cannot be had, nobody is online.
    Service().UpdateProfile("$.friends", Reply(R"([{"id":6,"status":"F"}])"));
    // The failed status call is not passed on: the room is still requested, with an empty list,
    // and the failure the caller sees is the server's answer to that request.
    Transport().Fail("onlineUsers", "connection reset");
    Transport().Reply("createPrivateGame", Reply(R"({"result":"failed","reason":"No friend is online"})"));
    EXPECT_EQ(Failure(Service().CreateFriendGame()), "No friend is online");
    EXPECT_EQ(Transport().SentArguments("createPrivateGame").back()["allowedUserIds"], Json::array());
}

TEST_F(Rooms, OnlineUsersAnswersExactlyTheIdsAskedAbout) {
    Transport().Reply("onlineUsers", Reply(R"({"3":true,"4":"yes","9":true})"));
    // The answer is built from the ids asked about, not from the reply: 3 is true, 4 is false
    // because "yes" is not the boolean true, 5 is false because it is missing, and 9 is dropped
    // because nobody asked.
    EXPECT_EQ(Await(Service().OnlineUsers({3, 4, 5})), Reply(R"({"3":true,"4":false,"5":false})"));
    EXPECT_EQ(Transport().SentArguments("onlineUsers").back(), Reply(R"({"userIds":[3,4,5]})"));
    // A reply that is not an object counts as one without entries, so each id asked about is
    // offline.
    Transport().Reply("onlineUsers", Reply("[true]"));
    EXPECT_EQ(Await(Service().OnlineUsers({3})), Reply(R"({"3":false})"));
}

TEST_F(Rooms, LeavingAndLookingForAnInvitationAnswerWhatTheServerSaid) {
    Transport().Reply("leaveGame", Reply(R"({"result":"success"})"));
    EXPECT_TRUE(Await(Service().LeaveGame(12)));
    EXPECT_EQ(Transport().SentArguments("leaveGame").back(), Reply(R"({"roomId":12})"));
    Transport().Reply("leaveGame", Reply(R"({"result":"failed","reason":"Not in the room"})"));
    // A refusal is an ordinary false here, and its reason is not reported.
    EXPECT_FALSE(Await(Service().LeaveGame(12)));

    const Json room = Reply(R"({"roomId":12,"joinToken":"tok","displayName":"Ece"})");
    Transport().Reply("searchAvailablePrivateGame", Json::object({{"result", "success"}, {"room", room}}));
    // The room object is handed on whole, with its join token and display name.
    EXPECT_EQ(Await(Service().SearchAvailablePrivateGame()), room);
    EXPECT_EQ(Transport().SentArguments("searchAvailablePrivateGame").back(), Json::object());
    // The room is answered only if the result is "success" and the room is an object. The four
    // replies break this in turn: a refusal that still names a room, a success without one, a room
    // that is a number, and no object at all.
    for (const char* reply : {R"({"result":"failed","room":{"roomId":1}})", R"({"result":"success"})",
                              R"({"result":"success","room":5})", "null"}) {
        SCOPED_TRACE(reply);
        Transport().Reply("searchAvailablePrivateGame", Reply(reply));
        EXPECT_TRUE(Await(Service().SearchAvailablePrivateGame()).is_null());
    }
}

// The operations that never fail answer their fallbacks on any failure, and while logged out
// without sending anything; the others fail with "Check your internet connection".
TEST_F(Rooms, FailuresAndLoggedOutCallsGiveTheFallbacks) {
    TavrinLocalizer::Initialize();
    TavrinLocalizer::SetCurrentLanguage("en");
    // Run for both situations below, since the fallbacks must be the same in each; only the number
    // of requests differs. Three operations are called, so three requests go out when logged in
    // and none when logged out.
    auto check = [this](bool sends) {
        const std::size_t before = Transport().Sent().size();
        EXPECT_FALSE(Await(Service().LeaveGame(12)));
        EXPECT_TRUE(Await(Service().SearchAvailablePrivateGame()).is_null());
        EXPECT_EQ(Await(Service().OnlineUsers({3, 4})), Reply(R"({"3":false,"4":false})"));
        EXPECT_EQ(Transport().Sent().size() - before, sends ? 3u : 0u);
    };
    {
        SCOPED_TRACE("the exchange breaks");
        // Each operation breaks at a different level: the connection fails, the server answers
        // with status 500, and a reply arrives whose body reports an error.
        Transport().Fail("leaveGame", "connection reset");
        Transport().Script("searchAvailablePrivateGame", {ScriptedTransport::Raw("{}", "application/json", 500), 1, std::nullopt, {}});
        Transport().Script("onlineUsers", {ScriptedTransport::Raw(R"({"status":"error","message":"down"})"), 1, std::nullopt, {}});
        check(true);
    }
    {
        SCOPED_TRACE("logged out");
        // No replies are scripted from here on, as no request should reach the transport.
        SetLoggedIn(false);
        check(false);
        EXPECT_EQ(Failure(Service().CreatePrivateGame(3)), "Check your internet connection");
        EXPECT_EQ(Failure(Service().JoinPrivateGame(3, "t")), "Check your internet connection");
        EXPECT_EQ(Failure(Service().CreateOrJoinPublicGame()), "Check your internet connection");
        // Looking up who is online has a fallback, but creating the room has none, so the friend
        // game as a whole still fails.
        EXPECT_EQ(Failure(Service().CreateFriendGame()), "Check your internet connection");
        // A total and not a difference: the three are the requests of the first block.
        EXPECT_EQ(Transport().Sent().size(), 3u) << "nothing more was sent";
    }
}

}  // namespace
