/*
 * Reads and writes one cell of the linked table's selected row, looking up the table and the
 * column number again on each call.
 */
#include "ArrayColumns.h"

Daz_ArrayValueColumn::Daz_ArrayValueColumn() {
  SetChannelName("Array Value Column");
  CE_SetSelf(this);
  CreateLink(Daz_ArrayTable::kType, Daz_ArrayTable::kTypeName, "Table", 1, false);
  CreateValueLink("Column", 1, false);
}

float Daz_ArrayValueColumn::GetFloat() {
  Daz_ArrayTable* table = LinkedArrayTable(this);
  // A negative column, such as the -1 passed here, reads as 0 in Cell and is dropped by SetCell.
  return table ? table->Cell(CE_GetValue(1u, -1)) : 0.0f;
}

void Daz_ArrayValueColumn::SetFloat(float value) {
  if (Daz_ArrayTable* table = LinkedArrayTable(this)) table->SetCell(CE_GetValue(1u, -1), value);
}

CHANNEL_PLUGIN_ENTRY(Daz_ArrayValueColumn, Daz_ArrayValueColumn::kTypeName, Daz_ArrayValueColumn::kType,
                     HostTypes::Value)
