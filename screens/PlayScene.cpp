/*
 * Runs the screen on which a game is played, from the Style and Rival arguments to the report.
 * StartGame creates and configures the game, awaits its start and only then builds the column, one
 * plate view for each ring position, drawn by its own camera into a picture. Each frame OnUpdate
 * turns the column, runs the game and repaints the plates that changed; pointer handlers mostly
 * record state for it to use. A game that cannot go on ends in Leave, a finished one in
 * GoToReport. OnDestroy ends the game's tasks before the game itself is freed.
 */
#include "screens/PlayScene.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "services/AnalyticsService.h"
#include "engine/AspectRatioFitter.h"
#include "engine/Button.h"
#include "engine/Resources.h"
#include "engine/RichText.h"
#include "engine/Stage.h"
#include "engine/TweenManager.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinUtils.h"
#include "game/ColumnGeometry.h"
#include "game/GameConsts.h"
#include "game/SoloGames.h"
#include "game/UserMatchGame.h"
#include "game/WordBotMatchGame.h"
#include "platform/DeviceInfo.h"
#include "platform/Pictures.h"
#include "platform/PreferencesStore.h"
#include "screens/BannerView.h"
#include "screens/GenericPopups.h"
#include "screens/Refusals.h"

namespace {

// The key the column's zoom is kept under.
constexpr const char* ColumnZoomKey = "ColumnZoom";
// Where a game that cannot go on leaves for when no screen came before it.
constexpr const char* MenuScene = "MainScene";

// Text that is no hex colour gives black, so a bad entry in the asset still leaves a readable
// letter colour.
engine::Color ParseColor(const std::string& hex) { return engine::ParseHexColor(hex).value_or(engine::Color::Black()); }

// Shortest signed turn from `from` to `to`, degrees.
float ShortestTurn(float from, float to) {
    // fmod keeps the sign of its first operand, so the result lies strictly between -360 and 360
    // and one correction is enough. From 350 to 10 the difference is -340, which becomes a turn of
    // 20.
    float delta = std::fmod(to - from, 360.0f);
    if (delta > 180) delta -= 360;
    if (delta < -180) delta += 360;
    return delta;
}

// May be null, so callers test it first: decorations are then left out, and TurnTowardPlate jumps
// straight to its end angle.
engine::TweenManager* Tweens() { return engine::TweenManager::TryCurrent(); }

// The column's picture shows the render target 5% flatter than drawn (the plates read rounder).
constexpr float PictureHeightShare = 0.95f;
// The picture's proportions before the column is built (a ten-ring column).
constexpr float EstimatedPictureAspect = 1.2f;
// The layout, canvas units: the widest the bar and catch word grow, the edge room of the bar,
// where the column's frame starts from the top and the bottom when it stands below the bar, the
// side panel's narrowest width beside the column, the catch word's side room, QUIT's height.
constexpr float LayoutWidth = 1080;
constexpr float LayoutEdge = 24;
constexpr float LayoutColumnTop = 530;
constexpr float LayoutColumnBottom = 200;
constexpr float SidePanelMinWidth = 640;
constexpr float CatchWordInset = 40;
constexpr float QuitBottom = 50;
// Room beyond the column's silhouette in its picture, as a share of the picture's half width.
constexpr double SilhouetteRoom = 0.02;

}  // namespace

// --- plate view ---

void PlateView::Bind() {
    // The parts are looked up inside this plate's own subtree, so a clone needs its own Bind.
    // Parts that are not found are skipped later by Show and Puff.
    Active = Owner().FindInChildren("Active", true);
    if (auto* image = Owner().FindInChildren("Image", true)) Image = image->GetComponent<engine::Sprite3D>();
    if (auto* text = Owner().FindInChildren("Text", true)) Text = text->GetComponent<engine::Sprite3D>();
    Smoke = Owner().FindInChildren("Smoke", true);
    if (Smoke) Smoke->SetActive(false);
    _revealShown = false;
    // With nothing recorded as shown, the next SyncPlates paints the plate in full.
    _shown.reset();
}

// The part of a plate's state that its drawing depends on. Show records it and Shows compares
// against it, so a property left out here could change without the plate being repainted.
PlateView::Shown PlateView::ShownOf(const Plate& plate) {
    const GameColor& c = plate.TextColor;
    return {plate.Visible, plate.Revealed(), plate.Background, plate.Letter, {c.R, c.G, c.B, c.A}};
}

bool PlateView::Shows(const Plate& plate) const { return _shown && *_shown == ShownOf(plate); }

void PlateView::Show(const Plate& plate, const std::string& sprite, engine::Color letterColor) {
    // Recorded first, so Shows answers true for this state until the plate changes again.
    _shown = ShownOf(plate);
    if (Active && Active->ActiveSelf() != plate.Visible) Active->SetActive(plate.Visible);
    if (Image) Image->Sprite = sprite;
    if (Text) {
        // An empty plate gets an empty label; otherwise the single UTF-32 letter is turned into
        // UTF-8 for the sprite.
        Text->Label = plate.IsEmpty() ? std::string() : Game::ToUtf8(std::u32string(1, plate.Letter));
        Text->LabelColor = letterColor;
    }
    // The puff belongs to the moment of revealing. Only Bind resets the flag, so repainting a
    // revealed plate, for instance with another background, does not puff again.
    if (plate.Revealed() && !_revealShown) {
        _revealShown = true;
        Puff();
    }
}

void PlateView::Puff() {
    // Without smoke or a tween manager nothing is switched on, as no animation would be there to
    // hide the smoke afterwards.
    if (!Smoke || !Tweens()) return;
    auto* sprite = Smoke->GetComponent<engine::Sprite3D>();
    auto* transform = Smoke->GetComponent<engine::Transform3D>();
    if (!sprite || !transform) return;
    Smoke->SetActive(true);
    sprite->Tint.A = 0.9f;
    transform->LocalScale = glm::vec3(0.6f);
    // The callbacks hold raw pointers and can run after the plate has gone, so each one asks this
    // token before it touches the sprite, the transform or the object.
    const auto life = Smoke->Liveness();
    engine::DisplayObject* smoke = Smoke;
    Tweens()->To<glm::vec3>([transform, life] { return life.expired() ? glm::vec3(1) : transform->LocalScale; },
                            [transform, life](glm::vec3 v) {
                                if (!life.expired()) transform->LocalScale = v;
                            },
                            glm::vec3(1.5f), 0.6)
        ->SetEase(engine::Ease::OutQuad)
        .SetTarget(smoke);
    // The fade lasts the same 0.6 seconds as the growth from 0.6 to 1.5, and its end hides the
    // smoke until the next puff.
    Tweens()->To<float>([sprite, life] { return life.expired() ? 0.0f : sprite->Tint.A; },
                        [sprite, life](float a) {
                            if (!life.expired()) sprite->Tint.A = a;
                        },
                        0.0f, 0.6)
        ->OnComplete([smoke, life] {
            if (!life.expired()) smoke->SetActive(false);
        })
        .SetTarget(smoke);
}

// --- the screen ---

PlayScene::PlayScene(const PlayScene& other)
    : LettrixFrameScene(other),
      GameScreen(),
      PlateTemplate(other.PlateTemplate),
      ColumnObject(other.ColumnObject),
      PlatesObject(other.PlatesObject),
      ColumnCamera(other.ColumnCamera),
      BackgroundSprites(other.BackgroundSprites),
      BackgroundLetterColors(other.BackgroundLetterColors),
      RevealedSprite(other.RevealedSprite),
      RevealedLetterColor(other.RevealedLetterColor),
      HelpSprite(other.HelpSprite),
      HelpLetterColor(other.HelpLetterColor),
      ReportFailSprite(other.ReportFailSprite),
      ReportWelldoneSprite(other.ReportWelldoneSprite),
      CatchWordText(other.CatchWordText),
      TimeText(other.TimeText),
      LeftPlayerName(other.LeftPlayerName),
      LeftText1(other.LeftText1),
      LeftText2(other.LeftText2),
      RightPlayerName(other.RightPlayerName),
      RightText1(other.RightText1),
      RightText2(other.RightText2),
      ColumnRawImage(other.ColumnRawImage),
      BannerView(other.BannerView) {}

PlayScene::~PlayScene() {
    // Another screen may have become the active one in the meantime; its entry must stay.
    if (_activeSceneInstance == this) _activeSceneInstance = nullptr;
}

std::unique_ptr<Game> PlayScene::CreateGame(GameStyle style, GameRival rival) {
    // The style comes from the arguments as an enum value that may match no case. Numbers above 5
    // are refused here, other unmatched ones by the throw after the switch.
    if (static_cast<int>(style) > 5) throw base::InvalidOperationException("Unsupported game style");
    switch (style) {
        case GameStyle::Practice: return std::make_unique<PracticeGame>(*this, *_services);
        case GameStyle::Casual: return std::make_unique<CasualGame>(*this, *_services);
        case GameStyle::Paced: return std::make_unique<PacedGame>(*this, *_services);
        case GameStyle::Veteran: return std::make_unique<VeteranGame>(*this, *_services);
        case GameStyle::Pro: return std::make_unique<ProGame>(*this, *_services);
        case GameStyle::Match:
            if (rival == GameRival::WordBot) return std::make_unique<WordBotMatchGame>(*this, *_services);
            if (rival == GameRival::Friends || rival == GameRival::Anyone) return CreateUserMatch();
            throw base::InvalidOperationException("Unsupported game rival");
    }
    throw base::InvalidOperationException("Unsupported game style");
}

std::unique_ptr<Game> PlayScene::CreateUserMatch() {
    // The room's shared object comes from the match screen; without it there is no rival to play.
    std::shared_ptr<TavrinRemoteObject> remote;
    // An argument of another type is treated like a missing one: both end in the
    // MatchRefusedException below, whose text Leave shows to the player.
    try {
        remote = Arguments().GetValue<std::shared_ptr<TavrinRemoteObject>>("Remote", nullptr);
    } catch (const base::InvalidCastException&) {
        remote = nullptr;
    }
    if (!remote) throw MatchRefusedException(TavrinLocalizer::Localize("Rival user not found"));
    return std::make_unique<UserMatchGame>(*this, *_services, std::move(remote));
}

base::Task<> PlayScene::OnStartAsync() {
    // Set before the first step of the start, so a start that fails has to take it back: the catch
    // below does so for exceptions, Leave for a refusal after which StartGame returns normally.
    _activeSceneInstance = this;
    // A screen whose start failed has no game to go back to.
    try {
        co_await StartGame();
    } catch (const base::OwnerGoneException&) {
        throw;  // the screen has gone, and its instance with it
    } catch (...) {
        ClearActiveSceneInstance();
        throw;
    }
}

base::Task<> PlayScene::StartGame() {
    if (!HasArguments() || !Arguments().Has("Style") || !Arguments().Has("Rival"))
        throw base::ArgumentException("The play screen needs the arguments Style and Rival");
    const GameStyle style = Arguments().GetValue<GameStyle>("Style");
    const GameRival rival = Arguments().GetValue<GameRival>("Rival");
    auto* analytics = Application().Platform().Analytics;
    // Has to come before any plate is painted: PlateView's record holds a background's number but
    // not its sprite, so a later change of palette would not cause a repaint.
    ApplyPlatePalette();
    // The game's progression status and the engine's are separate enums, so the callback
    // translates; whatever is neither Start nor Complete is reported as Fail. Analytics may be
    // null, and then events are dropped.
    _services = std::make_unique<LettrixGameServices>(Service(), [analytics](ProgressionStatus status, const std::string& name) {
        if (analytics)
            analytics->AddProgressionEvent(status == ProgressionStatus::Start      ? engine::ProgressionStatus::Start
                                           : status == ProgressionStatus::Complete ? engine::ProgressionStatus::Complete
                                                                                   : engine::ProgressionStatus::Fail,
                                           name);
    });
    // A user match without its room goes back, told why, like a game that cannot start.
    std::exception_ptr unplayable;
    try {
        _game = CreateGame(style, rival);
    } catch (const MatchRefusedException&) {
        unplayable = std::current_exception();
    }
    // There is no game to dispose of here: CreateGame threw before _game was assigned.
    if (unplayable) {
        Leave(unplayable);
        co_return;
    }

    // Set only once a game exists that is worth coming back to; Leave takes it back.
    _keepInMemory = true;
    // Everything from here to the colour variation is filled in before Start runs, so the game
    // begins with its settings complete.
    _game->Id = TavrinUtils::RandomString(32, true, true, true, false);
    _game->Rival = rival;
    _game->Style = style;
    _game->DictionaryId = Application().GetUserOptionValue<int>("Dictionary");
    // A fixed seed makes a game repeatable. Otherwise the seed is drawn from the whole 32-bit
    // range except INT32_MAX, negative numbers included.
    if (_fixedSeed) {
        _game->RandomSeed = *_fixedSeed;
    } else {
        std::random_device device;
        _game->RandomSeed = std::uniform_int_distribution<std::int32_t>(INT32_MIN, INT32_MAX - 1)(device);
    }
    const int level = Service().UserLevel(style);
    _game->PlayerLevel = ::PlayerLevel(level);
    _game->ColorVariation = Application().GetUserOptionValue<int>("Colors");

    DressBackdrop();
    PulseCatchWordOutline();
    ApplyLargeLetters();
    if (ColumnRawImage) ColumnRawImage->Owner().Rect().SetLocalScale(glm::vec3(StoredZoom(Application().Preferences())));
    // Large phones get the catch word lower, clear of the top bar.
    if (engine::Stage* stage = Owner().GetStage(); stage && CatchWordText &&
        std::string_view(platform::DeviceInfo::PlatformName()) == "Android" &&
        DiagonalInches(stage->OutputWidth(), stage->OutputHeight(), Application().Platform().ScreenDpi) > 6.5f)
        CatchWordText->Owner().Rect().SetAnchoredPosition({0, -175});
    if (BannerView) BannerView->SetActive(Application().GetUserOptionValue<bool>("WantsToShowAds"));
    // No plates exist yet, so this layout uses the estimated picture proportions. It must follow
    // the shift of the catch word above, because the first LayOut remembers the word's height and
    // later ones return to it.
    LayOut();

    // A game that cannot start has recorded nothing, not even its start event: the player goes back,
    // told why.
    std::exception_ptr refused;
    try {
        co_await _game->Start();
    } catch (const base::OwnerGoneException&) {
        throw;  // the screen has gone
    } catch (...) {
        refused = std::current_exception();
    }
    // The game is dropped before leaving. OnUpdate and the handlers do nothing without a game, so
    // the screen stays quiet for the frames until it is replaced.
    if (refused) {
        _game->Dispose();
        _game.reset();
        Leave(refused);
        co_return;
    }
    if (analytics) analytics->AddProgressionEvent(engine::ProgressionStatus::Start, fmt::format("level{0}", level));
    // The ring and plate counts are read from the game. Building, layout and painting follow each
    // other without a wait, so no frame shows unpainted plates.
    BuildColumn();
    LayOut();  // with the picture's real proportions
    SyncPlates();
}

// Takes the same way out as a refused start, but leaves _game in place; OnDestroy frees it when
// the screen goes.
void PlayScene::FinishRefused(std::exception_ptr failure) { Leave(failure); }

void PlayScene::Leave(std::exception_ptr failure) {
    std::string message =
        RefusalMessage(failure).value_or(TavrinLocalizer::Localize("The game could not start."));
    // A match that cannot begin says why, in the player's words.
    try {
        // An exception_ptr can only be examined by throwing it again. A refused match brings its
        // own translated text, which replaces the general message; other failures keep the one
        // chosen above.
        std::rethrow_exception(failure);
    } catch (const MatchRefusedException& e) {
        message = e.what();
    } catch (...) {
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        spdlog::error("The play screen leaves: {}", e.what());
    } catch (...) {
        spdlog::error("The play screen leaves after an unknown failure");
    }
    // A screen that is left because of a failure must be neither kept nor offered as the active
    // game.
    _keepInMemory = false;
    ClearActiveSceneInstance();
    // Not the screen's own task: it goes as soon as the one before it is shown.
    TavrinApplication& application = Application();
    // The task captures the application and the manager instead of the screen, because the screen
    // can be destroyed while Back or Go is still running.
    TavrinSceneManager& manager = application.SceneManager();
    TavrinAsync::Run([&application, &manager, message]() -> base::Task<> {
        // Called from inside the screen's (or its game's) own steps: they end before it goes.
        co_await base::NextFrame();
        // Without a previous screen the menu is opened, provided it is registered. If neither way
        // exists, the player stays here and still gets the message.
        if (!manager.History().empty()) {
            co_await manager.Back();
        } else if (manager.HasScene(MenuScene)) {
            TavrinSceneArguments none;
            co_await manager.Go(MenuScene, std::move(none), false);
        }
        // Opened after the change of screen, so the popup stands over the screen the player has
        // arrived at.
        ShowInfoPopup(application, message);
    });
}

void PlayScene::OnAdClicked() {
    if (BannerView)
        if (auto* banner = BannerView->GetComponent<::BannerView>()) banner->OnAdClicked();
}

void PlayScene::DressBackdrop() {
    engine::DisplayObject* backdrop = Owner().FindInChildren("Backdrop", true);
    if (!backdrop || GameConsts::BackdropCount() == 0) return;
    const int option = Application().GetUserOptionValue<int>("Backdrop");
    // Option 0 stands for a random backdrop and option n for picture n - 1. With five pictures,
    // option 3 gives index 2, while option 6 gives index 5, which is past the end and so drawn at
    // random too.
    int index = option - 1;
    if (option == 0 || index >= GameConsts::BackdropCount()) {
        std::random_device device;
        index = std::uniform_int_distribution<int>(0, GameConsts::BackdropCount() - 1)(device);
    }
    if (auto* image = backdrop->GetComponent<engine::Image>()) image->Sprite = GameConsts::GetBackdropSprite(index);
    _randomBackdrop = GameConsts::GetBackdropSprite(index);
    engine::RectTransform* rect = &backdrop->Rect();
    // The backdrop drifts from minus half its size to plus half, 360 seconds each way, and back
    // again without end.
    const glm::vec2 size = rect->OffsetMax() - rect->OffsetMin();
    rect->SetAnchoredPosition(-size / 2.0f);
    if (!Tweens()) return;
    const auto life = backdrop->Liveness();
    Tweens()->To<glm::vec2>([rect, life] { return life.expired() ? glm::vec2(0) : rect->AnchoredPosition(); },
                            [rect, life](glm::vec2 p) {
                                if (!life.expired()) rect->SetAnchoredPosition(p);
                            },
                            size / 2.0f, 360.0)
        ->SetEase(engine::Ease::Linear)
        .SetLoops(-1, engine::LoopType::Yoyo)
        .SetDecorative(true)
        .SetTarget(backdrop);
}

void PlayScene::PulseCatchWordOutline() {
    if (!CatchWordText) return;
    engine::DisplayObject& label = CatchWordText->Owner();
    // Taken before the frame ring is added, so that the pulse below works on the label's own
    // outline and not on the lasting ring.
    auto* outline = label.GetComponent<engine::Outline>();
    // A lasting dark ring, wider than the pulsing one and drawn under it: white letters never meet a
    // light sky, a cloud or the moon directly, even when the pulse has faded out.
    if (label.GetComponents<engine::Outline>().size() < 2) {
        // The pulsing ring is created first when the label has none. Once two outlines exist this
        // block is skipped, so a second call adds no further ring.
        if (!outline) outline = &label.AddComponent<engine::Outline>();
        auto& frame = label.AddComponent<engine::Outline>();
        frame.EffectColor = CatchWordFrameColor;
        frame.EffectDistance = {CatchWordFrameWidth, -CatchWordFrameWidth};
        frame.EightWay = true;
    }
    if (!Tweens() || !outline) return;
    const auto life = outline->Liveness();
    // The opacity swings between its starting value and 1, one second each way, after half a
    // second's delay.
    Tweens()->To<float>([outline, life] { return life.expired() ? 0.0f : outline->EffectColor.A; },
                        [outline, life](float a) {
                            if (!life.expired()) outline->EffectColor.A = a;
                        },
                        1.0f, 1.0)
        ->SetDelay(0.5)
        .SetEase(engine::Ease::InOutCirc)
        .SetLoops(-1, engine::LoopType::Yoyo)
        .SetDecorative()
        .SetTarget(&outline->Owner());
}

void PlayScene::ApplyPlatePalette() {
    const auto& palette = GameConsts::PlatePalette(Application().GetUserOptionValue<bool>("ColorBlindPalette"));
    // An empty palette keeps the sprites and letter colours that came with the asset.
    if (palette.empty()) return;
    // Both lists are refilled together and share their index, which is a plate's Background:
    // PictureOf and LetterColor rely on entry i of one matching entry i of the other.
    BackgroundSprites.clear();
    BackgroundLetterColors.clear();
    for (const PlateColor& color : palette) {
        BackgroundSprites.push_back(color.Sprite);
        BackgroundLetterColors.push_back(color.LetterColor);
    }
}

void PlayScene::ApplyLargeLetters() {
    if (!Application().GetUserOptionValue<bool>("LargeLetters")) return;
    // The size is scaled in place, so this may run only once for a screen; a second call would
    // enlarge the letters again.
    if (CatchWordText) CatchWordText->FontSize = static_cast<int>(std::lround(CatchWordText->FontSize * LargeLetterScale));
    // The plates are cloned from the template once the game has started.
    if (auto* text = PlateTemplate ? PlateTemplate->FindInChildren("Text", true) : nullptr)
        if (auto* label = text->GetComponent<engine::Sprite3D>()) {
            // The cap applies to the plates only: a letter already near 0.5 grows less than the
            // catch word does.
            label->LabelHeight = std::min(0.5f, label->LabelHeight * LargeLetterScale);
        }
}

// Throws when the container or its transform is missing. Callers for which a missing container is
// a normal case test PlatesObject first.
engine::Transform3D& PlayScene::Plates() const {
    auto* transform = PlatesObject ? PlatesObject->GetComponent<engine::Transform3D>() : nullptr;
    if (!transform) throw base::InvalidOperationException("The play screen's PlatesObject needs a Transform3D");
    return *transform;
}

void PlayScene::BuildColumn() {
    // Checked before anything is changed, so an incomplete asset leaves no half-built column
    // behind.
    if (!PlateTemplate || !ColumnObject || !PlatesObject || !ColumnCamera || !ColumnRawImage)
        throw base::InvalidOperationException("The play screen misses a column element in its asset");
    auto* templateImage = PlateTemplate->FindInChildren("Image", true);
    auto* templateSprite = templateImage ? templateImage->GetComponent<engine::Sprite3D>() : nullptr;
    if (!templateSprite) throw base::InvalidOperationException("The plate template needs an \"Image\" with a Sprite3D");
    const auto picture = engine::Resources::FindPicture(templateSprite->Sprite);
    if (!picture) throw base::InvalidOperationException("No plate picture '" + templateSprite->Sprite + "'");
    // The picture is loaded for its pixel size alone, from which the plate's width and height
    // follow.
    const platform::PixelBuffer pixels = platform::LoadPicture(*picture);

    // Set first, since the camera's distance below is worked out from this angle.
    ColumnCamera->FieldOfView = static_cast<float>(ColumnGeometry::FieldOfViewDegrees);
    const PlateExtent plate = ColumnGeometry::PlateSize(pixels.Width, pixels.Height);
    const int perimeters = _game->Perimeters, stacks = _game->Stacks;
    const double radius = ColumnGeometry::Radius(plate.Width, perimeters);
    const double pitch = ColumnGeometry::Pitch(plate.Height);
    const double height = ColumnGeometry::ColumnHeight(pitch, stacks);
    engine::Transform3D& plates = Plates();
    const glm::vec3 origin = plates.LocalPosition;
    const ColumnVector holder = ColumnGeometry::HolderPosition(origin.x, origin.y, radius, height);
    if (auto* transform = ColumnObject->GetComponent<engine::Transform3D>())
        transform->LocalPosition = {holder.X, holder.Y, holder.Z};
    // The holder's distance fills the view with the rings' centres; the camera stands back until the
    // top and bottom plates' outer edges are inside it too, with a little room.
    if (auto* eye = ColumnCamera->Owner().GetComponent<engine::Transform3D>()) {
        // From the column's middle to the outer edge of the top plate. Ten rings with pitch 1 and
        // plate height 1 give 4.5 + 0.5 = 5; at a 60 degree view the camera then needs about 5 /
        // (0.577 * 0.98) = 8.84 to the front plates.
        const double reach = (stacks / 2.0 - 0.5) * pitch + plate.Height / 2;
        const double needed = reach / (std::tan(ColumnCamera->FieldOfView * std::numbers::pi / 360.0) * (1 - SilhouetteRoom));
        const double front = holder.Z - radius - eye->LocalPosition.z;
        // The camera is only ever moved back; one that already stands far enough away keeps its
        // place.
        if (needed > front) eye->LocalPosition.z -= static_cast<float>(needed - front);
    }

    // The template is only a pattern and stays hidden. A clone is switched on at the end of its
    // step, when it has been placed, sized and bound.
    PlateTemplate->SetActive(false);
    _plateViews.clear();
    const glm::vec2 size{static_cast<float>(plate.Width), static_cast<float>(plate.Height)};
    for (int ring = 0; ring < stacks; ++ring) {
        // The order fixes the plate numbers: ring times perimeters plus position, so with 12
        // plates to a ring, position 3 of ring 2 is plate 27. SyncPlates pairs views with the
        // game's plates by this number, so both must count alike.
        for (int position = 0; position < perimeters; ++position) {
            const PlatePlacement place =
                ColumnGeometry::Place(ring, position, perimeters, stacks, radius, pitch, origin.x, origin.y);
            auto& object = PlatesObject->AddChild(PlateTemplate->Clone());
            object.SetName("Plate " + std::to_string(_plateViews.size()));
            auto* transform = object.GetComponent<engine::Transform3D>();
            if (!transform) transform = &object.AddComponent<engine::Transform3D>();
            // Placed relative to the container, which turns the column.
            transform->LocalPosition = {place.Position.X - origin.x, place.Position.Y - origin.y, place.Position.Z};
            transform->LocalEulerAngles = {0, static_cast<float>(place.AngleDegrees), 0};
            // The collider is what PlateAt's ray meets; it gets the plate's size, so the whole
            // face can be picked.
            auto* collider = object.GetComponent<engine::QuadCollider>();
            if (!collider) collider = &object.AddComponent<engine::QuadCollider>();
            collider->Size = size;
            for (auto* sprite : {object.FindInChildren("Image", true), object.FindInChildren("Text", true)})
                if (sprite)
                    if (auto* s = sprite->GetComponent<engine::Sprite3D>()) s->Size = size;
            // Larger than the plate, so the puff shows around its edges.
            if (auto* smoke = object.FindInChildren("Smoke", true))
                if (auto* s = smoke->GetComponent<engine::Sprite3D>()) s->Size = size * 1.3f;
            auto& view = object.AddComponent<PlateView>();
            view.Index = static_cast<int>(_plateViews.size());
            view.Bind();
            object.SetActive(true);
            // The list only refers to the views; the objects that carry them are children of
            // PlatesObject.
            _plateViews.push_back(&view);
        }
    }

    // The render target from the height of the plates' box as the camera sees the screen.
    engine::Stage* stage = Owner().GetStage();
    // Without a stage a portrait screen of 1080 by 1920 is assumed.
    const float screenWidth = stage ? static_cast<float>(stage->OutputWidth()) : 1080.0f;
    const float screenHeight = stage ? static_cast<float>(stage->OutputHeight()) : 1920.0f;
    // Needed only to measure the plates as the whole screen would show them; the render target's
    // own proportions replace it at the end.
    ColumnCamera->Aspect = screenWidth / screenHeight;
    float low = 0, high = 0;  // the box starts empty at the screen origin
    for (PlateView* view : _plateViews) {
        const glm::vec3 world = view->Owner().GetComponent<engine::Transform3D>()->WorldPosition();
        const float y = ColumnCamera->WorldToViewportPoint(world).y * screenHeight;
        low = std::min(low, y);
        high = std::max(high, y);
    }
    RenderTargetExtent target = ColumnGeometry::RenderTargetSize(radius, height, high - low);
    // A target without height is passed over, since the proportions are found by dividing by it.
    if (auto* camera = ColumnCamera->Owner().GetComponent<engine::Transform3D>(); camera && target.Height > 0) {
        const glm::vec3 eye = camera->WorldPosition(), axis = plates.WorldPosition();
        const double distance = glm::length(glm::vec2(axis.x - eye.x, axis.z - eye.z));
        const double aspect = static_cast<double>(target.Width) / target.Height;
        // Widened by the share that the outer plates need beyond the computed width, and rounded
        // up so that no column of pixels is lost.
        target.Width = static_cast<int>(std::ceil(
            target.Width * SideRoom(radius, plate.Width, distance, ColumnCamera->FieldOfView, aspect)));
    }
    // Drawn no larger than the column appears on screen (more pixels would not show) and within
    // what every renderer holds as one texture, in proportion.
    double fit = std::min(1.0, 2048.0 / std::max({1, target.Width, target.Height}));
    // The parent's rectangle times the stage's scale gives the pixels available. For a target of
    // 2000 by 1600 and a frame of 1000 by 1200 pixels, the candidates are 1, 0.5 and 0.75; the
    // smallest wins and the target becomes 1000 by 800.
    if (stage && ColumnRawImage->Owner().Parent()) {
        const engine::Rect frame = ColumnRawImage->Owner().Parent()->Rect().WorldRect();
        const double pixels = stage->Scale() > 0 ? stage->Scale() : 1.0;
        if (frame.Width > 0 && frame.Height > 0)
            fit = std::min({fit, frame.Width * pixels / std::max(1, target.Width), frame.Height * pixels / std::max(1, target.Height)});
    }
    // Cutting to whole pixels could give 0, hence the lower bound of 1.
    ColumnCamera->TargetWidth = std::max(1, static_cast<int>(target.Width * fit));
    ColumnCamera->TargetHeight = std::max(1, static_cast<int>(target.Height * fit));
    // Taken from the final whole pixel counts rather than from the unrounded sizes, so the
    // camera's view matches its target exactly.
    ColumnCamera->Aspect = static_cast<float>(ColumnCamera->TargetWidth) / static_cast<float>(ColumnCamera->TargetHeight);
    ColumnRawImage->SourceCamera = ColumnCamera;
}

const std::string& PlayScene::PictureOf(const Plate& plate) const {
    // The method answers by reference, so the empty answer has to outlive the call.
    static const std::string none;
    if (plate.Background == Plate::RevealedPicture) return RevealedSprite;
    if (plate.Background == Plate::HelpPicture) return HelpSprite;
    if (plate.Background >= 0 && plate.Background < static_cast<int>(BackgroundSprites.size()))
        return BackgroundSprites[static_cast<std::size_t>(plate.Background)];
    // A number outside the list falls back to the first picture, so such a plate still has a face.
    return BackgroundSprites.empty() ? none : BackgroundSprites.front();
}

engine::Color PlayScene::LetterColor(const Plate& plate) const {
    // Each picture has the letter colour that reads best on it.
    if (plate.Background == Plate::RevealedPicture) return ParseColor(RevealedLetterColor);
    if (plate.Background == Plate::HelpPicture) return ParseColor(HelpLetterColor);
    // Negative numbers count as 0, in step with PictureOf, which shows the first picture for them.
    const auto index = static_cast<std::size_t>(std::max(0, plate.Background));
    if (index < BackgroundLetterColors.size()) return ParseColor(BackgroundLetterColors[index]);
    // Past the end of the list the plate's own text colour is used, made fully opaque.
    return {plate.TextColor.R, plate.TextColor.G, plate.TextColor.B, 1};
}

const PlateView& PlayScene::PlateViewOf(int plate) const {
    // An index outside the column throws here, whereas PlateScreenPosition answers (-1, -1) for it
    // and TurnTowardPlate does nothing.
    if (plate < 0 || static_cast<std::size_t>(plate) >= _plateViews.size())
        throw base::ArgumentException("The column has no plate " + std::to_string(plate));
    return *_plateViews[static_cast<std::size_t>(plate)];
}

void PlayScene::SyncPlates() {
    if (!_game) return;
    const auto& plates = _game->Plates;
    // Bounded by the shorter of the two lists: before BuildColumn there are no views and nothing
    // happens. Plates whose recorded state still holds are not touched.
    for (std::size_t i = 0; i < _plateViews.size() && i < plates.size(); ++i)
        if (!_plateViews[i]->Shows(plates[i])) _plateViews[i]->Show(plates[i], PictureOf(plates[i]), LetterColor(plates[i]));
}

float PlayScene::Coast(float speed, float deltaTime) {
    // The speed loses five times the frame's seconds as a share: at 0.02 s, a speed of 2 drops to
    // 1.8. The cap of 1 lets a very long frame stop the column instead of throwing it backwards.
    const float factor = std::min(1.0f, deltaTime * 5.0f);
    const float next = speed + (0.0f - speed) * factor;
    // The shrinking alone would never quite reach zero, so anything under 0.05 counts as standing
    // still. The speed carries no sign; _rotationDirection holds the way it turns.
    return next < 0.05f ? 0.0f : next;
}

float PlayScene::PinchScale(float current, float previous, float scale) {
    // The change in finger distance is added to the zoom, not multiplied: fingers going from 0.30
    // to 0.45 of the view take a zoom of 1.0 to 1.15, within the limits.
    return std::clamp(current - previous + scale, MinZoom, MaxZoom);
}

float PlayScene::StoredZoom(const platform::PreferencesStore& preferences) {
    if (!preferences.HasKey(ColumnZoomKey)) return DefaultZoom;
    const std::string text = preferences.GetString(ColumnZoomKey);
    float zoom = 0;
    const char* end = text.data() + text.size();
    // from_chars ignores the locale and reports where it stopped. The whole text has to be a
    // number, so "1.2x" is refused because reading ends before the x.
    const auto [stop, error] = std::from_chars(text.data(), end, zoom);
    // from_chars reads "nan" and "inf" too: only a finite zoom the pinch could have made fits.
    if (error == std::errc() && stop == end && std::isfinite(zoom) && zoom >= MinZoom && zoom <= MaxZoom) return zoom;
    // The unusable entry is left in the preferences, so this warning returns until a zoom gesture
    // stores a new value.
    spdlog::warn("The stored option \"{}\" '{}' is not a zoom from {} to {}; the default {} is used", ColumnZoomKey, text,
                 MinZoom, MaxZoom, DefaultZoom);
    return DefaultZoom;
}

float PlayScene::DiagonalInches(int width, int height, float dpi) {
    // An unknown density gives 0, which never counts as a large phone. A screen of 1080 by 2400 at
    // 400 dpi is 2.7 by 6 inches, about 6.58 across.
    if (dpi <= 0) return 0;
    const float w = static_cast<float>(width) / dpi, h = static_cast<float>(height) / dpi;
    return std::sqrt(w * w + h * h);
}

double PlayScene::SideRoom(double radius, double plateWidth, double distance, double fieldOfViewDegrees, double aspect) {
    // A plate's outer edges lie beyond the radius; the silhouette is where the sight lines touch that circle.
    const double outer = std::hypot(radius, plateWidth / 2);
    const double halfView = std::tan(fieldOfViewDegrees * std::numbers::pi / 360.0) * aspect;
    // With the camera inside the column's circle, or without any view, there is no tangent to work
    // out, and the factor 1 leaves the width alone.
    if (distance <= outer || halfView <= 0) return 1;
    // The tangent of the angle at which a sight line touches the circle. Radius 3 and plate width
    // 8 give an outer radius of 5; from a distance of 13 that is 5 / 12 = 0.417. With a half view
    // of 0.4 the factor is 0.417 * 1.02 / 0.4, about 1.06.
    const double silhouette = outer / std::sqrt(distance * distance - outer * outer);
    // Never below 1: the picture may be widened here but not narrowed.
    return std::max(1.0, silhouette * (1 + SilhouetteRoom) / halfView);
}

void PlayScene::OnUpdate() {
    if (!_game || !PlatesObject) return;
    const float deltaTime = static_cast<float>(base::Scheduler::Current().Clock().DeltaTime());
    engine::Transform3D& plates = Plates();
    // 1. A slow spin until the player first drags the column.
    if (_selfRotate) plates.LocalEulerAngles.y += deltaTime * 180.0f * 0.01f;
    // During a pinch a finger is down as well, but its movement is meant for the zoom, so the
    // column coasts instead of following it.
    if (!_pointerDown || _pinched) {
        // 2. Coasting after a drag.
        _rotationSpeed = Coast(_rotationSpeed, deltaTime);
        // The coasting speed is in degrees per frame, as left by the last frame of the drag.
        plates.LocalEulerAngles.y += _rotationSpeed * _rotationDirection;
    } else {
        // 3. Dragging: the front plates follow the finger.
        _rotationSpeed = DragDegrees(_lastPointerPosition.x - _pointerPosition.x,
                                     Application().GetUserOptionValue<int>("RotationSpeed"));
        _selfRotate = false;
        // A finger moving right lowers the angle. The direction is kept, so that coasting carries
        // on the same way after the finger is lifted.
        if (_lastPointerPosition.x < _pointerPosition.x) {
            _rotationDirection = -1;
            plates.LocalEulerAngles.y -= _rotationSpeed;
        } else {
            _rotationDirection = 1;
            plates.LocalEulerAngles.y += _rotationSpeed;
        }
        // Marks the movement as used; otherwise the same distance would be turned again in the
        // next frame. Several drag events within one frame add up to one step.
        _lastPointerPosition = _pointerPosition;
    }
    // 4. The column picture keeps its proportions; a resized window or the banner lays the screen out again.
    if (const bool banner = BannerView && BannerView->ActiveSelf(); banner != _bannerWasShown) LayOut();
    if (const auto* area = CatchWordText ? CatchWordText->Owner().Parent() : nullptr; area && area->Parent())
        if (area->Parent()->Rect().Size() != _laidOutFor) LayOut();
    if (ColumnRawImage && ColumnCamera && ColumnCamera->TargetHeight > 0)
        if (auto* fitter = ColumnRawImage->Owner().GetComponent<engine::AspectRatioFitter>()) fitter->AspectRatio = PictureAspect();
    // 5. The game's frame.
    _game->Update();
    // 6. Two fingers zoom; the arrow keys turn; a wheel zoom at rest is stored.
    Pinch();
    TurnByKeys(deltaTime);
    // OnColumnScroll sets the idle time back to 0 with each wheel step, so a run of steps counts
    // as one gesture and is stored once.
    if (_wheelZooming && (_wheelZoomIdle += deltaTime) >= WheelZoomRest) EndWheelZoom();
    ShowTimeUrgency(deltaTime);
    // Comes after the game's frame, so plates the game has just changed are repainted in this same
    // frame.
    SyncPlates();
}

void PlayScene::Pinch() {
    engine::Stage* stage = Owner().GetStage();
    // Stays set after the fingers are lifted, until the next press. That way the release which
    // ends a pinch does not pick a plate.
    if (stage && stage->Input().TouchCount() >= 2) _severalFingers = true;
    // Whatever interrupts the pinch, be it a lifted finger or disabled input, ends it here and has
    // its zoom stored.
    if (!stage || !Application().SceneManager().IsInputEnabled() || stage->Input().TouchCount() < 2 || !ColumnRawImage) {
        EndPinch();
        return;
    }
    // Taken in the pinch's first frame only, so that EndPinch can tell whether the gesture changed
    // anything.
    if (!_pinched) _pinchStartZoom = ColumnZoom();
    _pinched = true;
    const float width = static_cast<float>(stage->OutputWidth()), height = static_cast<float>(stage->OutputHeight());
    // Finger positions become shares of the screen with y pointing up, so the zoom gained does not
    // depend on the number of pixels.
    const auto viewport = [&](glm::vec2 pixels) { return glm::vec2(pixels.x / width, 1.0f - pixels.y / height); };
    const auto& first = stage->Input().GetTouch(0);
    const auto& second = stage->Input().GetTouch(1);
    const glm::vec2 a = viewport(first.Position), b = viewport(second.Position);
    // Position minus this frame's movement is where the finger was a frame ago; the two distances
    // compared below are now and then.
    const glm::vec2 a0 = viewport(first.Position - first.DeltaPosition);
    const glm::vec2 b0 = viewport(second.Position - second.DeltaPosition);
    engine::RectTransform& rect = ColumnRawImage->Owner().Rect();
    const float scale = PinchScale(glm::distance(a, b), glm::distance(a0, b0), rect.LocalScale().x);
    rect.SetLocalScale(glm::vec3(scale));
}

void PlayScene::EndPinch() {
    // Runs in every frame without a pinch and again when the screen is hidden or destroyed, so it
    // must do nothing when no pinch is open.
    if (!_pinched) return;
    _pinched = false;
    StoreZoom(_pinchStartZoom);
}

void PlayScene::EndWheelZoom() {
    if (!_wheelZooming) return;
    // Cleared before storing, so the calls from OnDisable and OnDestroy that may follow do not
    // store the zoom a second time.
    _wheelZooming = false;
    StoreZoom(_wheelZoomStart);
}

void PlayScene::StoreZoom(float before) {
    // Once per gesture: every write of the preferences file is flushed to disk.
    const float zoom = ColumnZoom();
    // A gesture that ends at its starting zoom writes nothing. The application is asked for first,
    // because this also runs while the screen is being destroyed.
    if (zoom == before || !HasApplication()) return;
    try {
        // "{}" writes the shortest text that reads back as the same number, which StoredZoom can
        // parse whole.
        Application().Preferences().SetString(ColumnZoomKey, fmt::format("{}", zoom));
    } catch (const std::exception& e) {
        // A failed write costs only the remembered value; the zoom on the screen stays as it is.
        spdlog::warn("The column's zoom {} was not stored: {}", zoom, e.what());
    }
}

// --- input ---

void PlayScene::OnColumnPointerDown(const engine::PointerEvent& event) {
    // A second finger makes the touch a pinch: lifting either finger picks nothing, until a press
    // starts alone again.
    engine::Stage* stage = Owner().GetStage();
    // Assigned afresh with each press, so a press with one finger also ends the state left by an
    // earlier pinch.
    _severalFingers = stage && stage->Input().TouchCount() >= 2;
    _pointerDown = true;
    // Both positions start equal, so the press itself turns nothing until the finger moves.
    _pointerPosition = _lastPointerPosition = event.ScreenPosition;
    // Pressing on a coasting column stops it.
    _rotationSpeed = 0;
    _columnDragged = false;
}

void PlayScene::OnColumnDrag(const engine::PointerEvent& event) {
    // Only the position is noted; OnUpdate turns the column once per frame from it.
    _pointerPosition = event.ScreenPosition;
    // A touch that has dragged the column no longer counts as a pick in OnPlateClick.
    _columnDragged = true;
}

// The rotation speed is left as it is, and OnUpdate lets the column coast on from it.
void PlayScene::OnColumnPointerUp(const engine::PointerEvent&) { _pointerDown = false; }

float PlayScene::PictureAspect() const {
    // The camera's target counts only once plates exist, since before that its size is not yet the
    // column's. A target of 950 by 1000 gives 950 / (1000 * 0.95) = 1.
    if (ColumnCamera && ColumnCamera->TargetHeight > 0 && !_plateViews.empty())
        return static_cast<float>(ColumnCamera->TargetWidth) /
               (static_cast<float>(ColumnCamera->TargetHeight) * PictureHeightShare);
    return EstimatedPictureAspect;
}

void PlayScene::LayOut() {
    engine::DisplayObject* bar = Owner().FindInChildren("TopBar", true);
    engine::DisplayObject* area = bar ? bar->Parent() : nullptr;
    if (!area) return;
    const glm::vec2 size = area->Rect().Size();
    // An area without size leaves _laidOutFor unchanged, so OnUpdate lays the screen out as soon
    // as a real size appears.
    if (size.x <= 0 || size.y <= 0) return;
    _laidOutFor = size;
    // A tap meant for QUIT or the column's lowest plates must never land on an advertisement.
    _bannerWasShown = BannerView && BannerView->ActiveSelf();
    // The banner's height raises both QUIT and the column's lower edge.
    const float lift = _bannerWasShown ? BannerView->Rect().SizeDelta().y : 0.0f;
    const float w = size.x, h = size.y, aspect = PictureAspect();
    const auto pictureHeight = [aspect](glm::vec2 frame) {
        return frame.x <= 0 || frame.y <= 0 ? 0.0f : std::min(frame.y, frame.x / aspect);
    };
    // Above: the bar, the clock and the catch word over the column, at most a phone's width.
    const glm::vec2 aboveFrame{w - 2 * ColumnMargin, h - LayoutColumnTop - LayoutColumnBottom - lift};
    // Beside: the same in a panel at the left, the column over the whole height at the right.
    const float panel = std::clamp(w * 0.4f, SidePanelMinWidth, LayoutWidth);
    // The panel takes 40% of the width, held between 640 and 1080 units.
    const glm::vec2 besideFrame{w - panel - ColumnMargin, h - 2 * ColumnMargin - lift};
    // The arrangement with the taller picture wins, a tie going to the column below the bar.
    // Leaving the margins aside, at proportions of 1.2 a canvas of 1080 by 1920 gives 900 below
    // against 367 beside; one of 1920 by 1080 gives 350 against 960.
    _sideBySide = pictureHeight(besideFrame) > pictureHeight(aboveFrame);
    const float panelWidth = _sideBySide ? panel : std::min(w, LayoutWidth);
    // x of the panel's centre from the anchor used: the left edge beside, the middle above.
    const glm::vec2 anchor = _sideBySide ? glm::vec2(0, 1) : glm::vec2(0.5f, 1);
    const float centre = _sideBySide ? panel / 2 : 0.0f;

    engine::RectTransform& barRect = bar->Rect();
    barRect.SetAnchors(anchor, anchor);
    barRect.SetPivot({0.5f, 1});
    barRect.SetAnchoredPosition({centre, -LayoutEdge});
    barRect.SetSizeDelta({panelWidth - 2 * LayoutEdge, barRect.SizeDelta().y});
    if (TimeText) {
        engine::RectTransform& rect = TimeText->Owner().Rect();
        rect.SetAnchors(anchor, anchor);
        rect.SetAnchoredPosition({centre, rect.AnchoredPosition().y});
    }
    if (auto* catchWord = Owner().FindInChildren("CatchWord", true)) {
        engine::RectTransform& rect = catchWord->Rect();
        // Kept from the first layout, so each later one puts the word back at that same height.
        if (!_catchWordTop) _catchWordTop = rect.AnchoredPosition().y;
        rect.SetAnchors(anchor, anchor);
        rect.SetAnchoredPosition({centre, *_catchWordTop});
        rect.SetSizeDelta({panelWidth - 2 * CatchWordInset, rect.SizeDelta().y});
    }
    if (auto* quit = Owner().FindInChildren("Button - Quit", true)) {
        engine::RectTransform& rect = quit->Rect();
        // Worked out from the constant and not from the present position, so repeated layouts do
        // not add the banner's height again.
        rect.SetAnchoredPosition({rect.AnchoredPosition().x, QuitBottom + lift});
    }
    if (auto* frame = Owner().FindInChildren("ColumnFrame", true)) {
        engine::RectTransform& rect = frame->Rect();
        // Anchored to all four corners, the frame is given by its offsets: positive ones move the
        // lower left corner in, negative ones the upper right.
        rect.SetAnchors({0, 0}, {1, 1});
        if (_sideBySide) {
            rect.SetOffsetMin({panel, ColumnMargin + lift});
            rect.SetOffsetMax({-ColumnMargin, -ColumnMargin});
        } else {
            rect.SetOffsetMin({ColumnMargin, LayoutColumnBottom + lift});
            rect.SetOffsetMax({-ColumnMargin, -LayoutColumnTop});
        }
    }
    if (ColumnRawImage)
        if (auto* fitter = ColumnRawImage->Owner().GetComponent<engine::AspectRatioFitter>()) fitter->SetAspectRatio(aspect);
}

void PlayScene::OnColumnScroll(const engine::PointerEvent& event) {
    if (!_game || !PlatesObject || !ColumnRawImage || !Application().SceneManager().IsInputEnabled()) return;
    if (IsLeftControlHeld()) {
        // The zoom before the first step of a run, which EndWheelZoom compares with the last.
        if (!_wheelZooming) _wheelZoomStart = ColumnZoom();
        _wheelZooming = true;
        _wheelZoomIdle = 0;
        const float zoom = std::clamp(ColumnZoom() + event.WheelDelta * WheelZoomStep, MinZoom, MaxZoom);
        ColumnRawImage->Owner().Rect().SetLocalScale(glm::vec3(zoom));
        return;
    }
    // Turning by the wheel takes over from both the slow spin and any coasting, which would
    // otherwise keep adding to the angle.
    _selfRotate = false;
    _rotationSpeed = 0;
    Plates().LocalEulerAngles.y += event.WheelDelta * WheelDegrees;
}

void PlayScene::TurnByKeys(float deltaTime) {
    engine::Stage* stage = Owner().GetStage();
    if (!stage || !Application().SceneManager().IsInputEnabled()) return;
    const auto& input = stage->Input();
    // Right turns the front plates to the right, as a drag to the right does.
    const int direction = (input.IsKeyHeld(platform::Key::Left) ? 1 : 0) - (input.IsKeyHeld(platform::Key::Right) ? 1 : 0);
    // Both keys held at once cancel out and leave a spin or coasting undisturbed.
    if (direction == 0) return;
    _selfRotate = false;
    _rotationSpeed = 0;
    const auto speed = static_cast<float>(Application().GetUserOptionValue<int>("RotationSpeed"));
    // Uses the same speed option as dragging. The frame's time makes the turn equally fast at any
    // frame rate.
    Plates().LocalEulerAngles.y += static_cast<float>(direction) * KeyDegreesPerSecond * speed * deltaTime;
}

glm::vec2 PlayScene::ViewportOf(glm::vec2 canvasPoint) const {
    const engine::Rect rect = ColumnRawImage->Owner().Rect().WorldRect();
    // An empty rectangle would mean dividing by zero; (-1, -1) lies outside the picture, and
    // PlateAt refuses it as such.
    if (rect.Width <= 0 || rect.Height <= 0) return {-1, -1};
    return {(canvasPoint.x - rect.X) / rect.Width, (canvasPoint.y - rect.Y) / rect.Height};
}

std::optional<int> PlayScene::PlateAt(glm::vec2 screen) const {
    engine::Stage* stage = Owner().GetStage();
    if (!stage || !ColumnCamera || !ColumnObject || !ColumnRawImage) return std::nullopt;
    // The point goes from screen pixels to canvas units to a share of the picture, and from there
    // as a ray through the column's own camera. The column exists only in that camera's view, not
    // on the canvas.
    const glm::vec2 viewport = ViewportOf(stage->ScreenToCanvas(screen));
    if (viewport.x < 0 || viewport.x > 1 || viewport.y < 0 || viewport.y > 1) return std::nullopt;
    const engine::Ray ray = ColumnCamera->ViewportPointToRay(viewport);
    const auto hit = ColumnCamera->Raycast(ray, *ColumnObject);
    if (!hit || !hit->Object) return std::nullopt;
    // Through the hair-thin slits between front plates a ray can reach the far side of the column;
    // a plate seen from behind is not under the finger.
    if (auto* transform = hit->Object->GetComponent<engine::Transform3D>()) {
        // A plate faces along its local -Z axis; the last component 0 turns this direction with
        // the plate without moving it. For a ray along +Z, a front plate gives a dot product of -1
        // and one facing away +1, which is refused.
        const glm::vec3 front = glm::vec3(transform->WorldMatrix() * glm::vec4(0, 0, -1, 0));
        if (glm::dot(front, ray.Direction) >= 0) return std::nullopt;
    }
    // The ray may meet a part of the plate, so the search climbs until it reaches the object that
    // carries the view.
    for (engine::DisplayObject* o = hit->Object; o; o = o->Parent())
        if (auto* view = o->GetComponent<PlateView>()) return view->Index;
    return std::nullopt;
}

void PlayScene::OnPlateClick(const engine::PointerEvent& event) {
    if (_columnDragged || _severalFingers || !_game) return;
    engine::Stage* stage = Owner().GetStage();
    if (!stage) return;
    // The place of the press decides, not that of the release. PlateAt takes screen pixels, hence
    // the conversion from the event's canvas units.
    const auto plate = PlateAt(stage->CanvasToScreen(event.PressPosition));
    if (!plate) return;
    Game* game = _game.get();
    const int index = *plate;
    // The task belongs to the game, so a pick still under way ends with the game's other tasks in
    // OnDestroy.
    TavrinAsync::Run(*game, [game, index]() { return game->RespondToPlatePicked(index); }, true);
}

void PlayScene::OnMenuClicked() {
    TavrinSceneManager& manager = Application().SceneManager();
    TavrinAsync::Run([&manager]() { return manager.Back(); }, true);
}

void PlayScene::OnQuitClicked() {
    // A game already quit is not asked about again, and a second click while the question is open
    // does not open another.
    if (!_game || _game->IsQuit || _quitAsked) return;
    _quitAsked = true;
    TavrinSceneManager& manager = Application().SceneManager();
    TavrinSceneArguments arguments =
        YesNoQuestion(TavrinLocalizer::Localize("QUIT"), TavrinLocalizer::Localize("Do you want to quit this game?"));
    // The game goes on under the question; owned by the screen, so no answer reaches a screen that has gone.
    TavrinAsync::Run(*this, [this, &manager, arguments]() -> base::Task<> {
        const int answer = co_await manager.Popup("YesNoPopupScene", arguments);
        // Cleared before the answer is looked at, so after a "no" the question can be asked again.
        _quitAsked = false;
        // Only answer 1 quits; any other, including the 0 with which GoToReport closes the
        // question, lets things run on.
        if (answer == 1) Quit();
    });
}

void PlayScene::Quit() {
    // Only the flag is set; this method itself does not leave the screen.
    if (_game) _game->IsQuit = true;
}

float PlayScene::UrgentScale(float seconds) {
    // A cosine wave makes the size swell smoothly: 1 at the start of a pulse, 1 + UrgentPulse in
    // its middle, then 1 again. Negative times count as 0.
    const float phase = std::max(0.0f, seconds) * UrgentPulsesPerSecond * 2.0f * 3.14159265f;
    return 1.0f + UrgentPulse * 0.5f * (1.0f - std::cos(phase));
}

void PlayScene::ShowTimeUrgency(float deltaTime) {
    if (!TimeText) return;
    // The normal colour is noted on the first call, before the urgent colour can have replaced it.
    if (!_timeColor) _timeColor = TimeText->GetColor();
    engine::RectTransform& rect = TimeText->Owner().Rect();
    if (!_timeUrgent) {
        // The label is put back only after an urgent phase or when its colour differs, not in each
        // calm frame.
        if (_urgentSeconds > 0 || TimeText->GetColor() != *_timeColor) {
            TimeText->SetColor(*_timeColor);
            rect.SetLocalScale(glm::vec3(1));
        }
        _urgentSeconds = 0;
        return;
    }
    TimeText->SetColor(UrgentTimeColor);
    rect.SetLocalScale(glm::vec3(UrgentScale(_urgentSeconds)));
    // Advanced after drawing, so each urgent phase starts at normal size.
    _urgentSeconds += deltaTime;
}

void PlayScene::OnLocalize() {
    // QUIT's label is not a bound field, so it is looked up by name whenever the texts are set.
    if (auto* quit = Owner().FindInChildren("Text - Quit", true))
        if (auto* text = quit->GetComponent<engine::Text>()) text->SetText(TavrinLocalizer::Localize("QUIT"));
}

void PlayScene::OnDisable() {
    // Hidden or gone in the middle of a pinch: the fingers' last zoom is kept all the same.
    EndPinch();
    EndWheelZoom();
    LettrixFrameScene::OnDisable();
}

void PlayScene::OnDestroy() {
    EndPinch();
    EndWheelZoom();
    if (_activeSceneInstance == this) _activeSceneInstance = nullptr;
    // A refused start has already disposed of its game.
    if (!_game) return;
    // The game's tasks end now, since they write to this screen; the object itself goes a frame
    // later, after its waits have been cancelled.
    std::shared_ptr<Game> game(std::move(_game));
    // The services go along because the game was built with a reference to them; they have to live
    // until Dispose has run.
    std::shared_ptr<LettrixGameServices> services(std::move(_services));
    game->IsQuit = true;
    game->EndTasks();
    // The task holds both pointers and nothing of the screen, so it can finish after the screen
    // has been destroyed.
    base::Start([game, services]() -> base::Task<> {
        co_await base::NextFrame();
        game->Dispose();
    }).Detach();
}

// --- what the game asks of the screen ---

void PlayScene::ShowTexts(const GameTexts& texts) {
    const auto put = [](engine::Text* label, const std::string& text) {
        // A label whose text is unchanged is not set again, so the game can hand over all its
        // texts as often as it likes.
        if (label && label->GetText() != text) label->SetText(text);
    };
    put(LeftPlayerName, texts.LeftPlayerName);
    put(LeftText1, texts.LeftUpperText);
    put(LeftText2, texts.LeftLowerText);
    put(RightPlayerName, texts.RightPlayerName);
    put(RightText1, texts.RightUpperText);
    put(RightText2, texts.RightLowerText);
    put(CatchWordText, texts.CatchWord);
    put(TimeText, texts.TimeText);
    // Only noted here; ShowTimeUrgency applies the colour and the pulse in OnUpdate.
    _timeUrgent = texts.TimeUrgent;
}

void PlayScene::SetTimeLabelVisible(bool visible) {
    if (TimeText) TimeText->Owner().SetActive(visible);
}

void PlayScene::AttachMenuToRightLowerButton() {
    // A second listener would go back twice on one click, so attaching happens once.
    if (!RightText2 || _menuAttached) return;
    // The label's button: on the label's object or the nearest one above it.
    for (engine::DisplayObject* o = &RightText2->Owner(); o; o = o->Parent()) {
        if (auto* button = o->GetComponent<engine::Button>()) {
            const auto life = Liveness();
            button->OnClick.AddListener([this, life](const engine::HandlerCall&) {
                if (!life.expired()) OnMenuClicked();
            });
            // The button may have been disabled before the menu was attached; that decision still
            // holds.
            button->Interactable = !_rightLowerDisabled;
            _menuAttached = true;
            return;
        }
    }
}

void PlayScene::DisableRightLowerButton() {
    // Noted even without a label or button, so that AttachMenuToRightLowerButton can honour it
    // later.
    _rightLowerDisabled = true;
    if (!RightText2) return;
    for (engine::DisplayObject* o = &RightText2->Owner(); o; o = o->Parent())
        if (auto* button = o->GetComponent<engine::Button>()) {
            button->Interactable = false;
            // No button is there: the value reads as the bar's other values do, not as a dimmed pill.
            if (auto* pill = o->GetComponent<engine::Image>()) pill->SetEnabled(false);
            if (RightText1) {
                RightText2->Bold = RightText1->Bold;
                RightText2->FontSize = RightText1->FontSize;
                RightText2->SetColor(RightText1->GetColor());
            }
            return;
        }
}

void PlayScene::PlaySFX(std::string_view name) {
    TavrinAudioManager& audio = Application().AudioManager();
    // A string_view does not own its text, and the task may run on after the caller's text has
    // gone, so it keeps a copy.
    std::string clip(name);
    TavrinAsync::Run([&audio, clip]() -> base::Task<> { co_await audio.PlayEffect(clip, 1, 0); });
}

void PlayScene::TurnTowardPlate(int plate, double seconds) {
    if (!PlatesObject || plate < 0 || plate >= static_cast<int>(_plateViews.size())) return;
    engine::Transform3D* plates = &Plates();
    const float angle = _plateViews[static_cast<std::size_t>(plate)]->Owner().GetComponent<engine::Transform3D>()->LocalEulerAngles.y;
    const float from = plates->LocalEulerAngles.y;
    // A plate set at angle a stands in front when the container is at -a. With the column at 300
    // and the plate at 90, the turn is -30 and ends at 270, the same direction as -90, instead of
    // going the long way round.
    const float to = from + ShortestTurn(from, -angle);
    _selfRotate = false;
    _rotationSpeed = 0;
    // A turn still under way would fight this one.
    if (Tweens()) Tweens()->Kill(PlatesObject);
    // Without a duration or a tween manager the column jumps to the angle at once, which is what
    // BringToFront asks for.
    if (!Tweens() || seconds <= 0) {
        plates->LocalEulerAngles.y = to;
        return;
    }
    const auto life = PlatesObject->Liveness();
    Tweens()->To<float>([plates, life] { return life.expired() ? 0.0f : plates->LocalEulerAngles.y; },
                        [plates, life](float y) {
                            if (!life.expired()) plates->LocalEulerAngles.y = y;
                        },
                        to, seconds)
        ->SetEase(engine::Ease::OutExpo)
        .SetTarget(PlatesObject);
}

void PlayScene::SlideCatchWord() {
    if (!CatchWordText || !Tweens()) return;
    engine::DisplayObject& label = CatchWordText->Owner();
    engine::DisplayObject* parent = label.Parent();
    if (!parent) return;
    // The copy carries the old word away; the label comes back in from the other side.
    engine::DisplayObject& copy = parent->InsertChild(label.SiblingIndex(), label.Clone());
    // Renamed, so that a search by the label's name does not find the copy while it is leaving.
    copy.SetName(label.Name() + " (leaving)");
    engine::RectTransform* copyRect = &copy.Rect();
    const auto copyLife = copy.Liveness();
    engine::DisplayObject* copyObject = &copy;
    Tweens()->To<float>([copyRect, copyLife] { return copyLife.expired() ? 0.0f : copyRect->AnchoredPosition().x; },
                        [copyRect, copyLife](float x) {
                            if (!copyLife.expired()) copyRect->SetAnchoredPosition({x, copyRect->AnchoredPosition().y});
                        },
                        -1000.0f, 0.5)
        ->SetEase(engine::Ease::InCirc)
        .OnComplete([copyObject, copyLife] {
            // The copy exists for this one slide only and is removed at its end.
            if (!copyLife.expired()) copyObject->Destroy();
        })
        .SetTarget(copyObject);
    engine::RectTransform* rect = &label.Rect();
    const auto life = label.Liveness();
    // The label jumps to the right and slides back to x = 0, its resting place; its height is left
    // alone.
    rect->SetAnchoredPosition({1000.0f, rect->AnchoredPosition().y});
    Tweens()->To<float>([rect, life] { return life.expired() ? 0.0f : rect->AnchoredPosition().x; },
                        [rect, life](float x) {
                            if (!life.expired()) rect->SetAnchoredPosition({x, rect->AnchoredPosition().y});
                        },
                        0.0f, 0.5)
        ->SetEase(engine::Ease::OutCirc)
        .SetTarget(&label);
}

void PlayScene::DisableInput() { Application().SceneManager().DisableInput(); }

void PlayScene::EnableInput() { Application().SceneManager().EnableInput(); }

InputHold PlayScene::HoldInput() {
    TavrinSceneManager& manager = Application().SceneManager();
    manager.DisableInput();
    // Input is disabled here and the hold carries the matching EnableInput. It captures the
    // manager and not the screen, so releasing it does not depend on the screen still being there.
    return InputHold([&manager] { manager.EnableInput(); });
}

bool PlayScene::IsInputEnabled() const { return Application().SceneManager().IsInputEnabled(); }

bool PlayScene::IsLeftControlHeld() const {
    engine::Stage* stage = Owner().GetStage();
    return stage && stage->Input().IsLeftControlHeld();
}

void PlayScene::ClearActiveSceneInstance() {
    if (_activeSceneInstance == this) _activeSceneInstance = nullptr;
}

void PlayScene::GoToReport(const ReportArguments& arguments) {
    TavrinSceneManager& manager = Application().SceneManager();
    // The game ended under the quit question: the question has no more to ask.
    if (_quitAsked && manager.CurrentPopup()) manager.ClosePopup(0);
    TavrinSceneArguments args;
    args.Set("Sprite", arguments.Sprite == ReportPicture::WellDone ? ReportWelldoneSprite : ReportFailSprite);
    args.Set("IsWon", arguments.IsWon);
    // Optional values are set only when present, so the report can tell a missing value from a
    // zero or an empty one.
    if (arguments.Stats) args.Set("Stats", *arguments.Stats);
    args.Set("Style", arguments.Style);
    args.Set("Rival", arguments.Rival);
    args.Set("RivalUserId", arguments.RivalUserId);
    args.Set("Reason", arguments.Reason);
    std::string words;
    // The words are joined with commas and no spaces: "sun" and "moon" become "sun,moon".
    for (const std::string& word : arguments.Words) words += (words.empty() ? "" : ",") + word;
    args.Set("Words", words);
    args.Set("WordsFound", arguments.WordsFound);
    if (arguments.PlayerScore) args.Set("PlayerScore", *arguments.PlayerScore);
    if (arguments.RivalScore) args.Set("RivalScore", *arguments.RivalScore);
    if (!arguments.RivalName.empty()) args.Set("RivalName", arguments.RivalName);
    if (arguments.LevelReached) args.Set("LevelReached", *arguments.LevelReached);
    TavrinAsync::Run([&manager, args]() { return manager.Go("ReportScene", args, true); });
}

// --- for scripts and tests ---

std::optional<int> PlayScene::CatchPlate() const {
    if (!_game || _game->Words.empty()) return std::nullopt;
    const std::u32string& word = _game->Words.top();
    // The word now sought is on top of the stack. Its plate is the one marked First for that word,
    // as long as it is visible and not yet revealed.
    for (const Plate& plate : _game->Plates)
        if (plate.First && plate.DesignWord == word && plate.Visible && !plate.Revealed()) return plate.Index;
    return std::nullopt;
}

std::optional<int> PlayScene::MissPlate() const {
    if (!_game || _game->Words.empty()) return std::nullopt;
    for (const Plate& plate : _game->Plates) {
        if (!plate.Visible || plate.Revealed() || plate.IsEmpty()) continue;
        int start = plate.Index;
        // A negative answer means that no word starts from this plate, so picking it counts as a
        // miss. The call gets a variable of its own, and the plate's number is answered unchanged.
        if (_game->StartPlateAndDirection(start) < 0) return plate.Index;
    }
    return std::nullopt;
}

void PlayScene::BringToFront(int plate) {
    TurnTowardPlate(plate, 0);
    // TurnTowardPlate returns early for a plate that does not exist; the coasting is stopped here
    // in that case as well.
    _rotationSpeed = 0;
}

glm::vec2 PlayScene::PlateScreenPosition(int plate) const {
    engine::Stage* stage = Owner().GetStage();
    if (!stage || !ColumnCamera || !ColumnRawImage || plate < 0 || plate >= static_cast<int>(_plateViews.size()))
        return {-1, -1};
    // The way of PlateAt in reverse, from the plate's centre to screen pixels. Plates at the back
    // get a position too, though a tap there would not pick them.
    const glm::vec3 world =
        _plateViews[static_cast<std::size_t>(plate)]->Owner().GetComponent<engine::Transform3D>()->WorldPosition();
    const glm::vec3 viewport = ColumnCamera->WorldToViewportPoint(world);
    const engine::Rect rect = ColumnRawImage->Owner().Rect().WorldRect();
    return stage->CanvasToScreen({rect.X + viewport.x * rect.Width, rect.Y + viewport.y * rect.Height});
}

float PlayScene::ColumnAngle() const { return PlatesObject ? Plates().LocalEulerAngles.y : 0.0f; }

// The zoom is set equally on all axes, so reading x is enough.
float PlayScene::ColumnZoom() const { return ColumnRawImage ? ColumnRawImage->Owner().Rect().LocalScale().x : 1.0f; }

void PlayScene::Register(engine::SceneRegistry& registry) {
    // The asset refers to fields and handlers by these strings, so renaming one here means
    // changing the asset too.
    TavrinRegisterScene<PlayScene>(registry, "PlayScene")
        .Field("PlateTemplate", &PlayScene::PlateTemplate)
        .Field("ColumnObject", &PlayScene::ColumnObject)
        .Field("PlatesObject", &PlayScene::PlatesObject)
        .Field("ColumnCamera", &PlayScene::ColumnCamera)
        .Field("BackgroundSprites", &PlayScene::BackgroundSprites)
        .Field("BackgroundLetterColors", &PlayScene::BackgroundLetterColors)
        .Field("RevealedSprite", &PlayScene::RevealedSprite)
        .Field("RevealedLetterColor", &PlayScene::RevealedLetterColor)
        .Field("HelpSprite", &PlayScene::HelpSprite)
        .Field("HelpLetterColor", &PlayScene::HelpLetterColor)
        .Field("ReportFailSprite", &PlayScene::ReportFailSprite)
        .Field("ReportWelldoneSprite", &PlayScene::ReportWelldoneSprite)
        .Field("CatchWordText", &PlayScene::CatchWordText)
        .Field("TimeText", &PlayScene::TimeText)
        .Field("LeftPlayerName", &PlayScene::LeftPlayerName)
        .Field("LeftText1", &PlayScene::LeftText1)
        .Field("LeftText2", &PlayScene::LeftText2)
        .Field("RightPlayerName", &PlayScene::RightPlayerName)
        .Field("RightText1", &PlayScene::RightText1)
        .Field("RightText2", &PlayScene::RightText2)
        .Field("ColumnRawImage", &PlayScene::ColumnRawImage)
        .Field("BannerView", &PlayScene::BannerView)
        .Handler("OnColumnPointerDown", &PlayScene::OnColumnPointerDown)
        .Handler("OnColumnDrag", &PlayScene::OnColumnDrag)
        .Handler("OnColumnPointerUp", &PlayScene::OnColumnPointerUp)
        .Handler("OnColumnScroll", &PlayScene::OnColumnScroll)
        .Handler("OnPlateClick", &PlayScene::OnPlateClick)
        .Handler("OnMenuClicked", &PlayScene::OnMenuClicked)
        .Handler("OnQuitClicked", &PlayScene::OnQuitClicked)
        .Handler("OnAdClicked", &PlayScene::OnAdClicked);
}
