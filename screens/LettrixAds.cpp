/*
 * Helper functions shared by the advertisement screens: reporting events, testing the connection,
 * choosing a house picture and opening the promoted page. They work on the platform services of
 * the application passed in and keep no state except one random source. Services that are absent
 * are tolerated, so callers need no checks of their own.
 */
#include "screens/LettrixAds.h"

#include <exception>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "services/AdvertisingService.h"
#include "engine/Resources.h"
#include "platform/WebAddressOpener.h"
#include "screens/LettrixApplication.h"

namespace LettrixAds {

std::string NetworkName(const LettrixApplication& application) {
    const auto* ads = application.Platform().Advertising;
    return ads ? ads->NetworkName() : std::string(NoNetworkName);
}

void SendEvent(const LettrixApplication& application, engine::AdAction action, engine::AdType type,
               std::string placement) {
    auto* analytics = application.Platform().Analytics;
    // Without analytics the event is dropped silently.
    if (!analytics) return;
    analytics->AddAdEvent({action, type, NetworkName(application), std::move(placement)});
}

bool IsInternetReachable(const LettrixApplication& application) {
    const auto& reachable = application.Platform().IsInternetReachable;
    // A platform that supplies no test counts as online.
    return !reachable || reachable();
}

std::optional<std::string> ChooseHousePicture(std::string_view folder, std::string_view language,
                                              const TavrinUtils::RandomSource& random) {
    // For folder "Ads" and language "de" this looks in "Ads/de" and, if that is empty, in
    // "Ads/en".
    std::vector<std::string> pictures = engine::Resources::LoadAll(std::string(folder) + "/" + std::string(language));
    if (pictures.empty()) pictures = engine::Resources::LoadAll(std::string(folder) + "/en");
    if (pictures.empty()) {
        spdlog::warn("no house advertisement in {}", folder);
        return std::nullopt;
    }
    const std::size_t index = random(pictures.size());
    // Guards against a source that returns its upper bound: index 3 of 3 pictures falls back to
    // picture 0.
    return pictures[index < pictures.size() ? index : 0];
}

std::optional<std::string> ChooseHousePicture(const LettrixApplication& application, std::string_view folder) {
    // Static, so the source is created on the first call and goes on from there in later ones.
    static const TavrinUtils::RandomSource random = TavrinUtils::DefaultRandomSource();
    return ChooseHousePicture(folder, application.GetUserOptionValue<std::string>("Language"), random);
}

void OpenPromotedApp(const LettrixApplication& application) {
    const std::string& address = application.Deployment().StoreUrl;
    auto* pages = application.Platform().WebPages;
    if (!pages || address.empty()) {
        spdlog::info("house advertisement clicked; no page to open");
        return;
    }
    // Opening may throw as well as return false; both become warnings, so a tap on the picture
    // does not disturb the popup.
    try {
        if (!pages->Open(address)) spdlog::warn("could not open {}", address);
    } catch (const std::exception& error) {
        spdlog::warn("could not open {}: {}", address, error.what());
    }
}

}  // namespace LettrixAds
