// The module table: the built-in User32, names in any letter case, hidden modules, and
// what is refused.
#include <gtest/gtest.h>

#include "windows.h"

namespace {

TEST(Modules, User32IsBuiltInWithItsGestureFunctions) {
  HMODULE user32 = nullptr;
  // Flags of 0 make a found module take a reference, so the count goes from the built-in 1 to 2
  // and a FreeLibrary is owed for it.
  ASSERT_TRUE(GetModuleHandleExA(0, "uSeR32.DLL", &user32));
  EXPECT_EQ(Win32ModuleReferences("User32.dll"), 2);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(user32, "GetGestureInfo")),
            reinterpret_cast<void*>(&Win32GetGestureInfo));
  EXPECT_NE(GetProcAddress(user32, "SetGestureConfig"), nullptr);
  EXPECT_EQ(GetProcAddress(user32, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(user32, MAKEINTRESOURCEA(1)), nullptr);  // exported by name only
  // Gives back the reference taken above; the count of 1 that remains keeps the built-in module
  // loaded.
  EXPECT_TRUE(FreeLibrary(user32));
  EXPECT_EQ(Win32ModuleReferences("User32.dll"), 1);
}

TEST(Modules, MissingAndHiddenModulesAreRefused) {
  EXPECT_EQ(LoadLibraryA("NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // Starts as a non-null value so that the null seen below proves the failed call wrote to it.
  HMODULE module = reinterpret_cast<HMODULE>(1);
  EXPECT_FALSE(GetModuleHandleExA(0, "NoSuchLibrary.dll", &module));
  EXPECT_EQ(module, nullptr);
  // Hiding outlasts this block and affects later lookups in either letter case, so it has to be
  // undone before the module is asked for again.
  Win32HideModule("User32.dll", true);
  EXPECT_FALSE(GetModuleHandleExA(0, "User32.dll", &module));
  EXPECT_EQ(LoadLibraryA("user32.dll"), nullptr);
  Win32HideModule("User32.dll", false);
  // With this flag no reference is taken, so no FreeLibrary is owed.
  EXPECT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, "User32.dll", &module));
  // The address of a local is no module handle, and FreeLibrary refuses it.
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&module)));
  EXPECT_EQ(GetProcAddress(nullptr, "GetGestureInfo"), nullptr);
}

TEST(Gestures, RecordsAreReadOnceWithThisPlatformsSizeAndClosedOnce) {
  GESTUREINFO made{};
  made.dwID = GID_PAN;
  made.ptsLocation = {3, -4};
  HGESTUREINFO handle = Win32MakeGestureInfo(made);
  GESTUREINFO read{};
  read.cbSize = 48;  // the 32-bit size is not this platform's
  EXPECT_FALSE(Win32GetGestureInfo(handle, &read));
  read.cbSize = sizeof(GESTUREINFO);
  ASSERT_TRUE(Win32GetGestureInfo(handle, &read));
  EXPECT_EQ(read.dwID, GID_PAN);
  EXPECT_EQ(read.ptsLocation.y, -4);
  EXPECT_TRUE(Win32CloseGestureInfoHandle(handle));
  EXPECT_FALSE(Win32CloseGestureInfoHandle(handle));
  EXPECT_FALSE(Win32GetGestureInfo(handle, &read));
  EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), 0);
  Win32SetDigitizer(0xC1);
  EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), 0xC1);
  // The digitizer value is shared state, so it goes back to the 0 that the first check expects.
  Win32SetDigitizer(0);
  // The low word 0xFFFF is sign-extended, giving -1 and not 65535.
  EXPECT_EQ(GET_X_LPARAM(0xFFFFFFFF), -1);
}

}  // namespace
