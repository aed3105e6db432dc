/*
 * Gives out the mesh surfaces linked below a reference channel, grouped by mesh type. A type's
 * number is also its child link index: the constructor sets up link t under the name of type t,
 * and Mesh reads the same link back.
 */
#include "CoreMesh.h"

#include "Shared.Zurad.h"

namespace Core {

namespace {
const char* const kTypeNames[MeshType::Count] = {"Render", "Collision", "Shadow", "Occluder", "Physics"};
}

Framework::DynamicEnumItem MeshType::GetItem(unsigned index) {
  return index < Count ? Framework::DynamicEnumItem(index, kTypeNames[index])
                       : Framework::DynamicEnumItem(index, "Unknown");
}

// The result points into the vector kept for this type, so it holds only until the next Mesh call
// for the same type. Children that are not object data are skipped, so the count can be lower than
// the number of linked children.
MeshSurfaces CoreMeshObject::Mesh(MeshType::State type) {
  MeshSurfaces surfaces;
  if (type >= MeshType::Count) return surfaces;
  // Read afresh: the scene may relink the surfaces between calls.
  std::vector<MeshSurfaceEntry>& entries = _entries[type];
  entries.clear();
  const int link = static_cast<int>(type);
  for (int i = 0; i < _owner->GetChildLinkPositionCount(link); ++i)
    if (auto* data = dynamic_cast<Daz_DX8_ObjectDataChannel*>(_owner->GetChildFromLinkPosition(link, i)))
      entries.emplace_back(data);
  surfaces.entries = entries.data();
  surfaces.count = static_cast<unsigned>(entries.size());
  return surfaces;
}

CoreResourceMeshObjectRef::CoreResourceMeshObjectRef() : _object(this) {
  SetChildCreationCount(0);
  for (unsigned t = 0; t < MeshType::Count; ++t)
    SetChildCreateType(LinkRecordFor(MeshType::GetItem(t).GetName(), "3D ObjectData", HostTypes::ObjectData, -1),
                       static_cast<int>(t));
}

// The mesh object is bound to the new channel rather than copied, or it would go on reading the
// links of the other one.
CoreResourceMeshObjectRef::CoreResourceMeshObjectRef(const CoreResourceMeshObjectRef& other)
    : R3o_Channel(other), _object(this) {}

CoreResourceMeshObjectRef& CoreResourceMeshObjectRef::operator=(const CoreResourceMeshObjectRef& other) {
  if (this != &other) R3o_Channel::operator=(other);
  return *this;
}

CoreMeshObject* CoreResourceMeshObjectRef::MeshObject() {
  for (int t = 0; t < static_cast<int>(MeshType::Count); ++t)
    for (int i = 0; i < GetChildLinkPositionCount(t); ++i)
      if (GetChildFromLinkPosition(t, i)) return &_object;
  return nullptr;
}

}  // namespace Core
