// Life cycle of an object that owns Direct3D 9 objects: created once, restored on a device,
// lost when the device goes, released before it is deleted. The concrete holder T derives
// from ResourceContainer<T> and implements the hooks.
#pragma once
#include <cstdint>
#include <utility>
#include "crt.h"
#include "d3d9.h"

enum class ResourceState : int32_t {
  Lost = 1,      // created; no device objects
  Restored = 2,  // device objects exist
  Released = 3,  // data freed; about to be deleted
};

// A broken precondition goes to the run-time's assertion report; the operation goes on.
#define RESOURCECONTAINER_CHECK(condition) \
  ((condition) ? (void)0 : crt::ReportAssertion("(" #condition ") && 0", __FILE__, __LINE__))

class ResourceContainerInterface {
 public:
  virtual void Lose() = 0;
  virtual int Restore(IDirect3DDevice9* device) = 0;
};

template <class T>
class ResourceContainer : public ResourceContainerInterface {
 public:
  // A new holder in state Lost, without device objects.
  template <class... Args>
  static T* Create(Args&&... args) {
    T* holder = new T(std::forward<Args>(args)...);
    ResourceContainer* base = holder;
    base->_state = ResourceState::Lost;
    base->OnCreate();
    return holder;
  }

  // Ends a holder's life; a null target is ignored.
  static void Destroy(T* target) {
    if (!target) return;
    ResourceContainer* base = target;
    RESOURCECONTAINER_CHECK(target->GetState() == ResourceState::Lost ||
                            target->GetState() == ResourceState::Restored);
    base->OnLose();
    base->OnRelease();
    base->_state = ResourceState::Released;
    delete base;
  }

  void Lose() override {
    RESOURCECONTAINER_CHECK(_state == ResourceState::Restored || _state == ResourceState::Lost);
    OnLose();
    device = nullptr;
    _state = ResourceState::Lost;
  }

  // 101 without a device. A failing OnRestore shows only in the state: Lost, with the device
  // kept and OnLose called to clean up; the result is still 0.
  int Restore(IDirect3DDevice9* newDevice) override {
    if (_state == ResourceState::Restored) Lose();
    RESOURCECONTAINER_CHECK(GetState() == ResourceState::Lost);
    if (!newDevice) return 101;
    device = newDevice;
    if (OnRestore() == 0) {
      _state = ResourceState::Restored;
    } else {
      _state = ResourceState::Lost;
      OnLose();
    }
    return 0;
  }

  ResourceState GetState() const { return _state; }
  bool IsRestored() const { return _state == ResourceState::Restored; }
  bool HasDevice() const { return device != nullptr; }
  IDirect3DDevice9* GetDevice() const { return device; }

 protected:
  ResourceContainer() = default;
  ResourceContainer(const ResourceContainer&) = delete;
  ResourceContainer& operator=(const ResourceContainer&) = delete;

  virtual void OnCreate() {}
  // Every OnLose must tolerate having nothing to release: Lose may come while Lost.
  virtual void OnLose() = 0;
  virtual int OnRestore() = 0;
  virtual void OnRelease() = 0;

 public:
  // A holder must end through Destroy.
  virtual ~ResourceContainer() { RESOURCECONTAINER_CHECK(_state == ResourceState::Released); }

 protected:
  IDirect3DDevice9* device = nullptr;  // no reference is held on it
  ResourceState _state = ResourceState(0);
};
