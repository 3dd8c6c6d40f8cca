/*
 * Fills in the labels of the three match kinds and sends each click on its way. The bot match goes
 * through PlayScreenRoute, while the friend and open matches share GoToMatch and differ in the
 * arguments they pass. The navigation tasks have no owner and capture the scene manager instead of
 * this scene, since changing scenes may end it.
 */
#include "screens/StyleScene.h"

#include <string>

#include "base/TextFormat.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinSceneManager.h"
#include "frame/TavrinUtils.h"
#include "game/GameConsts.h"
#include "game/GameEnums.h"
#include "screens/PlayScreenRoute.h"

namespace {

// Localizes the key first and then puts the formatted points in place of {0}, so a translation has
// to keep that placeholder. A null label is skipped.
void Put(engine::Text* label, const char* key, int points) {
    if (label) label->SetText(base::Format(TavrinLocalizer::Localize(key), TavrinUtils::FormatPoint(points)));
}

}  // namespace

void StyleScene::OnStart() {
    // The whole text, markup included, is the localisation key: changing a size or colour here
    // changes the key as well.
    Put(BotGameText,
        "Bot\n<size=35><color=#69FFD4>Free Game</color></size>\n<size=35><color=#69FFD4>{0} Points</color></size>",
        GameConsts::PracticeMatchWinPoint);
    Put(FriendlyGameText,
        "Friendly\n<size=35><color=#69FFD4>Free Game</color></size>\n<size=35><color=#69FFD4>{0} Points</color></size>",
        GameConsts::FriendlyMatchWinPoint);
    Put(AnyoneGameText,
        "Anyone\n<size=35><color=#69FFD4>Free Game</color></size>\n<size=35><color=#69FFD4>{0} Points</color></size>",
        GameConsts::OpenMatchWinPoint);
    LettrixFrameScene::OnStart();
}

void StyleScene::OnLocalize() {
    if (auto* title = GetComponentInChildren<engine::Text>("Text - Title", true)) title->SetText(TavrinLocalizer::Localize("MATCH"));
}

void StyleScene::OnBotGameClick() {
    TavrinSceneManager& manager = Application().SceneManager();
    TavrinAsync::Run([&manager]() { return PlayScreenRoute::Go(manager, GameStyle::Match, GameRival::WordBot, false); });
}

void StyleScene::OnFriendlyGameClick() { GoToMatch(TavrinSceneArguments{{"Friends", true}}); }

// Empty arguments, without the "Friends" entry, are what tells an open match from a friendly one.
void StyleScene::OnAnyoneGameClick() { GoToMatch({}); }

void StyleScene::GoToMatch(TavrinSceneArguments arguments) {
    TavrinSceneManager& manager = Application().SceneManager();
    // Matches need the match screen, which comes with the network play; until then the player is told.
    if (!manager.HasScene("MatchScene")) {
        TavrinSceneArguments message{{"Message", TavrinLocalizer::Localize("Check your internet connection")}};
        // The message is captured by copy because the popup task can outlast this function.
        TavrinAsync::Run([&manager, message]() -> base::Task<> { co_await manager.Popup("InfoPopupScene", message); });
        return;
    }
    TavrinAsync::Run([&manager, arguments]() { return manager.Go("MatchScene", arguments, true); });
}

void StyleScene::Register(engine::SceneRegistry& registry) {
    TavrinRegisterScene<StyleScene>(registry, "StyleScene")
        .Field("BotGameText", &StyleScene::BotGameText)
        .Field("FriendlyGameText", &StyleScene::FriendlyGameText)
        .Field("AnyoneGameText", &StyleScene::AnyoneGameText)
        .Handler("OnBotGameClick", &StyleScene::OnBotGameClick)
        .Handler("OnFriendlyGameClick", &StyleScene::OnFriendlyGameClick)
        .Handler("OnAnyoneGameClick", &StyleScene::OnAnyoneGameClick);
}
