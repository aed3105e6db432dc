/*
 * Keeps both sides of a reference in step: the object a reference points to and the object's list
 * of references. One lock covers every link in the process, because a change touches both sides at
 * once. SetRef makes and moves links, and an object's destructor cuts those that remain.
 */
#include "CoreRef.h"

#include <algorithm>
#include <mutex>

namespace {
// Objects and references may be made and dropped below a separate-thread channel.
std::mutex& RefLock() {
  static std::mutex lock;
  return lock;
}

void Unlink(Daz_CoreRef* ref, std::vector<Daz_CoreRef*>& refs) {
  auto it = std::find(refs.begin(), refs.end(), ref);
  if (it != refs.end()) refs.erase(it);
}
}  // namespace

namespace Core {

// Writes the pointers directly: SetRef would take the same lock again and change the list during
// the loop.
RefSupport::~RefSupport() {
  std::lock_guard<std::mutex> lock(RefLock());
  for (Daz_CoreRef* ref : _refs) ref->_object = nullptr;
  _refs.clear();
}

unsigned RefSupport::GetRefCount() const {
  std::lock_guard<std::mutex> lock(RefLock());
  return static_cast<unsigned>(_refs.size());
}

}  // namespace Core

Daz_CoreRef::Daz_CoreRef() { SetChildCreationCount(0); }

Daz_CoreRef::Daz_CoreRef(const Daz_CoreRef& other) : R3o_Channel(other) { SetRef(other.GetRef()); }

Daz_CoreRef& Daz_CoreRef::operator=(const Daz_CoreRef& other) {
  if (this != &other) {
    R3o_Channel::operator=(other);
    SetRef(other.GetRef());
  }
  return *this;
}

Daz_CoreRef::~Daz_CoreRef() { SetRef(nullptr); }

// Setting the same object again returns early, so a reference stands in its object's list once and
// GetRefCount stays exact.
void Daz_CoreRef::SetRef(Core::RefSupport* object) {
  std::lock_guard<std::mutex> lock(RefLock());
  if (object == _object) return;
  if (_object) Unlink(this, _object->_refs);
  _object = object;
  if (_object) _object->_refs.push_back(this);
}

Core::RefSupport* Daz_CoreRef::GetRef() const {
  std::lock_guard<std::mutex> lock(RefLock());
  return _object;
}
