// Entities of the core library: Core::Entity<T> gives a class the entity's bases and slots,
// referable through RefSupport. T's assertion spelling comes from CHANNEL_CLASS_NAME(T).
#pragma once
#include <iosfwd>
#include <string>

#include "CoreRef.h"
#include "Defines/UsefulDefines.h"

namespace Core {

// Entity inherits this base virtually, so a class that reaches it along several virtual paths
// still holds a single copy.
class CORE_EXPORT CommonMagicBase {
 public:
  virtual ~CommonMagicBase() = default;
};

// An entity that overrides nothing counts as visible, returns false from Update, and reports
// success for supplemental data without touching the stream. Moving or inserting a virtual
// function shifts the slots after it, so every library built on this header has to be rebuilt with
// it.
class CORE_EXPORT EntityBase {
 public:
  virtual bool Update(float) { return false; }
  virtual ~EntityBase() = default;
  virtual void OnLinked() {}
  virtual bool IsVisible() { return true; }
  virtual void SetEntityState(int) {}
  virtual bool WriteSupplementalDataToStream(std::ostream&) { return true; }
  virtual bool ReadSupplementalDataFromStream(std::istream&) { return true; }
  virtual void RegisterSelf() {}
  virtual void UnregisterSelf() {}
};

class CORE_EXPORT Component {
 public:
  virtual ~Component() = default;
};

class CORE_EXPORT ComponentOwner {
 public:
  virtual ~ComponentOwner() = default;
  virtual void OnAddComponent(Component*) {}
  virtual void OnRemoveComponent(Component*) {}
};

class CORE_EXPORT IPropertySet {
 public:
  virtual ~IPropertySet() = default;
  virtual std::string GetDescription() { return std::string(); }
  virtual std::string GetFullName() { return std::string(); }
  virtual void InitializePropertiesImpl() {}
};

class CORE_EXPORT IPropertyListener {
 public:
  virtual ~IPropertyListener() = default;
  virtual void OnPropertyEvent(int, void*) {}
};

// The defaults make Export and Import succeed without using the stream, while the hooks for
// unknown data and for chunks answer false. B only makes the proxies of different bases distinct
// types.
template <class B>
class TSerializerProxy {
 public:
  virtual ~TSerializerProxy() = default;
  virtual bool Export(std::ostream&) { return true; }
  virtual bool Import(std::istream&) { return true; }
  virtual bool OnImportUnknownData(std::istream&) { return false; }
  virtual bool OnImportUnknownChunk(std::istream&, unsigned) { return false; }
  virtual bool OnImportChunk(std::istream&, unsigned) { return false; }
  virtual void* GetSerializer() { return nullptr; }
};

template <class T>
class Entity : public EntityBase,
               public Component,
               public ComponentOwner,
               public RefSupport,
               public IPropertySet,
               public IPropertyListener,
               public TSerializerProxy<EntityBase>,
               public virtual CommonMagicBase {
 public:
  // Unregisters, then deletes; a null target is reported and nothing happens.
  static void Destroy(T* target) {
    // For a class Thing the report reads Core::Entity<class Thing>::Destroy().target.
    CF_ASSERT(std::string("Core::Entity<") + ChannelClassName<T>::value + ">::Destroy", target);
    if (!target) return;
    // Must come before the delete: once T's destructor has run, a virtual call would no longer
    // reach T's own UnregisterSelf.
    target->UnregisterSelf();
    delete target;
  }
};

}  // namespace Core
