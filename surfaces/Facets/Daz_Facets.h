// The surface channel: holds one GTS surface, owned, and is the interface through which the
// surface channels read or replace a surface on a link. Producers derive from it.
#pragma once
#include "Daz_GTS.h"
#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_Facets : public R3o_Channel {
 public:
  // 2EB7E85F-3B34-4FFA-AFBF-C706A4FA2CA2
  static GUID TypeGuid() { return {0x2EB7E85F, 0x3B34, 0x4FFA, {0xAF, 0xBF, 0xC7, 0x06, 0xA4, 0xFA, 0x2C, 0xA2}}; }

  Daz_Facets();
  // A copy holds its own copy of the source's surface; one surface is never owned twice.
  Daz_Facets(const Daz_Facets& other);
  Daz_Facets& operator=(const Daz_Facets& other);
  ~Daz_Facets() override;

  void CallChannel() override;
  void DoDependencyInit(R3o_List* list) override;

  virtual GtsSurface* GetSurface();
  // Takes ownership; the surface held before is destroyed unless it is the same one. The time
  // stamp always advances.
  virtual void SetSurface(GtsSurface* surface);

 protected:
  // The scene's service, looked up again on every use, so that one made after this channel
  // is found and one deleted is never called. Null when the scene holds none: then nothing is
  // created or destroyed.
  Daz_GTS* Service();

  GtsSurface* _surface = nullptr;
  Daz_GTS* _service = nullptr;
};
