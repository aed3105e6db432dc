// Deformation damage of a linked mesh: dents, alpha damage and holes around an impact the scene
// reports on the links. The damage state of every vertex lives in its diffuse colour (blue:
// dent used, red: resistance to holes, alpha: masked by alpha damage).
#pragma once
#include <set>
#include <vector>

#include "BuiltinChannels.h"
#include "PluginExport.h"

class PLUGIN_EXPORT Daz_DentWorks : public R3o_Channel {
 public:
  // EAAE514A-3600-435E-9243-44506AD31AFD, type and base.
  static GUID TypeGuid() { return {0xEAAE514A, 0x3600, 0x435E, {0x92, 0x43, 0x44, 0x50, 0x6A, 0xD3, 0x1A, 0xFD}}; }

  static const int iDefaultChangedVertexes;
  static const int iDefaultVertexInRange;
  static const int iDefaultNewVertexes;
  static const int iDefaultNewIndexes;
  static const int iDefaultIndexesInRange;
  static const int iMassShore;
  static const int iDefaultImpactDivider;

  Daz_DentWorks();
  Daz_DentWorks(const Daz_DentWorks& other) = default;
  Daz_DentWorks& operator=(const Daz_DentWorks& other) = default;
  ~Daz_DentWorks() override;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;

  // Restores the mesh from the undamaged copy on link 28 and resets the sums.
  void ClearDamage();

  // One impact.
  void ApplyDamage();
  // Buffer preparation, write-back.
  void IncreaseVertexBufferSize();
  void UpdateGPUBuffer(const std::vector<int>& list);

  // Impact set-up and searches.
  float Initialize();
  void SearchVertexesInRange(float radius, std::vector<int>& list);
  bool AddVertex();
  void CreateIndexLookupTable();
  void AddIndexToBufferAndLookup(int vertex, int position);
  void SearchTrianglesInRange(int start, int count, std::vector<int> vertices, std::set<int>& triangles);
  bool AllInsideOrOutsideCollision(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3 c, float radius);
  static float CalcAngle(D3DXVECTOR3 a, D3DXVECTOR3 b);
  static unsigned long CalcAverageColor(unsigned long a, unsigned long b);
  static unsigned long CalcAverageColor(unsigned long a, unsigned long b, unsigned long c);

  // Dent and alpha damage.
  float ApplyDentDamage(D3DXVECTOR3 dent, float dentRadius, const std::vector<int>& list);
  void ApplyAlphaDamage(const std::vector<int>& list);

  // Hole cutting.
  struct NewVertexes {
    std::vector<D3DXVECTOR3> positions, normals;
    std::vector<D3DXVECTOR2> set0, set1, set2;
    std::vector<DWORD> colours;
    void Reserve(size_t n);
    void Clear();
    size_t Count() const { return positions.size(); }
  };
  void ApplyHoleDamage(float radius, std::vector<int>& list);
  void AddVertexToArray(int a, int b, NewVertexes& added);
  void AddVertexToArray(int a, int b, int c, NewVertexes& added);
  void AddIndexesToArray(int i0, int i1, int i2, D3DXVECTOR3 p0, D3DXVECTOR3 p1, D3DXVECTOR3 p2, bool force,
                         float radius, std::vector<DWORD>& indexes);

  // The state the operations share, for tests.
  D3DXVECTOR3 CollisionPosition() const { return vCollisionPosition; }
  D3DXVECTOR3 CollisionNormal() const { return vCollisionNormal; }
  int VertexesUsed() const { return iVertexesUsed; }
  int IndexesUsed() const { return iIndexesUsed; }
  const std::vector<std::vector<int>>& IndexLookup() const { return vIndexLookup; }

 private:
  float LinkFloat(int link);
  void SetLinkFloat(int link, float value);
  D3DXVECTOR3 LinkVector(int link);
  Daz_DX8_ObjectDataChannel* LinkObject(int link);
  DWORD IndexAt(int position);  // from the in-place array, 0 outside it
  bool ValidVertex(DWORD vertex);

  float fImpactFactor = 0;
  float fImpactRadiusFactor = 0;
  float fIndexMultiplier = 0;
  float fVertexMultiplier = 0;
  int iAlphaDamageValue = 0;
  float fMinTriangleSize = 0;
  float fHoleThreshold = 0;
  float fMaxDent = 0;
  int iMinRedValue = 0;
  bool bApplyDents = false, bApplyAlphaDamage = false, bApplyHoles = false;
  float fDentRadiusFactor = 0;
  float fDentFactor = 0;
  float fDentAngle = 0;
  int iNumberOfPasses = 0;
  int iVertexesUsed = 0;
  int iIndexesUsed = 0;
  Daz_DX8_ObjectDataChannel* pObjectData = nullptr;
  D3DXVECTOR3 vCollisionPosition{0, 0, 0};
  D3DXVECTOR3 vCollisionNormal{0, 0, 0};
  std::vector<std::vector<int>> vIndexLookup;
};
