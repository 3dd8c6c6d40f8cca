// lettrix-board: builds one board with the real game objects and prints it, or plays it headless.
// A developer tool: the same seed and options always print the same board.

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "base/EnumNames.h"
#include "base/Exceptions.h"
#include "base/FrameClock.h"
#include "base/Scheduler.h"
#include "engine/FrameLoop.h"
#include "game/BoardCode.h"
#include "game/DailyBoard.h"
#include "game/GameConsts.h"
#include "game/GameScreen.h"
#include "game/LettrixGameServices.h"
#include "game/ProfileService.h"
#include "game/SoloGames.h"
#include "platform/DataFolderLock.h"
#include "platform/DataFolder.h"

namespace {

// A play screen with nothing to show: it keeps the input blocks and the report arguments.
class HeadlessScreen : public GameScreen {
public:
    // Empty until the game sends the player to the report, so a game that never gets there leaves
    // it empty and main counts it as lost.
    std::optional<ReportArguments> Report;

    void ShowTexts(const GameTexts&) override {}
    void SetTimeLabelVisible(bool) override {}
    void AttachMenuToRightLowerButton() override {}
    void PlaySFX(std::string_view) override {}
    void TurnTowardPlate(int, double) override {}
    void SlideCatchWord() override {}
    // Blocks are counted rather than flagged: after two DisableInput calls it takes two
    // EnableInput calls to reach 0 and read as enabled again. Each call therefore needs its
    // partner.
    void DisableInput() override { ++_blocks; }
    void EnableInput() override { --_blocks; }
    bool IsInputEnabled() const override { return _blocks == 0; }
    bool IsLeftControlHeld() const override { return false; }
    int BackgroundPictureCount() const override { return 8; }
    void SetKeepInMemory(bool) override {}
    void ClearActiveSceneInstance() override {}
    void GoToReport(const ReportArguments& arguments) override { Report = arguments; }

private:
    int _blocks = 0;
};

// Answers the game services with nothing stored, for printing a board without a profile.
class NoServices : public GameServices {
public:
    // The same level answers for every style. main passes the --level value here, or 0 when none
    // was given.
    explicit NoServices(std::int32_t level) : _level(level) {}
    std::int32_t UserLevel(GameStyle) override { return _level; }
    std::string UserDisplayName() override { return "-"; }
    base::Task<> StartGame(std::string, std::string) override { co_return; }
    base::Task<> EarnGold(std::string, int, int) override { co_return; }
    base::Task<> IncreaseLevel(GameStyle) override { co_return; }
    base::Task<> DecreaseLevel(GameStyle) override { co_return; }
    base::Task<> IncreaseWinCount(GameRival) override { co_return; }
    base::Task<> FinishGame(std::string, bool) override { co_return; }
    void ProgressionEvent(ProgressionStatus, std::string) override {}

private:
    std::int32_t _level;
};

// The solo styles return from the switch. Match, and a value that fits no case, fall through to
// the throw. ParseStyle never answers Match, so the refusal concerns a style that came from a
// decoded code or from the daily fields.
std::unique_ptr<Game> MakeGame(GameStyle style, GameScreen& screen, GameServices& services) {
    switch (style) {
        case GameStyle::Practice: return std::make_unique<PracticeGame>(screen, services);
        case GameStyle::Casual: return std::make_unique<CasualGame>(screen, services);
        case GameStyle::Paced: return std::make_unique<PacedGame>(screen, services);
        case GameStyle::Veteran: return std::make_unique<VeteranGame>(screen, services);
        case GameStyle::Pro: return std::make_unique<ProGame>(screen, services);
        case GameStyle::Match: break;
    }
    throw base::ArgumentException("lettrix-board plays the solo styles only");
}

// The dictionary row whose resource name is `name`, ignoring case.
nlohmann::ordered_json FindDictionary(const std::string& name) {
    // Takes its argument by value, so the caller's text keeps its case for messages. The cast to
    // unsigned char is needed because std::tolower is undefined for negative char values, which
    // UTF-8 bytes can be.
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // Gathered while searching, so that by the time the loop ends without a match it names every
    // row for the error text.
    std::string known;
    for (const auto& row : GameConsts::GetDictionaries()) {
        const auto resource = row["resource"].get<std::string>();
        if (lower(resource) == lower(name)) return row;
        known += (known.empty() ? "" : ", ") + resource;
    }
    throw base::ArgumentException("unknown dictionary '" + name + "' (one of: " + known + ")");
}

// The default case covers the -1 that WordDirection and PlacedWord use for no direction.
const char* DirectionName(int direction) {
    switch (direction) {
        case Board::Rising: return "rising";
        case Board::Level: return "level";
        case Board::Falling: return "falling";
        default: return "none";
    }
}

// The direction in which `word` reads from plate `start`, or -1.
int WordDirection(const Game& game, int start, const std::u32string& word) {
    // The first direction that fits wins, in this order. A one-letter word therefore reads as
    // rising wherever its letter stands, since no neighbour is ever looked at.
    for (const int d : {Board::Rising, Board::Level, Board::Falling}) {
        int current = start;
        std::size_t i = 0;
        // i reaches word.size() only when every letter matched. A wrong letter breaks out early,
        // and a negative neighbour stops the loop with i still short of the size.
        for (; i < word.size() && current >= 0; ++i) {
            if (game.Plates[static_cast<std::size_t>(current)].Letter != word[i]) break;
            // The neighbour is asked for only while letters remain. For a three-letter word that
            // is after letters 0 and 1 but not after 2, so a word that ends at the edge of the
            // board still matches.
            if (i + 1 < word.size()) current = game.GetPlateNeighbour(current, d);
        }
        if (i == word.size()) return d;
    }
    return -1;
}

// Start and Direction keep -1 when no plate is marked as the first plate of the word. Direction
// alone is -1 when such a plate exists but the letters do not read from it.
struct PlacedWord {
    std::u32string Word;
    int Start = -1;
    int Direction = -1;
};

// The words still to find, in the order they were placed (the catch word last).
std::vector<PlacedWord> PlacedWords(const Game& game) {
    // A copy, because a stack can be read through only by popping it, and the game still needs its
    // own.
    auto words = game.Words;
    std::vector<std::u32string> stack;
    while (!words.empty()) {
        stack.push_back(words.top());
        words.pop();
    }
    std::vector<PlacedWord> placed;
    // Popping gives the newest word first, so the walk goes backwards. Words pushed as A, B, C are
    // popped as C, B, A and listed here as A, B, C, which leaves the top of the stack at the end.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        PlacedWord entry{*it, -1, -1};
        for (const Plate& plate : game.Plates) {
            // Both tests are needed: DesignWord names the word, and First picks the one plate at
            // which reading starts. The first plate that passes ends the search.
            if (plate.First && plate.DesignWord == *it) {
                entry.Start = plate.Index;
                entry.Direction = WordDirection(game, plate.Index, *it);
                break;
            }
        }
        placed.push_back(entry);
    }
    return placed;
}

// An empty plate gives an empty string, which PrintJson writes as "". PrintText tests for
// emptiness itself, because it needs a space there to keep the columns aligned.
std::string Letter(const Plate& plate) { return plate.IsEmpty() ? std::string() : Game::ToUtf8(std::u32string(1, plate.Letter)); }

void PrintText(const Game& game, const std::string& dictionary, std::int32_t seed, const std::string& code) {
    std::cout << game.Type << " level " << game.PlayerLevel.Value() << ", " << dictionary << ", seed " << seed << ": "
              << game.Stacks << " rings of " << game.Perimeters << " plates, " << game.WordCountActual << " of "
              << game.WordCountTarget << " words, hide rate " << game.HideRate << "\n";
    std::cout << "code " << code << "\n";
    // Rings from the top down; each ring as the camera sees it unrolled, so level words read left to right.
    for (int ring = game.Stacks - 1; ring >= 0; --ring) {
        // The extra space keeps one-digit and two-digit ring numbers in the same column.
        std::cout << (ring < 10 ? "ring  " : "ring ") << ring << "  ";
        for (int position = game.Perimeters - 1; position >= 0; --position) {
            // Plates lie ring by ring from the bottom, so with 12 plates to a ring, position 5 of
            // ring 2 is plate 2 * 12 + 5 = 29.
            const Plate& plate = game.Plates[static_cast<std::size_t>(ring * game.Perimeters + position)];
            // A hidden plate prints as a dot and a visible one without a letter as a space, so the
            // two can be told apart.
            std::cout << (!plate.Visible ? std::string(".") : plate.IsEmpty() ? std::string(" ") : Letter(plate));
        }
        std::cout << "\n";
    }
    std::cout << "words in placement order (the last one is asked first):\n";
    int n = 0;
    for (const PlacedWord& w : PlacedWords(game)) {
        // Undoes the index formula used for the rings above: with 12 plates to a ring, plate 29
        // gives ring 29 / 12 = 2 and position 29 % 12 = 5.
        std::cout << "  " << ++n << ". " << Game::ToUtf8(w.Word) << " from plate " << w.Start << " (ring "
                  << w.Start / game.Perimeters << ", position " << w.Start % game.Perimeters << "), direction "
                  << w.Direction << " " << DirectionName(w.Direction) << "\n";
    }
}

void PrintJson(const Game& game, const std::string& dictionary, std::int32_t seed, const std::string& code) {
    // The ordered variant writes keys in the order they are set here. The plain json type would
    // sort them by name.
    nlohmann::ordered_json out;
    out["seed"] = seed;
    out["style"] = std::string(base::EnumToString(game.Style));
    out["level"] = game.PlayerLevel.Value();
    out["dictionary"] = dictionary;
    out["code"] = code;
    out["stacks"] = game.Stacks;
    out["perimeters"] = game.Perimeters;
    out["wordCountTarget"] = game.WordCountTarget;
    out["wordCountActual"] = game.WordCountActual;
    out["hideRate"] = game.HideRate;
    out["maxTryCount"] = game.MaxTryCount;
    // Not every style is a TimedGame. For the others the cast gives null, and timeToFinish is
    // written as 0 so that the key is always present.
    const auto* timed = dynamic_cast<const TimedGame*>(&game);
    out["timeToFinish"] = timed ? timed->TimeToFinish : 0.0f;
    auto words = nlohmann::ordered_json::array();
    for (const PlacedWord& w : PlacedWords(game))
        words.push_back({{"word", Game::ToUtf8(w.Word)}, {"start", w.Start}, {"direction", w.Direction}});
    out["words"] = std::move(words);
    auto plates = nlohmann::ordered_json::array();
    for (const Plate& p : game.Plates) {
        // A braced list made up only of pairs that begin with a string becomes a JSON object, not
        // an array. Adding an element of another shape would change that.
        plates.push_back({{"index", p.Index},
                          {"letter", Letter(p)},
                          {"visible", p.Visible},
                          {"first", p.First},
                          {"designWord", Game::ToUtf8(p.DesignWord)},
                          {"background", p.Background}});
    }
    out["plates"] = std::move(plates);
    std::cout << out.dump(2) << "\n";
}

// Runs frames as the play screen does until `task` ends, then answers its result.
void RunUntilDone(engine::FrameLoop& frames, Game& game, base::Task<>& task, bool update) {
    // A task that has already completed runs no frame at all.
    while (!task.IsCompleted()) {
        frames.RunFrame();
        // main passes false while Start is still building the board, and Play passes true so that
        // the game moves on together with its pick.
        if (update) game.Update();
    }
    task.Result();
}

// A live plate through which the catch word does not read; -1 when there is none.
int MissPlate(const Game& game) {
    for (const Plate& plate : game.Plates) {
        // Only a plate that is shown, not yet revealed and carries a letter counts as live.
        if (!plate.Visible || plate.Revealed() || plate.IsEmpty()) continue;
        // The call gets a local variable, and plate.Index is what is returned, so the answer does
        // not depend on what the call does to start.
        int start = plate.Index;
        if (game.StartPlateAndDirection(start) < 0) return plate.Index;
    }
    return -1;
}

// A plate of the catch word's placement that is not revealed yet, from the middle out, to show that
// any plate of the word catches it; -1 when every plate of it was revealed by crossing words.
int CatchPlate(const Game& game) {
    const std::u32string word = game.CatchWord();
    for (const Plate& plate : game.Plates) {
        if (!plate.First || plate.DesignWord != word) continue;
        const int direction = WordDirection(game, plate.Index, word);
        // The plate is marked as the start of the word, but the letters do not read from it in any
        // direction, so there is no path to follow.
        if (direction < 0) return -1;
        // The plates of the word in reading order. WordDirection has just walked the same
        // neighbours and found each of them, so none of the steps below can run off the board.
        std::vector<int> path{plate.Index};
        while (path.size() < word.size()) path.push_back(game.GetPlateNeighbour(path.back(), direction));
        for (std::size_t step = 0; step < path.size(); ++step) {
            // Middle, then alternately one further on each side.
            const std::size_t middle = path.size() / 2;
            // With five plates, middle is 2 and steps 0 to 4 give 2, 1, 3, 0, 4. With four plates,
            // middle is also 2 and the steps give 2, 1, 3, 0. Each plate is tried once.
            const std::size_t at = step % 2 == 0 ? middle + step / 2 : middle - (step + 1) / 2;
            if (at < path.size() && !game.Plates[static_cast<std::size_t>(path[at])].Revealed()) return path[at];
        }
        return -1;
    }
    return -1;
}

// Picks through RespondToPlatePicked with input blocked, as the play screen does; then lets the end show.
void Play(engine::FrameLoop& frames, Game& game, HeadlessScreen& screen, int misses) {
    int picks = 0;
    const auto pick = [&](int plate, const char* intent) {
        // Read before the pick, because a catch moves the game on to another word and the line
        // printed below must name the one that was asked.
        const std::string word = Game::ToUtf8(game.CatchWord());
        // The pick itself does not tell whether it hit; a rise of WordCatches over this value
        // does.
        const int before = game.WordCatches;
        // Paired with the EnableInput after the task. Without that partner the block count would
        // never return to 0 and the screen would stay disabled for all later picks.
        screen.DisableInput();
        base::Task<> answer = game.RespondToPlatePicked(plate);
        RunUntilDone(frames, game, answer, true);
        screen.EnableInput();
        std::cout << "pick " << ++picks << ": plate " << plate << " (" << intent << " " << word << "): "
                  << (game.WordCatches > before ? "caught" : "missed") << ", tries " << game.TryCount << "/"
                  << game.MaxTryCount << "\n";
        // One more frame with input open again, so that the game can react to the unblocked screen
        // before the next plate is chosen.
        frames.RunFrame();
        game.Update();
    };
    // May make fewer wrong picks than asked: it stops when the misses end the game or when no live
    // plate lies outside the catch word.
    for (int i = 0; i < misses && !game.IsGameOver; ++i) {
        const int plate = MissPlate(game);
        if (plate < 0) break;
        pick(plate, "miss for");
    }
    while (!game.IsGameOver && !game.CatchWord().empty()) {
        const int plate = CatchPlate(game);
        if (plate < 0) {
            std::cout << "the catch word " << Game::ToUtf8(game.CatchWord()) << " has no plate left to pick\n";
            // No pick can bring this game to its end any more, so it is marked as quit before the
            // closing frames run.
            game.IsQuit = true;
            break;
        }
        pick(plate, "catch");
    }
    // Lets whatever follows the last pick play out, including the report that main reads. The cap
    // makes the tool return even if the game never counts as finished.
    for (int i = 0; i < 100000 && !game.IsFinished(); ++i) {
        frames.RunFrame();
        game.Update();
    }
}

// Case does not matter, so "pro" and "PRO" both give Pro. Match is passed over, which makes it an
// unknown style on the command line.
std::optional<GameStyle> ParseStyle(const std::string& text) {
    for (const auto& [style, name] : base::EnumNames<GameStyle>::Members) {
        if (style == GameStyle::Match) continue;
        std::string a = text, b(name);
        for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (a == b) return style;
    }
    return std::nullopt;
}

// A code or date that names no board: exit status 2, unlike the other refusals (1).
class NoSuchBoard : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

// The options settle style, level, seed and dictionary, the game is built from these four and
// started, and the board is printed; only with --play do picks and an outcome line follow. It
// answers 0 on success, 2 for a code or date without a board and 1 for any other exception.
int main(int argc, char** argv) {
    CLI::App cli{"lettrix-board: build a board with the game's own rules and print or play it."};
    std::string dictionaryName = "English";
    std::string styleName = "Casual";
    // Optional, so that an explicit 0 differs from no level at all: with --play only a missing
    // level falls back to the profile's.
    std::optional<std::int32_t> level;
    std::optional<std::int32_t> seed;
    int colors = 3;
    bool json = false;
    bool play = false;
    int misses = 0;
    std::string dataDir;
    std::optional<std::string> daily;
    std::optional<std::string> code;
    auto* dictOption = cli.add_option("--dict", dictionaryName, "Word list: English, Dutch, French, German, Italian, Names, Norwegian, "
                                             "Spanish or Turkish")->capture_default_str();
    auto* styleOption = cli.add_option("--style", styleName, "Practice, Casual, Paced, Veteran or Pro")->capture_default_str();
    auto* levelOption = cli.add_option("--level", level, "The player's level in the style (default: 0, or the profile's with --play)");
    auto* seedOption = cli.add_option("--seed", seed, "Seed of the board (default: a random one, printed)");
    auto* dailyOption = cli.add_option("--daily", daily, "Print the daily board of this UTC date, YYYY-MM-DD (with --dict)");
    auto* codeOption = cli.add_option("--code", code, "Print the board this code names");
    cli.add_option("--colors", colors, "Number of plate colours, 1 to 7")->capture_default_str()->check(CLI::Range(1, 7));
    cli.add_flag("--json", json, "Print the board as one JSON object");
    cli.add_flag("--play", play, "Play the board to its end with the profile in --data-dir");
    cli.add_option("--miss", misses, "With --play: make this many wrong picks first")->check(CLI::NonNegativeNumber);
    cli.add_option("--data-dir", dataDir, "Folder of the profile used by --play (default: the user's data folder)");
    // A daily board or a code fixes what the other options would choose.
    dailyOption->excludes(codeOption, seedOption, styleOption, levelOption);
    // A code carries its dictionary, so --dict is shut out here, while a daily board still needs
    // one. --colors stays allowed with both, since neither fixes the colours.
    codeOption->excludes(dictOption, seedOption, styleOption, levelOption);
    // On --help or a bad option this macro returns from main with the exit code of CLI11, so
    // nothing below runs.
    CLI11_PARSE(cli, argc, argv);

    try {
        // May be empty at this point. The test for that comes after the code has been read,
        // because a code replaces the style.
        std::optional<GameStyle> style = ParseStyle(styleName);
        if (code) {
            const BoardCodeReading reading = BoardCode::Decode(*code);
            if (!reading.Fields) throw NoSuchBoard("not a board code: " + reading.Error);
            style = reading.Fields->Style;
            level = reading.Fields->Level;
            seed = reading.Fields->Seed;
            // The id is turned back into a resource name, so that a code and --dict both go
            // through the lookup below.
            dictionaryName = GameConsts::GetDictionary(reading.Fields->DictionaryId).value()["resource"].get<std::string>();
        }
        if (!style) throw base::ArgumentException("unknown style '" + styleName + "' (Practice, Casual, Paced, Veteran or Pro)");
        const nlohmann::ordered_json dictionary = FindDictionary(dictionaryName);
        const std::string resource = dictionary["resource"].get<std::string>();
        if (daily) {
            BoardFields fields;
            // This inner try covers the date alone. It turns the refusal into NoSuchBoard, which
            // exits with 2, where the same exception type from elsewhere exits with 1.
            try {
                fields = DailyBoard::Fields(*daily, dictionary["id"].get<int>());
            } catch (const base::ArgumentException& e) {
                throw NoSuchBoard(std::string("no daily board: ") + e.what());
            }
            style = fields.Style;
            level = fields.Level;
            seed = fields.Seed;
        }
        if (!seed) {
            std::random_device device;
            // The device gives an unsigned value and the seed is signed, so the upper half comes
            // out negative: 4294967295 becomes -1.
            seed = static_cast<std::int32_t>(device());
        }

        // The order of the locals from here on matters. They are destroyed in reverse, so the game
        // goes first, then the services and the screen it refers to, and the scheduler and its
        // clock last.
        base::FrameClock clock = base::FrameClock::FixedStep();
        base::Scheduler scheduler(clock);
        base::Scheduler::Scope scope(scheduler);
        std::exception_ptr failure;
        // Keeps the exception instead of throwing inside a frame. A later one replaces an earlier
        // one, and main rethrows what is left after the play.
        scheduler.SetUnhandledExceptionHandler([&](std::exception_ptr e) { failure = e; });
        // The program's own frame, with nothing to show: tasks only.
        engine::FrameLoop frames(engine::FrameLoop::Parts{.Scheduler = &scheduler});

        HeadlessScreen screen;
        // Declared before the two services so that it is destroyed after them: the folder stays
        // locked until the profile service is gone.
        std::optional<platform::DataFolderLock> folderLock;
        std::unique_ptr<ProfileService> service;
        std::unique_ptr<GameServices> services;
        if (play) {
            const auto folder = platform::ResolveDataFolder(
                dataDir.empty() ? std::nullopt : std::optional<std::filesystem::path>(dataDir));
            // The game on the same folder would lose this tool's saves or its own.
            folderLock.emplace(folder);
            service = std::make_unique<ProfileService>(folder);
            services = std::make_unique<LettrixGameServices>(*service);
        } else {
            services = std::make_unique<NoServices>(level.value_or(0));
        }

        // Read before the game starts, since playing can change both level and gold, and the
        // outcome line compares before with after.
        const std::int32_t levelBefore = services->UserLevel(*style);
        const std::int32_t goldBefore = service ? service->UserGold() : 0;
        std::unique_ptr<Game> game = MakeGame(*style, screen, *services);
        game->Id = "lettrix-board";
        game->DictionaryId = dictionary["id"].get<int>();
        game->RandomSeed = *seed;
        // With --play --level 5 and a profile at level 2, the board is built for level 5, while
        // the outcome line still counts from the profile's 2.
        game->PlayerLevel = PlayerLevel(level.value_or(levelBefore));
        game->ColorVariation = colors;
        game->Localize = [](std::string_view text) { return std::string(text); };

        base::Task<> start = game->Start();
        RunUntilDone(frames, *game, start, false);

        // Built from the values really used, so a board from a random seed can be printed again
        // with --code.
        const std::string boardCode = BoardCode::Encode(
            BoardFields{*seed, game->DictionaryId, *style, game->PlayerLevel.Value()});
        if (json) PrintJson(*game, resource, *seed, boardCode);
        else PrintText(*game, resource, *seed, boardCode);
        // The outcome line below reads service, which is null without --play, so this return must
        // stay ahead of it.
        if (!play) return 0;

        Play(frames, *game, screen, misses);
        if (failure) std::rethrow_exception(failure);
        const bool won = screen.Report && screen.Report->IsWon;
        std::cout << "outcome: " << (won ? "won" : "lost") << ", tries used " << game->TryCount << "/"
                  << game->MaxTryCount << ", gold earned " << service->UserGold() - goldBefore << ", "
                  << base::EnumToString(*style) << " level " << levelBefore << " -> " << services->UserLevel(*style)
                  << "\n";
        return 0;
    } catch (const NoSuchBoard& e) {
        // This handler has to come before the one for std::exception, a base of NoSuchBoard, which
        // would otherwise catch it and answer 1. Messages go to the error stream, so standard
        // output holds no error text among the JSON.
        std::cerr << "lettrix-board: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "lettrix-board: " << e.what() << "\n";
        return 1;
    }
}
