#pragma once
// What the two advertisement popups share: the sound is held muted while one is open and given
// back as it was found, a network advertisement that never answers is given up after a while, and
// the popup's listener is taken back from the network before the popup goes.

#include "services/AdvertisingService.h"
#include "screens/LettrixPopupScene.h"

class AdPopupScene : public LettrixPopupScene {
public:
    // Seconds a network advertisement may stay silent after its request (no event at all) before
    // it counts as failed to show; once it has reported anything there is no limit.
    static constexpr double NetworkSilenceLimit = 30;

    // The back key does not cut an advertisement short: it ends by its own close or count-down.
    void OnBackClick() override {}

protected:
    AdPopupScene() = default;

    // Remembers whether sound is muted now and mutes it until ReleaseSound.
    void HoldSound();
    // Gives the sound back the mute state HoldSound found; does nothing when not held.
    void ReleaseSound();
    // A request went to `network`: the silence limit starts now, and the listener is taken back from
    // `network` when the advertisement ends.
    void WatchNetwork(engine::AdvertisingService& network);
    // The network reported an event: the silence limit no longer applies.
    void NetworkAnswered() { _networkAnswered = true; }
    // Whether the network has reported nothing for NetworkSilenceLimit seconds since the request.
    bool NetworkSilentTooLong() const;
    // Ends the advertisement (sound and listener given back), then closes the popup with `result`.
    void Finish(int result);
    // Gives back the sound and the listener; safe to call again.
    void EndAdvertisement();
    // Unregisters this popup's listener from `network`.
    virtual void Unlisten(engine::AdvertisingService& network) = 0;

    // A closed popup is deactivated, then destroyed: either way nothing of it stays registered.
    void OnDisable() override { EndAdvertisement(); }
    void OnDestroy() override { EndAdvertisement(); }

    // The network listened to, or null.
    engine::AdvertisingService* Network() const { return _network; }

private:
    // Unscaled frame time of the current scheduler, in seconds (0 without one).
    static double Now();

    bool _holdingSound = false;
    bool _soundWasMuted = false;
    engine::AdvertisingService* _network = nullptr;
    double _requestedAt = 0;
    bool _networkAnswered = false;
};
