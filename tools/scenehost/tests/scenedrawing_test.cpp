// The scene host's drawing statements: the meshes it fills, its camera, and scenes that draw on
// a software device and write pictures.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "BuiltinChannels.h"
#include "ScenePictures.h"
#include "ScratchFolder.h"
#include "SceneDrawing.h"


using channelstest::ScratchPath;
using channelstest::Picture;

namespace {

// Every triangle is wound the way the device draws front faces: the cross product of its first
// two edges points the way the test says is outward.
template <class Outward>
void ExpectWoundOutward(Daz_DX8_ObjectDataChannel& mesh, Outward outward) {
  // Takes whole triangles only. A mesh with fewer than three indices passes untested, so the
  // callers check the index count first.
  for (int t = 0; t + 2 < mesh.GetIndexCount(); t += 3) {
    D3DXVECTOR3 a = mesh.GetVertexPosition(mesh.GetIndexes(t)), b = mesh.GetVertexPosition(mesh.GetIndexes(t + 1)),
                c = mesh.GetVertexPosition(mesh.GetIndexes(t + 2));
    // The triangle's centre is handed to the test's function, so the outward direction may depend
    // on where the triangle lies, as it does for the box.
    D3DXVECTOR3 e1 = b - a, e2 = c - a, cross, centre = (a + b + c) / 3, out = outward(centre);
    D3DXVec3Cross(&cross, &e1, &e2);
    // A triangle without area has a zero cross product and fails as well. A failed assertion
    // leaves only this helper; the calling test goes on.
    ASSERT_GT(D3DXVec3Dot(&cross, &out), 0) << "triangle " << t / 3;
  }
}

// Compares exactly, without tolerance, which suits sizes whose halves a float holds exactly.
void ExpectBounds(Daz_DX8_ObjectDataChannel& mesh, D3DXVECTOR3 low, D3DXVECTOR3 high) {
  EXPECT_EQ(mesh.GetBoundingBoxMin(), low);
  EXPECT_EQ(mesh.GetBoundingBoxMax(), high);
}

struct Result {
  int status = -1;
  std::string err;
};

// Runs a scene from the test's scratch folder.
Result RunScene(const std::string& text, const std::string& options = "") {
  // The same two files serve each run, so cases in a loop replace one another's scene and
  // messages.
  const std::string scene = ScratchPath("scene.txt"), err = ScratchPath("host.err");
  std::ofstream(scene, std::ios::binary) << text;
  // Running in the scratch folder makes relative output names land there. What the host prints on
  // standard output is dropped; these tests judge the exit code, the messages and the pictures.
  std::string command = "cd '" + channelstest::ScratchFolder() + "' && '" + SCENEHOST_PATH + "' run '" + scene +
                        "' " + options + " >/dev/null 2>'" + err + "'";
  Result r;
  int raw = std::system(command.c_str());
  // The raw value is a wait status; -1 marks a shell that did not end normally.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream f(err, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  r.err = s.str();
  return r;
}

}  // namespace

TEST(SceneMeshes, GridCountsBoundsTextureAndWinding) {
  Daz_DX8_ObjectDataChannel mesh;
  FillGrid(mesh, 8, 4, 4, 2, false);
  // 4 by 2 quads have 5 by 3 corners, so 15 vertices, and 8 quads of two triangles take 48
  // indices.
  EXPECT_EQ(mesh.GetVertexCount(), 15);
  EXPECT_EQ(mesh.GetIndexCount(), 48);
  EXPECT_EQ(mesh.GetPolygonType(), D3DPT_TRIANGLELIST);
  ExpectBounds(mesh, D3DXVECTOR3(-4, 0, -2), D3DXVECTOR3(4, 0, 2));
  for (int v = 0; v < 15; ++v) {
    D3DXVECTOR3 p = mesh.GetVertexPosition(v);
    D3DXVECTOR2 uv = mesh.GetVertexTUV(0, v);
    // The texture starts at the far left corner: x -4, z 2 gives 0, 0 and x 4, z -2 gives 1, 1.
    // All the steps are quarters or halves, so the exact comparison holds.
    EXPECT_EQ(uv, D3DXVECTOR2((p.x + 4) / 8, (2 - p.z) / 4)) << v;
    EXPECT_EQ(mesh.GetVertexNormals(v), D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(mesh.GetVertexColor(v), 0xFFFFFFFFu);
  }
  EXPECT_TRUE(mesh.GetVertexColorUse());
  ExpectWoundOutward(mesh, [](const D3DXVECTOR3&) { return D3DXVECTOR3(0, 1, 0); });

  // Its lines: one per row and column of grid points, as a line list along the edges.
  FillGrid(mesh, 8, 4, 4, 2, true);
  EXPECT_EQ(mesh.GetPolygonType(), D3DPT_LINELIST);
  // 5 lines of constant x and 3 of constant z, two indices each: 16. The second fill has to
  // replace the 48 triangle indices, not add to them.
  ASSERT_EQ(mesh.GetIndexCount(), 2 * (5 + 3));
  ExpectBounds(mesh, D3DXVECTOR3(-4, 0, -2), D3DXVECTOR3(4, 0, 2));
  for (int i = 0; i < mesh.GetIndexCount(); i += 2) {
    D3DXVECTOR3 a = mesh.GetVertexPosition(mesh.GetIndexes(i)), b = mesh.GetVertexPosition(mesh.GetIndexes(i + 1));
    // Each line has to run from one edge of the grid to the opposite one. A piece from x -4 to -2
    // would fail, as its ends aren't mirror images.
    bool alongX = a.z == b.z && std::fabs(a.x) == 4 && a.x == -b.x;
    bool alongZ = a.x == b.x && std::fabs(a.z) == 2 && a.z == -b.z;
    EXPECT_TRUE(alongX || alongZ) << "line " << i / 2;
  }
}

TEST(SceneMeshes, BoxCountsBoundsFacesAndWinding) {
  Daz_DX8_ObjectDataChannel mesh;
  FillGrid(mesh, 1, 1, 1, 1, false);  // filled again: nothing of the grid stays
  FillBox(mesh, 2, 4, 6, 3);
  // Three quads along each edge give 4 by 4 vertices on a face. The faces share none, because a
  // vertex on an edge needs a different normal for each face it belongs to.
  EXPECT_EQ(mesh.GetVertexCount(), 6 * 16);
  // Six faces of 9 quads, six indices per quad: 324.
  EXPECT_EQ(mesh.GetIndexCount(), 6 * 9 * 6);
  EXPECT_TRUE(mesh.HasShortIndices());
  ExpectBounds(mesh, D3DXVECTOR3(-1, -2, -3), D3DXVECTOR3(1, 2, 3));
  // Each vertex lies on the face its normal names, and the face's uv runs from 0 to 1.
  int faceCorners = 0;
  for (int v = 0; v < mesh.GetVertexCount(); ++v) {
    D3DXVECTOR3 p = mesh.GetVertexPosition(v), n = mesh.GetVertexNormals(v);
    EXPECT_EQ(D3DXVec3Length(&n), 1.0f);
    // The dot product is the distance of the vertex from the centre along its normal, so it has to
    // be half the box's size on that axis: 1, 2 or 3.
    EXPECT_EQ(D3DXVec3Dot(&p, &n), n.x != 0 ? 1.0f : n.y != 0 ? 2.0f : 3.0f) << v;
    D3DXVECTOR2 uv = mesh.GetVertexTUV(0, v);
    EXPECT_TRUE(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1);
    if ((uv.x == 0 || uv.x == 1) && (uv.y == 0 || uv.y == 1)) ++faceCorners;
  }
  // Four corners on each of six faces. The range check alone would also pass if the coordinates
  // never reached 0 or 1.
  EXPECT_EQ(faceCorners, 24);
  // The box is convex around the origin: outward is away from it.
  ExpectWoundOutward(mesh, [](const D3DXVECTOR3& centre) { return centre; });
}

TEST(SceneCamera, LookingStraightDownKeepsXRightAndZUp) {
  D3DXMATRIX view, projection;
  CameraMatrices(D3DXVECTOR3(0, 10, 0), D3DXVECTOR3(0, 0, 0), 90, 2, view, projection);
  // Looking along the y axis, a y up vector is parallel to the view and gives no sideways axis;
  // the matrix would then fill with values that aren't finite. It is checked first because the
  // comparisons below would mean little.
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite(view.m[i / 4][i % 4]));
  D3DXVECTOR3 origin(0, 0, 0), right(1, 0, 0), far(0, 0, 1), v;
  D3DXVec3TransformCoord(&v, &origin, &view);
  EXPECT_NEAR(v.x, 0, 1e-6);
  EXPECT_NEAR(v.y, 0, 1e-6);
  // The origin lies 10 units in front of the eye, and in front is +z in view space.
  EXPECT_NEAR(v.z, 10, 1e-5);
  D3DXVec3TransformCoord(&v, &right, &view);
  EXPECT_NEAR(v.x, 1, 1e-6);
  D3DXVec3TransformCoord(&v, &far, &view);
  EXPECT_NEAR(v.y, 1, 1e-6);

  // The perspective: 90 degrees, aspect 2, near 0.1 and far 1000.
  EXPECT_NEAR(projection._22, 1, 1e-6);
  EXPECT_NEAR(projection._11, 0.5, 1e-6);
  D3DXVECTOR3 nearPoint(0, 0, 0.1f), farPoint(0, 0, 1000);
  D3DXVec3TransformCoord(&v, &nearPoint, &projection);
  // Depth runs from 0 at the near plane to 1 at the far plane, after the division by w.
  EXPECT_NEAR(v.z, 0, 1e-5);
  D3DXVec3TransformCoord(&v, &farPoint, &projection);
  EXPECT_NEAR(v.z, 1, 1e-5);

  // Any other view keeps +y up.
  CameraMatrices(D3DXVECTOR3(0, 1, -5), D3DXVECTOR3(0, 0, 0), 60, 1, view, projection);
  D3DXVECTOR3 up(0, 3, 0);
  D3DXVec3TransformCoord(&v, &up, &view);
  // The view's up axis is about (0, 0.98, 0.20), so the point comes out at y 2.94. It would be
  // negative if the view were upside down.
  EXPECT_GT(v.y, 2);
}

TEST(SceneDrawing, ADrawingSceneWritesItsPicturesAfterTheListedAndTheLastFrames) {
  // Two of the three frames are asked for by number, and %d becomes that number. The screen line
  // without numbers takes the last frame.
  Result r = RunScene(R"(device 64 48 10 20 30
camera 0 10 0 0 0 0 60          # straight down
channel floor "3D ObjectData"
channel cube "3D ObjectData"
mesh floor grid 40 40 4 4 lines
mesh cube box 2 2 2 1
call floor cube
frames 3
screen "frame %d.png" 1 2
screen last.png
)",
                      "--out pictures");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"frame 1.png", "frame 2.png", "last.png"}) {
    SCOPED_TRACE(name);
    const Picture p(std::string("pictures/") + name);
    ASSERT_NE(p.rgb, nullptr);
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 48);
    // The clear colour 10 20 30 in hex. At this height and angle only the floor lines through the
    // middle are in view, so the corner stays empty.
    EXPECT_EQ(p.Rgb(1, 1), 0x0A141Eu);  // the clear colour
    uint32_t centre = p.Rgb(32, 24);     // the box's top, lit from the camera above it
    EXPECT_EQ(centre >> 16, centre & 0xFF);
    EXPECT_GT(centre & 0xFF, 0xF0u);
  }
  // Frame 3 was drawn but goes only to last.png, so no numbered file may exist for it.
  EXPECT_EQ(Picture("pictures/frame 3.png").rgb, nullptr);
}

TEST(SceneDrawing, BadDrawingLinesAndFailedPicturesAreReported) {
  struct Case {
    const char* scene;
    const char* message;
  };
  // The limits themselves are tried: 0 is too small for a width, a quad count or a frame number,
  // 256 too large for a colour byte, and 180 degrees is already outside. The order of lines
  // matters too, as the screen case has its device line one line too late.
  const Case cases[] = {
      {"camera 0 1 0 0 0 0 45\n", ":1: 'camera' needs a 'device' line before it"},
      {"screen a.png\ndevice 8 8\n", ":1: 'screen' needs a 'device' line before it"},
      {"device 8 8\ndevice 8 8\n", ":2: a scene has one device"},
      {"device 0 8\n", "not a width from 1 to 8192: '0'"},
      {"device 8 8 1 2\n", "expected: device WIDTH HEIGHT [R G B]"},
      {"device 8 8 1 2 256\n", "not a colour byte from 0 to 255: '256'"},
      {"device 8 8\ncamera 1 1 1 1 1 1 45\n", "the camera's eye and the point it looks at are the same"},
      {"device 8 8\ncamera 0 1 0 0 0 0 180\n", "not a field of view between 0 and 180 degrees: '180'"},
      {"device 8 8\nscreen a.png 0\n", "not a frame number from 1"},
      {"channel m \"3D ObjectData\"\nmesh m cone 1 1 1 1\n", "unknown mesh shape 'cone' (grid, box, obj)"},
      {"channel m \"3D ObjectData\"\nmesh m grid 1 -1 2 2\n", "not a size above 0 and up to 1e6: '-1'"},
      {"channel m \"3D ObjectData\"\nmesh m grid 1 1 2 2 dots\n", "expected 'lines' or nothing"},
      {"channel m \"3D ObjectData\"\nmesh m box 1 1 1 0\n", "not a quad count from 1 to 1000: '0'"},
      {"channel v Value\nmesh v box 1 1 1 1\n", ":2: channel 'v' (Value) holds no mesh"},
      {"device 8 8\nscreen a.png 2\nframes 1\n", ":2: frame 2 was not drawn (the run had 1)"},
      {"device 8 8\nscreen no-such-folder/a.png\n", ":2: cannot write the picture 'no-such-folder/a.png'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    // No output folder is given, so pictures go to the scratch folder. The last case needs a
    // folder of that name to be absent there.
    Result r = RunScene(c.scene);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}
