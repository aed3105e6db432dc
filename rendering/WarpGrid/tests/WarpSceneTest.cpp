// The warping demo scenes through the scene host: the projector's picture and the oblique cut.
#include "ScenePictures.h"
#include "d3dx9math.h"

namespace {

std::string Play(const std::string& file) { return channelstest::PlayScene(SCENEHOST_PATH, "warping/" + file); }

struct Picture : channelstest::Picture {
  using channelstest::Picture::Picture;
  bool Clear(int x, int y) const { return Is(x, y, 16, 24, 48); }
};

}  // namespace

TEST(WarpScenes, TheWarpMeshShowsTheCheckerboardInsideTheProjectorScreen) {
  EXPECT_EQ(Play("scene.txt"), "shiftIndex float 7\n");
  Picture picture("warp-grid.png");
  ASSERT_NE(picture.rgb, nullptr);
  ASSERT_EQ(picture.width, 480);
  // The mesh lies within the projector's screen (|x|, |y| <= 0.5 seen from 1.6 at 50 degrees):
  // the picture's border is clear, its middle textured with both checker colours.
  int textured = 0, orange = 0, blue = 0;
  for (int y = 0; y < picture.height; y += 3)
    for (int x = 0; x < picture.width; x += 3) {
      if (picture.Clear(x, y)) continue;
      ++textured;
      const stbi_uc* p = picture.At(x, y);
      orange += p[0] > p[2] + 60;
      blue += p[2] > p[0] + 60;
    }
  for (int x = 0; x < picture.width; ++x) EXPECT_TRUE(picture.Clear(x, 2) && picture.Clear(x, picture.height - 3));
  EXPECT_GT(textured, 2000);
  EXPECT_GT(orange, textured / 4);
  EXPECT_GT(blue, textured / 4);
}

TEST(WarpScenes, TheObliqueNearPlaneCutsTheBoxCorner) {
  Play("oblique.txt");
  Picture picture("oblique-near-plane.png");
  ASSERT_NE(picture.rgb, nullptr);
  // Where the box's corner nearest the camera and its middle project with the plain projection.
  D3DXMATRIX view, projection, both;
  const D3DXVECTOR3 eye(3.5f, 2.5f, -4.5f), at(0, 0, 0), up(0, 1, 0);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, D3DXToRadian(45.0f), 480.0f / 360.0f, 0.1f, 100.0f);
  D3DXMatrixMultiply(&both, &view, &projection);
  auto pixel = [&](D3DXVECTOR3 p, int& x, int& y) {
    D3DXVECTOR3 clip;
    D3DXVec3TransformCoord(&clip, &p, &both);
    x = int((clip.x + 1) / 2 * 480);
    y = int((1 - clip.y) / 2 * 360);
  };
  int x = 0, y = 0;
  pixel(D3DXVECTOR3(1, 1, -1), x, y);  // cut away: the inside faces away and is not drawn
  EXPECT_TRUE(picture.Clear(x, y));
  pixel(D3DXVECTOR3(-0.2f, -0.9f, -1), x, y);  // the front face's lower part stays
  EXPECT_FALSE(picture.Clear(x, y));
  pixel(D3DXVECTOR3(1, -0.9f, 0.2f), x, y);  // and the right face's
  EXPECT_FALSE(picture.Clear(x, y));
}
