/*
 * Breaks a sphere around a centre into thin pyramids, one for each face. GenerateSurfaces builds
 * the sphere at the level read from link 0, scales its vertices, evenly or each by a random
 * amount, and moves them to the centre. It then shrinks each face slightly, copies it, and joins
 * the copy to an apex near the centre. The shards go to the collection, while the sphere itself is
 * returned.
 */
#include "Daz_Kestrel_Radial.h"

#include <cmath>
#include <vector>

#include "Defines/FloatToInt.h"
#include "SurfaceLinks.h"
#include "crt.h"

namespace {

gint Transform(gpointer item, gpointer data) {
  gts_point_transform(GTS_POINT(item), static_cast<GtsMatrix*>(data));
  return 0;
}

// scale about the origin, then moved by offset
GtsMatrix* ScaleThenMove(double scale, const GtsVector offset) {
  GtsVector factors = {scale, scale, scale};
  GtsMatrix* s = gts_matrix_scale(nullptr, factors);
  GtsMatrix* t = gts_matrix_translate(nullptr, const_cast<gdouble*>(offset));
  // The right-hand factor acts first, so the scale leaves the offset alone: with scale 2 and
  // offset 10, x = 1 becomes 12, where the other order would give 22.
  GtsMatrix* m = gts_matrix_product(t, s);
  gts_matrix_destroy(s);
  gts_matrix_destroy(t);
  return m;
}

}  // namespace

Daz_Kestrel_Radial::Daz_Kestrel_Radial() {
  SetChildCreationCount(0);
  SetChildCreateType(SurfaceLink(0, "Refinement", "Value", HostTypes::Value), 0);
}

void Daz_Kestrel_Radial::DoDependencyInit(R3o_List* list) { AddChannelGuidDepend(HostTypes::Value, list); }

// Gives 1 when nothing is linked, and 0 as the sign of a refused level, on which GenerateSurfaces
// stops before it creates anything.
int Daz_Kestrel_Radial::Level() {
  auto* refinement = LinkedAs<Daz_FloatChannel>(this, 0, HostTypes::Value);
  if (!refinement) return 1;
  const float level = refinement->GetFloat();
  // Written as a negation so that a value that is not a number also falls back to 1.
  if (!(level >= 1.0f)) return 1;
  if (level >= static_cast<float>(kMaxLevel + 1)) {
    SurfaceMessage(FormatString("Kestrel Radial: refinement %g refused, the largest level is %d.", level, kMaxLevel));
    return 0;
  }
  return CoreFramework::FloatToInt(level);
}

GtsSurface* Daz_Kestrel_Radial::GenerateSurfaces(D3DXVECTOR3 centre, D3DXVECTOR3, float base, float random,
                                                 Daz_FacetBag* out) {
  Daz_GTS* service = Service();
  if (!out || !service) return nullptr;
  const int level = Level();
  if (level == 0) return nullptr;

  GtsSurface* sphere = service->CreateSurface();
  service->GenerateSphere(sphere, level);
  const GtsVector c = {centre.x, centre.y, centre.z};
  const std::vector<GtsVertex*> vertices = gtswalk::Vertices(sphere);
  if (random == 0.0f) {
    GtsMatrix* m = ScaleThenMove(base, c);
    for (GtsVertex* v : vertices) gts_point_transform(GTS_POINT(v), m);
    gts_matrix_destroy(m);
  } else {
    for (GtsVertex* v : vertices) {
      const int r = crt::rand();
      // The scale runs from base upward: with base 10 and random 2, a draw of 0 gives 10 and a
      // draw of 32767 gives 12.
      GtsMatrix* m = ScaleThenMove(static_cast<double>(r) / 32767 * random + base, c);
      gts_point_transform(GTS_POINT(v), m);
      gts_matrix_destroy(m);
    }
  }

  // Each face shrinks toward the centre (not the origin, which would move far shards off the
  // sphere): its vertices are shared with the sphere, so a vertex moves once per face holding it.
  const GtsVector back = {-c[0], -c[1], -c[2]};
  GtsMatrix* toOrigin = gts_matrix_translate(nullptr, const_cast<gdouble*>(back));
  GtsMatrix* shrinkAndReturn = ScaleThenMove(0.999, c);
  // Applied right to left: to the origin, shrink, and back. With the centre at x = 100, a vertex
  // at 110 goes to 10, then 9.99, then 109.99.
  GtsMatrix* shrink = gts_matrix_product(shrinkAndReturn, toOrigin);
  gts_matrix_destroy(toOrigin);
  gts_matrix_destroy(shrinkAndReturn);

  for (GtsFace* face : gtswalk::Faces(sphere)) {
    double n[3];
    gts_triangle_normal(GTS_TRIANGLE(face), &n[0], &n[1], &n[2]);
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A face without area has a zero normal; it is left at zero, which puts the apex exactly on
    // the centre instead of dividing by zero.
    if (length > 0)
      for (double& x : n) x /= length;
    GtsVertex* apex = service->CreateVertex(service->GetVertexClass(), centre.x + 0.001 * n[0],
                                            centre.y + 0.001 * n[1], centre.z + 0.001 * n[2]);
    GtsSurface* single = service->CreateSurface();
    service->AddFaceToSurface(single, face);
    // This moves the sphere's own vertices: one shared by six faces ends at 0.999 to the sixth
    // power, about 0.994, of its distance from the centre.
    gts_surface_foreach_vertex(single, Transform, shrink);
    // The pyramid is built on a copy because the face in single still belongs to the sphere that
    // is returned.
    GtsSurface* shard = service->CopySurface(single);
    service->DestroySurface(single);
    service->GeneratePyramid(shard, apex);
    out->AddSurface(shard);
  }
  gts_matrix_destroy(shrink);
  return sphere;
}

CHANNEL_PLUGIN_ENTRY(Daz_Kestrel_Radial, "Kestrel Radial", Daz_Kestrel_Radial::TypeGuid(),
                     Daz_Kestrel_Generator::TypeGuid())
