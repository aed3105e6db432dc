/*
 * Maps a vector onto three consecutive cells of the linked table's selected row, with the column
 * link giving the cell of x.
 */
#include "ArrayColumns.h"

Daz_ArrayVectorColumn::Daz_ArrayVectorColumn() {
  SetChannelName("Array Vector Column");
  CE_SetSelf(this);
  CreateLink(Daz_ArrayTable::kType, Daz_ArrayTable::kTypeName, "Table", 1, false);
  CreateValueLink("Column", 1, false);
}

D3DXVECTOR3 Daz_ArrayVectorColumn::GetVector() {
  Daz_ArrayTable* table = LinkedArrayTable(this);
  if (!table) return D3DXVECTOR3(0, 0, 0);
  int c = CE_GetValue(1u, -1);
  // Without this check, column -1 would still pick up cells 0 and 1 as y and z.
  if (c < 0) return D3DXVECTOR3(0, 0, 0);
  // Cells past the row's end read as 0: in a row of five, column 4 gives (cell 4, 0, 0).
  return D3DXVECTOR3(table->Cell(c), table->Cell(c + 1), table->Cell(c + 2));
}

void Daz_ArrayVectorColumn::SetVector(D3DXVECTOR3 v) {
  Daz_ArrayTable* table = LinkedArrayTable(this);
  int c = CE_GetValue(1u, -1);
  if (!table || c < 0) return;
  table->SetCell(c, v.x);
  table->SetCell(c + 1, v.y);
  table->SetCell(c + 2, v.z);
}

CHANNEL_PLUGIN_ENTRY(Daz_ArrayVectorColumn, Daz_ArrayVectorColumn::kTypeName, Daz_ArrayVectorColumn::kType,
                     HostTypes::ValueVector)
