// Texture file loading through the stand-in host: the path handed to a recording texture
// channel for names with drives, relative names beside the group file, and no group file;
// real pictures beside the group file loaded into the host's texture channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "D3DDeviceProvider.h"
#include "DeviceChannels.h"
#include "PictureIngest.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "SceneChannels.h"
#include "ScratchFolder.h"

#include <stb_image_write.h>

namespace {

// Notes the path it is handed and reports failure, so path tests need neither a picture nor a
// device.
class RecordingTexture : public Daz_DX8_Texture {
 public:
  bool LoadTextureFromFile(const char* path) override {
    paths.push_back(path ? path : "(null)");
    return false;
  }
  std::vector<std::string> paths;
};

// The plug-in, a scene, the loader and its name; the texture channel is the test's.
struct IngestScene : ::testing::Test {
  // Members are destroyed in reverse order, so the scene goes before the registry it was given a
  // pointer to.
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  PictureIngest* ingest = nullptr;
  Daz_StringChannel* name = nullptr;

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugins.Load(std::string(std::getenv("CHANNELS_PLUGIN_DIR")) + "/PictureIngest.so", error))
        << error;
    scene.reset(new R3oScene(&plugins));
    ingest = dynamic_cast<PictureIngest*>(scene->CreateChannel("PictureIngest", &error));
    name = dynamic_cast<Daz_StringChannel*>(scene->CreateChannel("Text", &error));
    ASSERT_TRUE(ingest && name) << error;
    // Slot 1 is FileLink; the texture in slot 0 is left to the derived fixtures.
    ASSERT_TRUE(ingest->SetChild(name, 1));
  }
};

struct Ingest : IngestScene {
  RecordingTexture* texture = nullptr;

  void SetUp() override {
    IngestScene::SetUp();
    // Adopted under the host's texture type, the type that the record of link 0 names.
    texture = static_cast<RecordingTexture*>(scene->Adopt(new RecordingTexture, BuiltinChannelType(HostTypes::Texture)));
    ASSERT_TRUE(ingest->SetChild(texture, 0));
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
    // A null entry makes no group at all, while the empty string makes a group with an empty file
    // name. These are two different routes through CallChannel that must end at the same root.
    std::unique_ptr<R3o_ChannelGroup> group(c.groupFile ? new R3o_ChannelGroup("g", c.groupFile) : nullptr);
    ingest->SetChannelGroup(group.get());
    name->SetString(c.name);
    // Cleared for each case, so that the count of one below belongs to this name alone.
    texture->paths.clear();
    scene->Frame({ingest});
    ASSERT_EQ(texture->paths.size(), 1u);
    EXPECT_EQ(texture->paths[0], c.path);
    // The group dies at the end of this pass, so the channel must let go of it first.
    ingest->SetChannelGroup(nullptr);
  }
}

TEST_F(Ingest, NothingLoadedWithoutANameOrLinksOrForOverlongPaths) {
  R3o_ChannelGroup group("g", "/home/user/scenes/park.txt");
  ingest->SetChannelGroup(&group);
  // A null name stops CallChannel early. An empty string would not do the same: it would resolve
  // to the folder /home/user/scenes/ and reach the texture.
  name->SetString(nullptr);
  scene->Frame({ingest});
  // The name has 254 characters and would pass alone; the 18 of /home/user/scenes/ bring it to
  // 272, over the limit of 255.
  name->SetString((std::string(250, 'a') + ".png").c_str());  // 255 with the folder exceeded
  scene->Frame({ingest});
  EXPECT_TRUE(texture->paths.empty());
  // One slash and 254 letters make exactly 255 characters, the longest path accepted. The leading
  // slash keeps the group's folder from being added.
  const std::string whole = "/" + std::string(254, 'b');
  name->SetString(whole.c_str());
  scene->Frame({ingest});
  ASSERT_EQ(texture->paths.size(), 1u);
  EXPECT_EQ(texture->paths[0], whole);
  // With the texture link gone the call returns before it resolves a path, so the count stays at
  // one.
  ingest->SetChild(nullptr, 0);
  scene->Frame({ingest});
  EXPECT_EQ(texture->paths.size(), 1u);
  // Every call loads again.
  ingest->SetChild(texture, 0);
  scene->Frame({ingest});
  scene->Frame({ingest});
  // One load of the 255-character path and two after relinking. The name did not change in
  // between, so skipping repeated names would break this.
  EXPECT_EQ(texture->paths.size(), 3u);
}

// Checks both records against what the constructor sets: flag2 is raised on the file link alone,
// and its argument is 2 where the texture's is 1.
TEST_F(Ingest, LinkRecords) {
  struct Row {
    const char* name;
    const char* typeName;
    GUID type;
    int flag2, argument;
  };
  const Row rows[] = {{"texture to save", "Texture", HostTypes::Texture, 0, 1},
                      {"file (bmp jpg tga png dds ppm dib hdr pfm)", "Text", HostTypes::Text, 1, 2}};
  ASSERT_EQ(ingest->GetChildCount(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(rows[i].name);
    const ChildCreation* record = ingest->GetChildCreateType(i);
    EXPECT_STREQ(record->linkName, rows[i].name);
    EXPECT_STREQ(record->acceptedType.name, rows[i].typeName);
    EXPECT_EQ(record->acceptedType.typeGuid, rows[i].type);
    EXPECT_EQ(record->flag2, rows[i].flag2);
    EXPECT_EQ(record->argument, rows[i].argument);
    EXPECT_EQ(record->createIndex, i);
  }
}

// The host's own texture channel on a software device, the group file in the test's folder.
struct RealPictures : IngestScene {
  std::unique_ptr<R3o_ChannelGroup> group;
  Daz_DX8_Texture* texture = nullptr;

  void SetUp() override {
    IngestScene::SetUp();
    AddD3DDeviceProvider(*scene);
    group.reset(new R3o_ChannelGroup("g", channelstest::ScratchPath("scene.txt").c_str()));
    ingest->SetChannelGroup(group.get());
    texture = channelstest::MakeChannel<Daz_DX8_Texture>(*scene, "Texture");
    ASSERT_TRUE(texture && ingest->SetChild(texture, 0));
  }
  // The group belongs to this derived fixture and would be destroyed before the base's scene,
  // while the channel in that scene still points to it.
  void TearDown() override { scene.reset(); }  // before the group

  // A smooth picture, so that JPEG keeps it closely: texel (x, y) = (8x, 6y, 128 + 2x, 255).
  static std::vector<uint8_t> Picture(int width, int height) {
    // Rows run from the top with four bytes a texel, the layout ExpectTexels indexes. The
    // components must stay within a byte: at 24 by 20 the largest are 8 * 23 = 184, 6 * 19 = 114
    // and 128 + 46 = 174.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        rgba.insert(rgba.end(), {uint8_t(8 * x), uint8_t(6 * y), uint8_t(128 + 2 * x), 255});
    return rgba;
  }
  // Runs one frame with the new name, which calls the channel once and so loads once.
  void Load(const char* file) {
    name->SetString(file);
    scene->Frame({ingest});
  }
  // The texel's A8R8G8B8 bytes against the picture's, within a tolerance per component.
  void ExpectTexels(const std::vector<uint8_t>& rgba, int width, int height, int tolerance) {
    IDirect3DTexture9* t = texture->GetTexture();
    ASSERT_NE(t, nullptr);
    D3DSURFACE_DESC desc = texture->GetSurfaceDescription();
    EXPECT_EQ(desc.Width, UINT(width));
    EXPECT_EQ(desc.Height, UINT(height));
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    int worst = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Rows lie Pitch bytes apart, which may be more than width * 4, so the row is found in
        // bytes and then indexed in whole texels.
        uint32_t texel = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
        const uint8_t* want = &rgba[size_t(y * width + x) * 4];
        // Reorders the packed texel to the picture's red, green, blue, alpha. Texel (1, 1) of
        // Picture is (8, 6, 130, 255), held as 0xFF080682.
        const int got[4] = {int(texel >> 16 & 0xFF), int(texel >> 8 & 0xFF), int(texel & 0xFF), int(texel >> 24)};
        // Keeping the largest difference gives one message per picture instead of one per
        // component.
        for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(got[k] - int(want[k])));
      }
    // Unlocked before the check, so the texture is free again whatever the result.
    t->UnlockRect(0);
    EXPECT_LE(worst, tolerance);
  }
};

TEST_F(RealPictures, PngAndJpegBesideTheSceneLoadWithTheirSizeAndTexels) {
  const int w = 24, h = 20;
  const std::vector<uint8_t> rgba = Picture(w, h);
  ASSERT_NE(stbi_write_png(channelstest::ScratchPath("picture.png").c_str(), w, h, 4, rgba.data(), w * 4), 0);
  // 95 is the JPEG quality. The format stores no alpha, so the loaded texture has to supply a
  // value near 255 itself.
  ASSERT_NE(stbi_write_jpg(channelstest::ScratchPath("picture.jpg").c_str(), w, h, 4, rgba.data(), 95), 0);

  Load("picture.png");
  // PNG is lossless, so the texels must match exactly.
  ExpectTexels(rgba, w, h, 0);
  Load("picture.jpg");
  ExpectTexels(rgba, w, h, 12);  // JPEG's loss on a smooth picture
}

TEST_F(RealPictures, ABrokenFileKeepsTheTextureHeld) {
  const std::vector<uint8_t> rgba = Picture(8, 4);
  ASSERT_NE(stbi_write_png(channelstest::ScratchPath("good.png").c_str(), 8, 4, 4, rgba.data(), 8 * 4), 0);
  std::string png;
  {
    std::ifstream in(channelstest::ScratchPath("good.png"), std::ios::binary);
    // The whole file is read so that its start can be reused. The first 40 bytes hold the 8-byte
    // signature and the 25-byte header chunk, and end 7 bytes into the next chunk.
    png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The signature and header of a picture whose data is cut off; a JPEG of noise.
  std::ofstream(channelstest::ScratchPath("cut.png"), std::ios::binary) << png.substr(0, 40);
  std::ofstream(channelstest::ScratchPath("noise.jpg"), std::ios::binary) << "\xFF\xD8\xFF\xE0 not a picture";

  Load("good.png");
  IDirect3DTexture9* held = texture->GetTexture();
  ASSERT_NE(held, nullptr);
  // The good picture is not loaded again between these, so a failed load must leave both the
  // texture object and its texels as they were. Nothing here writes missing.png, which covers a
  // file that cannot be opened.
  for (const char* file : {"cut.png", "noise.jpg", "missing.png"}) {
    SCOPED_TRACE(file);
    Load(file);
    EXPECT_EQ(texture->GetTexture(), held);
    ExpectTexels(rgba, 8, 4, 0);
  }
}

}  // namespace
