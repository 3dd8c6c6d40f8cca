#include "game/WordBotMatchGame.h"

#include <cstdint>
#include <limits>
#include <random>

#include "base/Scheduler.h"
#include "base/TextFormat.h"
#include "game/GameConsts.h"

WordBotMatchGame::WordBotMatchGame(GameScreen& screen, GameServices& services)
    : TimedGame("WordBotMatchGame", GameStyle::Match, 8, false, 0.0f, screen, services),
      GeneralRandom(DefaultGeneralRandom()) {
    Rival = GameRival::WordBot;
}

WordBotMatchGame::RandomValueSource WordBotMatchGame::DefaultGeneralRandom() {
    return [] {
        // Per thread, so the source needs no lock.
        thread_local std::mt19937 generator{std::random_device{}()};
        // Dividing by the largest draw makes both 0 and 1 reachable.
        constexpr double largest = std::numeric_limits<std::uint32_t>::max();
        return static_cast<float>(static_cast<double>(generator()) / largest);
    };
}

void WordBotMatchGame::InitGameParameters() {
    WordCountTarget = GameConsts::MatchWordCount;
    HideRate = GameConsts::HideMax;
    WordBotMinimumSecondsPerWord = static_cast<float>(GameConsts::WordBotMinimumSecondsPerWord);
    WordBotMaximumSecondsPerWord = static_cast<float>(GameConsts::WordBotMaximumSecondsPerWord);
    WordBotMissRate = GameConsts::WordBotMissRate;
    WordBotWordCatches = 0;
    WordBotTryCount = 0;
}

void WordBotMatchGame::InitGame() {
    // Not the solo clock or the solo spare tries, and no menu button.
    TimeToFinish = static_cast<float>(GameConsts::MatchDuration);
    TimeLeftToFinish = TimeToFinish;
    MaxTryCount = WordCountActual + GameConsts::MinimumHelp;
    TimeToNextCatch = NextPause();
    Scene->DisableRightLowerButton();
}

float WordBotMatchGame::NextPause() {
    return WordBotMinimumSecondsPerWord + (WordBotMaximumSecondsPerWord - WordBotMinimumSecondsPerWord) * GeneralRandom();
}

void WordBotMatchGame::Update() {
    StepWordBot(static_cast<float>(base::Scheduler::Current().Clock().DeltaTime()));
    TimedGame::Update();
}

void WordBotMatchGame::StepWordBot(float seconds) {
    // Once the end is detected the result is fixed; a bot still playing would change the counters shown.
    if (IsGameOver) return;
    TimeToNextCatch -= seconds;
    if (TimeToNextCatch >= 0.0f || WordBotTryCount >= MaxTryCount) return;
    ++WordBotTryCount;
    if (GeneralRandom() > WordBotMissRate) {
        ++WordBotWordCatches;
        if (FirstCatch != 0) FirstCatch = 1;
        Scene->PlaySFX("Warning");
    }
    TimeToNextCatch = NextPause();
}

bool WordBotMatchGame::CheckGameOver() const {
    return IsQuit || TimeLeftToFinish < 0.0f || WordCatches >= WordCountActual ||
           WordBotWordCatches >= WordCountActual || TryCount >= MaxTryCount || WordBotTryCount >= MaxTryCount;
}

GameEndReason WordBotMatchGame::EndReason() const {
    // In the order PuzzleSucceeded weighs them, so the reason agrees with the result.
    if (WordCountActual > 0 && WordCatches >= WordCountActual) return GameEndReason::AllWordsFound;
    if (WordBotTryCount >= MaxTryCount && WordBotWordCatches < WordCountActual) return GameEndReason::RivalOutOfTries;
    if (IsQuit) return GameEndReason::Quit;
    if (WordBotWordCatches >= WordCountActual) return GameEndReason::RivalWon;
    if (TimeLeftToFinish < 0.0f) return GameEndReason::TimeUp;
    if (TryCount >= MaxTryCount) return GameEndReason::OutOfTries;
    return GameEndReason::Quit;
}

bool WordBotMatchGame::PuzzleSucceeded() const {
    // A board without words is never won (such a match does not start).
    if (WordCountActual <= 0) return false;
    if (WordCatches >= WordCountActual) return true;
    // A bot that caught its last word with its last try has finished the board, not run out of tries.
    if (WordBotTryCount >= MaxTryCount && WordBotWordCatches < WordCountActual) return true;
    // The tie-break by the first catch settles a match that ran out of time, never one the player
    // ended by quitting or by using up his tries.
    if (TimeLeftToFinish < 0.0f)
        return WordCatches > WordBotWordCatches || (WordCatches == WordBotWordCatches && FirstCatch == 0);
    return false;
}

base::Task<> WordBotMatchGame::IncreasePlayerLevel() { co_await Services->IncreaseWinCount(Rival); }

base::Task<> WordBotMatchGame::DecreasePlayerLevel() { co_return; }

void WordBotMatchGame::UpdateTexts() {
    GameTexts texts;
    texts.LeftPlayerName = PlayerName;
    texts.LeftUpperText = base::Format(Localize("Catch\n{0}/{1}"), WordCatches, WordCountActual);
    texts.LeftLowerText = base::Format(Localize("Try\n{0}/{1}"), TryCount, MaxTryCount);
    texts.RightPlayerName = Localize("WordBot");
    texts.RightUpperText = base::Format(Localize("Try\n{0}/{1}"), WordBotTryCount, MaxTryCount);
    texts.RightLowerText = base::Format(Localize("Catch\n{0}/{1}"), WordBotWordCatches, WordCountActual);
    texts.CatchWord = ToUtf8(CatchWord());
    texts.TimeText = TimeText();
    texts.TimeUrgent = TimeUrgent();
    Scene->ShowTexts(texts);
}
