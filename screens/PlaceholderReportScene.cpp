/*
 * Shows the result of a finished game from the arguments it was opened with, and leads back to the
 * main menu on a click.
 */
#include "screens/PlaceholderReportScene.h"

#include "frame/TavrinLocalizer.h"

void PlaceholderReportScene::OnLocalize() {
    // Opened without arguments, the screen reads as a lost game with no stats.
    const bool won = HasArguments() && Arguments().GetValue<bool>("IsWon", false);
    if (TitleText) TitleText->SetText(TavrinLocalizer::Localize(won ? "WELLDONE!" : "TRY AGAIN"));
    const std::string stats = HasArguments() ? Arguments().GetValue<std::string>("Stats", "") : "";
    // Stats "120" is shown as "120 Golds", with the second word translated; empty stats leave out
    // the word too.
    if (StatsText) StatsText->SetText(stats.empty() ? "" : stats + " " + TavrinLocalizer::Localize("Golds"));
    if (Picture && HasArguments()) Picture->Sprite = Arguments().GetValue<std::string>("Sprite", "");
    if (MenuText) MenuText->SetText(TavrinLocalizer::Localize("MENU"));
}

void PlaceholderReportScene::OnMenuClick() {
    TavrinSceneManager& manager = Application().SceneManager();
    // Only the manager is captured, since this screen may go while the change is under way.
    TavrinAsync::Run([&manager]() { return manager.Go("MainScene", {}, false); }, true);
}

void PlaceholderReportScene::Register(engine::SceneRegistry& registry) {
    TavrinRegisterScene<PlaceholderReportScene>(registry, "PlaceholderReportScene")
        .Field("TitleText", &PlaceholderReportScene::TitleText)
        .Field("StatsText", &PlaceholderReportScene::StatsText)
        .Field("Picture", &PlaceholderReportScene::Picture)
        .Field("MenuText", &PlaceholderReportScene::MenuText)
        .Handler("OnMenuClick", &PlaceholderReportScene::OnMenuClick);
}
