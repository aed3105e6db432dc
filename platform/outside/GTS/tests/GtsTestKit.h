// Surfaces for the surface tests: a service that counts its calls, boxes and spheres, the
// library's measures of a surface, and a scene over the build's plug-ins with a service in it.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "Daz_GTS.h"
#include "PluginLoader.h"
#include "Scene.h"

namespace gtstest {

// The real service, counting what is asked of it. Live counts the surfaces it made and has
// not destroyed.
class CountingGts : public Daz_GTS {
 public:
  GtsSurface* CreateSurface() override {
    ++creates;
    return Count(Daz_GTS::CreateSurface());
  }
  GtsSurface* CreateSurface(GtsSurfaceClass* s, GtsFaceClass* f, GtsEdgeClass* e, GtsVertexClass* v) override {
    ++creates;
    return Count(Daz_GTS::CreateSurface(s, f, e, v));
  }
  void DestroySurface(GtsSurface* surface) override {
    ++destroys;
    if (surface) {
      ++destroyed[surface];
      order.push_back(surface);
      --live;
    }
    Daz_GTS::DestroySurface(surface);
  }
  GtsSurface* CopySurface(GtsSurface* surface) override {
    ++copies;
    return Count(Daz_GTS::CopySurface(surface));
  }
  GtsSurface* ApplyBooleanOperation(GtsSurface* a, GtsSurface* b, GtsBooleanOperation ca,
                                    GtsBooleanOperation cb) override {
    ++booleans;
    return Count(Daz_GTS::ApplyBooleanOperation(a, b, ca, cb));
  }
  GtsSurface* ConvertToFacets(Daz_DX8_ObjectDataChannel* o, D3DXMATRIX m) override {
    ++toFacets;
    return Count(Daz_GTS::ConvertToFacets(o, m));
  }
  void ConvertFromFacets(GtsSurface* s, Daz_DX8_ObjectDataChannel* o, bool smooth) override {
    ++fromFacets;
    Daz_GTS::ConvertFromFacets(s, o, smooth);
  }
  void GetSurfaceBoundingBox(GtsSurface* s, D3DXMATRIX* m) override {
    ++boxes;
    Daz_GTS::GetSurfaceBoundingBox(s, m);
  }
  // Surfaces handed in from outside the service that it will be asked to destroy.
  GtsSurface* Adopt(GtsSurface* s) { return Count(s); }

  int creates = 0, destroys = 0, copies = 0, booleans = 0, toFacets = 0, fromFacets = 0, boxes = 0;
  int live = 0;
  std::map<GtsSurface*, int> destroyed;
  std::vector<GtsSurface*> order;  // of destruction

 private:
  GtsSurface* Count(GtsSurface* s) {
    if (s) ++live;
    return s;
  }
};

// The axis-aligned box between two corners, as twelve faces wound outward.
inline GtsSurface* MakeBox(double x0, double y0, double z0, double x1, double y1, double z1) {
  GtsSurface* s = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(), gts_vertex_class());
  GtsVertex* v[8];
  for (int i = 0; i < 8; ++i)
    v[i] = gts_vertex_new(s->vertex_class, (i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0);
  const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (const auto& q : quads) {
    Daz_GTS::AddTriangle(s, v[q[0]], v[q[1]], v[q[2]]);
    Daz_GTS::AddTriangle(s, v[q[0]], v[q[2]], v[q[3]]);
  }
  return s;
}

// The box between two corners as meshes carry it: four vertices a side (for the sides' own
// normals), 36 indices, wound as Direct3D draws front faces from outside.
inline void FillBox(Daz_DX8_ObjectDataChannel& o, const float lo[3], const float hi[3]) {
  const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  o.Release();
  o.SetPolygonType(D3DPT_TRIANGLELIST);
  o.SetVertexCount(24);
  o.SetIndexCount(36);
  int index = 0;
  for (int q = 0; q < 6; ++q) {
    for (int k = 0; k < 4; ++k) {
      const int c = quads[q][k];
      o.SetVertexPosition(D3DXVECTOR3((c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1], (c & 4) ? hi[2] : lo[2]),
                          q * 4 + k);
    }
    for (int k : {0, 1, 2, 0, 2, 3}) o.SetIndex(static_cast<DWORD>(q * 4 + k), index++);
  }
}
inline void FillUnitBox(Daz_DX8_ObjectDataChannel& o) {
  const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  FillBox(o, lo, hi);
}

inline GtsSurface* MakeSphere(int level) {
  GtsSurface* s = gts_surface_new(gts_surface_class(), gts_face_class(), gts_edge_class(), gts_vertex_class());
  gts_surface_generate_sphere(s, static_cast<guint>(level));
  return s;
}

struct Shape {
  guint faces, edges, vertices;
  bool closed, orientable, manifold;
};

inline Shape ShapeOf(GtsSurface* s) {
  return {gts_surface_face_number(s), gts_surface_edge_number(s), gts_surface_vertex_number(s),
          gts_surface_is_closed(s) != 0, gts_surface_is_orientable(s) != 0, gts_surface_is_manifold(s) != 0};
}

// A closed, orientable and manifold surface of those counts.
inline void ExpectSolid(GtsSurface* s, guint faces, guint edges, guint vertices) {
  ASSERT_NE(s, nullptr);
  Shape shape = ShapeOf(s);
  EXPECT_EQ(shape.faces, faces);
  EXPECT_EQ(shape.edges, edges);
  EXPECT_EQ(shape.vertices, vertices);
  EXPECT_TRUE(shape.closed);
  EXPECT_TRUE(shape.orientable);
  EXPECT_TRUE(shape.manifold);
}

inline std::vector<GtsVertex*> VerticesOf(GtsSurface* s) { return gtswalk::Vertices(s); }
inline std::vector<GtsFace*> FacesOf(GtsSurface* s) { return gtswalk::Faces(s); }

// A scene over the build's plug-ins with a surface service made first: the real one, or a
// counting one when asked.
struct SurfaceScene {
  explicit SurfaceScene(bool counting = false) {
    std::vector<std::string> errors;
    plugins.LoadFolder(DefaultPluginFolder(), errors);
    for (const std::string& e : errors) ADD_FAILURE() << e;
    if (counting) {
      PluginLibrary* lib = plugins.Find(Daz_GTS::TypeGuid());
      EXPECT_NE(lib, nullptr);
      counter = new CountingGts;
      scene.Adopt(counter, lib ? lib->Type() : nullptr);
      service = counter;
    } else {
      service = static_cast<Daz_GTS*>(Make(Daz_GTS::TypeGuid()));
    }
  }
  R3o_Channel* Make(const GUID& type) {
    std::string error;
    R3o_Channel* c = scene.CreateChannel(type, &error);
    EXPECT_NE(c, nullptr) << error;
    return c;
  }
  Daz_FloatChannel* Value(float v) {
    auto* f = static_cast<Daz_FloatChannel*>(scene.CreateChannel(HostTypes::Value));
    f->SetFloat(v);
    return f;
  }

  PluginRegistry plugins;
  R3oScene scene{&plugins};
  Daz_GTS* service = nullptr;
  CountingGts* counter = nullptr;
};

}  // namespace gtstest
