/*
 * Shows the outcome of a finished game from the scene's arguments and leads the player on. OnStart
 * locks the buttons and binds the next button, and OnLocalize turns the arguments into text,
 * hiding the optional parts whose arguments are absent. OnStartAsync then runs the advertisement,
 * the sound and the lock time in turn, unlocks the buttons and starts Step. Clicks for the menu or
 * the next game only raise a flag, which Step reads once a frame to change the scene; a rematch
 * against a user goes to its scene directly.
 */
#include "screens/ReportScene.h"

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/TextFormat.h"
#include "frame/TavrinAudioManager.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinSceneManager.h"
#include "game/GameEnums.h"
#include "screens/InterstitialAdPopupScene.h"

namespace {

// The search starts at the label's parent, so a Button on the label's own object is not
// considered. The nearest ancestor with a Button wins; an unset label or a chain without one gives
// null, which callers must check.
engine::Button* ButtonAbove(const engine::Text* label) {
    if (!label) return nullptr;
    for (engine::DisplayObject* o = label->Owner().Parent(); o; o = o->Parent())
        if (auto* button = o->GetComponent<engine::Button>()) return button;
    return nullptr;
}

// An empty text hides the label's object, so callers pass an empty string for a line that does not
// apply. The emptiness is read before the text is moved from; the two calls must keep this order.
void Show(engine::Text* label, std::string text) {
    if (!label) return;
    label->Owner().SetActive(!text.empty());
    label->SetText(std::move(text));
}

}  // namespace

// T is deduced from the fallback, so 0 asks for an int, while a literal such as "" needs
// ArgumentOr<std::string> spelled out. The fallback is handed on without being moved, because the
// catch may still have to return it.
template <class T>
T ReportScene::ArgumentOr(const char* name, T fallback) const {
    if (!HasArguments()) return fallback;
    try {
        return Arguments().GetValue<T>(name, fallback);
    } catch (const base::InvalidCastException&) {
        return fallback;  // a report of a game is never refused over one argument
    }
}

std::string ReportScene::ReasonLine(GameEndReason reason, const std::string& rivalName) {
    switch (reason) {
        case GameEndReason::AllWordsFound: return TavrinLocalizer::Localize("You found every word!");
        case GameEndReason::TimeUp: return TavrinLocalizer::Localize("Time is up.");
        case GameEndReason::OutOfTries: return TavrinLocalizer::Localize("You ran out of tries.");
        case GameEndReason::RivalWon:
            return base::Format(TavrinLocalizer::Localize("{0} found every word first."), rivalName);
        case GameEndReason::RivalOutOfTries:
            return base::Format(TavrinLocalizer::Localize("{0} ran out of tries."), rivalName);
        case GameEndReason::Quit: return TavrinLocalizer::Localize("You quit the game.");
        case GameEndReason::RivalQuit: return base::Format(TavrinLocalizer::Localize("{0} left the match."), rivalName);
    }
    // A reason without a case above gives an empty line, which Show turns into a hidden label.
    return {};
}

// Empty pieces are dropped: "CAT,,DOG" gives CAT and DOG, and an empty list gives no words.
std::vector<std::string> ReportScene::SplitWords(const std::string& list) {
    std::vector<std::string> words;
    std::size_t start = 0;
    // A start equal to the size is still a valid substr position and yields the empty piece after
    // a trailing comma. For "A," start goes 0, 2, 3, and 3 ends the loop.
    while (start <= list.size()) {
        // Without a further comma find returns npos, the largest size_t, so the minimum makes the
        // end of the list the end of the last word.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        std::string word = list.substr(start, comma - start);
        // Rich-text marks in a word would be read as tags: such a word is shown without them.
        std::erase_if(word, [](char c) { return c == '<' || c == '>' || c == ' ' || c == '\n'; });
        if (!word.empty()) words.push_back(std::move(word));
        start = comma + 1;
    }
    return words;
}

// The words go into the markup as they are, so they must have had their tag characters removed, as
// SplitWords does. With three words and found 2, indexes 0 and 1 get the tick and index 2 is
// dimmed; 0 marks none, and a count above the size marks all.
std::string ReportScene::WordList(const std::vector<std::string>& words, int found) {
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!list.empty()) list += "   ";
        // A tick as well as the colour, so the caught words stand out without colour vision.
        list += static_cast<int>(i) < found ? "<color=#2BB673><b>\u2713" + words[i] + "</b></color>"
                                            : "<color=#8A94AB>" + words[i] + "</color>";
    }
    return list;
}

engine::Button* ReportScene::NextButton() const { return ButtonAbove(NextText); }

engine::Button* ReportScene::MenuButton() const { return ButtonAbove(MenuText); }

// False without arguments, so a true result also tells the caller that Arguments() may be read.
bool ReportScene::IsWon() const { return HasArguments() && Arguments().GetValue<bool>("IsWon", false); }

// A missing style counts as Practice. Like IsWon, a true result implies that there are arguments.
bool ReportScene::IsMatch() const {
    return HasArguments() && Arguments().GetValue<GameStyle>("Style", GameStyle::Practice) == GameStyle::Match;
}

void ReportScene::SetButtonsInteractable(bool interactable) {
    if (auto* next = NextButton()) next->SetInteractable(interactable);
    if (auto* menu = MenuButton()) menu->SetInteractable(interactable);
}

void ReportScene::OnStart() {
    // Locked here and released only near the end of OnStartAsync, so a tap carried over from the
    // game does not leave the report at once.
    SetButtonsInteractable(false);
    // A won solo game goes on to the next one; a lost game or a match offers the same game again.
    if (auto* next = NextButton()) next->OnClick.Bind(this, IsWon() && !IsMatch() ? "OnNextClicked" : "OnAgainClicked");
    if (MainImage && HasArguments()) MainImage->Sprite = Arguments().GetValue<std::string>("Sprite", "");
}

void ReportScene::OnLocalize() {
    const bool won = IsWon();
    if (ResultText) ResultText->SetText(TavrinLocalizer::Localize(won ? "WELLDONE!" : "TRY AGAIN"));
    // This condition must stay the same as the one OnStart binds the button by, or the label would
    // promise a different way on than the click takes.
    if (NextText) NextText->SetText(TavrinLocalizer::Localize(won && !IsMatch() ? "NEXT" : "AGAIN"));
    if (StatsText) {
        const bool shown = won && Arguments().Has("Stats");  // IsWon implies arguments
        StatsText->SetText(shown ? base::Format("{0} {1}", Arguments().GetValue<std::string>("Stats"),
                                                TavrinLocalizer::Localize("Golds"))
                                 : std::string());
        StatsText->Owner().SetActive(shown);
        // The gold line is the label and its coin together.
        if (auto* line = Owner().FindInChildren("Gold", true)) line->SetActive(shown);
    }
    const std::string rivalName = ArgumentOr<std::string>("RivalName", TavrinLocalizer::Localize("Rival"));
    // Presence is tested apart from the value, since the Quit fallback alone would tell a player
    // without a given reason that they quit.
    const bool reasonGiven = HasArguments() && Arguments().Has("Reason");
    Show(ReasonText, reasonGiven ? ReasonLine(ArgumentOr("Reason", GameEndReason::Quit), rivalName) : std::string());
    // One score alone shows nothing. With 5 and 3 against a rival called Rival, the untranslated
    // line reads "You 5 – 3 Rival".
    const bool scored = HasArguments() && Arguments().Has("PlayerScore") && Arguments().Has("RivalScore");
    Show(ScoreText, scored ? base::Format(TavrinLocalizer::Localize("You {0} – {1} {2}"), ArgumentOr("PlayerScore", 0),
                                          ArgumentOr("RivalScore", 0), rivalName)
                           : std::string());
    const bool levelReached = HasArguments() && Arguments().Has("LevelReached");
    Show(LevelText, levelReached ? base::Format(TavrinLocalizer::Localize("Level {0} reached!"), ArgumentOr("LevelReached", 0))
                                 : std::string());
    // A missing argument becomes an empty list, which hides the whole card below.
    const std::vector<std::string> words = SplitWords(ArgumentOr<std::string>("Words", ""));
    if (WordsTitleText) WordsTitleText->SetText(TavrinLocalizer::Localize("Words of the board"));
    if (WordsText) WordsText->SetText(WordList(words, ArgumentOr("WordsFound", 0)));
    if (auto* card = Owner().FindInChildren("Words", true)) card->SetActive(!words.empty());

    const std::string menu = TavrinLocalizer::Localize("MENU");
    if (MenuText) MenuText->SetText(menu);
    // The child of this name gets the same word even when the MenuText field is unset.
    if (auto* label = GetComponentInChildren<engine::Text>("Text - Menu", true)) label->SetText(menu);
}

base::Task<> ReportScene::OnStartAsync() {
    LettrixApplication& application = Application();
    TavrinSceneManager& manager = application.SceneManager();
    if (application.GetUserOptionValue<bool>("WantsToShowAds") && InterstitialAdPopupScene::IsAdTime() &&
        manager.HasScene("InterstitialAdPopupScene")) {
        // Nothing below runs until the popup has closed, so the result's sound and the lock time
        // begin after the advertisement.
        const int closed = co_await manager.Popup("InterstitialAdPopupScene");
        (void)closed;
    }
    TavrinAudioManager& audio = application.AudioManager();
    const std::string clip = IsWon() ? "Welldone" : "Fail";
    // Not awaited, so the lock time runs alongside the sound. The clip name is captured by value
    // and does not depend on this coroutine's local.
    TavrinAsync::Run([&audio, clip]() -> base::Task<> { co_await audio.PlayEffect(clip, 1, 0); });

    // The constant is in seconds: 1.0 becomes 1000 ms.
    co_await base::Delay(std::chrono::milliseconds(static_cast<int>(ButtonLockSeconds * 1000)), application.ExitToken());
    SetButtonsInteractable(true);

    // The step runs as long as the scene; once it is gone the loop ends.
    application.UpdateLoop(*this, [this]() { return Step(); });
}

// The menu is looked at first, so it wins when both flags are up in the same frame. Each flag is
// cleared before it is acted on, so one click is not repeated on later frames.
base::Task<> ReportScene::Step() {
    if (_menuClicked) {
        _menuClicked = false;
        TavrinSceneManager& manager = Application().SceneManager();
        // The menu waits for an open popup; the buttons are offered again meanwhile.
        if (manager.CurrentPopup()) {
            SetButtonsInteractable(true);
            return base::CompletedTask();
        }
        return manager.Go("MainScene", {}, true);
    }
    if (_nextClicked) {
        _nextClicked = false;
        // The play screen is the entry before this one, with its own arguments: the same style again.
        OnBackClick();
    }
    return base::CompletedTask();
}

void ReportScene::OnMenuClicked() { _menuClicked = true; }

// The scene change is left to Step; this only raises the flag it reads.
void ReportScene::OnNextClicked() {
    TavrinAsync::Run(*this, [this]() {
        _nextClicked = true;
        return base::CompletedTask();
    });
}

void ReportScene::OnAgainClicked() {
    // A missing rival counts as Solo, which takes the same way as the next button.
    const GameRival rival = HasArguments() ? Arguments().GetValue<GameRival>("Rival", GameRival::Solo) : GameRival::Solo;
    if (!IsMatch() || rival == GameRival::Solo || rival == GameRival::WordBot) {
        OnNextClicked();
        return;
    }
    // A user match challenges the same rival to a new private match.
    TavrinSceneManager& manager = Application().SceneManager();
    // Arguments() can be read without a check here, because IsMatch was true.
    const std::int64_t rivalUserId = Arguments().GetValue<std::int64_t>("RivalUserId", 0);
    // Without the match scene the player gets a message and stays on the report.
    if (!manager.HasScene("MatchScene")) {
        TavrinSceneArguments message{{"Message", TavrinLocalizer::Localize("Check your internet connection")}};
        TavrinAsync::Run([&manager, message]() -> base::Task<> { co_await manager.Popup("InfoPopupScene", message); });
        return;
    }
    // The lambda holds only the manager and the id, nothing of this scene, which the change leaves
    // behind.
    TavrinAsync::Run([&manager, rivalUserId]() {
        return manager.Go("MatchScene", TavrinSceneArguments{{"UserId", rivalUserId}}, true);
    });
}

// OnStart binds the next button by the handler names given here, so renaming one means changing
// both places.
void ReportScene::Register(engine::SceneRegistry& registry) {
    TavrinRegisterScene<ReportScene>(registry, "ReportScene")
        .Field("MainImage", &ReportScene::MainImage)
        .Field("NextText", &ReportScene::NextText)
        .Field("StatsText", &ReportScene::StatsText)
        .Field("MenuText", &ReportScene::MenuText)
        .Field("ResultText", &ReportScene::ResultText)
        .Field("ReasonText", &ReportScene::ReasonText)
        .Field("ScoreText", &ReportScene::ScoreText)
        .Field("LevelText", &ReportScene::LevelText)
        .Field("WordsTitleText", &ReportScene::WordsTitleText)
        .Field("WordsText", &ReportScene::WordsText)
        .Handler("OnNextClicked", &ReportScene::OnNextClicked)
        .Handler("OnAgainClicked", &ReportScene::OnAgainClicked)
        .Handler("OnMenuClicked", &ReportScene::OnMenuClicked)
        .Handler("OnUserClosedClickFromMenuButton", &ReportScene::OnUserClosedClickFromMenuButton)
        .Handler("OnUserClosedClickFromNextButton", &ReportScene::OnUserClosedClickFromNextButton);
}
