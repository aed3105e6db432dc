// Fills a dialog's tree-view control with the crowd engine's pools, their member selections
// and their properties, and turns the user's selection into a path. Built lazily: each node
// shows two levels below it, and expanding a node builds its children again. The root node is
// one static, so one tree is alive at a time.
#pragma once
#include <cstdint>
#include <vector>
#include "Crowd.h"
#include "PluginExport.h"
#include "windows.h"

class PLUGIN_EXPORT PropertySelectionTree {
 public:
  struct TREE_NODE {
    std::vector<TREE_NODE*> children;  // owned
    TREE_NODE* parent = nullptr;
    Crowd::CohortStore* pool = nullptr;
    Util::RefCountPtr<Crowd::CohortPickProperty> selection = Crowd::CohortPickProperty::NIL;
    Util::RefCountPtr<Crowd::Property> property = Crowd::Property::NIL;
    HTREEITEM item = TVI_ROOT;
    uint32_t index = 0;
  };

  PropertySelectionTree(HWND dialog, HMODULE instance, int controlId, const Crowd::Path& initialPath,
                        Crowd::PropertyType propertyType);
  PropertySelectionTree(const PropertySelectionTree& other) = default;
  PropertySelectionTree& operator=(const PropertySelectionTree& other) = default;
  ~PropertySelectionTree();

  Crowd::Path& GetSelectionPath() { return selectionPath; }
  // Always 1.
  long OnNotifyTreeView(NMHDR* header);
  void SelectRootPool(Crowd::CohortStore& pool);
  void SetIndexForSelectedTreeNode(uint32_t index);

 private:
  void AddChildTreeNodes(TREE_NODE* node);
  void AddChildsToTree(TREE_NODE* node, int depth);
  void DeleteChildsOfTreeNode(TREE_NODE* node);
  void DeleteTreeNodeIncludingChilds(TREE_NODE* node);
  void UpdateSelectionPath(TREE_NODE* node);
  void FillPathIndices();
  void InitTreeViewImageLists();

  HMODULE instance;
  HWND tree;
  Crowd::Path selectionPath;
  TREE_NODE* selected;
  Crowd::PropertyType propertyType;
};

// The crowd toolkit's module, under which its bitmaps 102 and 103 are registered.
PLUGIN_EXPORT HMODULE ThrongKitModule();
