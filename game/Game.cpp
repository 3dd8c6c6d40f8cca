/*
 * Runs one word game from set-up to report. Start builds the board and records the game; after
 * that Update watches for the end each frame while RespondToPlatePicked answers picks, and both
 * work on the words still left in Words. The first Update to see the end sets IsGameOver and
 * detaches RunFinish, which holds input around FinishGame. There the rewards and the finish record
 * are committed before the report opens. The timed waits of a reveal take the game's token, so
 * disposing of the game cancels them.
 */
#include "game/Game.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/TextFormat.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinUtils.h"
#include "game/GameConsts.h"

namespace {

constexpr GameColor White{1.0f, 1.0f, 1.0f, 1.0f};
constexpr GameColor Black{0.0f, 0.0f, 0.0f, 1.0f};

}  // namespace

// The screen and services are kept as plain pointers and not owned. The two functions are defaults
// in public members, so a caller can replace them before Start reads the dictionary.
Game::Game(std::string type, GameScreen& screen, GameServices& services)
    : Scene(&screen),
      Services(&services),
      Localize([](std::string_view text) { return TavrinLocalizer::Localize(text); }),
      ReadDictionaryText([](int id) { return GameConsts::GetDictionaryTextAsset(id); }) {
    Type = std::move(type);
}

Game::~Game() { _cancel.Cancel(); }

void Game::Dispose() {
    _cancel.Cancel();
    _life.End();
}

base::Task<> Game::Start() {
    // This must come first: it sets WordCountTarget, from which the ring count follows. Rings,
    // dictionary and background count must in turn be set before the plates are built and the
    // puzzle is laid.
    InitGameParameters();
    // A negative seed counts modulo 2^64, as the generator documents.
    Random = ::Random(static_cast<std::uint64_t>(static_cast<std::int64_t>(RandomSeed)));
    Perimeters = GameConsts::Perimeters;
    IsGameOver = false;
    PlayerName = Services->UserDisplayName();
    TryCount = 0;
    Stacks = RingCount(WordCountTarget);
    LoadDictionary();
    BackgroundCount = Scene->BackgroundPictureCount();
    BuildPlates();
    CreatePuzzle();
    // A board without words would be over, and won, at its first frame.
    if (WordCountActual == 0) {
        const std::string problem =
            fmt::format("No word of dictionary {} fits the board ({} wanted, words of {} to {} letters); {} does not start",
                        DictionaryId, WordCountTarget, MinimumLength, MaximumLength, Type);
        spdlog::error("{}", problem);
        throw NoWordsPlacedException(problem);
    }
    BoardWords.clear();
    // The words can be read only by popping, so a copy is emptied and Words stays whole for play.
    for (auto words = Words; !words.empty(); words.pop()) BoardWords.push_back(words.top());
    LevelRaised = false;
    InitGame();
    co_await Services->StartGame(Id, Type);
}

void Game::LoadDictionary() {
    LoadWords(ReadDictionaryText, DictionaryId);
}

void Game::Update() {
    // While input is disabled the check waits for a later frame. IsGameOver is set before the
    // finish starts, so no later frame can start a second one.
    if (Scene->IsInputEnabled() && !IsGameOver && CheckGameOver()) {
        IsGameOver = true;
        // A background task: its failure goes to the scheduler's unhandled-failure handler when it ends.
        RunFinish().Detach();
    }
    UpdateTexts();
}

// Sorts the ways a finish can end. Success, a refused save and other failures set _finished; a
// game that has gone does not, since writing a member could touch a destroyed object. A refused
// save is kept in `refused` and shown only after the inner block closes, when this method's input
// hold has been given back.
base::Task<> Game::RunFinish() {
    std::exception_ptr refused;
    {
        // A failing or cancelled finish still gives input back: the hold outlives the screen.
        InputHold block = Scene->HoldInput();
        try {
            co_await FinishGame();
        } catch (const base::OwnerGoneException&) {
            throw;  // the game has gone: nothing of it to mark
        } catch (const ProfileSaveException&) {
            // Undone already; the screen explains it instead of a report.
            refused = std::current_exception();
        } catch (...) {
            _finished = true;
            throw;
        }
    }
    _finished = true;
    if (refused) Scene->FinishRefused(refused);
}

base::Task<> Game::RespondToPlatePicked(int plate) {
    if (plate < 0 || plate >= static_cast<int>(Plates.size()))
        throw base::ArgumentException("The picked plate is not on the board.");
    const Plate& picked = Plates[static_cast<std::size_t>(plate)];
    // With no word left to find (the end is detected at the next frame) a pick means nothing.
    if (!picked.Visible || picked.Revealed() || IsGameOver || CatchWord().empty()) {
        Scene->PlaySFX("Switch2");
        co_return;
    }

    const std::u32string catchWord = CatchWord();
    int start = plate;
    const int direction = StartPlateAndDirection(start);
    // Zero is a valid direction; a negative one means that the pick is a miss.
    if (direction >= 0) {
        // The word is dropped only after its whole reveal and the pause, so the catch counts and
        // the next word appears when the player has seen it.
        co_await ExposeCatchWord(start, direction, static_cast<int>(catchWord.size()));
        ++WordCatches;
        // A 1 stays, because the rival already has the first word; otherwise writing 0 again
        // changes nothing.
        if (FirstCatch != 1) FirstCatch = 0;
        NextWord();
        ShuffleBackgrounds();
        Scene->PlaySFX("Switch1");
        UseTry();
        co_return;
    }

    // The miss that would use up the tries gets no help: with 5 allowed and 4 used, 4 + 1 reaches
    // the limit.
    if (TryCount + 1 >= MaxTryCount) {
        UseTry();
        co_return;
    }
    // Marks the plate where the sought word begins and turns the column to it. The loop stops at
    // the first match, so one plate is marked and one try used even if the word stands on the
    // board twice.
    for (Plate& help : Plates) {
        if (!help.First || help.DesignWord != catchWord) continue;
        Scene->TurnTowardPlate(help.Index, HelpTurnSeconds);
        help.Background = Plate::HelpPicture;
        help.TextColor = Black;
        UseTry();
        break;
    }
}

base::Task<> Game::ExposeCatchWord(int plate, int direction, int length) {
    // Dividing by the length gives long and short words the same total time: 5 letters take 0.1 s
    // each, and with the closing pause the whole takes about a second. The loop also ends early
    // when a plate has no neighbour in that direction.
    const double step = RevealMilliseconds / 1000.0 / length;
    int current = plate;
    for (int i = 0; i < length && current >= 0; ++i) {
        co_await RevealAfter(current, step);
        current = GetPlateNeighbour(current, direction);
    }
    co_await base::Delay(std::chrono::milliseconds(RevealMilliseconds), Token());
}

base::Task<> Game::RevealAfter(int plate, double seconds) {
    // A wait of its own that reads the token itself: see base/README.md, "Token copies in a loop".
    co_await base::DelayRealtime(seconds, Token());
    Plates[static_cast<std::size_t>(plate)].Reveal(Plate::RevealedPicture, White);
}

void Game::NextWord() {
    Scene->SlideCatchWord();
    // With no word left there is nothing to drop, and popping an empty list must not happen.
    if (!Words.empty()) Words.pop();
}

base::Task<> Game::FinishGame() {
    Scene->SetKeepInMemory(false);
    InputHold block = Scene->HoldInput();

    const bool won = PuzzleSucceeded();
    // Looked up after a loss too, so an unsupported pair throws before a batch is opened or
    // anything is earned.
    const int gold = GetGoldAmount(Style, Rival);
    // The gold, the level and the finish record stand or fall together.
    const std::unique_ptr<ProfileChangeBatch> batch = Services->OpenBatch();
    if (won) {
        if (gold > 0) co_await Services->EarnGold(Id, gold, 2147483647);
        co_await IncreasePlayerLevel();
    }

    Scene->ClearActiveSceneInstance();
    co_await Services->FinishGame(Id, won);
    // The batch may be null, and then there is nothing to commit. A commit that throws skips the
    // progression event and the report below, so neither tells of a result that was not saved.
    if (batch) co_await batch->Commit();

    Services->ProgressionEvent(won ? ProgressionStatus::Complete : ProgressionStatus::Fail,
                               base::Format("level{0}", PlayerLevel.Value()));

    // Built after IncreasePlayerLevel, because it reads LevelRaised and PlayerLevel.
    const ReportArguments arguments = Report(won, gold);
    Scene->GoToReport(arguments);
}

// Fills the optional parts only where they apply: the gold after a win, scores and the rival's
// name with a rival, the level when it was raised. Elsewhere the defaults of ReportArguments
// stand.
ReportArguments Game::Report(bool won, int gold) const {
    ReportArguments arguments;
    arguments.Sprite = won ? ReportPicture::WellDone : ReportPicture::Failure;
    arguments.IsWon = won;
    if (won) arguments.Stats = "+" + TavrinUtils::FormatGold(gold);
    arguments.Style = Style;
    arguments.Rival = Rival;
    arguments.RivalUserId = 0;
    arguments.Reason = EndReason();
    for (const std::u32string& word : BoardWords) arguments.Words.push_back(ToUtf8(word));
    // The player's catches take the words from the first asked on.
    arguments.WordsFound = std::clamp(WordCatches, 0, static_cast<int>(BoardWords.size()));
    if (!IsSinglePlayer()) {
        arguments.PlayerScore = WordCatches;
        arguments.RivalScore = RivalWordCatches();
        arguments.RivalName = RivalName();
    }
    if (LevelRaised) arguments.LevelReached = PlayerLevel.Value();
    return arguments;
}

void Game::UseTry() {
    // Holding left control makes the pick free: TryCount stays as it was.
    if (!Scene->IsLeftControlHeld()) ++TryCount;
}

int Game::GetGoldAmount(GameStyle style, GameRival rival) {
    const std::optional<int> gold = GameConsts::WinPoint(style, rival);
    if (!gold) throw base::NotSupportedException("This game style and rival pair is not supported.");
    return *gold;
}

// Picks one to four bytes by the size of the code point; the lead byte holds the top bits and each
// following byte six more. U+015F takes two: 0x15F >> 6 is 5, giving C5, and the low six bits 1F
// give 9F.
std::string Game::ToUtf8(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}
