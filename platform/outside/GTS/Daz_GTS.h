// Stand-in for the outside surface service: the scene-wide channel through which the surface
// channels create, copy, combine, convert, measure and destroy GTS surfaces. Its operations are
// virtual members in one fixed order, so a test can derive from it and count calls. Every
// operation given a null surface does nothing and gives null or false.
#pragma once
#include <gts.h>

#include <vector>

#include "PluginExport.h"
#include "VaraRavu.h"
#include "d3dx9math.h"

// A surface's faces or vertices in the library's order (which follows its pointer hashing).
namespace gtswalk {
template <class T>
gint Collect(gpointer item, gpointer data) {
  static_cast<std::vector<T*>*>(data)->push_back(static_cast<T*>(item));
  return 0;
}
inline std::vector<GtsFace*> Faces(GtsSurface* s) {
  std::vector<GtsFace*> faces;
  if (s) gts_surface_foreach_face(s, Collect<GtsFace>, &faces);
  return faces;
}
inline std::vector<GtsVertex*> Vertices(GtsSurface* s) {
  std::vector<GtsVertex*> vertices;
  if (s) gts_surface_foreach_vertex(s, Collect<GtsVertex>, &vertices);
  return vertices;
}
}  // namespace gtswalk

class PLUGIN_EXPORT Daz_GTS : public R3o_Channel {
 public:
  // 4658C627-ADEE-4B3F-B59A-9E3CC5D1F43E
  static GUID TypeGuid() { return {0x4658C627, 0xADEE, 0x4B3F, {0xB5, 0x9A, 0x9E, 0x3C, 0xC5, 0xD1, 0xF4, 0x3E}}; }
  // The scene-wide service of an engine, or null when the scene holds none.
  static Daz_GTS* Find(EngineInterface* engine);
  // Adds the face a, b, c (its normal along (b - a) x (c - a)) of the surface's classes, with
  // any edge that already joins two of its corners; null for a repeated corner.
  static GtsFace* AddTriangle(GtsSurface* surface, GtsVertex* a, GtsVertex* b, GtsVertex* c);

  Daz_GTS();

  // The boolean operation runs in a worker process, so that a library assertion on a
  // degenerate input ends the worker, not the host. The worker is ended when it has not
  // answered within this many seconds (default 10; saved as "BTMO", a 4-byte float).
  void SetBooleanTimeout(float seconds) { _booleanTimeout = seconds; }
  float GetBooleanTimeout() const { return _booleanTimeout; }
  // Tests: called in the worker before it computes.
  void SetBooleanWorkerHook(void (*hook)()) { _workerHook = hook; }

  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;

  // An empty surface of the library's default classes, or of the given ones.
  virtual GtsSurface* CreateSurface();
  virtual GtsSurface* CreateSurface(GtsSurfaceClass* surfaceClass, GtsFaceClass* faceClass, GtsEdgeClass* edgeClass,
                                    GtsVertexClass* vertexClass);
  // Faces, edges and vertices that another surface still holds survive.
  virtual void DestroySurface(GtsSurface* surface);
  // A new surface of the source's four classes with its own vertices, edges and faces.
  virtual GtsSurface* CopySurface(GtsSurface* surface);
  // The face object itself joins the surface.
  virtual void AddFaceToSurface(GtsSurface* surface, GtsFace* face);
  virtual GtsVertexClass* GetVertexClass();
  virtual GtsVertex* CreateVertex(GtsVertexClass* vertexClass, double x, double y, double z);
  // The unit sphere at a refinement level (1: 20 faces, each level four times more); a level
  // below 1 does nothing.
  virtual void GenerateSphere(GtsSurface* surface, int level);
  // Closes a surface of exactly one face into the pyramid over it with the given apex; false,
  // changing nothing, for any other surface.
  virtual bool GeneratePyramid(GtsSurface* surface, GtsVertex* apex);
  // A new surface of the faces of each input that lie in its class's region of the other.
  virtual GtsSurface* ApplyBooleanOperation(GtsSurface* first, GtsSurface* second, GtsBooleanOperation firstClass,
                                            GtsBooleanOperation secondClass);
  // The triangle list of object data, each position transformed by the matrix; null for
  // object data that is not a triangle list.
  virtual GtsSurface* ConvertToFacets(Daz_DX8_ObjectDataChannel* objectData, D3DXMATRIX matrix);
  // The surface's triangles written into object data, normals smoothed across faces or flat.
  virtual void ConvertFromFacets(GtsSurface* surface, Daz_DX8_ObjectDataChannel* objectData, bool smooth);
  // The matrix that maps the unit cube centred at the origin onto the surface's bounding box
  // (row-vector form: the extents on the diagonal, the centre in row 4); zeros for an empty
  // surface.
  virtual void GetSurfaceBoundingBox(GtsSurface* surface, D3DXMATRIX* matrix);

 private:
  float _booleanTimeout = 10.0f;
  void (*_workerHook)() = nullptr;
};
