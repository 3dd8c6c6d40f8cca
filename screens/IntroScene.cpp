/*
 * Runs the splash from its first texts to the moment it may leave. Start fills the labels and
 * opens the terms panel if the stored option says the terms are not yet accepted. LoadingComplete
 * then waits twice: for a tap or the time limit, and after that for the panel to be closed. The
 * click handlers steer these waits by setting _clicked and hiding the panel, so they never resume
 * the coroutine themselves.
 */
#include "screens/IntroScene.h"

#include <functional>

#include <spdlog/spdlog.h>

#include "base/Scheduler.h"
#include "frame/TavrinLocalizer.h"
#include "platform/WebAddressOpener.h"
#include "screens/LettrixApplication.h"

// Calls PutTexts itself. The panel is only ever switched on here; once the terms are accepted it
// keeps the state the asset gave it.
void IntroScene::Start() {
    PutTexts();
    if (PopupTermsPrivacy && !Application().GetUserOptionValue<bool>("TermsHasAccepted"))
        PopupTermsPrivacy->SetActive(true);
}

// Runs from Start and again from OnLocalize, so it must stay repeatable. Labels the asset does not
// bind are skipped.
void IntroScene::PutTexts() {
    if (TermsMessageText)
        TermsMessageText->SetText(TavrinLocalizer::Localize(
            "Welcome to Lettrix!\nPlease read and accept our Terms of Service and Privacy Policy to play."));
    if (AcceptText) AcceptText->SetText(TavrinLocalizer::Localize("Accept"));
    if (PrivacyText) PrivacyText->SetText(TavrinLocalizer::Localize("Privacy Policy"));
    if (TermsText) TermsText->SetText(TavrinLocalizer::Localize("Terms of Service"));
    if (TapText) TapText->SetText(TavrinLocalizer::Localize("Tap to start"));
    if (TaglineText) TaglineText->SetText(TavrinLocalizer::Localize("Find the word. Turn the column."));
}

// Both waits poll a condition. The scene may be destroyed while the coroutine is suspended, so
// each condition tests `life` before it reads a member, and a dead scene ends both waits.
base::Task<> IntroScene::LoadingComplete() {
    const auto life = Liveness();
    const auto& clock = base::Scheduler::Current().Clock();
    const bool skipWait = static_cast<LettrixApplication&>(Application()).SkipsSplashWait();
    // With the clock at 12.0 the deadline is 15.0. When the wait is skipped the deadline is the
    // present time, so the first condition holds at once.
    const double deadline = clock.RealTime() + (skipWait ? 0.0 : TapWaitSeconds);
    // The conditions are named first: see base/README.md, "Lambdas and aggregates inside a co_await".
    std::function<bool()> tappedOrTimedOut = [this, life, &clock, deadline] {
        // _clicked is not reset before this wait, so a tap made while loading was still running
        // counts.
        return life.expired() || _clicked || clock.RealTime() >= deadline;
    };
    co_await base::Until(std::move(tappedOrTimedOut));
    // This wait has no time limit: neither a tap elsewhere nor the deadline gets past an open
    // terms panel. A missing panel does not hold the splash.
    std::function<bool()> termsShown = [this, life] {
        return !life.expired() && PopupTermsPrivacy && PopupTermsPrivacy->ActiveSelf();
    };
    co_await base::While(std::move(termsShown));
}

void IntroScene::OnScreenClick() { _clicked = true; }

void IntroScene::OnAcceptClick() {
    if (PopupTermsPrivacy) PopupTermsPrivacy->SetActive(false);
    // The tap on Accept is the tap to start: the menu follows as soon as loading is done.
    _clicked = true;
    // The option name must stay the same as the one Start reads, or the panel would open again
    // after acceptance.
    Application().SetUserOptionValue("TermsHasAccepted", true);
}

// A missing page opener and a refused address both end in the same warning; the splash carries on.
void IntroScene::OpenPage(const std::string& address) {
    auto* pages = static_cast<LettrixApplication&>(Application()).Platform().WebPages;
    if (!pages || !pages->Open(address)) spdlog::warn("could not open {}", address);
}

void IntroScene::OnPrivacyClicked() {
    OpenPage(static_cast<LettrixApplication&>(Application()).Deployment().PrivacyPolicyUrl);
}

void IntroScene::OnTermsClicked() {
    OpenPage(static_cast<LettrixApplication&>(Application()).Deployment().TermsOfServiceUrl);
}

void IntroScene::Register(engine::SceneRegistry& registry) {
    TavrinRegisterScene<IntroScene>(registry, "IntroScene")
        .Field("PopupTermsPrivacy", &IntroScene::PopupTermsPrivacy)
        .Field("TermsMessageText", &IntroScene::TermsMessageText)
        .Field("AcceptText", &IntroScene::AcceptText)
        .Field("PrivacyText", &IntroScene::PrivacyText)
        .Field("TermsText", &IntroScene::TermsText)
        .Field("TapText", &IntroScene::TapText)
        .Field("TaglineText", &IntroScene::TaglineText)
        .Handler("OnScreenClick", &IntroScene::OnScreenClick)
        .Handler("OnAcceptClick", &IntroScene::OnAcceptClick)
        .Handler("OnPrivacyClicked", &IntroScene::OnPrivacyClicked)
        .Handler("OnTermsClicked", &IntroScene::OnTermsClicked);
}
