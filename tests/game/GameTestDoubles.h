#pragma once
// Recording doubles of the play screen and the game service, a deterministic word list, and a harness
// that plays a game headless the way the play screen drives it.

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Task.h"
#include "game/Game.h"
#include "game/GameScreen.h"
#include "game/GameServices.h"
#include "puzzle/Random.h"
#include "support/HeadlessLoop.h"

namespace gametest {

// Records everything the game asks of the screen.
class FakeScreen : public GameScreen {
public:
    GameTexts Texts;
    int TextUpdates = 0;
    std::optional<bool> TimeLabelVisible;
    int MenuAttached = 0;
    std::vector<std::string> Sounds;
    std::vector<std::pair<int, double>> Turns;
    int Slides = 0;
    int Blocks = 0;
    int MaxBlocks = 0;
    bool ControlHeld = false;
    int Pictures = 8;
    std::optional<bool> KeepInMemory;
    int ActiveInstanceCleared = 0;
    std::vector<ReportArguments> Reports;
    int RightLowerButtonDisabled = 0;
    std::vector<std::exception_ptr> Refusals;

    void ShowTexts(const GameTexts& texts) override {
        Texts = texts;
        ++TextUpdates;
    }
    void SetTimeLabelVisible(bool visible) override { TimeLabelVisible = visible; }
    void AttachMenuToRightLowerButton() override { ++MenuAttached; }
    void PlaySFX(std::string_view name) override { Sounds.emplace_back(name); }
    void TurnTowardPlate(int plate, double seconds) override { Turns.emplace_back(plate, seconds); }
    void SlideCatchWord() override { ++Slides; }
    void DisableInput() override { MaxBlocks = std::max(MaxBlocks, ++Blocks); }
    void EnableInput() override { --Blocks; }
    bool IsInputEnabled() const override { return Blocks == 0; }
    bool IsLeftControlHeld() const override { return ControlHeld; }
    int BackgroundPictureCount() const override { return Pictures; }
    void SetKeepInMemory(bool keep) override { KeepInMemory = keep; }
    void ClearActiveSceneInstance() override { ++ActiveInstanceCleared; }
    void GoToReport(const ReportArguments& arguments) override { Reports.push_back(arguments); }
    void DisableRightLowerButton() override { ++RightLowerButtonDisabled; }
    void FinishRefused(std::exception_ptr failure) override { Refusals.push_back(failure); }
};

// Records every service call as one line of text, in call order.
class FakeServices : public GameServices {
public:
    std::vector<std::string> Calls;
    std::vector<std::pair<ProgressionStatus, std::string>> Progressions;
    bool FailFinish = false;
    // Frames each profile-changing call takes before it ends, as a call over the network would.
    int DelayFrames = 0;

    // Waits DelayFrames frames.
    base::Task<> Later() {
        for (int i = 0; i < DelayFrames; ++i) co_await base::NextFrame();
    }

    std::int32_t UserLevel(GameStyle style) override {
        Calls.push_back("UserLevel " + std::to_string(static_cast<int>(style)));
        return 0;
    }
    std::string UserDisplayName() override {
        Calls.emplace_back("UserDisplayName");
        return "Ada";
    }
    base::Task<> StartGame(std::string gameId, std::string gameType) override {
        Calls.push_back("StartGame " + gameId + " " + gameType);
        co_return;
    }
    base::Task<> EarnGold(std::string gameId, int gold, int maximumGold) override {
        Calls.push_back("EarnGold " + gameId + " " + std::to_string(gold) + " " + std::to_string(maximumGold));
        co_await Later();
    }
    base::Task<> IncreaseLevel(GameStyle style) override {
        Calls.push_back("IncreaseLevel " + std::to_string(static_cast<int>(style)));
        co_await Later();
    }
    base::Task<> DecreaseLevel(GameStyle style) override {
        Calls.push_back("DecreaseLevel " + std::to_string(static_cast<int>(style)));
        co_return;
    }
    base::Task<> IncreaseWinCount(GameRival rival) override {
        Calls.push_back("IncreaseWinCount " + std::to_string(static_cast<int>(rival)));
        co_return;
    }
    base::Task<> FinishGame(std::string gameId, bool won) override {
        Calls.push_back("FinishGame " + gameId + (won ? " won" : " lost"));
        co_await Later();
        if (FailFinish) throw std::runtime_error("server down");
    }
    void ProgressionEvent(ProgressionStatus status, std::string progression) override {
        Progressions.emplace_back(status, std::move(progression));
    }
};

// A word list of `perLength` made-up words for every length 4..8, one a line.
inline std::string WordListText(int perLength = 150) {
    static const std::string letters = "EEEEEEEEEETTTTTTTAAAAAAOOOOOIIIIINNNNNSSSSHHHRRRDDLLCCUMWFGYPBVK";
    Random random(2024);
    std::string text;
    for (int length = 4; length <= 8; ++length) {
        for (int n = 0; n < perLength; ++n) {
            for (int j = 0; j < length; ++j)
                text.push_back(letters[static_cast<std::size_t>(random.Next(0, static_cast<int>(letters.size())))]);
            text.push_back('\n');
        }
    }
    return text;
}

// One game of type G played headless: frames as the play screen runs them, taps with input blocked.
// The services are S, default-constructed.
template <class G, class S = FakeServices>
struct Harness {
    std::vector<std::exception_ptr> unhandled;
    HeadlessLoop loop;
    FakeScreen screen;
    S services;
    // Held apart so a test can destroy the game while one of its tasks waits.
    std::unique_ptr<G> owned = std::make_unique<G>(screen, services);
    G& game = *owned;

    explicit Harness(int level = 0, std::int32_t seed = 7) {
        loop.scheduler.SetUnhandledExceptionHandler([this](std::exception_ptr e) { unhandled.push_back(e); });
        game.Id = "game-1";
        game.PlayerLevel = PlayerLevel(level);
        game.RandomSeed = seed;
        game.Localize = [](std::string_view text) { return std::string(text); };
        game.ReadDictionaryText = [](int) { return WordListText(); };
    }

    // Starts the game and lets the start finish.
    void Start() {
        base::Task<> start = game.Start();
        while (!start.IsCompleted()) loop.RunFrames(1);
        start.Result();
    }

    // One frame: the scheduler's work, then the game's step.
    void Frame() {
        loop.RunFrames(1);
        game.Update();
    }

    // Taps plate `plate` with input blocked until the answer ends; answers the frames it took.
    int Tap(int plate) {
        screen.DisableInput();
        base::Task<> answer = game.RespondToPlatePicked(plate);
        int frames = 0;
        while (!answer.IsCompleted()) {
            Frame();
            ++frames;
        }
        screen.EnableInput();
        answer.Result();
        return frames;
    }

    // The plate where the current catch word was placed; -1 when none.
    int CatchWordStart() const {
        for (const Plate& plate : game.Plates)
            if (plate.First && plate.DesignWord == game.CatchWord()) return plate.Index;
        return -1;
    }

    // A live plate through which the current catch word does not read; -1 when none.
    int MissPlate() const {
        for (const Plate& plate : game.Plates) {
            if (!plate.Visible || plate.Revealed() || plate.IsEmpty()) continue;
            int start = plate.Index;
            if (game.StartPlateAndDirection(start) < 0) return plate.Index;
        }
        return -1;
    }

    // A hidden plate; -1 when none.
    int HiddenPlate() const {
        for (const Plate& plate : game.Plates)
            if (!plate.Visible) return plate.Index;
        return -1;
    }

    // Runs frames until the finish has ended, at most `limit`.
    void RunToFinish(int limit = 20000) {
        for (int i = 0; i < limit && !game.IsFinished(); ++i) Frame();
    }

    // Catches every word by tapping its start plate, then runs to the finish.
    void Solve() {
        while (!game.CatchWord().empty()) Tap(CatchWordStart());
        RunToFinish();
    }
};

}  // namespace gametest
