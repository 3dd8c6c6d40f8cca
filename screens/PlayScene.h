#pragma once
// The play screen: builds the game from its arguments, shows the column (a 3D camera drawing the
// plates into a picture), turns it under the finger, zooms it with two fingers, finds the plate
// under a tap, and passes frames and picks to the game. It stays in memory while its game runs.

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Camera3D.h"
#include "engine/Component.h"
#include "engine/Image.h"
#include "engine/PointerEvents.h"
#include "engine/SceneRegistry.h"
#include "engine/Sprite3D.h"
#include "engine/Text.h"
#include "engine/Transform3D.h"
#include "game/Game.h"
#include "game/GameScreen.h"
#include "game/LettrixGameServices.h"
#include "platform/PreferencesStore.h"
#include "screens/LettrixFrameScene.h"

// The drawn side of one plate: its "Active" part with the picture ("Image") and letter ("Text"),
// and the smoke puff shown when it is caught.
class PlateView : public engine::ComponentOf<PlateView> {
public:
    std::string_view TypeName() const override { return "PlateView"; }

    // Position in the game's plate list.
    int Index = 0;
    // Finds the children; call once the plate object is in place.
    void Bind();
    // Shows `plate` with picture `sprite` and letter colour `letterColor`.
    void Show(const Plate& plate, const std::string& sprite, engine::Color letterColor);
    // Whether the view shows `plate` as it is now (then nothing needs to be set again).
    bool Shows(const Plate& plate) const;

    engine::DisplayObject* Active = nullptr;
    engine::Sprite3D* Image = nullptr;
    engine::Sprite3D* Text = nullptr;
    engine::DisplayObject* Smoke = nullptr;

private:
    // What the view was last given: a plate changes seldom, the column every frame.
    struct Shown {
        bool Visible = false;
        bool Revealed = false;
        int Background = 0;
        char32_t Letter = 0;
        std::array<float, 4> TextColor{};
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    static Shown ShownOf(const Plate& plate);
    void Puff();
    bool _revealShown = false;
    std::optional<Shown> _shown;
};

class PlayScene : public LettrixFrameScene, public GameScreen {
public:
    PlayScene() = default;
    PlayScene(const PlayScene& other);
    ~PlayScene() override;

    // The play screen whose game is running, or null.
    static PlayScene* ActiveSceneInstance() { return _activeSceneInstance; }
    // Fixes the board seed of every game started from now on (scripted pictures need the same
    // boards on every run); none returns to a fresh random seed per game.
    static void SetFixedSeed(std::optional<std::int32_t> seed) { _fixedSeed = seed; }

    // --- fields bound from the asset ---
    engine::DisplayObject* PlateTemplate = nullptr;
    engine::DisplayObject* ColumnObject = nullptr;
    engine::DisplayObject* PlatesObject = nullptr;
    engine::Camera3D* ColumnCamera = nullptr;
    std::vector<std::string> BackgroundSprites;
    std::vector<std::string> BackgroundLetterColors;
    std::string RevealedSprite;
    std::string RevealedLetterColor = "#000000";
    std::string HelpSprite;
    std::string HelpLetterColor = "#000000";
    std::string ReportFailSprite;
    std::string ReportWelldoneSprite;
    engine::Text* CatchWordText = nullptr;
    engine::Text* TimeText = nullptr;
    engine::Text* LeftPlayerName = nullptr;
    engine::Text* LeftText1 = nullptr;
    engine::Text* LeftText2 = nullptr;
    engine::Text* RightPlayerName = nullptr;
    engine::Text* RightText1 = nullptr;
    engine::Text* RightText2 = nullptr;
    engine::RawImage* ColumnRawImage = nullptr;
    engine::DisplayObject* BannerView = nullptr;

    // --- handlers ---
    void OnColumnPointerDown(const engine::PointerEvent& event);
    void OnColumnDrag(const engine::PointerEvent& event);
    void OnColumnPointerUp(const engine::PointerEvent& event);
    // The wheel over the column turns it; with Control held it zooms, stored once the wheel rests.
    void OnColumnScroll(const engine::PointerEvent& event);
    // Picks the plate under the tap, unless the column was dragged since the press.
    void OnPlateClick(const engine::PointerEvent& event);
    // Back to the menu; the screen stays in memory with its game.
    void OnMenuClicked();
    // Asks whether to quit; Yes ends the game as quit, No goes on with it.
    void OnQuitClicked();
    // Ends the game as quit, without asking.
    void Quit();
    // Whether the quit question is open.
    bool IsQuitAsked() const { return _quitAsked; }
    // The house banner was tapped.
    void OnAdClicked();

    // The game, or null before the start and after the screen is gone.
    Game* CurrentGame() const { return _game.get(); }
    // Whether the screen is kept in memory when another is shown.
    bool KeepInMemory() const override { return _keepInMemory; }
    // The frame's no-network indicator is not shown over the board.
    bool ShowNoNetworkIndicator() const override { return false; }

    // Degrees the plates container turns in a frame while dragged at `speedOption` by `pixels`.
    static float DragDegrees(float pixels, int speedOption) { return std::abs(pixels) / (25.0f / static_cast<float>(speedOption)); }
    // The coasting speed after one frame of `deltaTime` from `speed`.
    static float Coast(float speed, float deltaTime);
    // The clock's colour in its last seconds, and how much it grows at the top of a pulse.
    static constexpr engine::Color UrgentTimeColor{0.878f, 0.278f, 0.298f, 1.0f};
    static constexpr float UrgentPulse = 0.15f;
    // Pulses a second of the urgent clock.
    static constexpr float UrgentPulsesPerSecond = 2.0f;
    // The clock's scale `seconds` into its urgency: from 1 up to 1 + UrgentPulse and back, each pulse.
    static float UrgentScale(float seconds);
    // The column's zoom range, and the zoom when none is stored.
    static constexpr float MinZoom = 0.8f;
    static constexpr float MaxZoom = 1.0f;
    static constexpr float DefaultZoom = 1.0f;
    // A wheel notch's turn of the column, and its zoom with Control held.
    static constexpr float WheelDegrees = 12.0f;
    static constexpr float WheelZoomStep = 0.02f;
    // Seconds without a wheel zoom after which the zoom is stored.
    static constexpr float WheelZoomRest = 0.5f;
    // Degrees a second the held Left or Right arrow key turns the column, per step of "RotationSpeed".
    static constexpr float KeyDegreesPerSecond = 45.0f;
    // The zoom after a pinch changed the finger distance from `previous` to `current`, from `scale`.
    static float PinchScale(float current, float previous, float scale);
    // The zoom stored under "ColumnZoom"; DefaultZoom, with a warning in the log, for a stored text
    // that is not a number within the range.
    static float StoredZoom(const platform::PreferencesStore& preferences);
    // How much larger the letters are with the "LargeLetters" option (plates and catch word).
    static constexpr float LargeLetterScale = 4.0f / 3.0f;
    // The catch word's lasting dark outline, under the pulsing one: the word reads on every backdrop
    // at every moment of the pulse.
    static constexpr engine::Color CatchWordFrameColor{11 / 255.0f, 15 / 255.0f, 26 / 255.0f, 1};
    static constexpr float CatchWordFrameWidth = 6.0f;
    // The diagonal of a screen in inches.
    static float DiagonalInches(int width, int height, float dpi);
    // How much wider than the column's own proportion its picture is drawn so that the plates at the
    // sides, turned edge-on and nearer the camera than the axis, stay whole: for a ring of `radius`
    // of plates `plateWidth` wide seen from `distance` to its axis by a camera of vertical field of
    // view `fieldOfViewDegrees` drawing at width over height `aspect`. At least 1.
    static double SideRoom(double radius, double plateWidth, double distance, double fieldOfViewDegrees, double aspect);
    // Room kept between the column's picture and the window's edges, canvas units.
    static constexpr float ColumnMargin = 48;
    // Whether the bar, the clock and the catch word stand beside the column (a wide window), not above it.
    bool IsSideBySide() const { return _sideBySide; }

    // --- for scripts and tests ---
    // A live plate of the catch word that a tap would catch, or none.
    std::optional<int> CatchPlate() const;
    // A live plate that does not carry the catch word, or none.
    std::optional<int> MissPlate() const;
    // Turns the column so that `plate` faces the camera.
    void BringToFront(int plate);
    // Where `plate`'s centre is on the output, in pixels (y down).
    glm::vec2 PlateScreenPosition(int plate) const;
    // The plate a ray through output pixel `screen` hits, or none.
    std::optional<int> PlateAt(glm::vec2 screen) const;
    // Current turn of the column, degrees.
    float ColumnAngle() const;
    // The drawn side of `plate`; throws base::ArgumentException for a plate the column lacks.
    const PlateView& PlateViewOf(int plate) const;
    // Current zoom of the column.
    float ColumnZoom() const;

    // Registers the class, its fields and handlers (and the plate view).
    static void Register(engine::SceneRegistry& registry);

    // --- GameScreen ---
    void ShowTexts(const GameTexts& texts) override;
    void SetTimeLabelVisible(bool visible) override;
    void AttachMenuToRightLowerButton() override;
    void PlaySFX(std::string_view name) override;
    void TurnTowardPlate(int plate, double seconds) override;
    void SlideCatchWord() override;
    void DisableInput() override;
    void EnableInput() override;
    InputHold HoldInput() override;
    bool IsInputEnabled() const override;
    bool IsLeftControlHeld() const override;
    int BackgroundPictureCount() const override { return static_cast<int>(BackgroundSprites.size()); }
    void SetKeepInMemory(bool keep) override { _keepInMemory = keep; }
    void ClearActiveSceneInstance() override;
    void GoToReport(const ReportArguments& arguments) override;
    void DisableRightLowerButton() override;
    // Leaves for the screen before the game and tells why; the profile is as before the finish.
    void FinishRefused(std::exception_ptr failure) override;

protected:
    base::Task<> OnStartAsync() override;
    void OnUpdate() override;
    void OnLocalize() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    base::Task<> StartGame();
    // Gives up the game that `failure` stopped: back to the screen before it (the main menu when
    // none is remembered), then the information popup with the reason.
    void Leave(std::exception_ptr failure);
    std::unique_ptr<Game> CreateGame(GameStyle style, GameRival rival);
    // A user match over the argument "Remote"; fails with MatchRefusedException without it.
    std::unique_ptr<Game> CreateUserMatch();
    void BuildColumn();
    void SyncPlates();
    void DressBackdrop();
    void PulseCatchWordOutline();
    // Takes the plate colours of the palette the player chose (the colour-blind-safe one or the standard).
    void ApplyPlatePalette();
    // Bigger letters on the plates and the catch word when the player asked for them.
    void ApplyLargeLetters();
    void Pinch();
    void EndPinch();
    void TurnByKeys(float deltaTime);
    // Lays the bar, the clock, the catch word, QUIT and the column's frame out for the screen's size,
    // beside the column or above it, whichever shows the column larger; above the banner when shown.
    void LayOut();
    // Width over height of the column's picture (an estimate before the column is built).
    float PictureAspect() const;
    // Reds and pulses the clock while the game says it is urgent; gives it back its look after.
    void ShowTimeUrgency(float deltaTime);
    void EndWheelZoom();
    void StoreZoom(float before);
    engine::Transform3D& Plates() const;
    engine::Color LetterColor(const Plate& plate) const;
    const std::string& PictureOf(const Plate& plate) const;
    glm::vec2 ViewportOf(glm::vec2 canvasPoint) const;

    static inline PlayScene* _activeSceneInstance = nullptr;
    static inline std::optional<std::int32_t> _fixedSeed;

    std::unique_ptr<LettrixGameServices> _services;
    std::unique_ptr<Game> _game;
    std::vector<PlateView*> _plateViews;
    float _rotationSpeed = 0;
    float _rotationDirection = 1;
    bool _pointerDown = false;
    bool _columnDragged = false;
    bool _pinched = false;
    bool _severalFingers = false;
    float _pinchStartZoom = 1;
    std::optional<float> _catchWordTop;
    glm::vec2 _laidOutFor{0};
    bool _bannerWasShown = false;
    bool _sideBySide = false;
    bool _wheelZooming = false;
    float _wheelZoomStart = 1;
    float _wheelZoomIdle = 0;
    glm::vec2 _pointerPosition{0};
    glm::vec2 _lastPointerPosition{0};
    bool _keepInMemory = false;
    bool _selfRotate = true;
    bool _menuAttached = false;
    bool _rightLowerDisabled = false;
    std::string _randomBackdrop;
    bool _quitAsked = false;
    bool _timeUrgent = false;
    float _urgentSeconds = 0;
    std::optional<engine::Color> _timeColor;
};
