// The service's boolean operation: volumes of box and sphere combinations worked out by hand,
// inputs left as they were, and the inputs it refuses without ending the host.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cmath>

#include "GtsTestKit.h"

namespace {

using gtstest::FacesOf;
using gtstest::MakeBox;
using gtstest::MakeSphere;
using gtstest::ShapeOf;
using gtstest::VerticesOf;

enum Op { Union, FirstMinusSecond, SecondMinusFirst, Intersection };
// Indexed by Op, so the rows must stay in the order of the enum. Each pair names the part kept of
// the first and of the second surface: for FirstMinusSecond, the first's faces outside the second
// and the second's faces inside the first, which become the walls of the cut.
const GtsBooleanOperation kClasses[4][2] = {
    {GTS_1_OUT_2, GTS_2_OUT_1}, {GTS_1_OUT_2, GTS_2_IN_1}, {GTS_1_IN_2, GTS_2_OUT_1}, {GTS_1_IN_2, GTS_2_IN_1}};

GtsSurface* Apply(Daz_GTS& gts, GtsSurface* a, GtsSurface* b, Op op) {
  return gts.ApplyBooleanOperation(a, b, kClasses[op][0], kClasses[op][1]);
}

// Shifts the vertices in place and returns the same pointer, so it can wrap a Make call without
// leaving a second surface to destroy.
GtsSurface* Moved(GtsSurface* s, double dx, double dy, double dz) {
  for (GtsVertex* v : VerticesOf(s)) {
    GTS_POINT(v)->x += dx;
    GTS_POINT(v)->y += dy;
    GTS_POINT(v)->z += dz;
  }
  return s;
}

// A closed, manifold, orientable result of that volume; -1 for an empty result.
void ExpectVolume(Daz_GTS& gts, GtsSurface* a, GtsSurface* b, Op op, double volume, const char* what) {
  // Taken before the operation, so that the inputs can be compared with themselves afterwards.
  const guint facesA = gts_surface_face_number(a), facesB = gts_surface_face_number(b);
  const double volumeA = gts_surface_volume(a), volumeB = gts_surface_volume(b);
  GtsSurface* r = Apply(gts, a, b, op);
  // A failed ASSERT returns from this helper only; the caller's loop goes on with its next
  // operation.
  ASSERT_NE(r, nullptr) << what << " op " << op;
  // An empty result is still a surface, with no faces; null would mean that the operation failed.
  if (volume < 0) {
    EXPECT_EQ(gts_surface_face_number(r), 0u) << what << " op " << op;
  } else {
    gtstest::Shape shape = ShapeOf(r);
    EXPECT_TRUE(shape.closed && shape.manifold && shape.orientable) << what << " op " << op;
    EXPECT_NEAR(gts_surface_volume(r), volume, 1e-9) << what << " op " << op;
  }
  // Destroyed before the inputs are checked, so the checks below also show that the result's
  // destruction took nothing from them.
  gts.DestroySurface(r);
  EXPECT_EQ(gts_surface_face_number(a), facesA) << what;
  EXPECT_EQ(gts_surface_face_number(b), facesB) << what;
  // Compared exactly, with no tolerance: the inputs' coordinates must not have moved at all.
  EXPECT_EQ(gts_surface_volume(a), volumeA) << what;
  EXPECT_EQ(gts_surface_volume(b), volumeB) << what;
}

// The first box is the unit cube, and no face of the second lies in one of its planes. For
// "crossing one side" the second measures 1 by 0.5 by 0.5, volume 0.25, and half of it is inside:
// intersection 0.125, union 1 + 0.25 - 0.125 = 1.125, differences 1 - 0.125 = 0.875 and 0.25 -
// 0.125 = 0.125.
TEST(GtsBoolean, BoxCombinations) {
  Daz_GTS gts;
  struct Case {
    const char* what;
    double b[6];
    double volumes[4];  // union, first - second, second - first, intersection; -1 empty
  } cases[] = {
      {"crossing one side", {0.5, 0.25, 0.25, 1.5, 0.75, 0.75}, {1.125, 0.875, 0.125, 0.125}},
      {"passing through", {-0.5, 0.3, 0.3, 1.5, 0.7, 0.7}, {1.16, 0.84, 0.16, 0.16}},
      {"inside", {0.3, 0.3, 0.3, 0.7, 0.7, 0.7}, {1, 0.936, -1, 0.064}},
      {"apart", {2, 0, 0, 3, 1, 1}, {2, 1, 1, -1}},
  };
  for (const Case& c : cases) {
    GtsSurface* a = MakeBox(0, 0, 0, 1, 1, 1);
    GtsSurface* b = MakeBox(c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], c.b[5]);
    // The four operations share one pair of inputs, so each also runs on surfaces that the earlier
    // ones have used.
    for (int op = 0; op < 4; ++op) ExpectVolume(gts, a, b, static_cast<Op>(op), c.volumes[op], c.what);
    gts.DestroySurface(a);
    gts.DestroySurface(b);
  }
}

// Where faces touch in a plane the library's result depends on the order it happens to visit
// faces in: it either gives the right solid or none (with a message), never a wrong one.
TEST(GtsBoolean, BoxesSharingFacePlanesGiveTheRightSolidOrNone) {
  Daz_GTS gts;
  struct Case {
    const char* what;
    double b[6];
    double volumes[4];
  } cases[] = {
      {"sharing four planes", {0.5, 0, 0, 1.5, 1, 1}, {1.5, 0.5, 0.5, 0.5}},
      {"sharing one plane", {0.5, 0.25, 0, 1.5, 0.75, 0.5}, {1.125, 0.875, 0.125, 0.125}},
      {"sharing a plane inside", {0.3, 0.3, 0, 0.7, 0.7, 0.5}, {1, 0.92, -1, 0.08}},
      {"touching outside", {0.25, 0.25, -0.5, 0.75, 0.75, 0}, {1.125, 1, 0.125, -1}},
  };
  for (const Case& c : cases) {
    GtsSurface* a = MakeBox(0, 0, 0, 1, 1, 1);
    GtsSurface* b = MakeBox(c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], c.b[5]);
    for (int op = 0; op < 4; ++op) {
      // Cleared for each operation, so a message read below belongs to this one.
      globalEngine->ClearDebugMessages();
      GtsSurface* r = Apply(gts, a, b, static_cast<Op>(op));
      if (!r) {
        // rfind with position 0 can match only at the start, which makes it a test for the prefix;
        // the rest of the text is left open.
        EXPECT_EQ(globalEngine->LastDebugMessage(1).rfind("GTS: boolean operation failed: ", 0), 0u);
        continue;
      }
      // An empty result may come as the touching faces twice over, enclosing nothing.
      gtstest::Shape shape = ShapeOf(r);
      // A result without faces passes whichever operation gave it; the volume check then rejects
      // it wherever a solid was due.
      EXPECT_TRUE(shape.faces == 0 || (shape.closed && shape.manifold && shape.orientable)) << c.what << " op " << op;
      // The -1 that marks an empty result becomes a volume of 0 here, so "touching outside"
      // expects 0 for its intersection, while its union expects 1 + 0.125 = 1.125.
      EXPECT_NEAR(gts_surface_volume(r), std::max(0.0, c.volumes[op]), 1e-9) << c.what << " op " << op;
      gts.DestroySurface(r);
    }
    gts.DestroySurface(a);
    gts.DestroySurface(b);
  }
}

// The surfaces do not cross, so both boxes survive whole, the inner one as the wall of a cavity:
// 12 + 12 faces and 8 + 8 vertices.
TEST(GtsBoolean, ABoxInsideLeavesADifferenceOfTwoShells) {
  Daz_GTS gts;
  GtsSurface* a = MakeBox(0, 0, 0, 1, 1, 1);
  GtsSurface* b = MakeBox(0.3, 0.3, 0.3, 0.7, 0.7, 0.7);
  GtsSurface* r = Apply(gts, a, b, FirstMinusSecond);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(gts_surface_face_number(r), 24u);
  EXPECT_EQ(gts_surface_vertex_number(r), 16u);
  // Its own vertices: none is an input's.
  for (GtsVertex* v : VerticesOf(r))
    for (GtsSurface* input : {a, b})
      for (GtsVertex* w : VerticesOf(input)) EXPECT_NE(v, w);
  for (GtsSurface* s : {a, b, r}) gts.DestroySurface(s);
}

// These volumes are not known beforehand, so the four results are checked against each other and
// the inputs: union = a + b - intersection, and each difference = its own sphere - intersection.
TEST(GtsBoolean, SpheresInGeneralPosition) {
  Daz_GTS gts;
  GtsSurface* a = MakeSphere(2);
  // Three unequal offsets keep the two equal meshes from lining up along an axis.
  GtsSurface* b = Moved(MakeSphere(2), 0.31, 0.17, 0.07);
  double v[4];
  for (int op = 0; op < 4; ++op) {
    GtsSurface* r = Apply(gts, a, b, static_cast<Op>(op));
    ASSERT_NE(r, nullptr) << op;
    gtstest::Shape shape = ShapeOf(r);
    EXPECT_TRUE(shape.closed && shape.manifold && shape.orientable) << op;
    v[op] = gts_surface_volume(r);
    gts.DestroySurface(r);
  }
  const double va = gts_surface_volume(a), vb = gts_surface_volume(b);
  // The tolerance is relative, scaled by the volume that is being compared.
  EXPECT_NEAR(v[Union], va + vb - v[Intersection], 1e-9 * v[Union]);
  EXPECT_NEAR(v[FirstMinusSecond], va - v[Intersection], 1e-9 * va);
  EXPECT_NEAR(v[SecondMinusFirst], vb - v[Intersection], 1e-9 * vb);
  EXPECT_GT(v[Intersection], 0.0);
  gts.DestroySurface(a);
  gts.DestroySurface(b);
}

TEST(GtsBoolean, RefusedInputsGiveNullAndAMessage) {
  Daz_GTS gts;
  GtsSurface* box = MakeBox(0, 0, 0, 1, 1, 1);
  GtsSurface* open = MakeBox(0.5, 0.2, 0.2, 1.5, 0.8, 0.8);
  // One missing face leaves a hole with three border edges, which is enough to make the surface
  // open.
  gts_surface_remove_face(open, FacesOf(open)[0]);
  // Two overlapping boxes in one surface: each is closed by itself, but their faces cut through
  // each other.
  GtsSurface* merged = MakeBox(0.5, 0.2, 0.2, 1.5, 0.8, 0.8);
  GtsSurface* other = MakeBox(0.2, 0.5, 0.3, 0.8, 1.5, 0.9);
  // The faces are shared, not copied: from here on both surfaces hold them.
  for (GtsFace* f : FacesOf(other)) gts_surface_add_face(merged, f);
  GtsSurface* sphere = MakeSphere(2);
  // Shifted along x only, unlike the spheres in general position above, which give a result for
  // every operation.
  GtsSurface* offset = Moved(MakeSphere(2), 0.5, 0, 0);
  struct Case {
    GtsSurface *a, *b;
    const char* message;
  } cases[] = {
      {box, box, "GTS: boolean operation refused: the first and the second surface are the same surface"},
      {box, open, "GTS: boolean operation refused: the second surface is not closed"},
      {merged, box, "GTS: boolean operation refused: the first surface intersects itself"},
      {sphere, offset, nullptr},  // the library gives up inside the worker
  };
  for (const Case& c : cases) {
    // Without this, a message from the case before could satisfy the check.
    globalEngine->ClearDebugMessages();
    EXPECT_EQ(Apply(gts, c.a, c.b, Union), nullptr);
    const std::string message = globalEngine->LastDebugMessage(1);
    if (c.message)
      EXPECT_EQ(message, c.message);
    else
      EXPECT_EQ(message.rfind("GTS: boolean operation failed: ", 0), 0u) << message;
  }
  EXPECT_EQ(gts_surface_volume(box), 1.0);
  // The faces that merged also holds survive this, so merged can still be destroyed in the next
  // line.
  gts_object_destroy(GTS_OBJECT(other));
  for (GtsSurface* s : {box, open, merged, sphere, offset}) gts.DestroySurface(s);
  // waitpid returns -1 with ECHILD only when the process has no children left; a worker still
  // running would give 0, and an ended one not yet reaped would give its process id. Clearing
  // errno makes sure that the value comes from this call.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // every worker reaped
  EXPECT_EQ(errno, ECHILD);
}

// pause returns after a signal handler has run, so the loop is needed to keep the worker silent
// for good.
void NeverAnswer() {
  for (;;) pause();
}

TEST(GtsBoolean, AWorkerThatNeverAnswersIsEndedAtTheTimeOutAndReaped) {
  Daz_GTS gts;
  // Short, so that the test does not wait long for the time-out to pass.
  gts.SetBooleanTimeout(0.2f);
  gts.SetBooleanWorkerHook(NeverAnswer);
  GtsSurface* a = MakeBox(0, 0, 0, 1, 1, 1);
  GtsSurface* b = MakeBox(0.5, 0.25, 0.25, 1.5, 0.75, 0.75);
  globalEngine->ClearDebugMessages();
  EXPECT_EQ(Apply(gts, a, b, Union), nullptr);
  EXPECT_EQ(globalEngine->LastDebugMessage(1), "GTS: boolean operation failed: no answer within 0.2 s");
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // With the hook gone and more time allowed, the same service and the same inputs must give the
  // right union, so a time-out leaves nothing behind that spoils the next operation.
  gts.SetBooleanWorkerHook(nullptr);
  gts.SetBooleanTimeout(10);
  GtsSurface* r = Apply(gts, a, b, Union);
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(gts_surface_volume(r), 1.125, 1e-9);
  for (GtsSurface* s : {a, b, r}) gts.DestroySurface(s);
}

}  // namespace
