/*
 * Keeps a tree of nodes in step with the items of a tree-view control and turns the selected item
 * into a crowd path. AddChildsToTree drives the build: AddChildTreeNodes makes the nodes of one
 * level, then an item is inserted for each with the node's address in its lParam, which is how
 * OnNotifyTreeView gets from a notification back to a node. Expanding an item throws its subtree
 * away and builds it again. A selection change walks the parent pointers up to the static root to
 * rebuild the path, then copies the nodes' indices into it.
 */
#include "PropertySelectionTree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Built on the first call. Its item keeps the default TVI_ROOT, so the pools inserted under it
// become top-level items.
PropertySelectionTree::TREE_NODE& Root() {
  static PropertySelectionTree::TREE_NODE root;
  return root;
}

// The toolkit's two 16-colour node bitmaps, registered while the library loads.
struct Bitmaps {
  Bitmaps() {
    Win32RegisterBitmapResource(ThrongKitModule(), 102, 48, 48, 4);
    Win32RegisterBitmapResource(ThrongKitModule(), 103, 16, 16, 4);
  }
  ~Bitmaps() { Win32UnregisterBitmapResources(ThrongKitModule()); }
} bitmaps;

// At most max characters of the text, into a buffer of max + 1.
void CopyLabel(char* buffer, size_t max, const Util::String& text) {
  // A 300-character text with max 255 copies 255 characters and puts the terminator at
  // buffer[255], the last byte of a 256-byte buffer.
  size_t n = std::min(max, static_cast<size_t>(text.GetLength()));
  std::memcpy(buffer, text.GetText(), n);
  buffer[n] = '\0';
}

const Util::String& LabelOf(const PropertySelectionTree::TREE_NODE& node) {
  // Returned by reference, so the fallback has to outlive the call.
  static const Util::String none;
  if (node.pool) return node.pool->GetName();
  if (!node.selection.IsNull()) return node.selection->GetName();
  if (!node.property.IsNull()) return node.property->GetName();
  return none;
}

}  // namespace

HMODULE ThrongKitModule() { return Win32ModuleOf(reinterpret_cast<const void*>(&ThrongKitModule)); }

PropertySelectionTree::PropertySelectionTree(HWND dialog, HMODULE module, int controlId,
                                             const Crowd::Path& initialPath, Crowd::PropertyType type)
    : instance(module), tree(nullptr), selectionPath(initialPath), selected(nullptr), propertyType(type) {
  // The handle comes first: the image lists and the items are both sent to it.
  tree = GetDlgItem(dialog, controlId);
  InitTreeViewImageLists();
  // Two levels, so that each pool already has its child items when the user comes to expand it.
  AddChildsToTree(&Root(), 2);
}

PropertySelectionTree::~PropertySelectionTree() { DeleteChildsOfTreeNode(&Root()); }

// Appends nodes only. Their parent and item are filled in by AddChildsToTree, which must follow.
void PropertySelectionTree::AddChildTreeNodes(TREE_NODE* node) {
  if (node == &Root()) {
    for (Crowd::CohortStore* pool : Crowd::ContextManager::GetMainContext().GetAllCohortStores()) {
      TREE_NODE* child = new TREE_NODE;
      child->pool = pool;
      node->children.push_back(child);
    }
    return;
  }
  // A property is a leaf.
  if (!node->property.IsNull()) return;
  // A pool node lists its own contents, a selection node those of its base pool, so selections can
  // nest.
  Crowd::CohortStore* pool = node->pool ? node->pool : (node->selection.IsNull() ? nullptr : node->selection->GetBasePool());
  if (!pool) return;
  for (const Util::RefCountPtr<Crowd::Property>& p : pool->GetAllPropertiesOfCertainType(Crowd::TYPE_COHORTPICK)) {
    Util::RefCountPtr<Crowd::CohortPickProperty> selection = p.DynamicCast<Crowd::CohortPickProperty>();
    if (selection.IsNull()) continue;
    TREE_NODE* child = new TREE_NODE;
    child->selection = selection;
    node->children.push_back(child);
  }
  // With TYPE_NONE the tree holds pools and selections but no properties.
  if (propertyType == Crowd::TYPE_NONE) return;
  for (const Util::RefCountPtr<Crowd::Property>& p : pool->GetAllPropertiesOfCertainType(propertyType)) {
    TREE_NODE* child = new TREE_NODE;
    child->property = p;
    node->children.push_back(child);
  }
}

void PropertySelectionTree::AddChildsToTree(TREE_NODE* node, int depth) {
  if (depth < 1) return;
  // Children present before this call already have their items, so the loop starts at the first
  // new one.
  size_t first = node->children.size();
  AddChildTreeNodes(node);
  for (size_t i = first; i < node->children.size(); ++i) {
    TREE_NODE* child = node->children[i];
    char label[256];
    CopyLabel(label, 255, LabelOf(*child));
    TVINSERTSTRUCTA insert{};
    insert.hParent = node->item;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_PARAM | TVIF_STATE | TVIF_SELECTEDIMAGE;
    insert.item.state = 0;
    insert.item.stateMask = TVIS_STATEIMAGEMASK;
    insert.item.pszText = label;
    insert.item.cchTextMax = 256;
    insert.item.iImage = 0;
    insert.item.iSelectedImage = 0;
    insert.item.lParam = reinterpret_cast<LPARAM>(child);
    // The handle is needed before the recursion below, which uses it as hParent for the
    // grandchildren.
    child->item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
    child->parent = node;
    if (depth - 1 > 0) AddChildsToTree(child, depth - 1);
  }
}

void PropertySelectionTree::DeleteChildsOfTreeNode(TREE_NODE* node) {
  for (TREE_NODE* child : node->children) DeleteTreeNodeIncludingChilds(child);
  node->children.clear();
}

void PropertySelectionTree::DeleteTreeNodeIncludingChilds(TREE_NODE* node) {
  // Children go first: the control removes an item's descendants with it, which would leave the
  // child nodes holding dead handles.
  DeleteChildsOfTreeNode(node);
  SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(node->item));
  // The selection dies with its node: later index changes and path fills find none.
  if (selected == node) selected = nullptr;
  delete node;
}

long PropertySelectionTree::OnNotifyTreeView(NMHDR* header) {
  if (!header) return 1;
  NMTREEVIEWA* note = reinterpret_cast<NMTREEVIEWA*>(header);
  TREE_NODE* node = reinterpret_cast<TREE_NODE*>(note->itemNew.lParam);
  if (!node) return 1;
  if (header->code == TVN_ITEMEXPANDING) {
    // The new nodes start again at index 0. Building two levels gives the items now shown children
    // of their own to open.
    DeleteChildsOfTreeNode(node);
    AddChildsToTree(node, 2);
  } else if (header->code == TVN_SELCHANGED) {
    // Set before the path is rebuilt, because FillPathIndices starts its walk from it.
    selected = node;
    UpdateSelectionPath(node);
  }
  return 1;
}

void PropertySelectionTree::SelectRootPool(Crowd::CohortStore& pool) {
  for (TREE_NODE* child : Root().children)
    if (child->pool == &pool) {
      // Only the control is told here. The path follows when the resulting TVN_SELCHANGED reaches
      // OnNotifyTreeView.
      SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child->item));
      return;
    }
}

void PropertySelectionTree::UpdateSelectionPath(TREE_NODE* node) {
  selectionPath.Clear();
  // The walk runs from the leaf upwards, so selections are added at the front. For pool P,
  // selections A and B and property X it sets X, puts B in front, then A before B, then sets P as
  // the root.
  for (TREE_NODE* n = node; n && n != &Root(); n = n->parent) {
    if (!n->selection.IsNull())
      selectionPath.AddRootingCohortPickFront(n->selection);
    else if (n->pool)
      selectionPath.SetRootCohortStore(n->pool);
    else
      selectionPath.SetDestinationProperty(n->property);
  }
  FillPathIndices();
}

void PropertySelectionTree::FillPathIndices() {
  if (!selected) return;
  std::vector<uint32_t>& indices = selectionPath.GetIndicesForManipulation();
  size_t n = indices.size();
  // Filled from the back, skipping properties. With two entries, a pool of index 2 and a selection
  // of index 5 below it give indices[1] = 5, then indices[0] = 2.
  for (TREE_NODE* node = selected; node && node != &Root() && n > 0; node = node->parent)
    if (node->pool || !node->selection.IsNull()) indices[--n] = node->index;
}

void PropertySelectionTree::SetIndexForSelectedTreeNode(uint32_t index) {
  if (!selected || (!selected->pool && selected->selection.IsNull())) return;
  selected->index = index;
  // 239 characters leave room for the suffix: " [4294967295]" adds 13, which makes 252 and a
  // terminator in the 256 of label.
  char name[240];
  CopyLabel(name, 239, LabelOf(*selected));
  char label[256];
  std::snprintf(label, sizeof(label), "%s [%u]", name, index);
  TVITEMA item{};
  item.mask = TVIF_TEXT;
  item.hItem = selected->item;
  item.pszText = label;
  SendMessageA(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
}

void PropertySelectionTree::InitTreeViewImageLists() {
  HIMAGELIST list = ImageList_Create(16, 16, 0, 1, 0);
  if (!list) return;
  // 103 is added first, so its image is number 0, the one the inserted items name.
  for (int id : {103, 102}) {
    HBITMAP bitmap = LoadBitmapA(instance, MAKEINTRESOURCE(id));
    ImageList_Add(list, bitmap, nullptr);
    // The image list holds its own copy of the pixels, so the bitmap can go at once.
    DeleteObject(bitmap);
  }
  SendMessageA(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list));
}
