// The oscalls scene through the scene host: the starter's pool group is saved beside its other
// outputs and loads again as a scene of its own.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "BuiltinChannels.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "ScenePictures.h"

TEST(OsCallsDemo, StartsSavesTheStarterAndShowsTheGauge) {
  std::istringstream shown(channelstest::PlayScene(SCENEHOST_PATH, "oscalls/scene.txt"));
  std::string line;
  ASSERT_TRUE(std::getline(shown, line));
  EXPECT_EQ(line, "start name \"OsCalls_CreateProcess\"");
  ASSERT_TRUE(std::getline(shown, line));
  EXPECT_EQ(line, "stop name \"OsCalls_TerminateProcess\"");
  ASSERT_TRUE(std::getline(shown, line));
  EXPECT_EQ(line, "archive float 1");
  std::string name, kind;
  float bytes = 0;
  ASSERT_TRUE(shown >> name >> kind >> bytes);
  EXPECT_EQ(name, "gauge");
  EXPECT_GT(bytes, 0.0f);

  PluginRegistry plugins;
  std::string error;
  ASSERT_TRUE(plugins.Load(DefaultPluginFolder() + "/OsCalls.so", error)) << error;
  R3oScene scene(&plugins);
  ASSERT_TRUE(scene.Load(channelstest::ScratchPath("oscalls-starter.scene"), error)) << error;
  EXPECT_EQ(scene.Channels().size(), 4u);
  auto* program = dynamic_cast<Daz_StringChannel*>(scene.FindByName("program"));
  ASSERT_NE(program, nullptr);
  EXPECT_STREQ(program->GetString(), "sleep 30");
  R3o_Channel* start = scene.FindByName("OsCalls_CreateProcess");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->GetChild(0), program);
  EXPECT_EQ(start->GetChild(4), nullptr) << "the reference was outside the group";
}
