/*
 * Turns linked object data into a GTS surface and keeps it until an input changes. GetSurface()
 * refreshes the data, then compares its time stamp and the matrix bytes with those of the last
 * conversion, and only a difference reaches the service. Results are stored through the base
 * class's SetSurface(), because the override here refuses. A stamp of 0 marks the conversion as
 * forgotten.
 */
#include "Daz_MeshToFacets.h"

#include <cstring>
#include <vector>

#include "SurfaceLinks.h"

Daz_MeshToFacets::Daz_MeshToFacets() {
  D3DXMatrixIdentity(&_matrix);
  SetChildCreationCount(0);
  SetChildCreateType(SurfaceLink(0, "ObjectData to convert", "3D ObjectData", HostTypes::ObjectData), 0);
  SetChildCreateType(SurfaceLink(1, "Transformation", "Matrix", HostTypes::Matrix), 1);
}

GtsSurface* Daz_MeshToFacets::GetSurface() {
  if (!CheckRenderCount()) return _surface;
  auto* objectData = LinkedAs<Daz_DX8_ObjectDataChannel>(this, 0, HostTypes::ObjectData);
  // Forgetting the stamp makes the same object data, linked again unchanged, convert again instead
  // of leaving the surface null.
  if (!objectData) {
    _convertedStamp = 0;
    Daz_Facets::SetSurface(nullptr);
    return _surface;
  }
  const D3DXMATRIX kept = _matrix;
  if (auto* matrix = LinkedAs<Daz_MatrixChannel>(this, 1, HostTypes::Matrix)) _matrix = matrix->GetMatrix();
  // The update comes before the stamp is read, since it can change the data and with it the stamp.
  objectData->UpdateData();
  const DWORD stamp = objectData->GetTimeStamp();
  // The bytes, not the floats: a matrix of not-a-numbers is unchanged when its bits are.
  if (stamp == _convertedStamp && std::memcmp(&_matrix, &kept, sizeof(_matrix)) == 0) return _surface;
  // Stored before the outcome is known: a refused conversion is neither retried nor reported again
  // until an input changes.
  _convertedStamp = stamp;
  Daz_GTS* service = Service();
  GtsSurface* converted = service ? service->ConvertToFacets(objectData, _matrix) : nullptr;
  Daz_Facets::SetSurface(converted);
  if (!converted && service) SurfaceMessage("ObjectData not a triangle list.");
  return _surface;
}

void Daz_MeshToFacets::SetSurface(GtsSurface*) { SurfaceMessage("Can't set surface."); }

D3DXMATRIX Daz_MeshToFacets::GetTransformation() { return _matrix; }

void Daz_MeshToFacets::SetTransformation(D3DXMATRIX matrix) {
  _matrix = matrix;
  // Without this the next pass would overwrite the stored matrix with the linked channel's old
  // one.
  if (auto* linked = LinkedAs<Daz_MatrixChannel>(this, 1, HostTypes::Matrix)) linked->SetMatrix(matrix);
  // The matrix just stored is the one the next pass compares against: forget the stamp.
  _convertedStamp = 0;
}

bool Daz_MeshToFacets::SaveChannel(R3oFileSaver& saver) {
  if (!Daz_Facets::SaveChannel(saver)) return false;
  return saver.SaveTag("TMTX") && saver.SaveBlockSize(sizeof(_matrix)) && saver.SaveDataToFile(&_matrix, sizeof(_matrix));
}

bool Daz_MeshToFacets::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!Daz_Facets::LoadChannel(loader, group)) return false;
  if (loader.GetInfoIfTag("TMTX")) {
    // A shorter block is no whole matrix; of a longer one the first 64 bytes are taken.
    const unsigned long size = loader.GetSizeDataBlock(false);
    if (size < sizeof(_matrix)) {
      loader.SkipCurrentTag();
    } else {
      std::vector<uint8_t> bytes(size);
      if (loader.CopyTagDataToPointer(bytes.data())) std::memcpy(&_matrix, bytes.data(), sizeof(_matrix));
    }
  }
  return true;
}

void Daz_MeshToFacets::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(HostTypes::ObjectData, list);
  AddChannelGuidDepend(HostTypes::Matrix, list);
}

CHANNEL_PLUGIN_ENTRY(Daz_MeshToFacets, "Tessel ObjectData2Surface", Daz_MeshToFacets::TypeGuid(),
                     Daz_Facets::TypeGuid())
