// Scratch folders: one per test under the temporary folder; and test binaries that wrote into
// their working folder before, run from an empty folder, leave it and the temporary folder
// as empty as they found them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"

namespace {

// Lists names of the top level only, in no particular order, so comparing the result with a list
// is dependable for at most one entry. A folder that cannot be opened throws, which fails the
// test.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

TEST(ScratchFolder, IsAnEmptyFolderOfTheTestUnderTheTemporaryFolder) {
  const std::string folder = channelstest::ScratchFolder();
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // random ending of the name is left out.
  EXPECT_EQ(folder.rfind(base + "/channels-ScratchFolder.IsAnEmptyFolderOfTheTestUnderTheTemporaryFolder-", 0), 0u)
      << folder;
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(Entries(folder).empty());
  // A second call in the same test must give the same folder, not a fresh one.
  EXPECT_EQ(channelstest::ScratchFolder(), folder);
  EXPECT_EQ(channelstest::ScratchPath("a.r3o"), folder + "/a.r3o");
  std::ofstream(channelstest::ScratchPath("a.r3o")) << "x";
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"a.r3o"});
}

// The name becomes part of the gtest case name, so it has to be unique and made of letters, digits
// and underscores.
struct TestBinary {
  const char* name;
  const char* path;
};

// Without this, gtest would print the parameter as raw bytes.
std::ostream& operator<<(std::ostream& out, const TestBinary& binary) { return out << binary.name; }

class CleanRun : public ::testing::TestWithParam<TestBinary> {};

TEST_P(CleanRun, LeavesTheWorkingAndTemporaryFoldersEmpty) {
  // The log lies beside these two folders, not in them, so it is not counted as something the
  // binary left behind.
  const std::string work = channelstest::ScratchPath("work"), tmp = channelstest::ScratchPath("tmp");
  const std::string log = channelstest::ScratchPath("log");
  ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  // TMPDIR is set for this one command only, and the binary does not start if the change of folder
  // fails.
  std::string command = "cd '" + work + "' && TMPDIR='" + tmp + "' '" + GetParam().path + "' >'" + log + "' 2>&1";
  int raw = std::system(command.c_str());
  // The exit status means something only when the shell ended normally, so this is checked first.
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << Slurp(log);
  EXPECT_EQ(Entries(work), std::vector<std::string>{});
  EXPECT_EQ(Entries(tmp), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(TestBinaries, CleanRun,
                         ::testing::Values(TestBinary{"host", HOST_TEST_PATH}, TestBinary{"scenehost", SCENEHOST_TEST_PATH},
                                           TestBinary{"maillink", MAILLINK_TEST_PATH},
                                           TestBinary{"mailorder", MAILORDER_TEST_PATH},
                                           TestBinary{"mailroad", MAIL_ROAD_TEST_PATH}),
                         [](const ::testing::TestParamInfo<TestBinary>& info) { return std::string(info.param.name); });
