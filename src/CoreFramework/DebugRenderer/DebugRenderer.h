// The scene's one debug renderer, held by the core engine: the containers by index, the unit
// sphere and cone the instances are drawn with, and the material lent to each container.
// Containers are plain memory and live until the renderer is released; the meshes are rebuilt
// on every restore.
#pragma once
#include <vector>
#include "DebugPrimitivesContainer.h"
#include "DebugRendererExport.h"
#include "ResourceContainer/ResourceContainer.h"
#include "d3dx9.h"

class DebugRenderer;
extern template class DEBUGOUTPUT_EXPORT ResourceContainer<DebugRenderer>;

class DEBUGOUTPUT_EXPORT DebugRenderer : public ResourceContainer<DebugRenderer> {
 public:
  DebugRenderer();
  ~DebugRenderer() override;

  // Only while Restored; a negative index draws every container in index order.
  void RenderContainer(int index, bool clearAfter);
  // In every state, closed containers too; a negative index clears all.
  void ClearContainer(int index);
  // With create the list grows to hold index and the slot gets a container; null for a
  // negative index or when memory runs out (the list is then as it was).
  DebugPrimitivesContainer* GetContainer(int index, bool create);
  // The lowest open container; none: -1 with noCreate, else a new one at the end.
  int GetOpenContainerIndex(bool noCreate);

  // Read-only views for the engine's users and tests.
  size_t ContainerSlots() const { return containers.size(); }
  ID3DXMesh* SphereMesh() const { return sphere; }
  ID3DXMesh* ConeMesh() const { return cone; }

 protected:
  void OnLose() override;
  int OnRestore() override;
  void OnRelease() override;

 private:
  std::vector<DebugPrimitivesContainer*> containers;
  ID3DXMesh* sphere = nullptr;
  ID3DXMesh* cone = nullptr;
  D3DMATERIAL9 material{};
};
