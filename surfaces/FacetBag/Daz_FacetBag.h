// The surface collection: an ordered list of surfaces it owns (the pieces of a split, the
// shards of a generator), its size published on link 0.
#pragma once
#include <vector>

#include "Daz_GTS.h"
#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_FacetBag : public R3o_Channel {
 public:
  // BC2AFCE4-7422-49C6-A535-3BA204E01373
  static GUID TypeGuid() { return {0xBC2AFCE4, 0x7422, 0x49C6, {0xA5, 0x35, 0x3B, 0xA2, 0x04, 0xE0, 0x13, 0x73}}; }

  Daz_FacetBag();
  // Destroys every surface it holds.
  ~Daz_FacetBag() override;
  Daz_FacetBag(const Daz_FacetBag&) = delete;
  Daz_FacetBag& operator=(const Daz_FacetBag&) = delete;

  void CallChannel() override;
  void DoDependencyInit(R3o_List* list) override;

  // Takes ownership; null is ignored.
  virtual void AddSurface(GtsSurface* surface);
  // Null past the end.
  virtual GtsSurface* GetSurface(unsigned index);
  virtual unsigned GetSize();
  // Destroys the surfaces in list order.
  virtual void Clear();

 private:
  void UpdateSize();

  std::vector<GtsSurface*> _surfaces;
  Daz_GTS* _service;
};
