// The oscalls scene through the scene host: the starter's pool group is saved beside its other
// outputs and loads again as a scene of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "ScenePictures.h"

// The lines the played scene prints are read back in order, so a start, stop or archive step out
// of its place fails here. The second half loads the group that the scene saved.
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

  // The group holds an OsCalls channel, so the plugin is loaded before the scene that needs it.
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
  // Compared by pointer: link 0 must lead to the very channel found under the name "program".
  EXPECT_EQ(start->GetChild(0), program);
  EXPECT_EQ(start->GetChild(4), nullptr) << "the reference was outside the group";
}

// The command lines of the running processes.
std::vector<std::string> CommandLines() {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    // An entry whose text comes back empty is left out below.
    std::string text = channelstest::Slurp(entry.path().string() + "/cmdline");
    // The arguments in cmdline are ended by NUL bytes. As spaces they give one searchable text,
    // such as "sleep 41.1234 ".
    for (char& c : text)
      if (c == '\0') c = ' ';
    if (!text.empty()) lines.push_back(text);
  }
  return lines;
}

// A process still held when the host ends goes with the core library.
TEST(OsCallsDemo, HostsEndEndsTheProcessesStillHeld) {
  // The process id makes the duration unique: id 1234 gives "41.1234", so a sleep of another run
  // is not mistaken for this one.
  const std::string seconds = "41." + std::to_string(getpid());
  const std::string scene = channelstest::ScratchPath("held.txt");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the host reads it.
  std::ofstream(scene) << "channel program Text\ntext program \"sleep " << seconds
                       << "\"\nchannel ref CoreRef\nchannel start OsCalls\n"
                          "link start \"Program [in]\" program\nlink start \"ProcessHandleRef [out]\" ref\n"
                          "call start\n";
  const std::string command = "'" + std::string(SCENEHOST_PATH) + "' run '" + scene + "' --out '" +
                              channelstest::ScratchFolder() + "' >/dev/null 2>&1";
  // Returns after the host has ended, so the search below sees what it left behind.
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const std::string& line : CommandLines()) EXPECT_EQ(line.find("sleep " + seconds), std::string::npos) << line;
}
