// The damage channel through the stand-in host: links, buffer preparation, write-back and reset,
// impact set-up, searches, dents and alpha damage, and the inputs that must not reach the mesh.
#include <cmath>
#include <limits>
#include <functional>
#include <set>

#include "DentWorksFixture.h"

using namespace dentworkstest;

namespace {

// Comparisons with it by <, > or == are false, so a check written as "refuse if below" would let
// it through.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// Checks what the channel tells the host about itself and its links, then that a copy takes the
// search state along.
TEST(DentWorks, RegistrationLinksAndCopy) {
  DamageScene s;
  ASSERT_TRUE(s.loaded);
  ChannelType* type = s.damage->GetChannelType();
  EXPECT_STREQ(type->name, "DentWorks");
  EXPECT_EQ(type->typeGuid, Daz_DentWorks::TypeGuid());
  EXPECT_EQ(type->baseGuid, Daz_DentWorks::TypeGuid());
  EXPECT_EQ(type->type, 7);
  EXPECT_STREQ(s.damage->GetChannelName(), "DentWorks");
  // Stops the test on a wrong count, since the loops below ask for link types up to 28.
  ASSERT_EQ(s.damage->GetChildCount(), 29);
  const char* names[] = {"Collision position", "Hole treshold", "Current vertexes used",
                         "Original Object Data - debug"};
  // The link numbers belonging to the names above, pair by pair.
  const int at[] = {0, 20, 22, 28};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(s.damage->GetChildCreateType(at[i])->linkName, names[i]);
  for (int i = 0; i < 29; ++i) {
    const ChildCreation* link = s.damage->GetChildCreateType(i);
    EXPECT_EQ(link->createIndex, i);
    EXPECT_EQ(link->flag1, 0);
    EXPECT_EQ(link->flag2, 1);
  }
  EXPECT_EQ(s.damage->GetChildCreateType(2)->acceptedType.typeGuid, HostTypes::ObjectData);
  EXPECT_EQ(s.damage->GetChildCreateType(27)->acceptedType.typeGuid, HostTypes::ValueVector);
  // Expected values further down are worked out with 3000000 and 5000, so a change here changes
  // those too.
  EXPECT_EQ(Daz_DentWorks::iMassShore, 3000000);
  EXPECT_EQ(Daz_DentWorks::iDefaultImpactDivider, 5000);
  EXPECT_EQ(Daz_DentWorks::iDefaultNewIndexes, 1500);

  // A copy carries the lookup table built by a search.
  s.Prepare();
  // Prepare only readied the buffers; this call strikes and sets the counts the search needs.
  s.Call();
  std::set<int> triangles;
  // At least 75 vertices from start 0 send the search through the table. A shorter list would scan
  // and build none.
  std::vector<int> many(80);
  for (int i = 0; i < 80; ++i) many[i] = i;
  s.damage->SearchTrianglesInRange(0, s.damage->IndexesUsed(), many, triangles);
  Daz_DentWorks copy(*s.damage);
  EXPECT_EQ(copy.IndexLookup(), s.damage->IndexLookup());
  EXPECT_FALSE(copy.IndexLookup().empty());
  EXPECT_EQ(copy.IndexesUsed(), s.damage->IndexesUsed());
}

// Each case must leave mesh, sums and outputs alone, and only the one with every kind of damage
// off reports why.
TEST(DentWorks, CallsThatApplyNothing) {
  struct Case {
    const char* what;
    std::function<void(DamageScene&)> setUp;
    bool message;
  };
  // A switch of 0.9 still counts as off. The last case takes one link away, and the channel then
  // does nothing, without a message.
  const Case cases[] = {
      {"speed 0", [](DamageScene& s) { s.Set(kSpeed, 0); }, false},
      {"both masses 0", [](DamageScene& s) { s.Set(kMass1, 0), s.Set(kMass2, 0); }, false},
      {"every kind off, dents 0.9", [](DamageScene& s) { s.Set(kDents, 0.9f); }, true},
      {"28 of 29 links", [](DamageScene& s) { s.damage->SetChild(nullptr, kRadiusOut); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DamageScene s;
    s.Prepare();
    // Values the channel would not write by itself, so a write to either output is noticed.
    s.Set(kImpactSum, 7);
    s.Set(kRadiusOut, -1);
    c.setUp(s);
    // After the preparing call and the case's changes, so only messages of the call under test
    // remain.
    globalEngine->ClearDebugMessages();
    const Snapshot before(*s.mesh);
    s.Call();
    EXPECT_TRUE(Snapshot(*s.mesh) == before);
    EXPECT_EQ(s.Get(kImpactSum), 7.0f);
    // Still the 9 by 9 vertices of the prepared grid: no vertex was added.
    EXPECT_EQ(s.Get(kVertexesUsed), 81.0f);
    // In the last case this link is gone, so its channel is not read.
    if (s.damage->GetChild(kRadiusOut)) {
      EXPECT_EQ(s.Get(kRadiusOut), -1.0f);
    }
    const auto messages = globalEngine->GetDebugMessages(0);
    if (c.message)
      EXPECT_EQ(messages, std::vector<std::string>{"Alpha & Dent & Hole = 0 -> no damage applied"});
    else
      EXPECT_TRUE(messages.empty());
  }
}

// Growing keeps the old entries and fills the new ones with fixed values. White becomes opaque
// black, whose low byte of 0 means no dent yet.
TEST(DentWorks, PreparationGrowsOnceAndMarksWhiteAsUntouched) {
  DamageScene s;
  // 100 vertices and 300 indices, multipliers 2 and 3.
  s.mesh->SetVertexCount(100);
  s.mesh->SetIndexCount(300);
  // Vertex 5 is one bit short of white and must keep its colour, so the match has to be exact.
  for (int v = 0; v < 100; ++v) {
    s.mesh->SetVertexPosition(D3DXVECTOR3(float(v), 1, 2), v);
    s.mesh->SetVertexColor(v == 5 ? 0xFFFFFFFEu : 0xFFFFFFFFu, v);
  }
  // Steps of 7 modulo 100 stay within the vertices and differ from neighbour to neighbour, so a
  // shifted copy of the indices would show.
  for (int i = 0; i < 300; ++i) s.mesh->SetIndex((i * 7) % 100, i);
  s.Set(kVertexMultiplier, 2);
  s.Set(kIndexMultiplier, 3);
  s.Set(kVertexesUsed, 0);
  s.Call();
  EXPECT_EQ(s.mesh->GetVertexCount(), 200);
  EXPECT_EQ(s.mesh->GetIndexCount(), 900);
  EXPECT_EQ(s.Get(kVertexesUsed), 100.0f);
  EXPECT_EQ(s.Get(kIndexesUsed), 300.0f);
  EXPECT_TRUE(s.mesh->GetVertexTUUse(1));
  for (int v = 0; v < 100; ++v) {
    EXPECT_EQ(s.mesh->GetVertexPosition(v), D3DXVECTOR3(float(v), 1, 2));
    EXPECT_EQ(s.mesh->GetVertexColor(v), v == 5 ? 0xFFFFFFFEu : 0xFF000000u) << v;
  }
  // The new vertices are zero, while each new index is 1: a spare triangle names vertex 1 three
  // times, has no area and draws nothing.
  for (int v = 100; v < 200; ++v) EXPECT_EQ(s.mesh->GetVertexPosition(v), D3DXVECTOR3(0, 0, 0));
  for (int i = 0; i < 300; ++i) EXPECT_EQ(s.mesh->GetIndexes(i), DWORD((i * 7) % 100));
  for (int i = 300; i < 900; ++i) ASSERT_EQ(s.mesh->GetIndexes(i), 1u) << i;

  // 1.5 on 3 vertices gives 4; a mesh without colours gets them.
  DamageScene small;
  // 3 * 1.5 is 4.5, and the fraction is dropped.
  small.mesh->SetVertexCount(3);
  small.mesh->SetIndexCount(3);
  for (int v = 0; v < 3; ++v) small.mesh->SetVertexPosition(D3DXVECTOR3(1, 1, 1), v), small.mesh->SetIndex(v, v);
  small.Set(kVertexMultiplier, 1.5f);
  small.Set(kVertexesUsed, 0);
  small.Call();
  EXPECT_EQ(small.mesh->GetVertexCount(), 4);
  EXPECT_TRUE(small.mesh->GetVertexColorUse());
  EXPECT_EQ(small.mesh->GetVertexColor(2), 0xFF000000u);
}

// One bad factor is enough to refuse both arrays, and the message is the same for each.
TEST(DentWorks, RefusedMultipliersLeaveTheMeshAlone) {
  // Covers zero and negative factors, one that would shrink the array, not-a-number, which passes
  // a plain "less than" test, and a product beyond the range of int.
  const float bad[][2] = {{0, 2}, {2, 0}, {0.5f, 2}, {2, -1}, {kNaN, 2}, {3e9f, 2}};
  for (const auto& m : bad) {
    SCOPED_TRACE(testing::Message() << m[0] << " " << m[1]);
    DamageScene s;
    FillGrid(*s.mesh, {});
    const Snapshot before(*s.mesh);
    s.Set(kVertexMultiplier, m[0]);
    s.Set(kIndexMultiplier, m[1]);
    s.Set(kVertexesUsed, 0);
    globalEngine->ClearDebugMessages();
    s.Call();
    EXPECT_TRUE(Snapshot(*s.mesh) == before);
    // The count stays 0, so the mesh still reads as unprepared.
    EXPECT_EQ(s.Get(kVertexesUsed), 0.0f);
    EXPECT_EQ(globalEngine->GetDebugMessages(3),
              std::vector<std::string>{
                  "DamageChannel->vertexfactor or indexfactor is 0!, increasing buffers aborted"});
  }
}

// After an impact the vertex buffer may differ only in the struck records, and these must match
// the arrays field by field. It runs for both index widths, with and without texture set 2, since
// each changes the layout.
TEST(DentWorks, WriteBackCopiesTheListedRecordsAndTheWholeIndexArray) {
  for (bool shortIndices : {false, true})
    for (bool set2 : {false, true}) {
      SCOPED_TRACE(testing::Message() << "16-bit " << shortIndices << " set 2 " << set2);
      DamageScene s;
      MeshOptions o;
      o.shortIndices = shortIndices;
      o.set2 = set2;
      s.Prepare(o);
      s.Set(kRadiusFactor, 1.5f);
      s.Set(kAlpha, 1);
      // An alpha value below 255 changes the colour of struck vertices, so the test can tell them
      // by colour as well as by position.
      s.Set(kAlphaValue, 0x80);
      // Taken after Prepare, so the comparison is with the grown buffer and not with the first
      // one.
      const std::vector<uint8_t> before = Contents(s.mesh->GetVertexBuffer());
      const Snapshot arraysBefore(*s.mesh);
      s.Call();
      const Snapshot after(*s.mesh);
      const std::vector<uint8_t> vertexes = Contents(s.mesh->GetVertexBuffer());
      // Position and normal take 12 bytes each, the colour 4 and each texture set 8: 28 + 2 * 8 =
      // 44, or 52 with set 2.
      const size_t stride = set2 ? 52 : 44;
      ASSERT_EQ(vertexes.size(), stride * s.mesh->GetVertexCount());
      int changed = 0;
      for (int v = 0; v < s.mesh->GetVertexCount(); ++v) {
        const size_t at = v * stride;
        const bool touched = !Snapshot::Same(after.positions[v], arraysBefore.positions[v]) ||
                             after.colours[v] != arraysBefore.colours[v];
        if (!touched) {
          // A vertex the impact did not touch must keep each byte of its record.
          EXPECT_EQ(0, std::memcmp(vertexes.data() + at, before.data() + at, stride)) << v;
          continue;
        }
        ++changed;
        const float expected[] = {after.positions[v].x, after.positions[v].y, after.positions[v].z,
                                  after.normals[v].x,   after.normals[v].y,   after.normals[v].z};
        for (int f = 0; f < 6; ++f) EXPECT_EQ(FloatAt(vertexes, at + 4 * f), expected[f]);
        // The colour follows position and normal at 24, the sets start at 28, 36 and 44; the
        // offsets 40 and 48 below are the second halves of sets 1 and 2.
        EXPECT_EQ(WordAt(vertexes, at + 24), after.colours[v]);
        EXPECT_EQ(FloatAt(vertexes, at + 28), after.set0[v].x);
        EXPECT_EQ(FloatAt(vertexes, at + 40), after.set1[v].y);
        if (set2) {
          EXPECT_EQ(FloatAt(vertexes, at + 48), after.set2[v].y);
        }
      }
      // Without this the loop would also pass if the impact had struck nothing.
      EXPECT_GT(changed, 3);
      const std::vector<uint8_t> indexes = Contents(s.mesh->GetIndexBuffer());
      const size_t width = shortIndices ? 2 : 4;
      // The sizes must agree before the comparison below reads that many bytes from both.
      ASSERT_EQ(indexes.size(), width * s.mesh->GetIndexCount());
      const void* array = shortIndices ? static_cast<const void*>(s.mesh->GetIndices16())
                                       : static_cast<const void*>(s.mesh->GetIndices32());
      EXPECT_EQ(0, std::memcmp(indexes.data(), array, indexes.size()));
    }
}

// The list names vertices only. An empty one leaves the vertex buffer as it is but still sends the
// index array.
TEST(DentWorks, WriteBackOfAnEmptyListAndWithoutBuffers) {
  DamageScene s;
  s.Prepare();
  const std::vector<uint8_t> before = Contents(s.mesh->GetVertexBuffer());
  // The default grid uses 32-bit indices, so this array exists.
  uint32_t* indexes = s.mesh->GetIndices32();
  indexes[0] = 5;  // changed in place only: the write-back must still copy it
  s.damage->UpdateGPUBuffer({});
  EXPECT_EQ(Contents(s.mesh->GetVertexBuffer()), before);
  EXPECT_EQ(WordAt(Contents(s.mesh->GetIndexBuffer()), 0), 5u);

}

TEST(DentWorks, WriteBackWithoutBuffers) {
  DamageScene none(false);  // no device: no buffers
  none.Prepare();
  none.Set(kAlpha, 1);
  none.Call();
  EXPECT_EQ(none.mesh->GetVertexBuffer(), nullptr);
  // The radius is written only when an impact goes through, so the damage ran even with nothing to
  // write back to.
  EXPECT_GT(none.Get(kRadiusOut), 0.0f);
}

// Makes a hole, resets, then checks that the next call starts over from an unprepared mesh.
TEST(DentWorks, ClearDamageRestoresTheCopyAndPreparesAgain) {
  for (bool set2 : {false, true}) {
    SCOPED_TRACE(set2);
    DamageScene s;
    MeshOptions o;
    o.set2 = set2;
    s.Prepare(o);
    s.Set(kHoleThreshold, 0);
    // The hole sum grows only for impacts below y = 0, so the point and both grids are moved to y
    // = -1.
    s.SetVector(kPosition, D3DXVECTOR3(0.3f, -1, 0.2f));
    FillGrid(*s.original, [&] { MeshOptions below = o; below.y = -1; return below; }());
    FillGrid(*s.mesh, [&] { MeshOptions below = o; below.y = -1; return below; }());
    // The refilled mesh has its small arrays again, so the count of 0 asks for a new preparation:
    // the first call below grows it, the second strikes.
    s.Set(kVertexesUsed, 0);
    s.Call();
    s.Call();
    EXPECT_GT(s.Get(kImpactSum), 0.0f);
    EXPECT_GT(s.Get(kHoleSum), 0.0f);
    s.original->Release();
    FillGrid(*s.original, [&] { MeshOptions below = o; below.y = -1; return below; }());
    // A copy without colours gets an array of its own.
    Daz_DX8_ObjectDataChannel* bare = s.original;
    const Snapshot copy(*bare);
    s.damage->ClearDamage();
    // The comparison includes the array sizes, so the mesh must also have shrunk from 162 vertices
    // to the copy's 81.
    EXPECT_TRUE(Snapshot(*s.mesh) == copy);
    EXPECT_EQ(s.mesh->GetVertexTUUse(2), set2);
    EXPECT_EQ(s.Get(kVertexesUsed), 0.0f);
    EXPECT_EQ(s.Get(kImpactSum), 0.0f);
    EXPECT_EQ(s.Get(kHoleSum), 0.0f);
    EXPECT_NE(s.mesh->GetVertexBuffer(), nullptr);
    // The used count of 0 makes this call prepare again: 81 vertices doubled to 162, with 81 in
    // use.
    s.Call();
    EXPECT_EQ(s.mesh->GetVertexCount(), 2 * 81);
    EXPECT_EQ(s.Get(kVertexesUsed), 81.0f);
  }
}

// The reset also writes to the copy: it gains a colour array of zeros, and the mesh then takes the
// same colours.
TEST(DentWorks, ClearDamageGivesACopyWithoutColoursItsArray) {
  DamageScene s;
  s.Prepare();
  s.original->Release();
  s.original->SetVertexCount(3);
  s.original->SetIndexCount(3);
  for (int v = 0; v < 3; ++v) s.original->SetVertexPosition(D3DXVECTOR3(float(v), 0, 0), v), s.original->SetIndex(v, v);
  s.damage->ClearDamage();
  EXPECT_TRUE(s.original->GetVertexColorUse());
  EXPECT_EQ(s.original->GetVertexColor(0), 0u);
  // The mesh takes the copy's size, even though it differs from the grid that was there.
  EXPECT_EQ(s.mesh->GetVertexCount(), 3);
  EXPECT_EQ(s.mesh->GetVertexColor(0), 0u);
  EXPECT_EQ(s.mesh->GetVertexColor(2), s.original->GetVertexColor(2));
  EXPECT_EQ(s.mesh->GetVertexPosition(2), D3DXVECTOR3(2, 0, 0));
}

// First the value itself for several masses and speeds, then the change of point and normal into
// the mesh's space.
TEST(DentWorks, ImpactValueAndSpace) {
  struct Case {
    const char* what;
    float m1, m2, speed;
    float impact;
  };
  // About 9.99997: against so heavy a partner the reduced mass is nearly the body's own 10.
  const float shore = 1.0f / (1.0f / 3000000.0f + 1.0f / 10.0f);
  // In the small case the reduced mass is 5 and the momentum 2.5; its root over 5000 is about
  // 0.0003, and the second root lifts that to about 0.018. In the last case 1 * 3 is above 1 and
  // takes no second root.
  const Case cases[] = {
      {"masses 0 0", 0, 0, 5, 0},
      {"first mass 0 takes the shore", 0, 10, 1, std::sqrt(std::sqrt(shore) / 5000)},
      {"second mass 0 takes the shore", 10, 0, 1, std::sqrt(std::sqrt(shore) / 5000)},
      {"small impacts take the root", 10, 10, 0.5f, std::sqrt(std::sqrt(2.5f) / 5000)},
      {"at least 1 stays", 2, 2, 25e6f, 1},
      {"factor", 2, 2, 25e6f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DamageScene s;
    s.Prepare();
    s.Set(kMass1, c.m1);
    s.Set(kMass2, c.m2);
    s.Set(kSpeed, c.speed);
    s.Set(kImpactFactor, std::string(c.what) == "factor" ? 3.0f : 1.0f);
    s.Call();
    // Each scene starts with a sum of 0 and strikes once, so the sum is the impact value.
    EXPECT_FLOAT_EQ(s.Get(kImpactSum), c.impact);
  }

  // A turned and moved object: the impact point and normal in its own space; the normal turned
  // toward the origin side.
  for (bool away : {false, true}) {
    DamageScene s;
    s.Prepare();
    D3DXMATRIX turn, move, world;
    D3DXMatrixRotationY(&turn, 0.5f);
    D3DXMatrixTranslation(&move, 5, 2, -3);
    // Turn first, then move: the other order would swing the translation round as well.
    D3DXMatrixMultiply(&world, &turn, &move);
    s.mesh->SetWorldMatrix(world);
    const D3DXVECTOR3 local(0.3f, 1, 0.2f);
    // A length of 2 shows that the normal is not normalised. Of the two directions only +y has to
    // be flipped, and both end as -2.
    const D3DXVECTOR3 localNormal(0, away ? 2.0f : -2.0f, 0);  // +y points away from the origin
    D3DXVECTOR3 point, normal;
    D3DXVec3TransformCoord(&point, &local, &world);
    D3DXVec3TransformNormal(&normal, &localNormal, &world);
    s.SetVector(kPosition, point);
    s.SetVector(kNormal, normal);
    // A dent would move the reported point along the normal, so dents are off. Alpha is on
    // instead, since a call with every kind off does nothing.
    s.Set(kDents, 0);
    s.Set(kAlpha, 1);
    s.Call();
    const D3DXVECTOR3 p = s.GetVector(kPositionOut);
    EXPECT_NEAR(p.x, local.x, 1e-5);
    EXPECT_NEAR(p.y, local.y, 1e-5);
    EXPECT_NEAR(p.z, local.z, 1e-5);
    const D3DXVECTOR3 n = s.damage->CollisionNormal();
    EXPECT_NEAR(n.x, 0, 1e-5);
    EXPECT_NEAR(n.y, -2, 1e-5);  // not normalised
    EXPECT_NEAR(n.z, 0, 1e-5);
  }
}

// Cutting needs the radius to reach the threshold and holes to be on. The sum needs the threshold
// too, but a point below y = 0 instead of the switch.
TEST(DentWorks, HoleThresholdAndTheSumBelowWater) {
  struct Case {
    float threshold;
    float y;
    float holes;
    bool cut;
    float sum;
  };
  const float r = 1.0f;  // the impact radius of the fixture
  // The next float above r is the smallest threshold that must fail, which shows that a radius
  // equal to the threshold is enough.
  const Case cases[] = {
      {r, -1, 1, true, r},
      {std::nextafter(r, 2.0f), -1, 1, false, 0},
      {r, -1, 0, false, r},  // the sum grows with holes off
      {r, 1, 1, true, 0},    // above water
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threshold << " y " << c.y << " holes " << c.holes);
    DamageScene s;
    MeshOptions o;
    o.y = c.y;
    s.Prepare(o);
    s.SetVector(kPosition, D3DXVECTOR3(0.3f, c.y, 0.2f));
    s.Set(kHoleThreshold, c.threshold);
    s.Set(kHoles, c.holes);
    s.Set(kDents, 0);
    // Keeps a kind of damage on in the row without holes, so that the call still runs and the sum
    // can grow.
    s.Set(kAlpha, 1);
    s.Call();
    EXPECT_EQ(s.Get(kHoleSum), c.sum);
    // A vertex lies about 0.36 from the point, within the radius, so none has to be added and only
    // a cut can change the count of 384.
    EXPECT_EQ(s.Get(kIndexesUsed) != float(8 * 8 * 6), c.cut);
  }
}

// Follows one split in detail: counts, place, index order and the values mixed from the corners.
TEST(DentWorks, AddVertexSplitsTheTriangleUnderTheImpact) {
  DamageScene s;
  s.Prepare();
  // Far from every vertex: the dent radius holds none.
  s.Set(kDentRadiusFactor, 0.1f);
  // Without a dent the new vertex stays exactly where it was made.
  s.Set(kDents, 0);
  s.Set(kAlpha, 1);
  s.Set(kAlphaValue, 0);
  s.SetVector(kPosition, D3DXVECTOR3(0.25f, 1, 0.6f));
  // The quad at x 0..1, z 0..1 is triangles (a, c, d) and (a, d, b); the point lies in (a, c, d).
  const Snapshot before(*s.mesh);
  s.Call();
  // One vertex more, and two triangles more: the third one takes the place of the old.
  ASSERT_EQ(s.Get(kVertexesUsed), 82.0f);
  ASSERT_EQ(s.Get(kIndexesUsed), 384.0f + 6);
  const int n = 81;
  EXPECT_EQ(s.mesh->GetVertexPosition(n), D3DXVECTOR3(0.25f, 1, 0.6f));
  EXPECT_EQ(s.mesh->GetVertexColor(n), 0x00000000u);  // the corners' mean, alpha damaged to 0
  int chosen = -1;
  // The split triangle keeps its place and only its third index changes, so looking for the new
  // number there finds it among the first 128.
  for (int t = 0; t < 128; ++t)
    if (s.mesh->GetIndexes(3 * t + 2) == DWORD(n)) chosen = t;
  ASSERT_GE(chosen, 0);
  // From the earlier snapshot, since the third corner is no longer in its old place.
  const DWORD a = before.indexes[3 * chosen], b = before.indexes[3 * chosen + 1], c = before.indexes[3 * chosen + 2];
  EXPECT_EQ(s.mesh->GetIndexes(3 * chosen), a);
  EXPECT_EQ(s.mesh->GetIndexes(3 * chosen + 1), b);
  // The two other parts in the order they are appended, right behind the 384 old indices.
  const DWORD appended[] = {c, a, DWORD(n), b, c, DWORD(n)};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.mesh->GetIndexes(384 + i), appended[i]);
  // Set 0 is the plain mean, set 1 (all zero here) the weighted one.
  const D3DXVECTOR2 mean =
      (before.set0[a] + before.set0[b] + before.set0[c]) / 3.0f;
  EXPECT_FLOAT_EQ(s.mesh->GetVertexTUV(0, n).x, mean.x);
  EXPECT_FLOAT_EQ(s.mesh->GetVertexTUV(0, n).y, mean.y);
  // Three equal corner normals have themselves as mean.
  EXPECT_EQ(s.mesh->GetVertexNormals(n), D3DXVECTOR3(0, 1, 0));
}

// With no vertex in reach and none to be made, the impact changes neither mesh nor radius and
// point outputs.
TEST(DentWorks, AddVertexFailures) {
  struct Case {
    const char* what;
    D3DXVECTOR3 point;
    float vertexesUsed;  // 0: as prepared
    float indexMultiplier;
  };
  // At (20, 1, 20) no triangle is seen through nearly 2 pi. With factor 1 there are 384 indices,
  // all in use. With 162 vertices in use the array is full.
  const Case cases[] = {
      {"beyond every triangle", {20, 1, 20}, 0, 2},
      {"no index room", {0.25f, 1, 0.6f}, 0, 1},
      {"every vertex in use", {0.25f, 1, 0.6f}, 162, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DamageScene s;
    // Set before Prepare, which grows by it; the vertex count is set after, because Prepare writes
    // 81 there.
    s.Set(kIndexMultiplier, c.indexMultiplier);
    s.Prepare();
    if (c.vertexesUsed > 0) s.Set(kVertexesUsed, c.vertexesUsed);
    s.Set(kDentRadiusFactor, 0.1f);
    s.SetVector(kPosition, c.point);
    // Marks that a finished impact would overwrite.
    s.SetVector(kPositionOut, D3DXVECTOR3(9, 9, 9));
    s.Set(kRadiusOut, -1);
    const Snapshot before(*s.mesh);
    const float used = s.Get(kVertexesUsed);
    s.Call();
    EXPECT_TRUE(Snapshot(*s.mesh) == before);
    EXPECT_EQ(s.Get(kVertexesUsed), used);
    EXPECT_EQ(s.Get(kRadiusOut), -1.0f);
    EXPECT_EQ(s.GetVector(kPositionOut), D3DXVECTOR3(9, 9, 9));
    // The impact value is added before the vertex is tried, so it counts even though the damage
    // fails.
    EXPECT_EQ(s.Get(kImpactSum), 1.0f);
  }
}

// Compares both ways of searching with a plain double loop that takes no shortcuts.
TEST(DentWorks, SearchesByScanAndByTableGiveOneSet) {
  DamageScene s;
  s.Prepare();
  s.Set(kDents, 0);
  s.Set(kAlpha, 1);
  s.Call();  // sets the counts
  const int used = s.damage->IndexesUsed();
  // Looks at each index in the range and adds the start of its triangle; the set drops repeats.
  auto brute = [&](const std::vector<int>& vertexes, int start, int count) {
    std::set<int> out;
    for (int p = start; p < start + count; ++p)
      for (int v : vertexes)
        if (s.mesh->GetIndexes(p) == DWORD(v)) out.insert(p / 3 * 3);
    return out;
  };
  std::vector<int> listed;
  // 78 vertices are above the limit of 75, so from start 0 the table is used.
  for (int v = 3; v < 81; v += 1) listed.push_back(v);  // 78 vertices
  std::set<int> table, scanFrom3, scanShort;
  s.damage->SearchTrianglesInRange(0, used, listed, table);
  // One entry for each vertex of the array, spare ones included, not just those in use.
  EXPECT_EQ(s.damage->IndexLookup().size(), size_t(s.mesh->GetVertexCount()));
  EXPECT_EQ(table, brute(listed, 0, used));
  // The same long list, but a start other than 0 forces the scan.
  s.damage->SearchTrianglesInRange(3, used - 3, listed, scanFrom3);
  EXPECT_EQ(scanFrom3, brute(listed, 3, used - 3));
  // 74 is the longest list that is still scanned from start 0.
  std::vector<int> shorter(listed.begin(), listed.begin() + 74);
  s.damage->SearchTrianglesInRange(0, used, shorter, scanShort);
  EXPECT_EQ(scanShort, brute(shorter, 0, used));
}

// Checks the small helpers at their borders: on the sphere, a zero vector, rounding and channel
// limits.
TEST(DentWorks, SphereTestAnglesAndColours) {
  DamageScene s;
  s.Prepare();
  s.SetVector(kPosition, D3DXVECTOR3(0, 1, 0));
  s.Set(kDents, 0);
  s.Set(kAlpha, 1);
  s.Call();  // the impact point is now (0, 1, 0)
  // At distances 0.5, 3 and 2 from the impact point, so with radius 2 the last one lies exactly on
  // the sphere.
  const D3DXVECTOR3 in(0.5f, 1, 0), out(3, 1, 0), on(2, 1, 0);
  EXPECT_TRUE(s.damage->AllInsideOrOutsideCollision(in, in, in, 2));
  EXPECT_TRUE(s.damage->AllInsideOrOutsideCollision(out, out, out, 2));
  EXPECT_FALSE(s.damage->AllInsideOrOutsideCollision(in, in, on, 2));
  EXPECT_FALSE(s.damage->AllInsideOrOutsideCollision(out, on, out, 2));
  EXPECT_FALSE(s.damage->AllInsideOrOutsideCollision(in, out, out, 2));

  // The second vector has length 3, yet the angle is still a right one.
  EXPECT_FLOAT_EQ(Daz_DentWorks::CalcAngle(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 3, 0)), 3.14159265f / 2);
  EXPECT_TRUE(std::isnan(Daz_DentWorks::CalcAngle(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 3, 0))));

  // The lowest bytes add up to 1 + 1 + 2 = 4, and a third of that rounds down to 1.
  EXPECT_EQ(Daz_DentWorks::CalcAverageColor(0x01010101u, 0x01010101u, 0x01010102u), 0x01010101u);
  EXPECT_EQ(Daz_DentWorks::CalcAverageColor(0xFF00FF01u, 0x01FF00FFu), 0x807F7F80u);  // no carry
  EXPECT_EQ(Daz_DentWorks::CalcAverageColor(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);

  // A vertex exactly at the search radius is not found.
  std::vector<int> found;
  s.damage->SearchVertexesInRange(1.0f, found);
  EXPECT_EQ(found, std::vector<int>{40});  // (1, 1, 0) and the other neighbours lie on the circle
}

namespace {

// A scene with the impact point on vertex 40 at (0, 1, 0) of the prepared grid, normal -y.
struct DentCase {
  const char* what;
  float dentFactor, dentRadius, maxDent, angle;
  DWORD colour;  // of vertex 40 and its neighbour 41 at (1, 1, 0) before the impact
};

// Strikes during construction, so a test only reads the result.
struct DentScene : DamageScene {
  explicit DentScene(const DentCase& c) {
    Prepare();
    SetVector(kPosition, D3DXVECTOR3(0, 1, 0));
    SetVector(kNormal, D3DXVECTOR3(0, -1, 0));
    Set(kDentFactor, c.dentFactor);
    Set(kDentRadiusFactor, c.dentRadius);
    Set(kMaxDent, c.maxDent);
    Set(kDentAngle, c.angle);
    // After Prepare, which would turn white into black, and before the call, which reads how much
    // of the dent is used up.
    mesh->GetColours()[40] = c.colour;
    mesh->GetColours()[41] = c.colour;
    Call();
  }
  // How far the vertex went down from its height of 1; a positive value is along the normal.
  float Moved(int v) { return 1.0f - mesh->GetVertexPosition(v).y; }
};

}  // namespace

// Each row gives the move and colour of the struck vertex. The low byte of the colour holds the
// part of the largest dent already used, 255 being all of it.
TEST(DentWorks, DentTable) {
  // A negative move means that the row does not check it.
  struct Expect {
    DentCase c;
    float centreMove;  // of vertex 40; negative: not checked
    DWORD centreColour;
    float neighbourMove;
  };
  // The move is factor * (radius - distance) / radius, with 0.00001 added to the distance: factor
  // 0.5 and radius 2 give about 0.5 at the centre and 0.25 one unit away. With radius 1 the
  // neighbour is out of reach. A move of about 2 out of 10 stores 0.2 * 255 = 51, or 0x33; 0.5 out
  // of 100 stores 1.
  const Expect table[] = {
      {{"along the dent", 0.5f, 1, 100, 0, 0xFF000000u}, 0.5f * (1 - 0.00001f), 0xFF000001u, 0},
      {{"half way falls to about half", 0.5f, 2, 100, 0, 0xFF000000u}, 0.5f * (2 - 0.00001f) / 2, 0xFF000001u,
       0.5f * (2 - 1.00001f) / 2},
      {{"cut to the allowance", 3, 1, 1, 0, 0xFF000000u}, 1, 0xFF0000FFu, 0},
      {{"about 2 of 10 is 51", 2.001f, 1, 10, 0, 0xFF000000u}, -1, 0xFF000033u, 0},
      {{"a used-up vertex stays", 0.5f, 2, 100, 0, 0xFF0000FFu}, 0, 0xFF0000FFu, 0},
      {{"max dent 0", 0.5f, 2, 0, 0, 0xFF000000u}, 0, 0xFF0000FFu, 0},
      {{"negative max dent acts as 0", 0.5f, 2, -4, 0, 0xFF000000u}, 0, 0xFF0000FFu, 0},
      {{"toward the tip", 0.5f, 2, 100, 1, 0xFF000000u}, 0.5f * (2 - 0.00001f) / 2, 0xFF000001u, -1},
  };
  for (const Expect& e : table) {
    SCOPED_TRACE(e.c.what);
    DentScene s(e.c);
    if (e.centreMove >= 0) {
      EXPECT_NEAR(s.Moved(40), e.centreMove, 1e-6);
    }
    EXPECT_EQ(s.mesh->GetVertexColor(40), e.centreColour);
    if (e.neighbourMove >= 0) {
      EXPECT_NEAR(s.Moved(41), e.neighbourMove, 1e-6);
    }
    // The axis runs through vertex 40, so it must not drift sideways in any row.
    EXPECT_EQ(s.mesh->GetVertexPosition(40).x, 0.0f);
  }

  // The largest move moves the reported impact point along the normal.
  DentScene cut({"", 3, 1, 1, 0, 0xFF000000u});
  // The factor asks for 3 but only 1 is allowed, so the point goes from y = 1 to 0.
  EXPECT_NEAR(cut.GetVector(kPositionOut).y, 0.0f, 1e-6);

  // Tilted normals: toward the impact point, ten parts the old normal.
  DentScene tilt({"", 0.5f, 2, 0, 0, 0xFF000000u});
  // From (1, 1, 0) the impact point lies toward (-1, 0, 0). Ten parts of (0, 1, 0) added give (-1,
  // 10, 0), whose length is the root of 101.
  const D3DXVECTOR3 n = tilt.mesh->GetVertexNormals(41);
  EXPECT_NEAR(n.x, -1 / std::sqrt(101.0f), 1e-6);
  EXPECT_NEAR(n.y, 10 / std::sqrt(101.0f), 1e-6);
  // With a largest dent of 0 the vertex stays put, although its normal tilts.
  EXPECT_EQ(tilt.mesh->GetVertexPosition(41), D3DXVECTOR3(1, 1, 0));
  DentScene used({"", 0.5f, 2, 100, 0, 0xFF0000FFu});
  // A vertex that had used up its dent before the impact keeps its normal too.
  EXPECT_EQ(used.mesh->GetVertexNormals(41), D3DXVECTOR3(0, 1, 0));

  // Toward the tip, a vertex off the axis heads inward as well as down.
  DentScene tip({"", 0.5f, 2, 100, 1, 0xFF000000u});
  EXPECT_LT(tip.mesh->GetVertexPosition(41).x, 1.0f);
  EXPECT_GT(tip.Moved(41), 0.0f);
}

// Only the alpha byte may change; the other three must come through as they were.
TEST(DentWorks, AlphaTable) {
  struct Case {
    float value;
    DWORD before, after;
  };
  // The results are those of a bitwise and: 0xC0 with 128 gives 0x80, but 0x7F with 128 gives 0.
  // For 300, which is 0x12C, just the low byte 0x2C counts.
  const Case table[] = {
      {0, 0xC0123456u, 0x00123456u},   {255, 0xC0123456u, 0xC0123456u}, {128, 0xC0123456u, 0x80123456u},
      {128, 0x7F123456u, 0x00123456u}, {300, 0xFF123456u, 0x2C123456u},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.value);
    DamageScene s;
    s.Prepare();
    s.SetVector(kPosition, D3DXVECTOR3(0, 1, 0));
    s.Set(kDents, 0);
    s.Set(kAlpha, 1);
    s.Set(kAlphaValue, c.value);
    s.mesh->GetColours()[40] = c.before;
    s.mesh->GetColours()[41] = c.before;
    s.Call();
    EXPECT_EQ(s.mesh->GetVertexColor(40), c.after);
    EXPECT_EQ(s.mesh->GetVertexColor(41), c.before);  // on the circle: not struck
  }
}

// Holes and alpha are on as well as dents, so each kind of damage has the chance to pass a bad
// value on.
TEST(DentWorks, BadInputsNeverReachTheMesh) {
  struct Case {
    const char* what;
    std::function<void(DamageScene&)> setUp;
    float impactSum;  // the impact value is summed before radius and dent are worked out
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The first five fail in the impact value itself: masses of -10 and 10 make the reduced mass
  // infinite, and a negative speed or factor ends in the root of a negative number. The other
  // three have a good impact of 1 and fail later, so the sum keeps it.
  const Case cases[] = {
      {"not-a-number speed", [](DamageScene& s) { s.Set(kSpeed, kNaN); }, 0},
      {"negative speed", [](DamageScene& s) { s.Set(kSpeed, -25e6f); }, 0},
      {"masses of opposite sign", [](DamageScene& s) { s.Set(kMass1, -10), s.Set(kMass2, 10); }, 0},
      {"negative impact factor", [](DamageScene& s) { s.Set(kImpactFactor, -1); }, 0},
      {"infinite speed", [=](DamageScene& s) { s.Set(kSpeed, inf); }, 0},
      {"not-a-number radius factor", [](DamageScene& s) { s.Set(kRadiusFactor, kNaN); }, 1},
      {"infinite dent factor", [=](DamageScene& s) { s.Set(kDentFactor, inf); }, 1},
      {"not-a-number normal", [](DamageScene& s) { s.SetVector(kNormal, D3DXVECTOR3(kNaN, 0, 0)); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DamageScene s;
    s.Prepare();
    s.Set(kHoleThreshold, 0);
    s.Set(kHoles, 1);
    s.Set(kAlpha, 1);
    // Below y = 0 with a threshold of 0, so an impact that got through would show in the hole sum.
    s.SetVector(kPosition, D3DXVECTOR3(0.3f, -1, 0.2f));
    // After the common inputs, so that a case can replace any of them.
    c.setUp(s);
    const Snapshot before(*s.mesh);
    s.Call();
    EXPECT_TRUE(Snapshot(*s.mesh) == before);
    EXPECT_EQ(s.Get(kImpactSum), c.impactSum);
    EXPECT_EQ(s.Get(kHoleSum), 0.0f);
  }

  // A dent radius of 0: the new vertex under the point stays where it was made.
  DamageScene zero;
  zero.Prepare();
  zero.Set(kDentRadiusFactor, 0);
  zero.Call();
  // A division by the radius of 0 would leave values here that are not finite.
  EXPECT_TRUE(Snapshot(*zero.mesh).Finite());
  // No vertex is nearer than 0, so one is added to the 81.
  EXPECT_EQ(zero.Get(kVertexesUsed), 82.0f);
  EXPECT_EQ(zero.mesh->GetVertexPosition(81), D3DXVECTOR3(0.3f, 1, 0.2f));
}

TEST(DentWorks, CountsAndIndexesFromTheSceneAreChecked) {
  // Counts beyond the arrays, and an index naming no vertex: every access stays inside.
  DamageScene s;
  s.Prepare();
  // Positions 0 and 5 belong to the first and second triangle, so both halves of the first quad
  // name a vertex that does not exist.
  s.mesh->GetIndices32()[0] = 99999;
  s.mesh->GetIndices32()[5] = 99999;
  // Far more than the arrays hold; the loops have to stop at the real counts.
  s.Set(kVertexesUsed, 1e9f);
  s.Set(kIndexesUsed, 1e9f);
  s.Set(kHoleThreshold, 0);
  s.Set(kHoles, 1);
  s.SetVector(kPosition, D3DXVECTOR3(-3.5f, 1, -3.5f));  // amid the first quad's corners
  s.Call();
  // The call must go through in spite of the bad input, not merely give up.
  EXPECT_GT(s.Get(kRadiusOut), 0.0f);
  EXPECT_TRUE(Snapshot(*s.mesh).Finite());
  EXPECT_LE(s.Get(kVertexesUsed), float(s.mesh->GetVertexCount()));
  EXPECT_LE(s.Get(kIndexesUsed), float(s.mesh->GetIndexCount()));
  // The clamped count still consists of whole triangles.
  EXPECT_EQ(s.damage->IndexesUsed() % 3, 0);

  // 16-bit indices: no vertex number above 65535 is made.
  DamageScene narrow;
  MeshOptions o;
  o.shortIndices = true;
  narrow.Prepare(o);
  // Leaves room for more vertices, so a refusal can't come from a full array.
  narrow.mesh->SetVertexCount(70000);
  // The new vertex would get number 65536, the first that does not fit in 16 bits.
  narrow.Set(kVertexesUsed, 65536);
  // No vertex is that near to the point, so the impact depends on adding one.
  narrow.Set(kDentRadiusFactor, 0.1f);
  const Snapshot before(*narrow.mesh);
  narrow.Call();
  EXPECT_TRUE(Snapshot(*narrow.mesh) == before);
  EXPECT_EQ(narrow.Get(kVertexesUsed), 65536.0f);
}
