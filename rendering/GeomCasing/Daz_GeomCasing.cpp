/*
 * Passes a call on to the object-data channel of one surface in a core mesh object. CallChannel
 * asks ChooseSurface for the target, and ChooseSurface reads the links by position: first the mesh
 * object reference, then the mesh type, then an index or a name depending on the current mode.
 * InitializeModes declares those links, so its order has to agree with the Link enum. A missing
 * reference, mesh or surface gives null and the call ends quietly, while an unknown mode also
 * leaves a debug message.
 */
#include "Daz_GeomCasing.h"

#include <cstring>
#include <string>

#include "CoreMesh.h"
#include "Daz_PickList.h"
#include "Defines/FloatToInt.h"

namespace {
// The linked child when it is of the type (or based on it): the other library's class is
// cast only then.
R3o_Channel* ChildOfType(R3o_Channel* self, int link, const GUID& type) {
  R3o_Channel* child = self->GetChild(link);
  if (!child) return nullptr;
  ChannelType* t = child->GetChannelType();
  // The type itself and its declared base are compared, with no walk further up. A child without a
  // type is refused as well.
  if (!t || (t->typeGuid != type && t->baseGuid != type)) return nullptr;
  return child;
}
}  // namespace

Daz_GeomCasing::Daz_GeomCasing() {
  SetChannelName("GeomCasing");
  SetNamePrefix("GeomCasing_");
  // The starting mode is the one whose surface link may stay empty.
  SetCurrentMode(MeshObjectObjectDataByIndex);
}

void Daz_GeomCasing::InitializeModes() {
  // The label names item 0 because ChooseSurface falls back to mesh type 0 when this link is
  // empty. It reads "MeshType [optional=Render]".
  const std::string meshType =
      std::string("MeshType [optional=") + Core::MeshType::GetItem(0).GetName() + "]";
  // Positions start from 0 again in each mode and follow the order of creation: reference, type,
  // surface. Changing the order would make ChooseSurface read the wrong child.
  InitMode(MeshObjectObjectDataByIndex);
  CreateLink(Core::CoreResourceMeshObjectRef::TypeGuid(), "CoreResourceMeshObjectRef", "ResourceMeshObjectRef", 1,
             false);
  CreateLink(Daz_PickList::TypeGuid(), "PickList", meshType.c_str(), 1, false);
  CreateValueLink("SurfaceIndex [optional=0]");
  InitMode(MeshObjectObjectDataByName);
  CreateLink(Core::CoreResourceMeshObjectRef::TypeGuid(), "CoreResourceMeshObjectRef", "ResourceMeshObjectRef", 1,
             false);
  CreateLink(Daz_PickList::TypeGuid(), "PickList", meshType.c_str(), 1, false);
  CreateStringLink("SurfaceName");
  AddMode(MeshObjectObjectDataByIndex, "MODE_MeshObjectObjectDataByIndex", "mesh object object data by index");
  AddMode(MeshObjectObjectDataByName, "MODE_MeshObjectObjectDataByName", "mesh object object data by name");
}

void Daz_GeomCasing::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(HostTypes::Value, list);
  AddChannelGuidDepend(Core::CoreResourceMeshObjectRef::TypeGuid(), list);
  AddChannelGuidDepend(Daz_PickList::TypeGuid(), list);
  AddChannelGuidDepend(HostTypes::ObjectData, list);
}

// All elements are zero, which is not the identity: a point transformed by this matrix collapses
// to zero.
D3DXMATRIX Daz_GeomCasing::GetWorldMatrix() {
  D3DXMATRIX zero;
  std::memset(&zero, 0, sizeof(zero));
  return zero;
}

void Daz_GeomCasing::CallChannel() {
  // Lets the first call of a pass through and drops repeats, so a casing reached twice in a frame
  // calls its surface once.
  if (!CheckRenderCount()) return;
  if (Daz_DX8_ObjectDataChannel* surface = ChooseSurface()) surface->CallChannel();
}

Daz_DX8_ObjectDataChannel* Daz_GeomCasing::ChooseSurface() {
  auto* ref = dynamic_cast<Core::CoreResourceMeshObjectRef*>(
      ChildOfType(this, ResourceMeshObjectRefLink, Core::CoreResourceMeshObjectRef::TypeGuid()));
  Core::CoreMeshObject* object = ref ? ref->MeshObject() : nullptr;
  if (!object) return nullptr;

  int meshType = 0;
  if (auto* pick = dynamic_cast<Daz_PickList*>(ChildOfType(this, MeshTypeLink, Daz_PickList::TypeGuid()))) {
    // The fraction is cut off, so 4.9 selects type 4. A negative value such as -2 becomes type 0.
    meshType = CoreFramework::FloatToInt(pick->GetFloatExt(Daz_PickList::ValueAsNumber));
    if (meshType < 0) meshType = 0;
  }
  // Too large a type is not clamped as a negative one is: it selects nothing. The check also keeps
  // the cast below inside the enum.
  if (meshType >= static_cast<int>(Core::MeshType::Count)) return nullptr;
  const Core::MeshSurfaces mesh = object->Mesh(static_cast<Core::MeshType::State>(meshType));

  switch (GetCurrentMode()) {
    case MeshObjectObjectDataByIndex: {
      // An index of -1 or not-a-number compares past every count.
      const unsigned index = static_cast<unsigned>(CE_GetValue(static_cast<unsigned>(SurfaceLink), 0));
      // With three entries 2.7 becomes 2 and is taken, while 3 is refused. A mesh without surfaces
      // has count 0 and refuses every index.
      if (index >= mesh.count) return nullptr;
      return mesh.entries[index].GetObjectDataChannel();
    }
    case MeshObjectObjectDataByName: {
      char* name = nullptr;
      if (!CE_GetStringPointer(&name, SurfaceLink) || !name) return nullptr;
      Daz_DX8_ObjectDataChannel* found = nullptr;
      for (unsigned i = 0; i < mesh.count; ++i) {
        Daz_DX8_ObjectDataChannel* data = mesh.entries[i].GetObjectDataChannel();
        const char* channelName = data ? data->GetChannelName() : nullptr;
        // The scan goes on after a match, so the last of several channels with the same name wins.
        // Entries without a channel or a name are skipped.
        if (channelName && std::strcmp(channelName, name) == 0) found = data;
      }
      return found;
    }
    default: {
      std::string report = FormatString("ModeNotRecognized[%u]", GetCurrentMode());
      ShowDebugMessage(GetPrefixedMessage(report).c_str(), 1);
      return nullptr;
    }
  }
}

CHANNEL_PLUGIN_ENTRY(Daz_GeomCasing, "GeomCasing", Daz_GeomCasing::TypeGuid(), HostTypes::ObjectData)
