// The row index and the column channels over a linked array table.
#pragma once
#include "ArrayTable.h"

class Daz_ArrayRowIndex;
CHANNEL_CLASS_NAME(Daz_ArrayRowIndex);
// While a table is linked, the row is read from the table and not from this channel, so two row
// indexes on one table report the same row.
class Daz_ArrayRowIndex : public ChannelExtension<Daz_ArrayRowIndex>, public Daz_FloatChannel {
 public:
  static constexpr const char* kTypeName = "Array Row Index";
  static constexpr GUID kType = {0x3C8E51A3, 0x7D14, 0x4B6F, {0x9A, 0x53, 0x1E, 0x6C, 0x2F, 0x80, 0xB4, 0xD7}};
  Daz_ArrayRowIndex();
  float GetFloat() override;
  void SetFloat(float value) override;
};

class Daz_ArrayValueColumn;
CHANNEL_CLASS_NAME(Daz_ArrayValueColumn);
// Stores no value itself: both calls go to the table's selected row, so the result changes when a
// row index moves the selection.
class Daz_ArrayValueColumn : public ChannelExtension<Daz_ArrayValueColumn>, public Daz_FloatChannel {
 public:
  static constexpr const char* kTypeName = "Array Value Column";
  static constexpr GUID kType = {0x3C8E51A4, 0x7D14, 0x4B6F, {0x9A, 0x53, 0x1E, 0x6C, 0x2F, 0x80, 0xB4, 0xD7}};
  Daz_ArrayValueColumn();
  float GetFloat() override;
  void SetFloat(float value) override;
};

class Daz_ArrayVectorColumn;
CHANNEL_CLASS_NAME(Daz_ArrayVectorColumn);
// Spans three neighbouring cells, so vector columns starting at 2 and 3 share cells 3 and 4.
class Daz_ArrayVectorColumn : public ChannelExtension<Daz_ArrayVectorColumn>, public Daz_VectorChannel {
 public:
  static constexpr const char* kTypeName = "Array Vector Column";
  static constexpr GUID kType = {0x3C8E51A5, 0x7D14, 0x4B6F, {0x9A, 0x53, 0x1E, 0x6C, 0x2F, 0x80, 0xB4, 0xD7}};
  Daz_ArrayVectorColumn();
  D3DXVECTOR3 GetVector() override;
  void SetVector(D3DXVECTOR3 v) override;
};
