// The scene host's drawing: a software device with pixels under a scene-wide provider, the
// camera set before every frame, pictures written after frames, and the meshes that its
// "mesh" statement fills.
#pragma once
#include <string>
#include <vector>

#include "Scene.h"
#include "d3d9.h"
#include "d3dx9math.h"

class Daz_DX8_ObjectDataChannel;
class Daz_MatrixChannel;
class R3o_Channel;
namespace d3d9 {
class SoftwareDevice;
}

// The arrays a mesh statement builds before it hands them to the channel.
struct MeshData {
  std::vector<D3DXVECTOR3> positions, normals;
  std::vector<D3DXVECTOR2> uvs;
  std::vector<DWORD> indices;

  void AddVertex(const D3DXVECTOR3& p, const D3DXVECTOR3& n, float u, float v);
  // A face of nu x nv quads: corner + s * across + t * up for s, t from 0 to 1, u = s and
  // v = 1 - t. Seen from outside, across runs to the right and up upwards, so the triangles
  // go clockwise: the device's front faces.
  void AddFace(const D3DXVECTOR3& corner, const D3DXVECTOR3& across, const D3DXVECTOR3& up,
               const D3DXVECTOR3& normal, int nu, int nv, bool lines);
  // Fills the channel (colours white) and builds its buffers when there is a device.
  void Store(Daz_DX8_ObjectDataChannel& mesh, D3DPRIMITIVETYPE type, bool shortIndices) const;
};

// A flat x-z grid centred on the origin: nx x nz quads of two triangles, normal +y,
// u = (x - xmin) / sx, v = (zmax - z) / sz, colours white; with `lines` its nx + 1 and nz + 1
// grid lines as a line list instead. Front faces wound as the device culls.
void FillGrid(Daz_DX8_ObjectDataChannel& mesh, float sx, float sz, int nx, int nz, bool lines);
// A closed box centred on the origin: n x n quads of two triangles a face, face normals, uv from
// 0 to 1 across each face (u to the right and v downwards as seen from outside), colours white.
void FillBox(Daz_DX8_ObjectDataChannel& mesh, float sx, float sy, float sz, int n);

// A picture's file name for a frame: "%d" takes the frame number.
std::string PictureName(const std::string& file, long frame);

// A left-handed look-at view, up +y (+z when the view is vertical), and a perspective of
// fovy degrees, near 0.1 and far 1000.
void CameraMatrices(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, float fovyDegrees, float aspect,
                    D3DXMATRIX& view, D3DXMATRIX& projection);

class SceneDrawing {
 public:
  SceneDrawing() = default;
  ~SceneDrawing();
  SceneDrawing(const SceneDrawing&) = delete;
  SceneDrawing& operator=(const SceneDrawing&) = delete;

  // Adds a provider with a software device of that size drawing pixels; false when the scene
  // has a provider already.
  bool AddDevice(R3oScene& scene, UINT width, UINT height, D3DCOLOR clearColour, std::string& error);
  bool HasDevice() const { return _device != nullptr; }
  d3d9::SoftwareDevice* Device() const { return _device; }
  void SetCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, float fovyDegrees);
  // The device's material diffuse, used in place of the vertex colours, before each frame.
  void SetMaterial(const D3DCOLORVALUE& diffuse);
  // The device's view or projection from a matrix channel before each frame, after the camera.
  void SetViewChannel(Daz_MatrixChannel* view) { _viewChannel = view; }
  void SetProjectionChannel(Daz_MatrixChannel* projection) { _projectionChannel = projection; }
  // A texture (one reference taken) on a stage for the whole frame, or, with channels, only
  // around the calls of those channels.
  void AddTexture(DWORD stage, IDirect3DTexture9* texture, const std::vector<R3o_Channel*>& around);
  // Around each call the scene host makes in a frame.
  void BeforeCall(R3o_Channel* channel);
  void AfterCall(R3o_Channel* channel);

  // A picture written after each of the frames (after the run's last frame when there are
  // none); "%d" in the name takes the frame number. `where` prefixes its messages.
  void AddScreen(const std::string& file, const std::vector<long>& frames, const std::string& where);

  // Around a frame: clear, camera, BeginScene; then EndScene, Present and the frame's pictures.
  // A picture that cannot be written is kept as the first error.
  void BeginFrame();
  void EndFrame(long frame);
  // After the run: the pictures of the last frame; false with the first error, or when a
  // listed frame was never drawn.
  bool Finish(long lastFrame, std::string& error);

 private:
  struct Screen {
    std::string file;
    std::vector<long> frames;
    std::string where;
  };
  void Write(const Screen& screen, long frame);

  struct StageTexture {
    DWORD stage;
    IDirect3DTexture9* texture;  // one reference of our own
    std::vector<R3o_Channel*> around;  // empty: the whole frame
  };

  d3d9::SoftwareDevice* _device = nullptr;  // one reference of our own
  bool _hasMaterial = false;
  D3DCOLORVALUE _diffuse{};
  Daz_MatrixChannel* _viewChannel = nullptr;
  Daz_MatrixChannel* _projectionChannel = nullptr;
  std::vector<StageTexture> _textures;
  D3DCOLOR _clear = 0;
  bool _hasCamera = false;
  D3DXMATRIX _view, _projection;
  std::vector<Screen> _screens;
  std::string _error;
};
