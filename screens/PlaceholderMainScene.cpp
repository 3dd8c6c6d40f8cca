/*
 * Shows a notice and buttons that open the generic popups, and writes the popup's answer into
 * AnswerText. A click handler only picks the popup's scene name and its arguments; Ask does the
 * waiting in a task of its own, so the screen stays usable meanwhile. OnLocalize fills the labels
 * that the asset has bound and passes over the others.
 */
#include "screens/PlaceholderMainScene.h"

#include <string>

#include "base/TextFormat.h"
#include "frame/TavrinLocalizer.h"

void PlaceholderMainScene::OnLocalize() {
    if (MessageText)
        MessageText->SetText(TavrinLocalizer::Localize("The main menu is on its way.\nUntil then, try the popups below."));
    if (InfoText) InfoText->SetText(TavrinLocalizer::Localize("INFO"));
    if (YesNoText) YesNoText->SetText(TavrinLocalizer::Localize("QUESTION"));
    if (InviteText) InviteText->SetText(TavrinLocalizer::Localize("INVITE"));
}

void PlaceholderMainScene::Ask(std::string scene, TavrinSceneArguments args) {
    // The popup can outlast this screen, so the token is taken here and asked after the wait,
    // before AnswerText is touched.
    const auto life = Liveness();
    TavrinSceneManager& manager = Application().SceneManager();
    // Scene and arguments are moved into the task, because it goes on after this call has returned
    // and its parameters are gone.
    TavrinAsync::Run([this, life, &manager, scene = std::move(scene), args = std::move(args)]() -> base::Task<> {
        const int answer = co_await manager.Popup(scene, args);
        if (!life.expired() && AnswerText)
            AnswerText->SetText(base::Format(TavrinLocalizer::Localize("Answer: {0}"), answer));
    });
}

void PlaceholderMainScene::OnInfoClick() {
    Ask("InfoPopupScene", {{"Message", std::string(TavrinLocalizer::Localize("Check your internet connection"))}});
}

void PlaceholderMainScene::OnYesNoClick() {
    Ask("YesNoPopupScene", {{"Title", TavrinLocalizer::Localize("QUESTION")},
                            {"Message", TavrinLocalizer::Localize("Do you like word games?")},
                            {"YesText", TavrinLocalizer::Localize("Yes")},
                            {"NoText", TavrinLocalizer::Localize("No")}});
}

void PlaceholderMainScene::OnInviteClick() { Ask("InvitePopupScene", {{"DisplayName", std::string("Ada")}}); }

void PlaceholderMainScene::Register(engine::SceneRegistry& registry) {
    TavrinRegisterScene<PlaceholderMainScene>(registry, "PlaceholderMainScene")
        .Field("MessageText", &PlaceholderMainScene::MessageText)
        .Field("AnswerText", &PlaceholderMainScene::AnswerText)
        .Field("InfoText", &PlaceholderMainScene::InfoText)
        .Field("YesNoText", &PlaceholderMainScene::YesNoText)
        .Field("InviteText", &PlaceholderMainScene::InviteText)
        .Handler("OnInfoClick", &PlaceholderMainScene::OnInfoClick)
        .Handler("OnYesNoClick", &PlaceholderMainScene::OnYesNoClick)
        .Handler("OnInviteClick", &PlaceholderMainScene::OnInviteClick);
}
