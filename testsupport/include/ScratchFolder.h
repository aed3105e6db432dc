// Scratch files for tests. Every test gets a fresh folder of its own under the system's
// temporary folder ($TMPDIR, else /tmp), made on first use and removed with everything in it
// when the test ends, so a test leaves nothing in the folder its binary runs from and two runs
// at once share no file. A folder asked for outside any test (a suite's set-up, say) lives
// until the test program ends.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>

namespace channelstest {

namespace detail {

class ScratchFolders : public ::testing::EmptyTestEventListener {
 public:
  static ScratchFolders& Instance() {
    static ScratchFolders* folders = Register();
    return *folders;
  }

  std::string Folder() {
    std::lock_guard<std::mutex> lock(_mutex);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string& folder = info ? _test : _program;
    if (folder.empty()) folder = Make(info ? std::string(info->test_suite_name()) + "." + info->name() : "program");
    return folder;
  }

  void OnTestEnd(const ::testing::TestInfo&) override { Remove(_test); }
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    Remove(_test);
    Remove(_program);
  }

 private:
  // gtest owns the listener once appended.
  static ScratchFolders* Register() {
    auto* folders = new ScratchFolders;
    ::testing::UnitTest::GetInstance()->listeners().Append(folders);
    return folders;
  }

  static std::string Make(std::string name) {
    // Only plain characters in the folder's name; parameterised names hold '/'.
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') c = '_';
    if (name.size() > 96) name.resize(96);
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string pattern = base + "/channels-" + name + "-XXXXXX";
    if (!mkdtemp(&pattern[0])) {
      std::fprintf(stderr, "cannot make a scratch folder under %s\n", base.c_str());
      std::abort();
    }
    return pattern;
  }

  void Remove(std::string& folder) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    folder.clear();
  }

  std::mutex _mutex;
  std::string _test;
  std::string _program;
};

// Registered while the program starts, before any test runs, so the first test's folder is
// removed at its end too.
inline ScratchFolders& registered = ScratchFolders::Instance();

}  // namespace detail

// The running test's scratch folder, an absolute path without a trailing '/'.
inline std::string ScratchFolder() { return detail::ScratchFolders::Instance().Folder(); }

// A path in the running test's scratch folder.
inline std::string ScratchPath(const std::string& name) { return ScratchFolder() + "/" + name; }

// A file's bytes, as a text (empty when it cannot be read): what a test wrote or was written.
inline std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace channelstest
