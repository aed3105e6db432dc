// The helpers crowd libraries import from the toolkit: the channel-bound crowd property, the
// wrappers over host channels with and without a channel, the type test and vector views, and
// the crowd engine's inline string helpers as the toolkit compiles them.
#include <cmath>
#include <cstring>

#include "CrowdHelpers.h"
#include "Daz_SpriteClones.h"
#include "HostUtility.h"
#include "ThrongKitFixture.h"

namespace {

D3DXMATRIX Identity() {
  D3DXMATRIX m;
  // The default constructor of D3DXMATRIX leaves its elements unset, so they are filled before
  // use.
  D3DXMatrixIdentity(&m);
  return m;
}

TEST_F(ThrongKitScene, GuidMatchLooksOneLevelUpOnly) {
  // A type built on the toolkit's, which in turn is built on the value type.
  static ChannelType derived;
  std::strcpy(derived.name, "Derived Kit");
  derived.typeGuid = MakeGuid("4C1D6E20-7B55-4B0E-9C31-0A2F5D8E6B11");
  derived.baseGuid = ThrongKitChan::TypeGuid();
  // A plain float channel object given the derived type: the match goes by the GUIDs of the
  // channel's type, not by its C++ class.
  R3o_Channel* onKit = scene->Adopt(new Daz_FloatChannel(), &derived);
  R3o_Channel* texture = Make<R3o_Channel>("Texture");
  struct Row {
    R3o_Channel* channel;
    GUID wanted;
    bool match;
  } rows[] = {{kit, ThrongKitChan::TypeGuid(), true}, {kit, HostTypes::Value, true},
              {onKit, derived.typeGuid, true},        {onKit, ThrongKitChan::TypeGuid(), true},
              {onKit, HostTypes::Value, false},       {texture, HostTypes::Texture, true},
              {texture, HostTypes::ValueVector, false}, {nullptr, HostTypes::Value, false}};
  // The onKit rows carry the point: its own type and its direct base, the toolkit's, match, but
  // the value type lies two levels up and does not. A null channel matches nothing.
  for (const Row& row : rows) EXPECT_EQ(HostUtility::GuidMatch(row.channel, row.wanted), row.match);
}

TEST(HostUtilityViews, SeeTheSameFloats) {
  Math::Vec3 v(1, 2, 3);
  D3DXVECTOR3& d = HostUtility::Vec3ToD3DXVector(v);
  EXPECT_EQ(static_cast<void*>(&d), static_cast<void*>(&v));
  // Writing through the view must change v itself, which a converted copy would not do.
  d.y = 5;
  EXPECT_EQ(v.y, 5.0f);
  D3DXVECTOR3 h(4, 5, 6);
  Math::Vec3& back = HostUtility::D3DXVectorToVec3(h);
  EXPECT_EQ(static_cast<void*>(&back), static_cast<void*>(&h));
  // The y of 5 is the value written through the view above.
  EXPECT_EQ(HostUtility::Vec3ToD3DXVector(v, 0.5f), D3DXVECTOR4(1, 5, 3, 0.5f));
}

TEST_F(ThrongKitScene, RayCollisionAnswersTheCollisionObjectsDistance) {
  // A floor quad, 4 x 4 at y = 0, facing up.
  auto* floor = Make<Daz_DX8_ObjectDataChannel>("3D ObjectData");
  floor->SetVertexCount(4);
  // Vertices 0 and 2 are opposite corners, so the two triangles below share that diagonal and
  // cover the whole square.
  const D3DXVECTOR3 corners[] = {{-2, 0, -2}, {-2, 0, 2}, {2, 0, 2}, {2, 0, -2}};
  for (int i = 0; i < 4; ++i) floor->SetVertexPosition(corners[i], i);
  floor->SetIndexCount(6);
  const int indices[] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) floor->SetIndex(DWORD(indices[i]), i);
  floor->SetPolygonType(D3DPT_TRIANGLELIST);
  auto* collision = Make<Daz_DX8_CollisionObject>("CollisionObject");
  ASSERT_TRUE(collision->SetChild(floor, Daz_DX8_CollisionObject::MeshLink));

  CollObject object(collision);
  // The odd starting values here and in result show whether the call wrote its outputs.
  Math::Vec3 point(9, 9, 9), normal(9, 9, 9);
  float result = 5;
  EXPECT_TRUE(object.RayCollision(Math::Vec3(1, 3, 1), Math::Vec3(0, -4, 0), true, point, normal, result));
  // The ray drops from y = 3 to -1 and meets the floor three quarters of the way along. The answer
  // is the distance, 3, not the fraction 0.75.
  EXPECT_FLOAT_EQ(result, 3.0f);
  EXPECT_EQ(point, Math::Vec3(1, 0, 1));
  // The absolute value accepts a normal on either side of the floor.
  EXPECT_FLOAT_EQ(std::fabs(normal.y), 1.0f);

  // A miss still writes its -1.
  EXPECT_FALSE(object.RayCollision(Math::Vec3(5, 3, 5), Math::Vec3(0, -4, 0), true, point, normal, result));
  EXPECT_EQ(result, -1.0f);

  // The cast gives the null a pointer type, so the overload is chosen plainly.
  CollObject none(static_cast<void*>(nullptr));
  result = 5;
  EXPECT_FALSE(none.RayCollision(Math::Vec3(1, 3, 1), Math::Vec3(0, -4, 0), true, point, normal, result));
  // Without a channel result is left as it was, whereas a miss overwrites it. Callers have to go
  // by the returned bool.
  EXPECT_EQ(result, 5.0f);
}

TEST_F(ThrongKitScene, WrappersAnswerTheirChannelOrTheDefaults) {
  auto* mesh = Make<Daz_DX8_ObjectDataChannel>("3D ObjectData");
  mesh->SetVertexCount(2);
  for (int i = 0; i < 2; ++i) {
    // The z values are 0 and 3, so vertex 1 can be told from vertex 0.
    ASSERT_TRUE(mesh->SetVertexPosition(D3DXVECTOR3(1, 2, float(3 * i)), i));
    ASSERT_TRUE(mesh->SetVertexNormal(D3DXVECTOR3(0, 0, 1), i));
  }
  mesh->SetIndexCount(3);
  // The indices come out as 0, 1, 0.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(mesh->SetIndex(DWORD(i % 2), i));
  ObjectData data(mesh);
  EXPECT_EQ(data.GetIndexCount(), 3);
  EXPECT_EQ(data.GetIndex(1), 1);
  EXPECT_EQ(data.GetVertexPosition(1), Math::Vec3(1, 2, 3));
  EXPECT_EQ(data.GetVertexNormal(1), Math::Vec3(0, 0, 1));
  // Compared with the mesh's own answer, so the test holds whichever value the host reports.
  EXPECT_EQ(data.VertexNormalsUsed(), mesh->GetVertexNormalUse());
  ObjectData noData(static_cast<void*>(nullptr));
  EXPECT_EQ(noData.GetIndexCount(), 0);
  EXPECT_EQ(noData.GetIndex(2), 0);
  EXPECT_EQ(noData.GetVertexPosition(1), ObjectData::dummyVector);
  EXPECT_EQ(noData.GetVertexNormal(1), Math::Vec3(0, 0, 0));
  EXPECT_FALSE(noData.VertexNormalsUsed());

  auto* matrix = Make<Daz_MatrixChannel>("Matrix");
  D3DXMATRIX moved = Identity();
  // In Direct3D's row-vector layout _41 is the x translation. One changed element is enough to
  // tell this matrix from a plain identity.
  moved._41 = 7;
  matrix->SetMatrix(moved);
  EXPECT_EQ(HostMatrix(matrix).GetMatrix(), moved);
  const D3DXMATRIX zero(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // The default is all zeros, not the identity, so a caller that transforms by it collapses every
  // point.
  EXPECT_EQ(HostMatrix(static_cast<void*>(nullptr)).GetMatrix(), zero);

  // Billboards go to the dynamic buffer.
  auto* clones = Make<Daz_SpriteClones>("SpriteClones");
  SpriteClones billboards(clones);
  billboards.AddBillboard(Identity(), 0xFF00FF00u);
  billboards.AddBillboard(Identity(), 0xFF0000FFu);
  // An assert, because the next lines go through the pointer.
  ASSERT_NE(clones->AtBufferDynamic(), nullptr);
  EXPECT_EQ(clones->AtBufferDynamic()->GetCount(), 2u);
  EXPECT_EQ(clones->AtBufferStatic()->GetCount(), 0u);
  billboards.Clear();
  EXPECT_EQ(clones->AtBufferDynamic()->GetCount(), 0u);
  // There is no result to compare: the call only has to return.
  SpriteClones(static_cast<void*>(nullptr)).AddBillboard(Identity(), 0);  // nothing to add to
}

TEST_F(ThrongKitScene, ChannelPropertyFollowsItsOwnersLink) {
  Daz_VectorChannel* first = Vector(1, 0, 0);
  Daz_VectorChannel* second = Vector(2, 0, 0);
  // The mode comes first, because the corner links exist only in the two height-field modes and
  // the SetChild below needs one.
  ASSERT_EQ(kit->CCI_SetMode("GradientHeightField"), 0);
  ASSERT_TRUE(kit->SetChild(first, ThrongKitChan::MinCornerLink));

  ChannelProperty property;
  EXPECT_EQ(property.GetChannel(), nullptr);
  EXPECT_EQ(property.GetOwner(), nullptr);
  EXPECT_EQ(property.GetLinkIndex(), 0);
  // The property remembers the owner and the link as well as the channel, and Update uses them to
  // look the channel up again.
  property.ConnectToChannel(first, kit, ThrongKitChan::MinCornerLink);
  EXPECT_EQ(property.GetReferencedData(), first);
  ASSERT_TRUE(kit->SetChild(second, ThrongKitChan::MinCornerLink));
  // Taken after the link has changed but before the update, so both objects still hold the first
  // channel here.
  ChannelProperty copy(property);
  property.Update();
  EXPECT_EQ(property.GetChannel(), second);
  EXPECT_EQ(property.GetReferencedData(), second);
  EXPECT_EQ(copy.GetChannel(), first);  // the copy follows on its own update
  copy.Update();
  EXPECT_EQ(copy.GetReferencedData(), second);

  ChannelProperty unowned;
  unowned.ConnectToChannel(first, nullptr, 1);
  // With no owner there is no link to follow, so the update keeps the channel it was given.
  unowned.Update();
  EXPECT_EQ(unowned.GetChannel(), first);
  EXPECT_EQ(unowned.GetReferencedData(), first);
  // Assignment brings the owner along, so the formerly unowned property now has a link to follow.
  unowned = property;
  EXPECT_EQ(unowned.GetOwner(), kit);
  EXPECT_EQ(unowned.GetLinkIndex(), int(ThrongKitChan::MinCornerLink));
}

TEST(CrowdStrings, InlineHelpers) {
  Util::String crowd("crowd");
  EXPECT_EQ(crowd.GetLength(), 5);
  EXPECT_TRUE(crowd.StartsWith(Util::String("")));
  EXPECT_TRUE(crowd.StartsWith(Util::String("cro")));
  EXPECT_FALSE(crowd.StartsWith(Util::String("owd")));  // found, but not at the start
  EXPECT_FALSE(crowd.StartsWith(Util::String("crowds")));
  // Tail takes the number of leading characters to drop: 2 leaves "owd" of "crowd".
  EXPECT_EQ(crowd.Tail(2), Util::String("owd"));
  // Dropping exactly the length gives an empty string, and so does a count past the end, as the
  // next check shows with 9.
  EXPECT_TRUE(crowd.Tail(5).IsEmpty());
  EXPECT_TRUE(crowd.Tail(9).IsEmpty());
  Util::String joined(std::string("pool"));
  joined.Append(Util::String::FromInt(-42));
  // The largest 32-bit long. Append adds no separator, so its digits follow straight after -42.
  joined.Append(Util::String::FromLong(2147483647L));
  EXPECT_STREQ(joined.GetText(), "pool-422147483647");
  // A null pointer makes an empty string, and GetText still returns a readable pointer.
  EXPECT_STREQ(Util::String(static_cast<const char*>(nullptr)).GetText(), "");
  Util::String copy(crowd);
  EXPECT_EQ(copy, crowd);
}

}  // namespace
