// Helpers shared by the host tests: per-test file names, whole-file reads and writes, and the
// test plug-in folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace hosttest {

// A file name in the test's working folder, unique to the running test.
inline std::string TempPath(const std::string& suffix) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name() + "_" + suffix;
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string TestPluginDir() {
  const char* dir = std::getenv("CHANNELS_TEST_PLUGIN_DIR");
  return dir ? dir : "";
}

inline std::string TestPlugin(const std::string& name) { return TestPluginDir() + "/" + name + ".so"; }

}  // namespace hosttest
