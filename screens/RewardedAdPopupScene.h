#pragma once
// The rewarded video popup: shows the network's rewarded video and answers 1 when it was watched
// to the end, 0 otherwise (closed early, failed, or no connection). The caller grants the reward.

#include "services/AdvertisingService.h"
#include "engine/SceneRegistry.h"
#include "screens/AdPopupScene.h"

class RewardedAdPopupScene : public AdPopupScene, public engine::RewardedVideoListener {
public:
    RewardedAdPopupScene() = default;
    // Never leaves the network holding a listener that is gone.
    ~RewardedAdPopupScene() override;

    // Whether the video is over (closed, or failed to load or to show).
    bool IsVideoClosed() const { return _rewardedVideoClosed; }
    // Whether the video was watched to the end, as far as is known now.
    bool IsVideoFinished() const { return _rewardedVideoFinished; }

    void OnRewardedVideoLoaded() override;
    void OnRewardedVideoFailedToLoad(const engine::AdError& error) override;
    void OnRewardedVideoShown() override;
    void OnRewardedVideoFailedToShow(const engine::AdError& error) override;
    void OnRewardedVideoFinished(const engine::AdReward& reward) override;
    void OnRewardedVideoClosed(bool finished) override;
    void OnRewardedVideoClicked() override;
    void OnRewardedVideoExpired() override { NetworkAnswered(); }

    // Registers the class.
    static void Register(engine::SceneRegistry& registry);

protected:
    // Mutes the sound and asks the network for the video; without a connection the popup ends.
    void OnStart() override;
    // Puts the translated caption on the waiting screen.
    void OnLocalize() override;
    // Closes the popup once the video is over; from the first frame on.
    void Update(double deltaTime) override;
    void Unlisten(engine::AdvertisingService& network) override { network.SetRewardedVideoListener(nullptr); }

private:
    bool _rewardedVideoClosed = false;
    bool _rewardedVideoFinished = false;
};
