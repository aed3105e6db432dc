/*
 * Runs one of four commands on the store linked as child 0, chosen by _dataSelection. CallChannel
 * checks the store's exact type, then takes each argument by its position in the list at child 1
 * and checks its kind before casting; a missing or unfitting argument leaves the command undone.
 * Results go back through the same list: a query writes its count into the third channel, a read
 * writes the item into the second. Reads work on the store's query results, so a query has to be
 * called before them. The selection is saved in a block after the base class's data.
 */
#include "Daz_StockHeapOrder.h"

#include <cstring>

#include "Daz_StockHeapChannel.h"
#include "Defines/FloatToInt.h"

namespace {

// Compares the base GUID rather than the type GUID, so different types that share a base are
// accepted. A null channel or one without a type gives false, so an empty list position can be
// passed straight in.
bool IsKind(R3o_Channel* channel, const GUID& base) {
  ChannelType* type = channel ? channel->GetChannelType() : nullptr;
  return type && std::memcmp(&type->baseGuid, &base, sizeof(GUID)) == 0;
}

}  // namespace

Daz_StockHeapOrder::Daz_StockHeapOrder() {
  SetChannelName("StockHeapOrder");
  SetChildCreationCount(1);
  SetChildCreateType(LinkFromDefaults("StockHeap", Daz_StockHeapChannel::TypeGuid(), "StockHeap", 0, 2), 0);
  SetChildCreateType(LinkFromDefaults("command specific", HostTypes::AnyType, "command specific", -1, 2), 1);
}

void Daz_StockHeapOrder::SetDataSelection(int selection) {
  _dataSelection = selection < 0 ? 0 : selection > 3 ? Query : selection;
}

void Daz_StockHeapOrder::CallChannel() {
  R3o_Channel* linked = GetChild(0);
  ChannelType* type = linked ? linked->GetChannelType() : nullptr;
  // The static_cast below checks nothing itself, so a channel of another type has to be turned
  // away here.
  if (!type || type->typeGuid != Daz_StockHeapChannel::TypeGuid()) return;
  auto* store = static_cast<Daz_StockHeapChannel*>(linked);
  // The channel at a position of the list when it is of the kind asked for.
  auto value = [&](int position) -> Daz_FloatChannel* {
    R3o_Channel* c = GetChildFromLinkPosition(1, position);
    return IsKind(c, HostTypes::Value) ? static_cast<Daz_FloatChannel*>(c) : nullptr;
  };
  auto vector = [&](int position) -> Daz_VectorChannel* {
    R3o_Channel* c = GetChildFromLinkPosition(1, position);
    return IsKind(c, HostTypes::ValueVector) ? static_cast<Daz_VectorChannel*>(c) : nullptr;
  };
  switch (_dataSelection) {
    case SetPosition: {
      Daz_FloatChannel* index = value(0);
      Daz_VectorChannel* position = vector(1);
      if (index && position) store->SetItemPosition(CoreFramework::FloatToInt(index->GetFloat()), position->GetVector());
      break;
    }
    case Remove:
      if (Daz_FloatChannel* index = value(0)) store->RemoveItem(CoreFramework::FloatToInt(index->GetFloat()));
      break;
    case Query: {
      Daz_VectorChannel* centre = vector(0);
      Daz_FloatChannel* radius = value(1);
      Daz_FloatChannel* count = value(2);
      if (centre && radius && count) {
        // The count is read straight after the query; positions for ReadResult then run from 0 to
        // count - 1.
        store->QueryItemsInArea(centre->GetVector(), radius->GetFloat());
        count->SetFloat(static_cast<float>(store->GetNumItemsInQuery()));
      }
      break;
    }
    case ReadResult: {
      Daz_FloatChannel* position = value(0);
      Daz_FloatChannel* item = value(1);
      if (position && item)
        item->SetFloat(static_cast<float>(store->GetQueryItem(CoreFramework::FloatToInt(position->GetFloat()))));
      break;
    }
  }
}

bool Daz_StockHeapOrder::SaveChannel(R3oFileSaver& saver) {
  if (!Daz_FloatChannel::SaveChannel(saver)) return false;
  uint8_t bytes[4];
  // Shifting puts the lowest byte first whatever the machine's byte order: selection 3 is saved as
  // 3, 0, 0, 0.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(_dataSelection) >> (8 * i));
  return saver.SaveTag("CIVS") && saver.SaveBlockSize(4) && saver.SaveDataToFile(bytes, 4);
}

bool Daz_StockHeapOrder::LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) {
  if (!Daz_FloatChannel::LoadChannel(loader, group)) return false;
  // Without this tag, or with a block that is not 4 bytes long, the selection keeps its value and
  // the load still succeeds.
  if (loader.GetInfoIfTag("CIVS")) {
    uint8_t bytes[4];
    // Taken as it stands: a selection outside 0 to 3 makes every call do nothing.
    if (loader.GetSizeDataBlock() == 4 && loader.CopyTagDataToPointer(bytes))
      _dataSelection = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                            static_cast<uint32_t>(bytes[2]) << 16 |
                                            static_cast<uint32_t>(bytes[3]) << 24);
    else
      loader.SkipCurrentTag();
  }
  return true;
}

CHANNEL_PLUGIN_ENTRY(Daz_StockHeapOrder, "StockHeapOrder", Daz_StockHeapOrder::TypeGuid(),
                     Daz_StockHeapOrder::TypeGuid())
