/*
 * Brackets the life of an advertisement: sound is muted and the network watched while it runs, and
 * EndAdvertisement, reached by finishing, disabling and destroying alike, undoes both.
 */
#include "screens/AdPopupScene.h"

#include <utility>

#include "base/Scheduler.h"
#include "frame/TavrinAudioManager.h"

double AdPopupScene::Now() {
    // Real time: a paused game (time scale 0) must not hold an advertisement open for ever.
    base::Scheduler* scheduler = base::Scheduler::TryCurrent();
    return scheduler ? scheduler->Clock().RealTime() : 0.0;
}

void AdPopupScene::HoldSound() {
    if (_holdingSound) return;
    TavrinAudioManager& audio = Application().AudioManager();
    // Stored before muting, so a player who already had the sound off stays muted afterwards.
    _soundWasMuted = audio.Mute();
    _holdingSound = true;
    audio.SetMute(true);
}

void AdPopupScene::ReleaseSound() {
    if (!_holdingSound || !HasApplication()) return;
    _holdingSound = false;
    Application().AudioManager().SetMute(_soundWasMuted);
}

void AdPopupScene::WatchNetwork(engine::AdvertisingService& network) {
    _network = &network;
    _requestedAt = Now();
    _networkAnswered = false;
}

bool AdPopupScene::NetworkSilentTooLong() const {
    return _network && !_networkAnswered && Now() - _requestedAt >= NetworkSilenceLimit;
}

void AdPopupScene::EndAdvertisement() {
    // The pointer is cleared before the listener is removed, so the call from OnDisable after
    // Finish finds null.
    if (engine::AdvertisingService* network = std::exchange(_network, nullptr)) Unlisten(*network);
    ReleaseSound();
}

void AdPopupScene::Finish(int result) {
    EndAdvertisement();
    Close(result);
}
