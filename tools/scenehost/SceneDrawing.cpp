/*
 * Builds grid and box meshes, works out camera matrices, and draws a scene's frames on a software
 * Direct3D device, writing chosen frames as PNG pictures. MeshData gathers vertices and indices in
 * memory and Store copies them into a mesh channel. In SceneDrawing, AddDevice comes first:
 * without a device SetCamera keeps nothing and the frame and call hooks return at once. Each
 * frame's drawing lies between BeginFrame and EndFrame, with BeforeCall and AfterCall binding
 * textures for single channels. The first failure to write a picture is kept in _error until
 * Finish reports it.
 */
#include "SceneDrawing.h"

#include <algorithm>
#include <cmath>

#include "BuiltinChannels.h"
#include "D3DDeviceProvider.h"
#include "Engine.h"
#include "d3d9software.h"

namespace {

constexpr float kPi = 3.14159265358979f;


}  // namespace

// Replaces each "%d" with the frame number, without padding: "a%d.png" at frame 12 gives
// "a12.png". A name without it stays the same for every frame, so a later picture takes the
// earlier one's place.
std::string PictureName(const std::string& file, long frame) {
  std::string out;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file.compare(i, 2, "%d") == 0) {
      out += std::to_string(frame);
      ++i;
    } else {
      out.push_back(file[i]);
    }
  }
  return out;
}

// Keeps the three arrays equally long, which Store relies on when it reads them with one index.
void MeshData::AddVertex(const D3DXVECTOR3& p, const D3DXVECTOR3& n, float u, float v) {
  positions.push_back(p);
  normals.push_back(n);
  uvs.push_back(D3DXVECTOR2(u, v));
}

// Adds a grid of (nu + 1) * (nv + 1) vertices; nu and nv must be at least 1, as both are divided
// by. With nu 2 and nv 1 that is 6 vertices, and 12 indices as triangles or 10 as lines.
void MeshData::AddFace(const D3DXVECTOR3& corner, const D3DXVECTOR3& across, const D3DXVECTOR3& up,
                       const D3DXVECTOR3& normal, int nu, int nv, bool lines) {
  // Taken before any vertex is added, so the indices of a second face start after the vertices of
  // the first.
  const DWORD first = static_cast<DWORD>(positions.size());
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      float s = float(i) / float(nu), t = float(j) / float(nv);
      // The v coordinate runs against up, from 1 at the corner to 0 at the far edge, so an image's
      // top row lands on the upper edge.
      AddVertex(corner + across * s + up * t, normal, s, 1 - t);
    }
  auto at = [&](int i, int j) { return first + DWORD(j * (nu + 1) + i); };
  if (lines) {
    // Each line is one segment across the whole face, so the inner vertices go unused.
    for (int j = 0; j <= nv; ++j) indices.insert(indices.end(), {at(0, j), at(nu, j)});
    for (int i = 0; i <= nu; ++i) indices.insert(indices.end(), {at(i, 0), at(i, nv)});
    return;
  }
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      // Both triangles run clockwise seen from the side the normal points to, provided that up
      // cross across points along the normal. Direct3D's default culling keeps that side.
      indices.insert(indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1)});
      indices.insert(indices.end(), {at(i, j), at(i + 1, j + 1), at(i + 1, j)});
    }
}

void MeshData::Store(Daz_DX8_ObjectDataChannel& mesh, D3DPRIMITIVETYPE type, bool shortIndices) const {
  const int vertices = static_cast<int>(positions.size());
  mesh.Release();
  mesh.SetShortIndices(shortIndices);
  // The counts are set before the loops, which write each element by its index.
  mesh.SetVertexCount(vertices);
  mesh.SetIndexCount(static_cast<int>(indices.size()));
  for (int v = 0; v < vertices; ++v) {
    mesh.SetVertexPosition(positions[v], v);
    mesh.SetVertexNormal(normals[v], v);
    mesh.SetVertexTUCoord(0, uvs[v], v);
    mesh.SetVertexColor(0xFFFFFFFFu, v);
  }
  for (size_t i = 0; i < indices.size(); ++i) mesh.SetIndex(indices[i], static_cast<int>(i));
  mesh.SetPolygonType(type);
  mesh.CreateVertexBuffer();  // built now when there is a device, else when first drawn
}

void FillGrid(Daz_DX8_ObjectDataChannel& mesh, float sx, float sz, int nx, int nz, bool lines) {
  MeshData data;
  data.AddFace(D3DXVECTOR3(-sx / 2, 0, -sz / 2), D3DXVECTOR3(sx, 0, 0), D3DXVECTOR3(0, 0, sz),
               D3DXVECTOR3(0, 1, 0), nx, nz, lines);
  // With 0x10000 vertices the highest index is 65535, the largest that 16 bits hold; a grid of 255
  // by 255 cells just fits.
  data.Store(mesh, lines ? D3DPT_LINELIST : D3DPT_TRIANGLELIST, data.positions.size() <= 0x10000);
}

void FillBox(Daz_DX8_ObjectDataChannel& mesh, float sx, float sy, float sz, int n) {
  const float hx = sx / 2, hy = sy / 2, hz = sz / 2;
  struct Face {
    D3DXVECTOR3 normal, across, up;  // across and up span the face as seen from outside
  };
  // In each row up cross across points along the normal, as y cross z gives x in the third. A row
  // that broke this would have its triangles wound the other way.
  const Face faces[] = {
      {{0, 1, 0}, {sx, 0, 0}, {0, 0, sz}},    {{0, -1, 0}, {sx, 0, 0}, {0, 0, -sz}},
      {{1, 0, 0}, {0, 0, sz}, {0, sy, 0}},    {{-1, 0, 0}, {0, 0, -sz}, {0, sy, 0}},
      {{0, 0, 1}, {-sx, 0, 0}, {0, sy, 0}},   {{0, 0, -1}, {sx, 0, 0}, {0, sy, 0}},
  };
  MeshData data;
  // Faces share no vertices, so each keeps its own flat normal at the edges; n = 1 gives 24
  // vertices and 36 indices.
  for (const Face& f : faces) {
    D3DXVECTOR3 centre(f.normal.x * hx, f.normal.y * hy, f.normal.z * hz);
    // Half of each span back from the centre is the corner: for sizes 2, 4, 6 the +x face has its
    // centre at (1, 0, 0) and its corner at (1, -2, -3).
    data.AddFace(centre - f.across * 0.5f - f.up * 0.5f, f.across, f.up, f.normal, n, n, false);
  }
  data.Store(mesh, D3DPT_TRIANGLELIST, data.positions.size() <= 0x10000);
}

void CameraMatrices(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, float fovyDegrees, float aspect,
                    D3DXMATRIX& view, D3DXMATRIX& projection) {
  D3DXVECTOR3 direction = at - eye, up(0, 1, 0), side;
  // The length of side shrinks to zero as the view nears the y axis. It is compared with the
  // length of direction, so the distance between eye and target does not matter.
  D3DXVec3Cross(&side, &up, &direction);
  // Looking (nearly) straight up or down, +y cannot be the up direction.
  if (D3DXVec3Length(&side) <= 1e-6f * D3DXVec3Length(&direction)) up = D3DXVECTOR3(0, 0, 1);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, fovyDegrees * kPi / 180.0f, aspect, 0.1f, 1000.0f);
}

SceneDrawing::~SceneDrawing() {
  for (StageTexture& t : _textures) t.texture->Release();
  if (_device) _device->Release();
}

void SceneDrawing::SetMaterial(const D3DCOLORVALUE& diffuse) {
  _diffuse = diffuse;
  _hasMaterial = true;
}

void SceneDrawing::AddTexture(DWORD stage, IDirect3DTexture9* texture, const std::vector<R3o_Channel*>& around) {
  // Holds a reference of its own until the destructor. An empty around list binds the texture for
  // the whole frame, a filled one only during the calls of those channels.
  texture->AddRef();
  _textures.push_back({stage, texture, around});
}

void SceneDrawing::BeforeCall(R3o_Channel* channel) {
  if (!_device) return;
  for (const StageTexture& t : _textures)
    if (std::find(t.around.begin(), t.around.end(), channel) != t.around.end()) _device->SetTexture(t.stage, t.texture);
}

void SceneDrawing::AfterCall(R3o_Channel* channel) {
  if (!_device) return;
  for (const StageTexture& t : _textures)
    if (std::find(t.around.begin(), t.around.end(), channel) != t.around.end()) _device->SetTexture(t.stage, nullptr);
}

bool SceneDrawing::AddDevice(R3oScene& scene, UINT width, UINT height, D3DCOLOR clearColour,
                             std::string& error) {
  // Also refuses when the scene got its device provider from elsewhere, not just from an earlier
  // call.
  if (_device || globalEngine->FindSceneChannel(kD3DDeviceProviderType)) {
    error = "the scene has a device already";
    return false;
  }
  _device = d3d9::SoftwareDevice::Create(width, height);
  _device->EnablePixels(true);
  AddD3DDeviceProvider(scene, _device);  // takes a reference of its own
  _clear = clearColour;
  return true;
}

void SceneDrawing::SetCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, float fovyDegrees) {
  if (!_device) return;
  // The aspect ratio comes from the device's size, so the camera has to be set after AddDevice.
  CameraMatrices(eye, at, fovyDegrees, float(_device->Width()) / float(_device->Height()), _view, _projection);
  _hasCamera = true;
}

void SceneDrawing::AddScreen(const std::string& file, const std::vector<long>& frames, const std::string& where) {
  _screens.push_back({file, frames, where});
}

void SceneDrawing::BeginFrame() {
  if (!_device) return;
  _device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, _clear, 1.0f, 0);
  if (_hasCamera) {
    _device->SetTransform(D3DTS_VIEW, &_view);
    _device->SetTransform(D3DTS_PROJECTION, &_projection);
  }
  // Set after the fixed camera so that a channel wins over it; with only a view channel, the
  // camera's projection stays in use.
  if (_viewChannel) {
    D3DXMATRIX view = _viewChannel->GetMatrix();
    _device->SetTransform(D3DTS_VIEW, &view);
  }
  if (_projectionChannel) {
    D3DXMATRIX projection = _projectionChannel->GetMatrix();
    _device->SetTransform(D3DTS_PROJECTION, &projection);
  }
  if (_hasMaterial) {
    D3DMATERIAL9 material{};
    material.Diffuse = _diffuse;
    _device->SetMaterial(&material);
    // Direct3D's default takes the diffuse colour from the vertices, which Store makes white, so
    // the material's colour would not show without this state.
    _device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  }
  for (const StageTexture& t : _textures)
    if (t.around.empty()) _device->SetTexture(t.stage, t.texture);
  _device->BeginScene();
}

void SceneDrawing::EndFrame(long frame) {
  if (!_device) return;
  _device->EndScene();
  _device->Present(nullptr, nullptr, nullptr, nullptr);
  // A screen with an empty frame list matches nothing here; Finish writes its picture.
  for (const Screen& s : _screens)
    if (std::find(s.frames.begin(), s.frames.end(), frame) != s.frames.end()) Write(s, frame);
}

void SceneDrawing::Write(const Screen& screen, long frame) {
  std::string name = PictureName(screen.file, frame);
  if (!_device->WriteBackBufferPng(name) && _error.empty())
    _error = screen.where + "cannot write the picture '" + name + "'";
}

// Frames count from 1, and lastFrame 0 means that none was drawn. An empty list asks for the last
// frame. With frames 2 and 5 and a lastFrame of 3, frame 5 is reported as not drawn, unless an
// earlier error is already kept.
bool SceneDrawing::Finish(long lastFrame, std::string& error) {
  for (const Screen& s : _screens) {
    if (s.frames.empty() && lastFrame > 0) Write(s, lastFrame);
    if (s.frames.empty() && lastFrame == 0 && _error.empty()) _error = s.where + "no frame was drawn";
    for (long f : s.frames)
      if ((f > lastFrame || lastFrame == 0) && _error.empty())
        _error = s.where + "frame " + std::to_string(f) + " was not drawn (the run had " +
                 std::to_string(lastFrame) + ")";
  }
  error = _error;
  return _error.empty();
}
