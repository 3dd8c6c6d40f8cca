/*
 * Builds the argument set for a yes/no question and drives three sliding popups. On start a popup
 * looks up its child "Popup" and hands a tween the job of moving that panel to its resting height.
 * OnLocalize then fills the labels, partly from localised fixed texts and partly from the scene
 * arguments, so the names under which a caller stores arguments must match the names read here.
 * Registration ties the field and handler names to members, with the shared part in one template.
 */
#include "screens/GenericPopups.h"

#include <utility>

#include "base/TextFormat.h"
#include "engine/TweenManager.h"
#include "frame/TavrinLocalizer.h"

// The four names are the ones YesNoPopupScene::OnLocalize reads back. The button words are
// localised here, when the question is built; the popup later copies them as they are.
TavrinSceneArguments YesNoQuestion(std::string title, std::string message) {
    TavrinSceneArguments arguments;
    arguments.Set("Title", std::move(title));
    arguments.Set("Message", std::move(message));
    arguments.Set("YesText", TavrinLocalizer::Localize("Yes"));
    arguments.Set("NoText", TavrinLocalizer::Localize("No"));
    return arguments;
}

namespace {

// Lets a popup leave out a label: a null one is skipped.
void Put(engine::Text* label, std::string text) {
    if (label) label->SetText(std::move(text));
}

// A scene opened without arguments, or without this one, gives an empty text, so its label is
// blanked.
std::string Argument(const TavrinScene& scene, const char* name) {
    return scene.HasArguments() ? scene.Arguments().GetValue<std::string>(name, "") : std::string();
}

}  // namespace

void SlidingPopupScene::OnStart() {
    engine::DisplayObject* panel = Owner().FindInChildren("Popup", true);
    // Without a panel or a current tween manager nothing moves, and the panel stays where the
    // asset put it.
    if (!panel || !engine::TweenManager::TryCurrent()) return;
    // A panel laid out in a column inside the safe area is already below the safe area's top.
    const bool inSafeArea = SafeAreaTransform && panel->Parent() == &SafeAreaTransform->Owner();
    // Only a direct child of the safe area ends at that area's top offset; with an offset of -60
    // it stops at y = -60, while a panel elsewhere stops at 0.
    const float top = inSafeArea ? SafeAreaTransform->OffsetMax().y : 0.0f;
    engine::RectTransform* rect = &panel->Rect();
    // The tween can outlast the panel, so both callbacks test this token before they touch `rect`.
    const auto life = panel->Liveness();
    engine::TweenManager::Current()
        .To<float>([rect, life] { return life.expired() ? 0.0f : rect->AnchoredPosition().y; },
                   [rect, life](float y) {
                       // x is read again at each step, so the slide changes the height alone.
                       if (!life.expired()) rect->SetAnchoredPosition({rect->AnchoredPosition().x, y});
                   },
                   top, SlideSeconds)
        ->SetEase(engine::Ease::OutBounce)
        .SetTarget(panel);
}

void InfoPopupScene::OnLocalize() {
    Put(TitleText, TavrinLocalizer::Localize("INFO"));
    Put(MessageText, Argument(*this, "Message"));
    Put(OkText, TavrinLocalizer::Localize("OK"));
}

void YesNoPopupScene::OnLocalize() {
    Put(TitleText, Argument(*this, "Title"));
    Put(MessageText, Argument(*this, "Message"));
    Put(YesText, Argument(*this, "YesText"));
    Put(NoText, Argument(*this, "NoText"));
}

void InvitePopupScene::OnLocalize() {
    Put(TitleText, TavrinLocalizer::Localize("INVITE"));
    // The pattern is localised before the name goes in, because the lookup needs the text with its
    // {0}; for "Ann" the English result starts "Ann wants to play with you."
    Put(MessageText, base::Format(TavrinLocalizer::Localize("{0} wants to play with you.\nDo you want to join?"),
                                  Argument(*this, "DisplayName")));
    Put(AcceptText, TavrinLocalizer::Localize("Accept"));
    Put(DeclineText, TavrinLocalizer::Localize("Decline"));
}

namespace {
// A template because TitleText and MessageText are declared separately in each popup class. It
// returns the builder so that the caller can chain its own buttons.
template <class T>
engine::SceneClassBuilder<T> RegisterSliding(engine::SceneRegistry& registry, const char* name) {
    return TavrinRegisterScene<T>(registry, name)
        .Handler("OnOutsideClick", &T::OnOutsideClick)
        .Field("TitleText", &T::TitleText)
        .Field("MessageText", &T::MessageText);
}
}  // namespace

void InfoPopupScene::Register(engine::SceneRegistry& registry) {
    RegisterSliding<InfoPopupScene>(registry, "InfoPopupScene")
        .Field("OkText", &InfoPopupScene::OkText)
        .Handler("OnOkClick", &InfoPopupScene::OnOkClick);
}

void YesNoPopupScene::Register(engine::SceneRegistry& registry) {
    RegisterSliding<YesNoPopupScene>(registry, "YesNoPopupScene")
        .Field("YesText", &YesNoPopupScene::YesText)
        .Field("NoText", &YesNoPopupScene::NoText)
        .Handler("OnYesClick", &YesNoPopupScene::OnYesClick)
        .Handler("OnNoClick", &YesNoPopupScene::OnNoClick);
}

void InvitePopupScene::Register(engine::SceneRegistry& registry) {
    RegisterSliding<InvitePopupScene>(registry, "InvitePopupScene")
        .Field("AcceptText", &InvitePopupScene::AcceptText)
        .Field("DeclineText", &InvitePopupScene::DeclineText)
        .Handler("OnAcceptClick", &InvitePopupScene::OnAcceptClick)
        .Handler("OnDeclineClick", &InvitePopupScene::OnDeclineClick);
}
