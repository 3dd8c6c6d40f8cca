// The advertisements' texts through the game's own translation table: in Turkish every text of the
// panels and the banner has its row (a missing one would show as "!text").

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DisplayAdPresenter.h"
#include "engine/Stage.h"
#include "engine/Text.h"
#include "engine/UiDriver.h"
#include "frame/TavrinLocalizer.h"

using namespace engine;

namespace {

class NoSink final : public AdPresenterSink {
public:
    void OnAdCloseClicked() override {}
    void OnAdClicked() override {}
};

// Every text under `root`, hidden ones too.
std::vector<std::string> TextsUnder(DisplayObject& root) {
    std::vector<std::string> texts;
    for (const Text* text : root.GetComponentsInChildren<Text>(true)) texts.push_back(text->GetText());
    return texts;
}

struct TurkishTable : ::testing::Test {
    TurkishTable() {
        TavrinSettings::SetInstance(std::nullopt);
        TavrinLocalizer::Initialize();
        TavrinLocalizer::SetCurrentLanguage("tr");
    }
    ~TurkishTable() override {
        TavrinLocalizer::Reset();
        TavrinSettings::SetInstance(std::nullopt);
    }
};

}  // namespace

TEST_F(TurkishTable, EveryTextOfTheAdvertisementsIsTranslated) {
    Stage stage{1080, 1920};
    UiDriver ui{stage};
    NoSink sink;
    DisplayAdPresenter presenter(stage.Root(), [](std::string_view text) { return TavrinLocalizer::Localize(text); });
    const auto check = [&](const char* what) {
        ui.Frames(1);
        const auto texts = TextsUnder(stage.Root());
        EXPECT_GE(texts.size(), 2u) << what;
        for (const std::string& text : texts) EXPECT_FALSE(text.starts_with('!')) << what << ": " << text;
    };
    for (const AdPanelKind kind : {AdPanelKind::Interstitial, AdPanelKind::RewardedVideo}) {
        ASSERT_TRUE(presenter.ShowPanel(kind, sink));
        presenter.MarkPanelWatchedToEnd();  // the reward line too
        check(kind == AdPanelKind::Interstitial ? "interstitial" : "rewarded video");
        presenter.HidePanel();
        ui.Frames(1);
    }
    ASSERT_TRUE(presenter.ShowBanner(BannerPosition::Bottom, sink));
    check("banner");
    EXPECT_EQ(ui.ReadText(std::string(DisplayAdPresenter::BannerName) + "/Text - Title"), "Lettrix");
}
