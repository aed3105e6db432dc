// The plain functions through which the core engine makes, restores, loses and ends a
// debug-output object of class T (a ResourceContainer<T>).
#pragma once
#include "CoreEngine.h"

template <class T>
struct DebugOutputLifeCycleOf {
  static void* Make() { return T::Create(); }
  static void Restore(void* object, IDirect3DDevice9* device) { static_cast<T*>(object)->Restore(device); }
  static void Lose(void* object) { static_cast<T*>(object)->Lose(); }
  static void End(void* object) { T::Destroy(static_cast<T*>(object)); }
};
