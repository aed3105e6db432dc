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

// A pool with the ring formation and the walker; values of the test bound to their parameters.
class Ring : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(library.handle, nullptr) << dlerror();
    Crowd::ContextManager::GetMainContext().SetFixedTimeStep(1.0f / 60.0f);
    ring = Crowd::ContextManager::CreateBehaviour("RingFormation");
    walk = Crowd::ContextManager::CreateBehaviour("WalkToGoal");
    ASSERT_FALSE(ring.IsNull());
    ASSERT_FALSE(walk.IsNull());
  }
  void TearDown() override { Crowd::GlobalMessageManager::ClearMessages(); }

  static void Bind(Util::RefCountPtr<Crowd::Behaviour>& behaviour, int index, const char* name, float value) {
    behaviour->BindParameterProperty(
        index, Util::RefCountPtr<Crowd::Property>(
                   new Crowd::Property(Crowd::OWNER_BOUND, Crowd::TYPE_FLOAT, name, Crowd::SCOPE_0, &value)));
  }

  Library library;
  Crowd::CohortStore pool{Crowd::ContextManager::GetMainContext()};
  Util::RefCountPtr<Crowd::Behaviour> ring, walk;
};

TEST_F(Ring, TheWalkerBringsTheRingToItsGoalsInTheExpectedSteps) {
  Bind(walk, 4, "Speed", 3.0f);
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

TEST_F(Ring, ATurnedRingAndItsCensus) {
  Util::RefCountPtr<Crowd::Behaviour> census = Crowd::ContextManager::CreateBehaviour("CrowdCensus");
  ASSERT_FALSE(census.IsNull());
  Bind(ring, 5, "Turn", 0.8f);
  Bind(walk, 4, "Speed", 60.0f);
  Util::RefCountPtr<Crowd::Property> text(
      new Crowd::Property(Crowd::OWNER_BOUND, Crowd::TYPE_TEXT, "Census", Crowd::SCOPE_0, nullptr));
  census->BindParameterProperty(2, text);
  pool.AssimilateIntrinsicPropertiesOfBehaviour(walk);
  pool.LinkPoolConstructionBehaviour(ring);
  pool.LinkActiveBehaviour(census);
  pool.ProcessCohortStore();

  Util::RefCountPtr<Crowd::Property> position = pool.GetPropertyByName("Position");
  Util::RefCountPtr<Crowd::Property> goal = pool.GetPropertyByName("Goal");
  ASSERT_EQ(pool.GetNumMembers(), 24);
  for (int i = 0; i < 24; ++i) {
    Math::Vec3 start = VectorOf(position, pool, i), g = VectorOf(goal, pool, i);
    float past = std::remainder(std::atan2(g.z, g.x) - std::atan2(start.z, start.x) - 3.14159265f, 6.2831853f);
    EXPECT_NEAR(past, 0.8f, 2e-4f) << i;
    EXPECT_NEAR(std::sqrt(g.x * g.x + g.z * g.z), 10.0f, 1e-4f) << i;
  }
  const std::string first = static_cast<Util::String*>(text->GetData())->GetText();
  EXPECT_EQ(first.rfind("members 24 frames 1 at goals 0 closest ", 0), 0u) << first;
  // On a ring of 24 jittered by a quarter spacing the nearest pair is at least half a spacing
  // apart (about 1.3) and closer than a whole one (about 2.6).
  const float closest = std::stof(first.substr(first.rfind(' ') + 1));
  EXPECT_GT(closest, 1.2f);
  EXPECT_LT(closest, 2.6f);

  // A unit a step: everyone is at the goal after 20 steps, and the closest pass, through the
  // middle, is recorded.
  pool.LinkActiveBehaviour(walk);
  for (int step = 0; step < 25; ++step) pool.ProcessCohortStore();
  const std::string last = static_cast<Util::String*>(text->GetData())->GetText();
  EXPECT_EQ(last.rfind("members 24 frames 26 at goals 24 closest ", 0), 0u) << last;
  EXPECT_LT(std::stof(last.substr(last.rfind(' ') + 1)), closest);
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
