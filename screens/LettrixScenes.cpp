#include "screens/LettrixScenes.h"

#include "engine/SceneRegistry.h"
#include "frame/TavrinAudioCollection.h"
#include "frame/TavrinTimer.h"
#include "screens/FatalErrorScene.h"
#include "screens/GenericPopups.h"
#include "screens/IntroScene.h"
#include "screens/PlaceholderMainScene.h"
#include "screens/PlaceholderReportScene.h"
#include "screens/PlayScene.h"
#include "screens/TutorialScene.h"

void RegisterLettrixScenes(engine::SceneRegistry& registry) {
    TavrinAudioCollection::Register(registry);
    TavrinTimer::Register(registry);
    IntroScene::Register(registry);
    TavrinRegisterScene<FatalErrorScene>(registry, "FatalErrorScene");
    InfoPopupScene::Register(registry);
    YesNoPopupScene::Register(registry);
    InvitePopupScene::Register(registry);
    PlaceholderMainScene::Register(registry);
    PlayScene::Register(registry);
    PlaceholderReportScene::Register(registry);
    TutorialScene::Register(registry);
}
