// Helpers shared by the host tests: whole-file reads and writes and the test plug-in folder.
// Scratch files go in the test's own folder (ScratchFolder.h).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScratchFolder.h"

namespace hosttest {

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
