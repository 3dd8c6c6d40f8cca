#pragma once
// Facts about this device: model, name, a stable identifier, memory, screen, safe area, language,
// platform name and application version.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Backend.h"

namespace platform {

// The part of the screen free of notches and rounded corners, in pixels from the lower-left corner.
struct SafeArea {
    float X = 0, Y = 0, Width = 0, Height = 0;
    friend bool operator==(const SafeArea&, const SafeArea&) = default;
};

// What the program reports about the device; read once at construction except the screen, which
// follows the attached backend.
class DeviceInfo {
public:
    // Reads the device's facts and its identifier from "device-id" in `dataFolder`, creating the
    // identifier the first time. Throws base::Exception when the folder cannot hold it.
    explicit DeviceInfo(const std::filesystem::path& dataFolder);

    // Maker and product name of the machine ("LENOVO 20XW..."), or its processor type when unknown.
    const std::string& Model() const { return _model; }
    // The machine's host name.
    const std::string& Name() const { return _name; }
    // 32 hexadecimal digits, made once per data folder and the same in every later run.
    const std::string& UniqueIdentifier() const { return _uniqueIdentifier; }
    // Installed memory in megabytes.
    int SystemMemoryMegabytes() const { return _systemMemory; }
    // Video memory in megabytes, or 0 when the system does not tell.
    int GraphicsMemoryMegabytes() const { return _graphicsMemory; }

    // Takes screen size and density from `backend` (not owned; null detaches).
    void AttachScreen(const Backend* backend) { _backend = backend; }
    // Fixes the screen facts (tests); none goes back to the backend.
    void SetScreenOverride(std::optional<ScreenFacts> screen) { _screenOverride = screen; }
    // The override, else the attached backend's screen, else 1080 x 1920 pixels at 160 dots per inch.
    ScreenFacts Screen() const;
    // Screen width in pixels.
    int ScreenWidth() const { return Screen().Width; }
    // Screen height in pixels.
    int ScreenHeight() const { return Screen().Height; }
    // Dots per inch of the screen.
    float Dpi() const { return Screen().Dpi; }

    // Fixes the safe area (to try notched layouts on the desktop); none goes back to the whole screen.
    void SetSafeAreaOverride(std::optional<SafeArea> area) { _safeAreaOverride = area; }
    // The override, else the whole screen.
    SafeArea GetSafeArea() const;

    // The display cutouts (notches) as rectangles; desktop screens have none.
    std::vector<SafeArea> Cutouts() const { return {}; }

    // Fixes the system language number (--language, tests); none goes back to the system's.
    void SetLanguageOverride(std::optional<int> languageId) { _languageOverride = languageId; }
    // The platform number of the system language (English 10, Turkish 37, ...).
    int SystemLanguage() const;

    // The name of the running platform, as sent to the game server ("Linux" here).
    static const char* PlatformName();
    // The application's version ("0.1.0").
    static const char* ApplicationVersion();

    // The identifier kept in `file`: read when present and well-formed, else made and stored (0600).
    // A malformed file is moved aside to "<file>.bad". Two processes racing end up with the same value.
    static std::string ReadOrCreateIdentifier(const std::filesystem::path& file);

private:
    std::string _model;
    std::string _name;
    std::string _uniqueIdentifier;
    int _systemMemory = 0;
    int _graphicsMemory = 0;
    const Backend* _backend = nullptr;
    std::optional<ScreenFacts> _screenOverride;
    std::optional<SafeArea> _safeAreaOverride;
    std::optional<int> _languageOverride;
};

}  // namespace platform
