// The engine's own scene behaviours, loaded the way the host loads a registration library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "CommandOutput.h"
#include "Crowd.h"

namespace {

std::string PluginPath(const char* name) { return std::string(std::getenv("CHANNELS_PLUGIN_DIR")) + "/" + name; }

struct Library {
  void* handle = dlopen(PluginPath("ConductSet.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ~Library() {
    if (handle) dlclose(handle);
  }
};

Math::Vec3 VectorOf(const Util::RefCountPtr<Crowd::Property>& p, Crowd::CohortStore& pool, int i) {
  const float* v = static_cast<const float*>(p->GetDataFromCohortPick(&pool, i));
  return Math::Vec3(v[0], v[1], v[2]);
}

TEST(ConductSet, TheWalkerBringsTheRingToItsGoalsInTheExpectedSteps) {
  Library library;
  ASSERT_NE(library.handle, nullptr) << dlerror();
  {
    Crowd::Context& context = Crowd::ContextManager::GetMainContext();
    context.SetFixedTimeStep(1.0f / 60.0f);
    Crowd::CohortStore pool(context);
    Util::RefCountPtr<Crowd::Behaviour> ring = Crowd::ContextManager::CreateBehaviour("RingFormation");
    Util::RefCountPtr<Crowd::Behaviour> walk = Crowd::ContextManager::CreateBehaviour("WalkToGoal");
    ASSERT_FALSE(ring.IsNull());
    ASSERT_FALSE(walk.IsNull());
    float speed = 3.0f;
    Util::RefCountPtr<Crowd::Property> speedProperty(
        new Crowd::Property(Crowd::OWNER_BOUND, Crowd::TYPE_FLOAT, "Speed", Crowd::SCOPE_0, &speed));
    walk->BindParameterProperty(4, speedProperty);
    pool.AssimilateIntrinsicPropertiesOfBehaviour(walk);
    pool.LinkPoolConstructionBehaviour(ring);
    pool.LinkActiveBehaviour(walk);

    // Radius 10 and speed 3 at 60 steps a second: 20 units at 0.05 a step.
    int arrivedAt[24] = {};
    Util::RefCountPtr<Crowd::Property> position = pool.GetPropertyByName("Position");
    Util::RefCountPtr<Crowd::Property> goal = pool.GetPropertyByName("Goal");
    Util::RefCountPtr<Crowd::Property> velocity = pool.GetPropertyByName("Velocity");
    for (int step = 1; step <= 450; ++step) {
      pool.ProcessCohortStore();
      ASSERT_EQ(pool.GetNumMembers(), 24);
      for (int i = 0; i < 24; ++i) {
        Math::Vec3 p = VectorOf(position, pool, i), g = VectorOf(goal, pool, i);
        if (!arrivedAt[i] && p.x == g.x && p.y == g.y && p.z == g.z) arrivedAt[i] = step;
      }
    }
    for (int i = 0; i < 24; ++i) {
      EXPECT_GE(arrivedAt[i], 400) << i;
      EXPECT_LE(arrivedAt[i], 401) << i;
      Math::Vec3 g = VectorOf(goal, pool, i);
      EXPECT_NEAR(std::sqrt(g.x * g.x + g.z * g.z), 10.0f, 1e-4) << i;
      Math::Vec3 v = VectorOf(velocity, pool, i);
      EXPECT_EQ(v.x, 0.0f);  // at the goal: no velocity
      EXPECT_EQ(v.z, 0.0f);
    }
    // Jittered: not all members the same angle apart.
    Math::Vec3 a = VectorOf(goal, pool, 0), b = VectorOf(goal, pool, 1), c = VectorOf(goal, pool, 2);
    float ab = (a - b).Length(), bc = (b - c).Length();
    EXPECT_GT(std::fabs(ab - bc), 1e-3f);
  }
  Crowd::GlobalMessageManager::ClearMessages();
}

TEST(ConductSet, ListedAsALibraryLoadedForItsRegistrations) {
  std::string command = std::string(SCENEHOST_PATH) + " list " + std::getenv("CHANNELS_PLUGIN_DIR") + " 2>/dev/null";
  channelstest::CommandOutput listed = channelstest::RunCommand(command);
  EXPECT_TRUE(listed.succeeded);
  const std::string& out = listed.text;
  size_t line = out.find("ConductSet.so");
  ASSERT_NE(line, std::string::npos) << out;
  EXPECT_NE(out.find("loaded for its registrations", line), std::string::npos) << out;
}

}  // namespace
