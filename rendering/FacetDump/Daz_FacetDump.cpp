/*
 * Writes the triangle mesh of one linked child to a text .x file whose path comes from another.
 * CallChannel builds a tree of data objects: a root frame with an identity transform, a child
 * frame, the mesh in that frame, and normals and texture coordinates below the mesh. A single byte
 * buffer is filled for the mesh and then reworked for each later block, so the order of the blocks
 * matters. Any failure returns before Save, and success is reported only after Save.
 */
#include "Daz_FacetDump.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "BuiltinChannels.h"
#include "Engine.h"
#include "Shared.Zurad.h"
#include "d3dx9xof.h"

namespace {

// Releases a D3DX object on every way out.
template <class I>
struct Held {
  // Starts null so that its address can be handed to a creating call, and a call that fails and
  // leaves it null needs no release. A copy would release the same object twice, so a Held stays
  // where it was declared.
  I* p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
};

void PutDword(std::vector<uint8_t>& buffer, uint32_t value) {
  const size_t at = buffer.size();
  buffer.resize(at + 4);
  std::memcpy(&buffer[at], &value, 4);
}

// count is in floats, not bytes, and must not be zero, because the address of the first new byte
// is taken.
void PutFloats(std::vector<uint8_t>& buffer, const float* values, size_t count) {
  const size_t at = buffer.size();
  buffer.resize(at + count * 4);
  std::memcpy(&buffer[at], values, count * 4);
}

// The face records: 3 and the three indices of each complete triple.
void PutFaces(std::vector<uint8_t>& buffer, Daz_DX8_ObjectDataChannel* data, uint32_t indexCount) {
  // Direct access to the index array is preferred, in whichever width the mesh offers; GetIndexes
  // is the slower way when neither pointer is given.
  const uint16_t* short16 = data->GetIndices16();
  const uint32_t* long32 = data->GetIndices32();
  auto index = [&](uint32_t i) -> uint32_t {
    if (short16) return short16[i];
    if (long32) return long32[i];
    return data->GetIndexes(i);
  };
  // The division drops indices left over at the end: 8 indices give 2 faces.
  const uint32_t faces = indexCount / 3;
  PutDword(buffer, faces);
  for (uint32_t f = 0; f < faces; ++f) {
    PutDword(buffer, 3);
    for (uint32_t k = 0; k < 3; ++k) PutDword(buffer, index(f * 3 + k));
  }
}

}  // namespace

Daz_FacetDump::Daz_FacetDump() {
  SetChannelName("FacetDump");
  SetChildCreationCount(0);
  SetChildCreateType(LinkRecordFor("3D ObjectData to save", "3D ObjectData", HostTypes::ObjectData, ObjectDataLink),
                     ObjectDataLink);
  SetChildCreateType(LinkRecordFor("Path to save to", "Text", HostTypes::Text, PathLink), PathLink);
}

bool Daz_FacetDump::SaveChannel(R3oFileSaver& saver) { return R3o_Channel::SaveChannel(saver); }

bool Daz_FacetDump::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  return R3o_Channel::LoadChannel(loader, group);
}

void Daz_FacetDump::DoDependencyInit(R3o_List* list) {
  // This toolchain's language run-time libraries; Linux libraries carry no manifest.
  AddDLLDepend("libstdc++.so.6", list);
  AddDLLDepend("libgcc_s.so.1", list);
}

void Daz_FacetDump::CallChannel() {
  // A missing child or one of another type gives null and ends the call without a message. Other
  // polygon types are turned away because PutFaces reads each three indices as a separate
  // triangle.
  auto* data = dynamic_cast<Daz_DX8_ObjectDataChannel*>(GetChild(ObjectDataLink));
  auto* path = dynamic_cast<Daz_StringChannel*>(GetChild(PathLink));
  if (!data || !path || data->GetPolygonType() != D3DPT_TRIANGLELIST) return;

  Held<ID3DXFile> file;
  if (FAILED(D3DXFileCreate(&file.p))) return;
  // The templates define the object types used below, so they must be registered before any data
  // object is added.
  if (FAILED(file.p->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES)) ||
      FAILED(file.p->RegisterTemplates(XEXTENSIONS_TEMPLATES, XEXTENSIONS_TEMPLATE_BYTES)))
    return;
  const char* fileName = path->GetString();
  if (!fileName) return;
  Held<ID3DXFileSaveObject> save;
  if (FAILED(file.p->CreateSaveObject(fileName, D3DXF_FILESAVE_TOFILE, D3DXF_FILEFORMAT_TEXT, &save.p))) return;

  // Locals are destroyed in reverse order, so mesh and frames are released before save, and save
  // before file.
  Held<ID3DXFileSaveData> root, transform, frame, mesh;
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The chain stops at the first failure, so root.p is used only once it has been created.
  if (FAILED(save.p->AddDataObject(TID_D3DRMFrame, "Scene_Root_Frame", nullptr, 0, nullptr, &root.p)) ||
      FAILED(root.p->AddDataObject(TID_D3DRMFrameTransformMatrix, "Root_Transform_Matrix", nullptr, sizeof(identity),
                                   identity, &transform.p)) ||
      FAILED(root.p->AddDataObject(TID_D3DRMFrame, "MeshFrame_0", nullptr, 0, nullptr, &frame.p)))
    return;

  const int vertexCount = data->GetVertexCount();
  const int indexCount = data->GetIndexCount();
  // Both counts must be positive before they are turned into unsigned values.
  if (vertexCount <= 0 || indexCount <= 0) return;
  const uint32_t n = static_cast<uint32_t>(vertexCount);

  std::vector<uint8_t> buffer;
  PutDword(buffer, n);
  for (uint32_t i = 0; i < n; ++i) {
    const D3DXVECTOR3 p = data->GetVertexPosition(i);
    const float xyz[3] = {p.x, p.y, p.z};
    PutFloats(buffer, xyz, 3);
  }
  // The faces follow the positions directly. A single triangle with 3 vertices gives 4 + 36 bytes
  // of positions and 4 + 16 of faces, 60 in all.
  PutFaces(buffer, data, static_cast<uint32_t>(indexCount));
  if (FAILED(frame.p->AddDataObject(TID_D3DRMMesh, "Mesh_Data", nullptr, buffer.size(), buffer.data(), &mesh.p)))
    return;

  if (data->GetVertexNormalUse()) {
    // The same layout with the normals in the positions' place.
    for (uint32_t i = 0; i < n; ++i) {
      const D3DXVECTOR3 v = data->GetVertexNormals(i);
      const float xyz[3] = {v.x, v.y, v.z};
      // Skips the 4 bytes of the count. The faces behind stay as they are, since normal i belongs
      // to vertex i and the same indices fit both.
      std::memcpy(&buffer[4 + i * 12], xyz, 12);
    }
    if (FAILED(mesh.p->AddDataObject(TID_D3DRMMeshNormals, "Normal_Data", nullptr, buffer.size(), buffer.data(),
                                     nullptr)))
      return;
  }

  static const char* const kSetNames[3] = {"TexCoord_Data_0", "TexCoord_Data_1", "TexCoord_Data_2"};
  for (int set = 0; set < 3; ++set) {
    if (!data->GetVertexTUUse(set)) continue;
    // From here on the buffer no longer holds the faces, so the normals must have been written
    // before. It is cut to the count and 8 bytes per vertex, 28 for 3 vertices, and wholly
    // overwritten for each set in use.
    buffer.resize(4 + static_cast<size_t>(n) * 8);
    std::memcpy(&buffer[0], &n, 4);
    for (uint32_t i = 0; i < n; ++i) {
      const D3DXVECTOR2 uv = data->GetVertexTUV(set, i);
      const float pair[2] = {uv.x, uv.y};
      std::memcpy(&buffer[4 + i * 8], pair, 8);
    }
    if (FAILED(mesh.p->AddDataObject(TID_D3DRMMeshTextureCoords, kSetNames[set], nullptr, buffer.size(),
                                     buffer.data(), nullptr)))
      return;
  }

  if (SUCCEEDED(save.p->Save())) ShowDebugMessage("FacetDump Saved Mesh", 2);
}

CHANNEL_PLUGIN_ENTRY_EX(Daz_FacetDump, "FacetDump", Daz_FacetDump::TypeGuid(), Daz_FacetDump::TypeGuid(), 1, 0)
