/*
 * Wraps the GTS library's calls to create, copy, grow, measure and destroy surfaces behind null
 * checks, and carries the boolean time-out through save and load. Faces built here meet along
 * shared edge objects: AddTriangle looks for an existing edge before making one, and
 * GeneratePyramid hands the same edges to neighbouring sides. A surface returned from here stays
 * the caller's until it is passed to DestroySurface.
 */
#include "Daz_GTS.h"

#include <cstring>

namespace {

// Reuses the edge that already joins a and b, in either direction, so that neighbouring faces
// share one edge object. With two separate edges in one place, the library would see two borders
// and the surface would not count as closed.
GtsEdge* EdgeBetween(GtsSurface* surface, GtsVertex* a, GtsVertex* b) {
  GtsSegment* joined = gts_vertices_are_connected(a, b);
  if (joined && GTS_IS_EDGE(joined)) return GTS_EDGE(joined);
  return gts_edge_new(surface->edge_class, a, b);
}

}  // namespace

Daz_GTS* Daz_GTS::Find(EngineInterface* engine) {
  // The unchecked cast relies on a channel found under TypeGuid() being a Daz_GTS; a null result
  // stays null.
  R3o_Channel* channel = engine ? engine->FindSceneChannel(TypeGuid()) : nullptr;
  return static_cast<Daz_GTS*>(channel);
}

GtsFace* Daz_GTS::AddTriangle(GtsSurface* surface, GtsVertex* a, GtsVertex* b, GtsVertex* c) {
  // Corners are compared as objects, not by position.
  if (!surface || !a || !b || !c || a == b || b == c || a == c) return nullptr;
  GtsFace* face = gts_face_new(surface->face_class, EdgeBetween(surface, a, b), EdgeBetween(surface, b, c),
                               EdgeBetween(surface, c, a));
  gts_surface_add_face(surface, face);
  return face;
}

Daz_GTS::Daz_GTS() { SetChannelName("GTS"); }

// The service's own operations never call each other through the virtual table, so a
// counting service sees each request once.
GtsSurface* Daz_GTS::CreateSurface() {
  return gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(), gts_vertex_class());
}

GtsSurface* Daz_GTS::CreateSurface(GtsSurfaceClass* surfaceClass, GtsFaceClass* faceClass, GtsEdgeClass* edgeClass,
                                   GtsVertexClass* vertexClass) {
  if (!surfaceClass || !faceClass || !edgeClass || !vertexClass) return nullptr;
  return gts_surface_new(surfaceClass, faceClass, edgeClass, vertexClass);
}

void Daz_GTS::DestroySurface(GtsSurface* surface) {
  if (surface) gts_object_destroy(GTS_OBJECT(surface));
}

GtsSurface* Daz_GTS::CopySurface(GtsSurface* surface) {
  if (!surface) return nullptr;
  // The copy starts as an empty surface of the source's own runtime class, so a derived surface
  // class is kept; gts_surface_copy then fills it and returns it.
  GtsSurface* copy = gts_surface_new(GTS_SURFACE_CLASS(GTS_OBJECT(surface)->klass), surface->face_class,
                                     surface->edge_class, surface->vertex_class);
  return gts_surface_copy(copy, surface);
}

void Daz_GTS::AddFaceToSurface(GtsSurface* surface, GtsFace* face) {
  if (surface && face) gts_surface_add_face(surface, face);
}

GtsVertexClass* Daz_GTS::GetVertexClass() { return gts_vertex_class(); }

GtsVertex* Daz_GTS::CreateVertex(GtsVertexClass* vertexClass, double x, double y, double z) {
  if (!vertexClass) return nullptr;
  return gts_vertex_new(vertexClass, x, y, z);
}

void Daz_GTS::GenerateSphere(GtsSurface* surface, int level) {
  // The library asserts on level 0.
  if (surface && level >= 1) gts_surface_generate_sphere(surface, static_cast<guint>(level));
}

bool Daz_GTS::GeneratePyramid(GtsSurface* surface, GtsVertex* apex) {
  if (!surface || !apex || gts_surface_face_number(surface) != 1) return false;
  GtsFace* base = gtswalk::Faces(surface)[0];
  GtsVertex* v[3];
  GtsEdge* e[3];
  gts_triangle_vertices_edges(GTS_TRIANGLE(base), nullptr, &v[0], &v[1], &v[2], &e[0], &e[1], &e[2]);
  // An apex that is a base corner would need an edge from a vertex to itself. The test comes
  // before the first new edge, so a refusal leaves nothing behind.
  if (apex == v[0] || apex == v[1] || apex == v[2]) return false;
  // Edge e[i] joins v[i] and v[(i + 1) % 3]; one edge from each corner to the apex.
  GtsEdge* toApex[3];
  for (int i = 0; i < 3; ++i) toApex[i] = gts_edge_new(surface->edge_class, v[i], apex);
  for (int i = 0; i < 3; ++i) {
    // For i = 2 the side uses e[2] (v[2] to v[0]), toApex[0] and toApex[2]. Each apex edge thus
    // serves two sides, and the result has 4 faces, 6 edges and 4 vertices.
    GtsFace* side = gts_face_new(surface->face_class, e[i], toApex[(i + 1) % 3], toApex[i]);
    gts_surface_add_face(surface, side);
    // Against the base and the sides already added: one consistent orientation.
    if (!gts_face_is_compatible(side, surface)) gts_triangle_revert(GTS_TRIANGLE(side));
  }
  return true;
}

void Daz_GTS::GetSurfaceBoundingBox(GtsSurface* surface, D3DXMATRIX* matrix) {
  if (!surface || !matrix) return;
  std::memset(static_cast<void*>(matrix), 0, sizeof(*matrix));
  // The library gives an inverted box for a surface without faces.
  if (gts_surface_face_number(surface) == 0) return;
  GtsBBox* box = gts_bbox_surface(gts_bbox_class(), surface);
  if (!box) return;
  // Example: x from 2 to 6 gives _11 = 4 and _41 = 4, so -0.5 maps to 2 and 0.5 to 6.
  matrix->_11 = static_cast<float>(box->x2 - box->x1);
  matrix->_22 = static_cast<float>(box->y2 - box->y1);
  matrix->_33 = static_cast<float>(box->z2 - box->z1);
  matrix->_41 = static_cast<float>((box->x1 + box->x2) / 2);
  matrix->_42 = static_cast<float>((box->y1 + box->y2) / 2);
  matrix->_43 = static_cast<float>((box->z1 + box->z2) / 2);
  matrix->_44 = 1.0f;
  gts_object_destroy(GTS_OBJECT(box));
}

bool Daz_GTS::SaveChannel(R3oFileSaver& saver) {
  if (!R3o_Channel::SaveChannel(saver)) return false;
  // The block size must match the 4 that LoadChannel expects, or the value is skipped on load.
  return saver.SaveTag("BTMO") && saver.SaveBlockSize(4) && saver.SaveDataToFile(&_booleanTimeout, 4);
}

bool Daz_GTS::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!R3o_Channel::LoadChannel(loader, group)) return false;
  if (loader.GetInfoIfTag("BTMO")) {
    // Read into a local first, so a failed read keeps the present time-out; so does a file without
    // the tag.
    float seconds = 0;
    if (loader.GetSizeDataBlock(false) == 4 && loader.CopyTagDataToPointer(&seconds))
      _booleanTimeout = seconds;
    else
      loader.SkipCurrentTag();
  }
  return true;
}

CHANNEL_PLUGIN_ENTRY_EX(Daz_GTS, "GTS", Daz_GTS::TypeGuid(), Daz_GTS::TypeGuid(), 7, 1)
