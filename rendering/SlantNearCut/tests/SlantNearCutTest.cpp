// The oblique near-plane projection through the stand-in host.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include "BuiltinChannels.h"
#include "ScratchFolder.h"
#include "Scene.h"
#include "SlantNearCut.h"

namespace {

// A complete setup with both matrices at identity, so world and clip space coincide until a test
// sets others.
struct SlantScene {
  SlantScene() {
    std::string error;
    // EXPECT is used because the ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(plugins.Load(DefaultPluginFolder() + "/SlantNearCut.so", error)) << error;
    slant = static_cast<SlantNearCut*>(scene.CreateChannel(SlantNearCut::TypeGuid()));
    camera = static_cast<Daz_MatrixChannel*>(scene.CreateChannel(HostTypes::Matrix));
    projection = static_cast<Daz_MatrixChannel*>(scene.CreateChannel(HostTypes::Matrix));
    normal = static_cast<Daz_VectorChannel*>(scene.CreateChannel(HostTypes::ValueVector));
    distance = static_cast<Daz_FloatChannel*>(scene.CreateChannel(HostTypes::Value));
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    camera->SetMatrix(identity);
    projection->SetMatrix(identity);
    EXPECT_TRUE(slant->SetChild(camera, 0));
    EXPECT_TRUE(slant->SetChild(projection, 1));
    EXPECT_TRUE(slant->SetChild(normal, 2));
    EXPECT_TRUE(slant->SetChild(distance, 3));
  }
  // Sets the plane n.p + d = 0 and asks at once; the matrix is worked out during the call, so no
  // frame has to run.
  D3DXMATRIX With(D3DXVECTOR3 n, float d) {
    normal->SetVector(n);
    distance->SetFloat(d);
    return slant->GetMatrix();
  }

  // Declared before the scene, which takes its address and must be destroyed first.
  PluginRegistry plugins;
  R3oScene scene{&plugins};
  SlantNearCut* slant = nullptr;
  Daz_MatrixChannel *camera = nullptr, *projection = nullptr;
  Daz_VectorChannel* normal = nullptr;
  Daz_FloatChannel* distance = nullptr;
};

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

}  // namespace

TEST(SlantNearCut, RegistrationAndLinks) {
  SlantScene s;
  ChannelType* type = s.slant->GetChannelType();
  EXPECT_STREQ(type->name, "SlantNearCut");
  EXPECT_EQ(type->baseGuid, HostTypes::Matrix);
  EXPECT_EQ(type->reserved, 0u);
  EXPECT_STREQ(s.slant->GetChannelName(), "SlantNearCut");
  // The order matters as well as the names: GetMatrix reads its inputs by these slot numbers.
  const char* names[] = {"Original CameraMatrix", "Original ProjectionMatrix", "Plane Normal", "Plane Distance"};
  ASSERT_EQ(s.slant->GetChildCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const ChildCreation* link = s.slant->GetChildCreateType(i);
    EXPECT_STREQ(link->linkName, names[i]);
    EXPECT_EQ(link->createIndex, i);
    EXPECT_EQ(link->flag1, 0);
    EXPECT_EQ(link->flag2, 0);
  }
  EXPECT_EQ(s.slant->GetChildCreateType(2)->acceptedType.typeGuid, HostTypes::ValueVector);
}

TEST(SlantNearCut, EdgeCases) {
  SlantScene s;
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 1.3f, 0.5f, 100.0f);
  // The plane's clip image with w = 0 leaves the projection as it is.
  EXPECT_EQ(s.With({0, 0, 1}, 0), Identity());
  s.projection->SetMatrix(projection);
  // With this projection the image's w works out as n.z + d / 0.5, so it is zero here because both
  // n.z and d are zero.
  EXPECT_EQ(s.With({0.3f, 1, 0}, 0), projection);  // through the camera's origin

  s.projection->SetMatrix(Identity());
  D3DXMATRIX expected = Identity();
  // Plane (0, 0, -1, 1) has w = 1 and is negated to (0, 0, 1, -1). Depth becomes z - 1, which puts
  // -1 in _43.
  expected._43 = -1;
  EXPECT_EQ(s.With({0, 0, -1}, 1), expected);
  EXPECT_EQ(s.With({0, 0, 1}, -1), expected);  // negating both gives the same
  s.projection->SetMatrix(projection);
  EXPECT_EQ(s.With({0.2f, -0.5f, 1}, -3), s.With({-0.2f, 0.5f, -1}, 3));

  // A link missing: the channel's own matrix.
  D3DXMATRIX own = Identity();
  // An odd value that sets this matrix apart from the identity and from a computed result.
  own._41 = 7;
  s.slant->SetMatrix(own);
  s.slant->SetChild(nullptr, 3);
  EXPECT_EQ(s.slant->GetMatrix(), own);
}

TEST(SlantNearCut, ClipDepthIsTheDistanceToThePlane) {
  // The fixed seed repeats the same forty rounds on each run.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> any(-1, 1);
  SlantScene s;
  for (int round = 0; round < 40; ++round) {
    D3DXMATRIX turn, move, camera, projection;
    D3DXMatrixRotationYawPitchRoll(&turn, any(random) * 3, any(random), any(random));
    D3DXMatrixTranslation(&move, any(random) * 5, any(random) * 5, any(random) * 5);
    // With row vectors the move comes first and the turn second, as in a view matrix.
    D3DXMatrixMultiply(&camera, &move, &turn);
    // The field of view stays between 0.6 and 1.2 and the aspect between 0.5 and 1.5, so the
    // matrix can be inverted.
    D3DXMatrixPerspectiveFovLH(&projection, 0.9f + any(random) * 0.3f, 1.0f + any(random) * 0.5f, 0.1f, 50.0f);
    s.camera->SetMatrix(camera);
    s.projection->SetMatrix(projection);
    const D3DXVECTOR3 n(any(random), any(random), any(random));
    const float d = any(random) * 4;
    const D3DXMATRIX result = s.With(n, d);
    // GetMatrix normalizes its plane, so the expected distances must be divided by this length.
    const float length = D3DXVec3Length(&n);
    D3DXMATRIX both, original;
    D3DXMatrixMultiply(&both, &camera, &result);
    D3DXMatrixMultiply(&original, &camera, &projection);
    // The sign step 7 chose: the plane's clip image c with c.w < 0.
    D3DXMATRIX inverse, toClip;
    // Repeats the channel's own route to the plane's image, to learn whether it used the plane as
    // given or negated.
    D3DXMatrixInverse(&inverse, nullptr, &original);
    D3DXMatrixTranspose(&toClip, &inverse);
    const D3DXVECTOR4 plane(n.x / length, n.y / length, n.z / length, d / length);
    D3DXVECTOR4 c;
    D3DXVec4Transform(&c, &plane, &toClip);
    const float sign = c.w > 0 ? -1.0f : 1.0f;
    for (int k = 0; k < 5; ++k) {
      const D3DXVECTOR3 world(any(random) * 6, any(random) * 6, any(random) * 6);
      D3DXVECTOR4 clip, plain;
      D3DXVec3Transform(&clip, &world, &both);
      D3DXVec3Transform(&plain, &world, &original);
      // x, y and w must match the plain projection, as the depth column alone is replaced. The
      // tolerance grows with the value, since float error does too.
      EXPECT_NEAR(clip.x, plain.x, 1e-3f * (1 + std::fabs(plain.x)));
      EXPECT_NEAR(clip.y, plain.y, 1e-3f * (1 + std::fabs(plain.y)));
      EXPECT_NEAR(clip.w, plain.w, 1e-3f * (1 + std::fabs(plain.w)));
      // The signed distance to the plane. For n = (0, 0, 2), d = 4 and the point (0, 0, 1) it is
      // (2 + 4) / 2 = 3, then turned by the chosen sign.
      const float value = sign * (n.x * world.x + n.y * world.y + n.z * world.z + d) / length;
      EXPECT_NEAR(clip.z, value, 2e-3f * (1 + std::fabs(value)));
    }
    // A point on the plane lies on the new near plane: clip z 0.
    const D3DXVECTOR3 onPlane = -d / (length * length) * n;
    // onPlane solves n.p + d = 0: n = (0, 0, 2) and d = 4 give (0, 0, -1), and 2 * -1 + 4 = 0.
    D3DXVECTOR4 clip;
    D3DXVec3Transform(&clip, &onPlane, &both);
    EXPECT_NEAR(clip.z, 0.0f, 1e-3f);
  }
}

TEST(SlantNearCut, SavedWithoutAMatrixBlock) {
  const std::string path = channelstest::ScratchPath("slant.scene");
  std::string error;
  {
    SlantScene s;
    D3DXMATRIX own = Identity();
    own._41 = 7;
    s.slant->SetMatrix(own);
    ASSERT_TRUE(s.scene.Save(path, error)) << error;
  }
  // Nothing in the file holds the channel's matrix.
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  D3DXMATRIX own = Identity();
  own._41 = 7;
  // Looks for the matrix as its raw 64 bytes, sixteen floats in a row.
  EXPECT_EQ(bytes.find(std::string(reinterpret_cast<const char*>(&own), sizeof own)), std::string::npos);
  // An empty file would pass the search above without proving anything.
  EXPECT_FALSE(bytes.empty());
  SlantScene loaded;
  ASSERT_TRUE(loaded.scene.Load(path, error)) << error;
  R3o_Channel* slant = loaded.scene.FindByName("SlantNearCut");
  ASSERT_NE(slant, nullptr);
  // The matrix was not saved: with a link gone the loaded channel gives the host's start value.
  slant->SetChild(nullptr, 0);
  // A fresh matrix channel supplies the start value, so the test does not depend on what that
  // value is.
  EXPECT_EQ(static_cast<SlantNearCut*>(slant)->GetMatrix(), Daz_MatrixChannel().GetMatrix());
}
