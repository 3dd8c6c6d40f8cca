// The display tree: structure, finding, lifecycle order, deferred destruction and deep copies.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/DisplayObject.h"
#include "engine/Stage.h"

using namespace engine;

namespace {

// Appends "<name>.<step>" to a shared log for every lifecycle step.
class Recorder : public ComponentOf<Recorder> {
public:
    // The log is borrowed and must outlive the recorder, which still writes to it while being
    // destroyed.
    Recorder(std::vector<std::string>* log, std::string name) : Log(log), Name(std::move(name)) {}
    std::vector<std::string>* Log;
    std::string Name;
    DisplayObject* Buddy = nullptr;  // a reference that copies must remap
    // Runs inside the update step, so a test can destroy or remove objects while the stage is
    // walking the tree.
    std::function<void()> OnUpdate;
    std::string_view TypeName() const override { return "Recorder"; }
    // The map answers with the copy for an object inside the cloned tree and with the same pointer
    // for one outside it.
    void RemapReferences(const CloneMap& map) override { Buddy = map.Map(Buddy); }

protected:
    void Awake() override { Log->push_back(Name + ".Awake"); }
    void OnEnable() override { Log->push_back(Name + ".OnEnable"); }
    void Start() override { Log->push_back(Name + ".Start"); }
    void Update(double) override {
        // Logged before the callback, so the entry is there whatever the callback does to the
        // tree.
        Log->push_back(Name + ".Update");
        if (OnUpdate) OnUpdate();
    }
    void OnDisable() override { Log->push_back(Name + ".OnDisable"); }
    void OnDestroy() override { Log->push_back(Name + ".OnDestroy"); }
};

// Tests build objects with Make, put them on the stage and compare the log with the exact steps
// expected. An object that has no recorder leaves no trace in the log.
struct Tree : ::testing::Test {
    std::vector<std::string> log;  // declared first: the stage's teardown still writes to it
    Stage stage{1080, 1920};
    // The object comes back detached, so nothing is logged until it is added under the stage's
    // root.
    std::unique_ptr<DisplayObject> Make(const std::string& name) {
        auto o = std::make_unique<DisplayObject>(name);
        o->AddComponent<Recorder>(&log, name);
        return o;
    }
    // Hands over the entries and leaves the log empty, so each check sees only the steps since the
    // one before.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

using Steps = std::vector<std::string>;

TEST_F(Tree, ChildrenKeepOrderAndSiblingIndexMovesThem) {
    auto& root = stage.Root();
    auto& a = root.AddChild("A");
    auto& b = root.AddChild("B");
    // The order is now C, A, B; moving C to the end below makes it A, B, C.
    auto& c = root.InsertChild(0, std::make_unique<DisplayObject>("C"));
    EXPECT_EQ(c.SiblingIndex(), 0u);
    EXPECT_EQ(b.SiblingIndex(), 2u);
    c.SetAsLastSibling();
    EXPECT_EQ(&root.Child(2), &c);
    EXPECT_EQ(&root.Child(0), &a);
    b.SetParent(a);
    EXPECT_EQ(b.Parent(), &a);
    EXPECT_EQ(root.ChildCount(), 2u);
    EXPECT_EQ(b.Path(), "Stage/A/B");
    // B already sits under A, so this would close a loop in the tree; it is refused with an
    // exception.
    EXPECT_THROW(a.SetParent(b), base::ArgumentException);
    EXPECT_THROW(root.Child(9), base::ArgumentException);
}

TEST_F(Tree, FindsByPathAndByNameHonouringInactive) {
    auto& panel = stage.Root().AddChild("Panel");
    auto& play = panel.AddChild("Text - Play");
    auto& hidden = panel.AddChild("Hidden");
    hidden.AddChild("Deep");
    hidden.SetActive(false);
    EXPECT_EQ(stage.Root().Find("Panel/Text - Play"), &play);
    EXPECT_EQ(stage.Root().Find("Panel/Nope"), nullptr);
    EXPECT_EQ(stage.Root().Find(""), nullptr);
    // Find looks through inactive objects unless told not to, while FindInChildren skips them
    // unless told to include them.
    EXPECT_NE(stage.Root().Find("Panel/Hidden/Deep"), nullptr);
    // Deep itself is switched on; its inactive parent is enough to hide it.
    EXPECT_EQ(stage.Root().Find("Panel/Hidden/Deep", false), nullptr);
    EXPECT_EQ(stage.Root().FindInChildren("Deep"), nullptr);
    EXPECT_NE(stage.Root().FindInChildren("Deep", true), nullptr);
    EXPECT_EQ(stage.Root().FindInChildren("Text - Play"), &play);
}

TEST_F(Tree, LifecycleRunsInOrderAcrossFrames) {
    auto& parent = stage.Root().AddChild(Make("P"));
    // Awake and OnEnable run as soon as the object joins the active tree; Start waits for the next
    // frame.
    EXPECT_EQ(Take(), (Steps{"P.Awake", "P.OnEnable"}));
    parent.AddChild(Make("C"));
    EXPECT_EQ(Take(), (Steps{"C.Awake", "C.OnEnable"}));
    stage.RunFrame(1.0 / 60);
    // Every waiting Start comes before the first Update, so P's update can rely on C having
    // started.
    EXPECT_EQ(Take(), (Steps{"P.Start", "C.Start", "P.Update", "C.Update"}));
    stage.RunFrame(1.0 / 60);
    EXPECT_EQ(Take(), (Steps{"P.Update", "C.Update"}));

    parent.SetActive(false);
    // The child is told too, although its own flag did not change: what counts is whether the
    // whole chain above it is active.
    EXPECT_EQ(Take(), (Steps{"P.OnDisable", "C.OnDisable"}));
    stage.RunFrame(1.0 / 60);
    EXPECT_TRUE(Take().empty()) << "inactive objects are not updated";
    parent.SetActive(true);
    stage.RunFrame(1.0 / 60);
    EXPECT_EQ(Take(), (Steps{"P.OnEnable", "C.OnEnable", "P.Update", "C.Update"})) << "Start runs once only";

    parent.Destroy();
    EXPECT_TRUE(Take().empty()) << "destruction waits for the end of the frame";
    stage.EndFrame();
    // The whole branch is disabled first and only then destroyed, parents ahead of children in
    // both passes.
    EXPECT_EQ(Take(), (Steps{"P.OnDisable", "C.OnDisable", "P.OnDestroy", "C.OnDestroy"}));
    EXPECT_EQ(stage.Root().ChildCount(), 0u);
}

TEST_F(Tree, InactiveParentDefersAwakeAndChildFlagsStayOwn) {
    auto& parent = stage.Root().AddChild("P");
    parent.SetActive(false);
    auto& child = parent.AddChild(Make("C"));
    auto& off = parent.AddChild(Make("Off"));
    off.SetActive(false);
    EXPECT_TRUE(Take().empty()) << "nothing wakes under an inactive parent";
    // ActiveSelf is the object's own flag, ActiveInHierarchy also needs all of its ancestors to be
    // on.
    EXPECT_TRUE(child.ActiveSelf());
    EXPECT_FALSE(child.ActiveInHierarchy());
    parent.SetActive(true);
    EXPECT_EQ(Take(), (Steps{"C.Awake", "C.OnEnable"})) << "a child switched off itself stays asleep";
    EXPECT_FALSE(off.ActiveInHierarchy());
}

TEST_F(Tree, DetachedTreesDoNotRunUntilAddedToTheStage) {
    auto detached = Make("D");
    detached->AddChild(Make("E"));
    EXPECT_TRUE(Take().empty());
    // Being switched on is not enough: a tree without a stage above it does not count as active.
    EXPECT_FALSE(detached->ActiveInHierarchy());
    stage.Root().AddChild(std::move(detached));
    // The order is by object, not by step: D is awake and enabled before E wakes.
    EXPECT_EQ(Take(), (Steps{"D.Awake", "D.OnEnable", "E.Awake", "E.OnEnable"}));
}

TEST_F(Tree, DestroyDuringUpdateIsSafeAndSkipsNothingElse) {
    auto& a = stage.Root().AddChild(Make("A"));
    auto& b = stage.Root().AddChild(Make("B"));
    // B is destroyed first and has not been updated yet in this frame. Since destruction is
    // deferred, it still gets its Update, and the two are then taken down in the order of the
    // Destroy calls.
    a.GetComponent<Recorder>()->OnUpdate = [&] { b.Destroy(); a.Destroy(); };
    stage.RunFrame(1.0 / 60);
    auto steps = Take();
    EXPECT_EQ(steps, (Steps{"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable", "A.Start", "B.Start", "A.Update",
                            "B.Update", "B.OnDisable", "B.OnDestroy", "A.OnDisable", "A.OnDestroy"}));
    EXPECT_EQ(stage.Root().ChildCount(), 0u);
}

TEST_F(Tree, RemovingAChildMidFrameKeepsTheStepSafe) {
    auto& a = stage.Root().AddChild(Make("A"));
    stage.Root().AddChild(Make("B"));
    // Unlike Destroy, this takes B out at once, and dropping the returned owner frees it while the
    // step is still running. The stage must therefore not call a component from a list it made
    // earlier without checking it.
    a.GetComponent<Recorder>()->OnUpdate = [&] { (void)stage.Root().RemoveChild(stage.Root().Child(1)); };
    stage.RunFrame(1.0 / 60);
    auto steps = Take();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "B.Update"), 0) << "the freed B is skipped, not called";
    EXPECT_EQ(steps.back(), "B.OnDisable") << "removing a live child switches it off";
}

TEST_F(Tree, ComponentsAreFoundByTypeAndInChildren) {
    auto& a = stage.Root().AddChild(Make("A"));
    auto& b = a.AddChild(Make("B"));
    b.SetActive(false);
    EXPECT_EQ(a.GetComponent<Recorder>()->Name, "A");
    EXPECT_EQ(a.GetComponents<Recorder>().size(), 1u);
    // The search covers the object itself as well: with B inactive, the one result is A's own
    // recorder.
    EXPECT_EQ(a.GetComponentsInChildren<Recorder>().size(), 1u);
    EXPECT_EQ(a.GetComponentsInChildren<Recorder>(true).size(), 2u);
    EXPECT_EQ(a.GetComponentInChildren<Recorder>("B", true)->Name, "B");
    EXPECT_EQ(a.GetComponentInChildren<Recorder>("B", false), nullptr);
    // Neither A nor B has a canvas, so the search climbs to the one that belongs to the stage.
    EXPECT_EQ(b.GetComponentInParent<Canvas>(), &stage.GetCanvas());
}

TEST_F(Tree, CloneCopiesTheTreeAndRemapsInternalReferences) {
    auto source = Make("Row");
    auto& label = source->AddChild(Make("Label"));
    label.Rect().SetAnchoredPosition({12, 34});
    label.SetActive(false);
    DisplayObject outside("Outside");
    // One reference points into the tree to be copied and one out of it, so that both branches of
    // the remapping are covered.
    source->GetComponent<Recorder>()->Buddy = &label;
    label.GetComponent<Recorder>()->Buddy = &outside;

    auto copy = source->Clone();
    ASSERT_EQ(copy->ChildCount(), 1u);
    DisplayObject& copiedLabel = copy->Child(0);
    EXPECT_EQ(copiedLabel.Name(), "Label");
    EXPECT_FALSE(copiedLabel.ActiveSelf());
    EXPECT_EQ(copiedLabel.Rect().AnchoredPosition(), glm::vec2(12, 34));
    EXPECT_EQ(copy->GetComponent<Recorder>()->Buddy, &copiedLabel) << "inside the copy: remapped";
    EXPECT_EQ(copiedLabel.GetComponent<Recorder>()->Buddy, &outside) << "outside the copy: kept";
    // Cloning copies state such as names, flags and positions, but not the lifecycle: the copy has
    // yet to wake.
    EXPECT_FALSE(copy->GetComponent<Recorder>()->IsAwake());

    Take();
    copy->Instantiate(stage.Root());
    EXPECT_EQ(Take(), (Steps{"Row.Awake", "Row.OnEnable"})) << "the copy of the inactive label stays asleep";
}

TEST_F(Tree, ComponentEnableFlagGatesTheLifecycle) {
    auto& a = stage.Root().AddChild(Make("A"));
    auto* recorder = a.GetComponent<Recorder>();
    Take();
    // Done before the first frame, so Start has not run yet. It stays pending and comes after the
    // OnEnable below.
    recorder->SetEnabled(false);
    stage.RunFrame(1.0 / 60);
    EXPECT_EQ(Take(), (Steps{"A.OnDisable"}));
    recorder->SetEnabled(true);
    stage.RunFrame(1.0 / 60);
    EXPECT_EQ(Take(), (Steps{"A.OnEnable", "A.Start", "A.Update"}));
    a.RemoveComponent(*recorder);
    // Removing a component takes effect at once; no EndFrame is needed, unlike with Destroy on an
    // object.
    EXPECT_EQ(Take(), (Steps{"A.OnDisable", "A.OnDestroy"}));
    EXPECT_EQ(a.GetComponent<Recorder>(), nullptr);
}

TEST_F(Tree, StageTeardownDestroysWhatIsLeft) {
    // Declared outside the block because the stage's destructor writes the last two steps, and
    // they are read afterwards.
    std::vector<std::string> own;
    {
        Stage local;
        auto& o = local.Root().AddChild("X");
        o.AddComponent<Recorder>(&own, "X");
    }
    // There is no Start in the list, as no frame was run.
    EXPECT_EQ(own, (Steps{"X.Awake", "X.OnEnable", "X.OnDisable", "X.OnDestroy"}));
}

}  // namespace
