// The mesh export through the stand-in host: the .x file written for an object-data channel,
// read back with assimp's .x reader.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "Daz_FacetDump.h"
#include "Engine.h"
#include "PluginLoader.h"
#include "Scene.h"
#include "ScratchFolder.h"

namespace {

// Holds the expected data that both Fill and CheckImport work from. The index into uv is the
// texture set number, so only sets 0 to 2 can be asked for.
struct Vertex {
  D3DXVECTOR3 position, normal;
  D3DXVECTOR2 uv[3];
};

// Links one FacetDump channel to an object-data channel and a path text. The scene is given a
// pointer to plugins, so plugins is declared first: members are destroyed in reverse order and the
// registry outlives the scene.
struct ExportScene : ::testing::Test {
  PluginRegistry plugins;
  std::unique_ptr<R3oScene> scene;
  Daz_FacetDump* dump = nullptr;
  Daz_DX8_ObjectDataChannel* data = nullptr;
  Daz_StringChannel* path = nullptr;
  std::string file = channelstest::ScratchPath("mesh.x");

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugins.Load(std::string(std::getenv("CHANNELS_PLUGIN_DIR")) + "/FacetDump.so", error)) << error;
    scene.reset(new R3oScene(&plugins));
    dump = dynamic_cast<Daz_FacetDump*>(scene->CreateChannel("FacetDump", &error));
    data = dynamic_cast<Daz_DX8_ObjectDataChannel*>(scene->CreateChannel("3D ObjectData", &error));
    path = dynamic_cast<Daz_StringChannel*>(scene->CreateChannel("Text", &error));
    // A channel that could not be created and one of another class both come out of the casts as
    // null, so this one check covers all three.
    ASSERT_TRUE(dump && data && path) << error;
    path->SetString(file.c_str());
    ASSERT_TRUE(dump->SetChild(data, 0));
    ASSERT_TRUE(dump->SetChild(path, 1));
    // Tests look at the debug messages afterwards, so whatever the setup produced is dropped here.
    globalEngine->ClearDebugMessages();
  }

  // Fills the object: normals when asked, the given texture sets.
  void Fill(const std::vector<Vertex>& vertices, const std::vector<DWORD>& indices, bool normals,
            std::set<int> sets) {
    // The count is set before the vertices, since each setter below is given an index within it
    // and has to succeed.
    data->SetVertexCount(static_cast<int>(vertices.size()));
    for (int i = 0; i < static_cast<int>(vertices.size()); ++i) {
      // A failed ASSERT leaves only Fill; the calling test goes on with its next statement.
      ASSERT_TRUE(data->SetVertexPosition(vertices[i].position, i));
      if (normals) {
        ASSERT_TRUE(data->SetVertexNormal(vertices[i].normal, i));
      }
      for (int s : sets) ASSERT_TRUE(data->SetVertexTUCoord(s, vertices[i].uv[s], i));
    }
    data->SetIndexCount(static_cast<int>(indices.size()));
    // An empty index list sets the count to 0 and skips this loop, which is how the "no indices"
    // case is made.
    for (int i = 0; i < static_cast<int>(indices.size()); ++i) ASSERT_TRUE(data->SetIndex(indices[i], i));
  }

  // Returns the whole file as one string, or an empty string when the file cannot be opened.
  std::string Text() {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  bool Saved() { return std::filesystem::exists(file); }
};

// Two triangles of a quad with distinct positions, normals and texture coordinates.
std::vector<Vertex> Quad() {
  std::vector<Vertex> v(4);
  const float xs[4] = {0, 1, 1, 0}, zs[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    // Each y differs (0, 0.5, 1, 1.5), so Match can find only one vertex for a position. No z is 0
    // (they are -0.25 and 0.75), so a mirrored z can be told from an unmirrored one.
    v[i].position = D3DXVECTOR3(xs[i] + 0.125f, 0.5f * i, zs[i] - 0.25f);
    D3DXVECTOR3 n(0.1f * i, 1, 0.2f * i);
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    v[i].normal = D3DXVECTOR3(n.x / len, n.y / len, n.z / len);
    // The set number is added to u, so a mix-up of sets shows. Vertex 2 has u 0.3 in set 0 and 1.3
    // in set 1, with v 0.45 in both.
    for (int s = 0; s < 3; ++s) v[i].uv[s] = D3DXVECTOR2(0.1f * (i + 1) + s, 0.2f * i + 0.05f);
  }
  return v;
}

// The tolerance is absolute, which suits the values of about 1 used here and absorbs the rounding
// of numbers written as text.
bool Near(float a, float b) { return std::fabs(a - b) < 1e-5f; }

// The written vertex that an imported face corner stands for: the same x and y, and z as
// written or mirrored (the reader converts handedness its own way); -1 when none.
int Match(const std::vector<Vertex>& written, const aiVector3D& p) {
  for (int i = 0; i < static_cast<int>(written.size()); ++i) {
    const D3DXVECTOR3& w = written[i].position;
    if (Near(p.x, w.x) && Near(p.y, w.y) && (Near(p.z, w.z) || Near(p.z, -w.z))) return i;
  }
  return -1;
}

// Reads the file with assimp and checks the faces and every face corner's data.
void CheckImport(const std::string& file, const std::vector<Vertex>& written, const std::vector<DWORD>& indices,
                 bool normals, int set) {
  Assimp::Importer importer;
  // The importer owns the returned scene, so it must live as long as s is used. Flags of 0 ask for
  // no post-processing.
  const aiScene* s = importer.ReadFile(file, 0);
  ASSERT_NE(s, nullptr) << importer.GetErrorString();
  ASSERT_EQ(s->mNumMeshes, 1u);
  const aiMesh* m = s->mMeshes[0];
  ASSERT_EQ(m->mNumFaces, indices.size() / 3);
  ASSERT_EQ(m->HasNormals(), normals);
  // A set of -1 or below means no texture coordinates are expected. Whatever its number in the
  // file, the one written set is read back as channel 0.
  ASSERT_EQ(m->HasTextureCoords(0), set >= 0);
  for (unsigned f = 0; f < m->mNumFaces; ++f) {
    ASSERT_EQ(m->mFaces[f].mNumIndices, 3u);
    // Face f covers indices 3f to 3f+2, so face 1 takes entries 3 to 5. Multisets ignore corner
    // order, because a change of handedness may reverse it: 0,2,3 and 0,3,2 count as the same
    // face.
    std::multiset<int> corners, expected(indices.begin() + 3 * f, indices.begin() + 3 * f + 3);
    for (unsigned k = 0; k < 3; ++k) {
      const unsigned c = m->mFaces[f].mIndices[k];
      const int w = Match(written, m->mVertices[c]);
      ASSERT_GE(w, 0) << "face " << f << " corner " << k;
      corners.insert(w);
      // The position tells whether the reader flipped z for this corner, and the normal's z must
      // then be flipped too.
      const bool mirrored = !Near(m->mVertices[c].z, written[w].position.z);
      if (normals) {
        const D3DXVECTOR3& n = written[w].normal;
        EXPECT_TRUE(Near(m->mNormals[c].x, n.x) && Near(m->mNormals[c].y, n.y) &&
                    Near(m->mNormals[c].z, mirrored ? -n.z : n.z));
      }
      if (set >= 0) {
        const D3DXVECTOR2& uv = written[w].uv[set];
        const aiVector3D& t = m->mTextureCoords[0][c];
        // Either v or 1 - v passes, as the vertical origin may be turned over on import.
        EXPECT_TRUE(Near(t.x, uv.x) && (Near(t.y, uv.y) || Near(t.y, 1 - uv.y))) << t.x << " " << t.y;
      }
    }
    EXPECT_EQ(corners, expected);
  }
}

TEST_F(ExportScene, OneTriangleWithTextureSetZero) {
  const std::vector<Vertex> v = {Quad()[0], Quad()[1], Quad()[2]};
  Fill(v, {0, 1, 2}, false, {0});
  scene->Frame({dump});
  ASSERT_TRUE(Saved());
  const std::string text = Text();
  EXPECT_NE(text.find("Mesh Mesh_Data {"), std::string::npos);
  // One face, then its corner count 3 and its three indices, closed by a double semicolon.
  EXPECT_NE(text.find("   1;\n   3;0,1,2;;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("MeshTextureCoords TexCoord_Data_0 {"), std::string::npos);
  EXPECT_EQ(text.find("Normal_Data"), std::string::npos);
  EXPECT_EQ(text.find("TexCoord_Data_1"), std::string::npos);
  EXPECT_NE(text.find("FrameTransformMatrix Root_Transform_Matrix {\n  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n"),
            std::string::npos);
  EXPECT_EQ(globalEngine->LastDebugMessage(2), "FacetDump Saved Mesh");
  CheckImport(file, v, {0, 1, 2}, false, 0);
}

TEST_F(ExportScene, NormalsSetOneAndIndexWidths) {
  const std::vector<DWORD> indices = {0, 1, 2, 0, 2, 3, 1};  // the last, incomplete triple is left out
  for (bool sixteen : {true, false}) {
    SCOPED_TRACE(sixteen ? "16-bit indices" : "32-bit indices");
    // The file of the previous round would make Saved() true even if this round wrote nothing.
    std::filesystem::remove(file);
    data->Release();
    data->SetShortIndices(sixteen);
    Fill(Quad(), indices, true, {1});
    // Makes sure the round really runs with the index width it is named after.
    ASSERT_EQ(data->GetIndices16() != nullptr, sixteen);
    scene->Frame({dump});
    ASSERT_TRUE(Saved());
    const std::string text = Text();
    EXPECT_NE(text.find("MeshNormals Normal_Data {"), std::string::npos);
    EXPECT_NE(text.find("MeshTextureCoords TexCoord_Data_1 {"), std::string::npos);
    EXPECT_EQ(text.find("TexCoord_Data_0"), std::string::npos);
    // Seven indices give 7 / 3 = 2 whole faces, so the expected list stops after six.
    CheckImport(file, Quad(), {0, 1, 2, 0, 2, 3}, true, 1);
  }
}

TEST_F(ExportScene, NothingWrittenForStripsEmptyMeshesOrNoPath) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
  };
  // The cases run in order on the same channels. The second sets the type back to a triangle list
  // after the strip, so that only the missing vertices can stop the export.
  const Case cases[] = {
      {"a triangle strip",
       [&] {
         Fill({Quad()[0], Quad()[1], Quad()[2]}, {0, 1, 2}, false, {0});
         data->SetPolygonType(D3DPT_TRIANGLESTRIP);
       }},
      {"no vertices", [&] { data->SetPolygonType(D3DPT_TRIANGLELIST); }},
      {"no indices", [&] { Fill(Quad(), {}, false, {}); }},
      {"no path text",
       [&] {
         Fill(Quad(), {0, 1, 2}, false, {});
         path->SetString(nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data->Release();
    c.setUp();
    scene->Frame({dump});
    EXPECT_FALSE(Saved());
    // Messages are not cleared between cases, so this also covers the cases before it.
    EXPECT_TRUE(globalEngine->GetDebugMessages(2).empty());
  }
  // Without the object-data link.
  path->SetString(file.c_str());
  // The quad from the last case is still filled in and the path text is back, which leaves the
  // missing link as the reason for writing nothing.
  dump->SetChild(nullptr, 0);
  scene->Frame({dump});
  EXPECT_FALSE(Saved());
}

TEST_F(ExportScene, ChannelRecord) {
  ChannelType* type = dump->GetChannelType();
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->type, 1);
  EXPECT_EQ(type->typeGuid, type->baseGuid);
  EXPECT_STREQ(dump->GetChildCreateType(0)->linkName, "3D ObjectData to save");
  EXPECT_STREQ(dump->GetChildCreateType(1)->linkName, "Path to save to");
}

}  // namespace
