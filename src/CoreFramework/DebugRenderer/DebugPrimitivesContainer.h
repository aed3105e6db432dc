// One named batch of debug drawing: lines, arrows (a line and a cone) and spheres, gathered
// during a frame and drawn by the debug renderer. Stores are fixed arrays inside the object,
// so adding never allocates; the object is about 4.8 MB and lives on the heap.
#pragma once
#include <cstdint>
#include <string>
#include "DebugRendererExport.h"
#include "d3dx9.h"

class DEBUGOUTPUT_EXPORT DebugPrimitivesContainer {
 public:
  // Position plus diffuse colour (FVF 0x42).
  struct Vertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t colour = 0;  // ARGB
  };
  struct LineVertexPair {
    Vertex from;
    Vertex to;
  };
  // An arrow head or a sphere: its world matrix and colour (r, g, b, a).
  struct Instance {
    Instance();
    D3DXMATRIX matrix;
    D3DXVECTOR4 colour;
  };

  static constexpr uint32_t kLineCapacity = 100000;
  static constexpr uint32_t kInstanceCapacity = 10000;
  static constexpr DWORD kLineVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;

  DebugPrimitivesContainer();
  virtual ~DebugPrimitivesContainer();
  DebugPrimitivesContainer(const DebugPrimitivesContainer&) = delete;
  DebugPrimitivesContainer& operator=(const DebugPrimitivesContainer&) = delete;

  // Each Add gives 0 when stored, 1 when closed or full (nothing stored then).
  int AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXVECTOR4& fromColour,
              const D3DXVECTOR4& toColour);
  int AddLineDir(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length,
                 const D3DXVECTOR4& fromColour, const D3DXVECTOR4& toColour);
  int AddArrow(const D3DXVECTOR3& tail, const D3DXVECTOR3& tip, float headLength, float headRadius,
               const D3DXVECTOR4& tailColour, const D3DXVECTOR4& tipColour);
  int AddArrowDir(const D3DXVECTOR3& position, const D3DXVECTOR3& direction, float length,
                  float headLength, float headRadius, const D3DXVECTOR4& tailColour,
                  const D3DXVECTOR4& tipColour);
  int AddSphere(const D3DXVECTOR3& centre, float radius, const D3DXMATRIX& rotation,
                const D3DXVECTOR4& colour);
  int AddCircle(const D3DXVECTOR3& centre, const D3DXVECTOR3& normal, float radius,
                const D3DXVECTOR4& colour);
  int AddWireSphere(const D3DXVECTOR3& centre, float radius, const D3DXVECTOR4& colour);

  // Empties the stores; the closed flag and the name stay.
  void Clear();
  // 1 when already closed; else closes under the name and gives 0.
  int Close(const std::string& name);
  void Open();
  bool IsClosed() const { return closed; }
  static DWORD GetLineVertexFormat() { return kLineVertexFormat; }

  // Draws every primitive (see the source for the states touched); a closed container is
  // never cleared. The material is overwritten per instance.
  void Render(IDirect3DDevice9* device, ID3DXMesh* sphereMesh, ID3DXMesh* coneMesh,
              D3DMATERIAL9* material, bool clearAfter);

  // Math::ColourToARGB's packing: times 255, truncated, low 8 bits, no clamping.
  static uint32_t PackColour(const D3DXVECTOR4& colour);

  // Public data: the renderer empties the counts in place, tests read the stores.
  LineVertexPair lines[kLineCapacity];
  uint32_t lineCapacity = kLineCapacity;
  uint32_t lineCount = 0;
  Instance arrows[kInstanceCapacity];
  uint32_t arrowCapacity = kInstanceCapacity;
  uint32_t arrowCount = 0;
  Instance spheres[kInstanceCapacity];
  uint32_t sphereCapacity = kInstanceCapacity;
  uint32_t sphereCount = 0;
  float opacityFactor = 1.0f;
  bool closed = false;
  std::string name;

 private:
  void RenderInstances(IDirect3DDevice9* device, ID3DXMesh* mesh, D3DMATERIAL9* material,
                       const Instance* store, uint32_t count) const;
};

static_assert(sizeof(DebugPrimitivesContainer::Vertex) == 16, "line vertex is 16 bytes");
static_assert(sizeof(DebugPrimitivesContainer::LineVertexPair) == 32, "line record is 32 bytes");
