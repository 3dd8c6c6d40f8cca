/*
 * Sorts failures into those the player gets explained and all others, and shows texts in a popup.
 * ShowRefusal takes the text from RefusalMessage, logs the failure and leaves the popup to
 * ShowInfoPopup, which works in a task of its own, so the caller does not wait.
 */
#include "screens/Refusals.h"

#include <utility>

#include <spdlog/spdlog.h>

#include "frame/TavrinApplication.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinSceneManager.h"
#include "game/Game.h"
#include "game/ProfileChanges.h"

std::optional<std::string> RefusalMessage(std::exception_ptr failure) {
    if (!failure) return std::nullopt;
    try {
        // An exception_ptr does not reveal its type, so it is thrown again and sorted by the
        // handlers.
        std::rethrow_exception(failure);
    } catch (const ProfileSaveException&) {
        return TavrinLocalizer::Localize("Your progress could not be saved,\nso nothing was changed.");
    } catch (const NoWordsPlacedException&) {
        return TavrinLocalizer::Localize("No word of this dictionary fits the board.\nChoose another dictionary in the settings.");
    } catch (...) {
        return std::nullopt;
    }
}

bool ShowRefusal(TavrinApplication& application, std::exception_ptr failure) {
    std::optional<std::string> message = RefusalMessage(failure);
    if (!message) return false;
    try {
        // Thrown a second time to reach what() for the log; the player sees the localised text
        // instead.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        spdlog::error("Refused, nothing changed: {}", e.what());
    }
    ShowInfoPopup(application, std::move(*message));
    return true;
}

void ShowInfoPopup(TavrinApplication& application, std::string message) {
    TavrinSceneManager& manager = application.SceneManager();
    TavrinAsync::Run([&manager, message = std::move(message)]() -> base::Task<> {
        // A popup cannot open over another; the message then goes to the log only.
        if (manager.ActivePopup() || manager.CurrentPopup()) {
            spdlog::warn("Not shown, another popup is open: {}", message);
            co_return;
        }
        TavrinSceneArguments arguments{{"Message", message}};
        co_await manager.Popup("InfoPopupScene", std::move(arguments));
    });
}
