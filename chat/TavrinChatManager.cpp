/*
 * Keeps one chat database per user and mirrors it with the game server in small steps. Callers
 * write rows with status New and raise a flag. RunSyncCycle, which the detached loop repeats,
 * lowers the flag, uploads chats, then messages, then fetches what others sent, and writes each
 * outcome back as a row status. SwitchUser must open a user's database before chats can be read.
 * Chats that have been loaded are shared objects in _chats, reloaded from their rows after a
 * change, so the database stays the source of truth. Failed work is flagged again after a pause.
 */
#include "chat/TavrinChatManager.h"

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "chat/SqlUtils.h"
#include "frame/TavrinApplication.h"
#include "game/LettrixService.h"
#include "net/TavrinLoginManager.h"
#include "net/TavrinService.h"
#include "platform/KeptCopies.h"
#include "protocol/ReplyEnvelope.h"

namespace {

using Json = nlohmann::ordered_json;

// Rows handled per batch of one synchronisation step.
constexpr int BatchSize = 50;
// Pages of new messages asked for in one fetch.
constexpr int MaximumPages = 20;
// The longest chat type the store keeps.
constexpr std::size_t MaximumTypeLength = 20;

// MessageFromRow reads these columns by name, so a new column has to be added in both places.
const std::string MessageColumns = "id, serverId, fromUserId, chatId, dateUtc, sentDateUtc, payload, status, readDateUtc";

// The constructor's arguments call this, so an application with another kind of service fails
// before any part of the store exists.
LettrixService& GameService(TavrinApplication& application) {
    auto* service = dynamic_cast<LettrixService*>(&application.Service<TavrinManager>());
    if (!service) throw base::InvalidOperationException("The chat store needs the game's service");
    return *service;
}

// A service without a profile file gives none, which later makes the databases live in memory.
std::optional<std::filesystem::path> DataFolderOf(const LettrixService& service) {
    if (const auto& profile = service.ProfileFilename()) return profile->parent_path();
    return std::nullopt;
}

// Whole seconds, for the sent date of an uploaded message.
TavrinChatTime UtcNow() { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); }

// The status columns are CHAR(1), so a status is stored and compared in queries as a one-character
// text.
std::string StatusText(TavrinChatStatus status) { return std::string(1, TavrinChatStatusExtensions::ToDbValue(status)); }

// Null, text and fractional numbers all give none, so callers treat a missing value and one of the
// wrong type alike.
std::optional<std::int64_t> OptionalInteger(const Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

// The range is checked before the cast: 2147483648 gives none instead of wrapping to a negative
// id.
std::optional<std::int32_t> OptionalInt32(const Json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    const auto number = value.get<std::int64_t>();
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

// Stored rows and server replies both pass through here, so the two are read by the same time
// format.
std::optional<TavrinChatTime> OptionalTime(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return SQLiteValueFormatter::ParseTime(value.get<std::string>());
}

// Only an object whose "result" is the text "success" counts. An array, a missing field or the
// "refused" that CallServer makes up answers false.
bool Succeeded(const Json& reply) {
    if (!reply.is_object()) return false;
    const auto result = reply.find("result");
    return result != reply.end() && result->is_string() && result->get<std::string>() == "success";
}

// The version-1 tables, built from nothing.
std::vector<SqlStatement> VersionOneScript() {
    // The drops come first so the creates cannot collide with tables left in a file that has no
    // version. They also empty the store, so this script may run only below version 1. The version
    // row is written last.
    return {
        {"DROP TABLE IF EXISTS metadata", {}},
        {"DROP TABLE IF EXISTS chat", {}},
        {"DROP TABLE IF EXISTS message", {}},
        {"CREATE TABLE metadata (name VARCHAR(50) NOT NULL PRIMARY KEY, value VARCHAR(200) NOT NULL)", {}},
        {"CREATE TABLE chat (id INTEGER PRIMARY KEY AUTOINCREMENT, serverId INTEGER NULL, type VARCHAR(20) NOT NULL, "
         "participantId INTEGER NULL, status CHAR(1) NOT NULL)",
         {}},
        {"CREATE TABLE message (id INTEGER PRIMARY KEY AUTOINCREMENT, serverId INTEGER NULL, fromUserId INTEGER, "
         "chatId INTEGER NOT NULL, dateUtc DATETIME NOT NULL, sentDateUtc DATETIME NULL, payload VARCHAR(2000), "
         "status CHAR(1) NOT NULL)",
         {}},
        {"INSERT OR REPLACE INTO metadata (name, value) VALUES (?, ?)", {std::string("version"), std::string("1")}},
    };
}

std::vector<SqlStatement> VersionTwoScript() {
    // Existing messages get NULL in the new column, and NULL is what GetNewMessageFriendIds counts
    // as unread.
    return {
        {"ALTER TABLE message ADD COLUMN readDateUtc DATETIME NULL", {}},
        {"INSERT OR REPLACE INTO metadata (name, value) VALUES (?, ?)", {std::string("version"), std::string("2")}},
    };
}

// Filler texts of the developer's demonstration chat.
constexpr std::array<const char*, 29> DemoSentences = {
    "Good morning!",
    "Did you see the new word list?",
    "I finally reached level ten.",
    "That last board was tricky.",
    "Want to play a match later?",
    "I found a seven-letter word today.",
    "The column turns too fast for me.",
    "Thanks for the extra life!",
    "How many gold coins do you have?",
    "Paced mode is my favourite.",
    "I keep missing the short words.",
    "Let's try a Veteran game tonight.",
    "My streak ended at five wins.",
    "Which dictionary do you play with?",
    "See you on the rank list.",
    "That was a close match.",
    "I need one more life, please.",
    "The new backdrop looks great.",
    "Ready when you are.",
    "I'm stuck on a Pro board again.",
    "Nice move in the last round!",
    "Coffee first, then a rematch.",
    "Who taught you that word?",
    "I'll be back in ten minutes.",
    "The bot beat me twice today.",
    "Do you play in Turkish too?",
    "Almost got the whole ring that time.",
    "Good game, well played.",
    "Talk to you tomorrow!",
};

}  // namespace

TavrinChatManager::TavrinChatManager(TavrinApplication& application)
    : TavrinChatManager(application, GameService(application).Server(), application.LoginManager<TavrinLoginManager>(),
                        DataFolderOf(GameService(application))) {}

TavrinChatManager::TavrinChatManager(TavrinApplication& application, TavrinService& server, TavrinLoginManager& login,
                                     std::optional<std::filesystem::path> dataFolder)
    : TavrinManager(application),
      TavrinEventListener(server),
      _server(server),
      _login(login),
      _dataFolder(std::move(dataFolder)) {
    // Without a scheduler no loop starts, and synchronisation happens only when a caller runs
    // RunSyncCycle itself.
    if (base::Scheduler::TryCurrent()) SyncWithServer().Detach();
}

TavrinChatManager::~TavrinChatManager() {
    // Chats handed out stay usable as objects; their operations fail once the manager has gone.
    _life.End();
}

// --- databases ---

std::optional<std::filesystem::path> TavrinChatManager::DatabasePath(int userId) const {
    // User 7 gets "Chat7.db" in the data folder.
    if (!_dataFolder) return std::nullopt;
    return *_dataFolder / fmt::format("Chat{0}.db", userId);
}

int TavrinChatManager::MaximumMessageCount() const { return Application().Configuration().MaximumChatMessageCount; }

SqlUtils& TavrinChatManager::Database() {
    // -1 stands for no user, so operations that need one fail here before any SQL runs.
    if (_userId < 0) throw base::InvalidOperationException("No chat user is switched in");
    return DatabaseOf(_userId);
}

SqlUtils& TavrinChatManager::DatabaseOf(int userId) {
    // Databases of users switched away from stay in the map, so a cycle begun for an earlier user
    // can still write its results to the right one.
    auto found = _databases.find(userId);
    if (found == _databases.end()) throw base::InvalidOperationException(fmt::format("No chat database for user {0}", userId));
    return *found->second;
}

void TavrinChatManager::BuildDatabase(SqlUtils& database) {
    int version = 0;
    try {
        version = database.ExecuteScalarInt32("SELECT value FROM metadata WHERE name = ?", {std::string("version")});
    } catch (const SqlUtilsException&) {
        // A new, empty file has no metadata table.
        version = 0;
    }
    // The scripts add up: a new file at version 0 runs both, a version 1 file only gains the read
    // date, and a version 2 file runs nothing. A further version needs its own step here, after
    // these.
    std::vector<SqlStatement> script;
    if (version < 1) script = VersionOneScript();
    if (version < 2) {
        auto upgrade = VersionTwoScript();
        script.insert(script.end(), upgrade.begin(), upgrade.end());
    }
    if (!script.empty()) database.ExecuteScript(script);
}

void TavrinChatManager::OpenDatabase(int userId) {
    const auto path = DatabasePath(userId);
    auto database = std::make_unique<SqlUtils>(path);
    if (path) {
        // A failure to make the folder is not reported here. It shows when BuildDatabase cannot
        // use the file.
        std::error_code ignored;
        std::filesystem::create_directories(path->parent_path(), ignored);
    }
    try {
        BuildDatabase(*database);
    } catch (const SqlUtilsException& e) {
        // With no file on disk there is nothing to set aside and a second try would meet the same
        // obstacle, so the error goes to the caller.
        if (!path || !std::filesystem::exists(*path)) throw;
        // A file that is no database of ours is kept aside, never lost, and a new one started.
        database->Close();
        // The database was closed first because an open file cannot be moved on every platform.
        const auto kept = platform::KeepAside(*path, platform::AsideMode::Move);
        spdlog::warn("chat database {} could not be opened ({}); kept as {}", path->string(), e.Reason(), kept.string());
        // SQLite keeps its write-ahead log and shared memory beside the database under these
        // suffixes. Left behind, the old file's log would be paired with the new file of the same
        // name.
        for (const char* suffix : {"-wal", "-shm"}) {
            std::error_code ignored;
            std::filesystem::remove(path->string() + suffix, ignored);
        }
        database = std::make_unique<SqlUtils>(path);
        BuildDatabase(*database);
    }
    // The map changes only after a successful build, so a failed open leaves the earlier entry as
    // it was.
    _databases[userId] = std::move(database);
}

base::Task<> TavrinChatManager::SwitchUser(std::optional<int> userId) {
    const int id = userId.value_or(-1);
    if (userId && *userId < 0) throw base::ArgumentException("Invalid userId");
    // Switching to the current user does nothing, which keeps its open database and its loaded
    // chat objects.
    if (id == _userId) co_return;
    // Opening comes before any member changes: if it throws, the previous user and their chats
    // stay current.
    if (id >= 0) OpenDatabase(id);
    // Local ids are counted per database, so chat 3 of one user is not chat 3 of the next. Objects
    // still held by a screen live on through their shared pointers, but are no longer found here.
    _chats.clear();
    _userId = id;
}

// --- chats ---

TavrinChatMessage TavrinChatManager::MessageFromRow(const Json& row) {
    // Reading a row does not fail on odd values: a missing or mistyped field becomes none, 0 or
    // the zero time.
    TavrinChatMessage message;
    message.Id = OptionalInt32(row.value("id", Json()));
    message.ServerId = OptionalInteger(row.value("serverId", Json()));
    message.FromUserId = OptionalInt32(row.value("fromUserId", Json())).value_or(0);
    message.ChatId = OptionalInt32(row.value("chatId", Json())).value_or(0);
    message.DateUtc = OptionalTime(row.value("dateUtc", Json())).value_or(TavrinChatTime{});
    message.SentDateUtc = OptionalTime(row.value("sentDateUtc", Json()));
    message.ReadDateUtc = OptionalTime(row.value("readDateUtc", Json()));
    const Json payload = row.value("payload", Json());
    // Payloads are stored as JSON text. Parsing runs without exceptions, so broken text yields a
    // discarded value, which the next step turns into null.
    message.Payload = payload.is_string() ? Json::parse(payload.get<std::string>(), nullptr, false) : Json();
    if (message.Payload.is_discarded()) message.Payload = Json();
    const Json status = row.value("status", Json());
    // An unreadable status counts as Failed rather than New.
    message.Status = status.is_string() ? TavrinChatStatusExtensions::FromDbValue(status.get<std::string>()).value_or(TavrinChatStatus::Failed)
                                        : TavrinChatStatus::Failed;
    return message;
}

std::shared_ptr<TavrinChat> TavrinChatManager::LoadedChat(int userId, std::int32_t chatId) const {
    // The sync steps pass the user they started with. If another user has become current
    // meanwhile, the same local id would name a different chat, so nothing is returned.
    if (userId != _userId) return nullptr;
    const auto found = _chats.find(chatId);
    return found == _chats.end() ? nullptr : found->second;
}

bool TavrinChatManager::ReloadChatFromDatabase(TavrinChat& chat) {
    // The chat's own user picks the database, not the current one, so an object kept across a
    // switch still reads its own row.
    const Json rows = DatabaseOf(chat._userId).ExecuteJson(
        "SELECT serverId, type, participantId, status FROM chat WHERE id = ?", {chat._id});
    // The object keeps its old fields when the row is gone, and the caller decides what that
    // means.
    if (rows.empty()) return false;
    const Json& row = rows.front();
    chat._serverId = OptionalInteger(row["serverId"]);
    chat._type = row["type"].is_string() ? row["type"].get<std::string>() : std::string();
    chat._participantId = OptionalInt32(row["participantId"]);
    const Json& status = row["status"];
    chat._status = status.is_string() ? TavrinChatStatusExtensions::FromDbValue(status.get<std::string>()).value_or(TavrinChatStatus::Failed)
                                      : TavrinChatStatus::Failed;
    return true;
}

bool TavrinChatManager::ReloadMessageFromDatabase(TavrinChat& chat, std::int32_t messageId) {
    const Json rows = DatabaseOf(chat._userId).ExecuteJson("SELECT " + MessageColumns + " FROM message WHERE id = ?", {messageId});
    if (rows.empty()) return false;
    // The row goes through AddMessage, the same way for a message just stored and for one whose
    // status changed.
    chat.AddMessage(MessageFromRow(rows.front()));
    return true;
}

void TavrinChatManager::ReloadLoadedChats(int userId, const std::vector<std::int32_t>& chatIds) {
    // Ids without a loaded object are skipped, since MakeChat reads the row afresh when they are
    // next asked for.
    for (const std::int32_t id : chatIds)
        if (auto chat = LoadedChat(userId, id)) ReloadChatFromDatabase(*chat);
}

void TavrinChatManager::Unload(const TavrinChat& chat) {
    const auto found = _chats.find(chat._id);
    // The object is compared as well as the id: after a switch or a rebuilt chat, the entry may
    // belong to a newer object that must stay.
    if (found != _chats.end() && found->second.get() == &chat) _chats.erase(found);
}

std::shared_ptr<TavrinChat> TavrinChatManager::MakeChat(std::int32_t chatId) {
    // Returning the loaded object is what keeps one object per chat, so that a reload after
    // synchronisation reaches everyone who holds it.
    if (auto loaded = LoadedChat(_userId, chatId)) return loaded;
    auto chat = std::make_shared<TavrinChat>(*this, chatId, _userId);
    // The object enters the map only once its row was found, so an unknown id leaves no empty chat
    // behind.
    if (!ReloadChatFromDatabase(*chat)) throw base::InvalidOperationException(fmt::format("Chat {0} not found", chatId));
    _chats[chatId] = chat;
    return chat;
}

base::Task<std::shared_ptr<TavrinChat>> TavrinChatManager::GetChat(std::int32_t chatId) {
    // Called for its check alone: without a current user it throws.
    Database();
    co_return MakeChat(chatId);
}

base::Task<std::shared_ptr<TavrinChat>> TavrinChatManager::StartOrGetPrivateChat(std::int32_t participantId) {
    if (participantId < 0) throw base::ArgumentException("Invalid participantId");
    SqlUtils& database = Database();
    // Chats of type "unknown" are not found here. One that is later resolved to the same
    // participant becomes a second private chat, which is how duplicates can arise.
    const Json rows = database.ExecuteJson("SELECT id, serverId FROM chat WHERE type = ? AND participantId = ? ORDER BY id",
                                           {std::string("private"), participantId});
    if (rows.size() == 1) co_return MakeChat(rows.front()["id"].get<std::int32_t>());
    if (rows.empty()) {
        // The chat starts without a server id and with status New, which is what
        // SyncChatsWithServer looks for. The caller gets a usable chat at once, without waiting
        // for the server.
        const std::int32_t id = database.ExecuteInsert(
            "INSERT INTO chat (serverId, type, participantId, status) VALUES (NULL, ?, ?, ?)",
            {std::string("private"), participantId, StatusText(TavrinChatStatus::New)});
        SyncDatabase();
        co_return MakeChat(id);
    }

    // Duplicates: the one with the highest local id stays and takes the others' messages.
    std::set<std::optional<std::int64_t>> serverIds;
    // The query sorts by id, so the last entry is the highest, and the loops below stop one short
    // of it to leave the kept chat alone.
    std::vector<std::int64_t> allIds;
    for (const Json& row : rows) {
        serverIds.insert(OptionalInteger(row["serverId"]));
        allIds.push_back(row["id"].get<std::int64_t>());
    }
    const auto kept = static_cast<std::int32_t>(allIds.back());
    std::vector<SqlStatement> script;
    // A missing server id counts as a value of its own: {none, 9} disagree, so the ids are cleared
    // and the chat is New again for the server to name. {9, 9} agree and 9 stays.
    if (serverIds.size() > 1)
        script.push_back({"UPDATE chat SET serverId = NULL, status = ? WHERE id IN (?)", {StatusText(TavrinChatStatus::New), allIds}});
    // With ids 3, 5 and 8, the messages of 3 and 5 move to 8 before their chat rows go, so no
    // message is left pointing at a deleted chat.
    for (std::size_t i = 0; i + 1 < allIds.size(); ++i) {
        script.push_back({"UPDATE message SET chatId = ? WHERE chatId = ?", {kept, allIds[i]}});
        script.push_back({"DELETE FROM chat WHERE id = ?", {allIds[i]}});
    }
    database.ExecuteScript(script);
    if (serverIds.size() > 1) SyncDatabase();

    // Loaded objects are changed only after the script has succeeded, so they never get ahead of
    // the database.
    for (std::size_t i = 0; i + 1 < allIds.size(); ++i) {
        const auto found = _chats.find(static_cast<std::int32_t>(allIds[i]));
        if (found == _chats.end()) continue;
        // A screen holding the merged chat goes on with the kept one.
        const std::shared_ptr<TavrinChat> merged = found->second;
        _chats.erase(found);
        // The object takes over the kept id, and so do its messages in memory. It becomes the
        // registered object only if the kept chat has none loaded yet.
        merged->_id = kept;
        for (auto& [id, message] : merged->_messages) message.ChatId = kept;
        if (!_chats.count(kept)) _chats[kept] = merged;
        ReloadChatFromDatabase(*merged);
    }
    // The kept chat's own object needs a reload too, since the script may have cleared its server
    // id and status.
    if (auto loaded = LoadedChat(_userId, kept)) ReloadChatFromDatabase(*loaded);
    co_return MakeChat(kept);
}

base::Task<std::vector<int>> TavrinChatManager::GetNewMessageFriendIds() {
    std::vector<int> ids;
    if (_userId < 0) co_return ids;
    // A chat still of unknown type has no participant to report and is left out. DISTINCT lists a
    // friend with several unread messages or chats once.
    const Json values = Database().ExecuteColumn(
        "SELECT DISTINCT c.participantId FROM chat c WHERE c.participantId IS NOT NULL AND EXISTS "
        "(SELECT 1 FROM message m WHERE m.chatId = c.id AND m.readDateUtc IS NULL) ORDER BY c.participantId");
    for (const Json& value : values)
        if (auto id = OptionalInt32(value)) ids.push_back(*id);
    co_return ids;
}

base::Task<> TavrinChatManager::BuildDemoChat(std::int32_t participantId, int length) {
    if (participantId < 0) throw base::ArgumentException("Invalid participantId");
    if (length < 0 || length > 10000) throw base::ArgumentException("A demonstration chat holds 0 to 10000 messages");
    SqlUtils& database = Database();
    const int userId = _userId;
    Json highest = database.ExecuteScalar("SELECT MAX(serverId) FROM message");
    // MAX over no rows is null, so numbering starts from 0 and the first generated message gets 1.
    // Otherwise it continues above the highest stored id, which keeps the new ids unique.
    std::int64_t serverId = highest.is_number_integer() ? highest.get<std::int64_t>() : 0;

    // The chat's local id does not exist until the script has inserted it, so each message looks
    // it up by participant and the fixed server id 1.
    const std::string chatOfParticipant = "(SELECT id FROM chat WHERE participantId = ? AND serverId = 1 ORDER BY id DESC LIMIT 1)";
    // Messages are deleted before chats because their DELETE finds them through the chat rows.
    std::vector<SqlStatement> script = {
        {"DELETE FROM message WHERE chatId IN (SELECT id FROM chat WHERE participantId = ?)", {participantId}},
        {"DELETE FROM chat WHERE participantId = ?", {participantId}},
        {"INSERT INTO chat (serverId, type, participantId, status) VALUES (1, ?, ?, ?)",
         {std::string("private"), participantId, StatusText(TavrinChatStatus::Synchronized)}},
    };
    std::mt19937 random{std::random_device{}()};
    std::uniform_real_distribution<double> step(0.7, 1.1);
    std::bernoulli_distribution fromUser(0.5);
    std::uniform_int_distribution<std::size_t> sentence(0, DemoSentences.size() - 1);
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    std::chrono::duration<double, std::ratio<86400>> offset{0};
    // Dates start at midnight UTC, `length` days back, and each message moves on by 0.7 to 1.1
    // days. Ten messages therefore end 7 to 11 days after the start, at varying times of day.
    const auto start = std::chrono::sys_seconds(today) - std::chrono::days(length);
    for (int i = 0; i < length; ++i) {
        offset += std::chrono::duration<double, std::ratio<86400>>(step(random));
        const auto date = start + std::chrono::duration_cast<std::chrono::seconds>(offset);
        Json payload = Json::object();
        payload["text"] = DemoSentences[sentence(random)];
        // The third value fills the placeholder inside the chat lookup, not a column, so the
        // values must keep this order.
        script.push_back({"INSERT INTO message (serverId, fromUserId, chatId, dateUtc, sentDateUtc, payload, status, readDateUtc) "
                          "VALUES (?, ?, " + chatOfParticipant + ", ?, ?, ?, ?, NULL)",
                          {++serverId, fromUser(random) ? userId : participantId, participantId, date,
                           TavrinChatTime(date + std::chrono::seconds(1)), payload,
                           StatusText(TavrinChatStatus::Synchronized)}});
    }
    database.ExecuteScript(script);
    // Loaded objects of this participant describe deleted rows, so they are dropped and the next
    // request reads the new chat. AUTOINCREMENT never reuses an id, so an old id cannot come to
    // mean the new chat.
    for (auto it = _chats.begin(); it != _chats.end();)
        it = it->second->_participantId == participantId ? _chats.erase(it) : std::next(it);
    co_return;
}

base::Task<> TavrinChatManager::EventReceived(const TavrinEvent& event) {
    // Only a flag is set, so several events arriving before the next cycle lead to a single fetch.
    if (_userId >= 0 && event.UserId == _userId && event.Channel == "Chat" && event.Name == "NewMessage")
        CheckNewMessages();
    return base::CompletedTask();
}

// --- synchronisation ---

bool TavrinChatManager::IsExiting() const { return Application().ExitToken().IsCancellationRequested(); }

base::Task<TavrinChatManager::Json> TavrinChatManager::CallServer(std::string method, Json arguments) {
    Json reply;
    try {
        reply = co_await _server.Call(std::move(method), std::move(arguments), TavrinCallOptions{}, Application().ExitToken());
    } catch (const protocol::ServerErrorException& e) {
        // Arguments the server will never take are a refusal like any other; anything else (a
        // sender over the rate limit, a server fault) ends the cycle and is tried again later.
        if (e.ErrorId() != "InvalidArguments") throw;
        spdlog::debug("chat synchronisation: the server refused: {}", e.ServerMessage());
        // A refusal becomes an ordinary reply without "success". The upload steps then mark their
        // row Failed, while FetchNewMessages rejects it because it is not an array.
        reply = Json::object();
        reply["result"] = "refused";
    }
    co_return reply;
}

namespace {
// How long work that failed (the server away, a broken reply) waits before it is tried again.
constexpr std::chrono::seconds RetryPause{5};
}  // namespace

base::Task<> TavrinChatManager::SyncWithServer() {
    try {
        // The first cycle waits a frame: the manager is still being built.
        co_await base::NextFrame(Application().ExitToken());
        // RunSyncCycle handles ordinary errors itself, so a failed cycle does not end this loop.
        // With no flag raised, a cycle returns after a few checks.
        while (!IsExiting()) {
            co_await RunSyncCycle();
            co_await base::NextRound(Application().ExitToken());
        }
    } catch (const base::OperationCanceledException&) {
        // The program is ending, or the manager has gone.
    }
}

base::Task<> TavrinChatManager::RunSyncCycle() {
    // A cycle a caller starts and the loop's never interleave.
    if (_cycleRunning || _userId < 0) co_return;
    const std::optional<int> loggedIn = _login.IsLoggedIn() ? _login.UserId() : std::nullopt;
    // Returning here leaves the flags raised, so the work waits until the user whose chats are
    // current is also the one logged in.
    if (!loggedIn || *loggedIn != _userId) co_return;
    // The id is fixed for the whole cycle: a switch during an await must not send the remaining
    // writes to another user's database.
    const int userId = _userId;
    // Postponed work goes back to the normal flags once the pause is over. Requests made in the
    // meantime do not wait for it.
    if ((_retrySync || _retryFetch) && std::chrono::steady_clock::now() >= _retryAt) {
        _syncDatabase = _syncDatabase || _retrySync;
        _checkNewMessages = _checkNewMessages || _retryFetch;
        _retrySync = _retryFetch = false;
    }
    _cycleRunning = true;
    // The manager can be destroyed during any await below. Each handler checks this first and
    // rethrows, because touching a member afterwards would be use of a dead object.
    const std::weak_ptr<char> life = Liveness();
    bool unauthorized = false;
    bool failed = false;
    bool syncing = false;
    bool fetching = false;
    try {
        if (_syncDatabase) {
            // The flag is lowered before the work, so a request made during an await is kept for
            // the next cycle. `syncing` stays true if an exception leaves the block, which tells
            // the end of the cycle what to retry.
            _syncDatabase = false;
            syncing = true;
            // Chats go first because a message can be uploaded only when its chat has a server id.
            co_await SyncChatsWithServer(userId);
            co_await SyncMessagesWithServer(userId);
            syncing = false;
        }
        if (_checkNewMessages) {
            _checkNewMessages = false;
            fetching = true;
            co_await FetchNewMessages(userId);
            fetching = false;
        }
    } catch (const base::OperationCanceledException&) {
        if (life.expired()) throw;
    } catch (const TavrinHttpException& e) {
        if (life.expired()) throw;
        // 401 is HTTP's answer for a missing or invalid login. It is noted here and acted on after
        // the state has been settled.
        unauthorized = e.Status() == 401;
        failed = true;
        spdlog::debug("chat synchronisation: {}", e.what());
    } catch (const std::exception& e) {
        if (life.expired()) throw;
        failed = true;
        spdlog::debug("chat synchronisation: {}", e.what());
    }
    if (failed) {
        // Only the step that was interrupted is postponed. If the upload fails, a requested fetch
        // was not reached and its own flag is still raised.
        _retrySync = _retrySync || syncing;
        _retryFetch = _retryFetch || fetching;
        _retryAt = std::chrono::steady_clock::now() + RetryPause;
    }
    _cycleRunning = false;
    // Logging out comes last, so anything it sets off finds the cycle finished and the retry flags
    // set.
    if (unauthorized) _login.Logout();
}

base::Task<> TavrinChatManager::SyncChatsWithServer(int userId) {
    SqlUtils& database = DatabaseOf(userId);
    // At most 50 rows per pass. A handled row becomes Synchronized or Failed, so it no longer
    // matches and the next pass picks up the following ones.
    const Json created = database.ExecuteJson("SELECT id, participantId FROM chat WHERE type = ? AND status = ? ORDER BY id LIMIT ?",
                                              {std::string("private"), StatusText(TavrinChatStatus::New), BatchSize});
    for (const Json& row : created) {
        const std::int32_t chatId = row["id"].get<std::int32_t>();
        const std::optional<std::int32_t> participant = OptionalInt32(row["participantId"]);
        std::optional<std::int64_t> serverId;
        // A private chat without a participant cannot be named to the server, so it makes no call
        // and ends as Failed.
        if (participant) {
            Json arguments = Json::object();
            arguments["userId"] = *participant;
            const Json reply = co_await CallServer("startNewPrivateChat", std::move(arguments));
            if (Succeeded(reply)) serverId = OptionalInteger(reply.value("id", Json()));
        }
        if (serverId)
            database.ExecuteNonQuery("UPDATE chat SET serverId = ?, status = ? WHERE id = ?",
                                     {*serverId, StatusText(TavrinChatStatus::Synchronized), chatId});
        else
            database.ExecuteNonQuery("UPDATE chat SET status = ? WHERE id = ?", {StatusText(TavrinChatStatus::Failed), chatId});
        ReloadLoadedChats(userId, {chatId});
        // Each handled row asks for another pass. With 120 new chats, passes take 50, 50 and 20,
        // and a later one that finds nothing lets the flag rest.
        SyncDatabase();
        if (IsExiting()) co_return;
    }

    // StoreReceivedMessage creates these chats when a message arrives for a server chat the store
    // does not know.
    const Json unknown = database.ExecuteJson("SELECT id, serverId FROM chat WHERE type = ? AND status = ? ORDER BY id LIMIT ?",
                                              {std::string("unknown"), StatusText(TavrinChatStatus::Synchronized), BatchSize});
    for (const Json& row : unknown) {
        const std::int32_t chatId = row["id"].get<std::int32_t>();
        const std::optional<std::int64_t> serverId = OptionalInteger(row["serverId"]);
        Json reply;
        if (serverId) {
            Json arguments = Json::object();
            arguments["chatId"] = *serverId;
            reply = co_await CallServer("getChatInfo", std::move(arguments));
        }
        const Json type = reply.is_object() ? reply.value("type", Json()) : Json();
        // A type the store cannot keep, or "unknown" again, would be asked for on every cycle.
        const bool usable = serverId && Succeeded(reply) && type.is_string() && !type.get<std::string>().empty() &&
                            type.get<std::string>().size() <= MaximumTypeLength && type.get<std::string>() != "unknown";
        // The update below goes by server id and can touch several local chats, so their ids are
        // collected for reloading. A repeated id only means a second reload.
        std::vector<std::int32_t> changed = {chatId};
        if (usable) {
            std::vector<std::int32_t> others;
            const Json participants = reply.value("participantIds", Json::array());
            // The user is left out of the list: for user 7, participants 7 and 12 leave 12.
            if (participants.is_array())
                for (const Json& id : participants)
                    if (auto number = OptionalInt32(id); number && *number != userId) others.push_back(*number);
            const Json rowsWithServerId = database.ExecuteColumn("SELECT id FROM chat WHERE serverId = ?", {*serverId});
            for (const Json& id : rowsWithServerId)
                if (auto number = OptionalInt32(id)) changed.push_back(*number);
            // A participant is stored only for a private chat with exactly one other member. In
            // other cases the type alone is written and the participant stays as it was.
            if (type.get<std::string>() == "private" && others.size() == 1)
                database.ExecuteNonQuery("UPDATE chat SET type = ?, participantId = ? WHERE serverId = ?",
                                         {type.get<std::string>(), others.front(), *serverId});
            else
                database.ExecuteNonQuery("UPDATE chat SET type = ? WHERE serverId = ?", {type.get<std::string>(), *serverId});
        } else {
            // Failed takes the chat out of the query above, so it is not asked about again, but
            // its messages remain stored.
            database.ExecuteNonQuery("UPDATE chat SET status = ? WHERE id = ?", {StatusText(TavrinChatStatus::Failed), chatId});
        }
        ReloadLoadedChats(userId, changed);
        SyncDatabase();
        if (IsExiting()) co_return;
    }
}

base::Task<> TavrinChatManager::SyncMessagesWithServer(int userId) {
    SqlUtils& database = DatabaseOf(userId);
    // Messages written in a chat that is not yet on the server stay New and are not selected. They
    // go out once the chat has its server id. Ordering by id uploads them as they were written.
    const Json rows = database.ExecuteJson(
        "SELECT m.id AS id, m.chatId AS chatId, c.serverId AS serverId, m.dateUtc AS dateUtc, m.payload AS payload "
        "FROM message m JOIN chat c ON c.id = m.chatId "
        "WHERE m.fromUserId = ? AND m.status = ? AND c.status = ? AND c.serverId IS NOT NULL ORDER BY m.id LIMIT ?",
        {userId, StatusText(TavrinChatStatus::New), StatusText(TavrinChatStatus::Synchronized), BatchSize});
    for (const Json& row : rows) {
        const std::int32_t messageId = row["id"].get<std::int32_t>();
        const std::int32_t chatId = row["chatId"].get<std::int32_t>();
        const Json& payloadText = row["payload"];
        // Unreadable text parses to a discarded value. That and null are not sent, and the message
        // is marked Failed so that it does not come up in every pass.
        const Json payload = payloadText.is_string() ? Json::parse(payloadText.get<std::string>(), nullptr, false) : Json();
        std::optional<std::int64_t> serverId;
        if (!payload.is_discarded() && !payload.is_null()) {
            Json arguments = Json::object();
            // The server knows the chat by its own id, so the joined server id is sent, not the
            // local chatId of the row.
            arguments["chatId"] = row["serverId"];
            arguments["dateUtc"] = row["dateUtc"];
            arguments["payload"] = payload;
            const Json reply = co_await CallServer("sendChatMessage", std::move(arguments));
            if (Succeeded(reply)) serverId = OptionalInteger(reply.value("id", Json()));
        }
        // The sent date is this machine's clock at the time of the reply, while dateUtc keeps the
        // time of writing.
        if (serverId)
            database.ExecuteNonQuery("UPDATE message SET serverId = ?, sentDateUtc = ?, status = ? WHERE id = ?",
                                     {*serverId, UtcNow(), StatusText(TavrinChatStatus::Synchronized), messageId});
        else
            database.ExecuteNonQuery("UPDATE message SET status = ? WHERE id = ?", {StatusText(TavrinChatStatus::Failed), messageId});
        // Only a message the chat object already holds is refreshed. Reloading another one would
        // add an old message to the loaded view.
        if (auto chat = LoadedChat(userId, chatId); chat && chat->_messages.count(messageId))
            ReloadMessageFromDatabase(*chat, messageId);
        if (IsExiting()) co_return;
        SyncDatabase();
    }
}

base::Task<> TavrinChatManager::FetchNewMessages(int userId) {
    SqlUtils& database = DatabaseOf(userId);
    // The user's own messages must not move the starting point. If a friend's 40 is stored and an
    // own upload was given 45, starting at 45 would skip the friend's 43.
    const Json highest = database.ExecuteScalar(
        "SELECT MAX(serverId) FROM message WHERE fromUserId IS NULL OR fromUserId <> ?", {userId});
    std::int64_t lastMessageId = highest.is_number_integer() ? highest.get<std::int64_t>() : 0;
    // The server answers a page at a time: ask again from the last one until nothing new comes.
    for (int page = 0; page < MaximumPages; ++page) {
        Json arguments = Json::object();
        arguments["lastMessageId"] = lastMessageId;
        const Json reply = co_await CallServer("receiveChatMessages", std::move(arguments));
        // Throwing here marks the fetch as failed in RunSyncCycle, so it is tried again after the
        // pause.
        if (!reply.is_array()) throw base::FormatException("The server's answer to \"receiveChatMessages\" is not an array");
        const std::int64_t before = lastMessageId;
        // Messages already known also answer their id and move the position on, while malformed
        // ones do not. Taking the maximum makes the order within a page unimportant.
        for (const Json& item : reply)
            if (auto id = StoreReceivedMessage(userId, item)) lastMessageId = std::max(lastMessageId, *id);
        // A page that is empty or brings no higher id ends the fetch, since the same request would
        // be answered the same way.
        if (lastMessageId == before || IsExiting()) break;
    }
}

std::optional<std::int64_t> TavrinChatManager::StoreReceivedMessage(int userId, const Json& item) {
    SqlUtils& database = DatabaseOf(userId);
    // The server is checked like any other peer: a message it cannot describe is left out.
    if (!item.is_object()) return std::nullopt;
    const auto serverId = OptionalInteger(item.value("id", Json()));
    const auto serverChatId = OptionalInteger(item.value("chatId", Json()));
    const auto fromUserId = OptionalInt32(item.value("fromUserId", Json()));
    const auto dateUtc = OptionalTime(item.value("dateUtc", Json()));
    const auto sentDateUtc = OptionalTime(item.value("sentDateUtc", Json()));
    // The sent date may be missing. The payload has to be present, though it may be null.
    if (!serverId || !serverChatId || !fromUserId || !dateUtc || !item.contains("payload")) {
        spdlog::debug("chat synchronisation: a received message lacks a field");
        return std::nullopt;
    }
    // One the store already holds is not stored twice.
    const Json known = database.ExecuteScalar("SELECT id FROM message WHERE serverId = ? AND (fromUserId IS NULL OR fromUserId <> ?) LIMIT 1",
                                              {*serverId, userId});
    // The id is still returned, so the caller can ask for what follows. This makes a repeated page
    // harmless.
    if (!known.is_null()) return serverId;

    // When several local chats share the server id, the message goes to the one with the highest
    // local id, the same one StartOrGetPrivateChat keeps.
    const Json chatRow = database.ExecuteScalar("SELECT id FROM chat WHERE serverId = ? ORDER BY id DESC LIMIT 1", {*serverChatId});
    std::int32_t chatId = 0;
    if (const auto found = OptionalInt32(chatRow)) {
        chatId = *found;
    } else {
        // The message gets a home at once, and the type and participant are filled in by a later
        // pass of SyncChatsWithServer, which the flag asks for.
        chatId = database.ExecuteInsert("INSERT INTO chat (serverId, type, participantId, status) VALUES (?, ?, NULL, ?)",
                                        {*serverChatId, std::string("unknown"), StatusText(TavrinChatStatus::Synchronized)});
        SyncDatabase();
    }
    // A missing sent date is stored as NULL rather than as a made-up time.
    SqlValue sent = nullptr;
    if (sentDateUtc) sent = *sentDateUtc;
    const std::int32_t messageId = database.ExecuteInsert(
        "INSERT INTO message (serverId, fromUserId, chatId, dateUtc, sentDateUtc, payload, status, readDateUtc) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, NULL)",
        {*serverId, *fromUserId, chatId, *dateUtc, sent, item["payload"], StatusText(TavrinChatStatus::Synchronized)});
    // A new message is added to a loaded chat at once. Otherwise it is read from the store when
    // needed.
    if (auto chat = LoadedChat(userId, chatId)) ReloadMessageFromDatabase(*chat, messageId);
    return serverId;
}
