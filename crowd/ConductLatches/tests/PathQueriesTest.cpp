// The path behaviours over a pool of path nodes ("Position" and "Size" per node), and the breadth
// search driven through a test behaviour bound to its "Calc Breadth at Offset".
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "LatchTestSupport.h"

namespace {

using Math::Vec3;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// One node of a path. Its index is its place in the list, and the size is the path's width at that
// node.
struct Node {
  Vec3 position;
  float size;
};

// Holds the path's pool and the behaviour run against it. A test calls Nodes, then Start, then
// Bind and Output, then Step: Start takes the pool that Nodes made, and it replaces the run to
// which inputs and outputs are bound.
class PathQueries : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(library.handle, nullptr) << dlerror(); }

  // The path's pool; withSize false leaves the nodes without "Size".
  void Nodes(const std::vector<Node>& list, bool withSize = true) {
    nodes = std::make_unique<Crowd::CohortStore>(Crowd::ContextManager::GetMainContext());
    // Serves as the default of both properties; the float one needs just the first element.
    const float zero[3] = {0, 0, 0};
    auto position = nodes->CreateMemberPropertyFromParameter(
        Crowd::Parameter(Crowd::OWNER_MEMBER, Crowd::TYPE_VECTOR, "Position", Crowd::SCOPE_1, (void*)zero), 0);
    Util::RefCountPtr<Crowd::Property> size;
    if (withSize)
      size = nodes->CreateMemberPropertyFromParameter(
          Crowd::Parameter(Crowd::OWNER_MEMBER, Crowd::TYPE_FLOAT, "Size", Crowd::SCOPE_1, (void*)zero), 0);
    for (size_t i = 0; i < list.size(); ++i) {
      nodes->CreateMember();
      const float p[3] = {list[i].position.x, list[i].position.y, list[i].position.z};
      position->SetDataToCohortPick(nodes.get(), static_cast<int>(i), p);
      // Without "Size" the handle is still null, hence the second check.
      if (withSize) size->SetDataToCohortPick(nodes.get(), static_cast<int>(i), &list[i].size);
    }
  }

  // The index of "Path" differs between behaviours, so the caller gives it. The default of no
  // members suits behaviours whose inputs and outputs are all bound; one that works per member
  // needs some.
  void Start(const char* name, int pathIndex, int members = 0) {
    run = std::make_unique<latchtest::PoolRun>(name, members);
    path = Util::RefCountPtr<Crowd::Property>(new Crowd::CohortPickProperty(Util::String("Path")));
    // A plain pointer that does not own the pool. After another call of Nodes the old pool is
    // gone, so Start must follow before the next step.
    Crowd::CohortPick* selection = nodes.get();
    path->SetData(&selection);
    run->behaviour->BindParameterProperty(pathIndex, path);
  }

  // An output of the test's own, holding `initial` until the behaviour writes it.
  Util::RefCountPtr<Crowd::Property> Output(int index, Crowd::PropertyType type, float initial) {
    // Three floats, so that the same array can start a float or a vector output.
    const float v[3] = {initial, initial, initial};
    Util::RefCountPtr<Crowd::Property> out(
        new Crowd::Property(Crowd::OWNER_BOUND, type, Util::String("out"), Crowd::SCOPE_0, (void*)v));
    // Binding goes by index, so the property's name plays no part. Calling this again for the same
    // index moves the output to a new property.
    run->behaviour->BindParameterProperty(index, out);
    return out;
  }

  // Members are destroyed in reverse order: the run goes before the path's pool, and the library
  // is unloaded last, after everything that uses its code.
  latchtest::Library library;
  std::unique_ptr<Crowd::CohortStore> nodes;
  std::unique_ptr<latchtest::PoolRun> run;
  Util::RefCountPtr<Crowd::Property> path;
};

// Reads the property's data as a float without checking its type, so it fits only properties made
// as TYPE_FLOAT; VectorOf likewise needs three floats.
float FloatOf(const Util::RefCountPtr<Crowd::Property>& p) { return *static_cast<const float*>(p->GetData()); }
Vec3 VectorOf(const Util::RefCountPtr<Crowd::Property>& p) {
  const float* v = static_cast<const float*>(p->GetData());
  return Vec3(v[0], v[1], v[2]);
}

const std::vector<Node> kStraight = {{Vec3(0, 0, 0), 1}, {Vec3(10, 0, 0), 1}, {Vec3(20, 0, 0), 1}};
// Seen from above, a right angle from +x to +z. The middle node is raised to 5 to show that its
// height does not reach the result.
const std::vector<Node> kCorner = {{Vec3(0, 0, 0), 1}, {Vec3(10, 5, 0), 1}, {Vec3(10, 0, 10), 1}};
// The first segment has no length and so no direction of its own.
const std::vector<Node> kRepeated = {{Vec3(0, 0, 0), 1}, {Vec3(0, 0, 0), 1}, {Vec3(10, 0, 0), 1}};

// The normal of a direction (dx, dz) is (dz, -dx). At the corner the normals are (0, -1) and (1,
// 0); their sum scaled to unit length is (0.707, -0.707), and an offset of 2 gives (10 + 1.414, 0,
// -1.414).
TEST_F(PathQueries, NodeOffsetPositionAlongTheBisectorOfTheSegmentNormals) {
  const Vec3 untouched(7, 7, 7);
  // Equal to the output's initial value, so a case expecting it proves that nothing was written.
  const float r = std::sqrt(2.0f);
  struct Case {
    const char* what;
    const std::vector<Node>* path;
    // The index arrives as a float and is truncated towards zero, which is why -0.5 is accepted as
    // node 0 while -1 is not. Values that an int cannot hold must be rejected before the
    // conversion, which C++ leaves undefined for them.
    float index, offset;
    Vec3 expected;
  } cases[] = {
      {"inner node of a straight path: offset to -z", &kStraight, 1, 2, Vec3(10, 0, -2)},
      {"first node: the first segment's normal alone", &kStraight, 0, 2, Vec3(0, 0, -2)},
      {"last node: the last segment's normal alone", &kStraight, 2, -3, Vec3(20, 0, 3)},
      {"-0.5 truncates to node 0", &kStraight, -0.5f, 2, Vec3(0, 0, -2)},
      {"1.9 truncates to node 1", &kStraight, 1.9f, 2, Vec3(10, 0, -2)},
      {"right-angle corner: the bisector, at height 0", &kCorner, 1, 2, Vec3(10 + r, 0, -r)},
      {"a repeated node takes the next segment", &kRepeated, 1, 2, Vec3(0, 0, -2)},
      {"index equal to the node count: nothing", &kStraight, 3, 2, untouched},
      {"index -1: nothing", &kStraight, -1, 2, untouched},
      {"not-a-number: nothing", &kStraight, kNaN, 2, untouched},
      {"beyond the int range: nothing", &kStraight, 3e9f, 2, untouched},
  };
  for (const Case& c : cases) {
    Nodes(*c.path);
    Start("GetPathNodeOffsetPosition", 0);
    run->Bind(1, c.index);
    run->Bind(2, c.offset);
    auto out = Output(3, Crowd::TYPE_VECTOR, 7);
    run->Step();
    const Vec3 got = VectorOf(out);
    EXPECT_NEAR(got.x, c.expected.x, 1e-5f) << c.what;
    // Compared exactly: the height is set to 0, not computed.
    EXPECT_EQ(got.y, c.expected.y) << c.what;
    EXPECT_NEAR(got.z, c.expected.z, 1e-5f) << c.what;
  }
}

TEST_F(PathQueries, NodeOffsetPositionNeedsTwoNodesWithPositionAndSize) {
  // One node, then nodes without "Size", then no nodes. Index 0 exists in the first two, so there
  // it is not the index that stops the write.
  for (int variant = 0; variant < 3; ++variant) {
    if (variant == 0) Nodes({{Vec3(1, 0, 1), 1}});
    if (variant == 1) Nodes(kStraight, false);
    if (variant == 2) Nodes({});
    Start("GetPathNodeOffsetPosition", 0);
    run->Bind(1, 0.0f);
    run->Bind(2, 2.0f);
    auto out = Output(3, Crowd::TYPE_VECTOR, 7);
    run->Step();
    EXPECT_EQ(VectorOf(out).x, 7.0f) << variant;
  }
}

TEST_F(PathQueries, NodePropertiesOfAnotherTypeCountAsMissing) {
  // First a float "Position", laid out last in the node's block, then a vector "Size". Read as
  // the types the queries expect, the float would run past the block's end.
  const float zero[3] = {0, 0, 0};
  for (int swapped = 0; swapped < 2; ++swapped) {
    nodes = std::make_unique<Crowd::CohortStore>(Crowd::ContextManager::GetMainContext());
    // Each pass gets exactly one type wrong: with two floats it is "Position", with two vectors it
    // is "Size". The other property is as expected, so the query has to check both.
    const Crowd::PropertyType sizeType = swapped ? Crowd::TYPE_VECTOR : Crowd::TYPE_FLOAT;
    const Crowd::PropertyType positionType = swapped ? Crowd::TYPE_VECTOR : Crowd::TYPE_FLOAT;
    nodes->CreateMemberPropertyFromParameter(
        Crowd::Parameter(Crowd::OWNER_MEMBER, sizeType, "Size", Crowd::SCOPE_1, (void*)zero), 0);
    nodes->CreateMemberPropertyFromParameter(
        Crowd::Parameter(Crowd::OWNER_MEMBER, positionType, "Position", Crowd::SCOPE_1, (void*)zero), 0);
    // Three nodes make index 1 valid in all the queries below, leaving the wrong type as the sole
    // reason to write nothing.
    for (int i = 0; i < 3; ++i) nodes->CreateMember();

    Start("GetPathNodeOffsetPosition", 0);
    run->Bind(1, 1.0f);
    run->Bind(2, 2.0f);
    auto pos = Output(3, Crowd::TYPE_VECTOR, 7);
    run->Step();
    EXPECT_EQ(VectorOf(pos).x, 7.0f) << swapped;

    Start("PosInPathSegment", 2);
    run->Bind(0, Vec3(1, 0, 1));
    run->Bind(1, 1.0f);
    auto width = Output(3, Crowd::TYPE_FLOAT, -7);
    run->Step();
    EXPECT_EQ(FloatOf(width), -7.0f) << swapped;

    // This behaviour takes its node index per member, so unlike the two above it needs a member to
    // run at all.
    Start("PathWidthAtPosition", 2, 1);
    run->Set("NodeIndex", 0, 1.0f);
    auto out = Output(3, Crowd::TYPE_FLOAT, -7);
    run->Step();
    EXPECT_EQ(FloatOf(out), -7.0f) << swapped;
  }
}

// Index i means the segment from node i - 1 to node i. For (5, 0, 3) the point is 5 along and 3
// across, and the width is 2 + (4 - 2) * 5 / 10 = 3. Beyond either end the width stops at the end
// node's, but the distance along runs on, to 15 or -5. Across is positive towards +z here, the
// opposite side from a positive offset in GetPathNodeOffsetPosition.
TEST_F(PathQueries, PositionInSegmentOffsetsAndWidth) {
  const std::vector<Node> two = {{Vec3(0, 0, 0), 2}, {Vec3(10, 0, 0), 4}};
  struct Case {
    const char* what;
    // Range-checked as a float before any truncation, so -0.5 is rejected here although
    // GetPathNodeOffsetPosition takes it as node 0.
    float index;
    Vec3 position;
    float longitudinal, width, horizontal;  // NaN: not written
  } cases[] = {
      {"inside the segment", 1, Vec3(5, 0, 3), 5, 3, 3},
      {"index 1.9 is node 1", 1.9f, Vec3(5, 0, 3), 5, 3, 3},
      {"beyond the end: the width of the end node", 1, Vec3(15, 0, -2), 15, 4, -2},
      {"before the start: the width of the start node", 1, Vec3(-5, 0, 1), -5, 2, 1},
      {"node 0: its own width, no offsets", 0, Vec3(5, 0, 3), 0, 2, 0},
      {"index equal to the node count", 2, Vec3(5, 0, 3), kNaN, kNaN, kNaN},
      {"-0.5 compared as a float", -0.5f, Vec3(5, 0, 3), kNaN, kNaN, kNaN},
      {"not-a-number", kNaN, Vec3(5, 0, 3), kNaN, kNaN, kNaN},
  };
  for (const Case& c : cases) {
    Nodes(two);
    Start("PosInPathSegment", 2);
    run->Bind(0, c.position);
    run->Bind(1, c.index);
    auto width = Output(3, Crowd::TYPE_FLOAT, -7), horizontal = Output(4, Crowd::TYPE_FLOAT, -7),
         longitudinal = Output(5, Crowd::TYPE_FLOAT, -7);
    run->Step();
    auto expect = [&](const Util::RefCountPtr<Crowd::Property>& p, float want, const char* name) {
      // An output that was not written still holds its initial -7, a value that no case expects as
      // a result.
      EXPECT_NEAR(FloatOf(p), std::isnan(want) ? -7.0f : want, 1e-5f) << c.what << ": " << name;
    };
    expect(longitudinal, c.longitudinal, "longitudinal");
    expect(width, c.width, "width");
    expect(horizontal, c.horizontal, "horizontal");
  }
}

// Binding all three outputs to one property reveals their order, since the last write remains. The
// first step leaves 1, the value across; with that output moved elsewhere the second leaves 3, the
// width, so the distance along came before it.
TEST_F(PathQueries, PositionInSegmentWritesAlongThenWidthThenAcross) {
  Nodes({{Vec3(0, 0, 0), 2}, {Vec3(10, 0, 0), 4}});
  Start("PosInPathSegment", 2);
  run->Bind(0, Vec3(5, 0, 1));  // along 5, width 3, across 1
  run->Bind(1, 1.0f);
  auto all = Output(3, Crowd::TYPE_FLOAT, 0);
  run->behaviour->BindParameterProperty(4, all);
  run->behaviour->BindParameterProperty(5, all);
  run->Step();
  EXPECT_FLOAT_EQ(FloatOf(all), 1.0f);
  auto across = Output(4, Crowd::TYPE_FLOAT, 0);
  run->Step();
  EXPECT_FLOAT_EQ(FloatOf(all), 3.0f);
  EXPECT_FLOAT_EQ(FloatOf(across), 1.0f);

  // Without "Size" the whole query is refused.
  Nodes({{Vec3(0, 0, 0), 2}, {Vec3(10, 0, 0), 4}}, false);
  Start("PosInPathSegment", 2);
  run->Bind(0, Vec3(5, 0, 1));
  run->Bind(1, 1.0f);
  auto none = Output(3, Crowd::TYPE_FLOAT, -7);
  run->Step();
  EXPECT_EQ(FloatOf(none), -7.0f) << "no Size in the path's pool";
}

TEST_F(PathQueries, PathWidthAtEachMembersPosition) {
  Nodes({{Vec3(0, 0, 0), 2}, {Vec3(10, 0, 0), 4}, {Vec3(10, 0, 10), 1}});
  Start("PathWidthAtPosition", 2, 4);
  // Member 0 is on the first segment, member 1 on the second, member 2 asks for an index equal to
  // the node count, and member 3 for the first node, which has no segment before it.
  const float index[] = {1, 2, 3, 0};
  const Vec3 at[] = {Vec3(5, 0, 3), Vec3(10, 0, 5), Vec3(1, 0, 1), Vec3(5, 0, 3)};
  for (int i = 0; i < 4; ++i) {
    run->Set("NodeIndex", i, index[i]);
    run->Set("Position", i, at[i]);
    // Giving the pool a member property of the output's name makes the width go to each member.
    // The -7 shows which members were passed over.
    run->Set("out: Width (Radius)", i, -7.0f);  // held per member
  }
  run->Step();
  // Looks up the pool through the fixture at each call, so after the next Start it reads the new
  // run.
  auto widthOf = [&](int i) {
    return *static_cast<const float*>(
        run->pool.GetMemberPropertyByName("out: Width (Radius)")->GetDataFromCohortPick(&run->pool, i));
  };
  EXPECT_FLOAT_EQ(widthOf(0), 3.0f);
  EXPECT_FLOAT_EQ(widthOf(1), 2.5f);   // halfway from 4 to 1
  EXPECT_FLOAT_EQ(widthOf(2), -7.0f);  // no node 3
  EXPECT_FLOAT_EQ(widthOf(3), 2.0f);   // node 0 alone

  // A member's own path is used where it holds one, but not one from another pool: the node
  // properties were found in the bound path's pool, and their offsets mean nothing elsewhere.
  Crowd::CohortPick tail(nodes.get());
  // Nodes are counted within the pick: its node 1 is node 2 of the pool. At (10, 0, 5) that gives
  // 2.5, whereas node 1 of the bound path would give its end width, 4.
  tail.AddMember(nodes->GetMemberByIndex(1));
  tail.AddMember(nodes->GetMemberByIndex(2));
  Crowd::CohortStore small(Crowd::ContextManager::GetMainContext());
  // Two members, so that index 1 is within this path's count and only its foreign pool can rule it
  // out.
  small.CreateMember();
  small.CreateMember();
  Crowd::CohortPick* const own[] = {&tail, &small};
  Start("PathWidthAtPosition", 2, 2);
  auto ownPath = run->pool.CreateMemberPropertyFromParameter(
      Crowd::Parameter(Crowd::OWNER_MEMBER, Crowd::TYPE_COHORTPICK, "Path", Crowd::SCOPE_1, nullptr), 0);
  for (int i = 0; i < 2; ++i) {
    // The property's value is itself a pointer to a pick, hence the address of the array element.
    ownPath->SetDataToCohortPick(&run->pool, i, &own[i]);
    run->Set("NodeIndex", i, 1.0f);
    run->Set("Position", i, Vec3(10, 0, 5));
    run->Set("out: Width (Radius)", i, -7.0f);
  }
  run->Step();
  EXPECT_FLOAT_EQ(widthOf(0), 2.5f) << "its own path, nodes 1 and 2 of the bound one's pool";
  EXPECT_FLOAT_EQ(widthOf(1), -7.0f) << "a path of another pool";

  // Bound to one property, the output holds the last width written.
  Start("PathWidthAtPosition", 2, 2);
  run->Set("NodeIndex", 0, 1.0f);
  run->Set("Position", 0, Vec3(5, 0, 3));
  // There is no node 5, so the second member writes nothing and the first one's 3 must survive.
  run->Set("NodeIndex", 1, 5.0f);
  auto out = Output(3, Crowd::TYPE_FLOAT, -7);
  run->Step();
  EXPECT_FLOAT_EQ(FloatOf(out), 3.0f);
}

// Answers "Calc Breadth at Offset": the breadth at the search's "out: Offset", from a function.
class BreadthProbe : public Crowd::Behaviour {
 public:
  // Far more probes than any of the searches here needs. Passing it throws, so that an endless
  // search fails its test instead of hanging it.
  static constexpr size_t kRunaway = 10000;

  // Both handles must be the very properties bound to the search, as they are the sole channel
  // between the two: the search leaves its offset in one and finds the answer in the other.
  BreadthProbe(Util::RefCountPtr<Crowd::Property> offset, Util::RefCountPtr<Crowd::Property> breadth,
               std::function<float(float)> at)
      : offset(offset), breadth(breadth), at(at) {}
  // One call is one probe; the members passed in play no part.
  void ProcessMembers(std::vector<Crowd::Member>&, Crowd::Member&) override {
    const float where = FloatOf(offset);
    probes.push_back(where);
    if (probes.size() > kRunaway) throw std::runtime_error("the search does not end");
    const float b = at(where);
    breadth->SetData(&b);
  }
  std::vector<float> probes;

 private:
  Util::RefCountPtr<Crowd::Property> offset, breadth;
  std::function<float(float)> at;
};

class BreadthSearch : public PathQueries {
 protected:
  // The search's result and the offsets it probed; the breadth needed is 5.
  float Search(float start, float end, float length, std::function<float(float)> breadthAt) {
    // The search uses no path, so this replaces Nodes and Start. Its pool is empty, and the
    // behaviour still has to run once per step.
    run = std::make_unique<latchtest::PoolRun>("FindSegmentOfSufficientBreadth", 0);
    run->Bind(0, start);
    run->Bind(1, end);
    run->Bind(2, length);
    run->Bind(3, 5.0f);
    // The search uses this one property for the offset of each probe and, at the end, for its
    // result. Starting at 123, which no test expects, shows that even a failed search writes its
    // -1.
    auto offset = Output(4, Crowd::TYPE_FLOAT, 123);
    auto breadth = Output(5, Crowd::TYPE_FLOAT, 0);
    probe = Util::RefCountPtr<BreadthProbe>(new BreadthProbe(offset, breadth, breadthAt));
    probe->BindParameters(&run->pool);  // a pool to run over when triggered
    Util::RefCountPtr<Crowd::BehaviourProperty> trigger(
        new Crowd::BehaviourProperty(Util::String("Calc Breadth at Offset")));
    trigger->SetBehaviour(Util::RefCountPtr<Crowd::Behaviour>(probe));
    run->behaviour->BindParameterProperty(6, Util::RefCountPtr<Crowd::Property>(trigger));
    run->Step();
    return FloatOf(offset);
  }
  // Belongs to the latest Search; the next one makes a new probe and leaves this reference
  // dangling.
  const std::vector<float>& Probes() const { return probe->probes; }

  Util::RefCountPtr<BreadthProbe> probe;
};

const auto kWide = [](float) { return 6.0f; };
const auto kNarrow = [](float) { return 1.0f; };
// Exactly the needed 5 everywhere else, so these searches also show that an equal breadth is
// enough. The exact comparison works because the offsets probed are whole numbers.
auto NarrowAt(float offset) {
  return [offset](float at) { return at == offset ? 4.0f : 5.0f; };
}

// The step is a quarter of the length, here 1, and a run needs four sufficient probes in a row;
// its first offset is the result. The end is exclusive: with end 3 the offset 3 is not probed, so
// the run stays one short.
TEST_F(BreadthSearch, FourWideProbesFromTheStart) {
  EXPECT_EQ(Search(0, 10, 4, kWide), 0.0f);
  EXPECT_EQ(Probes(), (std::vector<float>{0, 1, 2, 3}));
  // Room for three probes only.
  EXPECT_EQ(Search(0, 3, 4, kWide), -1.0f);
  EXPECT_EQ(Probes(), (std::vector<float>{0, 1, 2}));
  // An empty range probes nothing.
  EXPECT_EQ(Search(5, 5, 4, kWide), -1.0f);
  EXPECT_TRUE(Probes().empty());
}

TEST_F(BreadthSearch, ARunThatFailsEarlyRestartsAndOneThatFailsAtItsFourthEnds) {
  // The run from 0 fails at offset 1, so the next starts one step later, at 2, and succeeds there
  // with 2, 3, 4 and 5.
  EXPECT_EQ(Search(0, 20, 4, NarrowAt(1)), 2.0f);
  EXPECT_EQ(Probes(), (std::vector<float>{0, 1, 2, 3, 4, 5}));
  // Wide again from 4 on, but the run from 0 failed at its fourth probe.
  EXPECT_EQ(Search(0, 20, 4, NarrowAt(3)), -1.0f);
  EXPECT_EQ(Probes(), (std::vector<float>{0, 1, 2, 3}));
  // Failing everywhere: one probe a run, to the end of the range.
  EXPECT_EQ(Search(0, 3, 4, kNarrow), -1.0f);
  EXPECT_EQ(Probes(), (std::vector<float>{0, 1, 2}));
}

// Every breadth here would be sufficient, so only the check of the inputs can produce the -1, and
// it must come before the first probe.
TEST_F(BreadthSearch, NoStepOrNoFiniteRangeEndsAtOnce) {
  const struct {
    float start, end, length;
  } cases[] = {{0, 10, 0}, {0, 10, -4}, {0, 10, kNaN}, {0, 10, kInf}, {kNaN, 10, 4}, {0, kInf, 4}, {-kInf, 10, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(Search(c.start, c.end, c.length, kWide), -1.0f) << c.start << " " << c.end << " " << c.length;
    EXPECT_TRUE(Probes().empty()) << c.start << " " << c.end << " " << c.length;
  }
}

// Neighbouring floats near 1e8 are 8 apart, so a step of 1 / 4 disappears in the sum. The search
// must notice that its offset no longer moves, as the range's end would never be reached.
TEST_F(BreadthSearch, AStepLostToRoundingEndsTheSearch) {
  // 1e8 + 0.25 is 1e8 in float: every failing run would start again where it began.
  EXPECT_EQ(Search(1e8f, 2e8f, 1, kNarrow), -1.0f);
  EXPECT_EQ(Probes(), (std::vector<float>{1e8f}));
  // Wide there, the four probes at one offset still make a result, as at any offset.
  EXPECT_EQ(Search(1e8f, 2e8f, 1, kWide), 1e8f);
  EXPECT_EQ(Probes().size(), 4u);
}

}  // namespace
