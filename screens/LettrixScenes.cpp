/*
 * Puts the game's scene classes and component types into the engine's scene registry by calling
 * the static Register function of each, all from one place.
 */
#include "screens/LettrixScenes.h"

#include "engine/SceneRegistry.h"
#include "frame/TavrinAudioCollection.h"
#include "frame/TavrinTable.h"
#include "frame/TavrinTimer.h"
#include "screens/ActionButtons.h"
#include "screens/AvatarsScene.h"
#include "screens/BannerView.h"
#include "screens/ChatScene.h"
#include "screens/ChatsScene.h"
#include "screens/DictionariesScene.h"
#include "screens/FatalErrorScene.h"
#include "screens/FriendsScene.h"
#include "screens/GenericPopups.h"
#include "screens/InterstitialAdPopupScene.h"
#include "screens/IntroScene.h"
#include "screens/MainScene.h"
#include "screens/MatchScene.h"
#include "screens/PlayScene.h"
#include "screens/RankListScene.h"
#include "screens/ProfileScene.h"
#include "screens/ReportScene.h"
#include "screens/RewardedAdPopupScene.h"
#include "screens/SettingsScene.h"
#include "screens/SearchScene.h"
#include "screens/ShopScene.h"
#include "screens/SocialScene.h"
#include "screens/StyleScene.h"
#include "screens/TutorialScene.h"

// Call this before loading a scene asset that names one of these types. Each Register supplies the
// type's name together with the fields and click handlers an asset can refer to, as
// MainScene::Register shows. A new scene or component needs both its include above and its own
// line here; the include alone compiles but registers nothing.
void RegisterLettrixScenes(engine::SceneRegistry& registry) {
    // The framework's audio, timer and table components are registered alongside the game's own,
    // so the game's assets can use them without a separate registration step.
    TavrinAudioCollection::Register(registry);
    TavrinTimer::Register(registry);
    TavrinTable::Register(registry);
    ActionItem::Register(registry);
    ActionButtons::Register(registry);
    BannerView::Register(registry);
    AvatarsScene::Register(registry);
    IntroScene::Register(registry);
    FatalErrorScene::Register(registry);
    InfoPopupScene::Register(registry);
    YesNoPopupScene::Register(registry);
    InvitePopupScene::Register(registry);
    InterstitialAdPopupScene::Register(registry);
    RewardedAdPopupScene::Register(registry);
    MainScene::Register(registry);
    PlayScene::Register(registry);
    ProfileScene::Register(registry);
    ReportScene::Register(registry);
    StyleScene::Register(registry);
    MatchScene::Register(registry);
    TutorialScene::Register(registry);
    SettingsScene::Register(registry);
    ShopScene::Register(registry);
    DictionariesScene::Register(registry);
    RankListScene::Register(registry);
    FriendsScene::Register(registry);
    SocialScene::Register(registry);
    SearchScene::Register(registry);
    ChatsScene::Register(registry);
    ChatScene::Register(registry);
}
