/*
 * Runs the player's profile service against a real folder on disk and compares three things after
 * an operation: the document in memory, the transaction log inside it and the saved file. The
 * fixture starts the service, which loads or creates the file, and feeds it a clock and a random
 * source that tests can steer. A test usually lays out a starting document by path, runs
 * operations, then reads the members and the log back. An operation changes the document, appends
 * its record and saves; when the save fails the change and the record are both taken back. Batches
 * postpone that save to one commit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/Exceptions.h"
#include "frame/TavrinApplication.h"
#include "frame/TavrinLocalizer.h"
#include "game/GameConsts.h"
#include "game/ProfileChanges.h"
#include "game/LettrixService.h"
#include "puzzle/PlayerLevel.h"
#include "game/ProfileService.h"
#include "platform/KeptCopies.h"
#include "platform/PreferencesStore.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

// Passed as the maximum where a test wants no ceiling on what is earned. It also serves as a
// stored value near the top of the range, to show that a sum stops at the limit.
constexpr int MaxInt = std::numeric_limits<int>::max();

// The result of a task that must have completed without waiting.
template <class T>
T Await(base::Task<T> task) {
    // An expectation and not an assertion, because the function has to return a value. A task that
    // failed counts as completed too, so Result() then throws its failure into the test.
    EXPECT_TRUE(task.IsCompleted()) << "a local operation waited";
    if constexpr (std::is_void_v<T>)
        task.Result();
    else
        return task.Result();
}

// Reads raw bytes, so a test can compare a file byte for byte and see the mark at its start. A
// file that cannot be opened reads as empty text.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held. The stream closes when the function returns, so the bytes are there
// for a service started right after.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A profile service on a fresh data folder, with a fixed clock and a counting random source.
class Profile : public ::testing::Test {
protected:
    Profile() {
        // The test's name and the process id make the folder unique, so tests running side by side
        // in several processes do not share a profile.
        folder = fs::temp_directory_path() /
                 ("lettrix-profile-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                  std::to_string(::getpid()));
        // A crashed run whose process id is used again may have left a folder of the same name;
        // its profile would be loaded in place of the default.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~Profile() override {
        // The service goes first, so the folder is not pulled away from under one that still
        // exists.
        service.reset();
        fs::remove_all(folder);
    }

    fs::path File() const { return folder / "Profile.json"; }

    // A second call in a test stands for a restart: the new service reads what the former one
    // saved. The former is destroyed by the assignment, so a reference returned by an earlier call
    // must not be used afterwards.
    ProfileService& Start() {
        service = std::make_unique<ProfileService>(folder);
        // The clock and the random source read the fixture's members at each call, so a test moves
        // time by changing `now`, without telling the service.
        service->SetClock([this] { return now; });
        // Counts up and wraps at `count`, which makes signatures predictable. The counter belongs
        // to the fixture and runs on across restarts within one test.
        service->SetRandomSource([this](std::size_t count) { return draws++ % count; });
        return *service;
    }

    // Starts on the default profile, whatever an earlier start left in the folder.
    ProfileService& Fresh() {
        // Loops call this once per case to get an empty log and default values. Copies kept aside
        // by an earlier start stay in the folder, and the clock and the draw counter keep their
        // values.
        service.reset();
        fs::remove(File());
        return Start();
    }

    // Starts on a default profile whose members at `changes` (path -> value) are set first.
    ProfileService& StartWith(const std::vector<std::pair<std::string, Json>>& changes) {
        auto& profile = Fresh();
        // The changes apply in the given order and append no transaction, so the log a test counts
        // later holds just the operations it ran. A path that selects nothing throws, so a
        // mistyped path fails the test at once.
        for (const auto& [path, value] : changes) profile.UpdateProfile(path, value);
        return profile;
    }

    // A reference into the live document of the current service: it needs a started service, and
    // has to be asked for again after a restart.
    const Json& Log() const { return service->Profile()["transactions"]; }

    // (type, arguments) of every logged transaction, in order.
    Json LoggedCalls() const {
        // Leaves out the signature and the date, which depend on the draw counter and the clock,
        // so that the expected lists can be written by hand.
        Json calls = Json::array();
        for (const Json& record : Log()) calls.push_back(Json::array({record["type"], record["arguments"]}));
        return calls;
    }

    fs::path folder;
    // 09:30 UTC on 11 June 2024. The expected timestamps, dates and remaining times in the tests
    // below are worked out from this moment.
    std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::year{2024} / 6 / 11} + 9h + 30min;
    std::size_t draws = 0;
    // Declared last and so destroyed first: its clock and random source reach into the members
    // above.
    std::unique_ptr<ProfileService> service;
};

// --- The profile file -------------------------------------------------------------------------

TEST_F(Profile, AMissingFileIsCreatedFromTheDefault) {
    auto& profile = Start();
    EXPECT_EQ(profile.Profile(), profile.DefaultProfile());
    ASSERT_TRUE(fs::exists(File()));
    // The default is written at start without a call to Save(). The parser skips the UTF-8 mark
    // that saves put at the front, so the file's text can be passed to it as it is.
    EXPECT_EQ(Json::parse(ReadFile(File())), profile.DefaultProfile());
    EXPECT_EQ(profile.ProfileFilename(), File());
}

// Reads fall back to zero or empty values when a member is missing or mistyped, so a slip in the
// default would go unnoticed elsewhere. That is why the types are checked on the document itself
// and not through the service's getters.
TEST_F(Profile, TheDefaultHoldsEveryMemberWithItsType) {
    const Json& d = Start().DefaultProfile();
    EXPECT_TRUE(d["version"].is_number());
    for (const char* key : {"user", "settings", "consts"}) EXPECT_TRUE(d[key].is_object()) << key;
    for (const char* key : {"friends", "avatars", "transactions", "globalRanking", "localRanking", "globalRandomRanking",
                            "localRandomRanking"})
        EXPECT_TRUE(d[key].is_array()) << key;
    EXPECT_TRUE(d.contains("ads"));
    const Json& user = d["user"];
    for (const char* key : {"id", "tavrinId", "life", "gold", "totalPoints"}) EXPECT_TRUE(user[key].is_number_integer()) << key;
    for (const char* key : {"displayName", "facebookUserId", "avatar", "lastLifeRequestDate", "lastFacebookInvitationDate"})
        EXPECT_TRUE(user[key].is_string()) << key;
    for (const char* key : {"lifeRequested", "showTestAds"}) EXPECT_TRUE(user[key].is_boolean()) << key;
    // The dash stands for "no name chosen yet"; the display name getter turns it into a localized
    // text.
    EXPECT_EQ(user["displayName"], "-");
    EXPECT_EQ(user["levels"], Json::parse(R"({"practice":0,"casual":0,"paced":0,"veteran":0,"pro":0,"match":0})"));
    EXPECT_EQ(user["winCounts"], Json::parse(R"({"solo":0,"wordbot":0,"friends":0,"anyone":0})"));
    EXPECT_TRUE(d["settings"]["language"].is_string());
    EXPECT_TRUE(d["settings"]["deviceToken"].is_string());
    EXPECT_TRUE(d["consts"]["minimumClientVersion"].is_string());
    EXPECT_TRUE(d["consts"]["rewardedAdFrequency"].is_number_integer());
    EXPECT_TRUE(d["consts"]["rewardedAdPrize"].is_number_integer());
    // The starting avatar is one the player owns and the catalogue lists.
    EXPECT_EQ(d["avatars"], Json::array({user["avatar"]}));
    EXPECT_TRUE(service->Avatars()[0]["isOwned"]);
}

TEST_F(Profile, AnUnparsableFileIsKeptAsideAndTheDefaultUsed) {
    // More than broken syntax counts as unreadable: a list, a text and null are valid JSON but not
    // an object, and two hundred nested lists are refused for their depth, also when they sit
    // inside a member of a proper object.
    const std::vector<std::string> contents{
        "", "{", "{\"version\": 1,", "[1, 2]", "\"text\"", "null", "\xff\xfe{}",
        std::string(200, '[') + std::string(200, ']'),
        R"({"version": 1, "ads": )" + std::string(200, '[') + std::string(200, ']') + "}",
    };
    for (const std::string& text : contents) {
        SCOPED_TRACE("file: " + text.substr(0, 40));
        // Copies from the passes before are removed, so that the count of one below belongs to
        // this text alone.
        for (const auto& copy : platform::KeptCopies(File())) fs::remove(copy);
        WriteFile(File(), text);
        auto& profile = Start();
        EXPECT_EQ(profile.Profile(), profile.DefaultProfile());
        ASSERT_EQ(platform::KeptCopies(File()).size(), 1u);
        EXPECT_EQ(ReadFile(platform::KeptCopies(File()).back()), text) << "the unreadable file is kept as it was";
        // The unreadable file was moved aside, and unlike a missing file it is not replaced at
        // start. The default reaches the disk with the next save.
        EXPECT_FALSE(fs::exists(File()));
        Await(profile.Save());
        EXPECT_EQ(Json::parse(ReadFile(File())), profile.DefaultProfile());
    }
}

TEST_F(Profile, AnotherVersionGivesTheDefaultAtTheNextSave) {
    // (A version written as text of the same number is the same version: ProfileStoreTests.)
    const std::vector<std::string> contents{
        R"({"version": 2, "user": {"gold": 900}, "transactions": [{"type": "SpendGold"}]})",
        R"({"user": {"gold": 900}})",
        R"({"version": "2", "user": {"gold": 900}})",
    };
    for (const std::string& text : contents) {
        SCOPED_TRACE("file: " + text);
        WriteFile(File(), text);
        auto& profile = Start();
        EXPECT_EQ(profile.Profile(), profile.DefaultProfile());
        EXPECT_EQ(profile.UserGold(), 0);
        ASSERT_FALSE(platform::KeptCopies(File()).empty());
        // Copies are not cleared between the passes here, so they pile up. Taking the last one
        // relies on the newest copy being listed last.
        EXPECT_EQ(ReadFile(platform::KeptCopies(File()).back()), text) << "the other version is kept aside first";
        Await(profile.Save());
        EXPECT_EQ(Json::parse(ReadFile(File())), profile.DefaultProfile());
    }
}

TEST_F(Profile, AStoredFileIsReadWithItsMarkAndCompletedFromTheDefault) {
    // The text begins with the UTF-8 mark, has one member of the wrong type, one the default does
    // not know, and just one of the levels. Completing has to go down into nested objects: `paced`
    // stays 7 while the missing `pro` becomes 0.
    WriteFile(File(), "\xEF\xBB\xBF" R"({"version": 1, "user": {"gold": 40, "life": "many", "region": "TR",
                                          "levels": {"paced": 7}}, "ads": {"seen": 3}})");
    auto& profile = Start();
    EXPECT_EQ(profile.UserGold(), 40);
    EXPECT_EQ(profile.UserLife(), profile.DefaultProfile()["user"]["life"]) << "a mistyped member takes the default";
    EXPECT_EQ(profile.UserLevel(GameStyle::Paced), 7);
    EXPECT_EQ(profile.Profile()["user"]["levels"]["pro"], 0);
    EXPECT_EQ(profile.Profile()["user"]["region"], "TR") << "members the default lacks are kept";
    EXPECT_EQ(profile.Profile()["ads"], Json::parse(R"({"seen": 3})"));
    EXPECT_EQ(profile.Friends(), Json::array());
    Await(profile.SpendLife(1));  // the completed document can be updated
}

TEST_F(Profile, ASavedProfileSurvivesARestart) {
    auto& first = Start();
    Await(first.EarnGold("g1", 250, MaxInt));
    Await(first.IncreaseLevel(GameStyle::Veteran));
    Await(first.UpdateDisplayName("Deniz"));
    // A copy, because the second Start() below destroys the service that `first` refers to.
    const Json saved = first.Profile();
    const std::string bytes = ReadFile(File());
    // The mark is written as well as read, so a saved file and a file that already carries it load
    // the same way.
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(bytes.find('\n'), std::string::npos) << "compact JSON";

    auto& second = Start();
    EXPECT_EQ(second.Profile(), saved);
    EXPECT_EQ(second.UserGold(), 250);
    EXPECT_EQ(second.UserLevel(GameStyle::Veteran), 1);
    EXPECT_EQ(second.UserDisplayName(), "Deniz");
    EXPECT_EQ(second.Profile()["transactions"].size(), 3u) << "the pending log is kept";
}

// The save writes a temporary file beside the real one, so both outcomes are checked by listing
// the folder: after a success and after a failure nothing but the profile may be there.
TEST_F(Profile, SavingLeavesNoTemporaryFileAndAFailedSaveKeepsThePreviousFile) {
    auto& profile = Start();
    Await(profile.EarnGold("g1", 10, MaxInt));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Profile.json"});

    const std::string before = ReadFile(File());
    // A plain file where the data folder should be: the temporary file cannot be made.
    const fs::path away = folder.string() + "-away";
    // The folder is moved away and not deleted, so that the file saved before can be compared once
    // the folder is back.
    fs::rename(folder, away);
    WriteFile(folder, "not a folder");
    auto spend = profile.SpendLife(1);
    // The call itself does not throw: the failure travels in the task and comes out when Result()
    // is asked for.
    ASSERT_TRUE(spend.IsFaulted());
    EXPECT_THROW(spend.Result(), base::Exception);
    // The plain file has to go before the folder can take its name again, since a folder cannot be
    // renamed onto a file.
    fs::remove(folder);
    fs::rename(away, folder);
    EXPECT_EQ(ReadFile(File()), before);
    names.clear();
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Profile.json"}) << "the failed save left nothing behind";
}

TEST_F(Profile, WithoutAFolderTheProfileStaysInMemory) {
    // Made directly and not through Start(), so the fixture's folder has no reason to hold a file.
    // Finding it empty at the end shows that the successful operation wrote nothing there.
    ProfileService profile(std::nullopt);
    EXPECT_EQ(profile.Profile(), profile.DefaultProfile());
    EXPECT_FALSE(profile.ProfileFilename());
    EXPECT_TRUE(Await(profile.SpendLife(1)));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(Profile, TheServiceFacadeKeepsItsProfileInTheDataFolder) {
    // The facade takes an application, but these tests do not reach its managers, so the three
    // factories answer with null.
    struct BareApplication : TavrinApplication {
        using TavrinApplication::TavrinApplication;
        std::unique_ptr<TavrinManager> CreateService() override { return nullptr; }
        std::unique_ptr<TavrinManager> CreateLoginManager() override { return nullptr; }
        std::unique_ptr<TavrinManager> CreateChatManager() override { return nullptr; }
    };
    platform::MemoryPreferences preferences;
    BareApplication application(preferences);
    {
        // The inner scope ends this service before the next one starts, so the 70 gold seen by
        // `again` can only have come from the file. The one made without a folder sees none of it
        // and starts at 0.
        LettrixService service(application, folder);
        EXPECT_EQ(&service.Application(), &application);
        Await(service.EarnGold("g1", 70, MaxInt));
    }
    LettrixService again(application, folder);
    EXPECT_EQ(again.UserGold(), 70);
    LettrixService inMemory(application);
    EXPECT_EQ(inMemory.UserGold(), 0);
}

// --- Failed saves ------------------------------------------------------------------------------

// The failure a completed task carries; null when it succeeded.
template <class T>
std::exception_ptr FailureOf(base::Task<T> task) {
    // Like Await, but a failure becomes a value and does not leave by exception. The caller can
    // test the pointer as a yes or no and rethrow it to look at its kind; the task's own result is
    // dropped.
    EXPECT_TRUE(task.IsCompleted()) << "a local operation waited";
    try {
        task.Result();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// How a test stops the next saves, after the store has loaded (tests run as root, so permissions
// cannot): the file's place is taken by a folder, or the data folder by a plain file.
enum class Blocker { FolderAtTheFile, FileAtTheFolder };

void BlockSaves(const fs::path& folder, Blocker blocker) {
    if (blocker == Blocker::FolderAtTheFile) {
        // The file has to go first, as no folder can be made where a file stands. The inner folder
        // keeps the place non-empty, so a plain remove cannot clear it either.
        fs::remove(folder / "Profile.json");
        fs::create_directories(folder / "Profile.json" / "blocked");
    } else {
        // Takes the saved profile along with the folder, so the service is left with its document
        // in memory and no place to write.
        fs::remove_all(folder);
        WriteFile(folder, "not a folder");
    }
}

void UnblockSaves(const fs::path& folder) {
    // Clears either kind of blocker, since it removes a plain file as well as a tree. What remains
    // is an empty folder: the profile file is gone until the next save writes it.
    fs::remove_all(folder);
    fs::create_directories(folder);
}

// Every operation that changes the profile, with a profile on which it does change something.
struct ChangingOperation {
    // Shown in the trace of a failing pass; entries that run the same operation add what sets them
    // apart.
    const char* name;
    // Returns the operation's failure, or null when it went through. The service comes in as a
    // parameter, so one entry can be run repeatedly and on the fresh service of each pass.
    std::function<std::exception_ptr(ProfileService&)> run;
    // Sets the profile up for it, before anything is compared; may be empty.
    std::function<void(ProfileService&)> prepare = {};
};

const std::vector<ChangingOperation>& ChangingOperations() {
    // The arguments are chosen to fit the profile given by the next function. Friend 1 can be
    // accepted or blocked, 2 is a friend who asked for a life, 3 is blocked and 9 is not listed.
    // An entry that changed nothing would save nothing, and the test that runs the table would
    // then fail because no failure came.
    static const std::vector<ChangingOperation> operations{
        {"SpendLife", [](ProfileService& p) { return FailureOf(p.SpendLife(1)); }},
        {"EarnLife", [](ProfileService& p) { return FailureOf(p.EarnLife(2)); }},
        {"SpendGold", [](ProfileService& p) { return FailureOf(p.SpendGold(300)); }},
        {"EarnGold", [](ProfileService& p) { return FailureOf(p.EarnGold("g", 50, MaxInt)); }},
        {"IncreaseLevel", [](ProfileService& p) { return FailureOf(p.IncreaseLevel(GameStyle::Paced)); }},
        {"DecreaseLevel", [](ProfileService& p) { return FailureOf(p.DecreaseLevel(GameStyle::Pro)); }},
        {"IncreaseWinCount", [](ProfileService& p) { return FailureOf(p.IncreaseWinCount(GameRival::WordBot)); }},
        {"BuyAvatar, the free one", [](ProfileService& p) { return FailureOf(p.BuyAvatar("Cat")); }},
        {"BuyAvatar, paid", [](ProfileService& p) { return FailureOf(p.BuyAvatar("Panda")); },
         [](ProfileService& p) { p.UpdateProfile("$.avatars", Json::array({"Owl", "Cat"})); }},
        {"UpdateAvatar", [](ProfileService& p) { return FailureOf(p.UpdateAvatar("Fox")); }},
        {"UpdateDisplayName", [](ProfileService& p) { return FailureOf(p.UpdateDisplayName("Ece_9")); }},
        {"UpdateLanguage", [](ProfileService& p) { return FailureOf(p.UpdateLanguage("tr")); }},
        {"UpdateDeviceToken", [](ProfileService& p) { return FailureOf(p.UpdateDeviceToken("push-1")); }},
        {"StartGame", [](ProfileService& p) { return FailureOf(p.StartGame("g", "PacedGame")); }},
        {"FinishGame", [](ProfileService& p) { return FailureOf(p.FinishGame("g", true)); }},
        {"SendFriendRequest, a new one",
         [](ProfileService& p) { return FailureOf(p.SendFriendRequest(Json::parse(R"({"id": 9})"))); }},
        {"SendFriendRequest, accepting one", [](ProfileService& p) { return FailureOf(p.SendFriendRequest(Json::parse(R"({"id": 1})"))); }},
        {"AcceptFriendRequest", [](ProfileService& p) { return FailureOf(p.AcceptFriendRequest(1)); }},
        {"BlockFriend", [](ProfileService& p) { return FailureOf(p.BlockFriend(1)); }},
        {"UnblockFriend", [](ProfileService& p) { return FailureOf(p.UnblockFriend(3)); }},
        {"RemoveFriend", [](ProfileService& p) { return FailureOf(p.RemoveFriend(2)); }},
        {"DonateLife", [](ProfileService& p) { return FailureOf(p.DonateLife(2)); }},
        {"RequestLife", [](ProfileService& p) { return FailureOf(p.RequestLife()); }},
        {"FacebookInvitation", [](ProfileService& p) { return FailureOf(p.FacebookInvitation()); }},
    };
    return operations;
}

const std::vector<std::pair<std::string, Json>>& ProfileWithSomethingToChange() {
    // A thousand gold covers both the 300 spent and the 200 an avatar costs. The paid purchase
    // also needs two avatars owned beforehand, because the second one is free; its own preparation
    // sees to that.
    static const std::vector<std::pair<std::string, Json>> changes{
        {"$.user.gold", 1000},
        {"$.friends", Json::parse(R"([{"id": 1, "status": "T"}, {"id": 2, "status": "F", "lifeRequested": true},
                                      {"id": 3, "status": "B1"}])")}};
    return changes;
}

// A save that fails undoes the whole operation: the document (and with it the log) is as before,
// the failure says why, and the file keeps the last saved profile.
TEST_F(Profile, AFailedSaveUndoesEveryOperation) {
    for (const Blocker blocker : {Blocker::FolderAtTheFile, Blocker::FileAtTheFolder}) {
        for (const ChangingOperation& operation : ChangingOperations()) {
            SCOPED_TRACE(std::string(operation.name) +
                         (blocker == Blocker::FolderAtTheFile ? ", a folder at the file" : ", a file at the folder"));
            // Empties the folder, so neither files nor kept copies of the pass before are carried
            // into this one.
            UnblockSaves(folder);
            auto& profile = StartWith(ProfileWithSomethingToChange());
            if (operation.prepare) operation.prepare(profile);
            // Saved while saving still works, and before the snapshot is taken, so the snapshot
            // equals the last saved profile.
            Await(profile.Save());
            const Json before = profile.Profile();
            const std::size_t logged = profile.Transactions().Size();

            BlockSaves(folder, blocker);
            const std::exception_ptr failure = operation.run(profile);
            // Has to stop the test here, because rethrowing a null pointer is undefined.
            ASSERT_TRUE(failure) << "the operation succeeded without saving";
            try {
                std::rethrow_exception(failure);
            } catch (const ProfileSaveException& e) {
                EXPECT_THAT(e.what(), HasSubstr("The profile could not be saved"));
            } catch (const std::exception& e) {
                // An operation that refused for a reason of its own would also leave the profile
                // unchanged, so the kind of the failure is checked and not just its presence.
                ADD_FAILURE() << "failed with another kind of failure: " << e.what();
            }
            EXPECT_EQ(profile.Profile(), before);
            EXPECT_EQ(profile.Transactions().Size(), logged);

            // The same operation goes through once saves work again, so the profile was not left half-done.
            UnblockSaves(folder);
            // Running the same entry on the same service works only if the undo was complete: a
            // friend already removed or an avatar already owned would make the second run change
            // nothing.
            EXPECT_FALSE(operation.run(profile));
            EXPECT_NE(profile.Profile(), before);
            EXPECT_EQ(Json::parse(ReadFile(File())), profile.Profile());
        }
    }
}

TEST_F(Profile, ABatchSavesItsOperationsOnceOrUndoesThemAll) {
    struct Case {
        const char* name;
        bool blockFirst;     // saves fail before the batch commits
        bool commit;         // the batch commits (else it goes without)
        bool kept;           // the operations stay
    };
    // Of the eight combinations of the flags these three matter: a good commit, a commit whose
    // save fails, and a batch that leaves its scope without one. Only the first may keep the
    // operations.
    for (const Case c : {Case{"committed", false, true, true}, Case{"its save fails", true, true, false},
                         Case{"gone without a commit", false, false, false}}) {
        SCOPED_TRACE(c.name);
        UnblockSaves(folder);
        auto& profile = StartWith({{"$.user.gold", 1000}});
        Await(profile.Save());
        const Json before = profile.Profile();
        const std::string file = ReadFile(File());
        std::exception_ptr failure;
        {
            // The inner scope matters: the end of a batch without a commit is what takes its
            // operations back.
            ProfileService::Batch batch(profile);
            EXPECT_TRUE(Await(profile.SpendGold(300)));
            Await(profile.EarnLife(1));
            EXPECT_EQ(ReadFile(File()), file) << "the operations inside leave the saving to the batch";
            // 1000 - 300 = 700. The change is visible to reads at once, though the file still
            // holds 1000.
            EXPECT_EQ(profile.UserGold(), 700);
            // Blocked after the operations and before the commit, so the failure can come from the
            // commit's save alone.
            if (c.blockFirst) BlockSaves(folder, Blocker::FolderAtTheFile);
            if (c.commit) {
                failure = FailureOf(batch.Commit());
                // Holds after a failed commit too: the batch is finished by its first commit,
                // whatever came of it, and does not try again.
                EXPECT_FALSE(FailureOf(batch.Commit())) << "a second commit does nothing";
            }
        }
        EXPECT_EQ(static_cast<bool>(failure), c.blockFirst);
        if (c.kept) {
            EXPECT_EQ(profile.UserGold(), 700);
            // Gold went from 1000 to 700, and life from the default 5 to 6. The records keep the
            // order of the calls.
            EXPECT_EQ(LoggedCalls(), Json::parse(R"([["SpendGold", {"gold": 300, "newGold": 700}],
                                                     ["EarnLife", {"life": 1, "newLife": 6}]])"));
            EXPECT_EQ(Json::parse(ReadFile(File())), profile.Profile());
        } else {
            // The comparison takes in the log, which is part of the document, so the records of
            // the undone operations have to be gone as well.
            EXPECT_EQ(profile.Profile(), before);
        }
    }
}

TEST_F(Profile, AnOperationThatFailsInsideABatchUndoesOnlyItself) {
    auto& profile = StartWith({{"$.user.gold", 1000}});
    ProfileService::Batch batch(profile);
    EXPECT_TRUE(Await(profile.SpendGold(300)));
    // Kept for two uses: its log repairs the document further down, and the whole of it shows that
    // the spending survived both failures.
    const Json afterSpending = profile.Profile();
    // An unknown avatar fails before it changes anything; one whose log is gone fails half-way.
    EXPECT_TRUE(FailureOf(profile.BuyAvatar("Unicorn")));
    // Written straight into the stored document. With a text in the log's place the gold can still
    // be raised, but the record cannot be appended.
    profile.Store().Document()["transactions"] = "not a log";
    const Json withoutLog = profile.Profile();
    EXPECT_TRUE(FailureOf(profile.EarnGold("g", 5, MaxInt)));
    EXPECT_EQ(profile.Profile(), withoutLog) << "the gold of the failed operation is taken back";
    // Puts the log back by hand, since the service took back its own change and not this one. The
    // document then equals the one after the spending, and the commit has something valid to save.
    profile.Store().Document()["transactions"] = afterSpending["transactions"];
    EXPECT_EQ(profile.Profile(), afterSpending);
    EXPECT_FALSE(FailureOf(batch.Commit()));
    EXPECT_EQ(profile.UserGold(), 700);
}

// --- Transactions and updates -------------------------------------------------------------------

TEST_F(Profile, ATransactionRecordsSignatureTypeDateAndArgumentsInOrder) {
    auto& profile = Start();
    Await(profile.EarnGold("solo-1", 30, MaxInt));
    now += 5s;
    Await(profile.StartGame("solo-2", "PacedGame"));
    ASSERT_EQ(Log().size(), 2u);

    const Json& record = Log()[0];
    // Collects the keys in the order they are stored; the JSON type used here keeps insertion
    // order, so the order of a record's members can be checked.
    std::vector<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"signature", "type", "dateUtc", "arguments"}));
    // The alphabet is a-z, A-Z, 0-9, 62 characters. Draws 0 to 31 give the 26 small letters and
    // then A to F.
    EXPECT_EQ(record["signature"], "abcdefghijklmnopqrstuvwxyzABCDEF");
    EXPECT_EQ(record["type"], "EarnGold");
    // Milliseconds since the epoch for 2024-06-11 09:30:00 UTC. The second record was made 5
    // seconds later and is larger by 5000.
    EXPECT_EQ(record["dateUtc"], 1718098200000);
    EXPECT_EQ(record["arguments"].dump(), R"({"gameId":"solo-1","gold":30,"newGold":30})");
    // Draws 32 to 61 give G to Z and the ten digits; draws 62 and 63 wrap around to a and b. The
    // counter was not reset between the two records.
    EXPECT_EQ(Log()[1]["signature"], "GHIJKLMNOPQRSTUVWXYZ0123456789ab") << "each record draws anew";
    EXPECT_EQ(Log()[1]["dateUtc"], 1718098205000);
}

TEST_F(Profile, EveryOperationLogsItsArgumentsInDeclarationOrder) {
    auto& profile = StartWith({{"$.user.gold", 1000},
                               {"$.friends", Json::parse(R"([{"id": 1, "status": "T"}, {"id": 2, "status": "F"},
                                                             {"id": 3, "status": "B1"}, {"id": 4, "status": "T"}])")}});
    // The calls build on each other, so their order cannot be changed freely. Friend 3 can be
    // accepted because unblocking has just made the entry a received request, and Panda costs 200
    // because buying Cat used up the free avatar.
    Await(profile.SpendLife(2));
    Await(profile.EarnLife(4));
    Await(profile.SpendGold(100));
    Await(profile.EarnGold("g", 50, MaxInt));
    Await(profile.IncreaseLevel(GameStyle::Paced));
    Await(profile.DecreaseLevel(GameStyle::Pro));
    Await(profile.IncreaseWinCount(GameRival::WordBot));
    Await(profile.BuyAvatar("Cat"));
    Await(profile.BuyAvatar("Panda"));
    Await(profile.UpdateAvatar("Cat"));
    Await(profile.UpdateDisplayName("Ece_9"));
    Await(profile.RemoveFriend(4));
    Await(profile.BlockFriend(1));
    Await(profile.UnblockFriend(3));
    Await(profile.AcceptFriendRequest(3));
    Await(profile.SendFriendRequest(Json::parse(R"({"id": 5, "displayName": "Cem"})")));
    Await(profile.RequestLife());
    Await(profile.FacebookInvitation());
    Await(profile.DonateLife(2));
    Await(profile.StartGame("g", "CasualGame"));
    Await(profile.FinishGame("g", true));
    Await(profile.UpdateLanguage("tr"));
    Await(profile.UpdateDeviceToken("push-1"));
    // Compared as text, so the order of the members counts. Life runs 5, 3, 7, then 17 with the
    // invitation's reward and 16 after the donation; gold runs 1000, 900, 950, 950, 750. The
    // invitation leaves two records, its own and an EarnLife for the 10 lives.
    EXPECT_EQ(LoggedCalls().dump(), Json::parse(R"([
        ["SpendLife", {"life": 2, "newLife": 3}],
        ["EarnLife", {"life": 4, "newLife": 7}],
        ["SpendGold", {"gold": 100, "newGold": 900}],
        ["EarnGold", {"gameId": "g", "gold": 50, "newGold": 950}],
        ["IncreaseLevel", {"style": "Paced", "newLevel": 1}],
        ["DecreaseLevel", {"style": "Pro", "newLevel": -1}],
        ["IncreaseWinCount", {"rival": "WordBot", "newWinCount": 1}],
        ["BuyAvatar", {"avatar": "Cat", "cost": 0, "newGold": 950}],
        ["BuyAvatar", {"avatar": "Panda", "cost": 200, "newGold": 750}],
        ["UpdateAvatar", {"avatar": "Cat"}],
        ["UpdateDisplayName", {"displayName": "Ece_9"}],
        ["RemoveFriend", {"friendId": 4}],
        ["BlockFriend", {"friendId": 1}],
        ["UnblockFriend", {"friendId": 3}],
        ["AcceptFriendRequest", {"friendId": 3}],
        ["SendFriendRequest", {"friendId": 5}],
        ["RequestLife", {}],
        ["FacebookInvitation", {}],
        ["EarnLife", {"life": 10, "newLife": 17}],
        ["DonateLife", {"friendId": 2, "newLife": 16}],
        ["StartGame", {"gameId": "g", "gameType": "CasualGame"}],
        ["FinishGame", {"gameId": "g", "won": true}],
        ["UpdateLanguage", {"language": "tr"}],
        ["UpdateDeviceToken", {"token": "push-1"}]
    ])").dump());
    EXPECT_EQ(Json::parse(ReadFile(File()))["transactions"], Log()) << "every operation saved";
}

TEST_F(Profile, AppendTransactionTakesObjectArgumentsOnly) {
    auto& profile = Start();
    // A null stands for "no arguments" and is recorded as an empty object, so readers of the log
    // can count on an object. A list is refused before anything is appended, which is why the size
    // stays 1.
    profile.AppendTransaction("RequestLife", nullptr);
    EXPECT_EQ(Log()[0]["arguments"], Json::object());
    EXPECT_THROW(profile.AppendTransaction("RequestLife", Json::array({1})), base::ArgumentException);
    EXPECT_EQ(Log().size(), 1u);
    // The file dates from the start, when the default was written. Saving is left to the caller,
    // so that an operation can write its change and its record together.
    EXPECT_EQ(Json::parse(ReadFile(File()))["transactions"], Json::array()) << "appending does not save";

    // No random source is set on this one, so its signatures come from the service's own. With 62
    // to the power of 32 possible values, two equal ones are not to be expected.
    ProfileService realRandom(std::nullopt);
    realRandom.AppendTransaction("RequestLife");
    realRandom.AppendTransaction("RequestLife");
    const std::string a = realRandom.Profile()["transactions"][0]["signature"];
    const std::string b = realRandom.Profile()["transactions"][1]["signature"];
    EXPECT_THAT(a, ::testing::MatchesRegex("[a-zA-Z0-9]{32}"));
    EXPECT_NE(a, b);
}

TEST_F(Profile, UpdateProfileReplacesTheSelectedValue) {
    auto& profile = StartWith({{"$.friends", Json::parse(R"([{"id": 7, "status": "T"}, {"id": 8, "status": "T"}])")}});
    EXPECT_TRUE(profile.UpdateProfile("$.user.gold", 12));
    // The result tells whether something changed, not whether the path was found. 12 and 12.0 are
    // the same number, so this call answers false.
    EXPECT_FALSE(profile.UpdateProfile("$.user.gold", 12.0)) << "deeply equal values change nothing";
    EXPECT_EQ(profile.UserGold(), 12);
    // The path may pick a list entry by the value of a member; just the status of entry 8 is
    // replaced, and 7 keeps its own.
    EXPECT_TRUE(profile.UpdateProfile("$.friends[?(@.id==8)].status", "F"));
    EXPECT_EQ(profile.Profile()["friends"], Json::parse(R"([{"id": 7, "status": "T"}, {"id": 8, "status": "F"}])"));
    EXPECT_TRUE(profile.UpdateProfile("$['friends'][0]", Json::parse(R"({"id": 7, "status": "B1"})")));
    EXPECT_EQ(profile.GetFriend(7)->at("status"), "B1");
    EXPECT_FALSE(profile.UpdateProfile("$.user.levels", Json::parse(
                     R"({"match":0,"pro":0,"veteran":0,"paced":0,"casual":0,"practice":0})")))
        << "objects compare regardless of member order";

    // Written out and not as a one-line check because the message is compared too. It quotes the
    // path, which tells the caller which member is missing.
    try {
        profile.UpdateProfile("$.user.silver", 1);
        ADD_FAILURE() << "expected a failure";
    } catch (const base::ArgumentException& e) {
        EXPECT_EQ(e.Message(), "'$.user.silver' not found in the model");
    }
    // A path that cannot be parsed fails differently from a valid one that selects nothing.
    // Neither creates a member, as the next check shows for the missing one.
    EXPECT_THROW(profile.UpdateProfile("$.user[", 1), base::FormatException);
    EXPECT_FALSE(profile.Profile()["user"].contains("silver"));
}

// --- Profile reads ------------------------------------------------------------------------------

TEST_F(Profile, ReadsToleratesMissingAndMistypedMembers) {
    // Updates by path do not check types, so they can plant values that loading would have
    // replaced. A mistyped member in a file takes the default, while one planted here reads as
    // zero, empty or false.
    auto& profile = StartWith({{"$.user.gold", "lots"},
                               {"$.user.life", 7.9},
                               {"$.user.tavrinId", 123456789},
                               {"$.user.id", Json(std::numeric_limits<std::uint64_t>::max())},
                               {"$.user.avatar", 5},
                               {"$.user.facebookUserId", "fb-1"},
                               {"$.user.showTestAds", "yes"},
                               {"$.consts", Json::object()}});
    EXPECT_EQ(profile.UserGold(), 0);
    // The fraction is dropped, not rounded: 7.9 reads as 7.
    EXPECT_EQ(profile.UserLife(), 7);
    EXPECT_EQ(profile.UserTavrinId(), 123456789);
    // The stored number is far beyond the range of an int. It reads as the largest int and does
    // not wrap around to a negative id.
    EXPECT_EQ(profile.UserId(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(profile.UserAvatar(), "");
    EXPECT_EQ(profile.FacebookUserId(), "fb-1");
    EXPECT_TRUE(profile.FacebookAccountLinkStatus());
    EXPECT_FALSE(profile.ShowTestAds());
    EXPECT_EQ(profile.RewardedAdFrequency(), 0);
    EXPECT_EQ(profile.RewardedAdPrize(), 0);
    // The stored name is still the default's dash, which reads as the localized text. Any code
    // that needs the stored value has to look into the document.
    EXPECT_EQ(profile.UserDisplayName(), TavrinLocalizer::Localize("New User"));
    profile.UpdateProfile("$.user.displayName", "Ayla");
    EXPECT_EQ(profile.UserDisplayName(), "Ayla");
}

TEST_F(Profile, LevelsReadWithinTheGamesRange) {
    auto& profile = StartWith({{"$.user.levels.paced", -3}, {"$.user.levels.pro", 99999999}, {"$.user.levels.casual", 12}});
    // The limits apply when reading: -3 reads as 0, 99999999 as the highest level, and 12 as
    // itself.
    EXPECT_EQ(profile.UserLevel(GameStyle::Paced), 0);
    EXPECT_EQ(profile.UserLevel(GameStyle::Pro), PlayerLevel::MaximumLevel);
    EXPECT_EQ(profile.UserLevel(GameStyle::Casual), 12);
    // The number 42 belongs to no style. There is no member to read for it, so the call throws and
    // does not answer level 0.
    EXPECT_THROW(profile.UserLevel(static_cast<GameStyle>(42)), base::ArgumentException);
}

TEST_F(Profile, DatesReadInTheirStoredForms) {
    struct Case {
        std::string Text;
        std::chrono::system_clock::time_point Expected;
    };
    const auto day = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1};
    // A date without a zone is taken as UTC, and an offset is subtracted: 12:20:30 at +02:00 and
    // 08:20:30 at -0200 are both 10:20:30. The empty braces mean the epoch, which is what reads
    // give for a day that does not exist, hour 24, a missing time, trailing text, unpadded numbers
    // or empty text.
    const std::vector<Case> cases{
        {"2024-03-01T10:20:30Z", day + 10h + 20min + 30s},
        {"2024-03-01T10:20:30", day + 10h + 20min + 30s},
        {"2024-03-01 10:20:30", day + 10h + 20min + 30s},
        {"2024-03-01T10:20:30.5Z", day + 10h + 20min + 30s + 500ms},
        {"2024-03-01T12:20:30+02:00", day + 10h + 20min + 30s},
        {"2024-03-01T08:20:30-0200", day + 10h + 20min + 30s},
        {"2024-02-30T10:20:30Z", {}},
        {"2024-03-01T24:00:00Z", {}},
        {"2024-03-01", {}},
        {"2024-03-01T10:20:30Zjunk", {}},
        {"2024-3-1T10:20:30Z", {}},
        {"", {}},
    };
    auto& profile = Start();
    for (const Case& c : cases) {
        SCOPED_TRACE("date: " + c.Text);
        profile.UpdateProfile("$.user.lastFacebookInvitationDate", c.Text);
        EXPECT_EQ(profile.LastFacebookInvitationDate(), c.Expected);
    }
}

// --- Player progress ----------------------------------------------------------------------------

TEST_F(Profile, SpendingLivesAndGoldNeedsEnough) {
    struct Case {
        const char* Path;
        int Stored, Spent;
        bool Result;
        int After;
    };
    // Spending exactly what is there is allowed and leaves 0. Spending 0 succeeds and is recorded
    // although nothing changes, while a negative amount is refused, as it would add to the
    // balance.
    const std::vector<Case> cases{
        {"$.user.life", 2, 3, false, 2}, {"$.user.life", 2, 2, true, 0}, {"$.user.life", 5, 0, true, 5},
        {"$.user.life", 5, -1, false, 5}, {"$.user.gold", 100, 30, true, 70}, {"$.user.gold", 100, 101, false, 100},
        {"$.user.gold", 100, -1, false, 100}, {"$.user.gold", 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Path) + " " + std::to_string(c.Stored) + " - " + std::to_string(c.Spent));
        auto& profile = StartWith({{c.Path, c.Stored}});
        const bool life = std::string(c.Path) == "$.user.life";
        EXPECT_EQ(Await(life ? profile.SpendLife(c.Spent) : profile.SpendGold(c.Spent)), c.Result);
        EXPECT_EQ(life ? profile.UserLife() : profile.UserGold(), c.After);
        // A refusal leaves no record. The count can be exact because each case starts on a fresh
        // profile.
        EXPECT_EQ(Log().size(), c.Result ? 1u : 0u);
    }
}

TEST_F(Profile, EarningLivesAndGoldKeepsToTheMaximum) {
    struct Case {
        bool Life;
        int Stored, Earned, Maximum;
        int After;
        std::optional<int> Logged;  // the recorded amount; none when nothing is recorded
    };
    // The two differ above the maximum: 9 lives with a maximum of 6 stay 9 and log 0, while 500
    // gold with a maximum of 400 is cut to 400 and logs -100. A negative maximum counts as 0, so
    // 100 gold becomes 0. Near the top of the range the sum stops at the largest int and does not
    // overflow. A negative amount is ignored and not recorded.
    const std::vector<Case> cases{
        {true, 5, 3, MaxInt, 8, 3},
        {true, 5, -2, MaxInt, 5, std::nullopt},
        {true, MaxInt - 1, 5, MaxInt, MaxInt, 1},
        {true, 5, 3, 6, 6, 1},
        {true, 9, 3, 6, 9, 0},
        {false, 100, 30, MaxInt, 130, 30},
        {false, 500, 30, 400, 400, -100},
        {false, 100, 30, 110, 110, 10},
        {false, MaxInt - 5, 30, MaxInt, MaxInt, 5},
        {false, 100, -30, MaxInt, 100, std::nullopt},
        {false, 100, 30, -50, 0, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Life ? "life " : "gold ") + std::to_string(c.Stored) + " + " + std::to_string(c.Earned) +
                     " up to " + std::to_string(c.Maximum));
        auto& profile = StartWith({{c.Life ? "$.user.life" : "$.user.gold", c.Stored}});
        if (c.Life)
            Await(profile.EarnLife(c.Earned, c.Maximum));
        else
            Await(profile.EarnGold("g", c.Earned, c.Maximum));
        EXPECT_EQ(c.Life ? profile.UserLife() : profile.UserGold(), c.After);
        if (c.Logged) {
            ASSERT_EQ(Log().size(), 1u);
            // The record holds the change really made, not the amount asked for: 100 gold plus 30
            // with a maximum of 110 logs 10.
            EXPECT_EQ(Log()[0]["arguments"][c.Life ? "life" : "gold"], *c.Logged);
            EXPECT_EQ(Log()[0]["arguments"][c.Life ? "newLife" : "newGold"], c.After);
        } else {
            EXPECT_TRUE(Log().empty());
        }
    }
}

TEST_F(Profile, LevelsAndWinCountsStepByOne) {
    auto& profile = Start();
    Await(profile.IncreaseLevel(GameStyle::Paced));
    Await(profile.IncreaseLevel(GameStyle::Paced));
    Await(profile.DecreaseLevel(GameStyle::Casual));
    Await(profile.IncreaseWinCount(GameRival::Anyone));
    EXPECT_EQ(profile.UserLevel(GameStyle::Paced), 2);
    // The document keeps -1 while the getter answers 0. The next increase starts from the stored
    // value, so it gives 0 and not 1; code that wrote the getter's value back would lose that
    // step.
    EXPECT_EQ(profile.Profile()["user"]["levels"]["casual"], -1) << "the stored level may go below 0";
    EXPECT_EQ(profile.UserLevel(GameStyle::Casual), 0);
    Await(profile.IncreaseLevel(GameStyle::Casual));
    EXPECT_EQ(profile.Profile()["user"]["levels"]["casual"], 0);
    EXPECT_EQ(profile.UserWinCount(GameRival::Anyone), 1);
    EXPECT_EQ(profile.Profile()["user"]["winCounts"]["anyone"], 1);
    EXPECT_EQ(Log().size(), 5u);
}

// --- Screen operations --------------------------------------------------------------------------

TEST_F(Profile, BuyingAnAvatarNeedsItsCostInGold) {
    auto& profile = Start();
    // Buying an avatar already owned answers true, costs nothing and leaves no record.
    EXPECT_TRUE(Await(profile.BuyAvatar("Owl"))) << "owned already";
    EXPECT_TRUE(Log().empty());

    // The price depends on how many avatars are owned: with one owned the next costs 0, so the
    // purchase works without any gold. It also puts the new avatar on at once.
    EXPECT_TRUE(Await(profile.BuyAvatar("Cat"))) << "the second avatar is free";
    EXPECT_EQ(profile.UserGold(), 0);
    EXPECT_EQ(profile.UserAvatar(), "Cat");

    // One short of the price of 200. The refusal must leave the gold, the avatar in use and the
    // log untouched; with 250 the purchase goes through and leaves 50.
    profile.UpdateProfile("$.user.gold", 199);
    EXPECT_FALSE(Await(profile.BuyAvatar("Panda")));
    EXPECT_EQ(profile.UserGold(), 199);
    EXPECT_EQ(profile.UserAvatar(), "Cat");
    EXPECT_EQ(Log().size(), 1u);

    profile.UpdateProfile("$.user.gold", 250);
    EXPECT_TRUE(Await(profile.BuyAvatar("Panda")));
    EXPECT_EQ(profile.UserGold(), 50);
    EXPECT_EQ(profile.UserAvatar(), "Panda");
    EXPECT_EQ(profile.Profile()["avatars"], Json::parse(R"(["Owl", "Cat", "Panda"])"));

    // An unknown name is a caller's mistake and not a refusal, so the task fails where the others
    // answer false.
    auto unknown = profile.BuyAvatar("Unicorn");
    EXPECT_THROW(unknown.Result(), base::ArgumentException);
    EXPECT_EQ(Log().size(), 2u);

    // Keyed by name, so the checks do not depend on the order of the catalogue.
    Json owned = Json::object();
    for (const Json& avatar : profile.Avatars()) owned[avatar["name"].get<std::string>()] = avatar["isOwned"];
    EXPECT_EQ(owned["Owl"], true);
    EXPECT_EQ(owned["Panda"], true);
    EXPECT_EQ(owned["Fox"], false);
    EXPECT_EQ(profile.Avatars().size(), GameConsts::Avatars().size());
}

TEST_F(Profile, UpdatingTheAvatarWaitsForTheServer) {
    auto& profile = Start();
    // Choosing an avatar just records the wish, and the document keeps the former one. Buying
    // differs: it changes the avatar in use right away.
    Await(profile.UpdateAvatar("Fox"));
    EXPECT_EQ(profile.UserAvatar(), "Owl");
    EXPECT_EQ(LoggedCalls(), Json::parse(R"([["UpdateAvatar", {"avatar": "Fox"}]])"));
}

TEST_F(Profile, DisplayNamesAreShortWordsOfLettersDigitsAndUnderscores) {
    // The longest name has 12 characters: "Player_12345" is accepted and "Player_123456", with 13,
    // is not. Letters outside ASCII are refused. The last name is built with its length, since
    // without it the text would end at the zero byte and become the accepted "a".
    const std::vector<std::pair<std::string, bool>> cases{
        {"", false},           {"   ", false},           {"Player_12345", true}, {"Player_123456", false},
        {"Ay la", false},      {"Çelik", false},         {"a", true},            {"9_", true},
        {"name!", false},      {std::string("a\0b", 3), false},
    };
    for (const auto& [name, accepted] : cases) {
        SCOPED_TRACE("name: " + name);
        auto& profile = Fresh();
        EXPECT_EQ(Await(profile.UpdateDisplayName(name)), accepted);
        EXPECT_EQ(profile.Profile()["user"]["displayName"], accepted ? name : "-");
        EXPECT_EQ(Log().size(), accepted ? 1u : 0u);
    }
}

// A repeated value is compared with the stored one and leaves no record, so the five calls make
// three records. The language is recorded twice because it really changed twice.
TEST_F(Profile, SettingsAreRecordedOnlyWhenTheyChange) {
    auto& profile = Start();
    Await(profile.UpdateLanguage("en"));
    Await(profile.UpdateLanguage("en"));
    Await(profile.UpdateDeviceToken("disabled"));
    Await(profile.UpdateDeviceToken("disabled"));
    Await(profile.UpdateLanguage("tr"));
    EXPECT_EQ(profile.Profile()["settings"], Json::parse(R"({"language": "tr", "deviceToken": "disabled"})"));
    EXPECT_EQ(LoggedCalls(), Json::parse(R"([["UpdateLanguage", {"language": "en"}],
                                             ["UpdateDeviceToken", {"token": "disabled"}],
                                             ["UpdateLanguage", {"language": "tr"}]])"));
}

// --- Friends ------------------------------------------------------------------------------------

Json FriendList() {
    // The statuses as the operations treat them: T is a received request, F a friend, B1 one
    // blocked by the player, and R a request the player sent. Four entries cover one of each; two
    // of them lack a display name.
    return Json::parse(R"([{"id": 1, "status": "T", "lifeRequested": false, "displayName": "Ayşe"},
                           {"id": 2, "status": "F", "lifeRequested": true, "displayName": "Burak"},
                           {"id": 3, "status": "B1", "lifeRequested": false},
                           {"id": 4, "status": "R", "lifeRequested": false}])");
}

TEST_F(Profile, FriendRelationsChangeOnlyFromTheirStatus) {
    enum class Op { Accept, Block, Unblock, Remove };
    struct Case {
        Op Operation;
        int Id;
        bool Result;
        std::optional<std::string> StatusAfter;  // none: no entry
    };
    // Accepting and blocking need T, and unblocking needs B1 and leads back to T, not to F.
    // Removing works on a friend and on a sent request alike. Id 9 is not listed, so nothing can
    // be done with it.
    const std::vector<Case> cases{
        {Op::Accept, 1, true, "F"},   {Op::Accept, 2, false, "F"},   {Op::Accept, 9, false, std::nullopt},
        {Op::Block, 1, true, "B1"},   {Op::Block, 2, false, "F"},    {Op::Block, 4, false, "R"},
        {Op::Unblock, 3, true, "T"},  {Op::Unblock, 1, false, "T"},  {Op::Remove, 4, true, std::nullopt},
        {Op::Remove, 2, true, std::nullopt}, {Op::Remove, 9, false, std::nullopt},
    };
    // Indexed by the enum's value, so the names have to stand in the order of its members. Each is
    // also the type expected in the log.
    const char* types[] = {"AcceptFriendRequest", "BlockFriend", "UnblockFriend", "RemoveFriend"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(types[static_cast<int>(c.Operation)]) + " " + std::to_string(c.Id));
        auto& profile = StartWith({{"$.friends", FriendList()}});
        base::Task<bool> task;
        switch (c.Operation) {
            case Op::Accept: task = profile.AcceptFriendRequest(c.Id); break;
            case Op::Block: task = profile.BlockFriend(c.Id); break;
            case Op::Unblock: task = profile.UnblockFriend(c.Id); break;
            case Op::Remove: task = profile.RemoveFriend(c.Id); break;
        }
        // The task is moved, as Await takes it by value and reads its result once.
        EXPECT_EQ(Await(std::move(task)), c.Result);
        auto entry = profile.GetFriend(c.Id);
        EXPECT_EQ(entry.has_value(), c.StatusAfter.has_value());
        if (entry && c.StatusAfter) {
            EXPECT_EQ((*entry)["status"], *c.StatusAfter);
        }
        EXPECT_EQ(profile.Friends().size(), c.Operation == Op::Remove && c.Result ? 3u : 4u);
        if (c.Result) {
            EXPECT_EQ(LoggedCalls(), Json::array({Json::array({types[static_cast<int>(c.Operation)], Json::object({{"friendId", c.Id}})})}));
        } else {
            EXPECT_TRUE(Log().empty());
        }
    }
}

TEST_F(Profile, AFriendRequestAcceptsAReceivedOneOrAddsASentOne) {
    auto& profile = StartWith({{"$.friends", FriendList()}});
    // The player asked for already sent a request, so asking back accepts it. No second entry is
    // added for the same id.
    EXPECT_TRUE(Await(profile.SendFriendRequest(Json::parse(R"({"id": 1, "displayName": "Ayşe"})"))));
    EXPECT_EQ(profile.GetFriend(1)->at("status"), "F");
    EXPECT_EQ(LoggedCalls(), Json::parse(R"([["AcceptFriendRequest", {"friendId": 1}]])")) << "only the acceptance";

    EXPECT_FALSE(Await(profile.SendFriendRequest(Json::parse(R"({"id": 3})")))) << "already listed";
    EXPECT_TRUE(Await(profile.SendFriendRequest(Json::parse(R"({"id": 9, "displayName": "Cem", "totalPoints": 40})"))));
    // The members given by the caller are kept, also those the service does not use itself; the
    // status and the life flag are added at the end.
    EXPECT_EQ(profile.Friends().back(),
              Json::parse(R"({"id": 9, "displayName": "Cem", "totalPoints": 40, "status": "R", "lifeRequested": false})"));
    EXPECT_EQ(Log().back()["type"], "SendFriendRequest");
    EXPECT_EQ(Log().back()["arguments"], Json::parse(R"({"friendId": 9})"));

    // The id has to be a whole number that fits an int: missing, written as text, with a fraction,
    // or too large all fail, as does a list in place of a player. They fail before anything is
    // recorded, so the log stays at two.
    for (const char* bad : {R"({"displayName": "x"})", R"({"id": "9"})", R"({"id": 1.5})", R"([9])", R"({"id": 99999999999})"}) {
        SCOPED_TRACE(bad);
        auto task = profile.SendFriendRequest(Json::parse(bad));
        EXPECT_THROW(task.Result(), base::ArgumentException);
    }
    EXPECT_EQ(Log().size(), 2u);
}

TEST_F(Profile, DonatingALifeNeedsAFriendAndALife) {
    // One life is enough for exactly one donation, so the last of the four calls below is refused
    // for want of a life and not for the friend's status.
    auto& profile = StartWith({{"$.friends", FriendList()}, {"$.user.life", 1}});
    EXPECT_FALSE(Await(profile.DonateLife(1))) << "a request is not a friend";
    EXPECT_FALSE(Await(profile.DonateLife(9)));
    EXPECT_TRUE(Await(profile.DonateLife(2)));
    EXPECT_EQ(profile.UserLife(), 0);
    EXPECT_EQ(profile.GetFriend(2)->at("lifeRequested"), false);
    EXPECT_FALSE(Await(profile.DonateLife(2))) << "no life left";
    // The life given away is part of the donation's own record; there is no separate SpendLife.
    // The three refusals left nothing.
    EXPECT_EQ(LoggedCalls(), Json::parse(R"([["DonateLife", {"friendId": 2, "newLife": 0}]])"));

    profile.UpdateProfile("$.friends", Json::parse(R"([{"id": 5, "status": "F"}])"));
    profile.UpdateProfile("$.user.life", 3);
    EXPECT_TRUE(Await(profile.DonateLife(5))) << "an entry without the flag gets it";
    ASSERT_TRUE(profile.GetFriend(5));
    EXPECT_EQ(*profile.GetFriend(5), Json::parse(R"({"id": 5, "status": "F", "lifeRequested": false})"));
}

TEST_F(Profile, FriendReadsAreCopies) {
    auto& profile = StartWith({{"$.friends", FriendList()}});
    Json friends = profile.Friends();
    // Changes the caller's list alone; the entry asked for again further down still has its T.
    friends[0]["status"] = "X";
    auto entry = profile.GetFriend(2);
    ASSERT_TRUE(entry);
    EXPECT_EQ((*entry)["displayName"], "Burak");
    EXPECT_EQ(profile.GetFriend(1)->at("status"), "T");
    EXPECT_FALSE(profile.GetFriend(0));
    // Entries that cannot match are passed over: the first has its id as text and the second is no
    // object. The third is found because 2.0 equals 2.
    profile.UpdateProfile("$.friends", Json::parse(R"([{"id": "2"}, 7, {"id": 2.0, "status": "F"}])"));
    ASSERT_TRUE(profile.GetFriend(2));
    EXPECT_EQ(*profile.GetFriend(2), Json::parse(R"({"id": 2.0, "status": "F"})")) << "ids compare by number";
}

TEST_F(Profile, LivesCanBeRequestedEveryFourHours) {
    auto& profile = Start();
    EXPECT_EQ(Await(profile.RequestLife()), Json::parse(R"({"result": "success"})"));
    EXPECT_EQ(profile.Profile()["user"]["lifeRequested"], true);
    EXPECT_EQ(profile.Profile()["user"]["lastLifeRequestDate"], "2024-06-11T09:30:00Z");
    EXPECT_EQ(profile.LastLifeRequestDate(), now);

    // At the very moment of the first request the full wait remains, 4 hours and 0 minutes.
    EXPECT_EQ(Await(profile.RequestLife()), Json::parse(R"({"result": "failed", "remainingHours": 4, "remainingMinutes": 0})"));
    // 1:29:30 of the 4 hours has passed, so 2:30:30 remains. The seconds are dropped, which gives
    // 2 hours and 30 minutes.
    now += 1h + 29min + 30s;
    EXPECT_EQ(Await(profile.RequestLife()), Json::parse(R"({"result": "failed", "remainingHours": 2, "remainingMinutes": 30})"));
    // The clock now stands at 00:59:30, before the stored request. The plain difference would be
    // more than 12 hours; the wait told to the player is held at 4.
    now -= 10h;  // a clock set back
    EXPECT_EQ(Await(profile.RequestLife()), Json::parse(R"({"result": "failed", "remainingHours": 4, "remainingMinutes": 0})"));
    EXPECT_EQ(Log().size(), 1u) << "refusals record nothing";
    // Brings the clock to 13:30:00, exactly 4 hours after the first request. The limit itself
    // already counts as waited.
    now += 10h + 2h + 30min + 30s;
    EXPECT_EQ(Await(profile.RequestLife())["result"], "success");
    EXPECT_EQ(Log().size(), 2u);
}

TEST_F(Profile, AFacebookInvitationIsRewardedOnceInThirtyDays) {
    auto& profile = Start();
    // Read before the first invitation, so the reward can be checked as a difference whatever the
    // default is.
    const int life = profile.UserLife();
    EXPECT_EQ(Await(profile.FacebookInvitation()), Json::parse(R"({"result": "success"})"));
    EXPECT_EQ(profile.UserLife(), life + GameConsts::FacebookInvitationReward);
    EXPECT_EQ(profile.LastFacebookInvitationDate(), now);

    now += std::chrono::days(10);
    EXPECT_EQ(Await(profile.FacebookInvitation()), Json::parse(R"({"result": "failed", "remainingDays": 20})"));
    // 29 days and 12 hours have passed. The 12 hours left are less than a day and are told as 0
    // days, yet the invitation is still refused, so a 0 does not mean that it is due.
    now += std::chrono::days(19) + 12h;
    EXPECT_EQ(Await(profile.FacebookInvitation()), Json::parse(R"({"result": "failed", "remainingDays": 0})"));
    // Both records come from the one rewarded invitation: the invitation itself and the lives it
    // earned. The two refusals added none.
    EXPECT_EQ(Log().size(), 2u);
    // Completes exactly 30 days, which is enough for the next reward.
    now += 12h;
    EXPECT_EQ(Await(profile.FacebookInvitation())["result"], "success");
    EXPECT_EQ(profile.UserLife(), life + 2 * GameConsts::FacebookInvitationReward);
}

}  // namespace
