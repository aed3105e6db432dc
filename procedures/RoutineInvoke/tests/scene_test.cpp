// The procedure demo scene through the scene host: each call channel gets its signature from
// one setting line, so its links can be linked by name in the same scene, and the defined
// procedure computes 5! through the built-in factorial.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "ScratchFolder.h"

namespace {

int RunScene(const std::string& scene) {
  std::string command = "'" SCENEHOST_PATH "' run '" + scene + "' --out '" + channelstest::ScratchPath("out") +
                        "' >'" + channelstest::ScratchPath("out.txt") + "' 2>'" +
                        channelstest::ScratchPath("err.txt") + "'";
  int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(ProcedureDemoScene, TheDemoDefinesAProcedureAndCallsItWithFive) {
  std::string scene = std::string(std::getenv("CHANNELS_SOURCE_DIR")) + "/scenes/procedures/scene.txt";
  ASSERT_EQ(RunScene(scene), 0) << channelstest::FileText(channelstest::ScratchPath("err.txt"));
  EXPECT_EQ(channelstest::FileText(channelstest::ScratchPath("out.txt")),
            "Fact float 0\ncaller name \"GLOBAL :: Fact\"\ncaller float 0\nanswer float 120\n");
}

}  // namespace
