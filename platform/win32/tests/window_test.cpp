/*
 * Sends and posts messages to test windows and checks the answers, covering combo box lists,
 * swapped window procedures, destruction and recorded message boxes. A sent message runs the
 * window's procedure before the call returns, while a posted one waits for Win32PumpMessages. The
 * procedures are plain functions with no object behind them, so they leave what they saw in
 * file-level vectors, and HookProc finds the next procedure through a file-level pointer. A test
 * therefore clears the vectors it checks and sets that pointer before it sends anything through
 * the hook.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "windows.h"

namespace {

TEST(ComboBox, ReturnValuesOfTheListMessages) {
  HWND combo = Win32CreateTestWindow("COMBOBOX");
  ASSERT_TRUE(IsWindow(combo));
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  const char* items[] = {"Create members", "Update", ""};
  for (int i = 0; i < 3; ++i) {
    // Adding answers with the new item's index, so the results run 0, 1, 2; the empty string
    // counts as an item like the others.
    EXPECT_EQ(SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i])), i);
  }
  // A null string is refused, and the count below stays at 3.
  EXPECT_EQ(SendMessage(combo, CB_ADDSTRING, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(Win32ComboItems(combo), (std::vector<std::string>{"Create members", "Update", ""}));

  EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 1, 0), 1);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 0, 0), 14);
  EXPECT_EQ(SendMessage(combo, CB_GETLBTEXTLEN, 2, 0), 0);
  char text[32];
  // Fills the buffer with a marker so that a write beyond the copied text can be seen.
  std::memset(text, 'x', sizeof(text));
  // The length leaves out the terminator: "Update" gives 6, the terminator lands in text[6], and
  // text[7] keeps its marker.
  EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 6);
  EXPECT_STREQ(text, "Update");
  EXPECT_EQ(text[7], 'x');  // nothing written past the terminator

  struct Bad {
    UINT message;
    WPARAM index;
  };
  // Three items make 0 to 2 the valid indexes, so 3 is the first one past the end. As a WPARAM, -1
  // turns into the largest unsigned value and must be refused as well.
  for (Bad b : {Bad{CB_GETLBTEXT, 3}, Bad{CB_GETLBTEXTLEN, 3}, Bad{CB_GETLBTEXT, static_cast<WPARAM>(-1)},
                Bad{CB_GETLBTEXTLEN, static_cast<WPARAM>(-1)}}) {
    EXPECT_EQ(SendMessage(combo, b.message, b.index, reinterpret_cast<LPARAM>(text)), CB_ERR);
  }
  EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 0, 0), CB_ERR);

  // A selection out of range clears it.
  EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 3, 0), CB_ERR);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 2, 0), 2);
  // Selecting -1 is the regular way to clear the selection, yet it answers CB_ERR just like a bad
  // index, so the result alone can't tell the two apart.
  EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);

  // Selects an item first, so that the reset is seen to clear the selection as well as the list.
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(SendMessage(combo, CB_RESETCONTENT, 0, 0), CB_OKAY);
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_TRUE(Win32ComboItems(combo).empty());
  EXPECT_TRUE(DestroyWindow(combo));
}

TEST(ComboBox, OtherWindowsIgnoreListMessages) {
  HWND plain = Win32CreateTestWindow("RenderWindow");
  // An answer of 0 could also be the index of a first item, so the count and the item list are
  // checked too.
  EXPECT_EQ(SendMessage(plain, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a")), 0);
  EXPECT_EQ(SendMessage(plain, CB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(Win32ComboItems(plain).empty());
  DestroyWindow(plain);
}

// A hook in the style of a channel that subclasses the render window.
std::vector<UINT> seenByBase;
std::vector<UINT> seenByHook;
WNDPROC previous = nullptr;

// Answers WM_USER with 100 plus wParam, so a test can tell that both the parameter and the result
// passed through the hook: 5 gives 105.
LRESULT CALLBACK BaseProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  seenByBase.push_back(message);
  return message == WM_USER ? 100 + static_cast<LRESULT>(wParam) : DefWindowProc(window, message, wParam, lParam);
}

// Relies on previous holding the procedure it replaced. If it pointed back to HookProc, the call
// would never end.
LRESULT CALLBACK HookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  seenByHook.push_back(message);
  if (message == WM_USER + 1) return 7;  // handled here, not handed on
  return CallWindowProc(previous, window, message, wParam, lParam);
}

TEST(Windows, SubclassingHooksAndHandsOnMessages) {
  seenByBase.clear();
  seenByHook.clear();
  HWND w = Win32CreateTestWindow("RenderWindow");
  LONG_PTR original = SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BaseProc));
  // SetWindowLongPtr returns the value it replaces, here the procedure a new window of this class
  // starts with.
  EXPECT_EQ(original, reinterpret_cast<LONG_PTR>(DefWindowProcA));
  previous = reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HookProc)));
  EXPECT_EQ(previous, BaseProc);
  EXPECT_EQ(SendMessage(w, WM_USER, 5, 0), 105);
  EXPECT_EQ(SendMessage(w, WM_USER + 1, 0, 0), 7);
  EXPECT_EQ(seenByHook, (std::vector<UINT>{WM_USER, WM_USER + 1}));
  EXPECT_EQ(seenByBase, (std::vector<UINT>{WM_USER}));
  // Unhooking restores the previous procedure.
  EXPECT_EQ(SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous)),
            reinterpret_cast<LONG_PTR>(HookProc));
  SendMessage(w, WM_USER, 0, 0);
  EXPECT_EQ(seenByHook.size(), 2u);
  // A null procedure is refused, and BaseProc stays in place.
  EXPECT_EQ(SetWindowLongPtr(w, GWLP_WNDPROC, 0), 0);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(BaseProc));
  EXPECT_EQ(SetWindowLongPtr(w, GWLP_USERDATA, 55), 0);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 55);
  EXPECT_EQ(SetWindowLongPtr(w, 12345, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
  DestroyWindow(w);
}

TEST(Windows, HookedComboStillAnswersListMessages) {
  seenByHook.clear();
  HWND combo = Win32CreateTestWindow("ComboBox");
  // The combo's list handling lies in the procedure being replaced, so it goes on working only
  // because the hook hands messages on.
  previous = reinterpret_cast<WNDPROC>(SetWindowLongPtr(combo, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HookProc)));
  EXPECT_EQ(SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one")), 0);
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(seenByHook.size(), 2u);
  DestroyWindow(combo);
}

std::vector<std::pair<HWND, UINT>> delivered;

LRESULT CALLBACK Recorder(HWND window, UINT message, WPARAM wParam, LPARAM) {
  delivered.emplace_back(window, message);
  // Posts from inside a handler, but only when wParam is 1. The message it posts carries 0, so the
  // chain ends after one step.
  if (message == WM_USER && wParam == 1) PostMessage(window, WM_USER + 9, 0, 0);
  return 0;
}

TEST(Windows, PostedMessagesWaitForThePump) {
  delivered.clear();
  HWND a = Win32CreateTestWindow("A");
  HWND b = Win32CreateTestWindow("B");
  SetWindowLongPtr(a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Recorder));
  SetWindowLongPtr(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Recorder));
  EXPECT_TRUE(PostMessage(a, WM_USER, 1, 0));
  EXPECT_TRUE(PostMessage(b, WM_USER + 2, 0, 0));
  EXPECT_TRUE(PostMessage(b, WM_USER + 3, 0, 0));
  EXPECT_TRUE(delivered.empty());
  EXPECT_TRUE(DestroyWindow(b));  // its queued messages are dropped
  EXPECT_FALSE(PostMessage(b, WM_USER, 0, 0));
  // Destroying b sent its closing messages to Recorder, and these must not mix with what the pump
  // delivers.
  delivered.clear();
  // Of the three posted messages only the one for a is left; handling it posts another, which the
  // same pump also delivers, making 2.
  EXPECT_EQ(Win32PumpMessages(), 2);
  using Seen = std::vector<std::pair<HWND, UINT>>;
  EXPECT_EQ(delivered, (Seen{{a, WM_USER}, {a, WM_USER + 9}}));
  EXPECT_EQ(Win32PumpMessages(), 0);
  DestroyWindow(a);
}

TEST(Windows, DestroyNotifiesTheProcedureAndEndsTheWindow) {
  delivered.clear();
  HWND w = Win32CreateTestWindow("A");
  SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Recorder));
  EXPECT_TRUE(DestroyWindow(w));
  using Seen = std::vector<std::pair<HWND, UINT>>;
  EXPECT_EQ(delivered, (Seen{{w, WM_DESTROY}, {w, WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(DestroyWindow(w));
  // 0 is also an ordinary answer, so the last error is what shows that the window is gone.
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(IsWindow(nullptr));
  // Still the two closing messages: neither the second destroy nor the late send reached the
  // procedure.
  EXPECT_EQ(delivered.size(), 2u);
}

TEST(MessageBoxes, AreRecordedAndAnsweredWithoutBlocking) {
  Win32ClearMessageBoxes();
  EXPECT_EQ(MessageBoxA(nullptr, "the vertexbuffer could not be created!", "BuoyBlock", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(MessageBox(nullptr, nullptr, nullptr, MB_OK), IDOK);
  std::vector<Win32MessageBoxRecord> boxes = Win32MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "the vertexbuffer could not be created!");
  EXPECT_EQ(boxes[0].caption, "BuoyBlock");
  // MB_OK is 0, so only the icon flag is left in the recorded type.
  EXPECT_EQ(boxes[0].type, MB_ICONERROR);
  EXPECT_EQ(boxes[1].text, "");
  // A null caption is recorded as "Error", while a null text becomes an empty string.
  EXPECT_EQ(boxes[1].caption, "Error");
  Win32ClearMessageBoxes();
  EXPECT_TRUE(Win32MessageBoxes().empty());
}

}  // namespace
