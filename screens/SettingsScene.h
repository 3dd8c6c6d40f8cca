#pragma once
// The settings screen: one row per user option, each tap moves the option to its next allowed
// value (saved and applied at once); it also leads to the dictionary list, switches the
// advertisements and, on developers' machines, the in-game log console.

#include <algorithm>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "game/GameEnums.h"
#include "screens/LettrixFrameScene.h"

// The element after the first occurrence of `selected` in `values`, the last wrapping to the first;
// the first element when `selected` does not occur. Throws base::ArgumentException for no values.
template <class T>
T RotateValue(const T& selected, const std::vector<T>& values) {
    if (values.empty()) throw base::ArgumentException("RotateValue needs at least one value");
    const auto found = std::find(values.begin(), values.end(), selected);
    if (found == values.end() || found + 1 == values.end()) return values.front();
    return *(found + 1);
}

class SettingsScene : public LettrixFrameScene {
public:
    // Labels, bound from the asset.
    engine::Text* DictionaryText = nullptr;
    engine::Text* SFXText = nullptr;
    engine::Text* MusicText = nullptr;
    engine::Text* ColorsText = nullptr;
    engine::Text* RotationSpeedText = nullptr;
    engine::Text* NotificationsText = nullptr;
    engine::Text* LanguageText = nullptr;
    engine::Text* BackdropText = nullptr;
    engine::Text* EnableDisableAdsText = nullptr;
    engine::Text* GameStyleText = nullptr;
    engine::Text* ColorBlindPaletteText = nullptr;
    engine::Text* LargeLettersText = nullptr;
    engine::Text* ReducedMotionText = nullptr;
    // The backdrop's thumbnail, bound from the asset.
    engine::Image* BackdropImage = nullptr;
    // Picture shown for a random backdrop, bound from the asset.
    std::string QuestionSprite;
    // Hidden in the asset; shown at start on developers' machines.
    engine::DisplayObject* InGameDebuggerButton = nullptr;
    // Hidden in the asset; shown at start.
    engine::DisplayObject* EnableDisableAdsButton = nullptr;

    // Opens the dictionary list.
    void OnDictonaryClicked();
    // Next "GameStyle" (never Match).
    void OnStyleClicked();
    // Next "SFX", then a click at the new volume.
    void OnSFXClicked();
    // Next "Music".
    void OnMusicClicked();
    // Next "Colors".
    void OnColorsClicked();
    // Next "RotationSpeed".
    void OnRotationSpeedClicked();
    // Next "Notifications".
    void OnNotificationsClicked();
    // Next "Language", then asks in the new language whether to choose a dictionary.
    void OnLanguageClicked();
    // Next "Backdrop".
    void OnBackdropClicked();
    // Next "ColorBlindPalette".
    void OnColorBlindPaletteClicked();
    // Next "LargeLetters".
    void OnLargeLettersClicked();
    // Next "ReducedMotion".
    void OnReducedMotionClicked();
    // Shows the log console when it is hidden, hides it when shown (by the scene manager's count).
    void OnEnableDisableInGameDebugger();
    // Flips "WantsToShowAds".
    void OnEnableDisableAdsClicked();

    // Puts every option's current value on its label; throws for a value no label can show.
    void UpdateTexts();

    // Whether device identifier `deviceId` belongs to a developer by the deployment data: it
    // contains the development-editor marker or is one of the log-console devices.
    static bool IsDeveloperDevice(const std::string& deviceId, const LettrixDeployment& deployment);

    // The game styles the style row cycles through, in order (filled at start).
    const std::vector<std::string>& Styles() const { return _styles; }

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    void OnStart() override;
    void OnLocalize() override;

private:
    template <class T>
    void Cycle(const std::string& option, const std::vector<T>& values);

    std::vector<SoundLevel> _sfxOptions;
    std::vector<SoundLevel> _musicOptions;
    std::vector<std::string> _styles;
    std::vector<int> _colorOptions;
    std::vector<int> _rotationSpeedOptions;
    std::vector<bool> _notificationOptions;
    std::vector<bool> _switchOptions;
    std::vector<std::string> _languageOptions;
    std::vector<int> _backdropOptions;
};
