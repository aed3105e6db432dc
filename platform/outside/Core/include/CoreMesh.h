// Mesh objects of the core library: a mesh object holds one mesh per mesh type, each a list of
// surfaces with an object-data channel apiece. In this library a mesh object is reached
// through the reference channel "CoreResourceMeshObjectRef", whose five list links (one per
// mesh type, named after it) hold the surfaces' object-data channels.
#pragma once
#include <vector>

#include "BuiltinChannels.h"
#include "CoreRef.h"
#include "R3o_Channel.h"

namespace Framework {

// One item of an enumeration: its number and its name.
class CORE_EXPORT DynamicEnumItem {
 public:
  DynamicEnumItem(unsigned value, const char* name) : _value(value), _name(name) {}
  unsigned GetValue() const { return _value; }
  const char* GetName() const { return _name; }

 private:
  unsigned _value;
  const char* _name;
};

}  // namespace Framework

namespace Core {

class CORE_EXPORT MeshType {
 public:
  enum State : unsigned { Render = 0, Collision = 1, Shadow = 2, Occluder = 3, Physics = 4, Count = 5 };
  // The item of a type; a number past the last type gives the item "Unknown".
  static Framework::DynamicEnumItem GetItem(unsigned index);
};

// One surface of a mesh.
class CORE_EXPORT MeshSurfaceEntry {
 public:
  explicit MeshSurfaceEntry(Daz_DX8_ObjectDataChannel* objectData) : _objectData(objectData) {}
  Daz_DX8_ObjectDataChannel* GetObjectDataChannel() const { return _objectData; }

 private:
  Daz_DX8_ObjectDataChannel* _objectData;
};

// The surfaces of one mesh type, in order.
struct CORE_EXPORT MeshSurfaces {
  const MeshSurfaceEntry* entries = nullptr;
  unsigned count = 0;
};

class CoreResourceMeshObjectRef;

class CORE_EXPORT CoreMeshObject {
 public:
  // The mesh of a type: empty for a type past the last.
  MeshSurfaces Mesh(MeshType::State type);

 private:
  friend class CoreResourceMeshObjectRef;
  explicit CoreMeshObject(CoreResourceMeshObjectRef* owner) : _owner(owner) {}
  CoreResourceMeshObjectRef* _owner;
  std::vector<MeshSurfaceEntry> _entries[MeshType::Count];
};

// "CoreResourceMeshObjectRef": a reference to one mesh object.
class CORE_EXPORT CoreResourceMeshObjectRef : public R3o_Channel {
 public:
  // DD3D1C73-C4BE-4A98-B6AE-E0F219E0A088, its own base.
  static GUID TypeGuid() { return {0xDD3D1C73, 0xC4BE, 0x4A98, {0xB6, 0xAE, 0xE0, 0xF2, 0x19, 0xE0, 0xA0, 0x88}}; }

  CoreResourceMeshObjectRef();
  CoreResourceMeshObjectRef(const CoreResourceMeshObjectRef& other);
  CoreResourceMeshObjectRef& operator=(const CoreResourceMeshObjectRef& other);
  ~CoreResourceMeshObjectRef() override = default;

  // Null while every mesh type is empty.
  CoreMeshObject* MeshObject();

 private:
  CoreMeshObject _object;
};

}  // namespace Core
