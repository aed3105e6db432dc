// The standard output of a shell command that a test starts (a tool of the build, say).
#pragma once
#include <cstdio>
#include <string>

namespace channelstest {

struct CommandOutput {
  std::string text;
  bool succeeded = false;  // started and exited with 0
};

inline CommandOutput RunCommand(const std::string& command) {
  CommandOutput out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.text.append(buffer, n);
  out.succeeded = pclose(pipe) == 0;
  return out;
}

}  // namespace channelstest
