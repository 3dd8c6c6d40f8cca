/*
 * Pairs a list of topics with a list of pictures by index. OnStart loads the pictures, OnLocalize
 * writes the topic labels, and a tap uses its index to pick the picture, swapping the list for the
 * detail panel until the close button swaps them back.
 */
#include "screens/TutorialScene.h"

#include <spdlog/spdlog.h>

#include "engine/Resources.h"
#include "frame/TavrinLocalizer.h"

// The order is a contract: entry i names label i and picture i, so a new topic needs its place in
// all three and a new ItemCount. The vector is built on the first call and the reference stays
// valid afterwards.
const std::vector<std::string>& TutorialScene::ItemKeys() {
    static const std::vector<std::string> keys = {
        "Change Language\nand Dictionary",
        "Reveal a\nSearch Word",
        "Customize Backdrop\nand Puzzle Coloration",
        "Invite for Friendship",
        "Accept a\nFriendship Request",
        "Remove a Player\nFrom Friends List",
        "Block a Player",
        "Unblock a Player",
        "Private Chat\nWith a Friend",
        "Invite a Friend\nFor a Match",
        "Request a\nFriendly Match",
        "Request an\nOpen Match",
        "Convert Golds\nto Lives",
    };
    return keys;
}

void TutorialScene::OnStart() {
    const auto language = Application().GetUserOptionValue<std::string>("Language");
    // The resource layer refuses names that leave the resource folder, so an odd option value
    // simply finds nothing and falls back.
    _tutorialImages = engine::Resources::LoadAll(ImageFolder + language);
    // The fallback applies when nothing was found; a folder with some pictures missing is used as
    // it is.
    if (_tutorialImages.empty()) _tutorialImages = engine::Resources::LoadAll(std::string(ImageFolder) + FallbackLanguage);
    // A wrong count is logged but does not stop the screen. With 11 pictures, topics 0 to 10 open
    // and taps on 11 and 12 are turned away in OnTutorialItemClicked.
    if (_tutorialImages.size() != static_cast<size_t>(ItemCount))
        spdlog::warn("tutorial: {} pictures for {} topics (language '{}')", _tutorialImages.size(), ItemCount, language);
}

void TutorialScene::OnLocalize() {
    const auto& keys = ItemKeys();
    for (size_t i = 0; i < ItemTexts.size() && i < keys.size(); ++i)
        if (ItemTexts[i]) ItemTexts[i]->SetText(TavrinLocalizer::Localize(keys[i]));
    if (TitleText) TitleText->SetText(TavrinLocalizer::Localize("HOW TO PLAY"));
    if (BackText) BackText->SetText(TavrinLocalizer::Localize("BACK"));
    if (CloseText) CloseText->SetText(TavrinLocalizer::Localize("CLOSE"));
}

void TutorialScene::OnTutorialItemClicked(int index) {
    // Checked against the pictures loaded, not ItemCount, as the folder may hold fewer.
    if (index < 0 || static_cast<size_t>(index) >= _tutorialImages.size()) {
        spdlog::warn("tutorial: no picture for topic {}", index);
        return;
    }
    if (TutorialScrollView) TutorialScrollView->SetActive(false);
    // Set before the panel is activated, so the panel does not open on the previous topic's
    // picture.
    if (TutorialImage) TutorialImage->Sprite = _tutorialImages[static_cast<size_t>(index)];
    if (TutorialInfo) TutorialInfo->SetActive(true);
}

void TutorialScene::OnTutorialCloseClicked() {
    if (TutorialScrollView) TutorialScrollView->SetActive(true);
    if (TutorialInfo) TutorialInfo->SetActive(false);
}

// OnBackClick is not declared by this class; it is inherited and registered here under this scene.
void TutorialScene::Register(engine::SceneRegistry& registry) {
    TavrinRegisterScene<TutorialScene>(registry, "TutorialScene")
        .Field("TutorialScrollView", &TutorialScene::TutorialScrollView)
        .Field("TutorialInfo", &TutorialScene::TutorialInfo)
        .Field("TutorialImage", &TutorialScene::TutorialImage)
        .Field("ItemTexts", &TutorialScene::ItemTexts)
        .Field("TitleText", &TutorialScene::TitleText)
        .Field("BackText", &TutorialScene::BackText)
        .Field("CloseText", &TutorialScene::CloseText)
        .Handler("OnTutorialItemClicked", &TutorialScene::OnTutorialItemClicked)
        .Handler("OnTutorialCloseClicked", &TutorialScene::OnTutorialCloseClicked)
        .Handler("OnBackClick", &TutorialScene::OnBackClick);
}
