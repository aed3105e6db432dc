// The damage demo scene through the scene host: its counts and its two pictures.
#include "ScenePictures.h"
#include "d3dx9math.h"

namespace {

using channelstest::Picture;

// The value printed for NAME KIND.
std::istringstream Shown(const std::string& shown, const std::string& head) {
  // The space after the label keeps a longer label that merely begins the same from matching. A
  // missing label fails the test but still returns an empty stream, from which reads fail.
  const size_t at = shown.find(head + " ");
  EXPECT_NE(at, std::string::npos) << head;
  return std::istringstream(at == std::string::npos ? "" : shown.substr(at + head.size() + 1));
}

// Where the scene's camera puts a point of the plate (its world matrix is the identity).
void Project(const D3DXVECTOR3& p, int& x, int& y) {
  // These must match the camera of the scene file, or the tests below would look at the wrong
  // pixels.
  const D3DXVECTOR3 eye(-4, 2.5f, -8.5f), at(0, -0.2f, -2), up(0, 1, 0);
  D3DXMATRIX view, projection, both;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, D3DXToRadian(40.0f), 640.0f / 480.0f, 0.1f, 1000.0f);
  D3DXMatrixMultiply(&both, &view, &projection);
  D3DXVECTOR3 clip;
  D3DXVec3TransformCoord(&clip, &p, &both);
  // Clip space runs from -1 to 1 with y upward, pixels from the top left: (0, 0) becomes (320,
  // 240).
  x = int((clip.x + 1) / 2 * 640);
  y = int((1 - clip.y) / 2 * 480);
}

// The background colour, compared exactly: such a pixel shows nothing of the plate.
bool IsClear(const stbi_uc* pixel) { return pixel[0] == 16 && pixel[1] == 24 && pixel[2] == 48; }

Picture Load(const std::string& name) {
  Picture picture(name);
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 480);
  return picture;
}

}  // namespace

// Plays the scene once, checks the printed counts, then finds the hole and the dent in both
// pictures from their printed positions.
TEST(DamageScene, TheDentAndTheHoleShowInThePictures) {
  const std::string shown = channelstest::PlayScene(SCENEHOST_PATH, "damage/scene.txt");
  float vertexes = 0, indexes = 0, impacts = 0, holes = 0, radius = 0;
  Shown(shown, "vertexes float") >> vertexes;
  Shown(shown, "indexes float") >> indexes;
  Shown(shown, "impacts float") >> impacts;
  Shown(shown, "holes float") >> holes;
  Shown(shown, "radius float") >> radius;
  EXPECT_GT(vertexes, 61 * 41);  // the hole made vertices
  EXPECT_NE(indexes, 60 * 40 * 6);
  EXPECT_FLOAT_EQ(impacts, 2);
  EXPECT_FLOAT_EQ(holes, 0.6f);  // the hole impact alone lies below y = 0
  EXPECT_FLOAT_EQ(radius, 0.6f);
  D3DXVECTOR3 hole, dent;
  Shown(shown, "holeOut vector") >> hole.x >> hole.y >> hole.z;
  Shown(shown, "dentOut vector") >> dent.x >> dent.y >> dent.z;

  Picture before = Load("damage-before.png"), after = Load("damage-after.png");
  ASSERT_NE(before.rgb, nullptr);
  ASSERT_NE(after.rgb, nullptr);
  auto at = [](const Picture& p, int x, int y) { return p.At(x, y); };
  int x = 0, y = 0;
  Project(hole, x, y);
  // Stops here if the point is off the picture, since the next lines read its pixel.
  ASSERT_TRUE(x > 0 && x < 640 && y > 0 && y < 480);
  EXPECT_FALSE(IsClear(at(before, x, y)));
  EXPECT_TRUE(IsClear(at(after, x, y)));

  Project(dent, x, y);
  // The samples reach 20 pixels to each side, so the centre needs that margin.
  ASSERT_TRUE(x > 20 && x < 620 && y > 20 && y < 460);
  int changed = 0;
  for (int dy = -20; dy <= 20; dy += 4)
    for (int dx = -20; dx <= 20; dx += 4) {
      const stbi_uc *a = at(before, x + dx, y + dy), *b = at(after, x + dx, y + dy);
      EXPECT_FALSE(IsClear(b));  // dented, not cut
      // One for a pixel that differs in any channel; 11 by 11 samples make 121.
      changed += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
    }
  EXPECT_GT(changed, 60);  // of 121
}
