// The facade's rank lists and player search against a scripted server: what each sends, what it
// answers, and what it falls back to when the server cannot answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/TavrinLocalizer.h"
#include "game/LettrixService.h"
#include "platform/PreferencesStore.h"
#include "support/HeadlessLoop.h"
#include "support/ScriptedFacadeApplication.h"

namespace {

using Json = nlohmann::ordered_json;

using SocialCalls = scriptedfacade::FacadeTest;

// Each of the four lists: a list answered is answered and kept; a broken exchange, an answer that is
// no list, and a call while logged out answer the kept one.
TEST_F(SocialCalls, RankListsAreKeptAndTheKeptOneAnswersWhenTheServerCannot) {
    using List = base::Task<Json> (LettrixService::*)();
    // Pointers to members let one body check the four lists. Method serves twice, as the name of
    // the scripted server call and as the profile member in which the list is kept, so the two
    // have to stay equal.
    const struct {
        const char* Method;
        List Call;
    } lists[] = {
        {"globalRanking", &LettrixService::GlobalRanking},
        {"localRanking", &LettrixService::LocalRanking},
        {"globalRandomRanking", &LettrixService::GlobalRandomRanking},
        {"localRandomRanking", &LettrixService::LocalRandomRanking},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.Method);
        const Json rows = Json::parse(R"([{"id":4,"displayName":"Ada","weeklyPoints":90},{"id":9,"displayName":"Bob","weeklyPoints":40}])");
        // This call has to come before the first Reply for the name. It shows that an unscripted
        // server and a profile without rows together give an empty array, not null.
        EXPECT_EQ(Await((Service().*list.Call)()), Json::array()) << "nothing kept yet, nothing scripted";

        Transport().Reply(list.Method, rows);
        EXPECT_EQ(Await((Service().*list.Call)()), rows);
        EXPECT_EQ(Transport().SentArguments(list.Method).back(), Json::object());
        EXPECT_EQ(Service().Profile()[list.Method], rows) << "kept in the profile";

        // From here on the same rows are expected while the server fails in different ways, so the
        // answer has to come from what the call above kept.
        Transport().Fail(list.Method, "connection reset");
        EXPECT_EQ(Await((Service().*list.Call)()), rows);
        Transport().Reply(list.Method, Json::object({{"result", "failed"}}));
        EXPECT_EQ(Await((Service().*list.Call)()), rows);
        EXPECT_EQ(Service().Profile()[list.Method], rows) << "an answer that is no list keeps the kept one";

        // The fixture is shared by the passes of the loop, so the login is set back at the end.
        // Without that the next list would send nothing and its scripted rows would not arrive.
        SetLoggedIn(false);
        const std::size_t sent = Transport().Sent().size();
        EXPECT_EQ(Await((Service().*list.Call)()), rows);
        EXPECT_EQ(Transport().Sent().size(), sent) << "nothing is sent while logged out";
        SetLoggedIn(true);
    }
}

// A search keeps nothing: after a failure the player found before does not come back. "Nobody" has
// two forms, an empty array by name and null by id.
TEST_F(SocialCalls, SearchesAnswerWhatTheServerFoundElseNothing) {
    const Json found = Json::parse(R"([{"id":4,"tavrinId":123456789,"displayName":"Ada"}])");
    Transport().Reply("searchUserByDisplayName", found);
    EXPECT_EQ(Await(Service().SearchByName("ad")), found);
    EXPECT_EQ(Transport().SentArguments("searchUserByDisplayName").back(), Json::object({{"displayName", "ad"}}));
    Transport().Reply("searchUserByDisplayName", Json::object());
    EXPECT_EQ(Await(Service().SearchByName("ad")), Json::array()) << "an answer that is no list finds nobody";
    Transport().Fail("searchUserByDisplayName", "connection reset");
    EXPECT_EQ(Await(Service().SearchByName("ad")), Json::array());

    // An id names one player, so the scripted answer is the object itself and not a list of one.
    Transport().Reply("searchUserByTavrinId", found[0]);
    EXPECT_EQ(Await(Service().SearchByTavrinId(123456789)), found[0]);
    EXPECT_EQ(Transport().SentArguments("searchUserByTavrinId").back(), Json::object({{"tavrinId", 123456789}}));
    Transport().Reply("searchUserByTavrinId", Json());
    EXPECT_TRUE(Await(Service().SearchByTavrinId(5)).is_null());
    // A list is neither null nor an object, so this shows that the shape of the answer is checked,
    // not just null.
    Transport().Reply("searchUserByTavrinId", Json::array({1}));
    EXPECT_TRUE(Await(Service().SearchByTavrinId(5)).is_null()) << "an answer that is no player is nobody";
    Transport().Fail("searchUserByTavrinId", "connection reset");
    EXPECT_TRUE(Await(Service().SearchByTavrinId(5)).is_null());

    SetLoggedIn(false);
    const std::size_t sent = Transport().Sent().size();
    EXPECT_EQ(Await(Service().SearchByName("ad")), Json::array());
    EXPECT_TRUE(Await(Service().SearchByTavrinId(5)).is_null());
    EXPECT_EQ(Transport().Sent().size(), sent);
}

}  // namespace
