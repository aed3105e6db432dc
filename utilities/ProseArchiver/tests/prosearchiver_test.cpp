// The text file writer through the stand-in host, in the test's scratch folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "BuiltinChannels.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "ScratchFolder.h"

namespace {

// stat succeeds for folders as well as files, so the same check serves for the folders "/a" and
// "/c" and for the output file.
bool Exists(const std::string& path) {
  struct stat s;
  return stat(path.c_str(), &s) == 0;
}

class ArchiverScene : public ::testing::Test {
 protected:
  // The path starts out null, so a test must set it before anything can be written. Link 0 is the
  // path and link 1 the text, the order in which the writer reads them.
  ArchiverScene() {
    std::string error;
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/ProseArchiver.so", error)) << error;
    scene = std::make_unique<R3oScene>(&plugins);
    writer = scene->CreateChannel("ProseArchiver");
    path = Text(nullptr);
    text = Text("one\ntwo\n");
    writer->SetChild(path, 0);
    writer->SetChild(text, 1);
  }
  Daz_StringChannel* Text(const char* s) {
    auto* t = dynamic_cast<Daz_StringChannel*>(scene->CreateChannel("Text"));
    t->SetString(s);
    return t;
  }
  void Write() {
    // A new frame lets CheckRenderCount pass again; without it a second write in one test would be
    // skipped.
    scene->Frame({});
    writer->CallChannel();
  }

  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  R3o_Channel* writer = nullptr;
  Daz_StringChannel *path = nullptr, *text = nullptr;
};

TEST_F(ArchiverScene, WritesIntoANewFolderOneLevelDeep) {
  const std::string base = channelstest::ScratchFolder();
  path->SetString((base + "\\new\\out.txt").c_str());
  Write();
  EXPECT_EQ(channelstest::FileText(base + "/new/out.txt"), "one\r\ntwo\r\n");

  // Two levels new: nothing; a '/' path into a missing folder creates no folder.
  path->SetString((base + "\\a\\b\\out.txt").c_str());
  // Only the part before the last backslash is created, here "a\b". CreateDirectoryA makes one
  // level, so with "a" missing it fails, and so does the open.
  Write();
  EXPECT_FALSE(Exists(base + "/a"));
  path->SetString((base + "/c/out.txt").c_str());
  Write();
  EXPECT_FALSE(Exists(base + "/c"));
}

TEST_F(ArchiverScene, EmptiesAnExistingFileAndWritesOncePerPass) {
  const std::string file = channelstest::ScratchPath("out.txt");
  path->SetString(file.c_str());
  text->SetString("a long first text");
  Write();
  text->SetString("x");
  Write();
  // The file is opened with "wb", which empties it first; none of the 17 earlier characters stay
  // behind the "x".
  EXPECT_EQ(channelstest::FileText(file), "x");
  text->SetString("y");
  writer->CallChannel();  // same pass
  EXPECT_EQ(channelstest::FileText(file), "x");
}

TEST_F(ArchiverScene, MissingLinkOrNullTextWritesNothing) {
  const std::string file = channelstest::ScratchPath("none.txt");
  path->SetString(file.c_str());
  text->SetString(nullptr);
  Write();
  EXPECT_FALSE(Exists(file));
  text->SetString("t");
  // The path is still valid here, so the absent file is due to the empty text link alone.
  writer->SetChild(nullptr, 1);
  Write();
  EXPECT_FALSE(Exists(file));
  writer->SetChild(text, 1);
  writer->SetChild(nullptr, 0);
  Write();
  EXPECT_FALSE(Exists(file));
  R3o_List list;
  writer->DoDependencyInit(&list);
  EXPECT_EQ(list.typeDependencies.size(), 1u);
}

}  // namespace
