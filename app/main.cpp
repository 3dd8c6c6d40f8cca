// Lettrix: picks the platform, starts the application and runs the frame loop.

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include "base/FrameClock.h"
#include "base/Scheduler.h"
#include "frame/TavrinLocalizer.h"
#include "platform/DataFolder.h"
#include "platform/PreferencesStore.h"
#include "platform/SystemLanguage.h"
#include "screens/LettrixApplication.h"

int main(int argc, char** argv) {
    CLI::App cli{"Lettrix: find the asked word on a turning column of letters."};
    std::string dataDir;
    bool headless = false;
    bool version = false;
    cli.add_option("--data-dir", dataDir, "Folder for the profile, options and logs (default: the user's data folder)");
    cli.add_flag("--headless", headless, "Run without a window or sound device");
    cli.add_flag("--version", version, "Print the version and exit");
    CLI11_PARSE(cli, argc, argv);

    if (version) {
        std::cout << "lettrix " << LETTRIX_VERSION << "\n";
        return 0;
    }

    try {
        auto dataFolder = platform::ResolveDataFolder(dataDir.empty() ? std::nullopt
                                                                       : std::optional<std::filesystem::path>(dataDir));
        platform::FilePreferences preferences(dataFolder / "preferences.json");
        auto clock = headless ? base::FrameClock::FixedStep() : base::FrameClock();
        base::Scheduler scheduler(clock);
        base::Scheduler::Scope scope(scheduler);

        LettrixApplication application(preferences, dataFolder);
        TavrinApplicationConfiguration configuration;
        LettrixApplication::DeclareUserOptions(configuration, platform::SystemLanguageId(),
                                               std::chrono::system_clock::now());
        configuration.ExcludeScene("RootScene");
        configuration.ExcludeScene("Lettrix");
        configuration.WelcomeScene = "MainScene";
        configuration.SplashScene = "IntroScene";
        application.Configure(std::move(configuration));
        scheduler.RunFrame();

        // The window and scenes arrive with the engine; until then the start ends here.
        std::cout << "lettrix " << LETTRIX_VERSION << " (" << application.Language() << ")\n"
                  << "data folder: " << dataFolder.string() << "\n\n"
                  << cli.help();
        return 0;
    } catch (const std::exception& e) {
        spdlog::error("Lettrix could not start: {}", e.what());
        return 1;
    }
}
