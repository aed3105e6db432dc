// References of the core library: objects a scene can refer to (RefSupport) and the channel
// that refers to one (Daz_CoreRef). A reference never owns its object; an object that goes
// away resets every reference to it, so a reader then sees none instead of freed memory.
#pragma once
#include <vector>

#include "R3o_Channel.h"

// Classes that other libraries cast at run time keep one visible type information.
#define CORE_EXPORT __attribute__((visibility("default")))

class Daz_CoreRef;

namespace Core {

class CORE_EXPORT RefSupport {
 public:
  RefSupport() = default;
  // A copy is another object: the references stay with the original.
  RefSupport(const RefSupport&) {}
  RefSupport& operator=(const RefSupport&) { return *this; }
  virtual ~RefSupport();

  // The references to this object now.
  unsigned GetRefCount() const;

 private:
  friend class ::Daz_CoreRef;
  std::vector<Daz_CoreRef*> _refs;
};

}  // namespace Core

// "CoreRef": a channel that refers to one core object (or to nothing).
class CORE_EXPORT Daz_CoreRef : public R3o_Channel {
 public:
  // 34B011DC-643D-4244-A707-71FB7AE9F1AB, its own base.
  static GUID TypeGuid() { return {0x34B011DC, 0x643D, 0x4244, {0xA7, 0x07, 0x71, 0xFB, 0x7A, 0xE9, 0xF1, 0xAB}}; }

  Daz_CoreRef();
  Daz_CoreRef(const Daz_CoreRef& other);
  Daz_CoreRef& operator=(const Daz_CoreRef& other);
  ~Daz_CoreRef() override;

  void SetRef(Core::RefSupport* object);
  void ResetRef() { SetRef(nullptr); }
  Core::RefSupport* GetRef() const;

 private:
  friend class Core::RefSupport;
  Core::RefSupport* _object = nullptr;
};
