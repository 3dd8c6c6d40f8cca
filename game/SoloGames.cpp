/*
 * Applies the rules of the single-player word games: the level sets the word target and hide rate,
 * the placed words set the number of tries, and catches, tries, quitting or a clock end the game.
 * SoloGame holds the common rules, TimedGame puts a countdown in front of them and then defers to
 * them, and the concrete styles mostly supply constructor settings. InitGameParameters works from
 * the level, while InitGame reads WordCountActual and so needs the words placed first.
 */
#include "game/SoloGames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/Scheduler.h"
#include "base/TextFormat.h"
#include "game/GameConsts.h"

SoloGame::SoloGame(std::string type, GameStyle style, int maximumLength, bool displayFirstLetter, float rewardRate,
                   GameScreen& screen, GameServices& services)
    : Game(std::move(type), screen, services), _rewardRate(rewardRate) {
    // These are inherited members, so they are assigned here and cannot stand in the initializer
    // list.
    Style = style;
    MaximumLength = maximumLength;
    DisplayFirstLetter = displayFirstLetter;
}

void SoloGame::InitGameParameters() {
    WordCountTarget = PlayerLevel.WordCount();
    // Each hide level takes HideRed off HideMax, so higher levels give a lower rate.
    HideRate = GameConsts::HideMax - GameConsts::HideRed * static_cast<float>(PlayerLevel.HideLevel());
    Rival = GameRival::Solo;
}

int SoloGame::SpareTries(int wordCountActual) {
    // lround takes halves away from zero: a product of 2.5 gives 3 spare tries, unless MinimumHelp
    // is larger.
    const long ratio = std::lround(GameConsts::HelpRatio * static_cast<float>(wordCountActual));
    return std::max(GameConsts::MinimumHelp, static_cast<int>(ratio));
}

void SoloGame::InitGame() {
    MaxTryCount = WordCountActual + SpareTries(WordCountActual);
    Scene->AttachMenuToRightLowerButton();
}

// A board without words is never won (such a game does not start; this guards the rule itself).
bool SoloGame::PuzzleSucceeded() const { return WordCountActual > 0 && WordCatches >= WordCountActual; }

base::Task<> SoloGame::IncreasePlayerLevel() {
    // When the level did not change, neither LevelRaised nor the service is touched.
    if (!PlayerLevel.Increase()) co_return;
    LevelRaised = true;
    co_await Services->IncreaseLevel(Style);
}

base::Task<> SoloGame::DecreasePlayerLevel() {
    if (PlayerLevel.Decrease()) co_await Services->DecreaseLevel(Style);
}

bool SoloGame::CheckGameOver() const {
    // With no words placed, 0 >= 0 ends the game at once, though PuzzleSucceeded still denies a
    // win.
    return IsQuit || WordCatches >= WordCountActual || TryCount >= MaxTryCount;
}

GameEndReason SoloGame::EndReason() const {
    // The win is tested first, so catching the last word on the last try counts as AllWordsFound.
    if (PuzzleSucceeded()) return GameEndReason::AllWordsFound;
    if (!IsQuit && TryCount >= MaxTryCount) return GameEndReason::OutOfTries;
    return GameEndReason::Quit;
}

void SoloGame::UpdateTexts() {
    GameTexts texts;
    texts.LeftUpperText = base::Format(Localize("Catch\n{0}/{1}"), WordCatches, WordCountActual);
    texts.LeftLowerText = base::Format(Localize("Left\n{0}"), std::max(0, WordCountActual - WordCatches));
    texts.RightUpperText = base::Format(Localize("Try\n{0}/{1}"), TryCount, MaxTryCount);
    texts.RightLowerText = Localize("MENU");
    texts.CatchWord = ToUtf8(CatchWord());
    texts.TimeText = TimeText();
    texts.TimeUrgent = TimeUrgent();
    Scene->ShowTexts(texts);
}

PracticeGame::PracticeGame(GameScreen& screen, GameServices& services)
    : SoloGame("PracticeGame", GameStyle::Practice, 8, true, 0.0f, screen, services) {}

void PracticeGame::InitGameParameters() {
    SoloGame::InitGameParameters();
    Scene->SetTimeLabelVisible(false);
}

// Ends at once, leaving both PlayerLevel and the service's record alone; raising still goes
// through SoloGame.
base::Task<> PracticeGame::DecreasePlayerLevel() { co_return; }

CasualGame::CasualGame(GameScreen& screen, GameServices& services)
    : SoloGame("CasualGame", GameStyle::Casual, 8, true, 0.25f, screen, services) {}

void CasualGame::InitGameParameters() {
    SoloGame::InitGameParameters();
    Scene->SetTimeLabelVisible(false);
}

// Each word above MinimumWordCountTarget and each speed level shortens the time; fewer words than
// that minimum lengthen it. A result of 12.5 becomes 12 and 13.5 becomes 14, before TimeMin is
// applied as the floor.
int TimedGame::TimePerWord(int wordCountActual, int speedLevel) {
    const double seconds = GameConsts::TimeMax -
                           static_cast<double>(GameConsts::TimeRedWordCount) *
                               (wordCountActual - GameConsts::MinimumWordCountTarget) -
                           static_cast<double>(GameConsts::TimeRedSpeedLevel) * speedLevel;
    // Halves go to the even integer under the default rounding mode.
    return std::max(GameConsts::TimeMin, static_cast<int>(std::nearbyint(seconds)));
}

int TimedGame::TimePerWord() const { return TimePerWord(WordCountActual, PlayerLevel.SpeedLevel()); }

void TimedGame::InitGame() {
    // One clock covers the whole board: 20 seconds per word and 6 words give 120 seconds.
    TimeToFinish = static_cast<float>(TimePerWord() * WordCountActual);
    TimeLeftToFinish = TimeToFinish;
    SoloGame::InitGame();
}

void TimedGame::Update() {
    // Time is taken off before the base step, so that step already sees this frame's clock.
    TimeLeftToFinish -= static_cast<float>(base::Scheduler::Current().Clock().DeltaTime());
    SoloGame::Update();
}

// The comparison is strict, so a clock at exactly zero does not end the game yet.
bool TimedGame::CheckGameOver() const { return SoloGame::CheckGameOver() || TimeLeftToFinish < 0.0f; }

GameEndReason TimedGame::EndReason() const {
    // When clock and tries run out together, TimeUp is reported; a win or a quit still goes first.
    if (!PuzzleSucceeded() && !IsQuit && TimeLeftToFinish < 0.0f) return GameEndReason::TimeUp;
    return SoloGame::EndReason();
}

std::string TimedGame::TimeText() const {
    // An overrun clock reads 00:00 rather than a negative time.
    const auto milliseconds = static_cast<std::int64_t>(std::max(0.0f, TimeLeftToFinish) * 1000.0f);
    return base::Format("{0:mm\\:ss}", base::TimeSpan{milliseconds});
}

PacedGame::PacedGame(GameScreen& screen, GameServices& services)
    : TimedGame("PacedGame", GameStyle::Paced, 8, true, 0.5f, screen, services) {}

VeteranGame::VeteranGame(GameScreen& screen, GameServices& services)
    : TimedGame("VeteranGame", GameStyle::Veteran, 7, false, 0.75f, screen, services) {}

ProGame::ProGame(GameScreen& screen, GameServices& services)
    : TimedGame("ProGame", GameStyle::Pro, 6, false, 1.0f, screen, services) {}

void ProGame::InitGame() {
    // Without this call the clock would stay at its initial zero and the first frame's time would
    // end the game.
    TimedGame::InitGame();
    Scene->SetTimeLabelVisible(true);
}
