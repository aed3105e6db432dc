// The .x file saver: templates registered from text, data checked against them, the text form.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "d3dx9xof.h"

namespace {

// Each test gets a fresh file object with both template sets registered and a text-format save
// object aimed at out.x in the scratch folder. Data objects are added to the save object or to one
// another, and the file appears only once Save is called. One test compares the complete text; the
// other expects bad data and bad templates to be refused. Bytes, Short and F build the packed data
// for the adds.
struct XFileSave : ::testing::Test {
  ID3DXFile* file = nullptr;
  ID3DXFileSaveObject* save = nullptr;
  std::string path = channelstest::ScratchPath("out.x");

  void SetUp() override {
    ASSERT_EQ(D3DXFileCreate(&file), S_OK);
    ASSERT_EQ(file->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES), S_OK);
    ASSERT_EQ(file->RegisterTemplates(XEXTENSIONS_TEMPLATES, XEXTENSIONS_TEMPLATE_BYTES), S_OK);
    ASSERT_EQ(file->CreateSaveObject(path.c_str(), D3DXF_FILESAVE_TOFILE, D3DXF_FILEFORMAT_TEXT, &save), S_OK);
  }
  void TearDown() override {
    // A failed assertion in SetUp leaves the later pointers null, and TearDown still runs.
    if (save) save->Release();
    if (file) file->Release();
  }
  // Gives an empty string when the file cannot be opened.
  std::string Read() {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// Packs the values without padding, so counts, indices and floats passed through F share one list:
// Bytes({3, F(1)}) is 8 bytes.
std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> dwords) {
  std::vector<uint8_t> out(dwords.size() * 4);
  size_t i = 0;
  for (uint32_t d : dwords) std::memcpy(&out[4 * i++], &d, 4);
  return out;
}

// Works on its own copy, which must not be empty.
std::vector<uint8_t> Short(std::vector<uint8_t> bytes) {
  bytes.pop_back();
  return bytes;
}

// The bit pattern, not a conversion: F(1) is 0x3F800000.
uint32_t F(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST_F(XFileSave, NestedObjectsInTextForm) {
  ID3DXFileSaveData* frame = nullptr;
  ASSERT_EQ(save->AddDataObject(TID_D3DRMFrame, "Root", nullptr, 0, nullptr, &frame), S_OK);
  // A triangle: 3 vertices, one face; the buffer is changed after the add (copied).
  std::vector<uint8_t> mesh = Bytes({3, F(0), F(0), F(0), F(1), F(0), F(0), F(0.1f), F(1), F(-2.5f), 1, 3, 0, 1, 2});
  ID3DXFileSaveData* child = nullptr;
  ASSERT_EQ(frame->AddDataObject(TID_D3DRMMesh, "Tri", nullptr, mesh.size(), mesh.data(), &child), S_OK);
  // Had the add kept only the pointer, the saved text would show these bytes instead of the
  // triangle.
  std::memset(mesh.data(), 0xFF, mesh.size());
  // A count of 3, then one pair of coordinates per vertex.
  const std::vector<uint8_t> uv = Bytes({3, F(0), F(1), F(1), F(1), F(0), F(0)});
  ASSERT_EQ(child->AddDataObject(TID_D3DRMMeshTextureCoords, "UV", nullptr, uv.size(), uv.data(), nullptr), S_OK);
  EXPECT_FALSE(std::filesystem::exists(path));  // nothing before Save
  ASSERT_EQ(save->Save(), S_OK);
  child->Release();
  frame->Release();
  // 0.1f prints as 0.100000001, its value to nine significant digits. Array elements are parted by
  // a comma, and the last one closes with an extra semicolon.
  EXPECT_EQ(Read(),
            "xof 0303txt 0032\n"
            "\n"
            "Frame Root {\n"
            " Mesh Tri {\n"
            "  3;\n"
            "  0.0;0.0;0.0;,\n"
            "  1.0;0.0;0.0;,\n"
            "  0.100000001;1.0;-2.5;;\n"
            "  1;\n"
            "  3;0,1,2;;\n"
            "  MeshTextureCoords UV {\n"
            "   3;\n"
            "   0.0;1.0;,\n"
            "   1.0;1.0;,\n"
            "   0.0;0.0;;\n"
            "  }\n"
            " }\n"
            "}\n");
}

TEST_F(XFileSave, WrongSizesAndUnknownTemplatesFail) {
  const GUID unknown = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  struct Case {
    const char* what;
    GUID type;
    std::vector<uint8_t> data;
  };
  // The first mesh would be complete at 20 bytes, one vertex and no faces, and Short leaves 19. A
  // matrix of 16 floats takes 64 bytes, so 68 is a dword too many. A count of 1000 vertices asks
  // for 12000 bytes where 4 remain.
  const Case cases[] = {
      {"one byte short", TID_D3DRMMesh, Short(Bytes({1, F(0), F(0), F(0), 0}))},
      {"one dword long", TID_D3DRMFrameTransformMatrix, std::vector<uint8_t>(68, 0)},
      {"counts past the data", TID_D3DRMMesh, Bytes({1000, 0})},
      {"data for a frame", TID_D3DRMFrame, Bytes({1})},
      {"unregistered", unknown, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ID3DXFileSaveData* object = nullptr;
    EXPECT_NE(save->AddDataObject(c.type, "X", nullptr, c.data.size(), c.data.data(), &object), S_OK);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  // A template text that does not parse, or names a type nobody defines.
  const char bad1[] = "template A { <00000000-0000-0000-0000-000000000001> DWORD x }";
  const char bad2[] = "template B { <00000000-0000-0000-0000-000000000002> Missing m; }";
  // Ends in the middle of the GUID, so the parser runs out of text there.
  const char bad3[] = "template C { <00000000-0000-0000-0000-00000000";
  for (const char* text : {bad1, bad2, bad3}) EXPECT_NE(file->RegisterTemplates(text, std::strlen(text)), S_OK) << text;
}

}  // namespace
