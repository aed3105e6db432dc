// The shard generator base: one virtual operation that builds surfaces around a centre and
// puts them into a collection. The host's calls do nothing; a scene component holding a
// generator calls GenerateSurfaces through the virtual table.
#pragma once
#include "Daz_FacetBag.h"
#include "Daz_GTS.h"
#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_Kestrel_Generator : public R3o_Channel {
 public:
  // 487B310A-2CA4-41AF-8417-304FB5A76355
  static GUID TypeGuid() { return {0x487B310A, 0x2CA4, 0x41AF, {0x84, 0x17, 0x30, 0x4F, 0xB5, 0xA7, 0x63, 0x55}}; }

  // Seeds the run-time's random generator with the time in seconds.
  Daz_Kestrel_Generator();
  Daz_Kestrel_Generator(const Daz_Kestrel_Generator& other);
  Daz_Kestrel_Generator& operator=(const Daz_Kestrel_Generator& other);
  ~Daz_Kestrel_Generator() override;

  void DoDependencyInit(R3o_List* list) override;

  // Returns a surface the caller owns and appends the generated surfaces to out; the base
  // generates nothing and returns null.
  virtual GtsSurface* GenerateSurfaces(D3DXVECTOR3 centre, D3DXVECTOR3 second, float base, float random,
                                       Daz_FacetBag* out);

 protected:
  // The scene's service, looked up again on every use.
  Daz_GTS* Service();

  Daz_GTS* _service;
};
