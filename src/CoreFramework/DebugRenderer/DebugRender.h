// The debug render facade: static functions through which any channel draws debug shapes and
// messages into named containers without holding a device. Primitives go to the core engine's
// debug renderer, messages to its message writer, both fetched from the engine on every call.
// Compiled into the deliverable that exports it; the active container index is kept by the
// message writer's library, which every user shares.
#pragma once
#include <deque>
#include <map>
#include <set>
#include <stack>
#include <string>
#include "DebugRendererExport.h"

class DebugPrimitivesContainer;
namespace Math {
struct Vec3;
class Cubic3DBezierSegment;
}  // namespace Math
namespace Util {
class String;
}

class DEBUGOUTPUT_EXPORT DebugRender {
 public:
  static void AddLine(const Math::Vec3& from, const Math::Vec3& to, const Math::Vec3& colour, float alpha);
  // With scaleByCrowdSetting the length (only) is scaled by the crowd's debug render scale.
  static void AddArrowDir(const Math::Vec3& position, const Math::Vec3& direction, float length, float headLength,
                          float headRadius, const Math::Vec3& colour, float alpha, bool scaleByCrowdSetting);
  static void AddSphere(const Math::Vec3& centre, float radius, const Math::Vec3& colour, float alpha);
  // 30 lines from t = 0 to t = 1.
  static void AddSpline(const Math::Cubic3DBezierSegment& segment, const Math::Vec3& colour, float alpha);
  static void AddMessage(const char* text, int x, int y, const Math::Vec3& colour, float alpha);
  static void AddMessageWC(const char* text, const Math::Vec3& position, const Math::Vec3& colour, float alpha);
  // Makes the name's container active, handing it an index on first use. Containers do not nest.
  static void BeginContainer(const char* name);
  static void EndContainer(const char* name);
  // Empties the name's container, hides its messages after drawing them a last time and gives
  // its index back.
  static void ClearContainer(const char* name);
  static void RenderContainer(int index);
  // The default container (then emptied) and every named one, ascending.
  static void RenderAllContainers();

  // The container the facade draws into now; messages added meanwhile are tagged with it.
  static int activeContainerIndex;

 private:
  static DebugPrimitivesContainer* GetActiveContainer();
  static void SetActiveContainer(int index);
  static int RequestFreeContainer(const char* name);
  static void FreeContainer(int index);
  static void ClearContainer(int index);

  static std::map<Util::String, int> nameToContainer;
  static std::set<int> usedContainers;
  static std::stack<int, std::deque<int>> freeContainers;
  static DebugPrimitivesContainer* activeContainer;
  static std::string activeContainerName;
  static bool poolFilled;
};
