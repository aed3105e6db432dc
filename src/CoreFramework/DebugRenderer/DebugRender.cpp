/*
 * Turns container names into indices and passes shapes to the engine's debug renderer and messages
 * to its message writer. A new name takes an index from the free pool, and shapes then go to that
 * container until EndContainer switches back to index 1. Shapes pile up in a container until it is
 * cleared. RenderAllContainers does that for the default container right after drawing it, while a
 * named one keeps its shapes from frame to frame until ClearContainer empties it and puts its
 * index back in the pool.
 */
#include "DebugRender.h"

#include "CoreEngine.h"
#include "Crowd.h"
#include "CrowdGeometry.h"
#include "CrowdUtil.h"
#include "DebugRenderer.h"
#include "HostUtility.h"
#include "MessageWriter.h"
#include "SavedDeviceState.h"

// Once the pool is filled, each index from 2 to 100 is either in freeContainers or in
// usedContainers with one name here, so the three must change together.
std::map<Util::String, int> DebugRender::nameToContainer;
std::set<int> DebugRender::usedContainers;
std::stack<int, std::deque<int>> DebugRender::freeContainers;
DebugPrimitivesContainer* DebugRender::activeContainer = nullptr;
std::string DebugRender::activeContainerName = "Default";
bool DebugRender::poolFilled = false;

namespace {

constexpr int kDefaultContainer = 1;
constexpr int kFirstNamed = 2;
constexpr int kLastNamed = 100;

DebugRenderer* Renderer() { return Core::CoreEngine::Instance().debugRenderer; }
MessageWriter* Writer() { return Core::CoreEngine::Instance().messageWriter; }

}  // namespace

// A null pointer means that no container was chosen yet or that the last choice failed; the
// default one is then fetched, and the pointer is kept for later calls.
DebugPrimitivesContainer* DebugRender::GetActiveContainer() {
  if (!activeContainer)
    if (DebugRenderer* renderer = Renderer()) activeContainer = renderer->GetContainer(kDefaultContainer, true);
  return activeContainer;
}

void DebugRender::SetActiveContainer(int index) {
  DebugRenderer* renderer = Renderer();
  activeContainer = renderer ? renderer->GetContainer(index, true) : nullptr;
  // The index is stored even when no container could be had, because messages are tagged by it and
  // do not need the renderer.
  activeContainerIndex = index;
}

// Both ends get the same colour. The container's result is dropped, so a line that meets a closed
// or full container vanishes without notice.
void DebugRender::AddLine(const Math::Vec3& from, const Math::Vec3& to, const Math::Vec3& colour, float alpha) {
  if (DebugPrimitivesContainer* c = GetActiveContainer()) {
    D3DXVECTOR4 rgba = HostUtility::Vec3ToD3DXVector(colour, alpha);
    c->AddLine(HostUtility::Vec3ToD3DXVector(from), HostUtility::Vec3ToD3DXVector(to), rgba, rgba);
  }
}

void DebugRender::AddArrowDir(const Math::Vec3& position, const Math::Vec3& direction, float length,
                              float headLength, float headRadius, const Math::Vec3& colour, float alpha,
                              bool scaleByCrowdSetting) {
  // The head keeps its size whatever the scale, so a small scale shortens the shaft first.
  if (scaleByCrowdSetting) length *= Crowd::Behaviour::debugRenderScale;
  // The direction is used as given, not normalised: (0, 2, 0) with length 3 puts the tip 6 units
  // above the position.
  Math::Vec3 tip(position.x + direction.x * length, position.y + direction.y * length,
                 position.z + direction.z * length);
  if (DebugPrimitivesContainer* c = GetActiveContainer()) {
    D3DXVECTOR4 rgba = HostUtility::Vec3ToD3DXVector(colour, alpha);
    c->AddArrow(HostUtility::Vec3ToD3DXVector(position), HostUtility::Vec3ToD3DXVector(tip), headLength,
                headRadius, rgba, rgba);
  }
}

void DebugRender::AddSphere(const Math::Vec3& centre, float radius, const Math::Vec3& colour, float alpha) {
  if (DebugPrimitivesContainer* c = GetActiveContainer()) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    c->AddSphere(HostUtility::Vec3ToD3DXVector(centre), radius, identity, HostUtility::Vec3ToD3DXVector(colour, alpha));
  }
}

void DebugRender::AddSpline(const Math::Cubic3DBezierSegment& segment, const Math::Vec3& colour, float alpha) {
  const float step = 1.0f / 30.0f;
  Math::Vec3 p = segment.GetPoint(0.0f);
  // Adding 1/30 thirty times may land slightly above 1, so the limit lies a tenth of a step
  // higher. The point near t = 1 is still drawn, and the next, near 1.033, is not.
  for (float t = step; t < 1.0033333f; t = t + step) {
    Math::Vec3 q = segment.GetPoint(t);
    AddLine(p, q, colour, alpha);
    p = q;
  }
}

void DebugRender::AddMessage(const char* text, int x, int y, const Math::Vec3& colour, float alpha) {
  if (MessageWriter* writer = Writer()) writer->AddMessage(text, x, y, HostUtility::Vec3ToD3DXVector(colour, alpha));
}

void DebugRender::AddMessageWC(const char* text, const Math::Vec3& position, const Math::Vec3& colour, float alpha) {
  if (MessageWriter* writer = Writer())
    writer->AddMessageWC(text, position, HostUtility::Vec3ToD3DXVector(colour, alpha));
}

void DebugRender::BeginContainer(const char* name) {
  activeContainerName = name ? name : "";
  auto found = nameToContainer.find(Util::String(name));
  // A known name gets its old index back with the shapes still in it, so drawing under it again
  // adds to them.
  SetActiveContainer(found != nameToContainer.end() ? found->second : RequestFreeContainer(name));
}

void DebugRender::EndContainer(const char*) {
  activeContainerName = "Default";
  SetActiveContainer(kDefaultContainer);
}

int DebugRender::RequestFreeContainer(const char* name) {
  if (!poolFilled) {
    // Pushed from 100 down to 2, so that the stack's top is 2 and the first names get the lowest
    // indices. An index freed later is the next one handed out.
    for (int i = kLastNamed; i >= kFirstNamed; --i) freeContainers.push(i);
    poolFilled = true;
  }
  // All named indices in use: the name draws into the default container for one frame.
  if (freeContainers.empty()) return kDefaultContainer;
  int index = freeContainers.top();
  freeContainers.pop();
  usedContainers.insert(index);
  nameToContainer[Util::String(name)] = index;
  return index;
}

void DebugRender::FreeContainer(int index) {
  freeContainers.push(index);
  usedContainers.erase(index);
  // An index belongs to one name at most, so the search can stop at the first match, which also
  // avoids using the erased iterator.
  for (auto it = nameToContainer.begin(); it != nameToContainer.end(); ++it)
    if (it->second == index) {
      nameToContainer.erase(it);
      break;
    }
}

void DebugRender::ClearContainer(const char* name) {
  auto found = nameToContainer.find(Util::String(name));
  if (found != nameToContainer.end()) ClearContainer(found->second);
}

void DebugRender::ClearContainer(int index) {
  if (DebugRenderer* renderer = Renderer()) renderer->ClearContainer(index);
  MessageWriter* writer = Writer();
  // The messages are dealt with before the index is freed, as the next new name may receive this
  // same index.
  if (writer && writer->IsRestored()) {
    SavedDeviceState saved(writer->GetDevice());
    writer->RenderContainerMessages(index, true);
  }
  FreeContainer(index);
}

void DebugRender::RenderContainer(int index) {
  MessageWriter* writer = Writer();
  if (writer && writer->IsRestored()) {
    // The saved state lives only for the block, so it is gone before the renderer draws the
    // shapes.
    SavedDeviceState saved(writer->GetDevice());
    writer->RenderContainerMessages(index, false);
  }
  if (DebugRenderer* renderer = Renderer()) renderer->RenderContainer(index, false);
}

void DebugRender::RenderAllContainers() {
  RenderContainer(kDefaultContainer);
  if (DebugRenderer* renderer = Renderer()) renderer->ClearContainer(kDefaultContainer);
  // Walks a copy, so the loop stays valid even if a container is taken or freed while drawing.
  for (int index : std::set<int>(usedContainers)) RenderContainer(index);
}
