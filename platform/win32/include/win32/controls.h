// Dialog controls over the in-memory windows: dialog items by identifier, the tree-view
// control, image lists, and bitmaps from a module's resources.
#pragma once
#include <string>
#include <vector>
#include "win32/types.h"
#include "win32/modules.h"
#include "win32/window.h"

typedef struct HTREEITEM__* HTREEITEM;
typedef struct HIMAGELIST__* HIMAGELIST;
typedef struct HBITMAP__* HBITMAP;
typedef void* HGDIOBJ;

#define WM_NOTIFY 0x004Eu
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#endif

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

struct POINT {
  LONG x;
  LONG y;
};

// ---- Dialogs ------------------------------------------------------------------------------
// Test hook: a child control of a class ("SysTreeView32" is a tree view) with an identifier.
WIN32_API HWND Win32AddDialogItem(HWND dialog, int id, const char* className);
// Null when the dialog has no control of that identifier.
WIN32_API HWND GetDlgItem(HWND dialog, int id);
WIN32_API HWND GetParent(HWND window);

// ---- Tree view ----------------------------------------------------------------------------
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFE)))

#define TVIF_TEXT 0x0001u
#define TVIF_IMAGE 0x0002u
#define TVIF_PARAM 0x0004u
#define TVIF_STATE 0x0008u
#define TVIF_HANDLE 0x0010u
#define TVIF_SELECTEDIMAGE 0x0020u
#define TVIS_STATEIMAGEMASK 0xF000u

#define TV_FIRST 0x1100u
#define TVM_INSERTITEMA (TV_FIRST + 0)
#define TVM_INSERTITEM TVM_INSERTITEMA
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_SETITEMA (TV_FIRST + 13)
#define TVM_SETITEM TVM_SETITEMA
#define TVGN_CARET 0x0009u
#define TVSIL_NORMAL 0

#define TVN_FIRST (0u - 400u)
#define TVN_SELCHANGEDA (TVN_FIRST - 2)
#define TVN_SELCHANGED TVN_SELCHANGEDA
#define TVN_ITEMEXPANDINGA (TVN_FIRST - 5)
#define TVN_ITEMEXPANDING TVN_ITEMEXPANDINGA

struct TVITEMA {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
typedef TVITEMA TVITEM;

struct TVINSERTSTRUCTA {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMA item;
};
typedef TVINSERTSTRUCTA TVINSERTSTRUCT;

struct NMTREEVIEWA {
  NMHDR hdr;
  UINT action;
  TVITEMA itemOld;
  TVITEMA itemNew;
  POINT ptDrag;
};
typedef NMTREEVIEWA NMTREEVIEW;

// Test hooks: the items depth first in their order, and an expansion as the user makes it.
struct Win32TreeItem {
  HTREEITEM item;
  HTREEITEM parent;
  std::string text;
  int image;
  int selectedImage;
  LPARAM param;
  int depth;  // 0 under the root
};
WIN32_API std::vector<Win32TreeItem> Win32TreeItems(HWND tree);
WIN32_API HTREEITEM Win32TreeSelection(HWND tree);
WIN32_API HIMAGELIST Win32TreeImageList(HWND tree);
// Sends TVN_ITEMEXPANDING for the item to the tree's parent; false for an unknown item.
WIN32_API BOOL Win32TreeExpand(HWND tree, HTREEITEM item);

// ---- Image lists and bitmaps --------------------------------------------------------------
#define ILC_COLOR 0x0000u
WIN32_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
// The index of the first image added, or -1.
WIN32_API int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
WIN32_API int ImageList_GetImageCount(HIMAGELIST list);
WIN32_API BOOL ImageList_Destroy(HIMAGELIST list);
// Test hook: the resource identifiers of the bitmaps added, in order.
WIN32_API std::vector<int> Win32ImageListBitmaps(HIMAGELIST list);

// A library registers its bitmaps under its module handle (Win32ModuleOf an address in it).
WIN32_API HMODULE Win32ModuleOf(const void* address);
WIN32_API void Win32RegisterBitmapResource(HMODULE module, int id, int width, int height, int bitsPerPixel);
WIN32_API void Win32UnregisterBitmapResources(HMODULE module);
// Null for a module without that bitmap; the name is MAKEINTRESOURCE(id).
WIN32_API HBITMAP LoadBitmapA(HINSTANCE module, LPCSTR name);
inline HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name) { return LoadBitmapA(module, name); }
WIN32_API BOOL DeleteObject(HGDIOBJ object);
// Test hook: bitmaps loaded and not yet deleted.
WIN32_API int Win32LiveBitmaps();
