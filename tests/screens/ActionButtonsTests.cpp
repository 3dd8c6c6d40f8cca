// The row action panels on a stepped clock: what scene assets may write, where the panels slide
// to, and the result banner's fades and timing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/Exceptions.h"
#include "engine/CanvasGroup.h"
#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/SceneRegistry.h"
#include "engine/SceneTemplate.h"
#include "engine/Text.h"
#include "engine/TweenManager.h"
#include "screens/ActionButtons.h"
#include "support/HeadlessLoop.h"

namespace {

// A row 1000 wide holding `panel` (300 wide, parked past the right edge) and a hidden banner.
std::string Asset(const std::string& panel) {
    // `panel` is spliced in as the only entry of the panel's component list, so it must be one
    // JSON object. The row is stretched over the 1000 wide root, and the panel hangs on the row's
    // right edge. Plain carries no Image on purpose, which gives the refusal test an object of the
    // wrong kind.
    return R"({"root": {"name": "Root", "rect": {"sizeDelta": [1000, 200]}, "children": [
        {"name": "Row", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]},
         "children": [
            {"name": "Panel", "rect": {"anchorMin": [1, 0.5], "anchorMax": [1, 0.5], "sizeDelta": [300, 200],
                                       "anchoredPosition": [300, 0]},
             "components": [)" +
           panel + R"(],
             "children": [{"name": "Yes", "components": [{"type": "Image"}]},
                          {"name": "No", "components": [{"type": "Image"}]},
                          {"name": "Plain"}]},
            {"name": "Feedback", "active": false,
             "components": [{"type": "Image"}, {"type": "CanvasGroup", "alpha": 0}],
             "children": [{"name": "Text", "components": [{"type": "Text"}]}]}]}]}})";
}

// Paths start below the scene's root, not at the object that holds the component: the panel names
// itself as Row/Panel.
const char* FullButtons = R"({"type": "ActionButtons", "actionRect": "Row/Panel", "positiveButtonImage": "Row/Panel/Yes",
                              "negativeButtonImage": "Row/Panel/No", "feedback": "Row/Feedback"})";

// Every test builds a small scene with Make and then steps it frame by frame, so slides and fades
// advance only when a test asks for it.
class ActionPanels : public ::testing::Test {
protected:
    // Both types must be registered before the first Make, because the parser looks component
    // names up in this registry. Attaching the tweens is what lets a frame move them.
    ActionPanels() {
        loop.Attach(nullptr, &tweens);
        ActionItem::Register(registry);
        ActionButtons::Register(registry);
    }

    // Parsing and instantiating happen in one call, so a refusal from either step leaves through
    // Make. The caller owns the tree, and component pointers taken from it last only as long as
    // the returned root.
    std::unique_ptr<engine::DisplayObject> Make(const std::string& panel) {
        return engine::SceneTemplate::Parse("Panels", Asset(panel), registry).Instantiate();
    }
    void Frame() { loop.RunFrames(1); }
    // Counts in whole frames at 60 a second, rounded to the nearest: 0.32 s is 19.2 and runs 19
    // frames, 0.33 s is 19.8 and runs 20. Tests that add up several calls have to add the rounded
    // counts.
    void RunSeconds(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) Frame();
    }
    static float LocalX(engine::DisplayObject& root) { return root.Find("Row/Panel")->Rect().LocalPosition().x; }

    HeadlessLoop loop;
    engine::TweenManager tweens;
    // Declared after `tweens`, which it refers to, so it is also destroyed before it.
    engine::TweenManager::Scope tweenScope{tweens};
    engine::SceneRegistry registry;
};

TEST_F(ActionPanels, AssetPathsPointIntoEachCopy) {
    auto first = Make(FullButtons);
    auto second = Make(FullButtons);
    // Two instances live side by side, so a path resolved once and shared between them would show
    // up as a pointer into the wrong tree.
    for (auto* root : {first.get(), second.get()}) {
        auto* buttons = root->Find("Row/Panel")->GetComponent<ActionButtons>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->ActionRect, &root->Find("Row/Panel")->Rect());
        EXPECT_EQ(buttons->PositiveButtonImage, root->Find("Row/Panel/Yes")->GetComponent<engine::Image>());
        EXPECT_EQ(buttons->NegativeButtonImage, root->Find("Row/Panel/No")->GetComponent<engine::Image>());
        EXPECT_EQ(buttons->Feedback, root->Find("Row/Feedback"));
    }
    // A row copied by a list keeps pointing into itself.
    auto& row = *first->Find("Row");
    // Here the whole row is copied rather than parsed again, so no path is read. The copied
    // component's references have to be moved over to the copy's own children, hence the lookups
    // that start at `copy`.
    auto& copy = row.Instantiate(*first);
    auto* copied = copy.Find("Panel")->GetComponent<ActionButtons>();
    EXPECT_EQ(copied->ActionRect, &copy.Find("Panel")->Rect());
    EXPECT_EQ(copied->Feedback, copy.Find("Feedback"));
    EXPECT_EQ(copied->PositiveButtonImage, copy.Find("Panel/Yes")->GetComponent<engine::Image>());

    auto item = Make(R"({"type": "ActionItem", "actionRect": "Row/Panel"})");
    auto* panel = item->Find("Row/Panel")->GetComponent<ActionItem>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->ActionRect, &item->Find("Row/Panel")->Rect());
    // Only the rect is mandatory. References the asset leaves out stay null, and the later tests
    // rely on the component coping with that.
    auto optional = Make(R"({"type": "ActionButtons", "actionRect": "Row/Panel"})");
    auto* bare = optional->Find("Row/Panel")->GetComponent<ActionButtons>();
    EXPECT_EQ(bare->PositiveButtonImage, nullptr);
    EXPECT_EQ(bare->Feedback, nullptr);
}

TEST_F(ActionPanels, BadPropertiesAreRefusedWithTheirName) {
    struct Case {
        const char* panel;
        const char* message;
    };
    // The cases cover a missing required property, an unknown one, a value of the wrong type, a
    // path that leads nowhere and a path to an object without the needed component.
    const Case cases[] = {
        {R"({"type": "ActionItem"})", "\"actionRect\" is required"},
        {R"({"type": "ActionButtons", "feedback": "Row/Feedback"})", "\"actionRect\" is required"},
        {R"({"type": "ActionItem", "actionRect": "Row/Panel", "speed": 2})", "unknown property \"speed\""},
        {R"({"type": "ActionItem", "actionRect": 3})", "actionRect: expected a path"},
        {R"({"type": "ActionItem", "actionRect": "Row/Nothing"})", "no object at path 'Row/Nothing'"},
        {R"({"type": "ActionButtons", "actionRect": "Row/Panel", "positiveButtonImage": "Row/Panel/Plain"})",
         "has no Image"},
        {R"({"type": "ActionButtons", "actionRect": "Row/Panel", "feedback": "Row/Gone"})", "no object at path 'Row/Gone'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        try {
            (void)Make(c.panel);
            // Reached only when Make did not throw. Any exception other than FormatException
            // passes the handler below and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (const base::FormatException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST_F(ActionPanels, OpenAndCloseSlideOverSixTenthsOfASecond) {
    auto root = Make(R"({"type": "ActionItem", "actionRect": "Row/Panel"})");
    auto& panel = *root->Find("Row/Panel")->GetComponent<ActionItem>();
    // The row is 1000 wide with its pivot in the middle: open puts the panel's right edge on the
    // row's, closed puts the panel a whole width past the edge.
    EXPECT_FLOAT_EQ(panel.OpenX(1000), 350);
    // With a 300 wide panel, open is 1000/2 - 300/2 = 350 and closed is 1000/2 + 300 = 800. The
    // asset parks the panel at 800 already, so the first open travels the full 450.
    EXPECT_FLOAT_EQ(panel.ClosedX(1000), 800);
    EXPECT_FLOAT_EQ(LocalX(*root), 800);

    panel.OpenButtons(1000);
    RunSeconds(0.3);
    const float halfway = LocalX(*root);
    // The bound is 800 - 405 = 395. Out-expo has covered about 97 percent by half time, which puts
    // the panel near 364, while a linear slide would still be at 575.
    EXPECT_LT(halfway, 800 - 0.9f * 450) << "out-expo covers most of the way in the first half";
    EXPECT_GT(halfway, 350);
    // 18 + 19 = 37 frames, one more than the 36 that make 0.6 s, so the slide must have landed
    // exactly.
    RunSeconds(0.32);
    EXPECT_FLOAT_EQ(LocalX(*root), 350);

    // A close sent while opening wins, wherever the open had got to.
    panel.CloseButtons(1000);
    // The panel is six frames into closing when an open and a close arrive with no frame between
    // them. A slide left running beside the newest would keep writing x, and the panel could end
    // at 350.
    RunSeconds(0.1);
    panel.OpenButtons(1000);
    panel.CloseButtons(1000);
    RunSeconds(0.62);
    EXPECT_FLOAT_EQ(LocalX(*root), 800);
    EXPECT_EQ(root->Find("Row/Panel")->Rect().LocalPosition().y, 0) << "only x moves";
}

TEST_F(ActionPanels, SetActionsPaintsBothButtonsAndSkipsMissingOnes) {
    auto root = Make(FullButtons);
    auto& buttons = *root->Find("Row/Panel")->GetComponent<ActionButtons>();
    buttons.SetActions("UI/Icons/Check", {0, 1, 0, 1}, "UI/Icons/Close", {1, 0, 0, 1});
    EXPECT_EQ(buttons.PositiveButtonImage->Sprite, "UI/Icons/Check");
    EXPECT_EQ(buttons.PositiveButtonImage->GetColor(), (engine::Color{0, 1, 0, 1}));
    EXPECT_EQ(buttons.NegativeButtonImage->Sprite, "UI/Icons/Close");
    EXPECT_EQ(buttons.NegativeButtonImage->GetColor(), (engine::Color{1, 0, 0, 1}));

    auto bare = Make(R"({"type": "ActionButtons", "actionRect": "Row/Panel"})");
    // The Yes object has an Image in this row too, but the component holds no reference to it, so
    // the call must pass over it and not search for it by name.
    bare->Find("Row/Panel")->GetComponent<ActionButtons>()->SetActions("a", {}, "b", {});
    EXPECT_EQ(bare->Find("Row/Panel/Yes")->GetComponent<engine::Image>()->Sprite, "");
}

TEST_F(ActionPanels, FeedbackFadesInAndIsHiddenAfterOneSecond) {
    auto root = Make(FullButtons);
    auto& buttons = *root->Find("Row/Panel")->GetComponent<ActionButtons>();
    auto& banner = *root->Find("Row/Feedback");
    auto& group = *banner.GetComponent<engine::CanvasGroup>();
    const engine::Color red{1, 0, 0, 1};

    // No frame runs between the call and the checks below it: showing the banner, its colour and
    // its text happen at once, and only the fade needs time.
    auto task = buttons.ShowFeedBack("INVALID NAME", red);
    EXPECT_TRUE(banner.ActiveSelf());
    EXPECT_EQ(banner.GetComponent<engine::Image>()->GetColor(), red);
    EXPECT_EQ(root->Find("Row/Feedback/Text")->GetComponent<engine::Text>()->String, "INVALID NAME");
    EXPECT_FLOAT_EQ(group.Alpha, 0);

    RunSeconds(0.3);
    // Exactly 18 of 36 frames. The curve is steepest here, and one frame either way would give
    // about 0.34 or 0.66, so the tolerance leaves no room for a frame lost at the start.
    EXPECT_NEAR(group.Alpha, 0.5f, 0.05f) << "in-out-expo is half way at half time";
    RunSeconds(0.32);
    EXPECT_FLOAT_EQ(group.Alpha, 1);
    RunSeconds(0.33);  // 0.95 s
    EXPECT_FLOAT_EQ(group.Alpha, 1) << "the fade out waits for one second";
    EXPECT_TRUE(banner.ActiveSelf());
    EXPECT_FALSE(task.IsCompleted());

    // Four frames bring the total to 61, just past one second. The banner is hidden as the fade
    // out begins, not when it ends, which is why the alpha is read again further down.
    RunSeconds(0.07);  // 1.02 s
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_FALSE(banner.ActiveSelf());
    task.Result();
    // The fade out still ends at 0, so the next banner starts from transparent.
    RunSeconds(0.6);
    EXPECT_FLOAT_EQ(group.Alpha, 0);

    // Shown again in the middle of a fade: the old fades stop, the new ones run from where it is.
    auto again = buttons.ShowFeedBack("NAME CHANGED", {0, 1, 0, 1});
    RunSeconds(0.5);
    // The second call is 0.5 s old here. After the next 0.9 s it is 1.4 s old, past its own hiding
    // time, while the third is at 0.9 s and must still be fully visible.
    auto third = buttons.ShowFeedBack("NAME CHANGED", {0, 1, 0, 1});
    RunSeconds(0.9);
    EXPECT_TRUE(again.IsCompleted());
    EXPECT_FLOAT_EQ(group.Alpha, 1) << "the first call's fade out was replaced";
    EXPECT_TRUE(banner.ActiveSelf()) << "the later banner is the later call's to hide";
    RunSeconds(0.2);
    EXPECT_TRUE(third.IsCompleted());
    EXPECT_FALSE(banner.ActiveSelf());
}

// The row does contain a Feedback object, but the component was not given it. The task is complete
// without a single frame, so a caller awaiting it is not held up.
TEST_F(ActionPanels, FeedbackWithoutABannerEndsAtOnce) {
    auto root = Make(R"({"type": "ActionButtons", "actionRect": "Row/Panel"})");
    auto task = root->Find("Row/Panel")->GetComponent<ActionButtons>()->ShowFeedBack("X", {});
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_FALSE(root->Find("Row/Feedback")->ActiveSelf());
}

}  // namespace
