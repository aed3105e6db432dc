// Texture file loading through the stand-in host: the path handed to a recording texture
// channel for names with drives, relative names beside the group file, and no group file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DeviceChannels.h"
#include "PictureIngest.h"
#include "PluginLoader.h"
#include "Scene.h"

namespace {

class RecordingTexture : public Daz_DX8_Texture {
 public:
  bool LoadTextureFromFile(const char* path) override {
    paths.push_back(path ? path : "(null)");
    return false;
  }
  std::vector<std::string> paths;
};

struct Ingest : ::testing::Test {
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  PictureIngest* ingest = nullptr;
  RecordingTexture* texture = nullptr;
  Daz_StringChannel* name = nullptr;

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugins.Load(std::string(std::getenv("CHANNELS_PLUGIN_DIR")) + "/PictureIngest.so", error))
        << error;
    scene.reset(new R3oScene(&plugins));
    ingest = dynamic_cast<PictureIngest*>(scene->CreateChannel("PictureIngest", &error));
    name = dynamic_cast<Daz_StringChannel*>(scene->CreateChannel("Text", &error));
    ASSERT_TRUE(ingest && name) << error;
    texture = static_cast<RecordingTexture*>(scene->Adopt(new RecordingTexture, BuiltinChannelType(HostTypes::Texture)));
    ASSERT_TRUE(ingest->SetChild(texture, 0));
    ASSERT_TRUE(ingest->SetChild(name, 1));
  }
};

TEST_F(Ingest, PathsFromNamesAndTheGroupFile) {
  struct Case {
    const char* groupFile;  // null: no group
    const char* name;
    const char* path;
  };
  const std::string longName(250, 'a');
  const Case cases[] = {
      {"c:\\scenes\\park\\park.scn", "d:\\maps\\grass.png", "d:\\maps\\grass.png"},
      {"c:\\scenes\\park\\park.scn", "grass.png", "c:\\scenes\\park\\grass.png"},
      {"c:\\scenes\\park\\park.scn", "sub\\grass.png", "c:\\scenes\\park\\sub\\grass.png"},
      {nullptr, "grass.png", "c:\\grass.png"},
      {"", "grass.png", "c:\\grass.png"},
      {"/home/user/scenes/park.txt", "grass.png", "/home/user/scenes/grass.png"},
      {"/home/user/scenes/park.txt", "/srv/maps/grass.png", "/srv/maps/grass.png"},
      {"park.scn", "grass.png", "grass.png"},  // no folder part
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<R3o_ChannelGroup> group(c.groupFile ? new R3o_ChannelGroup("g", c.groupFile) : nullptr);
    ingest->SetChannelGroup(group.get());
    name->SetString(c.name);
    texture->paths.clear();
    scene->Frame({ingest});
    ASSERT_EQ(texture->paths.size(), 1u);
    EXPECT_EQ(texture->paths[0], c.path);
    ingest->SetChannelGroup(nullptr);
  }
}

TEST_F(Ingest, NothingLoadedWithoutANameOrLinksOrForOverlongPaths) {
  R3o_ChannelGroup group("g", "/home/user/scenes/park.txt");
  ingest->SetChannelGroup(&group);
  name->SetString(nullptr);
  scene->Frame({ingest});
  name->SetString((std::string(250, 'a') + ".png").c_str());  // 255 with the folder exceeded
  scene->Frame({ingest});
  EXPECT_TRUE(texture->paths.empty());
  const std::string whole = "/" + std::string(254, 'b');
  name->SetString(whole.c_str());
  scene->Frame({ingest});
  ASSERT_EQ(texture->paths.size(), 1u);
  EXPECT_EQ(texture->paths[0], whole);
  ingest->SetChild(nullptr, 0);
  scene->Frame({ingest});
  EXPECT_EQ(texture->paths.size(), 1u);
  // Every call loads again.
  ingest->SetChild(texture, 0);
  scene->Frame({ingest});
  scene->Frame({ingest});
  EXPECT_EQ(texture->paths.size(), 3u);
}

TEST_F(Ingest, LinkRecords) {
  EXPECT_STREQ(ingest->GetChildCreateType(0)->linkName, "texture to save");
  EXPECT_EQ(ingest->GetChildCreateType(0)->acceptedType.typeGuid, HostTypes::Texture);
  const ChildCreation* file = ingest->GetChildCreateType(1);
  EXPECT_STREQ(file->linkName, "file (bmp jpg tga png dds ppm dib hdr pfm)");
  EXPECT_EQ(file->flag2, 1);
  EXPECT_EQ(file->argument, 2);
  EXPECT_EQ(file->createIndex, 1);
}

}  // namespace
