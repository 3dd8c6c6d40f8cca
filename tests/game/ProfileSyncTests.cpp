// The profile synchronisation against a scripted server: the log delivered in order, what was
// acknowledged dropped, the server's profile adopted when asked for, failures retried.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "game/ProfileService.h"
#include "game/ProfileSync.h"
#include "net/TavrinService.h"
#include "support/HeadlessLoop.h"
#include "support/ScriptedTransport.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Reads the whole file as bytes and parses what follows the first three, since the JSON text
// starts only there. A missing file reads as empty text, and substr(3) on fewer than three bytes
// throws std::out_of_range, so a profile that was never saved fails the test instead of comparing
// as empty.
Json SavedDocument(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return Json::parse(text.substr(3));
}

// Wires a real ProfileSync to a real ProfileService in a temporary folder. The synchroniser
// reaches the server and the login state through two callbacks, so a test steers it with scripted
// replies, the loggedIn flag and the number of frames it runs.
class Sync : public TempFolderTest, protected HeadlessLoop {
protected:
    Sync() : TempFolderTest("sync") {
        auto owned = std::make_unique<ScriptedTransport>();
        // The raw pointer has to be taken before the move, because owned is null afterwards. It
        // stays valid as long as server, which takes over the transport.
        transport = owned.get();
        server = std::make_unique<TavrinService>(std::move(owned));
        profile = std::make_unique<ProfileService>(folder);
        sync = std::make_unique<ProfileSync>(
            profile->Store(), profile->Transactions(),
            [this](std::string method, Json arguments) {
                return server->Call(std::move(method), std::move(arguments), {}, exit.Token());
            },
            [this] { return loggedIn; });
    }
    // The synchroniser goes first, while the store, the log and the server it was built on still
    // exist. The extra frame lets a pass that was cut off by this run to its end before the other
    // members are destroyed.
    ~Sync() override {
        sync.reset();
        RunFrames(1);
    }

    // A server profile: the default with this gold and these friends.
    Json ServerProfile(int gold, Json friends = Json::array()) const {
        Json server = profile->DefaultProfile();
        server["user"]["gold"] = gold;
        server["friends"] = std::move(friends);
        // The transactions and settings differ on purpose from what the device holds, so a test
        // notices if a fetch copies them over the local ones.
        server["transactions"] = Json::array({"the server's own"});
        server["settings"] = Json::object({{"language", "xx"}, {"deviceToken", "server"}});
        return server;
    }
    // Runs a pass to its end, frames included.
    void Pass(int frames = 1) {
        // A scripted reply takes one frame unless told otherwise. A pass with a single call
        // therefore fits the default, while one that delivers the log and then fetches needs
        // Pass(2).
        auto pass = sync->RunPass();
        RunFrames(frames);
        ASSERT_TRUE(pass.IsCompleted());
        pass.Result();
    }
    // The pending records' "type", in order.
    std::vector<std::string> Pending() const {
        // Order matters here, because the server's answer is matched to the records by position.
        std::vector<std::string> types;
        for (const Json& record : profile->Transactions().Pending()) types.push_back(record["type"]);
        return types;
    }
    // Fetches once, leaving nothing due.
    void FirstFetch() {
        // A new synchroniser starts with one fetch due. Using it up here means that later passes
        // send only the log unless something asks for a fetch, and that Sent() already holds one
        // "profile" request.
        transport->Reply("profile", ServerProfile(0));
        Pass();
        ASSERT_EQ(sync->PendingFetches(), 0);
    }

    // Declared before the server and the synchroniser, so it is destroyed after them. Its token
    // goes into each call the synchroniser makes.
    base::CancellationTokenSource exit;
    ScriptedTransport* transport = nullptr;
    std::unique_ptr<TavrinService> server;
    std::unique_ptr<ProfileService> profile;
    std::unique_ptr<ProfileSync> sync;
    // The login callback reads this anew each time it is asked, so a test can switch it between
    // passes or while the loop runs.
    bool loggedIn = true;
};

TEST_F(Sync, LoggedOutNothingIsSentAndTheLogGrows) {
    loggedIn = false;
    profile->SpendLife(1).Result();
    Pass();
    EXPECT_TRUE(transport->Sent().empty());
    EXPECT_EQ(Pending(), std::vector<std::string>{"SpendLife"});
    EXPECT_EQ(sync->PendingFetches(), 1) << "the first fetch stays due until a login";
}

TEST_F(Sync, TheFirstPassSendsTheLogAndFetchesTheProfile) {
    profile->EarnGold("g1", 50, 1000).Result();
    profile->UpdateLanguage("tr").Result();
    // One answer for each of the two records, EarnGold and the language change. The log goes out
    // before the profile is asked for, so the fetched gold of 75 replaces the local sum and is not
    // added to it.
    transport->Reply("transaction", Json::array({true, true}));
    transport->Reply("profile", ServerProfile(75));
    Pass(2);
    ASSERT_EQ(transport->Sent().size(), 2u);
    EXPECT_EQ(transport->Sent()[0].Method, "transaction");
    EXPECT_EQ(transport->Sent()[1].Method, "profile");
    EXPECT_EQ(transport->SentArguments("profile")[0], Json::object());
    const Json sent = transport->SentArguments("transaction")[0];
    ASSERT_EQ(sent["transactions"].size(), 2u);
    EXPECT_EQ(sent["transactions"][0]["type"], "EarnGold");

    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(profile->UserGold(), 75) << "the server's values win";
    EXPECT_EQ(profile->Profile()["settings"]["language"], "tr") << "settings are kept locally";
    // The server's list held one entry, so the empty array shows that its transactions were not
    // taken over.
    EXPECT_EQ(profile->Profile()["transactions"], Json::array());
    EXPECT_EQ(sync->PendingFetches(), 0);
    EXPECT_EQ(sync->CompletedFetches(), 1u);
    EXPECT_EQ(SavedDocument(profile->ProfileFilename().value()), profile->Profile()) << "saved after the fetch";
}

TEST_F(Sync, WhatTheServerAcknowledgedLeavesTheLogAndAFalseAsksForAFetch) {
    FirstFetch();
    struct Case {
        Json Reply;
        std::vector<std::string> Left;
        bool Fetches;
    };
    // Each answer meets the log A, B, C. Any entry removes the record at its position, and one
    // that is not true also asks for a fetch: [true, false] removes A and B and fetches, while
    // ["yes"] removes A alone and fetches. An empty answer acknowledges nothing, and five entries
    // remove no more than the three records there are.
    const std::vector<Case> cases{
        {Json::array({true, true}), {"C"}, false},
        {Json::array({true, false}), {"C"}, true},
        {Json::array(), {"A", "B", "C"}, false},
        {Json::array({true, true, true, true, true}), {}, false},
        {Json::array({"yes"}), {"B", "C"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reply.dump());
        // The previous case may have left records behind, so the log is emptied before the same
        // three go in again.
        profile->Store().Document()["transactions"] = Json::array();
        for (const char* type : {"A", "B", "C"}) profile->AppendTransaction(type);
        profile->Save().Result();
        transport->Reply("transaction", c.Reply);
        // The profile reply is scripted only where a fetch is expected. Together with the final
        // check that no reply is unused, this ties each case to exactly the calls it should make.
        if (c.Fetches) transport->Reply("profile", ServerProfile(30));
        const auto fetches = sync->CompletedFetches();
        Pass(2);
        EXPECT_EQ(Pending(), c.Left);
        EXPECT_EQ(sync->CompletedFetches(), fetches + (c.Fetches ? 1 : 0)) << "a fetch in the same pass";
        EXPECT_EQ(SavedDocument(profile->ProfileFilename().value())["transactions"], profile->Profile()["transactions"]);
    }
    EXPECT_EQ(transport->Unused(), 0u);
}

TEST_F(Sync, RecordsAppendedWhileTheLogIsOutStay) {
    FirstFetch();
    profile->SpendLife(1).Result();
    profile->SpendLife(1).Result();
    // The answer arrives on the third frame. The third record is appended after the first, while
    // the two sent ones are still pending, and the two entries then remove just those from the
    // front.
    transport->Reply("transaction", Json::array({true, true}), 3);
    auto pass = sync->RunPass();
    RunFrames(1);
    profile->SpendGold(0).Result();
    EXPECT_EQ(Pending(), (std::vector<std::string>{"SpendLife", "SpendLife", "SpendGold"}));
    RunFrames(2);
    ASSERT_TRUE(pass.IsCompleted());
    EXPECT_EQ(Pending(), std::vector<std::string>{"SpendGold"});
}

TEST_F(Sync, AnAcknowledgementLongerThanWhatWasSentDropsOnlyWhatWasSent) {
    FirstFetch();
    profile->AppendTransaction("A");
    // One record is sent but three are acknowledged. By the time the answer arrives the log holds
    // A and B, so a limit taken from the current log length would also drop B, which the server
    // has never seen.
    transport->Reply("transaction", Json::array({true, true, true}), 2);
    auto pass = sync->RunPass();
    RunFrames(1);
    profile->AppendTransaction("B");
    RunFrames(1);
    ASSERT_TRUE(pass.IsCompleted());
    EXPECT_EQ(Pending(), std::vector<std::string>{"B"});
}

TEST_F(Sync, AFailedPassKeepsEverythingAndTheNextOneResendsTheSameRecords) {
    FirstFetch();
    profile->SpendLife(1).Result();
    const Json before = profile->Profile();
    // Four ways for the call to fail: a broken connection, a body that is not valid JSON, a
    // payload that is an object instead of an array, and an error status. After each the pass
    // still completes, and the whole profile, log included, equals the copy taken before.
    for (auto script : std::vector<std::function<void()>>{
             [&] { transport->Fail("transaction", "Connection reset"); },
             [&] { transport->Script("transaction", {ScriptedTransport::Raw("{", "application/json"), 1, std::nullopt, {}}); },
             [&] { transport->Reply("transaction", Json::object({{"ok", true}})); },
             [&] { transport->Script("transaction", {ScriptedTransport::Raw(R"({"status":"error","message":"busy"})"), 1, std::nullopt, {}}); },
         }) {
        script();
        Pass();
        EXPECT_EQ(profile->Profile(), before);
    }
    sync->RequestFetch();
    transport->Reply("transaction", Json::array({true}));
    // The payload is a string, so the fetch fails after the log was already acknowledged. The two
    // steps are settled separately: the record is gone, but the fetch remains due.
    transport->Reply("profile", "not a profile");
    Pass(2);
    EXPECT_TRUE(Pending().empty()) << "the acknowledged record went before the fetch failed";
    EXPECT_EQ(sync->PendingFetches(), 1) << "the fetch is still due";

    const auto sent = transport->SentArguments("transaction");
    // Four failed deliveries and the one that succeeded.
    ASSERT_EQ(sent.size(), 5u);
    for (const Json& arguments : sent) EXPECT_EQ(arguments, sent[0]) << "resent as it was, signatures included";
}

TEST_F(Sync, AProfileInvalidationFetchesOnTheNextPass) {
    FirstFetch();
    // The first event has the right name on the wrong channel, the second the right channel with
    // the wrong name. Only both together ask for a fetch.
    sync->OnServerEvent({0, "Chat", "Invalidate", "", nullptr});
    sync->OnServerEvent({0, "Profile", "Changed", "", nullptr});
    Pass();
    EXPECT_EQ(transport->Sent().size(), 1u) << "nothing but the first fetch went out";

    sync->OnServerEvent({0, "Profile", "Invalidate", "", nullptr});
    transport->Reply("profile", ServerProfile(5, Json::parse(R"([{"id": 3, "status": "F", "lifeRequested": true}])")));
    Pass();
    EXPECT_EQ(profile->UserGold(), 5);
    EXPECT_TRUE(profile->GetFriend(3));
}

TEST_F(Sync, TheLoopPassesOnceAFrameAndAFetchRequestWaitsForIt) {
    auto loop = sync->Run(exit.Token());
    loggedIn = false;
    auto fetched = sync->FetchProfile({});
    RunFrames(5);
    EXPECT_FALSE(fetched.IsCompleted()) << "never while logged out";

    loggedIn = true;
    // The reply needs two frames once the request is out, so the task is still open after two
    // frames and is done within the next two.
    transport->Reply("profile", ServerProfile(11), 2);
    RunFrames(2);
    EXPECT_FALSE(fetched.IsCompleted());
    RunFrames(2);
    ASSERT_TRUE(fetched.IsCompleted());
    fetched.Result();
    EXPECT_EQ(profile->UserGold(), 11);

    profile->SpendLife(1).Result();
    transport->Reply("transaction", Json::array({true}), 0);
    RunFrames(2);
    EXPECT_TRUE(Pending().empty()) << "the loop delivered it";

    exit.Cancel();
    RunFrames(1);
    EXPECT_TRUE(loop.IsCompleted());
    // Cancelling the token is the normal way to stop the loop, so it must end without a fault.
    EXPECT_FALSE(loop.IsFaulted());
}

TEST_F(Sync, ASynchroniserGoneMidPassLeavesTheProfileAlone) {
    FirstFetch();
    profile->SpendLife(1).Result();
    transport->Reply("transaction", Json::array({true}), 2);
    auto pass = sync->RunPass();
    auto fetched = sync->FetchProfile({});
    // The synchroniser is destroyed while the log is out. The three frames go past the moment the
    // answer would arrive, so a late acknowledgement would have had its chance to remove the
    // record.
    sync.reset();
    RunFrames(3);
    ASSERT_TRUE(pass.IsCompleted());
    EXPECT_TRUE(pass.IsCanceled());
    EXPECT_TRUE(fetched.IsCanceled());
    EXPECT_EQ(Pending(), std::vector<std::string>{"SpendLife"});
}

}  // namespace
