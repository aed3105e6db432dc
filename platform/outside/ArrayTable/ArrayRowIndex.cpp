/*
 * Passes a float through to the linked table as its selected row, and falls back to the channel's
 * own stored float when no table is linked.
 */
#include "ArrayColumns.h"

Daz_ArrayRowIndex::Daz_ArrayRowIndex() {
  SetChannelName("Array Row Index");
  CE_SetSelf(this);
  CreateLink(Daz_ArrayTable::kType, Daz_ArrayTable::kTypeName, "Table", 1, false);
}

float Daz_ArrayRowIndex::GetFloat() {
  Daz_ArrayTable* table = LinkedArrayTable(this);
  return table ? static_cast<float>(table->SelectedRow()) : Daz_FloatChannel::GetFloat();
}

void Daz_ArrayRowIndex::SetFloat(float value) {
  // Stored first, so the value can be read back without a table; linking one later does not select
  // this row until SetFloat runs again.
  Daz_FloatChannel::SetFloat(value);
  if (Daz_ArrayTable* table = LinkedArrayTable(this)) table->SelectRow(CoreFramework::FloatToInt(value));
}

CHANNEL_PLUGIN_ENTRY(Daz_ArrayRowIndex, Daz_ArrayRowIndex::kTypeName, Daz_ArrayRowIndex::kType, HostTypes::Value)
