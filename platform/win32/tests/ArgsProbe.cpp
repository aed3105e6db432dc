// A child for the process tests: writes its folder and then its arguments, one a line, into
// "args.txt" in its working folder, and exits with the number of arguments.
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  char folder[4096];
  if (!getcwd(folder, sizeof folder)) return 100;
  std::FILE* out = std::fopen("args.txt", "w");
  if (!out) return 101;
  std::fprintf(out, "%s\n", folder);
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  return std::fclose(out) == 0 ? argc - 1 : 102;
}
