// The property selection tree in a dialog of the tree-view stand-in, over the crowd engine
// stand-in's pools.
#include <gtest/gtest.h>

#include <memory>

#include "PropertySelectionTree.h"

namespace {

// Ties the two halves together: the control is created under this id, and the tree finds it in the
// dialog by the same id.
const int kTreeId = 1001;

// Passes the control's notifications on to the tree, as a real dialog would. The user data is 0
// until the first Open() has stored the tree, so notifications sent while that tree is being
// constructed go unanswered. The tree's result is returned because the control acts on it.
LRESULT CALLBACK DialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  auto* tree = reinterpret_cast<PropertySelectionTree*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
  if (message == WM_NOTIFY && tree) return tree->OnNotifyTreeView(reinterpret_cast<NMHDR*>(lParam));
  return 0;
}

// The members are initialised in the order they are declared, and the control needs the window as
// its parent. The destructor goes the other way: the tree first, while its control still exists,
// then the control, then the window.
struct Dialog {
  HWND window = Win32CreateTestWindow("Dialog");
  HWND control = Win32AddDialogItem(window, kTreeId, "SysTreeView32");
  std::unique_ptr<PropertySelectionTree> tree;

  Dialog() { SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogProc)); }
  ~Dialog() {
    tree.reset();
    DestroyWindow(control);
    DestroyWindow(window);
  }
  void Open(Crowd::PropertyType type) {
    // The tree starts from an empty path and is given no pool; it lists those of the main context,
    // so the pools must exist before this runs.
    tree = std::make_unique<PropertySelectionTree>(window, ThrongKitModule(), kTreeId, Crowd::Path(), type);
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tree.get()));
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    // Two spaces for each level of depth let one flat list of strings show the nesting.
    for (const Win32TreeItem& item : Win32TreeItems(control))
      labels.push_back(std::string(static_cast<size_t>(item.depth) * 2, ' ') + item.text);
    return labels;
  }
  // The n-th item (depth first) with this text.
  HTREEITEM Item(const std::string& text, int n = 0) const {
    // The count goes down only on items whose text matches, so n = 1 skips the first match and
    // returns the second.
    for (const Win32TreeItem& item : Win32TreeItems(control))
      if (item.text == text && n-- == 0) return item.item;
    return nullptr;
  }
  // SendMessage returns after the control has handled the selection, so the tree has already been
  // notified when the next line of a test runs.
  void Select(HTREEITEM item) { SendMessage(control, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)); }
};

// Pool "Ships" with a selection "Crew" of members of "Sailors" and a float "Speed"; "Sailors"
// with a float "Age".
struct Pools {
  Crowd::CohortStore ships{Crowd::ContextManager::GetMainContext()};
  Crowd::CohortStore sailors{Crowd::ContextManager::GetMainContext()};
  // Declared after the pools and therefore released before them.
  Util::RefCountPtr<Crowd::Property> crew, speed, age;
  Pools() {
    ships.SetName("Ships");
    sailors.SetName("Sailors");
    float zero = 0;
    crew = ships.CreateMemberPropertyFromParameter(
        Crowd::Parameter(Crowd::OWNER_MEMBER, Crowd::TYPE_COHORTPICK, "Crew", Crowd::SCOPE_1, nullptr), 0);
    // The base pool gives "Crew" something to lead to: without it there would be no "Age" to show
    // beneath it.
    crew.DynamicCast<Crowd::CohortPickProperty>()->SetBasePool(&sailors);
    speed = ships.CreatePoolPropertyFromParameter(
        Crowd::Parameter(Crowd::OWNER_BOUND, Crowd::TYPE_FLOAT, "Speed", Crowd::SCOPE_0, &zero), 0);
    age = sailors.CreateMemberPropertyFromParameter(
        Crowd::Parameter(Crowd::OWNER_MEMBER, Crowd::TYPE_FLOAT, "Age", Crowd::SCOPE_1, &zero), 0);
  }
};

TEST(PropertySelectionTree, EmptyContextAndTheImageList) {
  Dialog dialog;
  // Counted before the tree exists. An image list keeps its own copy of an added picture, so the
  // loaded bitmaps can be deleted at once and the count has to come back to this number.
  int bitmapsBefore = Win32LiveBitmaps();
  dialog.Open(Crowd::TYPE_FLOAT);
  EXPECT_TRUE(dialog.Labels().empty());
  HIMAGELIST images = Win32TreeImageList(dialog.control);
  ASSERT_NE(images, nullptr);
  std::vector<int> bitmaps = Win32ImageListBitmaps(images);
  ASSERT_FALSE(bitmaps.empty());
  EXPECT_EQ(bitmaps.front(), 103);  // image 0: the 16 x 16 bitmap
  EXPECT_EQ(bitmaps.back(), 102);
  EXPECT_EQ(Win32LiveBitmaps(), bitmapsBefore);  // loaded, added, deleted
}

TEST(PropertySelectionTree, TwoLevelsShownAndRebuiltOnExpansion) {
  // Created before the dialog and so destroyed after it, which keeps the pools alive as long as
  // the tree that shows them.
  Pools pools;
  Dialog dialog;
  dialog.Open(Crowd::TYPE_FLOAT);
  EXPECT_EQ(dialog.Labels(), (std::vector<std::string>{"Ships", "  Crew", "  Speed", "Sailors", "  Age"}));
  for (const Win32TreeItem& item : Win32TreeItems(dialog.control)) EXPECT_EQ(item.image, 0);

  HTREEITEM ships = dialog.Item("Ships");
  HTREEITEM oldCrew = dialog.Item("Crew");
  // "Crew" has no children on opening because only two levels are filled in. Expanding "Ships"
  // replaces its children and fills one level more, which brings in "Age".
  ASSERT_TRUE(Win32TreeExpand(dialog.control, ships));
  std::vector<std::string> expanded{"Ships", "  Crew", "    Age", "  Speed", "Sailors", "  Age"};
  EXPECT_EQ(dialog.Labels(), expanded);
  HTREEITEM crew = dialog.Item("Crew");
  EXPECT_NE(crew, oldCrew);
  // A second expansion gives the same labels under new handles, so the children are replaced and
  // not added twice. Handles below an expanded node must be looked up again.
  ASSERT_TRUE(Win32TreeExpand(dialog.control, ships));
  EXPECT_EQ(dialog.Labels(), expanded);
  EXPECT_NE(dialog.Item("Crew"), crew);

  // Without a property type only pools and selections.
  dialog.tree.reset();
  EXPECT_TRUE(dialog.Labels().empty());
  dialog.Open(Crowd::TYPE_NONE);
  EXPECT_EQ(dialog.Labels(), (std::vector<std::string>{"Ships", "  Crew", "Sailors"}));
}

TEST(PropertySelectionTree, ASelectionBecomesAPathWithItsIndices) {
  Pools pools;
  Dialog dialog;
  dialog.Open(Crowd::TYPE_FLOAT);
  Win32TreeExpand(dialog.control, dialog.Item("Ships"));

  // The index goes to the node selected at that moment, so each selection has to come before its
  // index. "Ships" keeps its 3 while "Crew" gets its 1.
  dialog.Select(dialog.Item("Ships"));
  dialog.tree->SetIndexForSelectedTreeNode(3);
  EXPECT_NE(dialog.Item("Ships [3]"), nullptr);
  dialog.Select(dialog.Item("Crew"));
  dialog.tree->SetIndexForSelectedTreeNode(1);
  dialog.Select(dialog.Item("Age"));  // the one under Crew
  dialog.tree->SetIndexForSelectedTreeNode(9);  // a property node: nothing
  EXPECT_NE(dialog.Item("Age"), nullptr);

  // A reference to the tree's own path: the later selection of another pool shows through it
  // without asking again.
  Crowd::Path& path = dialog.tree->GetSelectionPath();
  EXPECT_EQ(path.GetRootCohortStore(), &pools.ships);
  EXPECT_EQ(path.GetNumRootingCohortPicks(), 1);
  EXPECT_EQ(path.GetDestinationPropertyID(), pools.age->GetPropertyID());
  // One index for the root pool and one for the pick, in path order. The 9 given to the property
  // node is not among them, and the path's name leaves indices out.
  EXPECT_EQ(path.GetIndices(), (std::vector<uint32_t>{3, 1}));
  EXPECT_STREQ(path.GetPathName().GetText(), "Ships/Crew/Age");

  dialog.tree->SelectRootPool(pools.sailors);
  EXPECT_EQ(Win32TreeSelection(dialog.control), dialog.Item("Sailors"));
  EXPECT_EQ(path.GetRootCohortStore(), &pools.sailors);
  EXPECT_EQ(path.GetNumRootingCohortPicks(), 0);
}

TEST(PropertySelectionTree, ASelectionDestroyedByAnExpansionIsForgotten) {
  Pools pools;
  Dialog dialog;
  dialog.Open(Crowd::TYPE_FLOAT);
  // "Crew" lies under "Ships", so the expansion that follows deletes the very node that is
  // selected.
  dialog.Select(dialog.Item("Crew"));
  Win32TreeExpand(dialog.control, dialog.Item("Ships"));  // destroys the selected node
  // Taken after the expansion, so any difference below could only come from setting the index.
  std::vector<std::string> before = dialog.Labels();
  dialog.tree->SetIndexForSelectedTreeNode(5);  // no node to relabel
  EXPECT_EQ(dialog.Labels(), before);
  EXPECT_EQ(dialog.tree->GetSelectionPath().GetNumRootingCohortPicks(), 1);  // the path stays
}

// Labels are cut to 255 characters, relabels to 239 and the index.
TEST(PropertySelectionTree, LongNames) {
  Crowd::CohortStore pool(Crowd::ContextManager::GetMainContext());
  pool.SetName(std::string(300, 'p'));
  Dialog dialog;
  dialog.Open(Crowd::TYPE_FLOAT);
  std::vector<Win32TreeItem> items = Win32TreeItems(dialog.control);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, std::string(255, 'p'));
  dialog.Select(items[0].item);
  // The largest 32-bit index has ten digits, which with the space and brackets makes 13
  // characters. After 239 of the name the label is 252 long, still within the 255 allowed.
  dialog.tree->SetIndexForSelectedTreeNode(4294967295u);
  EXPECT_EQ(Win32TreeItems(dialog.control)[0].text, std::string(239, 'p') + " [4294967295]");
}

}  // namespace
