#pragma once
// What the advertising screens share: the analytics ad events with the network's name, the
// reachability answer, the house advertisements' pictures and what a click on one opens.

#include <optional>
#include <string>
#include <string_view>

#include "services/AnalyticsService.h"
#include "frame/TavrinUtils.h"

class LettrixApplication;

namespace LettrixAds {

// Folder of the house banners, followed by "/<language>".
inline constexpr std::string_view BannerFolder = "Ads/BannerAds";
// Folder of the house interstitials, followed by "/<language>".
inline constexpr std::string_view InterstitialFolder = "Ads/InterstitialAds";
// Network name sent when the build has no advertising network.
inline constexpr std::string_view NoNetworkName = "None";

// The advertising network's name, as every ad event carries it.
std::string NetworkName(const LettrixApplication& application);
// Sends the ad event (action, type, placement) with the network's name; nothing without analytics.
void SendEvent(const LettrixApplication& application, engine::AdAction action, engine::AdType type,
               std::string placement);
// Whether the device reports internet reachability; without an answer (tests) it counts as reachable.
bool IsInternetReachable(const LettrixApplication& application);
// A picture of `folder`/`language` at a uniform random index, from `folder`/en when that set is
// empty; none when both are empty.
std::optional<std::string> ChooseHousePicture(std::string_view folder, std::string_view language,
                                              const TavrinUtils::RandomSource& random);
// As above with the "Language" option and the process-wide random source.
std::optional<std::string> ChooseHousePicture(const LettrixApplication& application, std::string_view folder);
// Opens the page a house advertisement promotes (the game's store page); logged when it cannot.
void OpenPromotedApp(const LettrixApplication& application);

}  // namespace LettrixAds
