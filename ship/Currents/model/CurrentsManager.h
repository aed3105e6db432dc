// The one registry of the deliverable's water currents: the currents, their environment,
// their spacing, the Delaunay triangulation of their positions and the queries over it.
// Calls are serialised by the host's thread; nothing here takes a lock.
#pragma once
#include <vector>

#include "Current.h"
#include "Defines/Singleton.h"
#include "Triangulation.h"

class CurrentsManager : public CoreFramework::Singleton<CurrentsManager> {
 public:
  struct Par {
    float minDistance = 0.1f;
    int cornerIndexBase = 10000;
  };

  CurrentsManager() = default;
  CurrentsManager(const CurrentsManager& other) = default;
  CurrentsManager& operator=(const CurrentsManager& other) = default;
  // Frees only the lists: ReleaseInst gives up the records first.
  ~CurrentsManager() override = default;
  void ReleaseInst() override;

  unsigned GetCurrentsCount() const { return static_cast<unsigned>(_currents.size()); }
  unsigned GetVerticesCount() const { return static_cast<unsigned>(_vertices.size()); }
  unsigned GetEdgesCount() const { return static_cast<unsigned>(_edges.size()); }
  unsigned GetTrianglesCount() const { return static_cast<unsigned>(_triangles.size()); }
  Current* AtCurrentFast(unsigned index) const { return _currents[index]; }
  CTVertex* AtVertexFast(unsigned index) const { return _vertices[index]; }
  CTEdge* AtEdgeFast(unsigned index) const { return _edges[index]; }
  CTTriangle* AtTriangleFast(unsigned index) const { return _triangles[index]; }
  Current* AtCurrent(unsigned index) const;
  CTVertex* AtVertex(unsigned index) const;
  CTEdge* AtEdge(unsigned index) const;
  CTTriangle* AtTriangle(unsigned index) const;
  void GetCurrents(std::vector<Current*>& currents) const { currents = _currents; }
  Par& Params() { return _params; }
  const PelmMathLib::Vec2& GetCorner1() const { return _corner1; }
  const PelmMathLib::Vec2& GetCorner2() const { return _corner2; }

  // Registry.
  void Register(Current* c);
  void Unregister(Current* c);
  void ClearAllCurrents();

  // Environment and spacing. UpdateCorners gives 3 for an environment that is empty or too
  // narrow on an axis (nothing changes), else 0 after destroying every current.
  int UpdateCorners(const PelmMathLib::Vec2& a, const PelmMathLib::Vec2& b);
  void UpdateCurrentPos(Current* current, PelmMathLib::Vec2& position);

  // Triangulation.
  void SetupCorners();
  void AddVertex(int index, PelmMathLib::Vec2 position);
  void TriangulationAddPoint(CTVertex* v);
  void TriangulationPointOnEdge(CTVertex* v, CTEdge* e);
  // Legalises the edge that now joins a and b, with p the apex of one of its triangles.
  void LegalizeEdge(CTVertex* p, CTVertex* a, CTVertex* b);
  void FlipEdge(CTEdge* e, CTVertex* p, CTVertex* q);
  CTEdge* AddEdge(CTVertex* a, CTVertex* b);
  CTEdge* GetEdge(CTVertex* a, CTVertex* b);
  // The first edge joining a and b, or null.
  CTEdge* FindEdge(const CTVertex* a, const CTVertex* b) const;
  CTTriangle* AddTriangle(CTEdge* e1, CTEdge* e2, CTEdge* e3);
  void RemoveTriangle(CTTriangle* t);
  void RemoveEdge(CTEdge* e);
  void ClearTriangulation();
  void TriangulateFromCurrents();
  CTTriangle* GetTriangle(const PelmMathLib::Vec2& position) const;
  CTVertex* GetVertex(const PelmMathLib::Vec2& position) const;
  bool IsCorner(const PelmMathLib::Vec2& position) const;

  // Queries.
  Current* GetClosestCurrent(const PelmMathLib::Vec2& position, float* distance) const;
  PelmMathLib::Vec2 GetAverage(const PelmMathLib::Vec2& position, float step) const;

 private:
  std::vector<Current*> _currents;
  std::vector<CTTriangle*> _triangles;
  std::vector<CTEdge*> _edges;
  std::vector<CTVertex*> _vertices;
  PelmMathLib::Vec2 _corner1;
  PelmMathLib::Vec2 _corner2;
  Par _params;
};
