// The behaviour library loaded as the host loads it, and one of its behaviours run over a
// small pool of the crowd engine.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CoreEngine.h"
#include "Crowd.h"
#include "CrowdGeometry.h"
#include "DebugRenderer.h"

namespace latchtest {

struct Library {
  Library()
      : handle(dlopen((std::string(std::getenv("CHANNELS_PLUGIN_DIR")) + "/ConductLatches.so").c_str(),
                      RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle) dlclose(handle);
  }
  void* handle;
};

// The debug renderer's default container, emptied.
inline DebugPrimitivesContainer& EmptyDefaultContainer() {
  DebugRenderer* renderer = Core::CoreEngine::Instance().debugRenderer;
  EXPECT_NE(renderer, nullptr);
  DebugPrimitivesContainer* container = renderer->GetContainer(1, true);
  container->Clear();
  return *container;
}

// A pool of n members and the behaviour of that name, linked as the pool's one active behaviour
// after its member properties were made.
class PoolRun {
 public:
  PoolRun(const char* name, int members) : pool(Crowd::ContextManager::GetMainContext()) {
    behaviour = Crowd::ContextManager::CreateBehaviour(name);
    EXPECT_FALSE(behaviour.IsNull()) << name;
    pool.AssimilateIntrinsicPropertiesOfBehaviour(behaviour);
    for (int i = 0; i < members; ++i) pool.CreateMember();
    pool.LinkActiveBehaviour(behaviour);
  }

  // A bound value given by a property of the test, for every member.
  void Bind(int index, float value) {
    Hold(index, new Crowd::Property(Crowd::OWNER_BOUND, Crowd::TYPE_FLOAT, Name(index), Crowd::SCOPE_0, &value));
  }
  void Bind(int index, const Math::Vec3& value) {
    float v[3] = {value.x, value.y, value.z};
    Hold(index, new Crowd::Property(Crowd::OWNER_BOUND, Crowd::TYPE_VECTOR, Name(index), Crowd::SCOPE_0, v));
  }
  // Read back from the bound property (the behaviour's outputs).
  float BoundFloat(int index) const {
    return *static_cast<const float*>(bound.at(static_cast<size_t>(index))->GetData());
  }

  // A member's own value of a parameter: the pool gets a member property of its name first.
  void Set(const char* name, int member, float value) {
    Slot(name, Crowd::TYPE_FLOAT)->SetDataToCohortPick(&pool, member, &value);
  }
  void Set(const char* name, int member, const Math::Vec3& value) {
    float v[3] = {value.x, value.y, value.z};
    Slot(name, Crowd::TYPE_VECTOR)->SetDataToCohortPick(&pool, member, v);
  }
  Math::Vec3 Vec3Of(const char* name, int member) {
    const float* v = static_cast<const float*>(Slot(name, Crowd::TYPE_VECTOR)->GetDataFromCohortPick(&pool, member));
    return Math::Vec3(v[0], v[1], v[2]);
  }
  Math::Capsule2D& CapsuleOf(int member) {
    return *static_cast<Math::Capsule2D*>(
        Slot("Capsule", Crowd::TYPE_DATAREFERENCE)->GetDataFromCohortPick(&pool, member));
  }

  void Step(int times = 1) {
    for (int i = 0; i < times; ++i) pool.ProcessCohortStore();
  }

  Crowd::CohortStore pool;
  Util::RefCountPtr<Crowd::Behaviour> behaviour;

 private:
  Util::String Name(int index) const {
    return behaviour->GetParameterInterface().at(static_cast<size_t>(index))->GetName();
  }
  void Hold(int index, Crowd::Property* property) {
    Util::RefCountPtr<Crowd::Property> held(property);
    if (bound.size() <= static_cast<size_t>(index)) bound.resize(static_cast<size_t>(index) + 1);
    bound[static_cast<size_t>(index)] = held;
    behaviour->BindParameterProperty(index, held);
  }
  Util::RefCountPtr<Crowd::Property> Slot(const char* name, Crowd::PropertyType type) {
    Util::RefCountPtr<Crowd::Property> p = pool.GetMemberPropertyByName(name);
    if (p.IsNull())
      p = pool.CreateMemberPropertyFromParameter(
          Crowd::Parameter(Crowd::OWNER_MEMBER, type, name, Crowd::SCOPE_1, nullptr), 0);
    return p;
  }
  std::vector<Util::RefCountPtr<Crowd::Property>> bound;
};

}  // namespace latchtest
