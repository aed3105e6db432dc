// The item store command: sets an item's position, removes an item, runs an area query or
// reads one result, with its inputs and outputs on the "command specific" list.
#pragma once
#include <cstdint>

#include "PluginExport.h"
#include "VaraRavu.h"

class PLUGIN_EXPORT Daz_StockHeapOrder : public Daz_FloatChannel {
 public:
  // AC3F690A-EBD8-494A-809A-D770A883086F
  static GUID TypeGuid() { return {0xAC3F690A, 0xEBD8, 0x494A, {0x80, 0x9A, 0xD7, 0x70, 0xA8, 0x83, 0x08, 0x6F}}; }
  enum Command { SetPosition = 0, Remove = 1, Query = 2, ReadResult = 3 };

  Daz_StockHeapOrder();

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;

  int GetDataSelection() const { return _dataSelection; }
  // Below 0 selects 0; 4 and above select the query.
  void SetDataSelection(int selection);

 private:
  int32_t _dataSelection = 0;
};
