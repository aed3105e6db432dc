// The scene host's files and probes: OBJ meshes, top-down vertex pictures, textures and device
// state from scene lines, the point and value lists, and the drawing demo scene.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "BuiltinChannels.h"
#include "SceneDrawing.h"
#include "SceneFiles.h"
#include "ScenePictures.h"
#include "ScratchFolder.h"

#include <stb_image_write.h>

using channelstest::ScratchFolder;
using channelstest::ScratchPath;
using channelstest::Picture;

namespace {

// Puts a test's input file in the scratch folder and gives back its path. The stream is a
// temporary that closes at the end of its statement, so the file is complete before a reader or
// the scene host opens it. Binary mode keeps the line ends as written.
std::string Write(const std::string& name, const std::string& text) {
  const std::string path = ScratchPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A status of -1 stands for a run that gave no exit code; it can't equal a real one, which lies
// between 0 and 255.
struct Result {
  int status = -1;
  std::string out, err;
};

// A file that can't be opened reads as an empty string, so a check on the text fails rather than
// the helper.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs a scene file from another folder than its own, with its outputs in the scratch folder.
Result RunScene(const std::string& scene, const std::string& options = "") {
  // The names are the same for each run, so a run replaces the output of the one before it; the
  // texts are read into the result before returning.
  const std::string out = ScratchPath("host.out"), err = ScratchPath("host.err");
  // The shell opens the output files after the cd, so the scratch paths have to hold from any
  // folder. The quotes let paths contain blanks but not single quotes. The options go in as they
  // are, so callers quote paths within them.
  const std::string command = "cd / && '" + std::string(SCENEHOST_PATH) + "' run '" + scene + "' " + options +
                              " >'" + out + "' 2>'" + err + "'";
  Result r;
  const int raw = std::system(command.c_str());
  // std::system gives a wait status, not the exit code itself, so the code has to be unpacked, and
  // only when the shell ended normally.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

}  // namespace

// The face's last corner counts backwards: -1/-1/-1 is the latest position, coordinate and normal,
// here the fourth, fourth and first. The o and s lines have to pass without effect, and so does
// the fourth number of the last position.
TEST(SceneObj, ReadsPositionsNormalsAndCoordinatesAsWrittenAndFansPolygons) {
  const std::string path = Write("square.obj", R"(# a unit square, one quad
o square
v 0 0 0
v 0 1 0
v 1 1 0
v 1 0 0 1
vn 0 0 -1
vt 0 1
vt 0 0
vt 1 0
vt 1 1
s off
f 1/1/1 2/2/1 3/3/1 -1/-1/-1
)");
  MeshData mesh;
  std::string error;
  ASSERT_TRUE(ReadObj(path, mesh, error)) << error;
  ASSERT_EQ(mesh.positions.size(), 4u);
  // The quad is cut as a fan from its first corner: corners 0 1 2, then 0 2 3.
  EXPECT_EQ(mesh.indices, (std::vector<DWORD>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(mesh.positions[3], D3DXVECTOR3(1, 0, 0));
  EXPECT_EQ(mesh.normals[2], D3DXVECTOR3(0, 0, -1));
  // The second coordinate line is 0 0 and stays so. A reader that turned v upside down would give
  // 0 1 here and 1 0 for the last one.
  EXPECT_EQ(mesh.uvs[1], D3DXVECTOR2(0, 0));
  EXPECT_EQ(mesh.uvs[3], D3DXVECTOR2(1, 1));
}

TEST(SceneObj, WithoutNormalsEachPositionAveragesItsFaces) {
  // Two triangles folded along x = 0: one faces -z, the other -x (clockwise seen from there).
  const std::string path = Write("fold.obj", "v 0 0 0\nv 0 1 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\nf 1 4 2\n");
  MeshData mesh;
  std::string error;
  // The first face's edges (0,1,0) and (1,0,0) have the cross product (0,0,-1); the second's,
  // (0,0,1) and (0,1,0), have (-1,0,0). The positions 1 and 2 belong to both faces, 3 and 4 to one
  // each.
  ASSERT_TRUE(ReadObj(path, mesh, error)) << error;
  ASSERT_EQ(mesh.positions.size(), 4u);  // one vertex per position: no coordinates or normals given
  // The sum (-1,0,-1) has length sqrt(2), so each part is sqrt(0.5) after normalising.
  const float h = std::sqrt(0.5f);
  auto near = [](const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f;
  };
  EXPECT_TRUE(near(mesh.normals[0], D3DXVECTOR3(-h, 0, -h)));  // shared: the average
  EXPECT_TRUE(near(mesh.normals[2], D3DXVECTOR3(0, 0, -1)));   // the first face's alone
  EXPECT_TRUE(near(mesh.normals[3], D3DXVECTOR3(-1, 0, 0)));   // the second face's alone
}

TEST(SceneObj, MalformedFilesAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The number in a message is the line that fails, not the last line read. Indices count from 1,
  // so 0 is refused, and with three positions -3 is the furthest one can count back, so -4 is
  // refused too. 1e99 is a number but doesn't fit a float. A file without faces has no line to
  // blame, so its message carries none.
  const Case cases[] = {
      {"v 0 0 0\nv 1 2\n", ":2: a position is three numbers"},
      {"v 0 0 x\n", ":1: a position is three numbers"},
      {"v 0 0 1e99\n", ":1: a position is three numbers"},
      {"vn 0 1\n", ":1: a normal is three numbers"},
      {"vt\n", ":1: a texture coordinate is one to three numbers"},
      {"v 0 0 0\nv 1 0 0\nf 1 2\n", ":3: a face has at least three corners"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 4\n", ":4: no position '4'"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 0\n", ":4: no position '0'"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 -4\n", ":4: no position '-4'"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1/1 2 3\n", ":4: no texture coordinate '1'"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1//2 2 3\n", ":4: no normal '2'"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1/ 2 3\n", ":4: no texture coordinate"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1/1/1/1 2 3\n", ":4: a face corner is"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\nf 99999999999999999999 2 3\n", ":4: no position"},
      {"v 0 0 0\ncurv 0 1\n", ":2: unknown OBJ statement 'curv'"},
      {"v 0 0 0\nv 1 0 0\nv 1 1 0\n", ": the OBJ file holds no face"},
      {"", ": the OBJ file holds no face"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = Write("bad" + std::to_string(n++) + ".obj", c.text);
    MeshData mesh;
    std::string error;
    EXPECT_FALSE(ReadObj(path, mesh, error));
    // The message has to start with the file's path; the line number and reason are looked for
    // separately, as some expected texts are only the start of the full message.
    EXPECT_EQ(error.find(path), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  MeshData mesh;
  std::string error;
  EXPECT_FALSE(ReadObj(ScratchPath("missing.obj"), mesh, error));
  EXPECT_NE(error.find("cannot read the OBJ file"), std::string::npos) << error;
}

TEST(ScenePicture, VerticesAppearFromAboveInTheirColours) {
  Daz_DX8_ObjectDataChannel mesh;
  FillGrid(mesh, 2, 1, 2, 1, true);  // vertices at x -1, 0, 1 and z -0.5, 0.5
  for (int v = 0; v < mesh.GetVertexCount(); ++v) {
    const D3DXVECTOR3 p = mesh.GetVertexPosition(DWORD(v));
    // Gives the six vertices six different colours: red is 0, 100 or 200 for x -1, 0 or 1, and
    // green is 200 or 50 by the sign of z. A picture that is mirrored or swaps its axes then shows
    // the wrong colour somewhere.
    const DWORD red = DWORD((p.x + 1) * 100), green = p.z > 0 ? 200 : 50;
    mesh.SetVertexColor(0xFF000000u | red << 16 | green << 8 | 0x33, v);
  }
  const std::string path = ScratchPath("top.png");
  ASSERT_TRUE(WriteVertexPicture(mesh, path));
  const Picture p("top.png");
  ASSERT_NE(p.rgb, nullptr);
  ASSERT_EQ(p.width, 512);
  ASSERT_EQ(p.height, 512);
  // Fitted to the wider extent, 2 m over 480 pixels, x to the right and z upwards.
  for (int v = 0; v < mesh.GetVertexCount(); ++v) {
    const D3DXVECTOR3 pos = mesh.GetVertexPosition(DWORD(v));
    // The picture's centre is 256, 256 and a metre is 240 pixels. The vertex at x 1, z 0.5 lands
    // on 496, 136; z is subtracted because picture rows run downwards.
    const int x = 256 + int(std::lround(pos.x * 240)), y = 256 - int(std::lround(pos.z * 240));
    SCOPED_TRACE(testing::Message() << "vertex at " << pos.x << ", " << pos.z);
    EXPECT_EQ(p.Rgb(x, y), mesh.GetVertexColor(DWORD(v)) & 0xFFFFFFu);
    EXPECT_EQ(p.Rgb(x + 2, y), mesh.GetVertexColor(DWORD(v)) & 0xFFFFFFu);  // a disc, not a dot
  }
  // The nearest vertex, x 0 and z 0.5, is drawn at 256, 136, six pixels below this one, so the
  // check also limits the size of the discs.
  EXPECT_EQ(p.Rgb(256, 130), 0u);  // between the vertices: black
}

TEST(SceneProbes, ListsPickByTheTruncatedIndexAndGiveTheirDefaultOutside) {
  // 2.9 has to pick entry 2, the third, counting from 0; rounding would give 3, which is outside
  // the lists. -1 and nan pick no entry.
  const std::string scene = Write("probes.txt", R"(
channel p1 "Point List"
channel p2 "Point List"
channel p3 "Point List"
channel v1 "Value List"
channel v2 "Value List"
channel v3 "Value List"
channel i1 Value
channel i2 Value
channel i3 Value
float i1 2.9
float i2 -1
float i3 nan
points p1 1 2 3  4 5 6  7 8 9
points p2 1 2 3
points p3 1 2 3
values v1 10 20 30
values v2 10
values v3 10
link p1 Index i1
link p2 Index i2
link p3 Index i3
link v1 Index i1
link v2 Index i2
link v3 Index i3
show p1 vector
show p2 vector
show p3 vector
show v1 float
show v2 float
show v3 float
)");
  Result r = RunScene(scene);
  ASSERT_EQ(r.status, 0) << r.err;
  // The lines come in the order of the show statements. The lists with an index outside give
  // zeros, not their first entry.
  EXPECT_EQ(r.out, "p1 vector 7 8 9\np2 vector 0 0 0\np3 vector 0 0 0\nv1 float 30\nv2 float 0\nv3 float 0\n");
}

TEST(SceneAssets, TexturesMaterialAndMatricesComeFromSceneLines) {
  // A quad filling the view, textured with a 2 x 1 picture (red, then blue), under a view and a
  // projection given by matrix channels: identities, so the quad's corners are the screen's.
  const unsigned char texels[] = {255, 0, 0, 255, 0, 0, 255, 255};
  // Four bytes per texel and two texels make a row of 8 bytes, the last argument. The writer
  // returns 0 on failure.
  ASSERT_NE(stbi_write_png(ScratchPath("two.png").c_str(), 2, 1, 4, texels, 8), 0);
  // The corners go clockwise as the viewer sees them and the normal points back along -z. The top
  // corners have v 0, so v runs down the screen.
  Write("quad.obj", "v -1 -1 0.5\nv -1 1 0.5\nv 1 1 0.5\nv 1 -1 0.5\nvt 0 1\nvt 0 0\nvt 1 0\nvt 1 1\n"
                    "vn 0 0 -1\nf 1/1/1 2/2/1 3/3/1 4/4/1\n");
  // The file names are relative and the host runs from the root folder, so quad.obj and two.png
  // are found only if they are looked up beside the scene file.
  const std::string scene = Write("assets.txt", R"(device 8 4
channel eye Matrix
channel lens Matrix
matrix eye 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
matrix lens 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
view eye
projection lens
material 0.5 1 1 1
channel quad "3D ObjectData"
mesh quad obj quad.obj 16
texture 0 two.png
call quad
screen out.png
)");
  Result r = RunScene(scene, "--out '" + ScratchFolder() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const Picture p("out.png");
  ASSERT_NE(p.rgb, nullptr);
  ASSERT_EQ(p.width, 8);
  // Lit head-on by the camera's light: the texel times the material's diffuse.
  const uint32_t red = p.Rgb(1, 2);
  // 255 times the material's red of 0.5 is 127.5, so both 127 and 128 pass.
  EXPECT_NEAR(double(red >> 16), 127.5, 1.0) << std::hex << red;
  EXPECT_EQ(red & 0xFFFFu, 0u) << std::hex << red;
  EXPECT_EQ(p.Rgb(6, 2), 0x0000FFu);
}

TEST(SceneAssets, BadAssetLinesAreReportedWithTheirLines) {
  // The face names a fourth position where there are three, for the case that expects the mesh
  // file's own line in the message.
  Write("tri.obj", "v 0 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 4\n");
  struct Case {
    const char* scene;
    const char* message;
  };
  // A frame that was never drawn is reported at the line that asked for it, though a later line
  // sets the number of frames.
  const Case cases[] = {
      {"texture 0 a.png\n", ":1: 'texture' needs a 'device' line before it"},
      {"material 1 1 1 1\n", ":1: 'material' needs a 'device' line before it"},
      {"channel m Matrix\nview m\n", ":2: 'view' needs a 'device' line before it"},
      {"device 4 4\ntexture 8 a.png\n", ":2: not a texture stage from 0 to 7: '8'"},
      {"device 4 4\ntexture 0 missing.png\n", ":2: cannot load the picture"},
      {"device 4 4\ntexture 0 tri.obj nobody\n", ":2: no channel named 'nobody'"},
      {"device 4 4\nmaterial 1 x 1 1\n", ":2: not a number: 'x'"},
      {"device 4 4\nmaterial 1 1 1\n", ":2: expected: material R G B A"},
      {"device 4 4\nchannel v Value\nprojection v\n", ":3: channel 'v' (Value) holds no matrix"},
      {"channel v Value\npicture v a.png 1\n", ":2: channel 'v' (Value) holds no mesh"},
      {"channel m \"3D ObjectData\"\npicture m a.png\n", ":2: expected: picture NAME FILE FRAME..."},
      {"channel m \"3D ObjectData\"\npicture m a.png 0\n", ":2: not a frame number (from 1): '0'"},
      {"channel m \"3D ObjectData\"\npicture m a.png 3\nframes 2\n", ":2: frame 3 was not drawn (the run had 2)"},
      {"channel p \"Point List\"\npoints p 1 2\n", ":2: points come in threes (X Y Z): 2 numbers"},
      {"channel v Value\npoints v 1 2 3\n", ":2: channel 'v' (Value) holds no point list"},
      {"channel p \"Point List\"\nvalues p 1\n", ":2: channel 'p' (Value Vector) holds no value list"},
      {"channel m \"3D ObjectData\"\nmesh m obj tri.obj\n", "tri.obj:4: no position '4'"},
      {"channel m \"3D ObjectData\"\nmesh m obj tri.obj 8\n", ":2: expected: mesh NAME obj FILE [16|32]"},
      {"channel m \"3D ObjectData\"\nmesh m cone 1 1 1 1\n", "unknown mesh shape 'cone' (grid, box, obj)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    Result r = RunScene(Write("bad" + std::to_string(n++) + ".txt", c.scene), "--out '" + ScratchFolder() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(SceneAssets, TheDrawingDemoShowsLinesShadedFacesAndTheTexturedSquare) {
  // The variable has to be set in the test's environment, as a string can't be built from a null
  // pointer.
  const std::string scene = std::string(std::getenv("CHANNELS_SOURCE_DIR")) + "/scenes/drawing/scene.txt";
  Result r = RunScene(scene, "--out '" + ScratchFolder() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const Picture p("drawing.png");
  ASSERT_NE(p.rgb, nullptr);
  ASSERT_EQ(p.width, 480);
  ASSERT_EQ(p.height, 360);
  D3DXMATRIX view, projection, both;
  // The test finds its pixels by projecting world points itself, so these camera values and the
  // picture's aspect have to agree with the demo scene's.
  CameraMatrices(D3DXVECTOR3(4, 5, -6), D3DXVECTOR3(0, 0, 0), 45, 480.0f / 360.0f, view, projection);
  D3DXMatrixMultiply(&both, &view, &projection);
  auto at = [&](float x, float y, float z) {
    D3DXVECTOR3 world(x, y, z), screen;
    // This also divides by w, which leaves x and y from -1 to 1 for a visible point. Next they are
    // scaled to 480 by 360 with y turned over: 0, 0 becomes pixel 240, 180.
    D3DXVec3TransformCoord(&screen, &world, &both);
    return p.Rgb(int((screen.x + 1) * 240), int((1 - screen.y) * 180));
  };
  auto brightness = [](uint32_t c) { return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF); };
  const uint32_t clear = 0x101830u;
  EXPECT_NE(at(-4, 0, -3), clear);  // a crossing of the floor's grid lines
  EXPECT_EQ(at(-3.5f, 0, -2.5f), clear);  // the middle of a square
  const uint32_t top = at(0, 1, 0), front = at(0, 0.5f, -1);
  EXPECT_EQ(top >> 16 & 0xFF, top & 0xFF);  // the material's grey
  EXPECT_GT(brightness(top), 150u);
  // The sums are unsigned, so they become ints first; otherwise a darker top would wrap to a huge
  // difference.
  EXPECT_GT(std::abs(int(brightness(top)) - int(brightness(front))), 20);  // two shades
  // Checker squares of 8 texels: square (3, 3) is orange, (4, 3) blue.
  const uint32_t orange = at(2 + 2 * 3.5f / 8, 2 - 2 * 3.5f / 8, 0), blue = at(2 + 2 * 4.5f / 8, 2 - 2 * 3.5f / 8, 0);
  // Only the order of red and blue is tested, with a margin of 40, so the exact shade may vary.
  // The points are the middles of squares: 3.5/8 of the 2-unit side is 0.875, so orange is read at
  // x 2.875, y 1.125 and blue at x 3.125.
  EXPECT_GT(orange >> 16 & 0xFF, (orange & 0xFF) + 40) << std::hex << orange;
  EXPECT_GT(blue & 0xFF, (blue >> 16 & 0xFF) + 40) << std::hex << blue;
}
