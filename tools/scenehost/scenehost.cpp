// The stand-in host's command line: lists the channel types of a plug-in folder and runs
// scenes described in text.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "BuiltinChannels.h"
#include "CoreEngine.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "SceneScript.h"

namespace {

const char kUsage[] =
    "usage: scenehost list [DIR]\n"
    "       scenehost run SCENE [--frames N] [--plugins DIR]... [--save FILE] [--load FILE] [--out DIR]\n";

// Returns the status for a command line that cannot be understood, so callers can write "return
// Usage()". Failures in the work itself, such as an unreadable scene, give 1.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

void PrintType(const ChannelType& type) {
  // The name may fill its whole array with no closing zero, so its length is bounded by the array
  // size.
  std::string name(type.name, strnlen(type.name, sizeof(type.name)));
  std::printf("%-32s %s %s\n", name.c_str(), GuidToString(type.typeGuid).c_str(),
              GuidToString(type.baseGuid).c_str());
}

int List(int argc, char** argv) {
  if (argc > 3) return Usage();
  std::string folder = argc == 3 ? argv[2] : DefaultPluginFolder();
  PluginRegistry plugins;
  std::vector<std::string> errors;
  plugins.LoadFolder(folder, errors);
  for (ChannelType* type : BuiltinChannelTypes()) PrintType(*type);
  for (const auto& lib : plugins.Libraries()) PrintType(*lib->Type());
  // Prints the bare file name: for "/a/b.so" the last slash is at 2 and the text from 3 is "b.so".
  // With no slash, npos + 1 wraps to 0 and the whole path is kept.
  for (const std::string& path : plugins.RegistrationLibraries())
    std::printf("%-32s loaded for its registrations\n", path.substr(path.find_last_of('/') + 1).c_str());
  std::fflush(stdout);
  bool unreadable = false;
  for (const std::string& e : errors) {
    std::fprintf(stderr, "scenehost: %s\n", e.c_str());
    // Matched by wording: only this message makes the status 1, other load errors are printed and
    // leave it 0. Rewording it in the loader changes the exit status.
    unreadable = unreadable || e.find("cannot read plug-in folder") != std::string::npos;
  }
  return unreadable ? 1 : 0;
}

// An empty file succeeds with empty text; when the file cannot be opened, the caller's text is
// left as it was.
bool ReadText(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  return true;
}

// The scene's relative output names resolve in the output folder, made when missing: it becomes
// the working folder. The command line's own files stay relative to where it was given.
bool EnterOutputFolder(const std::string& folder, std::string& loadPath, std::string& savePath) {
  // One error code runs through all the steps: after the first failure the rest are skipped and
  // that failure is reported. The paths must be made absolute before chdir, or they would resolve
  // in the new folder. An empty path stays empty, since Run takes that as "option not given".
  std::error_code error;
  for (std::string* path : {&loadPath, &savePath})
    if (!error && !path->empty()) *path = std::filesystem::absolute(*path, error).string();
  if (!error) std::filesystem::create_directories(folder, error);
  if (!error && chdir(folder.c_str()) != 0) error = std::error_code(errno, std::generic_category());
  if (error) {
    std::fprintf(stderr, "scenehost: cannot use output folder '%s': %s\n", folder.c_str(), error.message().c_str());
    return false;
  }
  return true;
}

int Run(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string scenePath = argv[2];
  std::vector<std::string> pluginFolders;
  std::string savePath, loadPath, outFolder;
  // -1 stands for "not given"; 0 is a valid count that overrides the scene's own.
  long frames = -1;
  for (int i = 3; i < argc; ++i) {
    std::string option = argv[i];
    if (option != "--frames" && option != "--plugins" && option != "--save" && option != "--load" &&
        option != "--out") {
      std::fprintf(stderr, "scenehost: unknown option '%s'\n", option.c_str());
      return Usage();
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "scenehost: %s needs a value\n", option.c_str());
      return Usage();
    }
    // The next word is taken whatever it looks like: "--save --load" saves to a file named
    // "--load".
    std::string value = argv[++i];
    if (option == "--frames") {
      char* end = nullptr;
      // strtol reports overflow through errno but does not clear it on success, so an old value
      // would look like a failure.
      errno = 0;
      frames = std::strtol(value.c_str(), &end, 10);
      // The empty check is needed because "" also ends at the closing zero; "12x" is refused
      // because reading stops at the x.
      if (value.empty() || *end != '\0' || errno != 0 || frames < 0 || frames > 1000000000L) {
        std::fprintf(stderr, "scenehost: not a frame count: '%s'\n", value.c_str());
        return 2;
      }
    } else if (option == "--plugins") {
      pluginFolders.push_back(value);
    } else if (option == "--save") {
      savePath = value;
    } else if (option == "--load") {
      loadPath = value;
    } else {
      outFolder = value;
    }
  }

  std::string text;
  if (!ReadText(scenePath, text)) {
    std::fprintf(stderr, "scenehost: cannot read '%s'\n", scenePath.c_str());
    return 1;
  }
  SceneScript script;
  std::vector<std::string> errors;
  if (!script.Parse(text, scenePath, errors)) {
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }

  if (pluginFolders.empty()) pluginFolders.push_back(DefaultPluginFolder());
  PluginRegistry plugins;
  std::vector<std::string> refused;
  // Loaded before the working folder can change, so relative plug-in folders resolve where the
  // command was given. Refusals are held back until a scene lacks a type.
  for (const std::string& folder : pluginFolders) plugins.LoadFolder(folder, refused);
  // Relative names a channel resolves itself (a picture file, say) stand beside the scene
  // text, or beside the loaded file: the channels' group file.
  std::error_code ignored;
  // Must come before EnterOutputFolder: scenePath is still relative to the starting folder.
  const std::string groupFile = std::filesystem::absolute(loadPath.empty() ? scenePath : loadPath, ignored).string();
  if (!outFolder.empty() && !EnterOutputFolder(outFolder, loadPath, savePath)) return 1;
  globalEngine->SetEcho(true);  // channels' debug messages go to the console
  Core::SetErrorLogEcho([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  int status = 0;
  {
    // The inner block destroys the scene while the echoes below are still on and the plug-in
    // registry still exists.
    R3oScene scene(&plugins);
    R3o_ChannelGroup group("scene", groupFile.c_str());
    scene.SetGroup(&group);
    std::string error;
    if (!loadPath.empty() && !scene.Load(loadPath, error, &group)) {
      std::fprintf(stderr, "scenehost: %s\n", error.c_str());
      status = 1;
    } else if (!script.Apply(scene, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      status = 1;
    }
    if (status != 0) {
      // A missing type may be a plug-in that did not load.
      if (error.find("no channel type") != std::string::npos)
        for (const std::string& e : refused) std::fprintf(stderr, "scenehost: %s\n", e.c_str());
    } else {
      // Counted by reference across both the loop and Wait: after 3 frames, 5 more from Wait are
      // numbered 4 to 8, and FinishFrames gets 8.
      long frameNumber = 0;
      auto frame = [&] {
        ++frameNumber;
        script.RunFrame(scene, frameNumber);
      };
      long count = frames >= 0 ? frames : script.Frames();
      for (long f = 0; f < count; ++f) frame();
      // A wait that fails skips FinishFrames, so its message is the one printed.
      if (!script.Wait(frame, error) || !script.FinishFrames(frameNumber, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        status = 1;
      }
      std::fflush(stderr);
      if (status == 0 && !script.Show(stdout, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        status = 1;
      }
      std::fflush(stdout);
      // Saved last and only after success, so a failure in an earlier step leaves an existing save
      // file untouched.
      if (status == 0 && !savePath.empty() && !scene.Save(savePath, error)) {
        std::fprintf(stderr, "scenehost: %s\n", error.c_str());
        status = 1;
      }
    }
  }
  // Nothing returns between switching the echoes on and here, so failed runs reset them too.
  globalEngine->SetEcho(false);
  Core::SetErrorLogEcho(nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "list") return List(argc, argv);
  if (command == "run") return Run(argc, argv);
  return Usage();
}
