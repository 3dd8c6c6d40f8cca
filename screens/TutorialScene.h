#pragma once
// The how-to-play screen: a list of topics; tapping one hides the list and shows that topic's
// picture in the detail panel until it is closed. Pictures come from the folder of the player's
// language, or the English folder when that language has none.

#include <string>
#include <vector>

#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "screens/LettrixFrameScene.h"

class TutorialScene : public LettrixFrameScene {
public:
    // Number of topics in the list; each language folder holds one picture per topic.
    static constexpr int ItemCount = 13;
    // Resource folder of the pictures; the language code follows it.
    static constexpr const char* ImageFolder = "TutorialImages/";
    // Language whose pictures stand in for a language without its own.
    static constexpr const char* FallbackLanguage = "en";

    // The scrolling list of topics; bound from the asset.
    engine::DisplayObject* TutorialScrollView = nullptr;
    // The detail panel shown instead of the list; bound from the asset.
    engine::DisplayObject* TutorialInfo = nullptr;
    // The picture inside the detail panel; bound from the asset.
    engine::Image* TutorialImage = nullptr;
    // The topic labels "Text - 0" ... "Text - 12", in list order; bound from the asset.
    std::vector<engine::Text*> ItemTexts;
    // The screen title; bound from the asset when present.
    engine::Text* TitleText = nullptr;
    // The back button's label; bound from the asset when present.
    engine::Text* BackText = nullptr;
    // The close button's label; bound from the asset when present.
    engine::Text* CloseText = nullptr;

    // The English topic texts (localisation keys), in list order.
    static const std::vector<std::string>& ItemKeys();
    // The pictures (sprite names) chosen at start, one per topic, in topic order.
    const std::vector<std::string>& TutorialImages() const { return _tutorialImages; }

    // A topic was tapped: hides the list and shows picture `index` in the detail panel.
    // An index without a picture is logged and leaves the list shown.
    void OnTutorialItemClicked(int index);
    // The detail panel's close button: hides the panel and shows the list again.
    void OnTutorialCloseClicked();

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    // Picks the pictures for the current language.
    void OnStart() override;
    // Writes the topic texts and labels in the current language.
    void OnLocalize() override;

private:
    std::vector<std::string> _tutorialImages;
};
