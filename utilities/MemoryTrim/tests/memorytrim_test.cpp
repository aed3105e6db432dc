// The working-set trim through the stand-in host.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PluginLoader.h"
#include "Scene.h"
#include "psapi.h"

namespace {

TEST(MemoryTrim, EveryCallTrims) {
  PluginRegistry plugins;
  std::string error;
  ASSERT_TRUE(plugins.Load(DefaultPluginFolder() + "/MemoryTrim.so", error)) << error;
  R3oScene scene(&plugins);
  R3o_Channel* trim = scene.CreateChannel("MemoryTrim", &error);
  ASSERT_NE(trim, nullptr) << error;
  EXPECT_STREQ(trim->GetChannelName(), "MemoryTrim");
  EXPECT_EQ(trim->GetChildCount(), 0);
  // The test compares against the count at this point, so trims made earlier do not matter. One
  // call in the first frame and two in the second make 3: a channel listed twice runs twice.
  const unsigned before = Win32EmptyWorkingSetCount();
  scene.Frame({trim});
  scene.Frame({trim, trim});
  EXPECT_EQ(Win32EmptyWorkingSetCount(), before + 3);
}

}  // namespace
