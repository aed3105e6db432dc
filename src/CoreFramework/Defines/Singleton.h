// One shared instance of a class per deliverable, created on first use. T derives from
// CoreFramework::Singleton<T>. A deliverable whose instance another one reaches exports the
// instantiation (extern template class PLUGIN_EXPORT CoreFramework::Singleton<T>; in the
// shared header, template class CoreFramework::Singleton<T>; in one source file of the
// exporting library); the extern declaration follows a forward declaration of T and comes
// before T's definition. No lock: creation assumes the host's thread.
#pragma once
#include <new>

namespace CoreFramework {

template <class T>
class Singleton {
 public:
  static T* CreateInst() { return new (std::nothrow) T(); }

  static T* Instance() {
    if (!ms_Instance) ms_Instance = CreateInst();
    return ms_Instance;
  }

  static bool IsInitialized() { return ms_Instance != nullptr; }

  static void DestroyInst(T* instance) {
    if (instance) delete instance;
  }

  void Destroy() {
    ReleaseInst();
    if (ms_Instance) delete ms_Instance;
  }

  // Gives up what the instance holds before it is destroyed.
  virtual void ReleaseInst() {}

 protected:
  // Any construction of a T makes it the instance. T is not yet complete here: the cast only
  // adjusts the address.
  __attribute__((no_sanitize("vptr"))) Singleton() { ms_Instance = static_cast<T*>(this); }
  virtual ~Singleton() { ms_Instance = nullptr; }
  // Copies leave the instance as it is.
  Singleton(const Singleton&) {}
  Singleton& operator=(const Singleton&) { return *this; }

  static T* ms_Instance;
};

template <class T>
T* Singleton<T>::ms_Instance = nullptr;

}  // namespace CoreFramework
