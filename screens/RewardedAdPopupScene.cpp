/*
 * Plays a rewarded video through the advertising service and reports the outcome as the popup's
 * result. OnStart registers the popup as listener and asks for the video; the network's events
 * then set two flags, one for the video being over and one for it being watched to the end. Update
 * reads them each frame and is the one place that finishes the popup, so failures and a silent
 * network also end by setting the first flag.
 */
#include "screens/RewardedAdPopupScene.h"

#include <exception>

#include <spdlog/spdlog.h>

#include "engine/Text.h"
#include "frame/TavrinLocalizer.h"
#include "screens/LettrixAds.h"

RewardedAdPopupScene::~RewardedAdPopupScene() {
    if (engine::AdvertisingService* network = Network()) network->SetRewardedVideoListener(nullptr);
}

void RewardedAdPopupScene::OnStart() {
    LettrixApplication& application = Application();
    HoldSound();
    engine::AdvertisingService* network = application.Platform().Advertising;
    if (!network || !LettrixAds::IsInternetReachable(application)) {
        // The connection went between the caller's check and now: there is no video to wait for.
        _rewardedVideoClosed = true;
        // No listener is set on this path; the flag alone makes the first Update finish with 0.
        return;
    }
    // The listener goes in before the request, so an event raised during the ShowRewardedVideo
    // call is not missed.
    network->SetRewardedVideoListener(this);
    WatchNetwork(*network);
    try {
        network->ShowRewardedVideo();
        LettrixAds::SendEvent(application, engine::AdAction::Request, engine::AdType::RewardedVideo,
                              "request_rewarded_ad");
    } catch (const std::exception& error) {
        // A throw takes the same path as a failure the network reports, so the popup still ends
        // through Update.
        OnRewardedVideoFailedToShow({engine::AdErrorCode::CannotPresent, error.what()});
    }
}

void RewardedAdPopupScene::OnLocalize() {
    if (auto* caption = GetComponentInChildren<engine::Text>("Text - Loading", true))
        caption->SetText(TavrinLocalizer::Localize("Loading"));
}

void RewardedAdPopupScene::Update(double deltaTime) {
    // Giving up sets the closed flag, so the check below finishes the popup in this same frame.
    // Once the video is over, silence no longer matters.
    if (!_rewardedVideoClosed && NetworkSilentTooLong()) {
        spdlog::info("the rewarded video reported nothing for {} s; given up", NetworkSilenceLimit);
        OnRewardedVideoFailedToShow({engine::AdErrorCode::NoFill, "No answer from the network"});
    }
    if (_rewardedVideoClosed) {
        // The answer rests on the watched flag, not on how the video ended: a reported finish with
        // no close after it still answers 1.
        Finish(_rewardedVideoFinished ? 1 : 0);
        return;
    }
    // The rest of the scene's step (the safe area on a screen-size change).
    AdPopupScene::Update(deltaTime);
}

// --- network events ---

void RewardedAdPopupScene::OnRewardedVideoLoaded() {
    NetworkAnswered();
    LettrixAds::SendEvent(Application(), engine::AdAction::Loaded, engine::AdType::RewardedVideo, "loaded_rewarded_ad");
}

void RewardedAdPopupScene::OnRewardedVideoFailedToLoad(const engine::AdError& error) {
    NetworkAnswered();
    spdlog::info("rewarded video failed to load: {}", error.Message);
    _rewardedVideoClosed = true;
}

void RewardedAdPopupScene::OnRewardedVideoShown() {
    NetworkAnswered();
    LettrixAds::SendEvent(Application(), engine::AdAction::Show, engine::AdType::RewardedVideo, "show_rewarded_ad");
}

void RewardedAdPopupScene::OnRewardedVideoFailedToShow(const engine::AdError& error) {
    NetworkAnswered();
    spdlog::info("rewarded video failed to show: {}", error.Message);
    _rewardedVideoClosed = true;
    LettrixAds::SendEvent(Application(), engine::AdAction::FailedShow, engine::AdType::RewardedVideo,
                          "failedShow_rewarded_ad");
}

void RewardedAdPopupScene::OnRewardedVideoFinished(const engine::AdReward& /*reward*/) {
    // The reward is the caller's to grant, by its own rules; the network's amount is not used.
    NetworkAnswered();
    // This does not end the popup; it waits until the video is closed.
    _rewardedVideoFinished = true;
}

void RewardedAdPopupScene::OnRewardedVideoClosed(bool finished) {
    NetworkAnswered();
    _rewardedVideoClosed = true;
    // Overwrites what OnRewardedVideoFinished stored, so when both events come the later one
    // decides the answer.
    _rewardedVideoFinished = finished;
    LettrixAds::SendEvent(Application(), engine::AdAction::Undefined, engine::AdType::RewardedVideo,
                          "adClosed_rewarded_ad");
}

void RewardedAdPopupScene::OnRewardedVideoClicked() {
    NetworkAnswered();
    LettrixAds::SendEvent(Application(), engine::AdAction::Clicked, engine::AdType::RewardedVideo,
                          "clicked_rewarded_ad");
}

void RewardedAdPopupScene::Register(engine::SceneRegistry& registry) {
    TavrinRegisterScene<RewardedAdPopupScene>(registry, "RewardedAdPopupScene");
}
