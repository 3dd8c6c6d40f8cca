/*
 * Drives a TavrinTable through whole frames on a headless stage and checks its rows against the
 * items it was given. The fixture builds a scroll view with one template row and registers a fill
 * method that logs into calls; tests hand over items, run frames, then compare Rows(), the
 * content's child count and that log. Setting items only marks work: rows appear and the fill
 * method runs on the next frame, so a test must call Frames before it looks at the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DisplayObject.h"
#include "engine/ScrollView.h"
#include "engine/Stage.h"
#include "frame/TavrinTable.h"
#include "support/HeadlessLoop.h"

namespace {

// A scroll view whose content holds one template row, with a table whose fill method records
// every call.
class Table : public ::testing::Test, protected HeadlessLoop {
protected:
    // The scroll view gets its Content before the table is added beside it, and the table takes
    // its template from there. The template row is moved to (40, 80) on purpose: a copy found at
    // the origin then proves that the offset was not inherited.
    Table() {
        Attach(&stage);
        auto& list = stage.Root().AddChild("List");
        content = &list.AddChild("Content");
        auto& row = content->AddChild("Row");
        row.AddChild("Label");
        row.Rect().SetAnchoredPosition({40, 80});
        list.AddComponent<engine::ScrollView>().Content = content;
        table = &list.AddComponent<TavrinTable>();
        table->SetPopulateItem<std::string>([this](engine::DisplayObject& row, const std::string& item, int index) {
            calls.push_back({&row, item, index});
        });
    }

    void Frames(int count = 1) { RunFrames(count); }

    struct Call {
        engine::DisplayObject* Row;
        std::string Item;
        int Index;
    };
    // Turns the log into "item@index" texts, so item "b" filled into the second row reads "b@1".
    // The log grows across frames until a test clears calls.
    std::vector<std::string> Filled() const {
        std::vector<std::string> items;
        for (const auto& call : calls) items.push_back(call.Item + "@" + std::to_string(call.Index));
        return items;
    }

    engine::Stage stage;
    engine::DisplayObject* content = nullptr;
    TavrinTable* table = nullptr;
    std::vector<Call> calls;
};

TEST_F(Table, TheTemplateIsKnownBeforeTheFirstFrame) {
    // A screen sizes its list from the template right after loading, before the table has started.
    ASSERT_NE(table->Template(), nullptr);
    EXPECT_EQ(table->Template()->Name(), "Row");
}

TEST_F(Table, KeepsTheTemplateHiddenAndMakesOneRowPerItem) {
    table->SetItems<std::string>({"a", "b", "c"});
    Frames(1);
    ASSERT_NE(table->Template(), nullptr);
    EXPECT_EQ(table->Template()->Name(), "Row");
    EXPECT_FALSE(table->Template()->ActiveSelf());
    const auto rows = table->Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Three copies plus the template, which stays a hidden child of the content.
    EXPECT_EQ(content->ChildCount(), 4u);
    for (auto* row : rows) {
        EXPECT_TRUE(row->ActiveSelf());
        EXPECT_EQ(row->Rect().LocalPosition(), glm::vec3(0, 0, 0));  // copies start at the origin
        EXPECT_NE(row->Find("Label"), nullptr);
    }
    EXPECT_EQ(Filled(), (std::vector<std::string>{"a@0", "b@1", "c@2"}));
    // The object handed to the fill method must be the very one Rows() lists at that index.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(calls[i].Row, rows[i]);
}

TEST_F(Table, ChangesWithinOneFrameCostOneRefreshOnTheNextFrame) {
    Frames(1);
    // Read after a first frame, so a refresh done while starting up does not count towards the
    // difference.
    const int before = table->RefreshCount();
    table->SetItems<std::string>({"x"});
    table->SetItems<std::string>({"y", "z"});
    // Three requests fall between two frames. Only the last list is filled, so "x" never reaches
    // the fill method.
    table->RefreshItems();
    EXPECT_EQ(table->RefreshCount(), before);
    EXPECT_TRUE(calls.empty());
    Frames(1);
    EXPECT_EQ(table->RefreshCount(), before + 1);
    EXPECT_EQ(Filled(), (std::vector<std::string>{"y@0", "z@1"}));
    Frames(3);  // nothing changed: no refresh
    EXPECT_EQ(table->RefreshCount(), before + 1);
    table->RefreshItems();
    Frames(1);
    // The log was not cleared, so the second pass is appended: RefreshItems fills the rows again
    // even when the items are unchanged.
    EXPECT_EQ(Filled(), (std::vector<std::string>{"y@0", "z@1", "y@0", "z@1"}));
}

TEST_F(Table, ReusesRowsAndCreatesOrDestroysOnlyTheDifference) {
    table->SetItems<std::string>({"1", "2", "3", "4", "5"});
    Frames(1);
    const auto five = table->Rows();
    ASSERT_EQ(five.size(), 5u);

    calls.clear();
    table->SetItems<std::string>({"a", "b"});
    Frames(1);
    const auto two = table->Rows();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], five[0]);
    EXPECT_EQ(two[1], five[1]);
    EXPECT_EQ(content->ChildCount(), 3u);  // the last three went at the end of the frame
    EXPECT_EQ(Filled(), (std::vector<std::string>{"a@0", "b@1"}));

    calls.clear();
    table->SetItems<std::string>({"p", "q", "r", "s", "t"});
    Frames(1);
    const auto again = table->Rows();
    ASSERT_EQ(again.size(), 5u);
    // Only the first two pointers are compared. five[2] to five[4] name rows destroyed when the
    // list shrank, so they must not be used any more.
    EXPECT_EQ(again[0], five[0]);
    EXPECT_EQ(again[1], five[1]);
    EXPECT_EQ(Filled(), (std::vector<std::string>{"p@0", "q@1", "r@2", "s@3", "t@4"}));

    table->ClearItems();
    Frames(1);
    EXPECT_TRUE(table->Rows().empty());
    // An empty list leaves the template as the only child, ready for later copies.
    EXPECT_EQ(content->ChildCount(), 1u);
}

TEST_F(Table, GetItemValueAnswersOnlyForRows) {
    auto& stranger = stage.Root().AddChild("Stranger");
    table->SetItems<std::string>({"first", "second"});
    Frames(1);
    const auto rows = table->Rows();
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_NE(table->GetItemValue<std::string>(*rows[1]), nullptr);
    EXPECT_EQ(*table->GetItemValue<std::string>(*rows[1]), "second");
    EXPECT_EQ(table->GetItemValue<std::string>(*table->Template()), nullptr);
    EXPECT_EQ(table->GetItemValue<std::string>(stranger), nullptr);
    EXPECT_EQ(table->GetItemValue<std::string>(rows[0]->Child(0)), nullptr);  // a row's child is no row
    EXPECT_EQ(table->GetItemValue<int>(*rows[0]), nullptr);                   // another item type
    EXPECT_EQ(table->GetItemIndex(*rows[0]), 0u);
}

// The fixture's fill method is registered for std::string. A list of int still sets the number of
// rows, but no fill method matches it, and Items answers null for a type other than the one held.
TEST_F(Table, ItemsOfAnotherTypeMakeRowsButAreNotFilled) {
    table->SetItems<int>({1, 2});
    Frames(1);
    EXPECT_EQ(table->Rows().size(), 2u);
    EXPECT_TRUE(calls.empty());
    ASSERT_NE(table->Items<int>(), nullptr);
    EXPECT_EQ(table->Items<std::string>(), nullptr);
}

// This fill method replaces the fixture's. The throw for row 0 must not escape the frame, and row
// 1 must still be filled.
TEST_F(Table, AFillMethodThatFailsDoesNotStopTheOtherRows) {
    table->SetPopulateItem<std::string>([this](engine::DisplayObject& row, const std::string& item, int index) {
        if (index == 0) throw std::runtime_error("broken row");
        calls.push_back({&row, item, index});
    });
    table->SetItems<std::string>({"a", "b"});
    Frames(1);
    EXPECT_EQ(Filled(), (std::vector<std::string>{"b@1"}));
}

}  // namespace
