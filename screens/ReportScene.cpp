#include "screens/ReportScene.h"

#include <chrono>
#include <cstdint>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/TextFormat.h"
#include "frame/TavrinAudioManager.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinSceneManager.h"
#include "game/GameEnums.h"
#include "screens/InterstitialAdPopupScene.h"

namespace {

engine::Button* ButtonAbove(const engine::Text* label) {
    if (!label) return nullptr;
    for (engine::DisplayObject* o = label->Owner().Parent(); o; o = o->Parent())
        if (auto* button = o->GetComponent<engine::Button>()) return button;
    return nullptr;
}

}  // namespace

engine::Button* ReportScene::NextButton() const { return ButtonAbove(NextText); }

engine::Button* ReportScene::MenuButton() const { return ButtonAbove(MenuText); }

bool ReportScene::IsWon() const { return HasArguments() && Arguments().GetValue<bool>("IsWon", false); }

bool ReportScene::IsMatch() const {
    return HasArguments() && Arguments().GetValue<GameStyle>("Style", GameStyle::Practice) == GameStyle::Match;
}

void ReportScene::SetButtonsInteractable(bool interactable) {
    if (auto* next = NextButton()) next->SetInteractable(interactable);
    if (auto* menu = MenuButton()) menu->SetInteractable(interactable);
}

void ReportScene::OnStart() {
    SetButtonsInteractable(false);
    // A won solo game goes on to the next one; a lost game or a match offers the same game again.
    if (auto* next = NextButton()) next->OnClick.Bind(this, IsWon() && !IsMatch() ? "OnNextClicked" : "OnAgainClicked");
    if (MainImage && HasArguments()) MainImage->Sprite = Arguments().GetValue<std::string>("Sprite", "");
}

void ReportScene::OnLocalize() {
    const bool won = IsWon();
    if (ResultText) ResultText->SetText(TavrinLocalizer::Localize(won ? "WELLDONE!" : "TRY AGAIN"));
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
    const std::string menu = TavrinLocalizer::Localize("MENU");
    if (MenuText) MenuText->SetText(menu);
    if (auto* label = GetComponentInChildren<engine::Text>("Text - Menu", true)) label->SetText(menu);
}

base::Task<> ReportScene::OnStartAsync() {
    LettrixApplication& application = Application();
    TavrinSceneManager& manager = application.SceneManager();
    if (application.GetUserOptionValue<bool>("WantsToShowAds") && InterstitialAdPopupScene::IsAdTime() &&
        manager.HasScene("InterstitialAdPopupScene")) {
        const int closed = co_await manager.Popup("InterstitialAdPopupScene");
        (void)closed;
    }
    TavrinAudioManager& audio = application.AudioManager();
    const std::string clip = IsWon() ? "Welldone" : "Fail";
    TavrinAsync::Run([&audio, clip]() -> base::Task<> { co_await audio.PlayEffect(clip, 1, 0); });

    co_await base::Delay(std::chrono::milliseconds(static_cast<int>(ButtonLockSeconds * 1000)), application.ExitToken());
    SetButtonsInteractable(true);

    // The step runs as long as the scene; once it is gone the loop ends.
    application.UpdateLoop(*this, [this]() { return Step(); });
}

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

void ReportScene::OnNextClicked() {
    TavrinAsync::Run(*this, [this]() {
        _nextClicked = true;
        return base::CompletedTask();
    });
}

void ReportScene::OnAgainClicked() {
    const GameRival rival = HasArguments() ? Arguments().GetValue<GameRival>("Rival", GameRival::Solo) : GameRival::Solo;
    if (!IsMatch() || rival == GameRival::Solo || rival == GameRival::WordBot) {
        OnNextClicked();
        return;
    }
    // A user match challenges the same rival to a new private match.
    TavrinSceneManager& manager = Application().SceneManager();
    const std::int64_t rivalUserId = Arguments().GetValue<std::int64_t>("RivalUserId", 0);
    if (!manager.HasScene("MatchScene")) {
        TavrinSceneArguments message{{"Message", TavrinLocalizer::Localize("Check your internet connection")}};
        TavrinAsync::Run([&manager, message]() -> base::Task<> { co_await manager.Popup("InfoPopupScene", message); });
        return;
    }
    TavrinAsync::Run([&manager, rivalUserId]() {
        return manager.Go("MatchScene", TavrinSceneArguments{{"UserId", rivalUserId}}, true);
    });
}

void ReportScene::Register(engine::SceneRegistry& registry) {
    TavrinRegisterScene<ReportScene>(registry, "ReportScene")
        .Field("MainImage", &ReportScene::MainImage)
        .Field("NextText", &ReportScene::NextText)
        .Field("StatsText", &ReportScene::StatsText)
        .Field("MenuText", &ReportScene::MenuText)
        .Field("ResultText", &ReportScene::ResultText)
        .Handler("OnNextClicked", &ReportScene::OnNextClicked)
        .Handler("OnAgainClicked", &ReportScene::OnAgainClicked)
        .Handler("OnMenuClicked", &ReportScene::OnMenuClicked)
        .Handler("OnUserClosedClickFromMenuButton", &ReportScene::OnUserClosedClickFromMenuButton)
        .Handler("OnUserClosedClickFromNextButton", &ReportScene::OnUserClosedClickFromNextButton);
}
