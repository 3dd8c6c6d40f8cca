#include "game/UserMatchGame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "base/TextBounds.h"
#include "base/TextFormat.h"
#include "game/GameConsts.h"
#include "game/ProfileService.h"

namespace {

// Gold of a won match whose rival left before the finish time with few words caught.
constexpr int EarlyWinGold = 10;
// The latest finish time taken, milliseconds since 1970: later ones do not fit the clock's range.
constexpr double LatestFinishMilliseconds = 9.0e12;

// A counter written by a peer: a whole number from 0 to the largest int; none otherwise.
std::optional<int> CounterOf(const nlohmann::ordered_json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end()) return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return static_cast<int>(value);
    } else if (found->is_number_integer()) {
        const auto value = found->get<std::int64_t>();
        if (value >= 0 && value <= std::numeric_limits<int>::max()) return static_cast<int>(value);
    }
    return std::nullopt;
}

std::optional<bool> FlagOf(const nlohmann::ordered_json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
}

// A "players" key read as a user id; none for a key that is not a whole decimal number.
std::optional<std::int32_t> UserIdOf(const std::string& key) {
    std::int32_t id = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
    if (error != std::errc() || end != key.data() + key.size() || key.empty()) return std::nullopt;
    return id;
}

}  // namespace

UserMatchGame::UserMatchGame(GameScreen& screen, GameServices& services, std::shared_ptr<TavrinRemoteObject> remote)
    : Game("UserMatchGame", screen, services), RemoteObject(std::move(remote)) {
    Style = GameStyle::Match;
    Rival = GameRival::Anyone;
    MaximumLength = 8;
    DisplayFirstLetter = false;
}

UserMatchGame::Json* UserMatchGame::Room() const {
    if (!RemoteObject) return nullptr;
    Json& value = RemoteObject->Value();
    return value.is_object() ? &value : nullptr;
}

UserMatchGame::Json* UserMatchGame::PlayerEntry(std::int32_t userId) const {
    Json* room = Room();
    if (!room) return nullptr;
    const auto players = room->find("players");
    if (players == room->end() || !players->is_object()) return nullptr;
    const auto entry = players->find(std::to_string(userId));
    if (entry == players->end() || !entry->is_object()) return nullptr;
    return &*entry;
}

void UserMatchGame::InitGameParameters() {
    const std::string rivalNotFound = Localize("Rival user not found");
    Json* room = Room();
    const Json* players = nullptr;
    if (room)
        if (const auto found = room->find("players"); found != room->end() && found->is_object()) players = &*found;
    if (!players || players->size() != 2) throw MatchRefusedException(rivalNotFound);

    UserId = Services->UserId();
    const std::string own = std::to_string(UserId);
    std::optional<std::int32_t> rival;
    for (const auto& [key, entry] : players->items()) {
        if (key == own) continue;
        if (const auto id = UserIdOf(key); id && !rival) rival = id;
    }
    // Two entries, one of them the player's: anything else is no match of his.
    if (!rival || !players->contains(own)) throw MatchRefusedException(rivalNotFound);
    RivalUserId = *rival;

    const std::string unusable = Localize("The match could not start.");
    const std::optional<int> wordCount = CounterOf(*room, "wordCount");
    if (!wordCount || *wordCount < GameConsts::MinimumWordCountTarget || *wordCount > GameConsts::MaximumWordCountTarget)
        throw MatchRefusedException(unusable);
    WordCountTarget = *wordCount;

    const auto finish = room->find("finishTime");
    if (finish == room->end() || !finish->is_number()) throw MatchRefusedException(unusable);
    const double milliseconds = finish->get<double>();
    if (!std::isfinite(milliseconds) || milliseconds < 0 || milliseconds > LatestFinishMilliseconds)
        throw MatchRefusedException(unusable);
    FinishTime = TimePoint(std::chrono::duration_cast<TimePoint::duration>(
        std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds))));

    _rivalWordCatches = 0;
    RivalTryCount = 0;
    RivalIsQuit = false;
    HideRate = GameConsts::HideMax;
    ReadRivalCounters();
}

void UserMatchGame::InitGame() {
    MaxTryCount = WordCountActual + GameConsts::MinimumHelp;
    Scene->DisableRightLowerButton();
}

void UserMatchGame::WriteOwnCounters() {
    // Only the player's own entry, and only once the server has made it: the server owns the rest.
    Json* entry = PlayerEntry(UserId);
    if (!entry) return;
    (*entry)["catches"] = WordCatches;
    (*entry)["tryCount"] = TryCount;
    (*entry)["isQuit"] = IsQuit;
}

void UserMatchGame::ReadRivalCounters() {
    const Json* entry = PlayerEntry(RivalUserId);
    if (!entry) return;
    // A value missing or of another kind keeps what was read before.
    if (const auto catches = CounterOf(*entry, "catches")) _rivalWordCatches = *catches;
    if (const auto tries = CounterOf(*entry, "tryCount")) RivalTryCount = *tries;
    if (const auto quit = FlagOf(*entry, "isQuit")) RivalIsQuit = *quit;
    if (const auto name = entry->find("displayName"); name != entry->end() && name->is_string())
        _rivalName = ShownName(name->get<std::string>());
}

void UserMatchGame::Update() {
    WriteOwnCounters();
    // Once the end is detected the result is fixed; the rival's later counters would change what it shows.
    if (!IsGameOver) ReadRivalCounters();
    if (FirstCatch != 0 && _rivalWordCatches == 1 && WordCatches == 0) FirstCatch = 1;
    Game::Update();
}

bool UserMatchGame::IsTimeUp() const { return Services->ServerTime() >= FinishTime; }

bool UserMatchGame::CheckGameOver() const {
    return RivalIsQuit || IsQuit || IsTimeUp() || WordCatches >= WordCountActual ||
           _rivalWordCatches >= WordCountActual || TryCount >= MaxTryCount || RivalTryCount >= MaxTryCount;
}

bool UserMatchGame::PuzzleSucceeded() const {
    // A board without words is never won (such a match does not start).
    if (WordCountActual <= 0) return false;
    if (WordCatches >= WordCountActual) return true;
    if (RivalTryCount > MaxTryCount || (RivalTryCount == MaxTryCount && _rivalWordCatches < WordCountActual)) return true;
    if (IsTimeUp()) {
        if (WordCatches != _rivalWordCatches) return WordCatches > _rivalWordCatches;
        if (TryCount != RivalTryCount) return TryCount < RivalTryCount;
        return FirstCatch == 0;
    }
    return RivalIsQuit;
}

GameEndReason UserMatchGame::EndReason() const {
    // In the order PuzzleSucceeded weighs them, so the reason agrees with the result.
    if (WordCountActual > 0 && WordCatches >= WordCountActual) return GameEndReason::AllWordsFound;
    if (RivalTryCount > MaxTryCount || (RivalTryCount == MaxTryCount && _rivalWordCatches < WordCountActual))
        return GameEndReason::RivalOutOfTries;
    if (IsTimeUp()) return GameEndReason::TimeUp;
    if (IsQuit) return GameEndReason::Quit;
    if (RivalIsQuit) return GameEndReason::RivalQuit;
    if (_rivalWordCatches >= WordCountActual) return GameEndReason::RivalWon;
    if (TryCount >= MaxTryCount) return GameEndReason::OutOfTries;
    return GameEndReason::Quit;
}

int UserMatchGame::WonGold() const {
    const int full = GetGoldAmount(Style, Rival);
    if (_rivalWordCatches > 4 || WordCatches >= WordCountActual) return full;
    if (Services->ServerTime() <= FinishTime) return EarlyWinGold;
    return full;
}

base::Task<> UserMatchGame::FinishGame() {
    Scene->SetKeepInMemory(false);
    InputHold block = Scene->HoldInput();

    const bool won = PuzzleSucceeded();
    const int gold = won ? WonGold() : 0;
    // The report tells what ended the match now, not what the clock says once the calls are done.
    const GameEndReason reason = EndReason();
    // The gold and the finish record stand or fall together.
    const std::unique_ptr<ProfileChangeBatch> batch = Services->OpenBatch();
    if (won) co_await Services->EarnGold(Id, gold, 2147483647);

    Scene->ClearActiveSceneInstance();
    co_await Services->FinishGame(Id, won);
    if (batch) co_await batch->Commit();

    Services->ProgressionEvent(won ? ProgressionStatus::Complete : ProgressionStatus::Fail,
                               base::Format("level{0}", PlayerLevel.Value()));

    ReportArguments arguments = Report(won, gold);
    arguments.Reason = reason;
    arguments.RivalUserId = RivalUserId;
    Scene->GoToReport(arguments);
}

base::Task<> UserMatchGame::IncreasePlayerLevel() { co_await Services->IncreaseWinCount(Rival); }

base::Task<> UserMatchGame::DecreasePlayerLevel() { co_return; }

std::string UserMatchGame::TimeText() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(FinishTime - Services->ServerTime());
    return base::Format("{0:mm\\:ss}", base::TimeSpan{std::max<std::int64_t>(0, left.count())});
}

void UserMatchGame::UpdateTexts() {
    const auto left = std::chrono::duration<double>(FinishTime - Services->ServerTime()).count();
    GameTexts texts;
    texts.LeftPlayerName = PlayerName;
    texts.LeftUpperText = base::Format(Localize("Catch\n{0}/{1}"), WordCatches, WordCountActual);
    texts.LeftLowerText = base::Format(Localize("Try\n{0}/{1}"), TryCount, MaxTryCount);
    texts.RightPlayerName = _rivalName;
    texts.RightUpperText = base::Format(Localize("Try\n{0}/{1}"), RivalTryCount, MaxTryCount);
    texts.RightLowerText = base::Format(Localize("Catch\n{0}/{1}"), _rivalWordCatches, WordCountActual);
    texts.CatchWord = ToUtf8(CatchWord());
    texts.TimeText = TimeText();
    texts.TimeUrgent = left <= UrgentSeconds;
    Scene->ShowTexts(texts);
}

std::string UserMatchGame::ShownName(const std::string& name) {
    std::string shown;
    for (const char c : name)
        if (c != '<' && c != '>' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) shown.push_back(c);
    return base::BoundText(shown, ProfileService::MaximumDisplayNameLength);
}
