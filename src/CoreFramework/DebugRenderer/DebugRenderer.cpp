/*
 * Owns the debug containers and the two unit meshes their arrow heads and spheres are drawn with.
 * Restoring builds the meshes on the device and losing the device drops them, while the containers
 * keep their contents until release. Containers sit in a list by index, in which a slot may be
 * null, so lookups, drawing and clearing test the slot first.
 */
#include "DebugRenderer.h"

#include <new>
#include "DirectXResults/HResultText.h"

template class ResourceContainer<DebugRenderer>;

DebugRenderer::DebugRenderer() = default;

// The containers went with OnRelease (Destroy); only the list's storage is left.
DebugRenderer::~DebugRenderer() = default;

// Gives 0 on success, 101 without a device and 103 when a mesh cannot be made, with the cause in
// lastD3DResult. A mesh from an earlier restore is released first so that it does not leak.
int DebugRenderer::OnRestore() {
  if (!device) return 101;
  if (sphere) {
    sphere->Release();
    sphere = nullptr;
  }
  lastD3DResult = D3DXCreateSphere(device, 1.0f, 16, 16, &sphere, nullptr);
  if (FAILED(lastD3DResult)) return 103;
  if (cone) {
    cone->Release();
    cone = nullptr;
  }
  // Apex at z = -0.5, base of radius 1 at z = +0.5: arrows are placed for that.
  lastD3DResult = D3DXCreateCylinder(device, 0.0f, 1.0f, 1.0f, 16, 16, &cone, nullptr);
  if (FAILED(lastD3DResult)) return 103;
  return 0;
}

void DebugRenderer::OnLose() {
  if (sphere) sphere->Release();
  if (cone) cone->Release();
  sphere = nullptr;
  cone = nullptr;
}

void DebugRenderer::OnRelease() {
  for (DebugPrimitivesContainer*& container : containers) {
    delete container;
    container = nullptr;
  }
  containers.clear();
}

void DebugRenderer::RenderContainer(int index, bool clearAfter) {
  if (!IsRestored()) return;
  if (index < 0) {
    for (size_t i = 0; i < containers.size(); ++i) RenderContainer(static_cast<int>(i), clearAfter);
    return;
  }
  if (static_cast<size_t>(index) < containers.size() && containers[index])
    containers[index]->Render(device, sphere, cone, &material, clearAfter);
}

void DebugRenderer::ClearContainer(int index) {
  if (index < 0) {
    for (DebugPrimitivesContainer* container : containers)
      if (container) container->Clear();
    return;
  }
  if (static_cast<size_t>(index) < containers.size() && containers[index])
    containers[index]->Clear();
}

DebugPrimitivesContainer* DebugRenderer::GetContainer(int index, bool create) {
  if (index < 0) return nullptr;
  size_t slot = static_cast<size_t>(index);
  if (create) {
    size_t oldSize = containers.size();
    try {
      // Slots passed over stay null: index 5 on an empty list makes six slots and one container.
      // Growing moves only the pointers, so containers already handed out keep their addresses.
      if (containers.size() <= slot) containers.resize(slot + 1, nullptr);
      if (!containers[slot]) containers[slot] = new DebugPrimitivesContainer();
    } catch (const std::bad_alloc&) {
      // Reached with a longer list only when the container itself could not be allocated, since a
      // failed resize leaves the size alone.
      if (containers.size() > oldSize) containers.resize(oldSize);
      return nullptr;
    }
  }
  return slot < containers.size() ? containers[slot] : nullptr;
}

int DebugRenderer::GetOpenContainerIndex(bool noCreate) {
  for (size_t i = 0; i < containers.size(); ++i)
    if (containers[i] && !containers[i]->IsClosed()) return static_cast<int>(i);
  if (noCreate) return -1;
  int index = static_cast<int>(containers.size());
  return GetContainer(index, true) ? index : -1;
}
