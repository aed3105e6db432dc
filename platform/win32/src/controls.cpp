// Dialog items, the tree-view control, image lists and module bitmaps. One lock guards the
// tables; window procedures and notifications run without it.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <strings.h>

#include "windows.h"

namespace {

// One node of a tree. parent is TVI_ROOT for a top-level item, never null, and children holds the
// handles of its direct children in display order.
struct TreeItem {
  std::string text;
  int image = 0;
  int selectedImage = 0;
  UINT state = 0;
  LPARAM param = 0;
  HTREEITEM parent = TVI_ROOT;
  std::vector<HTREEITEM> children;
};

// Each handle in items is listed once, either in roots or in its parent's children; insertion and
// deletion must change both together, because Collect looks listed handles up without checking.
struct Tree {
  std::map<HTREEITEM, TreeItem> items;
  std::vector<HTREEITEM> roots;
  HTREEITEM selection = nullptr;
  HIMAGELIST images = nullptr;
  // Item handles count up from here within one tree and are not reused: the first item gets 0x100,
  // the second 0x101. Two trees give out the same values, so a handle means something only
  // together with its tree.
  uintptr_t next = 0x100;
};

struct Bitmap {
  int id, width, height, bitsPerPixel;
};

struct ImageList {
  int cx, cy;
  std::vector<int> bitmaps;
};

// The shared tables behind the functions here; read or change them only while holding lock.
struct Controls {
  std::mutex lock;
  std::map<HWND, std::map<int, HWND>> dialogs;
  std::map<HWND, std::pair<HWND, int>> parents;  // control -> (dialog, identifier)
  std::map<HWND, Tree> trees;
  std::map<HMODULE, std::map<int, Bitmap>> resources;
  // Holds a copy of the resource for each loaded handle, so a loaded bitmap outlives the
  // registration it came from.
  std::map<HBITMAP, Bitmap> bitmaps;
  std::map<HIMAGELIST, ImageList> imageLists;
  // Bitmaps and image lists draw from this one counter, so a handle of one kind never equals one
  // of the other.
  uintptr_t nextHandle = 0x1000;
};

// Created on first use and never destroyed, so the tables stay usable while other static objects
// are being torn down at exit.
Controls& controls() {
  static Controls* c = new Controls;
  return *c;
}

template <class Handle>
Handle NewHandle(Controls& c) {
  // The counter is not atomic: the caller must hold the lock.
  return reinterpret_cast<Handle>(c.nextHandle++);
}

// Finds the list that an item with this parent belongs in. Both TVI_ROOT and null mean the top
// level; an unknown parent gives null. The pointer reaches into the tree and is good only while
// the lock is held and the parent exists.
std::vector<HTREEITEM>* SiblingsOf(Tree& tree, HTREEITEM parent) {
  if (parent == TVI_ROOT || parent == nullptr) return &tree.roots;
  auto it = tree.items.find(parent);
  return it == tree.items.end() ? nullptr : &it->second.children;
}

// Copies only the fields named in the mask, so one routine serves both insertion and partial
// updates.
void ApplyItem(TreeItem& item, const TVITEMA& from) {
  if (from.mask & TVIF_TEXT) item.text = from.pszText ? std::string(from.pszText) : std::string();
  if (from.mask & TVIF_IMAGE) item.image = from.iImage;
  if (from.mask & TVIF_SELECTEDIMAGE) item.selectedImage = from.iSelectedImage;
  if (from.mask & TVIF_PARAM) item.param = from.lParam;
  // Only bits in stateMask change. With state 0x22, stateMask 0x0F and new state 0x01, the result
  // is 0x20 | 0x01 = 0x21.
  if (from.mask & TVIF_STATE) item.state = (item.state & ~from.stateMask) | (from.state & from.stateMask);
}

// Removes the item's descendants first, then unlinks it from its sibling list and erases it. An
// unknown handle is ignored.
void DeleteSubtree(Tree& tree, HTREEITEM handle) {
  auto it = tree.items.find(handle);
  if (it == tree.items.end()) return;
  // Iterates over a copy, because each nested call erases the child from the original vector.
  std::vector<HTREEITEM> children = it->second.children;
  for (HTREEITEM child : children) DeleteSubtree(tree, child);
  if (std::vector<HTREEITEM>* siblings = SiblingsOf(tree, it->second.parent))
    siblings->erase(std::remove(siblings->begin(), siblings->end(), handle), siblings->end());
  // A deleted selection is cleared silently; no TVN_SELCHANGEDA is sent for it.
  if (tree.selection == handle) tree.selection = nullptr;
  tree.items.erase(handle);
}

// Sends a tree notification to the tree's parent, outside the lock.
void Notify(HWND tree, UINT code, HTREEITEM item, LPARAM param) {
  // Copied out under the lock so that the message can be sent after it is released. The parent's
  // handler may call back into the tree, and the mutex is not recursive.
  HWND parent;
  UINT_PTR id;
  {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.parents.find(tree);
    if (it == c.parents.end()) return;
    parent = it->second.first;
    id = static_cast<UINT_PTR>(it->second.second);
  }
  NMTREEVIEWA note{};
  note.hdr.hwndFrom = tree;
  note.hdr.idFrom = id;
  note.hdr.code = code;
  note.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
  note.itemNew.hItem = item;
  note.itemNew.lParam = param;
  SendMessageA(parent, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&note));
}

// Window procedure of tree controls. It holds the lock while handling a message and gives it up
// early only where a notification must be sent. A window without a tree entry answers 0 to
// everything.
LRESULT CALLBACK TreeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Controls& c = controls();
  std::unique_lock<std::mutex> guard(c.lock);
  auto found = c.trees.find(window);
  if (found == c.trees.end()) return 0;
  Tree& tree = found->second;
  switch (message) {
    case TVM_INSERTITEMA: {
      const TVINSERTSTRUCTA* insert = reinterpret_cast<const TVINSERTSTRUCTA*>(lParam);
      if (!insert) return 0;
      std::vector<HTREEITEM>* siblings = SiblingsOf(tree, insert->hParent);
      if (!siblings) return 0;
      HTREEITEM handle = reinterpret_cast<HTREEITEM>(tree.next++);
      TreeItem item;
      // Null is stored as TVI_ROOT, so readers of parent see a single value for the top level.
      item.parent = insert->hParent ? insert->hParent : TVI_ROOT;
      ApplyItem(item, insert->item);
      tree.items[handle] = item;
      siblings = SiblingsOf(tree, insert->hParent);
      if (insert->hInsertAfter == TVI_FIRST) {
        siblings->insert(siblings->begin(), handle);
      } else {
        // An hInsertAfter that is not one of the siblings, such as TVI_LAST, puts the item at the
        // end. With siblings A and B, inserting after A gives A, new, B.
        auto after = std::find(siblings->begin(), siblings->end(), insert->hInsertAfter);
        siblings->insert(after == siblings->end() ? siblings->end() : after + 1, handle);
      }
      return reinterpret_cast<LRESULT>(handle);
    }
    case TVM_DELETEITEM: {
      HTREEITEM handle = reinterpret_cast<HTREEITEM>(lParam);
      if (handle == TVI_ROOT) {
        // Copied because every DeleteSubtree call removes its handle from tree.roots.
        std::vector<HTREEITEM> roots = tree.roots;
        for (HTREEITEM r : roots) DeleteSubtree(tree, r);
        return TRUE;
      }
      if (!tree.items.count(handle)) return FALSE;
      DeleteSubtree(tree, handle);
      return TRUE;
    }
    case TVM_SETITEMA: {
      const TVITEMA* item = reinterpret_cast<const TVITEMA*>(lParam);
      if (!item) return FALSE;
      // The item is found by hItem whether or not the mask contains TVIF_HANDLE.
      auto it = tree.items.find(item->hItem);
      if (it == tree.items.end()) return FALSE;
      ApplyItem(it->second, *item);
      return TRUE;
    }
    case TVM_SETIMAGELIST: {
      if (wParam != TVSIL_NORMAL) return 0;
      // The previous list is handed back and not destroyed; the tree only refers to image lists.
      HIMAGELIST old = tree.images;
      tree.images = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_SELECTITEM: {
      if (wParam != TVGN_CARET) return FALSE;
      HTREEITEM handle = reinterpret_cast<HTREEITEM>(lParam);
      auto it = tree.items.find(handle);
      // A null handle is accepted and clears the selection; an unknown one is refused.
      if (handle && it == tree.items.end()) return FALSE;
      // Selecting the current item again succeeds without a notification.
      if (tree.selection == handle) return TRUE;
      tree.selection = handle;
      // Read before unlocking, since afterwards another thread may delete the item and invalidate
      // the iterator.
      LPARAM param = handle ? it->second.param : 0;
      // Notify takes the same mutex, so keeping it here would deadlock. The new selection is
      // already stored, so a handler that asks for it sees the new item.
      guard.unlock();
      Notify(window, TVN_SELCHANGEDA, handle, param);
      return TRUE;
    }
    default:
      return 0;
  }
}

// Walks depth first, listing each item before its children: a root A with child B, then root C,
// gives A at depth 0, B at 1, C at 0.
void Collect(const Tree& tree, const std::vector<HTREEITEM>& level, int depth, std::vector<Win32TreeItem>& out) {
  for (HTREEITEM handle : level) {
    const TreeItem& item = tree.items.at(handle);
    out.push_back(Win32TreeItem{handle, item.parent, item.text, item.image, item.selectedImage, item.param, depth});
    Collect(tree, item.children, depth + 1, out);
  }
}

}  // namespace

HWND Win32AddDialogItem(HWND dialog, int id, const char* className) {
  if (!IsWindow(dialog) || !className) return nullptr;
  bool isTree = strcasecmp(className, "SysTreeView32") == 0;
  // A tree view is made as a plain Static window whose procedure is replaced below.
  HWND control = Win32CreateTestWindow(isTree ? "Static" : className);
  if (!control) return nullptr;
  {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    c.dialogs[dialog][id] = control;
    c.parents[control] = {dialog, id};
    // The tree entry must exist before TreeProc is installed, because TreeProc ignores messages
    // for windows it cannot find.
    if (isTree) c.trees[control] = Tree();
  }
  if (isTree) SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TreeProc));
  return control;
}

HWND GetDlgItem(HWND dialog, int id) {
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  auto d = c.dialogs.find(dialog);
  if (d == c.dialogs.end()) return nullptr;
  auto it = d->second.find(id);
  // Entries stay after a control is destroyed, so IsWindow filters out the dead ones.
  return it == d->second.end() || !IsWindow(it->second) ? nullptr : it->second;
}

// Knows only controls added through Win32AddDialogItem; other windows give null.
HWND GetParent(HWND window) {
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.parents.find(window);
  return it == c.parents.end() ? nullptr : it->second.first;
}

// Returns a copied snapshot, empty when the window is not a tree.
std::vector<Win32TreeItem> Win32TreeItems(HWND tree) {
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  std::vector<Win32TreeItem> out;
  auto it = c.trees.find(tree);
  if (it != c.trees.end()) Collect(it->second, it->second.roots, 0, out);
  return out;
}

// Null means either no selection or no such tree.
HTREEITEM Win32TreeSelection(HWND tree) {
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.trees.find(tree);
  return it == c.trees.end() ? nullptr : it->second.selection;
}

HIMAGELIST Win32TreeImageList(HWND tree) {
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  auto it = c.trees.find(tree);
  return it == c.trees.end() ? nullptr : it->second.images;
}

// Only announces the expansion, giving the parent a chance to add children; no expanded state is
// kept, and the handler's answer does not affect the result.
BOOL Win32TreeExpand(HWND tree, HTREEITEM item) {
  LPARAM param;
  {
    Controls& c = controls();
    std::lock_guard<std::mutex> guard(c.lock);
    auto t = c.trees.find(tree);
    if (t == c.trees.end()) return FALSE;
    auto it = t->second.items.find(item);
    if (it == t->second.items.end()) return FALSE;
    param = it->second.param;
  }
  Notify(tree, TVN_ITEMEXPANDINGA, item, param);
  return TRUE;
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
  // A positive cx also keeps the division in ImageList_Add valid.
  if (cx <= 0 || cy <= 0) return nullptr;
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  HIMAGELIST list = NewHandle<HIMAGELIST>(c);
  c.imageLists[list] = ImageList{cx, cy, {}};
  return list;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) {
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  auto l = c.imageLists.find(list);
  auto b = c.bitmaps.find(image);
  if (l == c.imageLists.end() || b == c.bitmaps.end()) return -1;
  // A bitmap wider than one image adds as many images as it holds side by side.
  int count = std::max(1, b->second.width / l->second.cx);
  // The index of the first new image is the old size. Adding a 64-pixel-wide bitmap to a list with
  // cx 16 and 3 images appends 4 entries and returns 3; a 10-pixel-wide one still adds 1.
  int first = static_cast<int>(l->second.bitmaps.size());
  // Stores the resource identifier, not the handle, so the bitmap may be deleted after it has been
  // added.
  for (int i = 0; i < count; ++i) l->second.bitmaps.push_back(b->second.id);
  return first;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  auto l = c.imageLists.find(list);
  return l == c.imageLists.end() ? 0 : static_cast<int>(l->second.bitmaps.size());
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.imageLists.erase(list) ? TRUE : FALSE;
}

std::vector<int> Win32ImageListBitmaps(HIMAGELIST list) {
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  auto l = c.imageLists.find(list);
  return l == c.imageLists.end() ? std::vector<int>() : l->second.bitmaps;
}

// Uses the load address of the shared library or program containing the address as its module
// handle; null if none contains it.
HMODULE Win32ModuleOf(const void* address) {
  Dl_info info;
  if (!address || !dladdr(address, &info)) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

void Win32RegisterBitmapResource(HMODULE module, int id, int width, int height, int bitsPerPixel) {
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  // Registering an identifier again replaces its description for later loads only.
  c.resources[module][id] = Bitmap{id, width, height, bitsPerPixel};
}

void Win32UnregisterBitmapResources(HMODULE module) {
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  c.resources.erase(module);
}

HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name) {
  // Only resource identifiers: a name below 0x10000 is MAKEINTRESOURCE(id).
  uintptr_t id = reinterpret_cast<uintptr_t>(name);
  if (id >= 0x10000) return nullptr;
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  auto m = c.resources.find(module);
  if (m == c.resources.end()) return nullptr;
  auto r = m->second.find(static_cast<int>(id));
  if (r == m->second.end()) return nullptr;
  // Each load makes a new handle, even for the same resource, and each needs its own DeleteObject.
  HBITMAP bitmap = NewHandle<HBITMAP>(c);
  c.bitmaps[bitmap] = r->second;
  return bitmap;
}

// Handles other than loaded bitmaps, and a second deletion, give FALSE.
BOOL DeleteObject(HGDIOBJ object) {
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.bitmaps.erase(static_cast<HBITMAP>(object)) ? TRUE : FALSE;
}

// Loads not yet matched by DeleteObject, which lets a test detect a leak.
int Win32LiveBitmaps() {
  Controls& c = controls();
  std::lock_guard<std::mutex> guard(c.lock);
  return static_cast<int>(c.bitmaps.size());
}
